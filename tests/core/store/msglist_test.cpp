/*
 * Checks the message store's bookkeeping: per-type counters, message numbering, reference counts,
 * and the release of memory blocks. Messages come from the store_util helpers, which number each
 * one from the store's m_count plus one, so the counter and the numbering are tested together.
 * Most tests share a fixture with a fresh store and its mutex. Two build their own store, one to
 * destroy it while a message is still held and one to fill it from several threads.
 */
#include "core/store/msglist.h"

#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store_util.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using quorvtest::Limits;
using quorvtest::NewMessage;
using quorvtest::StoreMessage;

namespace
{
class MsgListTest : public ::testing::Test
{
protected:
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    // Declared after m_lock because it keeps that mutex's address: members are destroyed in
    // reverse order, so the mutex outlives the store.
    quorvMsgList m_store{&m_lock, Limits(QUORV_MEMORY_MODE_COUNT)};
};

using Counter = decltype(quorvMsgList::m_syncCount) quorvMsgList::*;
} // namespace

TEST_F(MsgListTest, AddCountsEachType)
{
    struct Case
    {
        int32_t type;
        Counter counter;
    };
    const Case cases[] = {
        {QUORV_MSG_SYNC, &quorvMsgList::m_syncCount},
        {QUORV_MSG_DELAY_REQ, &quorvMsgList::m_requestCount},
        {QUORV_MSG_PDELAY_REQ, &quorvMsgList::m_requestCount},
        {QUORV_MSG_PDELAY_RESP, &quorvMsgList::m_responseCount},
        {QUORV_MSG_DELAY_RESP, &quorvMsgList::m_responseCount},
        {QUORV_MSG_FOLLOW_UP, &quorvMsgList::m_followUpCount},
        {QUORV_MSG_ANNOUNCE, &quorvMsgList::m_announceCount},
        {QUORV_MSG_SIGNALING, &quorvMsgList::m_signallingCount},
        {QUORV_MSG_MANAGEMENT, &quorvMsgList::m_managementCount},
        {QUORV_MSG_PDELAY_RESP_FOLLOW_UP, &quorvMsgList::m_otherCount},
        {QUORV_MSG_MONITORING_REQ, &quorvMsgList::m_otherCount},
        {QUORV_MSG_MONITORING_RESP, &quorvMsgList::m_otherCount},
        {QUORV_MSG_ALL, &quorvMsgList::m_otherCount},
        {42, &quorvMsgList::m_otherCount},
    };
    // Every counter is read for every case, so a message counted under two types fails as surely
    // as one counted under none.
    const Counter counters[] = {
        &quorvMsgList::m_announceCount,   &quorvMsgList::m_syncCount,     &quorvMsgList::m_followUpCount,
        &quorvMsgList::m_requestCount,    &quorvMsgList::m_responseCount, &quorvMsgList::m_signallingCount,
        &quorvMsgList::m_managementCount, &quorvMsgList::m_otherCount,
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Without this the counts of the previous case would carry over and the exact 2 and 0
        // below would not hold.
        m_store.Clear();
        StoreMessage(m_store, 60, {0, 0}, c.type);
        StoreMessage(m_store, 60, {0, 0}, c.type);
        EXPECT_EQ(m_store.m_count, 2);
        for (auto counter : counters)
            EXPECT_EQ(m_store.*counter, counter == c.counter ? 2 : 0);
    }
}

TEST_F(MsgListTest, AddTakesAReferenceAndIgnoresNull)
{
    m_store.Add(nullptr);
    EXPECT_EQ(m_store.m_count, 0);
    EXPECT_EQ(m_store.GetSize(), 0u);

    // NewMessage leaves the creator holding one reference and Add takes a second, hence the 2; the
    // Release at the end gives back the creator's and leaves the store's.
    quorvMsg* message = NewMessage(m_store, 60);
    m_store.Add(message);
    EXPECT_EQ(message->GetRefCount(), 2);
    EXPECT_EQ(m_store.m_messages.back(), message);
    message->Release();
}

TEST_F(MsgListTest, RemoveAtUnlinksAndReleasesTheStoresReference)
{
    quorvMsg* held[5];
    for (quorvMsg*& message : held)
    {
        message = StoreMessage(m_store, 60, {0, 0}, QUORV_MSG_SYNC);
        // StoreMessage has already given up the creator's reference, so without this one the
        // removed messages would be gone before the checks read them.
        message->AddRef();
    }
    // Indexes shift after each removal: taking 2 leaves 0, 1, 3, 4 of the original five, taking 0
    // leaves 1, 3, 4, and index 3 then equals the size.
    m_store.RemoveAt(2);
    m_store.RemoveAt(0);
    m_store.RemoveAt(3); // past the end: nothing happens
    ASSERT_EQ(m_store.GetSize(), 3u);
    EXPECT_EQ(m_store.m_messages[0], held[1]);
    EXPECT_EQ(m_store.m_messages[1], held[3]);
    EXPECT_EQ(m_store.m_messages[2], held[4]);
    EXPECT_EQ(held[0]->GetRefCount(), 1);
    EXPECT_EQ(held[2]->GetRefCount(), 1);
    EXPECT_EQ(held[1]->GetRefCount(), 2);
    // The counters tell how many messages were added, not how many are stored, so removal leaves
    // them at 5.
    EXPECT_EQ(m_store.m_count, 5);
    EXPECT_EQ(m_store.m_syncCount, 5);
    for (quorvMsg* message : held)
        message->Release();
    // The removed messages were freed with their holders' references: only three remain in use.
    ASSERT_EQ(m_store.m_memoryManager->m_blocks.size(), 1u);
    // Each 60-byte message accounts for 120 bytes of its block, so the three left use 360.
    EXPECT_EQ(m_store.m_memoryManager->m_blocks[0]->m_inUse, 3u * 120u);
}

