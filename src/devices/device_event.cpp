/*
 * Copies a device's fields under its lock into a snapshot and carries that, with one counted
 * reference, in a command event. Clone goes through the copy constructor, which keeps the first
 * snapshot instead of reading the device again.
 */
#include "devices/device_event.h"

#include "core/base/clock.h"
#include "core/model/dev.h"

quorvDevSnapshot quorvSnapshotOf(quorvDev* device)
{
    quorvDevSnapshot snapshot;
    if (!device)
    {
        snapshot.lastSeenMs = ClockNowMilliseconds();
        return snapshot;
    }
    quorvLocker locker(device->GetLock());
    snapshot.lastSeenMs = device->GetLastSeen();
    snapshot.state = device->m_state;
    snapshot.type = device->m_type;
    snapshot.version = device->m_version;
    snapshot.typeHandSet = device->m_typeHandSet;
    snapshot.inClock = device->m_clock != nullptr;
    snapshot.address = device->m_address;
    return snapshot;
}

// The snapshot is read before AddRef takes the event's own reference, so the caller must keep the
// device alive until the constructor returns.
quorvDevEvent::quorvDevEvent(int id, quorvDev* device, int32_t value)
    : wxCommandEvent(wxEVT_BUTTON, id), m_device(device), m_snapshot(quorvSnapshotOf(device))
{
    SetInt(value);
    if (m_device)
        m_device->AddRef();
}

quorvDevEvent::quorvDevEvent(const quorvDevEvent& other)
    : wxCommandEvent(other), m_device(other.m_device), m_snapshot(other.m_snapshot)
{
    if (m_device)
        m_device->AddRef();
}

quorvDevEvent::~quorvDevEvent()
{
    if (m_device)
        m_device->Release();
}

wxEvent* quorvDevEvent::Clone() const
{
    return new quorvDevEvent(*this);
}

const quorvDevEvent* quorvDeviceNotice(const wxEvent& event)
{
    return dynamic_cast<const quorvDevEvent*>(&event);
}
