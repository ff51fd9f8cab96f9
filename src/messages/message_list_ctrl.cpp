#include "messages/message_list_ctrl.h"

#include "controls/palette.h"

wxString quorvMessageRow::GetText(int column) const
{
    size_t start = 0;
    for (int i = 0; i < column; ++i)
    {
        const size_t tab = m_texts.find('\t', start);
        if (tab == std::string::npos)
            return wxString();
        start = tab + 1;
    }
    const size_t end = m_texts.find('\t', start);
    if (end == std::string::npos)
        return wxString();
    return wxString::FromUTF8(m_texts.data() + start, end - start);
}

void quorvMessageRow::SetTexts(const wxString* texts)
{
    m_texts.clear();
    for (int i = 0; i < QUORV_MESSAGE_COLUMN_COUNT; ++i)
    {
        wxString text = texts[i];
        text.Replace("\t", " ");
        m_texts += text.utf8_string();
        m_texts += '\t';
    }
}

quorvMessageListCtrl::quorvMessageListCtrl(wxWindow* parent, wxWindowID id, const quorvMessageRowStore* store,
                                           long style, const wxString& name)
    : quorvListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style | wxLC_VIRTUAL, wxDefaultValidator,
                    name),
      m_store(store)
{
}

wxString quorvMessageListCtrl::OnGetItemText(long item, long column) const
{
    if (!m_store || item < 0 || static_cast<size_t>(item) >= m_store->m_rows.size() || column < 0 ||
        static_cast<size_t>(column) >= m_store->m_columnIndexes.size())
        return wxString();
    const int index = m_store->m_columnIndexes[static_cast<size_t>(column)];
    if (index < 0 || index >= QUORV_MESSAGE_COLUMN_COUNT)
        return wxString();
    return m_store->m_rows[static_cast<size_t>(item)].GetText(index);
}

wxItemAttr* quorvMessageListCtrl::OnGetItemAttr(long item) const
{
    if (!m_store || item < 0 || static_cast<size_t>(item) >= m_store->m_rows.size())
        return nullptr;
    const quorvMessageRow& row = m_store->m_rows[static_cast<size_t>(item)];
    const uint32_t colour = row.m_colour;
    if (colour == quorvMessageRow::NO_COLOUR && !row.m_red)
        return nullptr;
    wxItemAttr& attr = row.m_red ? m_redAttr : m_attr;
    attr.SetBackgroundColour(colour == quorvMessageRow::NO_COLOUR
                                 ? wxColour()
                                 : wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    attr.SetTextColour(row.m_red ? QUORV_ERROR_RED : wxColour());
    return &attr;
}
