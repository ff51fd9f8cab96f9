// The PTP header pages of both versions, the time-stamp and Announce pages and the version 1 body
// pages: their texts, the bytes their rows mark, and tshark's reading of the same frames.
#include "details/message_details_panel.h"

#include "core/base/model.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/handler.h"
#include "core/pcap_read_util.h"
#include "core/ptp_frame.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/texts/texts.h"
#include "core/wire/ethertypes.h"
#include "details/details_panel_fixture.h"
#include "details/pdml.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <pcap/pcap.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

using quorvtest::PtpFrame;
using quorvtest::PumpFor;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;
using Bytes = std::vector<uint8_t>;

namespace
{
// 14 bytes of Ethernet, 20 of IPv4 and 8 of UDP make 42. This holds for untagged frames with no
// IPv4 options, as Udp4() builds them. Tests add a header offset to it, and 34 more for a version
// 2 body offset or 40 more for a version 1 one. A PTP message straight over Ethernet starts at 14
// instead.
constexpr size_t PTP_AT = 42; // Ethernet, IPv4 and UDP before the PTP message

// Returns the frame open after the PTP header: the caller appends the body, then calls EndPtp()
// and EndUdp(), in that order. The arguments read back on the header page as sequence id 4660
// (0x1234) and domain 5.
PtpFrame Udp4(uint8_t messageType, uint8_t version = 0x02)
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp().PtpHeader(messageType, 0x1234, version, 5);
    return f;
}

// Suits the types whose body is the time stamp alone. The 10 bytes (6 of seconds, 4 of
// nanoseconds) after the 34 of header give the message length of 44 that the header page test
// expects. Types that carry a requester need more bytes and are built in their own tests.
Bytes TimestampFrame(uint8_t messageType, uint64_t seconds = 1600000000, uint32_t nanoseconds = 123456789)
{
    PtpFrame f = Udp4(messageType);
    f.Timestamp(seconds, nanoseconds).EndPtp().EndUdp();
    return f.Data();
}

// An Announce whose flag octet 1 and body bytes can be chosen.
Bytes AnnounceFrame(uint8_t flags1 = 0, uint64_t seconds = 1600000000, uint8_t accuracy = 0x21,
                    uint8_t timeSource = 0xA0, int16_t utcOffset = 37)
{
    PtpFrame f = Udp4(0xB);
    // Body offsets: time stamp 0-9, UTC offset 10-11, one reserved byte 12, priority 1 at 13,
    // clock class 14, accuracy 15, variance 16-17 (0x4E5D is 20061), priority 2 at 18. The tests
    // that mark bytes rely on this order.
    f.Timestamp(seconds, 5).U16(uint16_t(utcOffset)).U8(0).U8(128).U8(6).U8(accuracy).U16(0x4E5D).U8(127);
    // The grandmaster identity fills body bytes 19-26, the steps removed 27-28 and the time source
    // 29, so the body is 30 bytes long.
    f.Bytes({0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}).U16(3).U8(timeSource);
    f.EndPtp().EndUdp();
    Bytes bytes = f.Data();
    // Header byte 7 is overwritten once the frame is complete, because PtpHeader() has already put
    // 0x08 (PTP Timescale) there. With the default argument of 0 an Announce therefore says that
    // its timescale is arbitrary. Flag octet 0 keeps its 0x02, so AnnounceFrame(0x08) reads as
    // 0x0208.
    bytes[PTP_AT + 7] = flags1;
    return bytes;
}

// A version 1 header with control, message class and technology as given; the body follows.
PtpFrame V1Header(uint16_t etherType, uint8_t control, uint8_t flags0 = 0x00, uint8_t flags1 = 0x08)
{
    PtpFrame f;
    f.Ethernet(etherType);
    // Controls 0 and 1 (Sync and Delay_Req) are event messages and go to port 319, the others to
    // the general port 320. Any other EtherType gets no IP or UDP layer, so the PTP header then
    // follows the 14 Ethernet bytes directly.
    if (etherType == ETHERTYPE_IPV4)
        f.Ipv4().Udp(control == 0 || control == 1 ? 319 : 320);
    // Bytes 0-3 are the two versions. The subdomain must fill exactly 16 bytes, 4-19: five letters
    // and 11 zeros. Byte 20 is the message class, which has to agree with the control: 1 for
    // event, 2 for general messages.
    f.U16(1).U16(1).Bytes({'_', 'A', 'L', 'T', '1'}).Zeros(11).U8(control <= 1 ? 1 : 2);
    // Byte 21 is the technology (1 is shown as "Ether"), 22-27 the UUID, 28-29 the port and 30-31
    // the sequence id, 0x0BCD or 3021.
    f.U8(1).Bytes({0x00, 0x1B, 0x19, 0xAA, 0xBB, 0xCC}).U16(3).U16(0x0BCD);
    // Control at byte 32, flags at 34-35 and four closing reserved bytes make the header 40 bytes
    // long, so a body over IPv4 and UDP begins at frame byte 42 + 40 = 82.
    f.U8(control).U8(0).U8(flags0).U8(flags1).U32(0);
    return f;
}

// A Sync or Delay_Req body with a value of its own in every field.
PtpFrame& V1SyncBody(PtpFrame& f, uint32_t nanoseconds = 0xFFFFFFFF)
{
    // Fields that are signed on the page get values with the top bit set, so a row that read them
    // unsigned would show. 0xFFFFFFFF nanoseconds must read -1 and the UTC offset 0xFFDB must read
    // -37.
    f.U32(1600000000).U32(nanoseconds).U16(7).U16(0xFFDB).U8(0).U8(1);       // 0-13
    f.Bytes({0x00, 0x1B, 0x19, 0x11, 0x22, 0x33}).U16(4).U16(0x0102);        // 14-23
    // Byte 27 is the stratum, 28-31 the identifier "GPS" closed by a NUL, and 34-35 the variance,
    // where 0xFF38 is -200.
    f.Zeros(3).U8(1).Bytes({'G', 'P', 'S', 0}).U16(0).U16(0xFF38);           // 24-35
    // The boundary clock byte 39 holds 2, not 1, and its row must still read "true": anything but
    // zero counts. Byte 43 is the sync interval, 0xFF or -1, and 46-47 the local variance, 0xFFFE
    // or -2.
    f.U8(0).U8(0).U8(0).U8(2).Zeros(3).U8(0xFF).U16(0).U16(0xFFFE);          // 36-47
    // "ATOM" fills its four bytes with no NUL, so reading the identifier must stop at the field's
    // end and not run on into the next bytes.
    f.U16(0).U16(2).Zeros(3).U8(2).Bytes({'A', 'T', 'O', 'M'});              // 48-59
    f.U8(0).U8(1).Bytes({0x00, 0x1B, 0x19, 0x44, 0x55, 0x66}).U16(0).U16(5); // 60-71
    // 0x8001 is -32767 and 0xFFFFFFF6 is -10. The last byte, 83, is the UTC reasonable flag, which
    // closes a body of 84 bytes.
    f.U16(0).U16(0x8001).U32(0xFFFFFFF6).Zeros(3).U8(1);                     // 72-83
    return f;
}

Bytes V1Frame(uint16_t etherType, uint8_t control)
{
    // The control alone picks the body. Controls 0 and 1 share one layout, 2 gives a Follow_Up,
    // and any other value gets the Delay_Resp body.
    PtpFrame f = V1Header(etherType, control);
    switch (control)
    {
    case 0:
    case 1:
        V1SyncBody(f);
        break;
    case 2:
        // Two reserved bytes, then the associated sequence id 0x0BCC, or 3020. It is one less than
        // the 3021 of the header, so a page that showed the header's id here would be caught.
        f.U16(0).U16(0x0BCC).U32(1600000000).U32(0xFFFFFFFF);
        break;
    default:
        // A body of 20 bytes whose requester's sequence id lies at 18-19. The nanoseconds are
        // again all ones, but the Delay_Resp page shows them unsigned, as 4294967295, where the
        // Sync and Follow_Up pages show -1.
        f.U32(1600000000)
            .U32(0xFFFFFFFF)
            .U8(0)
            .U8(1)
            .Bytes({0x00, 0x1B, 0x19, 0x77, 0x88, 0x99})
            .U16(2)
            .U16(0x0BCD);
        break;
    }
    // V1Header() opened a UDP datagram only for IPv4, so only then is there one to close.
    if (etherType == ETHERTYPE_IPV4)
        f.EndUdp();
    return f.Data();
}

// Used where the other side is lower-case text: tshark's identities and UUIDs, and the row names
// in the failure messages of Overlap().
std::string Lower(const wxString& text)
{
    return text.Lower().ToStdString();
}
} // namespace

// Feeds frames to the details panel and reads back what its pages show. A frame comes in by
// Dissected(), which gives a message without a device, or by Fed(), which also teaches the device
// model; Show() then puts the message on the panel. Caption(), ToolTip(), Present(), TitleOf() and
// Marked() read the panel's labels, notebook and marked bytes from there. The timescale word
// depends on which of the two ways was taken.
class PtpPagesTest : public quorvtest::DetailsPanelTest
{
protected:
    // The fixture goes first because its panel may still be showing a message of m_feedStore. The
    // stores are emptied and released after that. They are null in a test that called only
    // Dissected(), hence the checks.
    void TearDown() override
    {
        DetailsPanelTest::TearDown();
        if (m_devices)
        {
            m_devices->Clear();
            m_devices->Release();
        }
        if (m_feedStore)
        {
            m_feedStore->Clear();
            m_feedStore->Release();
        }
        quorvReleaseAndClear(m_file);
    }

    // Dissected only: the device model has not seen it, so it has no device.
    quorvMsg* Dissected(const Bytes& frame)
    {
        // A status other than 1 fails the test at this point, so a wrongly built frame is reported
        // as such and not only as a wrong row later. The message is returned all the same, since
        // EXPECT_EQ does not stop the test.
        int status = 0;
        quorvMsg* message = DetailsPanelTest::Dissected(frame, {1700000000, 0}, &status);
        EXPECT_EQ(status, 1);
        return message;
    }

    // Through the packet handler, as a capture file's frames go: the device model learns from it.
    // Returns the stored message, or null when the frame was dropped.
    quorvMsg* Fed(const Bytes& frame, int64_t second)
    {
        // The interface, store and device list are made on the first call and kept for the rest of
        // the test, so what one frame taught the device model still holds for the next.
        if (!m_devices)
        {
            // Not a live interface: the file interface index is -1 while none is listed.
            m_file = new quorvPcapIntf(&m_lock, -1);
            m_feedStore = new quorvMsgList(&m_lock);
            m_devices = new quorvDevList(&m_lock);
        }
        pcap_pkthdr header = {};
        header.ts.tv_sec = second;
        // Captured and original length are equal: the frame counts as whole, not as cut short by a
        // capture limit.
        header.caplen = header.len = uint32_t(frame.size());
        // The handler's outcome is read from the store's growth. If the count is the same after
        // the call, the frame was dropped, and returning back() would hand out the message of an
        // earlier frame.
        const size_t before = m_feedStore->m_messages.size();
        PcapHandleFrame(m_file, &header, frame.data(), m_feedStore, m_devices);
        return m_feedStore->m_messages.size() > before ? m_feedStore->m_messages.back() : nullptr;
    }

