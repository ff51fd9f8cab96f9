/*
 * Supplies the virtual message list with its rows and their texts. Rows are small records in
 * chunks of 32768, appended at the end and dropped at the top; emptied chunks are kept as spares,
 * and worker threads make more ahead of need. Text is made from a row's message under the model
 * lock. Before the control draws, its cache hint has the coming rows read under one hold of that
 * lock; OnGetItemText answers from this cache, or through GetText when the entry does not fit. The
 * row containers have no lock of their own and stay on the GUI thread.
 */
#include "messages/message_list_ctrl.h"

#include "controls/palette.h"
#include "core/base/model.h"
#include "core/capture/pcap_intf.h"
#include "core/store/msg.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <system_error>
#include <type_traits>

namespace
{
// A cell never holds a tab.
wxString Cell(wxString text)
{
    text.Replace("\t", " ");
    return text;
}

// Local time: the capture time is when the frame arrived here.
wxString TimeText(int64_t seconds)
{
    // -1 stands for no capture time and gives an empty cell; 0 is a time like any other.
    if (seconds == -1)
        return wxString();
    const time_t time = static_cast<time_t>(seconds);
    struct tm local;
    char text[64];
    if (!localtime_r(&time, &local) || std::strftime(text, sizeof text, "%Y-%m-%d, %H:%M:%S", &local) == 0)
        return wxString();
    return wxString(text);
}

wxString AddressText(const quorvMsg& message, bool source)
{
    // The order matters: an IP packet may also have an Ethernet header, and asking for that first
    // would show MAC addresses in place of IP addresses.
    if (const Ipv4Header* ip = message.GetIpv4())
        return Ipv4AddressToText(source ? ip->sourceAddress : ip->destinationAddress);
    if (const Ipv6Header* ip = message.GetIpv6())
        return Ipv6AddressToText(source ? ip->sourceAddress : ip->destinationAddress);
    if (const EthernetHeader* ethernet = message.GetEthernet())
        return MacAddressToText(source ? ethernet->source : ethernet->destination);
    return wxString();
}

// Model lock held.
wxString CellText(const quorvMessageRowStore& store, const quorvMessageRow& row, int column)
{
    // The caller has checked that the row has a message. The case numbers below are column
    // indexes, not positions in the list.
    const quorvMsg& message = *row.m_message;
    char number[32];
    switch (column)
    {
    case 0:
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(message.m_number));
        return number;
    case 1:
        return message.m_intf ? Cell(message.m_intf->m_name) : wxString();
    case 2:
        return TimeText(message.m_captureTime.seconds);
    case 3:
        return Cell(MessageTypeToText(message.m_messageType) + (message.m_isDuplicate ? " (+)" : ""));
    case 4:
        return Cell(VersionToShortText(uint32_t(message.GetVersion())));
    case 5:
    {
        // Up to version 2 the cell is the domain alone. Above that the SDO id comes first: id
        // 0x100 and domain 24 give "0x100/24".
        const unsigned domain = unsigned(message.GetDomain()) & 0xFF;
        if (message.GetVersion() <= 2)
            std::snprintf(number, sizeof number, "%u", domain);
        else
            std::snprintf(number, sizeof number, "0x%03X/%u", unsigned(message.GetSdoId()), domain);
        return number;
    }
    case 6:
        std::snprintf(number, sizeof number, "%u", unsigned(message.GetSequenceId()) & 0xFFFF);
        return number;
    case 7:
        return Cell(AddressText(message, true));
    case 8:
        return Cell(AddressText(message, false));
    case 9:
        // NO_NAME is the largest uint32_t, beyond the end of the name table, so a row without a
        // device gets an empty cell.
        return row.m_deviceName < store.m_names.size() ? store.m_names[row.m_deviceName] : wxString();
    default:
        return wxString();
    }
}
} // namespace

// Rows live in raw chunk storage, are copied in place and freed without being destroyed.
static_assert(std::is_trivially_copyable<quorvMessageRow>::value &&
                  std::is_trivially_destructible<quorvMessageRow>::value,
              "rows are plain records");

void quorvRowChunkFree::operator()(quorvMessageRow* rows) const
{
    ::operator delete(rows);
}

