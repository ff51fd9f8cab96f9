// The message list's report control. It is virtual: the control keeps no rows of its own and asks
// for a row's text and colours only when it draws the row, so the list holds a million messages
// (a plain list fills only a few thousand rows a second).
#pragma once

#include "controls/controls.h"
#include "messages/list_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/colour.h>
#include <wx/listctrl.h>

class quorvMsg;

// One row of the list: a fixed-size record, no text. A row's texts are made from its message when
// the control draws the row, as they would have been made when it was added: the columns shown
// then, and the device's name as it was then (a device renamed later shows its new name in later
// rows only). A million rows are listed within a second: a heap string per row is not.
struct quorvMessageRow
{
    static constexpr uint32_t NO_COLOUR = 0xFFFFFFFF;
    static constexpr uint32_t NO_NAME = 0xFFFFFFFF;

    // One reference while the message is in the store; null once it has left, for the moment
    // before the row itself goes (its cells are empty then).
    quorvMsg* m_message = nullptr;
    // The row's background as red | green << 8 | blue << 16; NO_COLOUR leaves the list's own.
    uint32_t m_colour = NO_COLOUR;
    // The device's display name when the row was added, in the store's name table; NO_NAME without
    // a device.
    uint32_t m_deviceName = NO_NAME;
    // Bit i: column index i was shown when the row was added, so the row has a text for it; a
    // column shown later stays empty in the rows that were there before.
    uint16_t m_columns = 0;
    // The message's type, kept so that the type searches scan a million rows within milliseconds
    // and read no message.
    int8_t m_type = -1;
    // Red text: a wrong UDP checksum or integrity check value.
    bool m_red = false;
};

// A chunk of rows is raw storage: a row is made when it is appended, and making 32768 of them
// ahead only to write each again costs the window a tick's time.
struct quorvRowChunkFree
{
    void operator()(quorvMessageRow* rows) const;
};
using quorvRowChunk = std::unique_ptr<quorvMessageRow[], quorvRowChunkFree>;

// Rows dropped from the list whose messages' references are still to be given back: whole
// chunks of rows with the slots they held, and single references. GUI thread only.
struct quorvGoneRows
{
    struct Chunk
    {
        quorvRowChunk rows;
        size_t from;
        size_t to;
    };
    std::deque<Chunk> m_chunks;
    std::vector<quorvMsg*> m_loose;
    size_t m_looseDone = 0;
    bool empty() const { return m_chunks.empty() && m_looseDone == m_loose.size(); }
};

// The rows in order, in fixed chunks: appending never moves the rows already there (a million of
// them copied at once would stall the window), and rows dropped from the top give back their
// chunks as the top passes them.
class quorvMessageRows
{
    template <typename Rows, typename Row>
    class Iterator
    {
    public:
        Iterator(Rows* rows, size_t row) : m_rows(rows), m_row(row) {}
        Row& operator*() const { return (*m_rows)[m_row]; }
        Row* operator->() const { return &(*m_rows)[m_row]; }
        Iterator& operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_row == other.m_row; }
        bool operator!=(const Iterator& other) const { return m_row != other.m_row; }

    private:
        Rows* m_rows;
        size_t m_row;
    };

public:
    using iterator = Iterator<quorvMessageRows, quorvMessageRow>;
    using const_iterator = Iterator<const quorvMessageRows, const quorvMessageRow>;
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_size); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    quorvMessageRow& operator[](size_t row) { return At(m_head + row); }
    const quorvMessageRow& operator[](size_t row) const { return At(m_head + row); }
    quorvMessageRow& back() { return (*this)[m_size - 1]; }
    const quorvMessageRow& back() const { return (*this)[m_size - 1]; }

    void push_back(const quorvMessageRow& row);
    // Makes room for count more rows: the chunks they need are allocated now, so that the
    // push_backs that follow allocate nothing. A new chunk's pages are faulted in as its rows are
    // made, milliseconds on a virtual machine, which a caller does before it takes the model lock.
    void Reserve(size_t count);
    // Drops the first count rows. With gone, their messages' references go there instead of
    // with the rows: a chunk that held only dropped rows is handed over as it is (no row is
    // copied), and the dropped rows of the chunk that stays leave their references.
    void DropFront(size_t count, quorvGoneRows* gone = nullptr);
    // Keeps the first count rows.
    void Truncate(size_t count);
    void clear(quorvGoneRows* gone = nullptr);
    // A chunk whose rows are all gone, to hold new rows again: while the list drops rows at the
    // top as it adds them at the end, no new chunk's pages are faulted in on the GUI thread.
    void GiveBack(quorvRowChunk chunk);
    // How many spare chunks are to be made: one more than the listing took since the last call (a
    // file read fast fills several chunks a tick), less those waiting or being made; none for a
    // list still in the first half of its first chunk.
    size_t SparesWanted();
    // Makes the spares wanted on worker threads: a new chunk's pages take milliseconds to fault in,
    // which the window must not wait for. A spare is taken once it is ready.
    void PrepareSpares();
    // The first row at or after from whose message number is not below number (rows are in number
    // order and live from from on); size() when there is none. Model lock held.
    size_t LowerBound(uint64_t number, size_t from = 0) const;