    void Show(quorvMsg* message) { m_panel->SetMessage(message, false); }

    // Rows are counted from 0 in page order, here and in the other helpers. A row number past the
    // end makes at() throw, which fails the test instead of reading a label that is not there.
    wxString Caption(quorvDetailsPage page, size_t row) const
    {
        return Rows(page).at(row).caption->GetLabelText();
    }
    wxString ToolTip(quorvDetailsPage page, size_t row) const
    {
        wxToolTip* tip = Rows(page).at(row).value->GetToolTip();
        return tip ? tip->GetTip() : wxString("<none>");
    }

    bool Present(quorvDetailsPage page) const
    {
        // A page's window stays in m_pages whether or not the message has such a page. What shows
        // it as present is that the notebook holds it as a tab.
        return m_panel->m_notebook->FindPage(m_panel->m_pages[page]) != wxNOT_FOUND;
    }

    wxString TitleOf(quorvDetailsPage page) const
    {
        const int index = m_panel->m_notebook->FindPage(m_panel->m_pages[page]);
        return index == wxNOT_FOUND ? wxString("<absent>") : m_panel->m_notebook->GetPageText(size_t(index));
    }

    // Selects the page and sends its row's caption a motion event: the bytes the row marks, as
    // hexadecimal text.
    wxString Marked(quorvDetailsPage page, size_t row)
    {
        // No real pointer is needed: the motion event is handed straight to the caption's handler,
        // and the marked bytes are then read from the panel. An absent page gives "<absent>",
        // which no hexadecimal text can equal.
        const int index = m_panel->m_notebook->FindPage(m_panel->m_pages[page]);
        if (index == wxNOT_FOUND)
            return "<absent>";
        m_panel->m_notebook->SetSelection(size_t(index));
        quorvLabel* caption = Rows(page).at(row).caption;
        wxMouseEvent motion(wxEVT_MOTION);
        // An event made by hand carries no sender. Object and id are filled in as the toolkit does
        // for a real one, so that a handler can tell which caption it came from.
        motion.SetEventObject(caption);
        motion.SetId(caption->GetId());
        caption->GetEventHandler()->ProcessEvent(motion);
        return m_panel->m_selectedRawData;
    }

    // All three are created together by the first Fed() and let go in TearDown().
    quorvPcapIntf* m_file = nullptr;
    quorvMsgList* m_feedStore = nullptr;
    quorvDevList* m_devices = nullptr;
};

TEST_F(PtpPagesTest, VersionTwoHeaderPage)
{
    // Header bytes to patch (offset from the PTP start, value) and the rows they must give.
    struct Case
    {
        const char* name;
        // Only the rows listed in a case are compared, so each case names the rows its patched
        // bytes bear on and leaves out the rest.
        std::vector<std::pair<size_t, uint8_t>> patch;
        std::vector<std::pair<size_t, const char*>> captions;
        std::vector<std::pair<size_t, const char*>> values;
        bool announce = false; // the frame is an Announce, else a Sync
    };
    // The correction is a signed 64-bit count of 1/65536 ns. 0x18000 is 98304, and 98304 / 65536
    // is 1.5; the negative twin is the two's complement of the same number, 0xFFFFFFFFFFFE8000.
    const Bytes correctionPlus = {0, 0, 0, 0, 0, 1, 0x80, 0};                       // 1.5 ns
    const Bytes correctionMinus = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00}; // -1.5 ns
    // Spreads a run of bytes into single (offset, value) pairs: patchBytes(8, correctionPlus)
    // gives the offsets 8 to 15.
    const auto patchBytes = [](size_t at, const Bytes& bytes)
    {
        std::vector<std::pair<size_t, uint8_t>> patch;
        for (size_t i = 0; i < bytes.size(); ++i)
            patch.emplace_back(at + i, bytes[i]);
        return patch;
    };
    const auto join =
        [](std::vector<std::pair<size_t, uint8_t>> a, const std::vector<std::pair<size_t, uint8_t>>& b)
    {
        // Patches are applied in order, so where both lists name an offset the second one wins.
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The high nibble of byte 0 and byte 5 form the sdoId: 0x1B and 0x23 give 0x123. The low
    // nibble of byte 0 is the message type, so that case must be built as an Announce. Version
    // byte 0x12 has the major version in its low nibble, hence "PTPv2.1". Under 2.0 the reserved
    // rows read "0" although 0x77 and 0xAB lie there, and under version byte 0 the sdoId reads
    // 0x000 although 0xF and 0x45 do. Period 0xFD is -3.
    const std::vector<Case> cases = {
        {"2.0: transportSpecific and reserved fields, whatever they hold",
         {{0, 0x10}, {5, 0x77}, {16, 0xAB}, {19, 0xCD}},
         {{0, "Transport Specific:"}, {5, "Reserved:"}, {8, "Reserved:"}},
         {{0, "0x01"},
          {1, "Sync (0x00)"},
          {2, "PTPv2"},
          {5, "0"},
          {8, "0"},
          {3, "44 bytes"},
          {4, "5"},
          {9, "0x020000FFFE010203"},
          {10, "1"},
          {11, "4660"}}},
        {"2.1: the sdoId",
         {{0, 0x1B}, {1, 0x12}, {5, 0x23}},
         {{0, "Major SdoId:"}, {5, "Minor SdoId:"}, {8, "Message Type Specific:"}},
         {{0, "0x1 (SdoId: 0x123)"},
          {1, "Announce (0x0b)"},
          {2, "PTPv2.1"},
          {5, "0x23 (SdoId: 0x123)"},
          {8, "0xA1B2C3D4"}},
         true},
        {"2.1: messageTypeSpecific zero",
         join({{1, 0x12}}, patchBytes(16, {0, 0, 0, 0})),
         {{8, "Message Type Specific:"}},
         {{8, "0x0000"}}},
        {"version byte 0: no sdoId",
         {{0, 0xF0}, {1, 0x00}, {5, 0x45}},
         {{0, "Major SdoId:"}, {5, "Minor SdoId:"}},
         {{0, "0xF (SdoId: 0x000)"}, {5, "0x45 (SdoId: 0x000)"}}},
        {"flags, correction +1.5 ns, period -3, control 5",
         join({{6, 0x02}, {7, 0x08}, {33, 0xFD}, {32, 5}}, patchBytes(8, correctionPlus)),
         {},
         {{6, "0x0208"}, {7, "1.500 ns"}, {13, "-3"}, {12, "Other (5)"}}},
        {"correction 0, period 127, control 6",
         join({{33, 0x7F}, {32, 6}}, patchBytes(8, Bytes(8, 0))),
         {},
         {{7, "0.000 ns"}, {13, "127"}, {12, "Unknown (6)"}}},
        {"correction -1.5 ns", patchBytes(8, correctionMinus), {}, {{7, "-1.500 ns"}}},
    };
    // Captions renamed by one message are renamed back by the next.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The patches go on top of a complete frame and leave its length alone. A patch of
            // byte 0 replaces the type nibble too, so it has to match the frame chosen here.
            Bytes frame = c.announce ? AnnounceFrame() : TimestampFrame(0);
            for (const auto& [at, value] : c.patch)
                frame[PTP_AT + at] = value;
            Show(Dissected(frame));
            // Without the page every row below would be meaningless, so this one ends the test
            // while the row checks go on after a failure.
            ASSERT_TRUE(Present(QUORV_PAGE_PTP));
            for (const auto& [row, caption] : c.captions)
                EXPECT_EQ(Caption(QUORV_PAGE_PTP, row), caption) << row;
            for (const auto& [row, value] : c.values)
                EXPECT_EQ(Value(QUORV_PAGE_PTP, row), value) << row;
        }

    // The flag octets 0x02 0x08: Two Step and PTP Timescale, no final line feed.
    Bytes frame = TimestampFrame(0);
    Show(Dissected(frame));
    EXPECT_EQ(ToolTip(QUORV_PAGE_PTP, 6),
              "Security: false\nProfile Specific 2: false\nProfile Specific 1: false\n"
              "Unicast: false\nTwo Step: true\nAlternate Master: false\n"
              "Frequency Traceable: false\nTime Traceable: false\n"
              "PTP Timescale: true\nUTC Reasonable: false\nLI 59: false\nLI 61: false");
    frame[PTP_AT + 6] = 0xFF;
    frame[PTP_AT + 7] = 0xFF;
    Show(Dissected(frame));
    EXPECT_EQ(Value(QUORV_PAGE_PTP, 6), "0xffff");
    // Twelve flag lines need 11 line feeds when none follows the last line.
    EXPECT_EQ(ToolTip(QUORV_PAGE_PTP, 6).Freq('\n'), 11);
    // Replace() returns how many replacements it made, so replacing a word by itself counts it:
    // all 12 flags must read true.
    EXPECT_EQ(ToolTip(QUORV_PAGE_PTP, 6).Replace("true", "true"), 12);

    // Bytes: "Correction:" marks 8-15, "Flags:" 6-7, "Type:" 0, "Log Message Period:" 33.
    EXPECT_EQ(Marked(QUORV_PAGE_PTP, 7), Hex(frame, PTP_AT + 8, 8));
    EXPECT_EQ(Marked(QUORV_PAGE_PTP, 6), Hex(frame, PTP_AT + 6, 2));
    // The type is only the low nibble, but a row marks whole bytes, so the full byte 0 is
    // expected.
    EXPECT_EQ(Marked(QUORV_PAGE_PTP, 1), Hex(frame, PTP_AT, 1));
    EXPECT_EQ(Marked(QUORV_PAGE_PTP, 13), Hex(frame, PTP_AT + 33, 1));
}

// A renamed caption gets its row laid out again: the value never overlaps a longer caption.
TEST_F(PtpPagesTest, RenamedCaptionsKeepTheirValuesClear)
{
    Bytes v20 = TimestampFrame(0);
    Bytes v21 = v20;
    v21[PTP_AT + 1] = 0x12;
    // The order takes the captions both ways. Row 8, for one, goes from "Message Type Specific:"
    // to the shorter "Reserved:" and back, so a column width kept from the shorter text would show
    // in the third round.
    for (const Bytes* frame : {&v21, &v20, &v21})
    {
        Show(Dissected(*frame));
        // The page is brought to the front and given time to settle first; positions read before
        // that could be those of the previous message's layout.
        m_panel->m_notebook->SetSelection(
            size_t(m_panel->m_notebook->FindPage(m_panel->m_pages[QUORV_PAGE_PTP])));
        ASSERT_TRUE(PumpUntilSettled()) << "the page to be laid out";
        for (size_t row : {0, 5, 8})
        {
            const quorvDetailsField& field = Rows(QUORV_PAGE_PTP).at(row);
            // The best size is the width the text needs, not the width the label was given. A
            // caption squeezed into too narrow a column therefore still fails.
            EXPECT_GE(field.value->GetPosition().x,
                      field.caption->GetPosition().x + field.caption->GetBestSize().GetWidth())
                << field.caption->GetLabelText();
        }
    }
}