TEST_F(MsgListTest, ClearStartsNumberingAgain)
{
    for (int i = 0; i < 3; ++i)
        StoreMessage(m_store, 60, {0, 0}, QUORV_MSG_ANNOUNCE);
    m_store.RemoveAt(0);
    // Numbers follow m_count, which RemoveAt does not lower: three added and one removed still
    // gives 4. Clear resets the count, so the next number is 1.
    EXPECT_EQ(StoreMessage(m_store, 60)->m_number, 4);

    m_store.Clear();
    EXPECT_EQ(m_store.GetSize(), 0u);
    EXPECT_EQ(m_store.m_count, 0);
    EXPECT_EQ(m_store.m_announceCount, 0);
    EXPECT_EQ(m_store.m_otherCount, 0);
    EXPECT_TRUE(m_store.m_memoryManager->m_blocks.empty());
    EXPECT_EQ(StoreMessage(m_store, 60)->m_number, 1);
}

// A view can hold a message beyond the store's life: its bytes and its block stay until it goes,
// and releasing it must not reach the store's freed manager.
TEST(MsgList, MessageOutlivesTheStore)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsg* held;
    {
        quorvMsgList* store = new quorvMsgList(&lock, Limits(QUORV_MEMORY_MODE_USAGE, 100000, 900, 4));
        EXPECT_EQ(store->GetClassId(), QUORV_CLASS_MSG_LIST);
        held = StoreMessage(*store, 1000);
        StoreMessage(*store, 1000);
        // Must come before the store's Release, since until here the store is the only holder of
        // this message.
        held->AddRef();
        store->Release();
    }
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->m_block->m_manager, nullptr);
    // The last byte of the 1000-byte frame: 999 % 251 is 246.
    EXPECT_EQ(held->m_data[999], uint8_t(999 % 251));
    held->Release();
}

TEST(MsgList, AddFromSeveralThreads)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT, 500));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&store, &lock]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // The packet handler holds the model lock for the whole frame.
                    quorvLocker locker(&lock);
                    // The number is read from m_count when the message is built and the count
                    // rises in Add, so the lock has to span both; otherwise two threads could take
                    // the same number.
                    StoreMessage(store, 100);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(store.m_count, 8000);
    ASSERT_EQ(store.GetSize(), 500u);
    // 4 threads times 2000 messages make 8000, and the limit of 500 keeps the newest: index 0
    // holds 7501 and index 499 holds 8000.
    for (size_t i = 0; i < store.m_messages.size(); ++i)
        EXPECT_EQ(store.m_messages[i]->m_number, 7501 + int32_t(i));
}

// A busy network at 10000 frames a second passes 2^31 messages in two and a half days and 2^32 in
// five: the counters and the numbers of new messages run on past both.
TEST_F(MsgListTest, CountersRunOnPastThirtyTwoBits)
{
    const struct
    {
        int32_t type;
        Counter counter;
    } cases[] = {
        {QUORV_MSG_SYNC, &quorvMsgList::m_syncCount},
        {QUORV_MSG_DELAY_REQ, &quorvMsgList::m_requestCount},
        {QUORV_MSG_PDELAY_RESP, &quorvMsgList::m_responseCount},
        {QUORV_MSG_FOLLOW_UP, &quorvMsgList::m_followUpCount},
        {QUORV_MSG_ANNOUNCE, &quorvMsgList::m_announceCount},
        {QUORV_MSG_SIGNALING, &quorvMsgList::m_signallingCount},
        {QUORV_MSG_MANAGEMENT, &quorvMsgList::m_managementCount},
        {QUORV_MSG_MONITORING_REQ, &quorvMsgList::m_otherCount},
    };
    // The first message after each preset is 2147483648 or 4294967296, where a signed 32-bit
    // counter would turn negative and an unsigned one would return to 0.
    for (const uint64_t preset : {uint64_t(INT32_MAX), uint64_t(UINT32_MAX)})
    {
        SCOPED_TRACE(preset);
        m_store.Clear();
        m_store.m_count = preset;
        for (const auto& c : cases)
            m_store.*c.counter = preset;
        // All types share one numbering, so this rises with each case, while each type's own
        // counter moves just one past the preset. After the eight cases m_count is preset + 8.
        uint64_t number = preset;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.type);
            ++number;
            EXPECT_EQ(uint64_t(StoreMessage(m_store, 60, {0, 0}, c.type)->m_number), number);
            EXPECT_EQ(uint64_t(m_store.*c.counter), preset + 1);
        }
        EXPECT_EQ(uint64_t(m_store.m_count), number);
    }
}
