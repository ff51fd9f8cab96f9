// Moving the selection from message to message: the navigation buttons, the context menu of a
// row and its jumps to the partner of a message in a PTP exchange.
#include "messages/message_list_panel.h"

#include "core/base/types.h"
#include "core/store/msg.h"
#include "core/texts/texts.h"
#include "core/wire/records.h"

#include <algorithm>

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

namespace
{
// Each mask is a set of message types, bit n standing for type n as RowMatches tests it. 0x800 is
// bit 11 alone and 0x1 is bit 0, while 0x500 joins bits 8 and 10, 0x6 joins bits 1 and 2, and
// 0x208 joins bits 3 and 9. A change in the numbering of the types must be carried over here by
// hand.
constexpr uint32_t ANNOUNCE_MASK = 0x800;
constexpr uint32_t SYNC_MASK = 0x1;
constexpr uint32_t FOLLOW_UP_MASK = 0x500;
constexpr uint32_t REQUEST_MASK = 0x6;
constexpr uint32_t RESPONSE_MASK = 0x208;
// The associated search compares at most this many rows either way.
constexpr int64_t ASSOCIATED_ROWS = 100;
// Compared with the low nibble that Action returns and handed to the associated search for
// Management messages.
constexpr uint8_t ACTION_GET = 0;
constexpr uint8_t ACTION_RESPONSE = 2;
// Passed where a search has no action or managementId to match on. As 0xFF it lies outside the 0
// to 15 an action nibble can hold, so it cannot be mistaken for a real one.
constexpr uint8_t ANY_ACTION = 0xFF;
constexpr uint16_t ANY_ID = 0xFFFF;

// Model lock held.
bool IsTwoStep(const quorvMsg& message)
{
    // A version 1 header decides alone; the version 2 flag is looked at only when there is none. A
    // message with neither header counts as one-step.
    if (const PtpV1Header* v1 = message.GetPtpV1Header())
        return (v1->flags[1] & 0x08) != 0; // PTP_ASSIST
    const PtpHeader* header = message.GetPtpHeader();
    return header && (header->flagField[0] & 0x02) != 0;
}

// The low nibble of the management body's actionField; -1 without a body. Model lock held.
int Action(const quorvMsg& message)
{
    // The -1 equals neither ACTION_GET (0) nor ACTION_RESPONSE (2), so a Management message
    // without a body gets no associated entry in the context menu.
    const PtpManagementBody* body = message.GetManagementBody();
    return body ? body->actionField & 0x0F : -1;
}

// Blocks until the user closes the box, so it must be called with m_lock released.
void ShowNotFound(const wxString& text)
{
    wxMessageBox(text, _("Unsuccessful"), wxOK | wxICON_EXCLAMATION, nullptr);
}

wxString AssociatedNotFound(const wxString& what)
{
    return wxString::Format(_("Associated %s could not be found."), what);
}
} // namespace

// The row must be a valid index, as it is not checked here. With mask 0x208 a row of type 9
// matches, since 1 << 9 is 0x200, and one of type 8 does not.
bool quorvMessageListPanel::RowMatches(int64_t row, uint32_t mask) const
{
    const int type = m_rowStore.m_rows[size_t(row)].m_type;
    // The range test has to come before the shift: shifting a 32-bit value by a negative count or
    // by 32 and more is undefined.
    return type >= 0 && type < 32 && (mask & (1u << type)) != 0;
}

// Returns the one-bit mask of the selected row's type, or 0 when there is no usable selection or
// the type does not fit in 32 bits. The two searches read 0 as "any type", so the same-type
// commands then step to the neighbouring row instead of doing nothing.
uint32_t quorvMessageListPanel::SameTypeMask() const
{
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    if (m_selectedRow < m_releasedRows || m_selectedRow >= count)
        return 0;
    const int type = m_rowStore.m_rows[size_t(m_selectedRow)].m_type;
    return type >= 0 && type < 32 ? 1u << type : 0;
}

