// The message list's report control. It is virtual: the control keeps no rows of its own and asks
// for a row's text and colours only when it draws the row, so the list holds a million messages
// (a plain list fills only a few thousand rows a second).
#pragma once

#include "controls/controls.h"
#include "messages/list_layout.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/listctrl.h>

class quorvMsg;

// One row of the list. Its texts are made when the row is added, by column index; a column
// shown later stays empty in the rows that were there before. A million rows must fit: the texts
// are one UTF-8 string, the columns' texts in index order, each ended by a tab.
struct quorvMessageRow
{
    static constexpr uint32_t NO_COLOUR = 0xFFFFFFFF;

    // Empty when the row has no text for that column.
    wxString GetText(int column) const;
    // texts: one per column index, QUORV_MESSAGE_COLUMN_COUNT of them; a tab in a text becomes a
    // blank.
    void SetTexts(const wxString* texts);

    // One reference while the message is in the store; null once it has left (the row keeps its
    // texts).
    quorvMsg* m_message = nullptr;
    std::string m_texts;
    // The row's background as red | green << 8 | blue << 16; NO_COLOUR leaves the list's own.
    uint32_t m_colour = NO_COLOUR;
    // Red text: a wrong UDP checksum or integrity check value.
    bool m_red = false;
};

// The rows and which column index each list position shows. GUI thread only.
struct quorvMessageRowStore
{
    std::deque<quorvMessageRow> m_rows;
    // Each row's message type, in the rows' order, one byte a row: the type searches scan a
    // million of them within milliseconds and read no message.
    std::deque<int8_t> m_types;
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
    mutable wxItemAttr m_redAttr;
};
