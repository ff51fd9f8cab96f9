// The message list's columns: which are shown, where, and how their widths fill the list.
#include "messages/message_list_panel.h"

#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"

#include <algorithm>

#include <wx/intl.h>
#include <wx/settings.h>

namespace
{
quorvPrefsLayout* LayoutPrefs()
{
    quorvPrefs* prefs = GetPreferences();
    return prefs ? prefs->GetLayout() : nullptr;
}
} // namespace

// Without preferences every column counts as shown, so the list still works when they are absent.
// The index goes to the array unchecked: callers keep it within the column table.
bool quorvMessageListPanel::IsColumnShown(int column) const
{
    if (column == 0)
        return true;
    quorvPrefsLayout* layout = LayoutPrefs();
    if (!layout)
        return true;
    quorvLocker locker(layout->GetLock());
    return layout->m_messageColumns[column];
}

void quorvMessageListPanel::SetColumnShown(int column, bool shown)
{
    if (quorvPrefsLayout* layout = LayoutPrefs())
    {
        quorvLocker locker(layout->GetLock());
        layout->m_messageColumns[column] = shown;
    }
}

// Counts the shown columns with a smaller index. With 0, 2 and 5 shown, column 5 gives 2, where it
// stands, and the hidden column 3 also gives 2, where it would be inserted. That works because
// ShowColumn inserts at this position and so keeps the indexes ascending.
int quorvMessageListPanel::ColumnPosition(int column) const
{
    // The list's columns themselves say which indexes they show; they follow the shown flags.
    int position = 0;
    for (int index : m_rowStore.m_columnIndexes)
        if (index < column)
            ++position;
    return position;
}

// For a hidden column: unlike HideColumn, this does not look whether the column is listed already.
// CreateControls passes resize as false to add several columns without spreading the widths after
// each.
void quorvMessageListPanel::ShowColumn(int column, bool resize)
{
    if (!m_listCtrl || column < 0 || column >= QUORV_MESSAGE_COLUMN_COUNT)
        return;
    const int position = ColumnPosition(column);
    m_listCtrl->InsertColumn(position, wxGetTranslation(QUORV_MESSAGE_COLUMNS[column].title),
                             wxLIST_FORMAT_LEFT, 0);
    wxListItem item;
    item.SetMask(wxLIST_MASK_FORMAT);
    m_listCtrl->GetColumn(position, item);
    item.SetAlign(QUORV_MESSAGE_COLUMNS[column].centred ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT);
    // GetColumn fills the item, so the mask is narrowed to the format again: SetColumn then
    // changes the alignment and leaves title and width alone.
    item.SetMask(wxLIST_MASK_FORMAT);
    m_listCtrl->SetColumn(position, item);
    // Control and index list change at the same position, since OnGetItemText turns a column
    // position into a column index through this list.
    m_rowStore.m_columnIndexes.insert(m_rowStore.m_columnIndexes.begin() + position, column);
    SetColumnShown(column, true);
    // The column was inserted with width 0; the next AutoSizeColumns gives it its minimum.
    s_widthPending[column] = true;
    // Shown again, it starts at its minimum like any other.
    m_narrowedByUser[column] = false;
    if (resize)
        ResizeColumns();
}

void quorvMessageListPanel::HideColumn(int column)
{
    if (!m_listCtrl || column <= 0 || column >= QUORV_MESSAGE_COLUMN_COUNT)
        return;
    const int position = ColumnPosition(column);
    // ColumnPosition also answers for a hidden column. With 0, 2 and 5 shown, hiding 3 gives
    // position 2, which holds 5: without this test column 5 would be deleted.
    if (position >= static_cast<int>(m_rowStore.m_columnIndexes.size()) ||
        m_rowStore.m_columnIndexes[static_cast<size_t>(position)] != column)
        return;
    m_listCtrl->DeleteColumn(position);
    m_rowStore.m_columnIndexes.erase(m_rowStore.m_columnIndexes.begin() + position);
    SetColumnShown(column, false);
    ResizeColumns();
}

void quorvMessageListPanel::ResizeColumns()
{
    if (!m_listCtrl)
        return;
    // A plain size event with the current size: its type is not the drag's, so no column is taken
    // as dragged.
    wxSizeEvent size(m_listCtrl->GetSize(), 0);
    AutoSizeColumns(size);
}