// The type searches read the types the rows keep, never a message: they need no model lock.
void quorvMessageListPanel::SelectNextOfType(uint32_t mask)
{
    // Without a usable selection the search starts at the first row that is not released, and that
    // row itself can be chosen. With 10 rows, 3 released and row 7 selected, it looks at rows 8
    // and 9 only; it does not wrap round.
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    int64_t start = m_releasedRows;
    if (m_selectedRow >= m_releasedRows && m_selectedRow < count)
        start = m_selectedRow + 1;
    int64_t target = -1;
    // No type asked for: the starting row is the target as it stands, and the range test below
    // decides whether it exists.
    if (mask == 0)
        target = start;
    else
        for (int64_t row = start; row < count; ++row)
            if (RowMatches(row, mask))
            {
                target = row;
                break;
            }
    // Drops both the -1 of a fruitless search and the start one past the end that mask 0 yields
    // when the last row is selected. The selection then stays where it is.
    if (target >= 0 && target < count)
        RequestSelection(target);
}

void quorvMessageListPanel::SelectPreviousOfType(uint32_t mask)
{
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    int64_t start = count - 1;
    // Unlike the forward search, this accepts a selected row below m_releasedRows. The start then
    // falls below that limit too and nothing is selected, rather than the search jumping to the
    // end of the list. Only a selection outside the list starts at the last row.
    if (m_selectedRow >= 0 && m_selectedRow < count)
        start = m_selectedRow - 1;
    int64_t target = -1;
    if (mask == 0)
        target = start;
    else
        for (int64_t row = start; row >= m_releasedRows; --row)
            if (RowMatches(row, mask))
            {
                target = row;
                break;
            }
    // In an empty list the start is -1 and is refused here, as is a step back from the first row
    // that is not released.
    if (target >= m_releasedRows && target >= 0 && target < count)
        RequestSelection(target);
}

// Works in two stages: FindAssociated looks for the partner in the store from storeIndex on, then
// the rows near the selection are searched for the one holding that very message. Returns true
// only when a selection was requested. RunAssociatedEntry calls it with m_lock already held, so
// the lock must let one thread take it twice.
bool quorvMessageListPanel::SelectAssociated(uint32_t storeIndex, bool forward, int32_t version,
                                             int32_t messageType, const PtpPortIdentity* source,
                                             const PtpPortIdentity* requesting, uint16_t sequenceId,
                                             uint8_t action, uint16_t managementId)
{
    // Held through the selection: the found message must not leave the store before its row is
    // chosen.
    quorvLocker locker(m_lock);
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    if (m_selectedRow < m_releasedRows || m_selectedRow >= count)
        return false;
    const quorvMsg* found = FindAssociated(storeIndex, forward, version, messageType, source, requesting,
                                           sequenceId, action, managementId);
    if (!found)
        return false;
    const auto& rows = m_rowStore.m_rows;
    int64_t target = -1;
    if (forward)
    {
        // The limit is cut to the last row: with 1000 rows and row 950 selected, rows 951 to 999
        // are compared. Messages are compared by pointer, so only the found message itself counts,
        // not an equal one.
        const int64_t last = std::min(count - 1, m_selectedRow + ASSOCIATED_ROWS);
        for (int64_t row = m_selectedRow + 1; row <= last && target < 0; ++row)
            if (rows[size_t(row)].m_message == found)
                target = row;
    }
    else
    {
        // Cut to the first row that is not released: with row 40 selected and none released, rows
        // 39 down to 0 are compared.
        const int64_t first = std::max(m_releasedRows, m_selectedRow - ASSOCIATED_ROWS);
        for (int64_t row = m_selectedRow - 1; row >= first && target < 0; --row)
            if (rows[size_t(row)].m_message == found)
                target = row;
    }
    // The partner exists in the store but has no row within reach. The caller reports this just as
    // if it had not been found.
    if (target < 0)
        return false;
    RequestSelection(target);
    return true;
}

