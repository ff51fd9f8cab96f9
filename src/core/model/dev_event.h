// The device views' notices about one device: added (the integer is its type then), removed
// (non-zero: by the user), state changed (the previous state), type changed (the previous type).
// They climb the window chain from the device list panel to the main frame as command events do.
//
// The event owns one reference on its device, taken when it is made; a copy (Clone) takes its
// own, and deleting the event releases it. A receiver reads the device and releases nothing.
//
// The event type is the sender's to give (the toolkit's button event): the core links only the
// toolkit's base library, which does not define it.
#pragma once

#include <cstdint>
#include <wx/event.h>

class quorvDev;

class quorvDevEvent : public wxCommandEvent
{
public:
    // device may be null: such a notice is ignored by its receivers.
    quorvDevEvent(wxEventType type, int id, quorvDev* device, int32_t value);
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
