// The message list's rows follow the store: the periodic update, the rebuild, Clear and the
// selection that tells the main window which message is shown.
#include "messages/message_list_panel.h"

#include "controls/extension_frame.h"
#include "controls/palette.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_colouring.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_memory.h"
#include "core/store/msg.h"
#include "core/store/msg_event.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <unordered_map>
#include <string>
#include <vector>
#include <cstdio>
#include <cstring>
#include <memory>

#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace
{
// Messages examined per hold of the model lock: short enough that capture threads and the age
// timer are not kept waiting, long enough that locking costs nothing next to the rows' texts.
constexpr size_t WALK_CHUNK = 2000;
// References given back per hold of the model lock at most.
constexpr size_t RELEASE_SLICE = 5000;
// Stored messages removed per hold: each one freed may take its memory block with it.
constexpr size_t REMOVE_SLICE = 1000;
// A hold of the model lock ends after this much work even when its slice is not done: releases
// that free messages, or rows of long texts, take far longer than the slice sizes assume.
constexpr std::chrono::milliseconds HOLD_LIMIT(3);
// A rebuild of more stored messages than this shows a progress dialog.
constexpr size_t PROGRESS_ABOVE = 3000;
constexpr int TRIM_PERCENT = 50;
constexpr size_t TRIM_ROWS = 200000;
constexpr uint32_t ANNOUNCE_MASK = 1u << 11;

// The model lock does not queue its waiters: a thread that lets it go and takes it again at once
// keeps a waiting capture thread out for as long as it goes on. Long work in slices therefore
// leaves the lock free for a moment after every few milliseconds of it.
class quorvLockPacer
{
public:
    // Between two slices, without the lock.
    void Pause()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_since < std::chrono::milliseconds(4))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_since = std::chrono::steady_clock::now();
    }

    // The lock was let go for a while anyway (the progress dialog's update runs the event loop):
    // that counts as the pause.
    void Rested() { m_since = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
};

// Tells a hold of the model lock when it has lasted long enough; looks at the clock every 64 steps.
class quorvHoldTimer
{
public:
    bool Over()
    {
        if (++m_steps % 64 != 0)
            return false;
        return std::chrono::steady_clock::now() - m_start > HOLD_LIMIT;
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    size_t m_steps = 0;
};

uint32_t TypeColour(const quorvPrefsColouring& colouring, int32_t type)
{
    int64_t colour;
    switch (type)
    {
    case 0:
        colour = colouring.m_syncColour;
        break;
    case 1:
        colour = colouring.m_delayReqColour;
        break;
    case 2:
        colour = colouring.m_pdelayReqColour;
        break;
    case 3:
        colour = colouring.m_pdelayRespColour;
        break;
    case 6:
        colour = colouring.m_monitoringReqColour;
        break;
    case 7:
        colour = colouring.m_monitoringRespColour;
        break;
    case 8:
        colour = colouring.m_followUpColour;
        break;
    case 9:
        colour = colouring.m_delayRespColour;
        break;
    case 10:
        colour = colouring.m_pdelayRespFollowUpColour;
        break;
    case 11:
        colour = colouring.m_announceColour;
        break;
    case 12:
        colour = colouring.m_signallingColour;
        break;
    case 13:
        colour = colouring.m_managementColour;
        break;
    default:
        colour = colouring.m_otherColour;
        break;
    }
    return uint32_t(colour) & 0xFFFFFF;
}

// Makes the rows' records: what a row needs besides its message, settled when it is added (its
// colours, the columns shown, its device's name). Texts are made when the row is drawn.
class quorvRowMaker
{
public:
    quorvRowMaker(quorvMessageRowStore& store, quorvPrefs* prefs) : m_store(store), m_prefs(prefs)
    {
        for (int column : store.m_columnIndexes)
            if (column >= 0 && column < QUORV_MESSAGE_COLUMN_COUNT)
                m_columns = uint16_t(m_columns | (1u << column));
    }

    // Model lock held.
    quorvMessageRow Make(quorvMsg* message)
    {
        quorvMessageRow row;
        quorvPrefsColouring* colouring = m_prefs ? m_prefs->GetColouring() : nullptr;
        if (colouring && colouring->m_active > 0)
            row.m_colour = TypeColour(*colouring, message->m_messageType);
        // The one checksum verdict the details view gives too.
        row.m_red = !message->IsUdpChecksumOk() || message->m_authResult == 2;
        row.m_columns = m_columns;
        row.m_type = int8_t(message->m_messageType);
        if (message->m_dev && (m_columns & (1u << DEVICE_COLUMN)))
            row.m_deviceName = DeviceName(message->m_dev);
        row.m_message = message;
        return row;
    }

private:
    static constexpr int DEVICE_COLUMN = 9;

    // Names are read once per update: a device renamed meanwhile shows in later rows.
    uint32_t DeviceName(quorvDev* device)
    {
        if (device == m_lastDevice)
            return m_lastName;
        auto found = m_devices.find(device);
        if (found == m_devices.end())
            found = m_devices.emplace(device, m_store.NameIndex(device->GetDisplayName())).first;
        m_lastDevice = device;
        m_lastName = found->second;
        return m_lastName;
    }

