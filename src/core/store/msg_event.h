// ID_MESSAGE_SELECTED: the message list's notice that a row was selected (the row's message) or
// that the selection was cleared (no message). It climbs the window chain from the list to the
// main frame as a command event does.
//
// Its type is its own, not the toolkit's button event: the core links only the toolkit's base
// library, which has no command events.
//
// The event owns one reference on its message, taken when it is made; a copy (Clone) takes its
// own, and deleting the event releases it. A receiver reads the message and releases nothing; one
// that keeps the message takes a reference of its own.
#pragma once

#include <wx/event.h>

class quorvMsg;

class quorvMsgEvent : public wxEvent
{
public:
    // message may be null: the selection was cleared.
    explicit quorvMsgEvent(quorvMsg* message);
    quorvMsgEvent(const quorvMsgEvent& other);
    quorvMsgEvent& operator=(const quorvMsgEvent&) = delete;
    ~quorvMsgEvent() override;

    wxEvent* Clone() const override;

    // Null when the selection was cleared. No reference is added.
    quorvMsg* GetMessage() const { return m_message; }

private:
    quorvMsg* m_message;
};

wxDECLARE_EVENT(quorvEVT_MESSAGE_SELECTED, quorvMsgEvent);

typedef void (wxEvtHandler::*quorvMsgEventFunction)(quorvMsgEvent&);
#define quorvMsgEventHandler(func) wxEVENT_HANDLER_CAST(quorvMsgEventFunction, func)
#define EVT_QUORV_MESSAGE_SELECTED(id, func)                                                                 \
    wx__DECLARE_EVT1(quorvEVT_MESSAGE_SELECTED, id, quorvMsgEventHandler(func))
