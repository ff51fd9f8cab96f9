// The message list's rows follow the store: the periodic update, the rebuild, Clear and the
// selection that tells the main window which message is shown.
#include "messages/message_list_panel.h"

#include "controls/extension_frame.h"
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
#include <map>
#include <string>
#include <vector>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// Rows freed by the hundred thousand leave the allocator's lists of small free pieces full; the next
// large allocation anywhere merges them all, which takes tens of milliseconds, and when that
// allocation comes under the model lock (the store's removals) the capture threads wait for it.
// The merge is done here, without the lock; the memory goes back to the system with it.
constexpr size_t SETTLE_AFTER_ROWS = 50000;
void SettleFreedRows(size_t freed)
{
#if defined(__GLIBC__)
    if (freed >= SETTLE_AFTER_ROWS)
        malloc_trim(0);
#else
    (void)freed;
#endif
}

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

// Writes rows' texts straight into their UTF-8 strings. The texts that repeat from message to
// message (time of day, names, addresses, type and version texts) are made once per update: a
// million rows must be written within seconds.
class quorvRowWriter
{
public:
    quorvRowWriter(const std::vector<int>& columns, quorvPrefs* prefs) : m_prefs(prefs)
    {
        for (int column : columns)
            if (column >= 0 && column < QUORV_MESSAGE_COLUMN_COUNT)
                m_shown[column] = true;
    }

    // Model lock held.
    quorvMessageRow Make(quorvMsg* message)
    {
        quorvMessageRow row;
        // Written into one buffer that keeps its size from row to row, then copied once at its
        // length: a row's string grown cell by cell would be allocated four or five times.
        m_scratch.clear();
        for (int column = 0; column < QUORV_MESSAGE_COLUMN_COUNT; ++column)
        {
            if (m_shown[column])
                AppendCell(*message, column, m_scratch);
            m_scratch += '\t';
        }
        row.m_texts.assign(m_scratch);
        quorvPrefsColouring* colouring = m_prefs ? m_prefs->GetColouring() : nullptr;
        if (colouring && colouring->m_active > 0)
            row.m_colour = TypeColour(*colouring, message->m_messageType);
        // The one checksum verdict the details view gives too.
        row.m_red = !message->IsUdpChecksumOk() || message->m_authResult == 2;
        row.m_message = message;
        return row;
    }

private:
    // A text as a cell holds it: UTF-8, a tab as a blank.
    static std::string Cell(const wxString& text)
    {
        std::string utf8 = text.utf8_string();
        std::replace(utf8.begin(), utf8.end(), '\t', ' ');
        return utf8;
    }

    template <typename Key, typename Make>
    const std::string& Cached(std::map<Key, std::string>& cache, const Key& key, Make make)
    {
        auto found = cache.find(key);
        if (found == cache.end())
            found = cache.emplace(key, Cell(make())).first;
        return found->second;
    }

    void AppendAddress(const quorvMsg& message, bool source, std::string& out)
    {
        if (const Ipv4Header* ip = message.GetIpv4())
        {
            const uint32_t address = source ? ip->sourceAddress : ip->destinationAddress;
            out += Cached(m_ipv4, address, [&] { return Ipv4AddressToText(address); });
        }
        else if (const Ipv6Header* ip = message.GetIpv6())
        {
            const uint8_t* address = source ? ip->sourceAddress : ip->destinationAddress;
            out += Cached(m_bytes, std::string(reinterpret_cast<const char*>(address), 16),
                          [&] { return Ipv6AddressToText(address); });
        }
        else if (const EthernetHeader* ethernet = message.GetEthernet())
        {
            const uint8_t* address = source ? ethernet->source : ethernet->destination;
            out += Cached(m_bytes, std::string(reinterpret_cast<const char*>(address), 6),
                          [&] { return MacAddressToText(address); });
        }
    }

