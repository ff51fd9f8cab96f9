#include "devices/device_event.h"

#include "core/model/dev.h"

quorvDevEvent::quorvDevEvent(int id, quorvDev* device, int32_t value)
    : wxCommandEvent(wxEVT_BUTTON, id), m_device(device)
{
    SetInt(value);
    if (m_device)
        m_device->AddRef();
}

quorvDevEvent::quorvDevEvent(const quorvDevEvent& other) : wxCommandEvent(other), m_device(other.m_device)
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

quorvDev* quorvEventDevice(const wxEvent& event)
{
    const auto* notice = dynamic_cast<const quorvDevEvent*>(&event);
    return notice ? notice->GetDevice() : nullptr;
}
