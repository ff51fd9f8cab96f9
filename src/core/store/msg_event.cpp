/*
 * Keeps one message reference per event object, so that an event and its clones can be destroyed
 * in any order.
 */
#include "core/store/msg_event.h"

#include "core/base/ids.h"
#include "core/store/msg.h"

wxDEFINE_EVENT(quorvEVT_MESSAGE_SELECTED, quorvMsgEvent);

quorvMsgEvent::quorvMsgEvent(quorvMsg* message)
    : wxEvent(ID_MESSAGE_SELECTED, quorvEVT_MESSAGE_SELECTED), m_message(message)
{
    // Climbs from the list up to the main frame, as command events do.
    m_propagationLevel = wxEVENT_PROPAGATE_MAX;
    if (m_message)
        m_message->AddRef();
}

quorvMsgEvent::quorvMsgEvent(const quorvMsgEvent& other) : wxEvent(other), m_message(other.m_message)
{
    if (m_message)
        m_message->AddRef();
}

quorvMsgEvent::~quorvMsgEvent()
{
    if (m_message)
        m_message->Release();
}

// wxEvtHandler::AddPendingEvent queues such a copy and deletes it after handling, when the
// original event may already be gone.
wxEvent* quorvMsgEvent::Clone() const
{
    return new quorvMsgEvent(*this);
}