    void AppendCell(const quorvMsg& message, int column, std::string& out)
    {
        char number[32];
        switch (column)
        {
        case 0:
            std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(message.m_number));
            out += number;
            break;
        case 1:
            if (message.m_intf)
                out += Cached(m_names, static_cast<const void*>(message.m_intf),
                              [&] { return message.m_intf->m_name; });
            break;
        case 2:
        {
            const int64_t seconds = message.m_captureTime.seconds;
            if (seconds != m_timeSeconds)
            {
                // Local time: the capture time is when the frame arrived here.
                m_timeSeconds = seconds;
                m_timeText.clear();
                const time_t time = static_cast<time_t>(seconds);
                struct tm local;
                char text[64];
                if (seconds != -1 && localtime_r(&time, &local) &&
                    std::strftime(text, sizeof text, "%Y-%m-%d, %H:%M:%S", &local) > 0)
                    m_timeText = text;
            }
            out += m_timeText;
            break;
        }
        case 3:
        {
            const int64_t key = int64_t(message.m_messageType) * 2 + (message.m_isDuplicate ? 1 : 0);
            out += Cached(
                m_types, key,
                [&]
                { return MessageTypeToText(message.m_messageType) + (message.m_isDuplicate ? " (+)" : ""); });
            break;
        }
        case 4:
        {
            const int64_t version = message.GetVersion();
            out += Cached(m_versions, version, [&] { return VersionToShortText(uint32_t(version)); });
            break;
        }
        case 5:
        {
            const unsigned domain = unsigned(message.GetDomain()) & 0xFF;
            if (message.GetVersion() <= 2)
                std::snprintf(number, sizeof number, "%u", domain);
            else
                std::snprintf(number, sizeof number, "0x%03X/%u", unsigned(message.GetSdoId()), domain);
            out += number;
            break;
        }
        case 6:
            std::snprintf(number, sizeof number, "%u", unsigned(message.GetSequenceId()) & 0xFFFF);
            out += number;
            break;
        case 7:
            AppendAddress(message, true, out);
            break;
        case 8:
            AppendAddress(message, false, out);
            break;
        case 9:
            // Names are read once per update: a device renamed meanwhile shows in later rows.
            if (message.m_dev)
                out += Cached(m_names, static_cast<const void*>(message.m_dev),
                              [&] { return message.m_dev->GetDisplayName(); });
            break;
        default:
            break;
        }
    }

    quorvPrefs* m_prefs;
    std::string m_scratch;
    bool m_shown[QUORV_MESSAGE_COLUMN_COUNT] = {};
    int64_t m_timeSeconds = INT64_MIN;
    std::string m_timeText;
    std::map<const void*, std::string> m_names;
    std::map<uint32_t, std::string> m_ipv4;
    std::map<std::string, std::string> m_bytes;
    std::map<int64_t, std::string> m_types;
    std::map<int64_t, std::string> m_versions;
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
    // In slices: a million releases under one hold would keep the capture threads waiting.
    auto& rows = m_rowStore.m_rows;
    quorvLockPacer pacer;
    for (size_t done = 0; done < rows.size();)
    {
        {
            quorvLocker locker(m_lock);
            quorvHoldTimer hold;
            const size_t end = std::min(rows.size(), done + RELEASE_SLICE);
            while (done < end)
            {
                quorvReleaseAndClear(rows[done++].m_message);
                if (hold.Over())
                    break;
            }
        }
        pacer.Pause();
    }
    const size_t freed = rows.size();
    rows.clear();
    m_rowStore.m_types.clear();
    SettleFreedRows(freed);
    m_selectedRow = -1;
    m_releasedRows = 0;
    m_nextMessageNumber = 0;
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
           filters->IsDomainSelected(int16_t(message->GetDomain() & 0xFF)) &&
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
    // The references go in slices under the lock; the rows themselves are the GUI thread's and go
    // without it. Emptied blocks of the row store are freed as the front goes: no copy of the rest.
    bool anyLive = false;
    uint64_t lastLive = 0;
    quorvLockPacer pacer;
    for (int64_t done = 0; done < count;)
    {
        {
            quorvLocker locker(m_lock);
            quorvHoldTimer hold;
            const int64_t end = std::min<int64_t>(count, done + int64_t(RELEASE_SLICE));
            while (done < end)
            {
                quorvMessageRow& row = rows[size_t(done++)];
                if (row.m_message)
                {
                    anyLive = true;
                    lastLive = row.m_message->m_number;
                    quorvReleaseAndClear(row.m_message);
                }
                if (hold.Over())
                    break;
            }
        }
        pacer.Pause();
    }
    rows.erase(rows.begin(), rows.begin() + count);
    m_rowStore.m_types.erase(m_rowStore.m_types.begin(), m_rowStore.m_types.begin() + count);
    SettleFreedRows(size_t(count));
    m_releasedRows = std::max<int64_t>(0, m_releasedRows - count);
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
    // At the top: every row whose number is below the oldest stored message's. In slices: the
    // oldest number only grows meanwhile, so a later slice finds the same or more.
    quorvLockPacer pacer;
    for (bool more = true; more;)
    {
        {
            quorvLocker locker(m_lock);
            const quorvMsg* oldest = GetAt(0);
            const uint64_t oldestNumber = oldest ? oldest->m_number : UINT64_MAX;
            more = false;
            quorvHoldTimer hold;
            for (size_t done = 0; m_releasedRows < int64_t(rows.size()); ++done)
            {
                quorvMessageRow& row = rows[size_t(m_releasedRows)];
                if (row.m_message->m_number >= oldestNumber)
                    break;
                if (done == RELEASE_SLICE || hold.Over())
                {
                    more = true;
                    break;
                }
                quorvReleaseAndClear(row.m_message);
                ++m_releasedRows;
            }
        }
        if (more)
            pacer.Pause();
    }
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
            auto found = std::lower_bound(rows.begin(), rows.end(), number,
                                          [](const quorvMessageRow& row, uint64_t wanted)
                                          { return row.m_message->m_number < wanted; });
            if (found != rows.end() && found->m_message->m_number == number)
                gone.push_back(size_t(found - rows.begin()));
        }
    }
    if (gone.empty())
        return atTop > 0;

    // gone is in row order, since left was in number order.
    const auto isGone = [&](int64_t row) { return std::binary_search(gone.begin(), gone.end(), size_t(row)); };
    const auto goneBelow = [&](int64_t row)
    { return int64_t(std::lower_bound(gone.begin(), gone.end(), size_t(std::max<int64_t>(row, 0))) - gone.begin()); };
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
        rows[kept] = std::move(rows[row]);
        m_rowStore.m_types[kept] = m_rowStore.m_types[row];
        ++kept;
    }
    rows.resize(kept);
    m_rowStore.m_types.resize(kept);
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
// Keeps the main window able to hear a close while the progress dialog has disabled it: the
// toolkit drops the close of a disabled frame, and a user who closes the window must not have to
// wait for a rebuild of a million rows. What the frame holds stays disabled.
class quorvCloseableFrame
{
public:
    explicit quorvCloseableFrame(wxWindow* frame)
    {
        if (!frame || frame->IsEnabled())
            return;
        frame->Enable();
        for (wxWindow* child : frame->GetChildren())
            if (!child->IsTopLevel() && child->IsEnabled())
            {
                child->Disable();
                m_disabled.emplace_back(child);
            }
    }
    ~quorvCloseableFrame()
    {
        for (wxWeakRef<wxWindow>& child : m_disabled)
            if (child)
                child->Enable();
    }

private:
    std::vector<wxWeakRef<wxWindow>> m_disabled;
};
} // namespace

