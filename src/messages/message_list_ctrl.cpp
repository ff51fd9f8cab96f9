#include "messages/message_list_ctrl.h"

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
    return m_store->m_rows[static_cast<size_t>(item)].m_texts[index];
}

wxItemAttr* quorvMessageListCtrl::OnGetItemAttr(long item) const
{
    if (!m_store || item < 0 || static_cast<size_t>(item) >= m_store->m_rows.size())
        return nullptr;
    const wxColour& colour = m_store->m_rows[static_cast<size_t>(item)].m_colour;
    if (!colour.IsOk())
        return nullptr;
    m_attr.SetBackgroundColour(colour);
    return &m_attr;
}