// The generic list leaves 8 pixels of a column's width beside its text; a little more, so that the
// text never touches the border.
constexpr int NUMBER_TEXT_MARGIN = 12;

int quorvMessageListPanel::NumberColumnWidth() const
{
    if (!m_listCtrl || m_rowStore.m_rows.empty())
        return 0;
    // Rows are in number order, so the last one has the longest number. GetText takes the model
    // lock while it reads the message.
    return m_listCtrl->GetTextExtent(m_rowStore.GetText(m_rowStore.m_rows.size() - 1, 0)).x + NUMBER_TEXT_MARGIN;
}

void quorvMessageListPanel::FitNumberColumn()
{
    // Column 0 is always shown, always at position 0.
    const int wanted = NumberColumnWidth();
    // Widens and never narrows, so a width the user has enlarged stays.
    if (m_listCtrl && m_listCtrl->GetColumnCount() > 0 && m_listCtrl->GetColumnWidth(0) < wanted)
        m_listCtrl->SetColumnWidth(0, wanted);
}

void quorvMessageListPanel::OnColumnEndDrag(wxListEvent& event)
{
    if (m_listCtrl)
    {
        const int position = event.GetColumn();
        if (position >= 0 && position < int(m_rowStore.m_columnIndexes.size()))
        {
            const int index = m_rowStore.m_columnIndexes[size_t(position)];
            const quorvMessageColumn& column = QUORV_MESSAGE_COLUMNS[index];
            // Dragging the column back to its minimum or beyond clears the mark again.
            m_narrowedByUser[index] = m_listCtrl->GetColumnWidth(position) <
                                      (m_smallFont ? column.smallMinimumWidth : column.minimumWidth);
        }
        // The size event's id carries the dragged position; AutoSizeColumns reads it because of
        // the event type set next.
        wxSizeEvent size(m_listCtrl->GetSize(), event.GetColumn());
        size.SetEventType(wxEVT_LIST_COL_END_DRAG);
        AutoSizeColumns(size);
    }
    event.Skip();
}

void quorvMessageListPanel::AutoSizeColumns(wxSizeEvent& event)
{
    event.Skip();
    if (!m_listCtrl)
        return;
    // The scroll bar's width is taken off whether or not the bar is showing, so its coming does
    // not change the room for columns. A width of 600 with a 17 pixel bar leaves 581.
    const int available =
        event.GetSize().GetWidth() - 2 - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_listCtrl);
    BeginUpdate();
    const std::vector<int>& indexes = m_rowStore.m_columnIndexes;
    // These vectors go by position in the list, while the pending and narrowed flags go by column
    // index; indexes[p] leads from one to the other.
    std::vector<int> widths(indexes.size());
    std::vector<int> minimums(indexes.size());
    std::vector<bool> narrowed(indexes.size());
    for (size_t p = 0; p < indexes.size(); ++p)
    {
        const quorvMessageColumn& column = QUORV_MESSAGE_COLUMNS[indexes[p]];
        minimums[p] = m_smallFont ? column.smallMinimumWidth : column.minimumWidth;
        // The numbers listed are never cut.
        if (indexes[p] == 0)
            minimums[p] = std::max(minimums[p], NumberColumnWidth());
        narrowed[p] = m_narrowedByUser[indexes[p]];
        if (s_widthPending[indexes[p]])
        {
            // Set before the width is read back below, so that the spreading starts from the
            // minimum and not from the 0 the column was inserted with.
            m_listCtrl->SetColumnWidth(static_cast<int>(p), minimums[p]);
            s_widthPending[indexes[p]] = false;
        }
        widths[p] = m_listCtrl->GetColumnWidth(static_cast<int>(p));
    }
    const int dragged = event.GetEventType() == wxEVT_LIST_COL_END_DRAG ? event.GetId() : -1;
    const std::vector<int> spread = quorvSpreadColumnWidths(widths, minimums, available, dragged, narrowed);
    for (size_t p = 0; p < spread.size(); ++p)
        if (spread[p] != widths[p])
            m_listCtrl->SetColumnWidth(static_cast<int>(p), spread[p]);
    EndUpdate();
}