    quorvMessageRowStore& m_store;
    quorvPrefs* m_prefs;
    uint16_t m_columns = 0;
    std::unordered_map<const quorvDev*, uint32_t> m_devices;
    const quorvDev* m_lastDevice = nullptr;
    uint32_t m_lastName = quorvMessageRow::NO_NAME;
};
} // namespace

int quorvReadMemoryUsage()
{
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return -1;
    unsigned long long total = 0;
    unsigned long long available = 0;
    bool haveTotal = false;
    bool haveAvailable = false;
    char line[256];
    while (std::fgets(line, sizeof line, file))
    {
        unsigned long long value;
        if (std::sscanf(line, "MemTotal: %llu", &value) == 1)
            haveTotal = true, total = value;
        else if (std::sscanf(line, "MemAvailable: %llu", &value) == 1)
            haveAvailable = true, available = value;
    }
    std::fclose(file);
    if (!haveTotal || !haveAvailable || total == 0 || available > total)
        return -1;
    return int(double(total - available) / double(total) * 100.0 + 0.5);
}

void quorvMessageListPanel::SyncItemCount()
{
    if (m_listCtrl && size_t(m_listCtrl->GetItemCount()) != m_rowStore.m_rows.size())
        m_listCtrl->SetItemCount(long(m_rowStore.m_rows.size()));
}

void quorvMessageListPanel::ClearRows()
{
    if (m_listCtrl)
    {
        // The control forgets its selection with its rows; nobody is to hear of it.
        m_quietSelection = true;
        m_listCtrl->SetItemCount(0);
        m_quietSelection = false;
    }
    // The references go after the rows, a slice at a time: a million messages freed at once would
    // stall the window and keep the capture threads waiting for the lock.
    m_rowStore.m_rows.clear(&m_gone);
    ReleaseGoneReferences(false);
    m_rowStore.Clear();
    m_selectedRow = -1;
    m_releasedRows = 0;
    m_nextMessageNumber = 0;
}

void quorvMessageListPanel::ReleaseGoneReferences(bool all)
{
    quorvLockPacer pacer;
    while (!m_gone.empty())
    {
        // Emptied chunks go back to the rows once the lock is let go: one that is not kept is
        // freed, which is no work for the lock's time.
        std::vector<quorvRowChunk> emptied;
        {
            quorvLocker locker(m_lock);
            quorvHoldTimer hold;
            for (size_t done = 0; !m_gone.empty() && done < RELEASE_SLICE; ++done)
            {
                if (m_gone.m_looseDone < m_gone.m_loose.size())
                    quorvReleaseAndClear(m_gone.m_loose[m_gone.m_looseDone++]);
                else
                {
                    quorvGoneRows::Chunk& chunk = m_gone.m_chunks.front();
                    if (chunk.from < chunk.to)
                        quorvReleaseAndClear(chunk.rows[chunk.from++].m_message);
                    if (chunk.from >= chunk.to)
                    {
                        emptied.push_back(std::move(chunk.rows));
                        m_gone.m_chunks.pop_front();
                    }
                }
                if (hold.Over())
                    break;
            }
        }
        for (quorvRowChunk& chunk : emptied)
            m_rowStore.m_rows.GiveBack(std::move(chunk));
        if (!all)
            break;
        pacer.Pause();
    }
    if (m_gone.empty())
    {
        std::vector<quorvMsg*>().swap(m_gone.m_loose);
        m_gone.m_looseDone = 0;
        m_releaseTimer.Stop();
    }
    else if (!m_releaseTimer.IsRunning())
        m_releaseTimer.StartOnce(1);
}

void quorvMessageListPanel::Clear()
{
    RequestDeselection();
    ClearRows();
    // The oldest messages go slice by slice; the store's own Clear then empties it in one hold,
    // counters and memory blocks with it.
    quorvLockPacer pacer;
    for (bool more = true; more;)
    {
        {
            quorvLocker locker(m_lock);
            more = m_messages.size() > REMOVE_SLICE;
            if (more)
                RemoveRange(0, uint32_t(REMOVE_SLICE));
            else
                quorvMsgList::Clear();
        }
        if (more)
            pacer.Pause();
    }
    {
        quorvLocker locker(m_lock);
        m_leftInside.clear();
    }
    // The store's numbers start again at 1: an update that goes on would list the next capture
    // from wherever it had come to.
    if (m_updating)
        m_walkStopped = true;
}

void quorvMessageListPanel::RemoveAt(uint32_t index)
{
    quorvLocker locker(m_lock);
    // The oldest message's row is found by its number alone; one from inside is not.
    if (index > 0 && index < m_messages.size())
        m_leftInside.push_back(m_messages[index]->m_number);
    quorvMsgList::RemoveAt(index);
}

void quorvMessageListPanel::StopUpdate(std::function<void()> then)
{
    if (!m_updating)
    {
        if (then)
            then();
        return;
    }
    m_walkStopped = true;
    m_afterStop = std::move(then);
}

void quorvMessageListPanel::ReloadList()
{
    if (m_updating)
    {
        m_reloadPending = true;
        return;
    }
    RequestDeselection();
    ClearRows();
    // Whatever a pending slice would have listed is listed again.
    m_sliceTimer.Stop();
    UpdateList();
}

