// The notice that a device was added, removed or changed (ID_DEVICE_ADDED, ID_DEVICE_MASTER_CHANGED,
// ID_DEVICE_REMOVED, ID_DEVICE_STATE_CHANGED, ID_DEVICE_TYPE_CHANGED): a button command event, so
// that it climbs the window chain from the device list to the main frame, carrying the device and
// one integer (the device's type, the previous state or type, or whether the user removed it).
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

class quorvDev;

class quorvDevEvent : public wxCommandEvent
{
public:
    // Takes one reference on device (under its lock); device may be null.
    quorvDevEvent(int id, quorvDev* device, int32_t value);
    quorvDevEvent(const quorvDevEvent& other);
    quorvDevEvent& operator=(const quorvDevEvent&) = delete;
    ~quorvDevEvent() override;

    wxEvent* Clone() const override;

    // No reference is added.
    quorvDev* GetDevice() const { return m_device; }

private:
    quorvDev* m_device;
};

// The device a command event carries: null when it is no device notice or carries none.
quorvDev* quorvEventDevice(const wxEvent& event);