// Turns a menu id and the type of the selected message into one SelectAssociated call. Each case
// sets its failure text whether or not the search succeeded, and the text is shown only if nothing
// was selected. The early returns stay silent.
void quorvMessageListPanel::RunAssociatedEntry(int id)
{
    wxString failure;
    {
        quorvLocker locker(m_lock);
        const int64_t count = int64_t(m_rowStore.m_rows.size());
        if (m_selectedRow < m_releasedRows || m_selectedRow >= count)
            return;
        quorvMsg* message = m_rowStore.m_rows[size_t(m_selectedRow)].m_message;
        // The index is the message's place in the store, found by its number: messages that left
        // the store without a row (filtered out), or from inside it, are no rows to count. A
        // message that has left since the last update has no place.
        if (!message)
            return;
        // The binary search relies on m_messages being in ascending order of m_number.
        const auto place = std::lower_bound(m_messages.begin(), m_messages.end(), message,
                                            [](const quorvMsg* stored, const quorvMsg* wanted)
                                            { return stored->m_number < wanted->m_number; });
        // lower_bound gives the first message whose number is not smaller, which may be another
        // one: looking for 13 among 10, 12 and 15 ends at 15. Hence the pointer comparison.
        if (place == m_messages.end() || *place != message)
            return;
        const uint32_t index = uint32_t(place - m_messages.begin());
        const int32_t type = message->m_messageType;
        const int32_t version = message->GetVersion();
        const uint16_t sequenceId = uint16_t(message->GetSequenceId());
        // These pointers lead into the message or come from it, so they may be used only inside
        // this locked block.
        const PtpPortIdentity* sender = &message->m_sourcePortIdentity;
        const PtpPortIdentity* requesting = message->GetRequestingPortIdentity();
        // Null for a message without a management body. managementSearchable includes that test,
        // which is why the cases below can use body without checking it again.
        const PtpManagementBody* body = message->GetManagementBody();
        uint16_t managementId = ANY_ID;
        // A Management message is searched only by the managementId of its first TLV.
        const bool managementSearchable =
            type == QUORV_MSG_MANAGEMENT && body && FirstManagementId(message, managementId);
        bool selected = false;
        switch (id)
        {
        case ID_MENU_ASSOCIATED:
            if (type == QUORV_MSG_FOLLOW_UP)
            {
                // A follow-up comes after the message it completes, from the same port and with
                // the same sequenceId, so the search runs backwards on the sender.
                selected = SelectAssociated(index, false, version, QUORV_MSG_SYNC, sender, nullptr,
                                            sequenceId, ANY_ACTION, ANY_ID);
                failure = AssociatedNotFound(MessageTypeToText(QUORV_MSG_SYNC));
            }
            else if (type == QUORV_MSG_PDELAY_RESP_FOLLOW_UP)
            {
                selected = SelectAssociated(index, false, version, QUORV_MSG_PDELAY_RESP, sender, nullptr,
                                            sequenceId, ANY_ACTION, ANY_ID);
                failure = AssociatedNotFound(MessageTypeToText(QUORV_MSG_PDELAY_RESP));
            }
            else
                return; // not an entry of this type's menu: nothing to say
            break;
        case ID_MENU_ASSOCIATED_OTHER:
            // The same pairing in the opposite direction: from the first message forward to its
            // follow-up.
            if (type == QUORV_MSG_SYNC)
                selected = SelectAssociated(index, true, version, QUORV_MSG_FOLLOW_UP, sender, nullptr,
                                            sequenceId, ANY_ACTION, ANY_ID);
            else if (type == QUORV_MSG_PDELAY_RESP)
                selected = SelectAssociated(index, true, version, QUORV_MSG_PDELAY_RESP_FOLLOW_UP, sender,
                                            nullptr, sequenceId, ANY_ACTION, ANY_ID);
            // Names Follow_Up for both types, as the label of the menu entry does.
            failure = AssociatedNotFound(MessageTypeToText(QUORV_MSG_FOLLOW_UP));
            break;
        case ID_MENU_ASSOCIATED_REQUEST:
            // A response names the port that asked, so the request is sought backwards with that
            // port as its source. A Management response gives it as its targetPortIdentity
            // instead.
            if (type == QUORV_MSG_PDELAY_RESP || type == QUORV_MSG_MONITORING_RESP ||
                type == QUORV_MSG_DELAY_RESP)
            {
                // A Pdelay_Resp leads to a Pdelay_Req, a monitoring response to a monitoring
                // request, and the remaining Delay_Resp to a Delay_Req.
                const int32_t wanted = type == QUORV_MSG_PDELAY_RESP       ? QUORV_MSG_PDELAY_REQ
                                       : type == QUORV_MSG_MONITORING_RESP ? QUORV_MSG_MONITORING_REQ
                                                                           : QUORV_MSG_DELAY_REQ;
                selected = SelectAssociated(index, false, version, wanted, requesting, nullptr, sequenceId,
                                            ANY_ACTION, ANY_ID);
            }
            else if (managementSearchable)
                selected =
                    SelectAssociated(index, false, version, QUORV_MSG_MANAGEMENT, &body->targetPortIdentity,
                                     nullptr, sequenceId, ACTION_GET, managementId);
            failure = _("Associated Request could not be found.");
            break;
        case ID_MENU_ASSOCIATED_RESPONSE:
            // The mirror of the request case: who will answer is not known from the request, so
            // source stays null and the selected message's sender is passed as the requesting
            // port.
            if (type == QUORV_MSG_DELAY_REQ || type == QUORV_MSG_PDELAY_REQ ||
                type == QUORV_MSG_MONITORING_REQ)
            {
                const int32_t wanted = type == QUORV_MSG_DELAY_REQ    ? QUORV_MSG_DELAY_RESP
                                       : type == QUORV_MSG_PDELAY_REQ ? QUORV_MSG_PDELAY_RESP
                                                                      : QUORV_MSG_MONITORING_RESP;
                selected = SelectAssociated(index, true, version, wanted, nullptr, sender, sequenceId,
                                            ANY_ACTION, ANY_ID);
            }
            else if (managementSearchable)
                selected = SelectAssociated(index, true, version, QUORV_MSG_MANAGEMENT, nullptr, sender,
                                            sequenceId, ACTION_RESPONSE, managementId);
            failure = _("Associated Response could not be found.");
            break;
        default:
            return;
        }
        // Success needs no message; leaving here also releases the lock.
        if (selected)
            return;
    }
    // Outside the lock: the box runs a modal loop, in which the capture threads go on.
    ShowNotFound(failure);
}

