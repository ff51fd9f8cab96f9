// The notice that a device was added, removed or changed (ID_DEVICE_ADDED, ID_DEVICE_MASTER_CHANGED,
// ID_DEVICE_REMOVED, ID_DEVICE_STATE_CHANGED, ID_DEVICE_TYPE_CHANGED): a button command event, so
// that it climbs the window chain from the device list to the main frame, carrying the device, one
// integer (the device's type, the previous state or type, or whether the user removed it) and the
// device as it was when the notice was made.
//
// The window reports a notice from what the notice carries, not from the device as it is when the
// window gets round to it: a capture file is read much faster than the window writes its lines,
// and by then the device has moved on (a grandmaster that became an ordinary clock a second later
// in the capture would be reported as having become an ordinary clock, at the time of its last
// frame in the file). A device's last-seen time, read in the capture thread that is handling its
// message, is that message's capture time; read by the device timer, it is when the device was
// last heard.
//
// A quorvDev is no wxObject, so it cannot ride as the event object. The event owns one reference
// on its device instead; a copy (Clone) takes its own, and deleting the event releases it. A
// receiver releases nothing, and an event nobody handles leaks nothing. The device stays alive as
// long as an event names it, also after it has left the device list.
//
// It lives with the device views rather than in the core: the toolkit builds its command events
// into its GUI library, which the core does not link.
#pragma once

#include <cstdint>
#include <wx/event.h>
#include <wx/string.h>

class quorvDev;

// The fields of a device that its event-log line shows, read together under the model lock.
struct quorvDevSnapshot
{
    int64_t lastSeenMs = 0; // milliseconds since the epoch (UTC); the current time without a device
    int32_t state = -1;
    int32_t type = -1;
    int32_t version = 2;
    bool typeHandSet = false;
    bool inClock = false; // a port grouped under a clock entry
    wxString address;
};

// The device's fields now; for a null device only the current time.
quorvDevSnapshot quorvSnapshotOf(quorvDev* device);

class quorvDevEvent : public wxCommandEvent
{
public:
    // Takes one reference on device and its snapshot (under its lock); device may be null.
    quorvDevEvent(int id, quorvDev* device, int32_t value);
    quorvDevEvent(const quorvDevEvent& other);
    quorvDevEvent& operator=(const quorvDevEvent&) = delete;
    ~quorvDevEvent() override;

    wxEvent* Clone() const override;

    // No reference is added.
    quorvDev* GetDevice() const { return m_device; }
    // The device as it was when the notice was made.
    const quorvDevSnapshot& GetSnapshot() const { return m_snapshot; }

private:
    quorvDev* m_device;
    quorvDevSnapshot m_snapshot;
};

// The device notice an event is; null when it is none.
const quorvDevEvent* quorvDeviceNotice(const wxEvent& event);
