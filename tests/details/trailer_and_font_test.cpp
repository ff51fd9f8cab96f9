// The VSS-Monitoring trailer page, and the details view's small-font switch.
#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "core/ptp_frame.h"
#include "core/texts/texts.h"
#include "core/wire/ethertypes.h"
#include "details/details_panel_fixture.h"
#include "details/header_tlv_panel.h"
#include "details/pdml.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <wx/utils.h>

using quorvtest::PtpFrame;
using quorvtest::PumpUntil;

namespace
{
// Read big-endian, these bytes are the text "0x1A2B3C4D" that the CRC row is expected to show.
const uint8_t CRC[4] = {0x1A, 0x2B, 0x3C, 0x4D};

// An IEEE 802.3 Sync (58 bytes) followed by the trailer bytes.
std::vector<uint8_t> SyncWithTrailer(const std::vector<uint8_t>& trailer)
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_PTP).PtpHeader(0).Timestamp().EndPtp().Bytes(trailer);
    return f.Data();
}

// Big-endian, as the trailer's words are read: 1600000000 is 0x5F5E1000 and gives 5F 5E 10 00. The
// casts cut each shifted value to its low byte and keep the braces free of a narrowing conversion.
std::vector<uint8_t> Be32(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// Concatenates in argument order, so the order of the parts in a test is the order of the fields
// in the trailer. An empty part adds nothing.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The same four bytes as a vector, the form that Joined takes. CRC has to be defined above it,
// because it is copied from there.
const std::vector<uint8_t> CRC_BYTES(CRC, CRC + 4);

// A Signaling message with `count` organization extension TLVs.
std::vector<uint8_t> SignalingWithTlvs(size_t count)
{
    // PTP over UDP port 320, the port for general messages, with message type 0xC for Signaling. A
    // count of zero gives the message without TLVs.
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp(320).PtpHeader(0xC).PortIdentity(1, 1);
    for (size_t i = 0; i < count; ++i)
        f.Tlv(0x0003, {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01});
    f.EndPtp().EndUdp();
    return f.Data();
}
} // namespace

class TrailerPageTest : public quorvtest::DetailsPanelTest
{
protected:
    // IsShown reads each control's own flag and not that of its parents, so this also works while
    // another tab is in front. The row counts as shown only with both its caption and its value;
    // at() throws for a row the page does not have.
    bool RowShown(size_t row) const
    {
        const quorvDetailsField& field = Rows(QUORV_PAGE_TRAILER).at(row);
        return field.caption->IsShown() && field.value->IsShown();
    }
};

// Checks the page as it is built, before a message is shown: that is why the values are still "-".
// The sizer must hold one spacer and then the six rows in the order of the field list.
TEST_F(TrailerPageTest, PageAndRows)
{
    quorvScrolled* page = m_panel->m_pages[QUORV_PAGE_TRAILER];
    wxSizer* sizer = page->GetSizer();
    ASSERT_EQ(sizer, m_panel->m_trailerSizer);
    ASSERT_EQ(sizer->GetItemCount(), 7u);
    EXPECT_TRUE(sizer->GetItem(size_t(0))->IsSpacer());
    EXPECT_EQ(sizer->GetItem(size_t(0))->GetSize(), wxSize(5, 5));
    // "Portstamp:" is there twice on purpose: row 3 is for an 8-bit portstamp and row 4 for a
    // 16-bit one, and the tests below expect at most one of them at a time.
    const char* captions[] = {"Timestamp (seconds):",
                              "Timestamp (nanoseconds):",
                              "Synchronization Source:",
                              "Portstamp:",
                              "Portstamp:",
                              "CRC:"};
    ASSERT_EQ(Rows(QUORV_PAGE_TRAILER).size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        // Item 0 is the spacer, so field row i is sizer item i + 1.
        wxSizerItem* row = sizer->GetItem(i + 1);
        EXPECT_EQ(row->GetSizer(), m_panel->m_trailerRows[i]);
        // wxALL is the four border sides together. Masking with it makes the check fail on a top
        // or bottom border too, while flags outside the mask, such as alignment, are ignored.
        EXPECT_EQ(row->GetFlag() & (wxEXPAND | wxALL), wxEXPAND | wxLEFT | wxRIGHT);
        EXPECT_EQ(row->GetBorder(), 5);
        EXPECT_EQ(Rows(QUORV_PAGE_TRAILER)[i].caption->GetLabelText(), captions[i]);
        EXPECT_EQ(Rows(QUORV_PAGE_TRAILER)[i].value->GetLabelText(), "-");
        EXPECT_EQ(Rows(QUORV_PAGE_TRAILER)[i].value->GetName(), "staticText");
    }
}