void quorvMessageListPanel::UpdateList()
{
    if (m_updating || !m_listCtrl)
        return;
    wxString progressText = _("Reloading message list...");
    // The budget counts the whole update: rows dropped before the walk take from it too.
    const auto updateStart = std::chrono::steady_clock::now();
    m_updating = true;
    m_walkStopped = false;
    auto& rows = m_rowStore.m_rows;

    // A continuation is part of the update before it: it does not count towards the check.
    if (!m_continuing && ++m_memoryCheckCounter > 9)
    {
        const int usage = m_memorySampler ? m_memorySampler() : -1;
        // Unreadable figures never trim.
        m_memoryUsage = uint8_t(usage < 0 ? 0 : std::min(usage, 100));
        m_memoryCheckCounter = 0;
    }
    BeginUpdate();

    // The row shown at the top, moved up as rows above it go: the same messages stay in view.
    int64_t viewTop = rows.empty() ? 0 : int64_t(m_listCtrl->GetTopItem());
    bool anyDropped = DropLeftRows(viewTop);

    // A trimmed list is rebuilt; the selected message, when it stays, is selected again quietly.
    uint64_t keptSelection = 0;
    quorvLockPacer pacer;
    if (m_memoryUsage >= TRIM_PERCENT && rows.size() >= TRIM_ROWS)
    {
        // Half the rows and the stored messages up to the last of them go; the rest is listed
        // again. In slices, with the lock let go in between: a million references are too many
        // for one hold.
        const int64_t half = int64_t(rows.size() / 2);
        uint64_t lastDropped = 0;
        {
            quorvLocker locker(m_lock);
            if (m_selectedRow < half)
                RequestDeselection();
            else
                keptSelection = rows[size_t(m_selectedRow)].m_message->m_number;
            lastDropped = rows[size_t(half - 1)].m_message->m_number;
        }
        ClearRows();
        RemoveStoredUpTo(lastDropped);
        m_memoryCheckCounter = 10;
        progressText = _("Deleting old messages to reduce memory usage...");
        anyDropped = false;
    }

    std::unique_ptr<wxWindowDisabler> disabler;
    std::unique_ptr<wxProgressDialog> dialog;
    std::unique_ptr<quorvCloseableFrame> closeable;
    bool rebuild;
    {
        quorvLocker locker(m_lock);
        rebuild = m_nextMessageNumber == 0 && m_messages.size() > PROGRESS_ABOVE;
    }
    if (rebuild)
    {
        disabler = std::make_unique<wxWindowDisabler>();
        dialog = std::make_unique<wxProgressDialog>("Quorvane", wxString::Format("%s\n0%%", progressText),
                                                    100, this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        // The main window: the one that holds the sub panel's splitter, also while the panel is
        // detached.
        quorvSubPanel* home = GetHost();
        wxWindow* inMain = home && home->m_splitter ? static_cast<wxWindow*>(home->m_splitter) : this;
        closeable = std::make_unique<quorvCloseableFrame>(wxGetTopLevelParent(inMain));
    }

    // The walk: by message number, never by a store position, since the lock is let go between
    // chunks and the dialog's Update runs timers that remove messages or clear the store. Numbers
    // have gaps (messages leave from inside the store too), so the next one is found by halving.
    // It ends at the newest message stored when it began, and without the dialog after its time:
    // what remains waits for the next update, so that no update chases a file being read.
    size_t examined = 0;
    int shownPercent = 0;
    uint64_t endNumber = 0;
    {
        quorvLocker locker(m_lock);
        if (!m_messages.empty())
            endNumber = m_messages.back()->m_number + 1;
    }
    quorvRowWriter writer(m_rowStore.m_columnIndexes, m_prefs);
    bool listingLeft = false;
    while (!m_walkStopped)
    {
        size_t storeSize = 0;
        bool more = false;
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
                    m_listCtrl->SetBackgroundColour(*wxWHITE);
                message->AddRef();
                rows.push_back(writer.Make(message));
                m_rowStore.m_types.push_back(int8_t(message->m_messageType));
            }
        }
        SyncItemCount();
        if (!more)
            break;
        if (!dialog && std::chrono::steady_clock::now() - updateStart >= m_updateBudget)
        {
            listingLeft = true;
            break;
        }
        if (dialog && storeSize > 0)
        {
            const int percent = int(std::min<uint64_t>(100, uint64_t(examined) * 100 / storeSize));
            if (percent != shownPercent)
            {
                shownPercent = percent;
                dialog->Update(percent, wxString::Format("%s\n%u%%", progressText, unsigned(percent)));
                pacer.Rested();
            }
        }
        pacer.Pause();
    }

    // The dialog's last turn of the event loop comes before the rows are checked against the store
    // for the last time: timers that run in it change the store.
    if (dialog)
    {
        dialog->Update(100, wxString::Format("%s\n100%%", progressText));
        dialog.reset();
    }
    closeable.reset();

    // A file being read stores faster than one update a tick lists: when many messages came while
    // this one walked, the next slice follows at once rather than at the next tick. A live capture's
    // few new messages wait for the tick.
    if (!rebuild && !listingLeft && !m_walkStopped)
    {
        quorvLocker locker(m_lock);
        if (!m_messages.empty() && m_messages.back()->m_number >= m_nextMessageNumber + WALK_CHUNK)
            listingLeft = true;
    }

    if (keptSelection && !m_walkStopped)
    {
        // Rows are in number order: the kept message's row is found by halving.
        auto found = std::lower_bound(rows.begin(), rows.end(), keptSelection,
                                      [](const quorvMessageRow& row, uint64_t number)
                                      { return row.m_message->m_number < number; });
        if (found != rows.end() && found->m_message->m_number == keptSelection)
        {
            m_selectedRow = found - rows.begin();
            m_quietSelection = true;
            m_listCtrl->SetItemState(long(m_selectedRow), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            m_quietSelection = false;
        }
        else
            RequestDeselection();
    }

    // Messages that left the store while the walk went on: the rows agree with the store as the
    // update ends.
    if (DropLeftRows(viewTop))
        anyDropped = true;

    // The list limit.
    quorvSubPanel* host = GetHost();
    int64_t dropped = 0;
    {
        int64_t limit;
        {
            quorvLocker locker(m_lock);
            quorvPrefsMemory* memory = m_prefs ? m_prefs->GetMemory() : nullptr;
            limit = memory ? int64_t(int32_t(memory->m_listLimit)) : INT32_MAX;
        }
        const int64_t count = int64_t(rows.size());
        if (count > limit)
        {
            dropped = count - std::max<int64_t>(limit, 0);
            // Without the lock: the drop takes it slice by slice.
            DropTopRows(dropped, viewTop);
            anyDropped = true;
        }
    }
    if (host)
    {
        host->m_toolSizer1->ShowItems(dropped > 0);
        host->m_headerSizer->Layout();
    }

    const int64_t count = int64_t(rows.size());
    if (count > 0 && (m_selectedRow < 0 || m_selectedRow >= count))
        RequestSelection(count - 1);


    if (count > 0 && m_autoScrollButton && m_autoScrollButton->m_value)
        m_listCtrl->EnsureVisible(long(count - 1));
    else if (count > 0 && m_autoJumpButton && m_autoJumpButton->m_value)
    {
        uint32_t mask = ANNOUNCE_MASK;
        {
            quorvLocker locker(m_lock);
            if (m_selectedRow >= m_releasedRows && m_selectedRow < count)
            {
                const int32_t type = rows[size_t(m_selectedRow)].m_message->m_messageType;
                if (type >= 0 && type < 32)
                    mask = 1u << type;
            }
        }
        SelectLatestOfType(mask);
    }
    else if (anyDropped && count > 0)
    {
        // The same messages stay in view after rows went from above them.
        const int64_t wanted = std::min(viewTop, count - 1);
        const int64_t now = m_listCtrl->GetTopItem();
        wxRect rect;
        if (now != wanted && m_listCtrl->GetItemRect(0, rect, wxLIST_RECT_BOUNDS))
            m_listCtrl->ScrollList(0, int((wanted - now) * rect.height));
    }

    disabler.reset();

    const wxString title = wxString::Format(
        "%-25s", wxString::Format(_("Messages (%llu)"), static_cast<unsigned long long>(count)));
    if (host)
    {
        host->m_titleLabel->BeginUpdate();
        host->m_titleLabel->SetText(title);
        host->m_titleLabel->EndUpdate();
        if (host->m_extensionFrame)
            host->m_extensionFrame->SetTitle(title);
    }

    EndUpdate();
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
