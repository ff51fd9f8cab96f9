// The VSS-Monitoring trailer page.
#include "core/base/model.h"
#include "core/store/msg.h"
#include "core/texts/datetime.h"
#include "core/texts/texts.h"
#include "core/wire/records.h"
#include "details/field_label.h"
#include "details/message_details_panel.h"

#include <cstring>

namespace
{
// These numbers index TRAILER_ROW_INFO, m_trailerRows and the page's field list alike, so all of
// them must keep the same order. The three timestamp rows must also stay adjacent, because the
// fill shows or hides them as one range.
enum
{
    TRAILER_SECONDS,
    TRAILER_NANOSECONDS,
    TRAILER_SOURCE,
    TRAILER_PORTSTAMP8,
    TRAILER_PORTSTAMP16,
    TRAILER_CRC,
    TRAILER_ROWS
};

// The length is the number of frame bytes the row marks; it is stored when the page is built, and
// the fill changes only the offset.
struct TrailerRow
{
    const char* caption;
    int32_t length;
};

// The source row marks one byte that is also the first of the four nanoseconds bytes, as both
// values come from the same word. The two portstamp rows share a caption and differ in width.
const TrailerRow TRAILER_ROW_INFO[TRAILER_ROWS] = {
    {"Timestamp (seconds):", 4},
    {"Timestamp (nanoseconds):", 4},
    {"Synchronization Source:", 1},
    {"Portstamp:", 1},
    {"Portstamp:", 2},
    {"CRC:", 4},
};

// Copies of the trailer parts, taken under the model lock, with the frame offset of each (the
// record offsets count from 1; 0: absent).
struct TrailerRecords
{
    uint16_t timestampAt = 0, portstamp8At = 0, portstamp16At = 0, crcAt = 0;
    VssTimestamp timestamp = {};
    uint8_t portstamp8 = 0;
    uint16_t portstamp16 = 0;
    uint8_t crc[4] = {};
};

// Everything is copied while the locker is held, so the labels can be filled later without
// touching pointers into the message. A part that is absent keeps its zero offset, which the fill
// tests.
TrailerRecords ReadTrailer(quorvMsg* msg)
{
    TrailerRecords r;
    quorvLocker locker(msg->GetLock());
    if (const VssTimestamp* timestamp = msg->GetTrailerTimestamp())
    {
        r.timestamp = *timestamp;
        r.timestampAt = msg->TrailerTimestampAt();
    }
    if (const uint8_t* portstamp = msg->GetTrailerPortstamp8())
    {
        r.portstamp8 = *portstamp;
        r.portstamp8At = msg->TrailerPortstamp8At();
    }
    if (const uint16_t* portstamp = msg->GetTrailerPortstamp16())
    {
        // memcpy needs no alignment of the source, which a plain 16-bit read would.
        std::memcpy(&r.portstamp16, portstamp, sizeof r.portstamp16);
        r.portstamp16At = msg->TrailerPortstamp16At();
    }
    if (const auto* crc = msg->GetTrailerCrc())
    {
        std::memcpy(r.crc, *crc, sizeof r.crc);
        r.crcAt = msg->TrailerCrcAt();
    }
    return r;
}
} // namespace

// Must run before the first fill, with the page's field list still empty: the fill finds each row
// by its index, so the entries have to be pushed in enum order.
void quorvMessageDetailsPanel::BuildTrailerPage()
{
    quorvScrolled* page = m_pages[QUORV_PAGE_TRAILER];
    // The cast is unchecked, so the page must already have a box sizer.
    m_trailerSizer = static_cast<wxBoxSizer*>(page->GetSizer());
    // The spacer stands in for the first row's top border.
    m_trailerSizer->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    for (int row = 0; row < TRAILER_ROWS; ++row)
    {
        // One sizer per row lets the fill hide caption and value together.
        m_trailerRows[row] = new wxBoxSizer(wxHORIZONTAL);
        m_trailerSizer->Add(m_trailerRows[row], 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
        auto* caption = new quorvFieldLabel(page, wxID_STATIC, TRAILER_ROW_INFO[row].caption, wxDefaultPosition,
                                       wxDefaultSize, 0, "staticText");
        m_trailerRows[row]->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* value =
            new quorvFieldLabel(page, wxID_STATIC, "-", wxDefaultPosition, wxDefaultSize, 0, "staticText");
        m_trailerRows[row]->Add(value, 0, wxALIGN_CENTER_VERTICAL);
        BindMouse(caption, true);
        BindMouse(value, true);
        // The trailer's layer starts at the frame's first byte: the fill sets the frame offsets.
        m_pageFields[QUORV_PAGE_TRAILER].push_back({caption, value, 0, TRAILER_ROW_INFO[row].length});
    }
}

void quorvMessageDetailsPanel::FillTrailerPage(quorvMsg* msg, const quorvDetailsSnapshot&)
{
    // From here on the fill works on the copies only.
    const TrailerRecords r = ReadTrailer(msg);
    std::vector<quorvDetailsField>& fields = m_pageFields[QUORV_PAGE_TRAILER];
    // The rows mark the bytes the dissector took each part from, which on a frame longer than it
    // looks at are not the last bytes of the frame.
    auto show = [this, &fields](int first, int last, uint16_t at, uint32_t offset)
    {
        for (int row = first; row <= last; ++row)
        {
            // An absent part is only hidden; its labels and offset keep their earlier contents
            // until a frame has that part again.
            m_trailerRows[row]->ShowItems(at != 0);
            // Turns the offset counted from 1 into one counted from 0. With the timestamp at 61,
            // the seconds row starts at 60, and the nanoseconds and source rows both start at 64.
            if (at)
                fields[size_t(row)].offset = at - 1u + (row == first ? 0 : offset);
        }
    };

    show(TRAILER_SECONDS, TRAILER_SOURCE, r.timestampAt, 4);
    if (r.timestampAt)
    {
        const uint32_t seconds = r.timestamp.seconds;
        const uint32_t nanoseconds = r.timestamp.nanoseconds;
        fields[TRAILER_SECONDS].value->SetText(wxString::Format("%u (%s)", seconds, FormatDateTime(seconds)));
        // The word holds two values: the low 30 bits are the nanoseconds and the top two the
        // source. 0x80000005 gives 5 nanoseconds and source 2.
        fields[TRAILER_NANOSECONDS].value->SetNumber(nanoseconds & 0x3FFFFFFFu);
        fields[TRAILER_SOURCE].value->SetText(SynchronizationSourceToText(int32_t(nanoseconds >> 30)));
    }
    show(TRAILER_PORTSTAMP8, TRAILER_PORTSTAMP8, r.portstamp8At, 0);
    if (r.portstamp8At)
        fields[TRAILER_PORTSTAMP8].value->SetNumber(r.portstamp8);
    show(TRAILER_PORTSTAMP16, TRAILER_PORTSTAMP16, r.portstamp16At, 0);
    if (r.portstamp16At)
        fields[TRAILER_PORTSTAMP16].value->SetNumber(r.portstamp16);
    show(TRAILER_CRC, TRAILER_CRC, r.crcAt, 0);
    // Printed byte by byte in stored order, so the text does not depend on the host's byte order.
    if (r.crcAt)
        fields[TRAILER_CRC].value->SetText(wxString::Format("0x%02X%02X%02X%02X", unsigned(r.crc[0]),
                                                            unsigned(r.crc[1]), unsigned(r.crc[2]),
                                                            unsigned(r.crc[3])));
    // Showing or hiding sizer items does not move the others, so the page is laid out again once
    // all rows are settled.
    m_pages[QUORV_PAGE_TRAILER]->Layout();
}