quorvRowChunk quorvMessageRows::NewChunk()
{
    // Counted for spares and new storage alike: SparesWanted judges from it how fast the rows use
    // up chunks.
    ++m_taken;
    if (m_spares.empty())
        CollectMade();
    if (!m_spares.empty())
    {
        quorvRowChunk chunk = std::move(m_spares.back());
        m_spares.pop_back();
        return chunk;
    }
    // The last resort: the calling thread itself now waits for the pages.
    return MakeChunk();
}

quorvRowChunk quorvMessageRows::MakeChunk()
{
    // With 24-byte rows, as on a 64-bit build, this is 786432 bytes, so the loop below touches 192
    // pages. No member is used, which lets worker threads run this function.
    constexpr size_t bytes = CHUNK_ROWS * sizeof(quorvMessageRow);
    auto* storage = static_cast<unsigned char*>(::operator new(bytes));
    // One write a page faults the chunk in now, not while a walk holds the model lock.
    for (size_t at = 0; at < bytes; at += 4096)
        storage[at] = 0;
    return quorvRowChunk(reinterpret_cast<quorvMessageRow*>(storage));
}

void quorvMessageRows::CollectMade()
{
    // A zero wait only asks whether the chunk is ready, so the window never waits here. get()
    // empties the future, which is why it is erased at once.
    for (auto made = m_making.begin(); made != m_making.end();)
        if (made->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        {
            GiveBack(made->get());
            made = m_making.erase(made);
        }
        else
            ++made;
}

void quorvMessageRows::GiveBack(quorvRowChunk chunk)
{
    // An empty pointer is ignored, which clear relies on for chunks it has handed over. A chunk
    // beyond the limit is freed when the parameter goes. References still in its rows are not
    // released.
    if (chunk && m_spares.size() < SPARE_CHUNKS)
        m_spares.push_back(std::move(chunk));
}

size_t quorvMessageRows::SparesWanted()
{
    // With 3 chunks taken since the last call the target is 4; if one spare waits and one is being
    // made, 2 are wanted. When nothing was taken the target stays. The count restarts here, so
    // each call uses it up.
    if (m_taken > 0)
        m_spareTarget = std::min(m_taken + 1, SPARE_CHUNKS);
    m_taken = 0;
    const size_t have = m_spares.size() + m_making.size();
    if (have >= m_spareTarget)
        return 0;
    // A list still in the first half of its first chunk may never need another.
    const bool small = m_chunks.size() <= 1 && ((m_head + m_size) & (CHUNK_ROWS - 1)) < CHUNK_ROWS / 2;
    // The exception for a small list holds while there is no spare at all; once one waits or is
    // being made, the target is filled up.
    return have > 0 || !small ? m_spareTarget - have : 0;
}

void quorvMessageRows::PrepareSpares()
{
    CollectMade();
    for (size_t wanted = SparesWanted(); wanted > 0; --wanted)
    {
        try
        {
            // The future must be kept: one from std::async waits for its task when destroyed, so
            // dropping it here would make the window wait for the chunk.
            m_making.push_back(std::async(std::launch::async, &quorvMessageRows::MakeChunk));
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the rows make their chunks themselves.
            break;
        }
    }
}

void quorvMessageRows::push_back(const quorvMessageRow& row)
{
    // Slots count from the start of the first chunk, dropped rows included. With m_head 10 and
    // 32758 rows the next slot is 32768, the first of the second chunk.
    const size_t slot = m_head + m_size;
    if ((slot >> CHUNK_SHIFT) >= m_chunks.size())
        m_chunks.push_back(NewChunk());
    // The storage is raw, so the row is constructed in place. The size grows last: if no chunk
    // could be had, the rows are as before.
    new (&At(slot)) quorvMessageRow(row);
    ++m_size;
}

void quorvMessageRows::Reserve(size_t count)
{
    // With no rows and m_head 0, a count of 0 would wrap the subtraction below to the largest
    // size_t, and the loop would go on allocating.
    if (count == 0)
        return;
    const size_t last = m_head + m_size + count - 1;
    while ((last >> CHUNK_SHIFT) >= m_chunks.size())
        m_chunks.push_back(NewChunk());
}

void quorvMessageRows::DropFront(size_t count, quorvGoneRows* gone)
{
    if (count >= m_size)
    {
        clear(gone);
        return;
    }
    m_size -= count;
    // Example: m_head 32000 and 1000 rows to drop. The first chunk goes with its slots 32000 to
    // 32768, which leaves 232 to drop, and the loop after this one moves m_head to 232.
    while (count > 0 && m_head + count >= CHUNK_ROWS)
    {
        if (gone)
            gone->m_chunks.push_back({std::move(m_chunks.front()), m_head, CHUNK_ROWS});
        else
            GiveBack(std::move(m_chunks.front()));
        m_chunks.pop_front();
        count -= CHUNK_ROWS - m_head;
        m_head = 0;
    }
    for (; count > 0; --count, ++m_head)
        if (gone)
        {
            quorvMessageRow& row = At(m_head);
            if (row.m_message)
                gone->m_loose.push_back(row.m_message);
            // The reference now belongs to gone; left here as well, it could be given back twice.
            row.m_message = nullptr;
        }
}

void quorvMessageRows::Truncate(size_t count)
{
    if (count >= m_size)
        return;
    if (count == 0)
    {
        clear();
        return;
    }
    m_size = count;
    // Chunks up to the one with the last kept row stay. With m_head 10 and 32758 rows that row is
    // in slot 32767, so one chunk stays. Chunks that Reserve added beyond it go too.
    const size_t chunks = ((m_head + m_size - 1) >> CHUNK_SHIFT) + 1;
    while (m_chunks.size() > chunks)
    {
        GiveBack(std::move(m_chunks.back()));
        m_chunks.pop_back();
    }
}

void quorvMessageRows::clear(quorvGoneRows* gone)
{
    // Slots beyond the last row may hold copies of moved rows: only the rows' own slots go.
    for (size_t chunk = 0; gone && chunk < m_chunks.size() && m_head + m_size > (chunk << CHUNK_SHIFT);
         ++chunk)
    {
        const size_t from = chunk == 0 ? m_head : 0;
        // The end of the rows counted from this chunk's first slot. With m_head 10 and 40000 rows,
        // the first chunk hands over slots 10 to 32768 and the second 0 to 7242.
        const size_t end = m_head + m_size - (chunk << CHUNK_SHIFT);
        gone->m_chunks.push_back({std::move(m_chunks[chunk]), from, std::min(end, CHUNK_ROWS)});
    }
    // Chunks handed over above are empty pointers by now; the others, such as reserved ones
    // without rows, become spares.
    for (quorvRowChunk& chunk : m_chunks)
        GiveBack(std::move(chunk));
    m_chunks.clear();
    m_head = 0;
    m_size = 0;
}

size_t quorvMessageRows::LowerBound(uint64_t number, size_t from) const
{
    size_t low = from;
    size_t high = m_size;
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        // Reads the message itself, so each row from `from` on must still have one.
        if ((*this)[middle].m_message->m_number < number)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

uint32_t quorvMessageRowStore::NameIndex(const wxString& name)
{
    // The lookup goes by the name as given, while the table keeps it with tabs replaced. Names are
    // appended and not moved, so the indexes in the rows hold until Clear.
    const std::string key = name.utf8_string();
    auto found = m_nameIndexes.find(key);
    if (found != m_nameIndexes.end())
        return found->second;
    const uint32_t index = uint32_t(m_names.size());
    m_names.push_back(Cell(name));
    m_nameIndexes.emplace(key, index);
    return index;
}

wxString quorvMessageRowStore::GetText(size_t row, int column) const
{
    if (row >= m_rows.size() || !m_rows[row].m_message)
        return wxString();
    // The lock is reached through the row's message, hence the null check before it. A caller that
    // holds it already uses GetTextLocked.
    quorvLocker locker(m_rows[row].m_message->GetLock());
    return GetTextLocked(row, column);
}

wxString quorvMessageRowStore::GetTextLocked(size_t row, int column) const
{
    if (row >= m_rows.size() || column < 0 || column >= QUORV_MESSAGE_COLUMN_COUNT)
        return wxString();
    const quorvMessageRow& entry = m_rows[row];
    // With m_columns 5, bits 0 and 2, the row has texts for columns 0 and 2, and column 1 stays
    // empty.
    if (!entry.m_message || !(entry.m_columns & (1u << column)))
        return wxString();
    return CellText(*this, entry, column);
}

void quorvMessageRowStore::Clear()
{
    m_rows.clear();
    // Names go together with the rows, whose m_deviceName indexes this table.
    m_names.clear();
    m_nameIndexes.clear();
}

// The store is not owned and must outlive the control. wxLC_VIRTUAL is added whatever style the
// caller passes, since the texts and colours come through the OnGetItem methods.
quorvMessageListCtrl::quorvMessageListCtrl(wxWindow* parent, wxWindowID id, const quorvMessageRowStore* store,
                                           long style, const wxString& name)
    : quorvListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style | wxLC_VIRTUAL, wxDefaultValidator,
                    name),
      m_store(store)
{
    // The columns always leave the scrollbar's width free.
    PlaceScrollbarBeside();
    Bind(wxEVT_LIST_CACHE_HINT, &quorvMessageListCtrl::OnCacheHint, this);
}

void quorvMessageListCtrl::OnCacheHint(wxListEvent& event)
{
    event.Skip();
    // Emptied first, so that after an early return OnGetItemText reads the store and not rows of
    // an earlier hint.
    m_cache.clear();
    if (!m_store || event.GetCacheFrom() < 0 || event.GetCacheTo() < event.GetCacheFrom())
        return;
    const auto& rows = m_store->m_rows;
    // A screenful; a larger hint is not one the control draws at once.
    constexpr size_t MOST = 500;
    const size_t from = size_t(event.GetCacheFrom());
    // The hint's last row is included, hence the + 1: rows 100 to 139 give the range 100 to 140,
    // 40 rows.
    const size_t to = std::min({size_t(event.GetCacheTo()) + 1, rows.size(), from + MOST});
    // The model lock, the store's own: the control is not handed the store, only its rows.
    wxMutex* lock = nullptr;
    for (size_t row = from; row < to && !lock; ++row)
        if (rows[row].m_message)
            lock = rows[row].m_message->GetLock();
    // This also covers a hint that starts beyond the last row: the search above finds nothing, and
    // the subtraction below, which would wrap, is not reached.
    if (!lock)
        return;
    m_cacheFrom = from;
    m_cache.resize(to - from);
    quorvLocker locker(lock);
    for (size_t row = from; row < to; ++row)
    {
        CachedRow& cached = m_cache[row - from];
        cached.message = rows[row].m_message;
        if (!cached.message)
            continue;
        cached.number = cached.message->m_number;
        // Texts are stored by column index, not position, so showing or hiding a column does not
        // shift them.
        for (int column = 0; column < QUORV_MESSAGE_COLUMN_COUNT; ++column)
            cached.texts[size_t(column)] = m_store->GetTextLocked(row, column);
    }
}

wxString quorvMessageListCtrl::OnGetItemText(long item, long column) const
{
    if (!m_store || item < 0 || column < 0 || static_cast<size_t>(column) >= m_store->m_columnIndexes.size())
        return wxString();
    const size_t row = static_cast<size_t>(item);
    const int index = m_store->m_columnIndexes[static_cast<size_t>(column)];
    // The first test must come first: the subtraction is unsigned and would wrap for a row before
    // the cache.
    if (row >= m_cacheFrom && row - m_cacheFrom < m_cache.size() && row < m_store->m_rows.size() &&
        index >= 0 && index < QUORV_MESSAGE_COLUMN_COUNT)
    {
        // The message's number never changes: a message stored at a freed one's address has
        // another.
        const CachedRow& cached = m_cache[row - m_cacheFrom];
        const quorvMsg* message = m_store->m_rows[row].m_message;
        // The number is read through the row's pointer once it equals the cached one: the row
        // holds a reference, the cache does not.
        if (cached.message && cached.message == message && message->m_number == cached.number)
            return cached.texts[size_t(index)];
    }
    return m_store->GetText(row, index);
}

wxItemAttr* quorvMessageListCtrl::OnGetItemAttr(long item) const
{
    if (!m_store || item < 0 || static_cast<size_t>(item) >= m_store->m_rows.size())
        return nullptr;
    const quorvMessageRow& row = m_store->m_rows[static_cast<size_t>(item)];
    const uint32_t colour = row.m_colour;
    if (colour == quorvMessageRow::NO_COLOUR && !row.m_red)
        return nullptr;
    // The control gets a pointer to a member that later calls fill again, so both colours are set
    // each time. An invalid wxColour leaves the list's own colour.
    wxItemAttr& attr = row.m_red ? m_redAttr : m_attr;
    attr.SetBackgroundColour(colour == quorvMessageRow::NO_COLOUR
                                 ? wxColour()
                                 : wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    attr.SetTextColour(row.m_red ? QUORV_ERROR_RED : wxColour());
    return &attr;
}