// Which rows a trailer shows, their texts and the bytes each marks (L: the frame's length).
TEST_F(TrailerPageTest, TrailerCases)
{
    // Offsets count back from the end of the frame, so that a case needs no knowledge of the
    // headers. With the 58-byte Sync and a 12-byte trailer L is 70, and a fromEnd of 12 means byte
    // 58, the first of the trailer.
    struct Row
    {
        size_t row;
        const char* text;
        int fromEnd; // first byte at L - fromEnd
        size_t length;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> trailer;
        std::vector<Row> rows; // the rows shown; every other row hidden
    };
    // The length decides the layout: 8 bytes are a time stamp, 4 more a CRC, and 1 or 2 between
    // them a portstamp; 1 or 2 bytes alone are a portstamp. In the second word the top two bits
    // are the source and the low 30 the nanoseconds: (3u << 30) | 5 gives "PTP" and "5". The
    // source row marks just that word's first byte. The third case has source 0 and nanoseconds of
    // 1073741823, more than a second holds, which are shown as they are.
    const std::vector<Case> cases = {
        {"time stamp and CRC",
         Joined({Be32(1600000000), Be32((3u << 30) | 5), CRC_BYTES}),
         {{0, "1600000000 (2020-09-13, 12:26:40)", 12, 4},
          {1, "5", 8, 4},
          {2, "PTP", 8, 1},
          {5, "0x1A2B3C4D", 4, 4}}},
        {"time stamp, 16-bit portstamp and CRC",
         Joined({Be32(1700000000), Be32((1u << 30) | 999999999), {0x01, 0x02}, CRC_BYTES}),
         {{0, "1700000000 (2023-11-14, 22:13:20)", 14, 4},
          {1, "999999999", 10, 4},
          {2, "NTP", 10, 1},
          {4, "258", 6, 2},
          {5, "0x1A2B3C4D", 4, 4}}},
        {"time stamp, 8-bit portstamp and CRC",
         Joined({Be32(0xFFFFFFFF), Be32(0x3FFFFFFF), {0xFE}, {0xFF, 0x00, 0x00, 0x01}}),
         {{0, "4294967295 (2106-02-07, 06:28:15)", 13, 4},
          {1, "1073741823", 9, 4},
          {2, "Uncalibrated, Int. Clock", 9, 1},
          {3, "254", 5, 1},
          {5, "0xFF000001", 4, 4}}},
        {"a single non-zero byte", {0x09}, {{3, "9", 1, 1}}},
        {"a 16-bit portstamp alone", {0xAB, 0xCD}, {{4, "43981", 2, 2}}},
        {"time stamp alone",
         Joined({Be32(1600000000), Be32(2u << 30)}),
         {{0, "1600000000 (2020-09-13, 12:26:40)", 8, 4}, {1, "0", 4, 4}, {2, "GPS or 1PPS with NTP", 4, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = SyncWithTrailer(c.trailer);
        const size_t length = frame.size();
        Show(frame);
        ASSERT_TRUE(SelectTab("VSS-Monitoring"));
        // The trailer page has to be the last tab, so its index is the page count less one.
        EXPECT_EQ(m_panel->m_notebook->GetPageCount() - 1,
                  size_t(m_panel->m_notebook->FindPage(m_panel->m_pages[QUORV_PAGE_TRAILER])));
        // Starts with all rows hidden; the loop below sets those the case lists. The comparison at
        // the end then also catches a row that is shown without being listed.
        std::vector<bool> shown(6, false);
        for (const Row& row : c.rows)
        {
            SCOPED_TRACE(row.row);
            shown[row.row] = true;
            const quorvDetailsField& field = Rows(QUORV_PAGE_TRAILER)[row.row];
            EXPECT_EQ(field.value->GetLabelText(), row.text);
            // Caption and value must mark the same bytes. The expected ones are cut from the frame
            // itself: for the CRC of the first case that is 4 bytes from L - 4.
            EXPECT_EQ(MarkedBy(field.caption), Hex(frame, length - size_t(row.fromEnd), row.length));
            EXPECT_EQ(MarkedBy(field.value), Hex(frame, length - size_t(row.fromEnd), row.length));
            EXPECT_EQ(m_panel->m_selectedText, row.text);
        }
        for (size_t row = 0; row < 6; ++row)
            EXPECT_EQ(RowShown(row), shown[row]) << row;
    }
    // Hidden rows keep their texts: the last CRC, portstamps and time stamp.
    EXPECT_EQ(Rows(QUORV_PAGE_TRAILER)[5].value->GetLabelText(), "0xFF000001");
    // This depends on the order of the cases, which share one panel. The single byte was the last
    // trailer with an 8-bit portstamp; the two cases after it hide row 3 and leave its "9" in
    // place.
    EXPECT_EQ(Rows(QUORV_PAGE_TRAILER)[3].value->GetLabelText(), "9");
}

TEST_F(TrailerPageTest, StaysSelectedWhileFramesHaveATrailer)
{
    const std::vector<uint8_t> withTrailer = SyncWithTrailer(Joined({Be32(1600000000), Be32(5), CRC_BYTES}));
    Show(withTrailer);
    ASSERT_TRUE(SelectTab("VSS-Monitoring"));
    // A trailer of another kind, one portstamp byte instead of time stamp and CRC, still keeps the
    // tab selected.
    Show(SyncWithTrailer({0x09}));
    EXPECT_EQ(SelectedTab(), "VSS-Monitoring");
    Show(withTrailer);
    EXPECT_EQ(SelectedTab(), "VSS-Monitoring");
    // Without trailer bytes the page goes and the selection falls back to "Ethernet II". The next
    // frame with a trailer brings the page back but not the selection.
    Show(SyncWithTrailer({}));
    EXPECT_EQ(SelectedTab(), "Ethernet II");
    Show(withTrailer);
    EXPECT_EQ(SelectedTab(), "Ethernet II");
}

// tshark's VSS-Monitoring heuristic: it takes a time stamp only near the capture time (the pcap
// says 1700000000), portstamps without a time stamp only with dissect_portstamping_only, 16-bit
// portstamps only with two_byte_portstamps, and shows the CRC as eth.fcs only where its own
// Ethernet trailer rule finds one.
TEST_F(TrailerPageTest, MatchesTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    // The same second as the capture time in the pcap, without which tshark would not take the
    // time stamps.
    const uint32_t seconds = 1700000000;
    // The positions in this list are the columns of the expected table at the end: time stamp with
    // CRC, with 8-bit portstamp and CRC, alone, with 16-bit portstamp and CRC, then an 8-bit and a
    // 16-bit portstamp alone.
    const std::vector<std::vector<uint8_t>> frames = {
        SyncWithTrailer(Joined({Be32(seconds), Be32((3u << 30) | 5), CRC_BYTES})),
        SyncWithTrailer(Joined({Be32(seconds), Be32((1u << 30) | 7), {0x44}, CRC_BYTES})),
        SyncWithTrailer(Joined({Be32(seconds), Be32(123456789)})),
        SyncWithTrailer(Joined({Be32(seconds), Be32((2u << 30) | 8), {0x01, 0x02}, CRC_BYTES})),
        SyncWithTrailer({0x09}),
        SyncWithTrailer({0x03, 0x04}),
    };
    const std::string path = wxFileName::CreateTempFileName("vss").ToStdString();
    ASSERT_TRUE(quorvtest::WriteEthernetPcap(path, frames));
    // The same capture is read three times, since no single set of options makes tshark take all
    // six trailers.
    const char* runs[] = {
        "", "-o vssmonitoring.dissect_portstamping_only:TRUE",
        "-o vssmonitoring.dissect_portstamping_only:TRUE -o vssmonitoring.two_byte_portstamps:TRUE"};
    std::vector<std::vector<bool>> taken; // [run][frame]
    size_t compared = 0;
    for (const char* options : runs)
    {
        SCOPED_TRACE(options);
        const std::vector<quorvtest::PdmlFrame> pdml = quorvtest::ReadPdml(path, options);
        // The loop below indexes both lists with the same n, so the test has to stop here if
        // tshark returned a different number of frames.
        ASSERT_EQ(pdml.size(), frames.size());
        taken.emplace_back();
        for (size_t n = 0; n < frames.size(); ++n)
        {
            SCOPED_TRACE(n);
            Show(frames[n]);
            const std::vector<quorvDetailsField>& rows = Rows(QUORV_PAGE_TRAILER);
            // Records whether tshark took the trailer at all, apart from the field checks: those
            // are skipped where tshark has no such field.
            taken.back().push_back(pdml[n].protos.count("vssmonitoring") != 0);
            if (const quorvtest::PdmlField* time = pdml[n].Find("vssmonitoring.time"))
            {
                ASSERT_TRUE(RowShown(0));
                EXPECT_EQ(long(rows[0].offset), time->pos);
                // tshark has one 8-byte field for what the page splits into two rows, so the
                // nanoseconds row starts 4 bytes after it.
                EXPECT_EQ(long(rows[1].offset), time->pos + 4);
                EXPECT_EQ(time->size, 8);
                // The raw word pair: seconds, then the nanoseconds word with its source bits.
                const unsigned long long raw = std::stoull(time->value, nullptr, 16);
                // For 6553F100C0000005 the upper half is 1700000000 and the lower half, without
                // its two source bits, 5. The seconds row has the date behind the number, so only
                // the text before the first space is compared.
                EXPECT_EQ(rows[0].value->GetLabelText().BeforeFirst(' '),
                          wxString::Format("%llu", raw >> 32));
                EXPECT_EQ(rows[1].value->GetLabelText(), wxString::Format("%llu", raw & 0x3FFFFFFF));
                ++compared;
            }
            if (const quorvtest::PdmlField* source = pdml[n].Find("vssmonitoring.clksrc"))
            {
                EXPECT_EQ(long(rows[2].offset), source->pos);
                EXPECT_EQ(rows[2].length, source->size);
                EXPECT_EQ(rows[2].value->GetLabelText(),
                          SynchronizationSourceToText(std::stoi(source->show)));
                ++compared;
            }
            if (const quorvtest::PdmlField* port = pdml[n].Find("vssmonitoring.srcport"))
            {
                // The field's size picks the row: one byte belongs to row 3, two bytes to row 4.
                const size_t row = port->size == 1 ? 3 : 4;
                ASSERT_TRUE(RowShown(row));
                EXPECT_EQ(long(rows[row].offset), port->pos);
                EXPECT_EQ(rows[row].length, port->size);
                EXPECT_EQ(rows[row].value->GetLabelText(), port->show);
                ++compared;
            }
            if (const quorvtest::PdmlField* fcs = pdml[n].Find("eth.fcs"))
            {
                ASSERT_TRUE(RowShown(5));
                EXPECT_EQ(long(rows[5].offset), fcs->pos);
                // The page writes its hex digits in upper case and tshark in lower case, so the
                // text is lowered first.
                EXPECT_EQ(rows[5].value->GetLabelText().Lower(), fcs->show);
                ++compared;
            }
        }
    }
    wxRemoveFile(path);
    // Where tshark takes the trailer: by default those with a time stamp and 8-bit portstamps;
    // a portstamp alone with the first option; 16-bit portstamps, and then no 8-bit ones, with the
    // second. Every frame is compared in one run or another.
    const std::vector<std::vector<bool>> expected = {{true, true, true, false, false, false},
                                                     {true, true, true, false, true, false},
                                                     {true, false, true, true, false, true}};
    EXPECT_EQ(taken, expected);
    // The field checks above run only where tshark reports a field. This lower limit keeps the
    // test from passing when the field names no longer match and next to nothing was compared.
    EXPECT_GE(compared, 12u);
}

class SmallFontTest : public quorvtest::DetailsPanelTest
{
protected:
    // Only what the switch is about: face, size and whether it is bold. Comparing whole wxFont
    // objects would also fail on attributes that do not matter here.
    struct FontSeen
    {
        wxString face;
        int points;
        bool bold;
        bool operator==(const FontSeen& o) const
        {
            return face == o.face && points == o.points && bold == o.bold;
        }
    };

    static FontSeen Seen(const wxFont& font)
    {
        return {font.GetFaceName(), font.GetPointSize(), font.GetWeight() == wxFONTWEIGHT_BOLD};
    }

    std::vector<quorvLabel*> Summary() const
    {
        return {m_panel->m_summaryType,   m_panel->m_summaryLength,     m_panel->m_summaryProtocol,
                m_panel->m_summaryDomain, m_panel->m_summarySequenceId, m_panel->m_summaryReceiveTime};
    }

    // Looks at direct children only and skips those that are not a quorvLabel, for which the cast
    // gives null.
    static std::vector<quorvLabel*> Labels(wxWindow* page)
    {
        std::vector<quorvLabel*> labels;
        for (wxWindow* child : page->GetChildren())
            if (auto* label = dynamic_cast<quorvLabel*>(child))
                labels.push_back(label);
        return labels;
    }

    // Every font the switch is about, checked against the size it should have.
    void ExpectFonts(int points, const char* when)
    {
        SCOPED_TRACE(when);
        const FontSeen normal = {"Arial", points, false};
        EXPECT_EQ(Seen(m_panel->GetFont()), normal);
        EXPECT_EQ(Seen(m_panel->m_notebook->GetFont()), normal);
        for (quorvLabel* line : Summary())
            EXPECT_EQ(Seen(line->GetFont()), (FontSeen{"Arial", points, true}));
        // The pages that follow the switch. They are not all of them: those listed under untouched
        // must stay at 8 pt in both sizes, so a page moved from one group to the other fails here.
        const quorvDetailsPage sized[] = {QUORV_PAGE_ETHERNET,  QUORV_PAGE_VLAN,       QUORV_PAGE_IPV4,
                                          QUORV_PAGE_IPV6,      QUORV_PAGE_UDP,        QUORV_PAGE_PTP,
                                          QUORV_PAGE_SYNC,      QUORV_PAGE_DELAY_RESP, QUORV_PAGE_ANNOUNCE,
                                          QUORV_PAGE_MANAGEMENT};
        for (quorvDetailsPage page : sized)
            for (quorvLabel* label : Labels(m_panel->m_pages[page]))
                EXPECT_EQ(Seen(label->GetFont()), normal) << page << " " << label->GetLabelText();
        const quorvDetailsPage untouched[] = {
            QUORV_PAGE_HSR,          QUORV_PAGE_SIGNALLING,    QUORV_PAGE_PTP_V1, QUORV_PAGE_V1_EVENT,
            QUORV_PAGE_V1_FOLLOW_UP, QUORV_PAGE_V1_DELAY_RESP, QUORV_PAGE_TRAILER};
        for (quorvDetailsPage page : untouched)
            for (quorvLabel* label : Labels(m_panel->m_pages[page]))
                EXPECT_EQ(Seen(label->GetFont()), (FontSeen{"Arial", 8, false}))
                    << page << " " << label->GetLabelText();
        for (quorvHeaderTlvPanel* tlv : m_panel->m_tlvPanels)
            for (quorvLabel* label : Labels(tlv))
                EXPECT_EQ(Seen(label->GetFont()), normal) << label->GetLabelText();
        // Cell (0, 0) exists only once the grid has rows, so the grid is left out while no message
        // has filled it. The first column is bold, the others use the default font.
        if (m_panel->m_rawDataGrid->GetNumberRows() > 0)
        {
            EXPECT_EQ(Seen(m_panel->m_rawDataGrid->GetDefaultCellFont()), normal);
            EXPECT_EQ(Seen(m_panel->m_rawDataGrid->GetCellFont(0, 0)), (FontSeen{"Arial", points, true}));
            EXPECT_EQ(Seen(m_panel->m_rawDataGrid->GetCellFont(0, 1)), normal);
        }
    }
};

TEST_F(SmallFontTest, FontTable)
{
    // Right after construction everything is 8 pt normal, the summary too.
    for (quorvLabel* line : Summary())
        EXPECT_FALSE(Seen(line->GetFont()).bold);

    // A first call with false: only the summary turns bold.
    m_panel->SetSmallFont(false);
    ExpectFonts(8, "first call, false");

    quorvMsg* message = Show(SignalingWithTlvs(2));
    ASSERT_TRUE(SelectTab("OrgExt TLV"));
    // The count while the panel shows the message. The switch rebuilds the TLV pages, and
    // comparing with this number shows that it neither keeps an extra reference nor drops one.
    const int32_t references = message->GetRefCount();
    const std::vector<quorvHeaderTlvPanel*> normalPages = m_panel->m_tlvPanels;
    ASSERT_EQ(normalPages.size(), 2u);

    m_panel->SetSmallFont(true);
    ExpectFonts(7, "small");
    EXPECT_EQ(message->GetRefCount(), references);
    EXPECT_EQ(m_panel->m_message, message);
    EXPECT_EQ(SelectedTab(), "OrgExt TLV");
    // New TLV pages in the new size; the pool kept for reuse went with the old ones.
    ASSERT_EQ(m_panel->m_tlvPanels.size(), 2u);
    // Two and not four: pages of the old size left in the pool would be handed out again with the
    // wrong font.
    EXPECT_EQ(m_panel->m_tlvPool.size(), 2u);
    for (quorvHeaderTlvPanel* page : m_panel->m_tlvPanels)
        EXPECT_TRUE(page->m_smallFont);

    // The same flag again: nothing happens, no page rebuilt and no font set.
    const std::vector<quorvHeaderTlvPanel*> smallPages = m_panel->m_tlvPanels;
    // A font that the switch itself does not set, put on two windows by hand. It survives the
    // repeated call only if that call leaves the fonts alone.
    const wxFont sentinel(12, wxFONTFAMILY_ROMAN, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_NORMAL);
    m_panel->m_notebook->SetFont(sentinel);
    m_panel->m_summaryType->SetFont(sentinel);
    m_panel->SetSmallFont(true);
    // Compares pointers, so pages rebuilt with equal content would fail.
    EXPECT_EQ(m_panel->m_tlvPanels, smallPages);
    EXPECT_EQ(m_panel->m_notebook->GetFont(), sentinel);
    EXPECT_EQ(m_panel->m_summaryType->GetFont(), sentinel);
    EXPECT_EQ(message->GetRefCount(), references);
    EXPECT_EQ(SelectedTab(), "OrgExt TLV");

    // A real change again, which also has to replace the two sentinel fonts; ExpectFonts would
    // report them otherwise.
    m_panel->SetSmallFont(false);
    ExpectFonts(8, "back to normal");
    EXPECT_EQ(message->GetRefCount(), references);
    EXPECT_EQ(SelectedTab(), "OrgExt TLV");
    for (quorvHeaderTlvPanel* page : m_panel->m_tlvPanels)
        EXPECT_FALSE(page->m_smallFont);

    // Without a message: the fonts change, nothing is shown, the summary keeps its texts.
    m_panel->SetMessage(nullptr, false);
    // The panel gives up its one reference. Reading the count here needs the message to be alive
    // still, so somebody else must hold it.
    EXPECT_EQ(message->GetRefCount(), references - 1);
    m_panel->SetSmallFont(true);
    ExpectFonts(7, "small without a message");
    EXPECT_EQ(m_panel->m_notebook->GetPageCount(), 0u);
    // The text for having no message has to outlast the switch, which has no message to fill the
    // summary from.
    EXPECT_EQ(m_panel->m_summaryType->GetLabelText(), "No more data available.");
    EXPECT_EQ(m_panel->m_message, nullptr);
    // The pages kept for reuse were 8 pt: gone, and the next message's are 7 pt.
    EXPECT_TRUE(m_panel->m_tlvPool.empty());
    Show(SignalingWithTlvs(1));
    ExpectFonts(7, "next message");
}

// Like a user: the details sub panel detached into its own window, whose width crosses 1400
// pixels; the window manager resizes it, the sub panel switches the view's size.
TEST_F(SmallFontTest, DetachedWindowResizedAcross1400Pixels)
{
    quorvtest::WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager (openbox)";
    // Counts from before the window is detached, so that only messages from the detaching and
    // resizing are held against this test.
    const int criticals = quorvtest::GlibCriticalCount();
    const int warnings = quorvtest::GtkWarningCount();
    quorvSubPanel* host = HostInSubPanel();
    quorvMsg* message = Show(SignalingWithTlvs(2));
    ASSERT_TRUE(SelectTab("OrgExt TLV"));
    const int32_t references = message->GetRefCount();

    host->SetEmbedded(false);
    quorvExtensionFrame* window = host->m_extensionFrame;
    // Has to stop the test here, because the wait below calls through this pointer.
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([window] { return window->IsShownOnScreen(); }));
    struct Step
    {
        int width;
        bool small;
        const char* shot;
    };
    // The order crosses the limit both ways: 1600 is above it, 1000 goes below and must give 7 pt,
    // and 1500 comes back and must give 8 pt again.
    for (const Step& step :
         {Step{1600, false, "details_detached_1600.png"}, Step{1000, true, "details_detached_1000.png"},
          Step{1500, false, "details_detached_1500.png"}})
    {
        SCOPED_TRACE(step.width);
        // A request to the window manager, which resizes the window and sends the size events.
        window->SetSize(step.width, 700);
        ASSERT_TRUE(PumpUntil([&] { return window->GetSize().GetWidth() == step.width; }, 5000))
            << "the window manager to give the window the width " << step.width << ", has "
            << window->GetSize().GetWidth();
        // Having the new width is not enough: the font switch follows from the size events, which
        // may still be waiting when GetSize already reports it.
        ASSERT_TRUE(quorvtest::PumpUntilSettled()) << "the resized window's events to be handled";
        EXPECT_EQ(m_panel->m_smallFont, step.small);
        ExpectFonts(step.small ? 7 : 8, step.shot);
        EXPECT_EQ(SelectedTab(), "OrgExt TLV");
        // Each crossing rebuilds the TLV pages, so the selected tab and the references are checked
        // at every step.
        EXPECT_EQ(message->GetRefCount(), references);
        Shoot(window, step.shot);
    }
    EXPECT_EQ(quorvtest::GlibCriticalCount(), criticals);
    // Compared as a list and not as a count, so a failure prints the texts of the warnings.
    EXPECT_EQ(quorvtest::GtkWarningsSince(warnings), std::vector<std::string>());
}
