#include "core/store/msg_event.h"

#include "core/base/ids.h"
#include "core/store/msglist.h"
#include "core/store_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class MsgEventTest : public ::testing::Test
{
protected:
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};
};

// The selection notice climbs from the list to the main frame as a command event does, and
// every copy the toolkit makes of it (queueing clones it) holds its own reference.
TEST_F(MsgEventTest, EventAndCloneEachHoldOneReference)
{
    quorvMsg* message = quorvtest::StoreMessage(m_store, 60);
    ASSERT_EQ(message->GetRefCount(), 1);
    {
        quorvMsgEvent event(message);
        EXPECT_EQ(event.GetEventType(), quorvEVT_MESSAGE_SELECTED);
        EXPECT_EQ(event.GetId(), ID_MESSAGE_SELECTED);
        EXPECT_TRUE(event.ShouldPropagate());
        EXPECT_EQ(event.GetMessage(), message);
        EXPECT_EQ(message->GetRefCount(), 2);

        std::unique_ptr<wxEvent> clone(event.Clone());
        auto* copy = dynamic_cast<quorvMsgEvent*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetMessage(), message);
        EXPECT_EQ(copy->GetId(), ID_MESSAGE_SELECTED);
        EXPECT_TRUE(copy->ShouldPropagate());
        EXPECT_EQ(message->GetRefCount(), 3);
    }
    EXPECT_EQ(message->GetRefCount(), 1);
}

// A cleared selection carries no message; copying and deleting it touch nothing.
TEST_F(MsgEventTest, ClearedSelectionCarriesNoMessage)
{
    quorvMsgEvent event(nullptr);
    EXPECT_EQ(event.GetMessage(), nullptr);
    std::unique_ptr<wxEvent> clone(event.Clone());
    EXPECT_EQ(static_cast<quorvMsgEvent*>(clone.get())->GetMessage(), nullptr);
}
} // namespace