// The Signaling message's header nibble, not the type the dissector gave it for its TLV.
TEST_F(PtpPagesTest, TypeRowReadsTheHeaderNibble)
{
    // The header nibble is 12, while the assertion below confirms that the dissector has filed
    // this message under type 6 because of its TLV. If the two were equal, the row could not show
    // which of them it reads.
    PtpFrame f = Udp4(0xC);
    f.PortIdentity(1, 1).Tlv(0x21FE, {0, 0}).EndPtp().EndUdp();
    quorvMsg* message = Dissected(f.Data());
    ASSERT_EQ(message->GetMessageType(), 6);
    Show(message);
    EXPECT_EQ(Value(QUORV_PAGE_PTP, 1), "Signalling (0x0c)");
}

TEST_F(PtpPagesTest, TimeStampPagesAndTheirTitles)
{
    struct Case
    {
        const char* name;
        std::function<Bytes()> frame;
        quorvDetailsPage page; // QUORV_PAGE_COUNT: no body page
        const char* title;
        std::vector<std::pair<size_t, const char*>> values;
    };
    // Builds a time-stamp message with a two-byte TLV behind its body. The requester's port
    // identity has to come before the TLV, in the types whose body has one. The inner function
    // copies the arguments, as it runs after this call has returned.
    const auto withTlv = [](uint8_t type, uint16_t tlvType, bool requester)
    {
        return [=]
        {
            PtpFrame f = Udp4(type);
            f.Timestamp(1600000000, 7);
            if (requester)
                f.PortIdentity(9, 2);
            f.Tlv(tlvType, {0, 0}).EndPtp().EndUdp();
            return f.Data();
        };
    };
    // Dates stop at 2^32 - 1 seconds, 2106-02-07 06:28:15, while the number before them is given
    // in full: 2^32 shows 4294967296 with that last date. The Announce case passes a UTC offset of
    // -1 and expects 65535, as the row is unsigned. PortIdentity(0x42, 0xFFFE) sets the last octet
    // of the requester's clock identity and its port 65534.
    const std::vector<Case> cases = {
        {"seconds 0, no device",
         [] { return TimestampFrame(0, 0, 0); },
         QUORV_PAGE_SYNC,
         "Sync",
         {{0, "0 (1970-01-01, 00:00:00 ARB)"}, {1, "0"}}},
        {"2^32 seconds: the number in full, the last 32-bit date",
         [] { return TimestampFrame(1, 1ull << 32); },
         QUORV_PAGE_SYNC,
         "Delay Req.",
         {{0, "4294967296 (2106-02-07, 06:28:15 ARB)"}, {1, "123456789"}}},
        {"2^47 seconds: unsigned 48 bits",
         [] { return TimestampFrame(8, 1ull << 47, 999999999); },
         QUORV_PAGE_SYNC,
         "Follow Up",
         {{0, "140737488355328 (2106-02-07, 06:28:15 ARB)"}, {1, "999999999"}}},
        {"48 bits all set",
         [] { return TimestampFrame(8, 0xFFFFFFFFFFFFull, 0xFFFFFFFF); },
         QUORV_PAGE_SYNC,
         "Follow Up",
         {{0, "281474976710655 (2106-02-07, 06:28:15 ARB)"}, {1, "4294967295"}}},
        {"Pdelay_Req",
         []
         {
             PtpFrame f = Udp4(2);
             f.Timestamp(1600000000, 1).Zeros(10).EndPtp().EndUdp();
             return f.Data();
         },
         QUORV_PAGE_SYNC,
         "PDelay Req.",
         {{0, "1600000000 (2020-09-13, 12:26:40 ARB)"}, {1, "1"}}},
        {"Delay_Resp",
         []
         {
             PtpFrame f = Udp4(9);
             f.Timestamp(1600000000, 2).PortIdentity(0x42, 0xFFFE).EndPtp().EndUdp();
             return f.Data();
         },
         QUORV_PAGE_DELAY_RESP,
         "Delay Resp.",
         {{0, "1600000000 (2020-09-13, 12:26:40 ARB)"}, {1, "2"}, {2, "0x020000FFFE0A0B42"}, {3, "65534"}}},
        {"Pdelay_Resp_Follow_Up",
         []
         {
             PtpFrame f = Udp4(0xA);
             f.Timestamp(5, 3).PortIdentity(1, 7).EndPtp().EndUdp();
             return f.Data();
         },
         QUORV_PAGE_DELAY_RESP,
         "PDelay Resp. Follow Up",
         {{0, "5 (1970-01-01, 00:00:05 ARB)"}, {3, "7"}}},
        {"Delay_Req with a monitoring request",
         withTlv(1, 0x21FE, false),
         QUORV_PAGE_SYNC,
         "Monitoring Req.",
         {{1, "7"}}},
        {"Delay_Resp with a monitoring response",
         withTlv(9, 0x21FF, true),
         QUORV_PAGE_DELAY_RESP,
         "Monitoring Resp.",
         {{3, "2"}}},
        {"Sync with a monitoring response: no body page",
         withTlv(0, 0x21FF, false),
         QUORV_PAGE_COUNT,
         "",
         {}},
        {"Announce",
         [] { return AnnounceFrame(0, 1600000000, 0x21, 0xA0, -1); },
         QUORV_PAGE_ANNOUNCE,
         "Announce",
         {{0, "1600000000 (2020-09-13, 12:26:40 ARB)"},
          {1, "5"},
          {2, "65535"},
          {3, "128"},
          {4, "6"},
          {5, "Within 100 ns (0x21)"},
          {6, "20061"},
          {7, "127"},
          {8, "0x001B19FFFE000001"},
          {9, "3"},
          {10, "Internal Oscillator (0xa0)"}}},
        {"Announce: unknown accuracy, GPS",
         [] { return AnnounceFrame(0, 1, 0xFE, 0x20, 37); },
         QUORV_PAGE_ANNOUNCE,
         "Announce",
         {{2, "37"}, {5, "Unknown (0xfe)"}, {10, "GPS (0x20)"}}},
    };
    // At most one of these pages may be up for a message. QUORV_PAGE_COUNT equals none of them, so
    // a case that names it requires all three to be absent.
    const quorvDetailsPage bodies[] = {QUORV_PAGE_SYNC, QUORV_PAGE_DELAY_RESP, QUORV_PAGE_ANNOUNCE};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes frame = c.frame();
        Show(Dissected(frame));
        for (quorvDetailsPage page : bodies)
            EXPECT_EQ(Present(page), page == c.page) << page;
        // With no body page there is no title, row or marked byte to look at.
        if (c.page == QUORV_PAGE_COUNT)
            continue;
        EXPECT_EQ(TitleOf(c.page), c.title);
        for (const auto& [row, value] : c.values)
            EXPECT_EQ(Value(c.page, row), value) << row;
        // The time stamp's bytes open every body.
        EXPECT_EQ(Marked(c.page, 0), Hex(frame, PTP_AT + 34, 6));
        // The seconds take body bytes 0-5, so the nanoseconds begin at header length 34 + 6 = 40.
        EXPECT_EQ(Marked(c.page, 1), Hex(frame, PTP_AT + 40, 4));
    }

    // "Steps Removed:" marks body bytes 27-28, "Requesting Port ID:" 18-19.
    const Bytes announce = AnnounceFrame();
    Show(Dissected(announce));
    EXPECT_EQ(Marked(QUORV_PAGE_ANNOUNCE, 9), Hex(announce, PTP_AT + 34 + 27, 2));
    EXPECT_EQ(Marked(QUORV_PAGE_ANNOUNCE, 10), Hex(announce, PTP_AT + 34 + 29, 1));
    EXPECT_EQ(Marked(QUORV_PAGE_ANNOUNCE, 2), Hex(announce, PTP_AT + 34 + 10, 2));
    PtpFrame delayResp = Udp4(9);
    delayResp.Timestamp().PortIdentity(0x42, 0x1234).EndPtp().EndUdp();
    Show(Dissected(delayResp.Data()));
    // The expected text is written out here: port 0x1234 in the last two bytes of the body. Marked
    // bytes are lower-case hexadecimal without a prefix, unlike the upper-case identity in the row
    // itself.
    EXPECT_EQ(Marked(QUORV_PAGE_DELAY_RESP, 3), "1234");
    EXPECT_EQ(Marked(QUORV_PAGE_DELAY_RESP, 2), "020000fffe0a0b42");
}

// The timescale word follows the sender's latest Announce at the moment a page is filled, not
// the flags of the message shown.
TEST_F(PtpPagesTest, TimescaleFollowsTheSendersLatestAnnounce)
{
    // With no message there is no sender whose Announce could be asked, and the answer is the
    // arbitrary timescale.
    EXPECT_EQ(TimescaleToText(nullptr), "ARB");
    quorvMsg* taiAnnounce = Fed(AnnounceFrame(0x08), 100);
    ASSERT_NE(taiAnnounce, nullptr);
    // The device is what links a message to its sender's Announces. Without it the next check
    // would say nothing about them.
    ASSERT_NE(taiAnnounce->m_dev, nullptr);
    EXPECT_EQ(TimescaleToText(taiAnnounce), "TAI");
    Bytes sync = TimestampFrame(0);
    // Bytes 30-31 hold the sequence id, so this makes 0x5534 of 0x1234.
    sync[PTP_AT + 30] = 0x55; // another sequence id: not a duplicate
    quorvMsg* taiSync = Fed(sync, 101);
    ASSERT_NE(taiSync, nullptr);
    Show(taiSync);
    EXPECT_EQ(Value(QUORV_PAGE_SYNC, 0), "1600000000 (2020-09-13, 12:26:40 TAI)");
    // The same frame seen by the dissector only: no device yet.
    Show(Dissected(sync));
    // The Sync's own flags still have the PTP Timescale bit set, yet the row reads ARB: with no
    // device there is no Announce to go by.
    EXPECT_EQ(Value(QUORV_PAGE_SYNC, 0), "1600000000 (2020-09-13, 12:26:40 ARB)");

    // A newer Announce clears ptpTimescale: the older one, flag set as it is, now reads ARB.
    Bytes arbAnnounce = AnnounceFrame(0x00);
    // The sequence id becomes 0x1201, so this Announce is a new one from the same sender and not a
    // repeat of the first.
    arbAnnounce[PTP_AT + 31] = 0x01;
    ASSERT_NE(Fed(arbAnnounce, 102), nullptr);
    Show(taiAnnounce);
    // The header page still shows the old message's own flags, 0x0208, while the time stamp beside
    // it goes by the newer Announce.
    EXPECT_EQ(Value(QUORV_PAGE_PTP, 6), "0x0208");
    EXPECT_EQ(Value(QUORV_PAGE_ANNOUNCE, 0), "1600000000 (2020-09-13, 12:26:40 ARB)");
    EXPECT_EQ(TimescaleToText(taiSync), "ARB");

    // A slave that never announced: ARB.
    Bytes delayReq = TimestampFrame(1);
    // The clock identity is in header bytes 20-27. Changing its last octet makes the device model
    // see a different sender, one with no Announce to its name.
    delayReq[PTP_AT + 27] = 0x77; // another clock identity
    quorvMsg* slave = Fed(delayReq, 103);
    ASSERT_NE(slave, nullptr);
    ASSERT_NE(slave->m_dev, nullptr);
    EXPECT_EQ(TimescaleToText(slave), "ARB");
}