// Builds the menu for one row and returns false when there is nothing to show, that is for a row
// out of range or one without a message. The associated entries offered here must agree with the
// types RunAssociatedEntry handles.
bool quorvMessageListPanel::FillContextMenu(int64_t row, wxMenu& menu)
{
    if (row < 0 || row >= int64_t(m_rowStore.m_rows.size()))
        return false;
    // Held while the message is read and the entries are built; it is released on return, before
    // the caller opens the popup.
    quorvLocker locker(m_lock);
    const quorvMsg* message = m_rowStore.m_rows[size_t(row)].m_message;
    if (!message)
        return false;
    const int32_t type = message->m_messageType;
    const wxString typeText = MessageTypeToText(type);
    menu.Append(ID_MENU_PREVIOUS_SAME_TYPE, wxString::Format(_("Previous %s"), typeText));
    menu.AppendSeparator();
    menu.Append(ID_MENU_NEXT_ANNOUNCE, wxString::Format(_("Next %s"), _("Announce")));
    menu.Append(ID_MENU_NEXT_SYNC, wxString::Format(_("Next %s"), _("Sync")));
    menu.Append(ID_MENU_NEXT_FOLLOW_UP, wxString::Format(_("Next %s"), _("Follow Up")));
    menu.Append(ID_MENU_NEXT_REQUEST, _("Next Request"));
    menu.Append(ID_MENU_NEXT_RESPONSE, _("Next Response"));
    menu.AppendSeparator();
    menu.Append(ID_MENU_NEXT_SAME_TYPE, wxString::Format(_("Next %s"), typeText));
    // Only the Management branches below use it. Get offers the response, Response offers the
    // request, and other actions offer neither.
    const int action = Action(*message);
    if (type == QUORV_MSG_FOLLOW_UP || type == QUORV_MSG_PDELAY_RESP_FOLLOW_UP)
    {
        menu.AppendSeparator();
        menu.Append(ID_MENU_ASSOCIATED,
                    wxString::Format(_("Associated %s"),
                                     MessageTypeToText(type == QUORV_MSG_FOLLOW_UP ? QUORV_MSG_SYNC
                                                                                   : QUORV_MSG_PDELAY_RESP)));
    }
    if (type == QUORV_MSG_PDELAY_RESP || type == QUORV_MSG_MONITORING_RESP || type == QUORV_MSG_DELAY_RESP ||
        (type == QUORV_MSG_MANAGEMENT && action == ACTION_RESPONSE))
    {
        menu.AppendSeparator();
        menu.Append(ID_MENU_ASSOCIATED_REQUEST, _("Associated Request"));
    }
    // Built once because Sync and Pdelay_Resp share the label and the id.
    const wxString followUp = wxString::Format(_("Associated %s"), MessageTypeToText(QUORV_MSG_FOLLOW_UP));
    // A one-step Sync carries its timestamp itself and has no Follow_Up to jump to.
    if (type == QUORV_MSG_SYNC && IsTwoStep(*message))
    {
        menu.AppendSeparator();
        menu.Append(ID_MENU_ASSOCIATED_OTHER, followUp);
    }
    // Its Associated Request stands just above with the separator of both.
    const PtpHeader* header = message->GetPtpHeader();
    // Reads the flag from the PtpHeader alone, without the version 1 branch of IsTwoStep: peer
    // delay messages do not exist in PTP version 1.
    if (type == QUORV_MSG_PDELAY_RESP && header && (header->flagField[0] & 0x02))
        menu.Append(ID_MENU_ASSOCIATED_OTHER, followUp);
    if (type == QUORV_MSG_DELAY_REQ || type == QUORV_MSG_PDELAY_REQ || type == QUORV_MSG_MONITORING_REQ ||
        (type == QUORV_MSG_MANAGEMENT && action == ACTION_GET))
    {
        menu.AppendSeparator();
        menu.Append(ID_MENU_ASSOCIATED_RESPONSE, _("Associated Response"));
    }
    return true;
}

