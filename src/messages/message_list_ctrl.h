// The message list's report control. It is virtual: the control keeps no rows of its own and asks
// for a row's text and colours only when it draws the row, so the list holds a million messages
// (a plain list fills only a few thousand rows a second).
#pragma once

#include "controls/controls.h"
#include "messages/list_layout.h"

#include <deque>
#include <vector>

#include <wx/colour.h>
#include <wx/listctrl.h>

class quorvMsg;

// One row of the list. Its texts are made when the row is added, by column index; a column
// shown later stays empty in the rows that were there before.
struct quorvMessageRow
{
    // One reference while the message is in the store; null once it has left (the row keeps its
    // texts).
    quorvMsg* m_message = nullptr;
    wxString m_texts[QUORV_MESSAGE_COLUMN_COUNT];
    // The row's background; an invalid colour leaves the list's own.
    wxColour m_colour;
};

// The rows and which column index each list position shows. GUI thread only.
struct quorvMessageRowStore
{
    std::deque<quorvMessageRow> m_rows;
    std::vector<int> m_columnIndexes;
};

class quorvMessageListCtrl : public quorvListCtrl
{
public:
    quorvMessageListCtrl(wxWindow* parent, wxWindowID id, const quorvMessageRowStore* store, long style,
                         const wxString& name);

    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    const quorvMessageRowStore* m_store;
    mutable wxItemAttr m_attr;
};