private:
    static constexpr size_t CHUNK_SHIFT = 15;
    static constexpr size_t CHUNK_ROWS = size_t(1) << CHUNK_SHIFT;
    quorvMessageRow& At(size_t slot) { return m_chunks[slot >> CHUNK_SHIFT][slot & (CHUNK_ROWS - 1)]; }
    const quorvMessageRow& At(size_t slot) const
    {
        return m_chunks[slot >> CHUNK_SHIFT][slot & (CHUNK_ROWS - 1)];
    }

    // A chunk for rows: a spare, or new storage.
    quorvRowChunk NewChunk();
    // New storage with its pages faulted in.
    static quorvRowChunk MakeChunk();
    // Spares made by now join the others.
    void CollectMade();

    static constexpr size_t SPARE_CHUNKS = 4;

    std::deque<quorvRowChunk> m_chunks;
    std::vector<quorvRowChunk> m_spares;
    std::vector<std::future<quorvRowChunk>> m_making;
    // Chunks the rows took since SparesWanted was last asked, and how many spares are to wait.
    size_t m_taken = 0;
    size_t m_spareTarget = 1;
    // Slot of row 0 in the first chunk.
    size_t m_head = 0;
    size_t m_size = 0;
};

// The rows and which column index each list position shows. GUI thread only.
struct quorvMessageRowStore
{
    quorvMessageRows m_rows;
    std::vector<int> m_columnIndexes;
    // Every device name a row shows, once each.
    std::vector<wxString> m_names;
    std::unordered_map<std::string, uint32_t> m_nameIndexes;

    // Index of name in m_names, added when new.
    uint32_t NameIndex(const wxString& name);
    // The text of column index column of the row; empty when the row has none. Takes the model
    // lock while it reads the message.
    wxString GetText(size_t row, int column) const;
    // The same with the model lock held.
    wxString GetTextLocked(size_t row, int column) const;
    // Every row and name gone; the rows' references must have been given back.
    void Clear();
};

class quorvMessageListCtrl : public quorvListCtrl
{
public:
    quorvMessageListCtrl(wxWindow* parent, wxWindowID id, const quorvMessageRowStore* store, long style,
                         const wxString& name);

    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    // The texts of the rows the control is about to draw, read under one hold of the model lock
    // rather than one hold a cell: a capture thread storing a file's messages takes the lock
    // between the cells of a repaint. A row's entry holds while the row shows the same message.
    // What guards what it reads: the rows, the column indexes and the name table are the GUI
    // thread's own and need no lock; the messages' fields are the model's, guarded by the model
    // lock, which is every message's lock and the store's alike (one mutex for the whole model),
    // so the lock of any listed message is the store's. A message's number is set before it is
    // stored and never changes, and the row's reference keeps the message alive, so comparing
    // numbers outside the lock is safe.
    struct CachedRow
    {
        const quorvMsg* message = nullptr;
        uint64_t number = 0;
        std::array<wxString, QUORV_MESSAGE_COLUMN_COUNT> texts;
    };
    void OnCacheHint(wxListEvent& event);

    const quorvMessageRowStore* m_store;
    mutable wxItemAttr m_attr;
    mutable wxItemAttr m_redAttr;
    size_t m_cacheFrom = 0;
    std::vector<CachedRow> m_cache;
};