TEST_F(PtpPagesTest, VersionOneHeaderPage)
{
    // Expected when only bits without a name are set. Each line ends in a line feed here, the last
    // one too, unlike the version 2 tool tip.
    const char* allFalse = "Sync Burst: false\nParent Stats: false\nExt Sync: false\nAssist: false\n"
                           "Boundary Clock: false\nLI 59: false\nLI 61: false\n";
    struct Case
    {
        const char* name;
        uint8_t flags0, flags1;
        const char* flagsValue;
        const char* toolTip;
    };
    const std::vector<Case> flagCases = {
        {"assist", 0x00, 0x08, "0x0008",
         "Sync Burst: false\nParent Stats: false\nExt Sync: false\nAssist: true\n"
         "Boundary Clock: false\nLI 59: false\nLI 61: false\n"},
        {"every named bit", 0x00, 0x7F, "0x007f",
         "Sync Burst: true\nParent Stats: true\nExt Sync: true\nAssist: true\n"
         "Boundary Clock: true\nLI 59: true\nLI 61: true\n"},
        {"the unnamed bit of byte 35", 0x00, 0x80, "0x0080", allFalse},
        {"byte 34 only", 0x01, 0x00, "0x0100", allFalse},
    };
    // The value row shows both flag bytes as they are, so 0x80 in byte 35 and 0x01 in byte 34
    // appear as 0x0080 and 0x0100, although no line of the tool tip turns true for them.
    for (const Case& c : flagCases)
    {
        SCOPED_TRACE(c.name);
        PtpFrame f = V1Header(ETHERTYPE_IPV4, 0, c.flags0, c.flags1);
        V1SyncBody(f).EndUdp();
        Show(Dissected(f.Data()));
        ASSERT_TRUE(Present(QUORV_PAGE_PTP_V1));
        EXPECT_FALSE(Present(QUORV_PAGE_PTP));
        EXPECT_EQ(Value(QUORV_PAGE_PTP_V1, 9), c.flagsValue);
        EXPECT_EQ(ToolTip(QUORV_PAGE_PTP_V1, 9), c.toolTip);
    }

    // A captured Sync: every row.
    const Bytes frame = V1Frame(ETHERTYPE_IPV4, 0);
    Show(Dissected(frame));
    // In row order: version, network version, subdomain, message class, technology, UUID, port,
    // sequence id, control and flags, as V1Header() wrote them.
    const char* rows[] = {"PTPv1", "1",    "_ALT1",    "Event", "Ether", "00:1B:19:AA:BB:CC",
                          "3",     "3021", "Sync (0)", "0x0008"};
    for (size_t row = 0; row < 10; ++row)
        EXPECT_EQ(Value(QUORV_PAGE_PTP_V1, row), rows[row]) << row;
    EXPECT_EQ(TitleOf(QUORV_PAGE_PTP_V1), "PTP");
    // "Subdomain:" marks frame bytes 46-61 over IPv4 and UDP, "Flags:" header bytes 34-35.
    EXPECT_EQ(Marked(QUORV_PAGE_PTP_V1, 2), Hex(frame, 46, 16));
    EXPECT_EQ(Marked(QUORV_PAGE_PTP_V1, 9), "0008");
    EXPECT_EQ(m_panel->m_selectedText, "0x0008");
    // Over IEEE 802.3: 18-33.
    const Bytes l2 = V1Frame(ETHERTYPE_PTP, 0);
    // Without the 28 bytes of IPv4 and UDP the subdomain moves from 46 to 14 + 4 = 18. The marked
    // bytes must follow the layer's real start, not a fixed offset.
    Show(Dissected(l2));
    EXPECT_EQ(Marked(QUORV_PAGE_PTP_V1, 2), Hex(l2, 18, 16));

    // Values the dissector never keeps, written into the record by hand.
    struct Edit
    {
        const char* name;
        std::function<void(PtpV1Header&)> edit;
        std::vector<std::pair<size_t, const char*>> values;
    };
    // Technology 2 makes the UUID row "Invalid" as well, since an address of another technology is
    // not an Ethernet one, whereas an all-zero UUID under "Ether" reads "Unknown". The 16 letters
    // fill the subdomain with no NUL after them. 65535 reads the same in either byte order, so
    // setting it by hand needs no conversion.
    const std::vector<Edit> edits = {
        {"16 letters without NUL",
         [](PtpV1Header& h) { std::memcpy(h.subdomain, "ABCDEFGHIJKLMNOP", 16); },
         {{2, "ABCDEFGHIJKLMNOP"}}},
        {"technology 2",
         [](PtpV1Header& h) { h.sourceCommunicationTechnology = 2; },
         {{4, "Invalid"}, {5, "Invalid"}}},
        {"all-zero UUID",
         [](PtpV1Header& h) { std::memset(h.sourceUuid, 0, 6); },
         {{4, "Ether"}, {5, "Unknown"}}},
        {"message class 2 and control 4",
         [](PtpV1Header& h) { h.messageType = 2, h.control = 4; },
         {{3, "General"}, {8, "Management (4)"}}},
        {"message class 0 and control 5",
         [](PtpV1Header& h) { h.messageType = 0, h.control = 5; },
         {{3, "Unknown"}, {8, "Other (5)"}}},
        {"control 6", [](PtpV1Header& h) { h.control = 6; }, {{8, "Unknown (6)"}}},
        {"big numbers",
         [](PtpV1Header& h) { h.versionNetwork = 65535, h.sourcePortId = 65535; },
         {{1, "65535"}, {6, "65535"}}},
    };
    for (const Edit& e : edits)
    {
        SCOPED_TRACE(e.name);
        // A fresh message for each edit, so that no edit is left over for the next one.
        quorvMsg* message = Dissected(frame);
        {
            // The record is copied out, edited and copied back while the message's lock is held.
            // The block ends before Show(), so the lock is free again when the panel reads the
            // message.
            quorvLocker locker(message->GetLock());
            PtpV1Header header;
            std::memcpy(&header, message->GetPtpV1Header(), sizeof header);
            e.edit(header);
            std::memcpy(message->GetPtpV1Header(), &header, sizeof header);
        }
        Show(message);
        for (const auto& [row, value] : e.values)
            EXPECT_EQ(Value(QUORV_PAGE_PTP_V1, row), value) << row;
    }
}

TEST_F(PtpPagesTest, VersionOneBodyPages)
{
    const Bytes sync = V1Frame(ETHERTYPE_IPV4, 0);
    Show(Dissected(sync));
    ASSERT_EQ(TitleOf(QUORV_PAGE_V1_EVENT), "Sync");
    // The rows of V1SyncBody() in page order. Rows 11 and 12 come from bytes 37 and 39, which hold
    // 0 and 2; row 21 is 0x8001 read as signed, -32767.
    const char* event[24] = {"1600000000 (2020-09-13, 12:26:40)",
                             "-1",
                             "7",
                             "-37",
                             "Ether",
                             "00:1B:19:11:22:33",
                             "4",
                             "258",
                             "1",
                             "GPS",
                             "-200",
                             "false",
                             "true",
                             "-1",
                             "-2",
                             "2",
                             "2",
                             "ATOM",
                             "Ether",
                             "00:1B:19:44:55:66",
                             "5",
                             "-32767",
                             "-10",
                             "true"};
    for (size_t row = 0; row < 24; ++row)
        EXPECT_EQ(Value(QUORV_PAGE_V1_EVENT, row), event[row]) << Caption(QUORV_PAGE_V1_EVENT, row);
    // "Estimated Master Drift:" marks frame bytes 158-161.
    EXPECT_EQ(Marked(QUORV_PAGE_V1_EVENT, 22), Hex(sync, 158, 4));
    // Body byte 83, the last one: a wrong offset anywhere in the long body would most likely show
    // here.
    EXPECT_EQ(Marked(QUORV_PAGE_V1_EVENT, 23), Hex(sync, 82 + 83, 1));

    // The same page for a Delay_Req, and a grandmaster that is not on Ethernet: Invalid twice.
    Bytes delayReq = V1Frame(ETHERTYPE_IPV4, 1);
    // Byte 13 is the grandmaster's technology. With a value other than 1 neither the technology
    // nor the address row can be read as Ethernet.
    delayReq[82 + 13] = 2;
    // The low byte of the grandmaster preferred field, which is 0 in the frame as built, so row 11
    // turns from "false" to "true".
    delayReq[82 + 37] = 1;
    Show(Dissected(delayReq));
    EXPECT_EQ(TitleOf(QUORV_PAGE_V1_EVENT), "Delay Req.");
    EXPECT_EQ(Value(QUORV_PAGE_V1_EVENT, 4), "Invalid");
    EXPECT_EQ(Value(QUORV_PAGE_V1_EVENT, 5), "Invalid");
    EXPECT_EQ(Value(QUORV_PAGE_V1_EVENT, 11), "true");

    const Bytes followUp = V1Frame(ETHERTYPE_IPV4, 2);
    Show(Dissected(followUp));
    EXPECT_FALSE(Present(QUORV_PAGE_V1_EVENT));
    EXPECT_EQ(TitleOf(QUORV_PAGE_V1_FOLLOW_UP), "Follow Up");
    EXPECT_EQ(Value(QUORV_PAGE_V1_FOLLOW_UP, 0), "3020");
    EXPECT_EQ(Value(QUORV_PAGE_V1_FOLLOW_UP, 1), "1600000000 (2020-09-13, 12:26:40)");
    EXPECT_EQ(Value(QUORV_PAGE_V1_FOLLOW_UP, 2), "-1");
    // The two reserved bytes before the associated sequence id belong to no row.
    EXPECT_EQ(Marked(QUORV_PAGE_V1_FOLLOW_UP, 0), "0bcc");

    Bytes delayResp = V1Frame(ETHERTYPE_PTP, 3);
    Show(Dissected(delayResp));
    EXPECT_EQ(TitleOf(QUORV_PAGE_V1_DELAY_RESP), "Delay Resp.");
    const char* resp[6] = {
        "1600000000 (2020-09-13, 12:26:40)", "4294967295", "Ether", "00:1B:19:77:88:99", "2", "3021"};
    for (size_t row = 0; row < 6; ++row)
        EXPECT_EQ(Value(QUORV_PAGE_V1_DELAY_RESP, row), resp[row]) << row;
    // 14 bytes of Ethernet, 40 of version 1 header and 18 of body lie before the requester's
    // sequence id.
    EXPECT_EQ(Marked(QUORV_PAGE_V1_DELAY_RESP, 5), Hex(delayResp, 14 + 40 + 18, 2));

    // Seconds at both ends, and identifiers, UUIDs and a requester off Ethernet by hand.
    quorvMsg* message = Dissected(sync);
    {
        quorvLocker locker(message->GetLock());
        PtpV1SyncBody body;
        std::memcpy(&body, message->GetV1SyncBody(), sizeof body);
        // All ones is the largest unsigned 32-bit time; read as signed it would give a moment in
        // 1969 instead of 2106.
        body.originTimestamp.seconds = 0xFFFFFFFF;
        // A NUL in front ends the identifier at once, so the row must be empty and not show the
        // three letters behind it.
        std::memcpy(body.grandmasterClockIdentifier, "\0TOM", 4);
        std::memset(body.parentUuid, 0, 6);
        std::memcpy(message->GetV1SyncBody(), &body, sizeof body);
    }
    Show(message);
    EXPECT_EQ(Value(QUORV_PAGE_V1_EVENT, 0), "4294967295 (2106-02-07, 06:28:15)");
    EXPECT_EQ(Value(QUORV_PAGE_V1_EVENT, 9), "");
    EXPECT_EQ(Value(QUORV_PAGE_V1_EVENT, 19), "Unknown");
    message = Dissected(delayResp);
    {
        quorvLocker locker(message->GetLock());
        PtpV1DelayRespBody body;
        std::memcpy(&body, message->GetV1DelayRespBody(), sizeof body);
        body.delayReceiptTimestamp.seconds = 0;
        // Technology 0 is as invalid as 2, so the address row must read "Invalid" although a
        // proper UUID is still in the record.
        body.requestingSourceCommunicationTechnology = 0;
        std::memcpy(message->GetV1DelayRespBody(), &body, sizeof body);
    }
    Show(message);
    EXPECT_EQ(Value(QUORV_PAGE_V1_DELAY_RESP, 0), "0 (1970-01-01, 00:00:00)");
    EXPECT_EQ(Value(QUORV_PAGE_V1_DELAY_RESP, 2), "Invalid");
    EXPECT_EQ(Value(QUORV_PAGE_V1_DELAY_RESP, 3), "Invalid");
}