// Not passed on: the popup is the answer to the click. The labels describe the clicked row; the
// entries act on the selected row, which the control has made the clicked one before it reports.
void quorvMessageListPanel::OnItemRightClick(wxListEvent& event)
{
    // The menu can live on the stack because PopupMenu returns only after it has been dismissed.
    wxMenu menu;
    if (FillContextMenu(event.GetIndex(), menu))
        PopupMenu(&menu);
}

// With no row selected the mask is 0, so the button goes to the last row. As in the other button
// handlers, Skip passes the mouse event on so that the button still does its own processing.
void quorvMessageListPanel::OnPreviousSameTypeButton(wxMouseEvent& event)
{
    SelectPreviousOfType(SameTypeMask());
    event.Skip();
}
// Starts after the selected row, so pressing the button again walks through the matches one by one
// and stops at the last.
void quorvMessageListPanel::OnNextAnnounceButton(wxMouseEvent& event)
{
    SelectNextOfType(ANNOUNCE_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnNextSyncButton(wxMouseEvent& event)
{
    SelectNextOfType(SYNC_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnNextFollowUpButton(wxMouseEvent& event)
{
    SelectNextOfType(FOLLOW_UP_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnNextRequestButton(wxMouseEvent& event)
{
    SelectNextOfType(REQUEST_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnNextResponseButton(wxMouseEvent& event)
{
    SelectNextOfType(RESPONSE_MASK);
    event.Skip();
}
// The mask is worked out anew at each press, from the row selected at that moment.
void quorvMessageListPanel::OnNextSameTypeButton(wxMouseEvent& event)
{
    SelectNextOfType(SameTypeMask());
    event.Skip();
}

// The menu handlers from here on run the same searches as the buttons, so both ways of navigating
// share their limits at the ends of the list.
void quorvMessageListPanel::OnMenuPreviousSameType(wxCommandEvent& event)
{
    SelectPreviousOfType(SameTypeMask());
    event.Skip();
}
void quorvMessageListPanel::OnMenuNextAnnounce(wxCommandEvent& event)
{
    SelectNextOfType(ANNOUNCE_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnMenuNextSync(wxCommandEvent& event)
{
    SelectNextOfType(SYNC_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnMenuNextFollowUp(wxCommandEvent& event)
{
    SelectNextOfType(FOLLOW_UP_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnMenuNextRequest(wxCommandEvent& event)
{
    SelectNextOfType(REQUEST_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnMenuNextResponse(wxCommandEvent& event)
{
    SelectNextOfType(RESPONSE_MASK);
    event.Skip();
}
void quorvMessageListPanel::OnMenuNextSameType(wxCommandEvent& event)
{
    SelectNextOfType(SameTypeMask());
    event.Skip();
}

// The four associated handlers pass on only their id. Which partner is meant is decided by the
// type of the selected message when the entry is run, not by what the menu was built from.
void quorvMessageListPanel::OnMenuAssociated(wxCommandEvent& event)
{
    RunAssociatedEntry(ID_MENU_ASSOCIATED);
    event.Skip();
}
void quorvMessageListPanel::OnMenuAssociatedOther(wxCommandEvent& event)
{
    RunAssociatedEntry(ID_MENU_ASSOCIATED_OTHER);
    event.Skip();
}
void quorvMessageListPanel::OnMenuAssociatedRequest(wxCommandEvent& event)
{
    RunAssociatedEntry(ID_MENU_ASSOCIATED_REQUEST);
    event.Skip();
}
void quorvMessageListPanel::OnMenuAssociatedResponse(wxCommandEvent& event)
{
    RunAssociatedEntry(ID_MENU_ASSOCIATED_RESPONSE);
    event.Skip();
}
