#include "devices/device_event.h"

#include "core/base/clock.h"
#include "core/base/ids.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorvtest;

namespace
{
// A window stand-in that handles the device notices as a button command.
class Receiver : public wxEvtHandler
{
public:
    Receiver() { Bind(wxEVT_BUTTON, &Receiver::OnCommand, this); }
    void Deliver()
    {
        while (m_pendingEvents && !m_pendingEvents->IsEmpty())
            ProcessPendingEvents();
    }
    struct Seen
    {
        int id;
        int value;
        quorvDev* device;
        int32_t references;
    };
    std::vector<Seen> m_seen;

private:
    void OnCommand(wxCommandEvent& event)
    {
        auto* notice = dynamic_cast<quorvDevEvent*>(&event);
        ASSERT_NE(notice, nullptr);
        quorvDev* device = notice->GetDevice();
        m_seen.push_back({event.GetId(), event.GetInt(), device, device ? device->GetRefCount() : 0});
    }
};

TEST(DevEvent, CarriesOneReferenceUntilDeletedAndItsCloneAnother)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    DeviceMaker make(&lock);
    quorvDev* device = make.Port(1);
    {
        quorvDevEvent event(ID_DEVICE_STATE_CHANGED, device, QUORV_STATE_SLAVE);
        EXPECT_EQ(event.GetEventType(), wxEVT_BUTTON);
        EXPECT_EQ(event.GetId(), ID_DEVICE_STATE_CHANGED);
        EXPECT_EQ(event.GetInt(), QUORV_STATE_SLAVE);
        EXPECT_TRUE(event.ShouldPropagate());
        EXPECT_EQ(device->GetRefCount(), 2);
        wxEvent* clone = event.Clone();
        auto* copy = dynamic_cast<quorvDevEvent*>(clone);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetDevice(), device);
        EXPECT_EQ(copy->GetInt(), QUORV_STATE_SLAVE);
        EXPECT_EQ(device->GetRefCount(), 3);
        delete clone;
    }
    EXPECT_EQ(device->GetRefCount(), 1);
    quorvDevEvent none(ID_DEVICE_MASTER_CHANGED, nullptr, 0);
    EXPECT_EQ(none.GetDevice(), nullptr);
    // Receivers ask any command event for its notice: only a device notice is one.
    wxCommandEvent plain(wxEVT_BUTTON, ID_DEVICE_ADDED);
    EXPECT_EQ(quorvDeviceNotice(plain), nullptr);
    quorvDevEvent notice(ID_DEVICE_ADDED, device, 0);
    ASSERT_EQ(quorvDeviceNotice(notice), &notice);
    EXPECT_EQ(quorvDeviceNotice(notice)->GetDevice(), device);
}

// The notice reports the device as it was when the notice was made: the window may get to it
// after the capture has moved the device on.
TEST(DevEvent, KeepsTheDeviceAsItWasWhenMade)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    DeviceMaker make(&lock);
    quorvDev* device = make.Port(1);
    const quorvCaptureTime first = {1700000000, 250000};
    device->SetLastSeen(&first);
    device->m_state = QUORV_STATE_MASTER;
    device->m_type = QUORV_TYPE_GRANDMASTER;
    device->m_address = "192.0.2.1";
    quorvDevEvent event(ID_DEVICE_TYPE_CHANGED, device, QUORV_TYPE_UNKNOWN);

    const quorvCaptureTime later = {1700000031, 750000};
    device->SetLastSeen(&later);
    device->m_state = QUORV_STATE_SLAVE;
    device->m_type = QUORV_TYPE_ORDINARY_CLOCK;
    device->m_address = "192.0.2.9";
    std::unique_ptr<wxEvent> clone(event.Clone());
    for (const quorvDevEvent* notice :
         {static_cast<const quorvDevEvent*>(&event), static_cast<const quorvDevEvent*>(clone.get())})
    {
        const quorvDevSnapshot& seen = notice->GetSnapshot();
        EXPECT_EQ(seen.lastSeenMs, 1700000000250LL);
        EXPECT_EQ(seen.state, QUORV_STATE_MASTER);
        EXPECT_EQ(seen.type, QUORV_TYPE_GRANDMASTER);
        EXPECT_EQ(seen.address, "192.0.2.1");
        EXPECT_FALSE(seen.inClock);
    }
    // Without a device, the notice is stamped when it is made.
    const int64_t before = ClockNowMilliseconds();
    quorvDevEvent none(ID_DEVICE_REMOVED, nullptr, 0);
    EXPECT_GE(none.GetSnapshot().lastSeenMs, before);
    EXPECT_LE(none.GetSnapshot().lastSeenMs, ClockNowMilliseconds());
}

// A device removed from the list while its notice waits in the queue is still there for the
// receiver, and goes once the notice is deleted.
TEST(DevEvent, QueuedNoticeKeepsARemovedDeviceAlive)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    Receiver receiver;
    auto* list = new quorvDevList(&lock);
    auto* device = new quorvDev(&lock, Identity(7, 1), nullptr, true);
    list->AddDevice(device);
    receiver.QueueEvent(new quorvDevEvent(ID_DEVICE_REMOVED, device, 1));
    list->RemoveDevice(device);
    device->Release();
    EXPECT_EQ(device->GetRefCount(), 1); // the notice's
    receiver.Deliver();
    ASSERT_EQ(receiver.m_seen.size(), 1u);
    EXPECT_EQ(receiver.m_seen[0].id, ID_DEVICE_REMOVED);
    EXPECT_EQ(receiver.m_seen[0].value, 1);
    EXPECT_EQ(receiver.m_seen[0].device, device);
    EXPECT_EQ(receiver.m_seen[0].references, 1);
    list->Release();
}
} // namespace