void quorvMessageListPanel::QueueMessageSelected(quorvMsg* message)
{
    wxWindow* parent = GetParent();
    wxWindow* target = parent ? parent->GetParent() : nullptr;
    if (!target)
        return;
    // The event takes its own reference, under the model lock, while the row still holds one.
    target->GetEventHandler()->QueueEvent(new quorvMsgEvent(message));
}

void quorvMessageListPanel::RequestDeselection()
{
    wxListEvent request(wxEVT_NULL, 0);
    request.m_itemIndex = -1;
    OnItemDeselected(request);
}

void quorvMessageListPanel::RequestSelection(int64_t row)
{
    RequestDeselection();
    wxListEvent request(wxEVT_NULL, 0);
    request.m_itemIndex = long(row);
    OnItemSelected(request);
}

void quorvMessageListPanel::SelectRow(int64_t row, bool setFocus)
{
    if (!m_listCtrl)
        return;
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    if (m_selectedRow >= 0 && m_selectedRow < count)
        m_listCtrl->SetItemState(long(m_selectedRow), 0, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= count)
        return;
    if (setFocus)
        m_listCtrl->SetFocus();
    m_listCtrl->SetItemState(long(row), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void quorvMessageListPanel::OnItemDeselected(wxListEvent& event)
{
    event.Skip();
    if (m_quietSelection)
        return;
    if (event.GetId() == 0)
        SelectRow(-1, true);
    m_selectedRow = -1;
    QueueMessageSelected(nullptr);
}

void quorvMessageListPanel::OnItemSelected(wxListEvent& event)
{
    event.Skip();
    if (m_quietSelection)
        return;
    int64_t row = event.GetIndex();
    if (event.GetId() == 0)
    {
        SelectRow(row, false);
        row = event.GetIndex();
    }
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    m_selectedRow = row >= 0 && row < count ? row : -1;
    quorvLocker locker(m_lock);
    quorvMsg* message = nullptr;
    if (m_selectedRow >= m_releasedRows)
    {
        message = m_rowStore.m_rows[size_t(m_selectedRow)].m_message;
        if (m_listCtrl)
            m_listCtrl->EnsureVisible(long(m_selectedRow));
    }
    QueueMessageSelected(message);
}

void quorvMessageListPanel::SelectLatestOfType(uint32_t mask)
{
    // The rows keep their types: no message is read, so the model lock is not needed.
    int64_t target = -1;
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    if (mask == 0)
        target = count - 1;
    else
        for (int64_t row = count - 1; row >= m_releasedRows && row >= 0; --row)
            if (RowMatches(row, mask))
            {
                target = row;
                break;
            }
    if (target >= 0 && target >= m_releasedRows)
        RequestSelection(target);
}

bool quorvMessageListPanel::PassesFilters(quorvMsg* message) const
{
    quorvPrefsFilters* filters = m_prefs ? m_prefs->GetFilters() : nullptr;
    if (!filters)
        return true;
    return filters->IsInterfaceSelected(message->m_intf ? message->m_intf->m_index : -1) &&
           filters->IsProtocolSelected(message->m_protocol) &&
           filters->IsDomainSelected(int16_t(message->GetDomainUnlocked() & 0xFF)) &&
           filters->IsMessageTypeSelected(message->m_messageType) &&
           filters->IsDeviceSelected(message->m_sourcePortIdentity);
}

void quorvMessageListPanel::RemoveStoredUpTo(uint64_t last)
{
    quorvLockPacer pacer;
    for (bool more = true; more;)
    {
        {
            quorvLocker locker(m_lock);
            const quorvMsg* oldest = GetAt(0);
            if (!oldest || oldest->m_number > last)
                return;
            const size_t size = m_messages.size();
            size_t count = size_t(std::min<uint64_t>(size, last - oldest->m_number + 1));
            more = count > REMOVE_SLICE;
            count = std::min(count, REMOVE_SLICE);
            if (count < size)
                RemoveRange(0, uint32_t(count));
            else
            {
                // RemoveRange leaves the newest message alone.
                if (count > 1)
                    RemoveRange(0, uint32_t(count - 1));
                RemoveAt(0);
            }
        }
        if (more)
            pacer.Pause();
    }
}

void quorvMessageListPanel::DropTopRows(int64_t count, int64_t& viewTop)
{
    auto& rows = m_rowStore.m_rows;
    count = std::min<int64_t>(count, int64_t(rows.size()));
    if (count <= 0)
        return;
    viewTop = std::max<int64_t>(0, viewTop - count);
    if (m_selectedRow < count)
        RequestDeselection();
    else if (m_listCtrl)
    {
        // The same message stays selected: the control's state moves with it, unannounced.
        m_quietSelection = true;
        m_listCtrl->SetItemState(long(m_selectedRow), 0, wxLIST_STATE_SELECTED);
        m_quietSelection = false;
    }
    // The rows go at once and their references after them, a slice at a time. Released rows are
    // the top ones: the rows below them are live.
    const bool anyLive = count > m_releasedRows;
    uint64_t lastLive = 0;
    if (anyLive)
    {
        quorvLocker locker(m_lock);
        lastLive = rows[size_t(count - 1)].m_message->m_number;
    }
    rows.DropFront(size_t(count), &m_gone);
    m_releasedRows = std::max<int64_t>(0, m_releasedRows - count);
    ReleaseGoneReferences(false);
    // Filtered messages between the dropped rows' messages go too: the store never keeps what
    // the list has passed by.
    if (anyLive)
        RemoveStoredUpTo(lastLive);
    if (m_listCtrl)
    {
        m_quietSelection = true;
        m_listCtrl->SetItemCount(long(rows.size()));
        if (m_selectedRow >= 0)
        {
            m_selectedRow -= count;
            m_listCtrl->SetItemState(long(m_selectedRow), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        m_quietSelection = false;
    }
}

bool quorvMessageListPanel::DropLeftRows(int64_t& viewTop)
{
    auto& rows = m_rowStore.m_rows;
    // At the top: every row whose number is below the oldest stored message's, found by halving
    // (rows are in number order); their references go after the rows.
    const size_t from = size_t(std::max<int64_t>(m_releasedRows, 0));
    size_t end;
    {
        quorvLocker locker(m_lock);
        const quorvMsg* oldest = GetAt(0);
        end = rows.LowerBound(oldest ? oldest->m_number : UINT64_MAX, from);
    }
    // Their references still held: the drop below hands them on with the rows.
    m_releasedRows = int64_t(end);
    const int64_t atTop = m_releasedRows;
    if (atTop > 0)
        DropTopRows(atTop, viewTop);

    // Inside: the rows of the messages the block trim took from between others. Rows are in
    // number order, so each one is found by halving; they go in one pass over the rows.
    std::vector<uint64_t> left;
    {
        quorvLocker locker(m_lock);
        left.swap(m_leftInside);
    }
    std::vector<size_t> gone;
    if (!left.empty() && !rows.empty())
    {
        std::sort(left.begin(), left.end());
        left.erase(std::unique(left.begin(), left.end()), left.end());
        quorvLocker locker(m_lock);
        for (uint64_t number : left)
        {
            const size_t found = rows.LowerBound(number);
            if (found < rows.size() && rows[found].m_message->m_number == number)
                gone.push_back(found);
        }
    }
    if (gone.empty())
        return atTop > 0;

    // gone is in row order, since left was in number order.
    const auto isGone = [&](int64_t row)
    { return std::binary_search(gone.begin(), gone.end(), size_t(row)); };
    const auto goneBelow = [&](int64_t row)
    {
        return int64_t(std::lower_bound(gone.begin(), gone.end(), size_t(std::max<int64_t>(row, 0))) -
                       gone.begin());
    };
    int64_t selected = m_selectedRow;
    if (selected >= 0 && isGone(selected))
    {
        RequestDeselection();
        selected = -1;
    }
    else if (selected >= 0 && m_listCtrl)
    {
        m_quietSelection = true;
        m_listCtrl->SetItemState(long(selected), 0, wxLIST_STATE_SELECTED);
        m_quietSelection = false;
    }
    {
        quorvLocker locker(m_lock);
        for (size_t row : gone)
            quorvReleaseAndClear(rows[row].m_message);
    }
    size_t kept = gone.front();
    for (size_t row = gone.front(), next = 0; row < rows.size(); ++row)
    {
        if (next < gone.size() && gone[next] == row)
        {
            ++next;
            continue;
        }
        rows[kept] = rows[row];
        ++kept;
    }
    rows.Truncate(kept);
    viewTop -= goneBelow(viewTop);
    if (m_listCtrl)
    {
        m_quietSelection = true;
        m_listCtrl->SetItemCount(long(rows.size()));
        if (selected >= 0)
        {
            m_selectedRow = selected - goneBelow(selected);
            m_listCtrl->SetItemState(long(m_selectedRow), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        m_quietSelection = false;
    }
    return true;
}

namespace
{
// A window with at most this many windows inside it is disabled and enabled as a whole.
constexpr size_t GREY_UNIT = 30;
// Screen pixels the toolkit and the X server draw again per millisecond, about: a window whose
// state changes is drawn again whole, in the loop's next turn, so a slice counts that drawing
// against its budget too.
constexpr int64_t DRAWN_PIXELS_PER_MS = 200000;

// What changing a window's state leaves to be drawn: nothing for a window that is not on the screen.
std::chrono::steady_clock::duration DrawingCost(wxWindow* window)
{
    if (!window->IsShownOnScreen())
        return {};
    const wxSize size = window->GetSize();
    const int64_t pixels = int64_t(std::max(size.x, 0)) * std::max(size.y, 0);
    return std::chrono::microseconds(pixels * 1000 / DRAWN_PIXELS_PER_MS);
}

size_t CountWindows(wxWindow* window)
{
    size_t count = 1;
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            count += CountWindows(child);
    return count;
}

bool HasChildren(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            return true;
    return false;
}

// Small windows whole, larger ones after the windows inside them; controls without windows inside
// them go with the window that holds them, so the program's own enabled state of each control is
// never touched. skip's windows are planned already.
void PlanWindows(wxWindow* window, const wxWindow* skip, std::vector<wxWindow*>& order)
{
    if (window == skip)
        return;
    if (CountWindows(window) > GREY_UNIT)
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel() && HasChildren(child))
                PlanWindows(child, skip, order);
    order.push_back(window);
}

bool Inside(const wxWindow* window, const wxWindow* frame)
{
    for (; window; window = window->GetParent())
        if (window == frame)
            return true;
    return false;
}
} // namespace

void quorvGreying::Plan(wxWindow* frame, wxWindow* first)
{
    if (m_done > 0 || !frame)
        return;
    std::vector<wxWindow*> order;
    const bool firstInside = first && first != frame && Inside(first, frame);
    if (firstInside)
        PlanWindows(first, nullptr, order);
    for (wxWindow* child : frame->GetChildren())
        if (!child->IsTopLevel())
            PlanWindows(child, firstInside ? first : nullptr, order);
    m_order.clear();
    for (wxWindow* window : order)
        m_order.push_back({window, false});
}

bool quorvGreying::Step(bool grey, std::chrono::steady_clock::duration budget)
{
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration drawing{};
    m_drew = false;
    const auto spent = [&] { return std::chrono::steady_clock::now() - start + drawing >= budget; };
    if (grey)
    {
        while (m_done < m_order.size())
        {
            Entry& entry = m_order[m_done++];
            entry.mine = entry.window && entry.window->IsThisEnabled();
            if (entry.mine)
            {
                drawing += DrawingCost(entry.window);
                entry.window->Disable();
            }
            if (spent())
                break;
        }
        m_drew = drawing.count() > 0;
        return m_done == m_order.size();
    }
    // The other way round: a window's container first, whose enabling then changes nothing
    // inside it.
    while (m_done > 0)
    {
        Entry& entry = m_order[--m_done];
        if (entry.mine && entry.window)
        {
            drawing += DrawingCost(entry.window);
            entry.window->Enable();
        }
        entry.mine = false;
        if (spent())
            break;
    }
    m_drew = drawing.count() > 0;
    return m_done == 0;
}

std::chrono::steady_clock::duration quorvMessageListPanel::GreySlice() const
{
    // A third of an update's: the windows changed are drawn again after the slice. No time at all
    // is one window a slice.
    return m_updateBudget / 3;
}

void quorvMessageListPanel::UngreyStep()
{
    // A rebuild that began meanwhile keeps them disabled.
    if (m_progress)
        return;
    const bool done = m_greying.Step(false, GreySlice());
    m_ungreyDrew = m_ungreyDrew || m_greying.Drew();
    if (!done)
        m_greyTimer.StartOnce(GreyPause());
}

int quorvMessageListPanel::GreyPause() const
{
    // A slice that changed windows on the screen is drawn before the next one comes, and the X
    // server has drawn it too: the next slice's changes make the toolkit ask the server where the
    // pointer is, and that answer waits until the server has drawn all that came before.
    return m_greying.Drew() ? int(m_greyPause.count()) : 1;
}

void quorvMessageListPanel::SampleMemoryUse()
{
    // A continuation is part of the update before it: it does not count towards the check.
    if (m_continuing || ++m_memoryCheckCounter <= 9)
        return;
    const int usage = m_memorySampler ? m_memorySampler() : -1;
    // Unreadable figures never trim.
    m_memoryUsage = uint8_t(usage < 0 ? 0 : std::min(usage, 100));
    m_memoryCheckCounter = 0;
}

bool quorvMessageListPanel::TrimForMemory(uint64_t& kept)
{
    kept = 0;
    auto& rows = m_rowStore.m_rows;
    if (m_memoryUsage < TRIM_PERCENT || rows.size() < TRIM_ROWS)
        return false;
    // Half the rows and the stored messages up to the last of them go; the rest is listed again.
    // In slices, with the lock let go in between: a million references are too many for one hold.
    const int64_t half = int64_t(rows.size() / 2);
    uint64_t lastDropped = 0;
    {
        quorvLocker locker(m_lock);
        if (m_selectedRow < half)
            RequestDeselection();
        else
            kept = rows[size_t(m_selectedRow)].m_message->m_number;
        lastDropped = rows[size_t(half - 1)].m_message->m_number;
    }
    ClearRows();
    RemoveStoredUpTo(lastDropped);
    m_memoryCheckCounter = 10;
    return true;
}

// The rebuild's progress dialog with every other window disabled, the main window left able to
// hear a close: the toolkit drops the close of a disabled frame, and a user who closes the window
// must not have to wait for a rebuild of a million rows. What the main window holds is disabled
// first, a slice at a time (the list's windows in the first), so that the main window's own
// disabling and enabling around the dialog changes nothing inside it; the dialog comes once all of
// it is.
struct quorvMessageListPanel::Progress
{
    Progress(quorvMessageListPanel* panel, const wxString& text) : m_panel(panel), m_text(text)
    {
        MarkEnd();
        // The main window: the one that holds the sub panel's splitter, also while the panel is
        // detached.
        quorvSubPanel* home = panel->GetHost();
        wxWindow* inMain = home && home->m_splitter ? static_cast<wxWindow*>(home->m_splitter) : panel;
        m_frame = wxGetTopLevelParent(inMain);
        panel->m_greyTimer.Stop();
        panel->m_greying.Plan(m_frame, panel);
    }

    // Disables the next windows; once all are, shows the dialog. Whether it is shown.
    bool Ready()
    {
        if (m_dialog)
            return true;
        ++m_greySlices;
        if (!m_panel->m_greying.Step(true, m_panel->GreySlice()))
            return false;
        // Greyed over several slices, the windows greyed last are drawn before the dialog comes:
        // its creation asks the X server about the screen, and that answer waited until the
        // server had drawn the whole greyed window. Greyed at once, nothing is drawn yet.
        if (m_greySlices > 1 && !m_greyDrawn)
        {
            m_greyDrawn = true;
            return false;
        }
        // The walk begins now: what was stored when the rebuild began may have left the store
        // while the windows were disabled, and a walk that ended there would list nothing.
        MarkEnd();
        m_disabler = std::make_unique<wxWindowDisabler>();
        m_dialog = std::make_unique<wxProgressDialog>("Quorvane", wxString::Format("%s\n0%%", m_text), 100,
                                                      m_panel, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        // Once the dialog has disabled every top-level window.
        if (m_frame && !m_frame->IsEnabled())
            m_frame->Enable();
        return true;
    }

    // The walk lists up to the newest message stored now.
    void MarkEnd()
    {
        quorvLocker locker(m_panel->m_lock);
        if (!m_panel->m_messages.empty())
            m_endNumber = m_panel->m_messages.back()->m_number + 1;
    }

    // Returns whether the dialog was updated (its update runs the event loop).
    bool Show(size_t examined, size_t storeSize)
    {
        if (storeSize == 0 || !m_dialog)
            return false;
        const int percent = int(std::min<uint64_t>(100, uint64_t(examined) * 100 / storeSize));
        if (percent == m_shown)
            return false;
        m_shown = percent;
        m_dialog->Update(percent, wxString::Format("%s\n%u%%", m_text, unsigned(percent)));
        return true;
    }

    // The dialog's last turn of the event loop; the windows stay disabled until the update ends.
    void Close()
    {
        if (!m_dialog)
            return;
        m_dialog->Update(100, wxString::Format("%s\n100%%", m_text));
        m_dialog.reset();
    }

    quorvMessageListPanel* m_panel;
    wxWeakRef<wxWindow> m_frame;
    wxString m_text;
    int m_shown = 0;
    // The rebuild lists up to the newest message stored when its walk began; messages examined so
    // far.
    uint64_t m_endNumber = 0;
    size_t m_examined = 0;
    // What the update's steps after the walk need, kept from one slice to the next.
    int64_t m_viewTop = 0;
    bool m_anyDropped = false;
    uint64_t m_kept = 0;
    int m_greySlices = 0;
    bool m_greyDrawn = false;
    std::unique_ptr<wxWindowDisabler> m_disabler;
    std::unique_ptr<wxProgressDialog> m_dialog;
};

bool quorvMessageListPanel::ListNewMessages(Progress* progress, std::chrono::steady_clock::time_point start)
{
    // The walk: by message number, never by a store position, since the lock is let go between
    // chunks and the dialog's Update runs timers that remove messages or clear the store. Numbers
    // have gaps (messages leave from inside the store too), so the next one is found by halving.
    // It ends at the newest message stored when it began (a rebuild's, once the windows are
    // disabled), and after its time: what remains waits for the next slice or update, so that no
    // update chases a file being read and the window answers in between.
    auto& rows = m_rowStore.m_rows;
    size_t examinedHere = 0;
    size_t& examined = progress ? progress->m_examined : examinedHere;
    uint64_t endNumber = progress ? progress->m_endNumber : 0;
    if (!progress)
    {
        quorvLocker locker(m_lock);
        if (!m_messages.empty())
            endNumber = m_messages.back()->m_number + 1;
    }
    quorvRowMaker maker(m_rowStore, m_prefs);
    quorvLockPacer pacer;
    struct SpareRows
    {
        quorvMessageRows& rows;
        ~SpareRows() { rows.PrepareSpares(); }
    } spareRows{rows};
    while (!m_walkStopped)
    {
        size_t storeSize = 0;
        bool more = false;
        rows.Reserve(WALK_CHUNK);
        {
            quorvLocker locker(m_lock);
            storeSize = m_messages.size();
            auto position = std::lower_bound(m_messages.begin(), m_messages.end(), m_nextMessageNumber,
                                             [](const quorvMsg* message, uint64_t number)
                                             { return message->m_number < number; });
            quorvHoldTimer hold;
            size_t chunk = 0;
            for (; position != m_messages.end() && (*position)->m_number < endNumber; ++position)
            {
                if (chunk++ == WALK_CHUNK || hold.Over())
                {
                    more = true;
                    break;
                }
                quorvMsg* message = *position;
                m_nextMessageNumber = message->m_number + 1;
                ++examined;
                if (!PassesFilters(message))
                    continue;
                if (rows.empty())
                    m_listCtrl->SetBackgroundColour(QUORV_WHITE);
                message->AddRef();
                rows.push_back(maker.Make(message));
            }
        }
        SyncItemCount();
        if (!more)
            return false;
        if (std::chrono::steady_clock::now() - start >= m_updateBudget)
            return true;
        if (progress && progress->Show(examined, storeSize))
            pacer.Rested();
        pacer.Pause();
    }
    return false;
}

bool quorvMessageListPanel::FileOutrunsList()
{
    // A file being read stores faster than one update a tick lists: when many messages came while
    // this one walked, the next slice follows at once rather than at the next tick. A live capture's
    // few new messages wait for the tick.
    quorvLocker locker(m_lock);
    return !m_messages.empty() && m_messages.back()->m_number >= m_nextMessageNumber + WALK_CHUNK;
}

void quorvMessageListPanel::ReselectKept(uint64_t number)
{
    // Rows are in number order: the kept message's row is found by halving.
    auto& rows = m_rowStore.m_rows;
    size_t found;
    {
        quorvLocker locker(m_lock);
        found = rows.LowerBound(number);
        if (found < rows.size() && rows[found].m_message->m_number != number)
            found = rows.size();
    }
    if (found == rows.size())
    {
        RequestDeselection();
        return;
    }
    m_selectedRow = int64_t(found);
    m_quietSelection = true;
    m_listCtrl->SetItemState(long(m_selectedRow), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_quietSelection = false;
}

bool quorvMessageListPanel::ApplyListLimit(int64_t& viewTop)
{
    int64_t limit;
    {
        quorvLocker locker(m_lock);
        quorvPrefsMemory* memory = m_prefs ? m_prefs->GetMemory() : nullptr;
        limit = memory ? int64_t(int32_t(memory->m_listLimit)) : INT32_MAX;
    }
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    const int64_t dropped = count > limit ? count - std::max<int64_t>(limit, 0) : 0;
    if (dropped > 0)
        // Without the lock: the drop takes it slice by slice.
        DropTopRows(dropped, viewTop);
    // The limit icon shows whether this update dropped rows. Laid out only when that changes: a
    // header laid out at every tick redraws it at every tick.
    quorvSubPanel* host = GetHost();
    const bool shown = dropped > 0;
    if (host && (!m_limitShownKnown || shown != m_limitShown))
    {
        host->m_toolSizer1->ShowItems(shown);
        host->m_headerSizer->Layout();
        m_limitShown = shown;
        m_limitShownKnown = true;
    }
    return dropped > 0;
}

void quorvMessageListPanel::FollowNewest(bool anyDropped, int64_t viewTop)
{
    const int64_t count = int64_t(m_rowStore.m_rows.size());
    if (count == 0)
        return;
    if (m_autoScrollButton && m_autoScrollButton->m_value)
    {
        m_listCtrl->EnsureVisible(long(count - 1));
        return;
    }
    if (m_autoJumpButton && m_autoJumpButton->m_value)
    {
        uint32_t mask = ANNOUNCE_MASK;
        if (m_selectedRow >= m_releasedRows && m_selectedRow < count)
        {
            const int32_t type = m_rowStore.m_rows[size_t(m_selectedRow)].m_type;
            if (type >= 0 && type < 32)
                mask = 1u << type;
        }
        SelectLatestOfType(mask);
        return;
    }
    if (!anyDropped)
        return;
    // The same messages stay in view after rows went from above them.
    const int64_t wanted = std::min(viewTop, count - 1);
    const int64_t now = m_listCtrl->GetTopItem();
    wxRect rect;
    if (now != wanted && m_listCtrl->GetItemRect(0, rect, wxLIST_RECT_BOUNDS))
        m_listCtrl->ScrollList(0, int((wanted - now) * rect.height));
}

wxString quorvMessageListPanel::TitleText(uint64_t count)
{
    return wxString::Format("%-25s",
                            wxString::Format(_("Messages (%llu)"), static_cast<unsigned long long>(count)));
}

void quorvMessageListPanel::KeepRoomForLargestTitle()
{
    quorvSubPanel* host = GetHost();
    if (!host)
        return;
    // The list never holds more rows than its limit, and the limit no more than this.
    const wxString largest = TitleText(quorvPrefsMemory::kMaxListLimit);
    host->m_titleLabel->SetMinSize(wxSize(host->m_titleLabel->GetTextExtent(largest).x, -1));
}

void quorvMessageListPanel::ShowTitle()
{
    const wxString title = TitleText(m_rowStore.m_rows.size());
    quorvSubPanel* host = GetHost();
    if (!host || !host->m_titleLabel->ChangeText(title))
        return;
    if (host->m_extensionFrame)
        host->m_extensionFrame->SetTitle(title);
}

void quorvMessageListPanel::FinishUpdate(bool listingLeft)
{
    m_updating = false;
    if (m_afterStop)
    {
        // Stopped for the window's close: nothing more is listed.
        std::function<void()> then;
        then.swap(m_afterStop);
        m_reloadPending = false;
        then();
    }
    else if (m_reloadPending)
    {
        m_reloadPending = false;
        ReloadList();
    }
    else if (listingLeft && !m_walkStopped && !m_sliceTimer.IsRunning())
        // The rest of the new messages is listed in the next slice, after the events that came
        // meanwhile: the window answers between slices.
        m_sliceTimer.StartOnce(1);
}

void quorvMessageListPanel::UpdateList()
{
    if (m_updating || !m_listCtrl)
        return;
    // The next slice of the listing is due in a moment and does all that this update would: both
    // in one turn of the event loop would hold the window for two budgets.
    if (!m_continuing && m_sliceTimer.IsRunning())
        return;
    // The budget counts the whole update: rows dropped before the walk take from it too.
    const auto updateStart = std::chrono::steady_clock::now();
    m_updating = true;
    m_walkStopped = false;
    SampleMemoryUse();
    BeginUpdate();

    // The row shown at the top, moved up as rows above it go: the same messages stay in view.
    int64_t viewTop = m_rowStore.m_rows.empty() ? 0 : int64_t(m_listCtrl->GetTopItem());
    bool anyDropped = DropLeftRows(viewTop);

    // A trimmed list is rebuilt; the selected message, when it stays, is selected again quietly.
    wxString progressText = _("Reloading message list...");
    uint64_t kept = 0;
    if (TrimForMemory(kept))
    {
        progressText = _("Deleting old messages to reduce memory usage...");
        anyDropped = false;
    }

    bool rebuild;
    {
        quorvLocker locker(m_lock);
        rebuild = m_nextMessageNumber == 0 && m_messages.size() > PROGRESS_ABOVE;
    }
    if (rebuild)
        m_progress = new Progress(this, progressText);
    ListAndFinish(updateStart, viewTop, anyDropped, kept);
}

void quorvMessageListPanel::RunSlice()
{
    if (!m_progress)
    {
        m_continuing = true;
        UpdateList();
        m_continuing = false;
        return;
    }
    // The rebuild's next slice: the update has been running all along, its dialog up.
    const auto sliceStart = std::chrono::steady_clock::now();
    BeginUpdate();
    int64_t viewTop = m_progress->m_viewTop;
    bool anyDropped = m_progress->m_anyDropped;
    if (DropLeftRows(viewTop))
        anyDropped = true;
    ListAndFinish(sliceStart, viewTop, anyDropped, m_progress->m_kept);
}

void quorvMessageListPanel::EndProgress(bool thenUngrey)
{
    // An update without a dialog leaves the enabling to its timer: a slice of it in the same turn
    // as the update's own drawing would come sooner than its pause allows.
    if (!m_progress)
        return;
    const bool greyedInSlices = m_progress->m_greySlices > 1;
    delete m_progress;
    m_progress = nullptr;
    if (!thenUngrey || !m_greying.Pending())
        return;
    if (!greyedInSlices)
    {
        // Greyed in one slice, it is enabled again in one too.
        UngreyStep();
        return;
    }
    // The rebuild's selection fills the details view from a queued event, which draws it anew; the
    // first slice of enabling draws the whole content again. Both in one turn of the loop stall the
    // window: the enabling begins a pause after the queued events have been handled.
    CallAfter(
        [this]
        {
            if (!m_progress && m_greying.Pending() && !m_greyTimer.IsRunning())
                m_greyTimer.StartOnce(int(m_greyPause.count()));
        });
}

void quorvMessageListPanel::ListAndFinish(std::chrono::steady_clock::time_point start, int64_t viewTop,
                                          bool anyDropped, uint64_t kept)
{
    const bool rebuild = m_progress != nullptr;
    // A rebuild of many rows goes on in slices with its dialog up, the update still running: the
    // window answers in between, and the steps below run once, at its end.
    const auto nextSlice = [&](int pause)
    {
        m_progress->m_viewTop = viewTop;
        m_progress->m_anyDropped = anyDropped;
        m_progress->m_kept = kept;
        EndUpdate();
        m_sliceTimer.StartOnce(pause);
    };
    const bool goingOn = rebuild && !m_walkStopped && !m_reloadPending;
    // The windows are disabled a slice at a time before anything is listed.
    if (goingOn && !m_progress->Ready())
        return nextSlice(GreyPause());
    bool listingLeft = ListNewMessages(m_progress, start);
    if (goingOn && listingLeft && !m_walkStopped && !m_reloadPending)
        return nextSlice(1);
    // The dialog's last turn of the event loop comes before the rows are checked against the store
    // for the last time: timers that run in it change the store.
    if (m_progress)
        m_progress->Close();
    if (rebuild)
        listingLeft = false;
    else if (!listingLeft && !m_walkStopped)
        listingLeft = FileOutrunsList();

    if (kept != 0 && !m_walkStopped)
        ReselectKept(kept);

    // Messages that left the store while the walk went on: the rows agree with the store as the
    // update ends.
    if (DropLeftRows(viewTop))
        anyDropped = true;
    if (ApplyListLimit(viewTop))
        anyDropped = true;

    const int64_t count = int64_t(m_rowStore.m_rows.size());
    if (count > 0 && (m_selectedRow < 0 || m_selectedRow >= count))
        RequestSelection(count - 1);
    FollowNewest(anyDropped, viewTop);
    EndProgress();
    ShowTitle();
    EndUpdate();
    FinishUpdate(listingLeft);
}