namespace
{
using quorvtest::PdmlField;
using quorvtest::PdmlFrame;

// What tshark's field must read on the page.
enum class Expect
{
    Same,          // the value text equals tshark's show text
    Lower,         // equal once lower-cased (identities: tshark writes them lower-case)
    InParentheses, // the value ends in "(show)"
    Bytes,         // the value is show followed by " bytes"
};

// Ties one row of a page to the tshark field it must agree with. A check is skipped for a frame in
// which tshark gives no such field, so one table serves all message types.
struct FieldCheck
{
    quorvDetailsPage page;
    size_t row;
    const char* field;
    Expect expect;
};

// Only the page's text is changed for a comparison, never tshark's. InParentheses compares the
// number and leaves the words before it out, as the two programs may name a value differently:
// "Sync (0x00)" matches a show text of "0x00".
bool Matches(const wxString& value, const std::string& show, Expect expect)
{
    switch (expect)
    {
    case Expect::Same:
        return value == show;
    case Expect::Lower:
        return Lower(value) == show;
    case Expect::InParentheses:
        return value.EndsWith("(" + show + ")");
    case Expect::Bytes:
        return value == show + " bytes";
    }
    return false;
}

// The first field whose name starts and ends as given.
const PdmlField* FindAffixed(const PdmlFrame& frame, const std::string& prefix, const std::string& suffix)
{
    // The length check keeps the prefix and the suffix from sharing characters in a short name,
    // and keeps the subtraction below from going under zero.
    for (const PdmlField& field : frame.fields)
        if (field.name.size() >= prefix.size() + suffix.size() &&
            field.name.compare(0, prefix.size(), prefix) == 0 &&
            field.name.compare(field.name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &field;
    return nullptr;
}

// A flag that tshark does not list counts as not set.
bool Flag(const PdmlFrame& frame, const std::string& name)
{
    const PdmlField* field = frame.Find(name);
    return field && field->show == "1";
}
} // namespace

// Every PTP frame of the shared captures, through the device model as a capture file goes: the
// header, time-stamp, requester and Announce rows read and mark what tshark reads.
TEST_F(PtpPagesTest, VersionTwoPagesMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    // The requester rows 2 and 3 are listed once for each message type that has them, because
    // tshark names the field after the type. Rows 0, 2, 5, 7 and 8 are missing here: their texts
    // depend on the version or combine several fields, and they are compared on their own further
    // down.
    const std::vector<FieldCheck> checks = {
        {QUORV_PAGE_PTP, 1, "ptp.v2.messagetype", Expect::InParentheses},
        {QUORV_PAGE_PTP, 3, "ptp.v2.messagelength", Expect::Bytes},
        {QUORV_PAGE_PTP, 4, "ptp.v2.domainnumber", Expect::Same},
        {QUORV_PAGE_PTP, 6, "ptp.v2.flags", Expect::Same},
        {QUORV_PAGE_PTP, 9, "ptp.v2.clockidentity", Expect::Lower},
        {QUORV_PAGE_PTP, 10, "ptp.v2.sourceportid", Expect::Same},
        {QUORV_PAGE_PTP, 11, "ptp.v2.sequenceid", Expect::Same},
        {QUORV_PAGE_PTP, 12, "ptp.v2.controlfield", Expect::InParentheses},
        {QUORV_PAGE_PTP, 13, "ptp.v2.logmessageperiod", Expect::Same},
        {QUORV_PAGE_DELAY_RESP, 2, "ptp.v2.dr.requestingsourceportidentity", Expect::Lower},
        {QUORV_PAGE_DELAY_RESP, 3, "ptp.v2.dr.requestingsourceportid", Expect::Same},
        {QUORV_PAGE_DELAY_RESP, 2, "ptp.v2.pdrs.requestingportidentity", Expect::Lower},
        {QUORV_PAGE_DELAY_RESP, 3, "ptp.v2.pdrs.requestingsourceportid", Expect::Same},
        {QUORV_PAGE_DELAY_RESP, 2, "ptp.v2.pdfu.requestingportidentity", Expect::Lower},
        {QUORV_PAGE_DELAY_RESP, 3, "ptp.v2.pdfu.requestingsourceportid", Expect::Same},
        {QUORV_PAGE_ANNOUNCE, 2, "ptp.v2.an.origincurrentutcoffset", Expect::Same},
        {QUORV_PAGE_ANNOUNCE, 3, "ptp.v2.an.priority1", Expect::Same},
        {QUORV_PAGE_ANNOUNCE, 4, "ptp.v2.an.grandmasterclockclass", Expect::Same},
        {QUORV_PAGE_ANNOUNCE, 5, "ptp.v2.an.grandmasterclockaccuracy", Expect::InParentheses},
        {QUORV_PAGE_ANNOUNCE, 6, "ptp.v2.an.grandmasterclockvariance", Expect::Same},
        {QUORV_PAGE_ANNOUNCE, 7, "ptp.v2.an.priority2", Expect::Same},
        {QUORV_PAGE_ANNOUNCE, 8, "ptp.v2.an.grandmasterclockidentity", Expect::Lower},
        {QUORV_PAGE_ANNOUNCE, 9, "ptp.v2.an.localstepsremoved", Expect::Same},
        {QUORV_PAGE_ANNOUNCE, 10, "ptp.v2.an.timesource", Expect::InParentheses},
    };
    // The tool tip's lines and tshark's flag fields, in line order.
    const std::pair<const char*, const char*> flagLines[] = {
        {"Security", "security"},
        {"Profile Specific 2", "specific2"},
        {"Profile Specific 1", "specific1"},
        {"Unicast", "unicast"},
        {"Two Step", "twostep"},
        {"Alternate Master", "alternatemaster"},
        {"Frequency Traceable", "frequencytraceable"},
        {"Time Traceable", "timetraceable"},
        {"PTP Timescale", "timescale"},
        {"UTC Reasonable", "utcreasonable"},
        {"LI 59", "li59"},
        {"LI 61", "li61"},
    };
    const quorvDetailsPage bodies[] = {QUORV_PAGE_SYNC, QUORV_PAGE_DELAY_RESP, QUORV_PAGE_ANNOUNCE};
    // The capture time given to Fed() carries the frame's index: frame 7 is fed at second 1000007.
    // The handler may drop frames, so a message's place in the store does not tell which frame it
    // came from.
    constexpr int64_t FIRST_SECOND = 1000000;

    wxArrayString files;
    wxDir::GetAllFiles(QUORV_TEST_DATA "/captures", &files, "*.pcap*", wxDIR_FILES);
    // Counted so that the test can tell at its end that it compared something. With no captures
    // found, every loop would be empty and nothing would fail.
    size_t frames = 0, fields = 0, stamps = 0;
    for (const wxString& file : files)
    {
        SCOPED_TRACE(file.ToStdString());
        const quorvtest::PcapCapture capture = quorvtest::ReadCapture(file.ToStdString());
        if (!capture.opened || capture.linkType != DLT_EN10MB)
            continue;
        const std::vector<PdmlFrame> pdml = quorvtest::ReadPdml(file.ToStdString());
        // The two lists are matched by index alone, so a differing count would pair messages with
        // the wrong frames.
        ASSERT_EQ(pdml.size(), capture.records.size());
        // The whole file first, as a capture file is read: then the pages are looked at.
        Show(nullptr);
        // The panel has been told to show nothing just before, so it holds none of the messages
        // cleared here. Emptying the device list as well keeps the Announces of one capture from
        // setting the timescale of the next.
        if (m_devices)
        {
            m_devices->Clear();
            m_feedStore->Clear();
        }
        for (size_t n = 0; n < capture.records.size(); ++n)
            Fed(capture.records[n].bytes, FIRST_SECOND + int64_t(n));
        for (quorvMsg* message : m_feedStore->m_messages)
        {
            // Undoes the index hidden in the capture time.
            const size_t n = size_t(message->m_captureTime.seconds - FIRST_SECOND);
            SCOPED_TRACE(n + 1);
            ASSERT_LT(n, pdml.size());
            const PdmlFrame& frame = pdml[n];
            // ICMP errors quoting a PTP datagram are not PTP frames to tshark.
            if (!frame.protos.count("ptp") || frame.protos.count("icmp") || !message->GetPtpHeader())
                continue;
            Show(message);
            ASSERT_TRUE(Present(QUORV_PAGE_PTP));
            ++frames;
            const uint32_t start = m_panel->m_layerStart[QUORV_PAGE_PTP];
            // A row's offset counts from the start of its own layer, tshark's from the start of
            // the frame, so the layer's start is added. The size is passed apart because a row may
            // cover several of tshark's fields or the whole byte of a nibble.
            const auto samePlace = [&](quorvDetailsPage page, size_t row, const PdmlField& field, long size)
            {
                const quorvDetailsField& ours = Rows(page).at(row);
                EXPECT_EQ(long(m_panel->m_layerStart[page] + ours.offset), field.pos) << field.name;
                EXPECT_EQ(long(ours.length), size) << field.name;
            };
            for (const FieldCheck& check : checks)
            {
                const PdmlField* field = frame.Find(check.field);
                if (!field)
                    continue;
                ASSERT_TRUE(Present(check.page)) << check.field;
                EXPECT_TRUE(Matches(Value(check.page, check.row), field->show, check.expect))
                    << check.field << ": " << Value(check.page, check.row) << " vs " << field->show;
                samePlace(check.page, check.row, *field, field->size);
                ++fields;
            }

            // The version byte's two nibbles; 2.0 names its sdoId fields reserved.
            const PdmlField* major = frame.Find("ptp.v2.majorsdoid");
            const PdmlField* minorVersion = frame.Find("ptp.v2.minorversionptp");
            const PdmlField* version = frame.Find("ptp.v2.versionptp");
            ASSERT_TRUE(major && minorVersion && version);
            // Only minor version 0 together with major version 2 counts as 2.0; the wording of
            // rows 0, 5 and 8 depends on it.
            const bool v20 = minorVersion->show == "0" && version->show == "2";
            // A minor version of 0 is left out: "PTPv2" and not "PTPv2.0", but "PTPv2.1".
            EXPECT_EQ(Value(QUORV_PAGE_PTP, 2),
                      "PTPv" + version->show + (minorVersion->show == "0" ? "" : "." + minorVersion->show));
            samePlace(QUORV_PAGE_PTP, 2, *version, 1);
            // Base 16 accepts the text with or without its 0x. Value 1 must then read "0x01" under
            // 2.0 and begin with "0x1 (" otherwise, where the full sdoId follows in the brackets.
            const unsigned long majorValue = std::strtoul(major->show.c_str(), nullptr, 16);
            EXPECT_TRUE(v20 ? Value(QUORV_PAGE_PTP, 0) == wxString::Format("0x%02lx", majorValue)
                            : Value(QUORV_PAGE_PTP, 0).StartsWith(wxString::Format("0x%1lX (", majorValue)))
                << Value(QUORV_PAGE_PTP, 0);
            // The field is a nibble, but the row marks the byte that holds it, hence 1.
            samePlace(QUORV_PAGE_PTP, 0, *major, 1);
            if (v20)
            {
                EXPECT_EQ(Value(QUORV_PAGE_PTP, 5), "0");
                EXPECT_EQ(Value(QUORV_PAGE_PTP, 8), "0");
            }
            samePlace(QUORV_PAGE_PTP, 5, *frame.Find("ptp.v2.minorsdoid"), 1);
            samePlace(QUORV_PAGE_PTP, 8, *frame.Find("ptp.v2.messagetypespecific"), 4);

            // The flag lines, each from tshark's own flag field.
            wxString tip;
            // The line feed goes in front of each line but the first, so none follows the last, as
            // on the page.
            for (const auto& [line, name] : flagLines)
                tip << (tip.empty() ? "" : "\n") << line << ": "
                    << (Flag(frame, std::string("ptp.v2.flags.") + name) ? "true" : "false");
            EXPECT_EQ(ToolTip(QUORV_PAGE_PTP, 6), tip);

            // Correction: tshark splits it into signed nanoseconds and the fraction; three
            // decimals, cut towards zero.
            const PdmlField* ns = frame.Find("ptp.v2.correction.ns");
            const PdmlField* subns = frame.Find("ptp.v2.correction.subns");
            ASSERT_TRUE(ns && subns);
            const long long wholeNs = std::stoll(ns->show);
            // The fraction counts 1/65536 ns: 32768 * 1000 / 65536 is 500 thousandths. With 1
            // whole nanosecond the total is 1500, shown as "1.500 ns". The integer division drops
            // what is below a thousandth.
            const long long thousandths = std::stoll(subns->show) * 1000 / 65536;
            const long long total = wholeNs * 1000 + thousandths;
            // The sign is written separately because it would get lost between -1 and 0 ns: a
            // total of -500 has a whole part of 0, which has no sign of its own, and must still
            // read "-0.500 ns".
            const wxString correction = wxString::Format("%s%lld.%03lld ns", total < 0 ? "-" : "",
                                                         std::llabs(total) / 1000, std::llabs(total) % 1000);
            EXPECT_EQ(Value(QUORV_PAGE_PTP, 7), correction);
            // tshark gives the correction as two fields, while the row marks them as one run of
            // bytes that starts at the first.
            samePlace(QUORV_PAGE_PTP, 7, *ns, ns->size + subns->size);
            EXPECT_EQ(start + 8, uint32_t(ns->pos));

            // The body time stamp, where tshark gives one.
            const PdmlField* seconds = FindAffixed(frame, "ptp.v2.", "timestamp.seconds");
            const PdmlField* nanoseconds = FindAffixed(frame, "ptp.v2.", "timestamp.nanoseconds");
            // Messages without a body time stamp are done here; their header rows are already
            // compared and counted.
            if (!seconds || !nanoseconds)
                continue;
            quorvDetailsPage body = QUORV_PAGE_COUNT;
            for (quorvDetailsPage page : bodies)
                if (Present(page))
                    body = page;
            ASSERT_NE(body, QUORV_PAGE_COUNT) << seconds->name;
            // The space and bracket after the number make the match exact: without them 16 would
            // also pass for 160.
            EXPECT_TRUE(Value(body, 0).StartsWith(seconds->show + " (")) << Value(body, 0);
            // The captures' masters announce an arbitrary timescale.
            EXPECT_TRUE(Value(body, 0).EndsWith(" ARB)")) << Value(body, 0);
            EXPECT_EQ(Value(body, 1), nanoseconds->show);
            samePlace(body, 0, *seconds, seconds->size);
            samePlace(body, 1, *nanoseconds, nanoseconds->size);
            ++stamps;
        }
    }
    // Lower bounds, not exact counts, so captures may be added. They fail the test if most frames
    // were skipped.
    EXPECT_GT(frames, 1000u);
    EXPECT_GT(fields, 10000u);
    EXPECT_GT(stamps, 1000u);
    std::printf("compared %zu frames, %zu listed fields, %zu time stamps\n", frames, fields, stamps);
}

// Version 1 has no capture: frames of each control, built here and written to a pcap, read as
// tshark reads them.
TEST_F(PtpPagesTest, VersionOnePagesMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    using Judge = std::function<bool(const wxString& value, const std::string& show)>;
    const Judge same = [](const wxString& value, const std::string& show) { return value == show; };
    const Judge lower = [](const wxString& value, const std::string& show) { return Lower(value) == show; };
    const Judge inParentheses = [](const wxString& value, const std::string& show)
    { return value.EndsWith("(" + show + ")"); };
    // Only the number of seconds is compared; the date in brackets is the page's own addition and
    // is checked in VersionOneBodyPages.
    const Judge seconds = [](const wxString& value, const std::string& show)
    { return value.StartsWith(show + " (") && value.EndsWith(")"); };
    // Any show text but "0" must read "true", which covers the boundary clock byte of 2 in
    // V1SyncBody().
    const Judge boolean = [](const wxString& value, const std::string& show)
    { return value == (show == "0" ? "false" : "true"); };
    // tshark gives the number and the page gives words, so the number is put through the page's
    // own text function. This checks that the right byte is read; the words are checked in
    // VersionOneHeaderPage.
    const Judge technology = [](const wxString& value, const std::string& show)
    { return value == V1CommunicationTechnologyToText(uint8_t(std::stoi(show))); };
    struct Check
    {
        quorvDetailsPage page;
        size_t row;
        const char* field;
        Judge judge;
    };
    // Lists all rows: 10 of the header, 24 of Sync and Delay_Req, 3 of Follow_Up and 6 of
    // Delay_Resp. The counts at the end of the test are built on these numbers. For the Delay_Resp
    // nanoseconds tshark's -1 is converted to unsigned, 4294967295, before it is compared.
    const std::vector<Check> checks = {
        {QUORV_PAGE_PTP_V1, 0, "ptp.versionptp",
         [](const wxString& v, const std::string& s) { return v == "PTPv" + s; }},
        {QUORV_PAGE_PTP_V1, 1, "ptp.versionnetwork", same},
        {QUORV_PAGE_PTP_V1, 2, "ptp.subdomain", same},
        {QUORV_PAGE_PTP_V1, 3, "ptp.messagetype",
         [](const wxString& v, const std::string& s) { return v == V1MessageClassToText(std::stoi(s)); }},
        {QUORV_PAGE_PTP_V1, 4, "ptp.sourcecommunicationtechnology", technology},
        {QUORV_PAGE_PTP_V1, 5, "ptp.sourceuuid", lower},
        {QUORV_PAGE_PTP_V1, 6, "ptp.sourceportid", same},
        {QUORV_PAGE_PTP_V1, 7, "ptp.sequenceid", same},
        {QUORV_PAGE_PTP_V1, 8, "ptp.controlfield", inParentheses},
        {QUORV_PAGE_PTP_V1, 9, "ptp.flags", same},
        {QUORV_PAGE_V1_EVENT, 0, "ptp.sdr.origintimestamp_seconds", seconds},
        {QUORV_PAGE_V1_EVENT, 1, "ptp.sdr.origintimestamp_nanoseconds", same},
        {QUORV_PAGE_V1_EVENT, 2, "ptp.sdr.epochnumber", same},
        {QUORV_PAGE_V1_EVENT, 3, "ptp.sdr.currentutcoffset", same},
        {QUORV_PAGE_V1_EVENT, 4, "ptp.sdr.grandmastercommunicationtechnology", technology},
        {QUORV_PAGE_V1_EVENT, 5, "ptp.sdr.grandmasterclockuuid", lower},
        {QUORV_PAGE_V1_EVENT, 6, "ptp.sdr.grandmasterportid", same},
        {QUORV_PAGE_V1_EVENT, 7, "ptp.sdr.grandmastersequenceid", same},
        {QUORV_PAGE_V1_EVENT, 8, "ptp.sdr.grandmasterclockstratum", same},
        {QUORV_PAGE_V1_EVENT, 9, "ptp.sdr.grandmasterclockidentifier", same},
        {QUORV_PAGE_V1_EVENT, 10, "ptp.sdr.grandmasterclockvariance", same},
        {QUORV_PAGE_V1_EVENT, 11, "ptp.sdr.grandmasterpreferred", boolean},
        {QUORV_PAGE_V1_EVENT, 12, "ptp.sdr.grandmasterisboundaryclock", boolean},
        {QUORV_PAGE_V1_EVENT, 13, "ptp.sdr.syncinterval", same},
        {QUORV_PAGE_V1_EVENT, 14, "ptp.sdr.localclockvariance", same},
        {QUORV_PAGE_V1_EVENT, 15, "ptp.sdr.localstepsremoved", same},
        {QUORV_PAGE_V1_EVENT, 16, "ptp.sdr.localclockstratum", same},
        {QUORV_PAGE_V1_EVENT, 17, "ptp.sdr.localclockidentifier", same},
        {QUORV_PAGE_V1_EVENT, 18, "ptp.sdr.parentcommunicationtechnology", technology},
        {QUORV_PAGE_V1_EVENT, 19, "ptp.sdr.parentuuid", lower},
        {QUORV_PAGE_V1_EVENT, 20, "ptp.sdr.parentportfield", same},
        {QUORV_PAGE_V1_EVENT, 21, "ptp.sdr.estimatedmastervariance", same},
        {QUORV_PAGE_V1_EVENT, 22, "ptp.sdr.estimatedmasterdrift", same},
        {QUORV_PAGE_V1_EVENT, 23, "ptp.sdr.utcreasonable", boolean},
        {QUORV_PAGE_V1_FOLLOW_UP, 0, "ptp.fu.associatedsequenceid", same},
        {QUORV_PAGE_V1_FOLLOW_UP, 1, "ptp.fu.preciseorigintimestamp_seconds", seconds},
        {QUORV_PAGE_V1_FOLLOW_UP, 2, "ptp.fu.preciseorigintimestamp_nanoseconds", same},
        {QUORV_PAGE_V1_DELAY_RESP, 0, "ptp.dr.delayreceipttimestamp_seconds", seconds},
        // tshark reads these nanoseconds signed; the page shows them unsigned.
        {QUORV_PAGE_V1_DELAY_RESP, 1, "ptp.dr.delayreceipttimestamp_nanoseconds",
         [](const wxString& v, const std::string& s)
         { return v == wxString::Format("%u", uint32_t(std::stol(s))); }},
        {QUORV_PAGE_V1_DELAY_RESP, 2, "ptp.dr.requestingsourcecommunicationtechnology", technology},
        {QUORV_PAGE_V1_DELAY_RESP, 3, "ptp.dr.requestingsourceuuid", lower},
        {QUORV_PAGE_V1_DELAY_RESP, 4, "ptp.dr.requestingsourceportid", same},
        {QUORV_PAGE_V1_DELAY_RESP, 5, "ptp.dr.requestingsourcesequenceid", same},
    };
    const std::pair<const char*, const char*> flagLines[] = {
        {"Sync Burst", "sync_burst"},
        {"Parent Stats", "parent_stats"},
        {"Ext Sync", "ext_sync"},
        {"Assist", "assist"},
        {"Boundary Clock", "boundary_clock"},
        {"LI 59", "li59"},
        {"LI 61", "li61"},
    };

    // Each control over UDP, then Syncs with other flags and values. tshark takes every PTP
    // message over IEEE 802.3 for version 2, so it cannot judge version 1 there.
    std::vector<Bytes> frames;
    for (uint8_t control = 0; control < 4; ++control)
        frames.push_back(V1Frame(ETHERTYPE_IPV4, control));
    // All seven named bits, the unnamed one alone, and bits 0, 2 and 4 so that neighbouring flags
    // differ and a swapped pair shows. Byte 34 holds 0x01 in these frames, which no flag line may
    // pick up.
    for (uint8_t flags1 : {0x7F, 0x80, 0x15})
    {
        PtpFrame f = V1Header(ETHERTYPE_IPV4, 0, 0x01, flags1);
        V1SyncBody(f, 999999999).EndUdp();
        frames.push_back(f.Data());
    }
    Bytes sixteen = V1Frame(ETHERTYPE_IPV4, 1);
    // 42 + 4 is the start of the subdomain. All 16 bytes are letters, so both programs must stop
    // at the field's end without a NUL.
    std::memcpy(&sixteen[46], "ABCDEFGHIJKLMNOP", 16);
    frames.push_back(sixteen);
    const std::string path = (wxFileName::GetTempDir() + "/quorv_ptp_v1.pcap").ToStdString();
    ASSERT_TRUE(quorvtest::WriteEthernetPcap(path, frames));
    const std::vector<PdmlFrame> pdml = quorvtest::ReadPdml(path);
    // Removed before the first check on its contents, so a failing test leaves no file behind.
    wxRemoveFile(path);
    ASSERT_EQ(pdml.size(), frames.size());

    std::map<quorvDetailsPage, size_t> pages;
    for (size_t n = 0; n < frames.size(); ++n)
    {
        SCOPED_TRACE(n + 1);
        Show(Dissected(frames[n]));
        const PdmlFrame& frame = pdml[n];
        ASSERT_TRUE(frame.protos.count("ptp"));
        for (const Check& check : checks)
        {
            const PdmlField* field = frame.Find(check.field);
            if (!field)
            {
                // tshark leaves no field of a page out.
                EXPECT_FALSE(Present(check.page) && check.page != QUORV_PAGE_PTP_V1) << check.field;
                // A header field that tshark left out is not reported above, but it lowers the
                // header count, which must come to 10 for every frame.
                continue;
            }
            ASSERT_TRUE(Present(check.page)) << check.field;
            const quorvDetailsField& ours = Rows(check.page).at(check.row);
            EXPECT_TRUE(check.judge(ours.value->GetLabelText(), field->show))
                << check.field << ": " << ours.value->GetLabelText() << " vs " << field->show;
            EXPECT_EQ(long(m_panel->m_layerStart[check.page] + ours.offset), field->pos) << check.field;
            EXPECT_EQ(long(ours.length), field->size) << check.field;
            // Counts by page, so the totals below show that no row was passed over unnoticed.
            ++pages[check.page];
        }
        wxString tip;
        // Here the line feed follows each line, as the version 1 tool tip ends with one.
        for (const auto& [line, name] : flagLines)
            tip << line << ": " << (Flag(frame, std::string("ptp.flags.") + name) ? "true" : "false") << "\n";
        EXPECT_EQ(ToolTip(QUORV_PAGE_PTP_V1, 9), tip);
    }
    // Every page's every row was compared.
    EXPECT_EQ(pages[QUORV_PAGE_PTP_V1], 10 * frames.size());
    // Six of the eight frames have this body: the Sync and the Delay_Req of the first loop, the
    // three Syncs with other flags and the Delay_Req with 16 letters. That makes 24 * 6 = 144
    // comparisons.
    EXPECT_EQ(pages[QUORV_PAGE_V1_EVENT], 24u * 6);
    EXPECT_EQ(pages[QUORV_PAGE_V1_FOLLOW_UP], 3u);
    EXPECT_EQ(pages[QUORV_PAGE_V1_DELAY_RESP], 6u);
}

// A picture for a human look: the version 2 "PTP" page with the flags tool tip up, brought by the
// real pointer held over the value.
TEST_F(PtpPagesTest, FlagsToolTipScreenshot)
{
    wxToolTip::Enable(true);
    // In milliseconds; the pointer has to rest on the label that long before a tip opens.
    wxToolTip::SetDelay(200);
    // Flag octet 1 gets its six named flags and octet 0 only some of its own, so the picture has
    // both "true" and "false" lines.
    Bytes frame = AnnounceFrame(0x3F);
    frame[PTP_AT + 6] = 0x06;
    Show(Dissected(frame));
    m_panel->m_notebook->SetSelection(
        size_t(m_panel->m_notebook->FindPage(m_panel->m_pages[QUORV_PAGE_PTP])));
    m_frame->Raise();
    quorvLabel* flags = Rows(QUORV_PAGE_PTP).at(6).value;
    ASSERT_TRUE(PumpUntil([flags] { return flags->IsShownOnScreen(); })) << "the flags row on screen";
    ASSERT_TRUE(PumpUntilSettled()) << "the page to be laid out and painted";
    const wxRect value = flags->GetScreenRect();
    // A row outside the visible part of the page has a screen position too, but the pointer would
    // meet something else there and no tip would open.
    ASSERT_TRUE(m_panel->m_pages[QUORV_PAGE_PTP]->GetScreenRect().Contains(value))
        << "the row is scrolled away";
    // The tool tip opens below the pointer; compare that area without and with it.
    const wxRect below(value.x, value.GetBottom() + 2, 260, 230);
    const wxString dir = QUORV_SHOT_DIR;
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // Parks the pointer in the corner of the raw data grid, away from the flags row, so that the
    // first picture can be taken without a tip.
    ASSERT_TRUE(
        quorvtest::MovePointer(m_panel->m_rawDataGrid->GetScreenRect().GetBottomRight() - wxPoint(20, 20)));
    // A tip left from where the pointer was closes, and one for where it is would open, only after
    // the toolkit's own delays: nothing marks that the area has no tip to come.
    PumpFor(800);
    const wxImage without = quorvtest::ShootScreen(below, dir + "/ptp_flags_no_tip.png");
    ASSERT_TRUE(without.IsOk());
    // Counts the pixels that differ in red or green from the picture without a tip. Both pictures
    // are taken of the same rectangle, so the coordinates agree. A picture that failed counts as 0
    // and is tried again.
    const auto changedPixels = [&without](const wxImage& with)
    {
        size_t changed = 0;
        for (int y = 0; with.IsOk() && y < with.GetHeight(); ++y)
            for (int x = 0; x < with.GetWidth(); ++x)
                changed += with.GetRed(x, y) != without.GetRed(x, y) ||
                           with.GetGreen(x, y) != without.GetGreen(x, y);
        return changed;
    };
    // On a busy machine the tool tip may take its time: hold the pointer still, and only if no
    // tip came, nudge it, at most twice, each nudge told. The area is looked at every 100 ms (a
    // screenshot each time) until the tip has come.
    const int maxNudges = 2;
    size_t changed = 0;
    bool shown = false;
    // Up to three rounds of at most five seconds each: the first with the pointer still, then two
    // nudges. Each nudge aims one pixel further right, because moving the pointer to where it
    // already is would cause no motion.
    for (int nudges = 0; nudges <= maxNudges && !shown; ++nudges)
    {
        if (nudges > 0)
            std::cout << "[ retry    ] no tool tip under the pointer: nudge " << nudges << " of " << maxNudges
                      << "\n";
        ASSERT_TRUE(quorvtest::MovePointer(value.GetPosition() +
                                           wxPoint(value.width / 2 + nudges, value.height / 2)));
        wxLongLong looked = wxGetLocalTimeMillis();
        shown = PumpUntil(
            [&]
            {
                // PumpUntil() may ask far more often than this, and a screenshot at each call
                // would keep the machine from drawing the tip.
                if (wxGetLocalTimeMillis() - looked < 100)
                    return false;
                looked = wxGetLocalTimeMillis();
                changed = changedPixels(quorvtest::ShootScreen(below, dir + "/ptp_flags_tip_area.png"));
                // The area has 260 * 230 = 59800 pixels. Asking for more than 2000 changed ones,
                // about 3 percent, leaves out small changes such as a blinking cursor.
                return changed > 2000;
            },
            5000);
    }
    EXPECT_TRUE(shown) << "the tool tip under the pointer (" << changed << " pixels changed)";
    const wxRect panel = m_panel->GetScreenRect();
    EXPECT_TRUE(quorvtest::ShootScreen(panel, dir + "/ptp_flags_tooltip.png").IsOk());
    EXPECT_EQ(ToolTip(QUORV_PAGE_PTP, 6).BeforeFirst('\n'), "Security: false");
}

// The notebook under 300 pixels tall, as in the main window's default layout: the longer layer
// pages do not fit and must scroll.
class ShortPtpPagesTest : public PtpPagesTest
{
protected:
    void SetUp() override
    {
        PtpPagesTest::SetUp();
        // The pages get half of the panel's height.
        quorvNotebook* notebook = m_panel->m_notebook;
        // Since the notebook gets half of the height, the frame must change by twice the
        // difference: a notebook of 400 pixels needs 2 * (280 - 400) = -240.
        const int height = m_frame->GetSize().y + 2 * (280 - notebook->GetSize().y);
        m_frame->SetSize(40, 40, 1300, height);
        m_frame->Layout();
        // Some pixels either way are allowed, as borders and rounding keep the split from being
        // exact.
        ASSERT_TRUE(PumpUntil([notebook] { return std::abs(notebook->GetSize().y - 280) < 10; }))
            << "waited for a notebook of 280 pixels, not " << notebook->GetSize().y;
        ASSERT_TRUE(PumpUntilSettled()) << "the resized frame to be laid out";
    }

    // Brings the page to the front and waits until it is drawn.
    void Select(quorvDetailsPage page)
    {
        // The assertions here leave only this function, not the test that calls it; they do mark
        // the test as failed.
        const int index = m_panel->m_notebook->FindPage(m_panel->m_pages[page]);
        ASSERT_NE(index, wxNOT_FOUND) << "page " << int(page);
        m_panel->m_notebook->SetSelection(size_t(index));
        quorvScrolled* window = m_panel->m_pages[page];
        ASSERT_TRUE(PumpUntil([window] { return window->IsShownOnScreen(); })) << "the page on screen";
        ASSERT_TRUE(PumpUntilSettled()) << "the page to be drawn";
    }

    // The first row that overlaps the one above it, is lower than its text or is out of place
    // beside its caption; empty when every row has a band of its own, in row order.
    std::string Overlap(quorvDetailsPage page) const
    {
        // Starts at the lowest possible number because the first row may have a negative position
        // when the page is scrolled down.
        int bottom = std::numeric_limits<int>::min();
        for (const quorvDetailsField& row : Rows(page))
        {
            const wxRect caption = row.caption->GetRect();
            const wxRect value = row.value->GetRect();
            const std::string name = Lower(row.caption->GetLabelText());
            if (caption.y < bottom)
                return name + " over the row above";
            // Measured with the label's font as it is now, whatever size GTK last reported.
            if (caption.height < row.caption->GetTextExtent(row.caption->GetLabelText()).y)
                return name + " lower than its text";
            // The middle of the value must lie within the caption's height. The two labels may
            // differ in height, so their tops are not compared.
            if (value.y + value.height / 2 < caption.y || value.y + value.height / 2 > caption.GetBottom())
                return name + " beside a value of another height";
            bottom = caption.GetBottom();
        }
        return {};
    }

    // Button 5 turns the wheel down and button 4 turns it up, as X11 numbers them.
    bool WheelUntil(quorvDetailsPage page, int button, const std::function<bool()>& done)
    {
        return quorvtest::WheelUntil(m_panel->m_pages[page], button, done);
    }

    // Scrolling moves the labels themselves, so their positions are relative to the visible part:
    // a row scrolled off the top has a negative y. The whole caption has to be inside.
    bool InView(quorvDetailsPage page, size_t row) const
    {
        const wxRect r = Rows(page).at(row).caption->GetRect();
        return r.y >= 0 && r.GetBottom() < m_panel->m_pages[page]->GetClientSize().y;
    }
};

// A page whose rows do not fit shows a scroll bar, and the wheel brings its last row into view;
// no row is drawn over another.
TEST_F(ShortPtpPagesTest, LongPagesScrollInAShortPane)
{
    struct Case
    {
        const char* name;
        std::function<quorvMsg*()> message;
        quorvDetailsPage page;
    };
    // Gives the first message of that type that also has a version 2 header. It uses the fixture's
    // Dissected() and not this class's own, which would fail the test on a status other than 1.
    // Null when the capture has no such message; the loop below asserts against that.
    const auto fromCapture = [this](const char* file, int messageType) -> quorvMsg*
    {
        const quorvtest::PcapCapture capture =
            quorvtest::ReadCapture(std::string(QUORV_TEST_DATA "/captures/") + file + ".pcap");
        for (const quorvtest::PcapRecord& record : capture.records)
        {
            quorvMsg* message = DetailsPanelTest::Dissected(record.bytes);
            if (message->GetMessageType() == messageType && message->GetPtpHeader())
                return message;
        }
        return nullptr;
    };
    const std::vector<Case> cases = {
        {"Announce page", [this] { return Dissected(AnnounceFrame()); }, QUORV_PAGE_ANNOUNCE},
        {"PTP page", [this] { return Dissected(AnnounceFrame()); }, QUORV_PAGE_PTP},
        {"Announce of g1", [&] { return fromCapture("g1_mgmt_udp4", 11); }, QUORV_PAGE_ANNOUNCE},
        {"version 1 Sync", [this] { return Dissected(V1Frame(ETHERTYPE_IPV4, 0)); }, QUORV_PAGE_V1_EVENT},
    };
    // Each page as shown at first, and after a switch from the small font to the normal one, as the
    // main window makes when it is widened past 1400 pixels: the rows grow, their page stays.
    for (bool switched : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(switched ? "after the switch to the normal font" : "as first shown");
            quorvMsg* message = c.message();
            ASSERT_NE(message, nullptr);
            // Set before the message is shown, so that in the second round the rows are first laid
            // out small. The switch to the normal font follows when the page is already up, and
            // its rows then have to grow in place. In the first round both calls ask for the
            // normal font.
            m_panel->SetSmallFont(switched);
            Show(message);
            Select(c.page);
            m_panel->SetSmallFont(false);
            ASSERT_TRUE(PumpUntilSettled()) << "the font switch to be laid out";
            quorvScrolled* page = m_panel->m_pages[c.page];
            const size_t last = Rows(c.page).size() - 1;
            // A virtual area taller than the client area is what makes the page scrollable. The
            // rows are checked in the same wait, because the new sizes may take a few events to
            // arrive.
            EXPECT_TRUE(PumpUntil(
                [&]
                { return Overlap(c.page).empty() && page->GetVirtualSize().y > page->GetClientSize().y; }))
                << "waited for rows in bands of their own, in an area taller than the page: "
                << Overlap(c.page);
            EXPECT_TRUE(PumpUntil([page] { return quorvtest::VerticalScrollbarShown(page); }, 2000))
                << "waited for the vertical scroll bar";
            // The last row must be out of sight at first, otherwise the wheel check below would
            // pass without any scrolling.
            EXPECT_FALSE(InView(c.page, last));
            EXPECT_TRUE(WheelUntil(c.page, 5, [&] { return InView(c.page, last); }))
                << "waited for the wheel to bring the last row into view";
            EXPECT_GT(page->GetViewStart().y, 0);
            EXPECT_EQ(Overlap(c.page), "");
            // The rows fit sideways: nothing to scroll that way.
            EXPECT_LE(page->GetVirtualSize().x, page->GetClientSize().x);
            // The case's place in the list gives the second number, so the eight pictures get
            // names of their own.
            Shoot(m_panel, wxString::Format("short_pane_%d_%d.png", int(switched), int(&c - cases.data())));
            // Back to the top for the next case, which may show the same page.
            page->Scroll(0, 0);
        }
}

// The header page scrolled down and another message shown: the rows whose captions change with the
// version byte are laid out again where they belong, not where they were before scrolling.
TEST_F(ShortPtpPagesTest, HeaderRowsKeepTheirPlacesAfterScrolling)
{
    // These frames differ only in their version byte, so any movement of the rows comes from the
    // renamed captions.
    const auto version = [](uint8_t byte)
    {
        Bytes frame = AnnounceFrame();
        frame[PTP_AT + 1] = byte;
        return frame;
    };
    Show(Dissected(version(0x12)));
    Select(QUORV_PAGE_PTP);
    ASSERT_TRUE(PumpUntil([this] { return InView(QUORV_PAGE_PTP, 0); }));
    // Where each row lies in the page's whole area.
    quorvScrolled* page = m_panel->m_pages[QUORV_PAGE_PTP];
    // Label positions shift with scrolling. Converted to the page's whole area they no longer
    // depend on it and can be compared at any scroll position.
    const auto places = [this, page]
    {
        std::vector<int> tops;
        for (const quorvDetailsField& row : Rows(QUORV_PAGE_PTP))
            tops.push_back(page->CalcUnscrolledPosition(row.caption->GetPosition()).y);
        return tops;
    };
    // Taken while the first row is in view, and the standard for every later message: the captions
    // change, but the rows' heights and order must not.
    const std::vector<int> expected = places();
    ASSERT_EQ(Overlap(QUORV_PAGE_PTP), "");
    const size_t last = Rows(QUORV_PAGE_PTP).size() - 1;
    // Five messages, the captions changing with every one.
    for (uint8_t byte : {0x02, 0x12, 0x02, 0x12, 0x02})
    {
        SCOPED_TRACE(int(byte));
        // Scrolled to the end again in each round, in case showing the last message moved the
        // page. The new layout must happen while the page is scrolled, since rows placed by
        // visible instead of whole-area coordinates would only then be off.
        ASSERT_TRUE(WheelUntil(QUORV_PAGE_PTP, 5, [&] { return InView(QUORV_PAGE_PTP, last); }))
            << "waited for the wheel to bring the last row into view";
        Show(Dissected(version(byte)));
        ASSERT_TRUE(PumpUntilSettled()) << "the new message's page to be laid out";
        EXPECT_EQ(Caption(QUORV_PAGE_PTP, 0), byte == 0x02 ? "Transport Specific:" : "Major SdoId:");
        EXPECT_EQ(places(), expected);
        EXPECT_EQ(Overlap(QUORV_PAGE_PTP), "");
    }
    Shoot(m_panel, "ptp_rows_after_scrolling.png");
    // Back up by the wheel: rows that had drifted would now overlap or leave the first one out of
    // reach.
    EXPECT_TRUE(WheelUntil(QUORV_PAGE_PTP, 4, [&] { return InView(QUORV_PAGE_PTP, 0); }))
        << "waited for the wheel to bring the first row back";
    EXPECT_EQ(Overlap(QUORV_PAGE_PTP), "");
}
