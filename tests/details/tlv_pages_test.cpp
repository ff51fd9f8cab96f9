// The Management and Signalling body pages and the TLV pages of the MANAGEMENT, unicast
// negotiation, path trace, alternate time offset and authentication TLVs: what each row shows,
// which bytes it marks, that nothing is read or marked past a TLV's value, and tshark's view of
// the same bytes.
#include "details/message_details_panel.h"

#include "core/base/model.h"
#include "core/pcap_read_util.h"
#include "core/ptp_frame.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_keys.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/texts/texts.h"
#include "core/wire/ethertypes.h"
#include "details/header_tlv_panel.h"
#include "details/details_panel_fixture.h"
#include "details/pdml.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using quorvtest::MovePointer;
using quorvtest::PtpFrame;
using quorvtest::PumpUntilSettled;
using quorvtest::PumpUntil;

namespace
{
// What a frame holds after messageLength: a reader that strays past a TLV finds these.
constexpr uint8_t STRAY = 0xEE;

using Bytes = std::vector<uint8_t>;

// A TLV before it is put into a frame. The length field is not stored: PtpFrame::Tlv gets the type
// and the value alone, and a cut value gives a TLV whose length matches the cut.
struct TlvInFrame
{
    uint16_t type;
    Bytes value;
};

// The layers up to and including the PTP header, left open so that the caller can add the body.
// Ethernet, IPv4 and UDP take 14 + 20 + 8 bytes, so the PTP message starts at frame byte 42; the
// tests count on that number.
PtpFrame Udp4(uint8_t messageType)
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp(320).PtpHeader(messageType, 0x1234, 0x02, 5);
    return f;
}

// Closes a frame begun with Udp4. The order matters: the stray bytes go in after EndPtp and before
// EndUdp, so they follow the end of the PTP message while still being part of the UDP payload.
// With stray 0 the frame ends with the last TLV's last byte, which the ICV helpers below depend
// on.
Bytes Finish(PtpFrame& f, const std::vector<TlvInFrame>& tlvs, size_t stray)
{
    for (const TlvInFrame& tlv : tlvs)
        f.Tlv(tlv.type, tlv.value);
    f.EndPtp();
    f.Bytes(Bytes(stray, STRAY));
    f.EndUdp();
    return f.Data();
}

// A Management message: all-ones or a given target, hops 3 and 2, the action byte.
Bytes Management(const std::vector<TlvInFrame>& tlvs, uint8_t actionByte = 0x02, size_t stray = 0,
                 bool allOnes = false)
{
    PtpFrame f = Udp4(0x0D);
    if (allOnes)
        f.Bytes(Bytes(8, 0xFF)).U16(0xFFFF);
    else
        f.PortIdentity(7, 9);
    // The hop counts differ on purpose in effect: 3 and 2 tell the two rows apart. With the ten
    // target bytes the body is 14 bytes long, so the first TLV starts at frame byte 42 + 34 + 14 =
    // 90.
    f.U8(3).U8(2).U8(actionByte).U8(0);
    return Finish(f, tlvs, stray);
}

// A Signaling message, whose body is just the ten bytes of the target port identity. The first TLV
// therefore starts at frame byte 42 + 34 + 10 = 86, four bytes earlier than in a Management
// message.
Bytes Signaling(const std::vector<TlvInFrame>& tlvs, size_t stray = 0)
{
    PtpFrame f = Udp4(0x0C);
    f.PortIdentity(1, 0x0102);
    return Finish(f, tlvs, stray);
}

// Joins parts in the order given. Taking an initializer_list lets a call mix helper results with
// plain braced bytes, so a value can be written field by field.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Network byte order, high byte first: 0x2000 becomes 20 00.
Bytes Be16(uint16_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

// The length-prefixed text form of PTP: one count byte, then the characters with no terminator.
// "ptp4l" gives six bytes, 05 and the five letters. The count is cast to one byte, so text must
// not be longer than 255 characters.
Bytes Text(const std::string& text)
{
    Bytes out{uint8_t(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// A MANAGEMENT TLV value: managementId, then the dataField.
Bytes ManagementValue(uint16_t id, const Bytes& data)
{
    return Concat({Be16(id), data});
}

// Used wherever a test needs a clock identity; the pages show it as 0x001B19FFFE000001. Its bytes
// are not symmetric, so a reader that starts one byte off gives a different text.
const Bytes CLOCK_ID = {0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01};

// Twenty bytes of DEFAULT_DATA_SET, 22 with the managementId in front. Data byte n is TLV byte n +
// 6, after the four header bytes and the id: the clock identity at data byte 10 is marked from TLV
// byte 16.
Bytes DefaultDataSet()
{
    return Concat({{0x01, 0x00}, Be16(1), {128, 248, 0xFE}, Be16(0xFFFF), {128}, CLOCK_ID, {0, 0}});
}

// A data set of variable layout: the texts and the two addresses each carry their own length, so a
// changed length moves every field behind it. The parts are 2 + 11 + 2 + 6 + 8 + 4 + 6 + 4 + 4 + 6
// = 53 bytes. The truncation test indexes into this sum to alter single length bytes, so a change
// here must be carried over there.
Bytes ClockDescription()
{
    return Concat({{0x80, 0x00},
                   Text("IEEE 802.3"),
                   Be16(6),
                   {0x00, 0x1B, 0x19, 0x01, 0x02, 0x03},
                   Be16(1),
                   Be16(4),
                   {192, 0, 2, 1},
                   {0x00, 0x1B, 0x19, 0x00},
                   Text("ptp4l"),
                   Text("4.2"),
                   Text("lab"),
                   {0x00, 0x1B, 0x19, 0x00, 0x01, 0x00}});
}

// One row as it shows: caption, value text, and the bytes it marks ("-" when it marks none).
struct Row
{
    // Both pointers are borrowed from the page, which keeps its labels and reuses them for later
    // messages. A Row thus shows the current text, not the text at the time it was collected.
    quorvLabel* caption;
    quorvLabel* value;
};

// Every row of a TLV page that is shown, top to bottom.
std::vector<Row> ShownRows(quorvHeaderTlvPanel* p)
{
    std::vector<Row> rows;
// The row list takes one macro for each kind of entry. Groups and images are given empty macros,
// so that nothing but rows is collected.
#define QUORV_NO_GROUP(group, orientation)
// Pastes group and stem into the member names of the page, such as
// m_defaultDataSetClockIdentityCaption. A null caption is skipped. IsShown asks for the label's
// own flag and not for visibility on screen, so the rows of a page behind another tab are found
// too.
#define QUORV_ROW(group, stem, caption)                                                                      \
    if (p->m_##group##stem##Caption && p->m_##group##stem##Caption->IsShown())                               \
        rows.push_back({p->m_##group##stem##Caption, p->m_##group##stem##Value});
#define QUORV_NO_IMAGE(group, member)
    // QUORV_ROW is passed twice because the list knows two kinds of rows, which are treated alike
    // here. The rows come out in the order of that list.
    QUORV_HEADER_TLV_ROWS(QUORV_NO_GROUP, QUORV_ROW, QUORV_ROW, QUORV_NO_IMAGE)
#undef QUORV_NO_GROUP
#undef QUORV_ROW
#undef QUORV_NO_IMAGE
    return rows;
}
} // namespace

// Show hands a frame to the panel; Tabs, Page, Value and FieldOf then read the result straight
// from the labels and the field lists, without selecting a tab. Hover goes the way of the event
// handlers instead and yields the marked bytes, to be compared with FrameHex of the same frame.
class TlvPagesTest : public quorvtest::DetailsPanelTest
{
protected:
    // Taller than the others: the longest TLV pages show whole.
    TlvPagesTest() : DetailsPanelTest(760) {}

    void Show(const Bytes& frame)
    {
        // Kept together with the message, since FrameHex reads from here. A message given to the
        // panel without Show would leave the two out of step.
        m_frameBytes = frame;
        m_panel->SetMessage(Dissected(frame), false);
    }

    std::string Tabs() const
    {
        // Body pages come before TLV pages. A Management message over IPv4 has five body tabs, so
        // its first TLV is tab 5; the SelectTab calls rely on this.
        std::string out;
        for (size_t i = 0; i < m_panel->m_notebook->GetPageCount(); ++i)
            out += (i ? "|" : "") + m_panel->m_notebook->GetPageText(i).ToStdString();
        return out;
    }

    // The field of a label on TLV page `page`, or null when the row marks nothing.
    const quorvDetailsField* FieldOf(size_t page, const quorvLabel* label) const
    {
        // A caption and its value belong to one field, so either label finds it. The at() call
        // throws for a page that does not exist, which ends the test rather than reading past the
        // list.
        for (const quorvDetailsField& field : m_panel->m_tlvFields.at(page))
            if (field.caption == label || field.value == label)
                return &field;
        return nullptr;
    }

    // The rows shown on TLV page `page` as "Caption=Value@offset+length" (no "@" for a row that
    // marks nothing), joined by "|". Every marked row must lie in the TLV.
    std::string Page(size_t page) const
    {
        quorvHeaderTlvPanel* panel = m_panel->m_tlvPanels.at(page);
        std::string out;
        for (const Row& row : ShownRows(panel))
        {
            // The captions bring their own colon, which is why the expected strings contain ":=".
            // A row reads for instance "Two Step:=true@6+1".
            out += (out.empty() ? "" : "|") + row.caption->GetLabelText().ToStdString() + "=" +
                   row.value->GetLabelText().ToStdString();
            // Offsets count from the first byte of the TLV's type field, so the value begins at 4.
            if (const quorvDetailsField* field = FieldOf(page, row.value))
                out += "@" + std::to_string(field->offset) + "+" + std::to_string(field->length);
        }
        return out;
    }

    // The value text of the row with this caption (the n-th such) on TLV page `page`.
    std::string Value(size_t page, const std::string& caption, size_t n = 0) const
    {
        // The counter goes down only when the caption matches, because && evaluates n-- last. With
        // n = 1 the first match is passed over and the second is returned.
        for (const Row& row : ShownRows(m_panel->m_tlvPanels.at(page)))
            if (row.caption->GetLabelText() == caption && n-- == 0)
                return row.value->GetLabelText().ToStdString();
        // Differs from "-", the text of a row that is shown without a value, so a missing row and
        // an empty one cannot be mixed up.
        return "<no row>";
    }

    // Moves a motion over label through the panel's handlers; returns the frame bytes marked.
    wxString Hover(quorvLabel* label)
    {
        // Cleared first, so that the wait below ends on this hover's marks and not on those of an
        // earlier one.
        m_panel->m_selectedRawData.clear();
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetEventObject(label);
        motion.SetId(label->GetId());
        label->GetEventHandler()->ProcessEvent(motion);
        // The handlers do not mark at once: the marks come with later events, so the loop has to
        // run before the result can be read.
        EXPECT_TRUE(PumpUntil([this] { return !m_panel->m_selectedRawData.empty(); }))
            << "the hovered label to mark frame bytes";
        return m_panel->m_selectedRawData;
    }

    // Lower-case digits, two for each byte and no separators, the form in which the panel holds
    // its selected raw data. A range beyond the frame throws from at() instead of giving a shorter
    // string.
    wxString FrameHex(size_t start, size_t length) const
    {
        wxString out;
        for (size_t i = start; i < start + length; ++i)
            out += wxString::Format("%02x", m_frameBytes.at(i));
        return out;
    }

    // The index counts the body tabs too: TLV page i of a Management message over IPv4 is tab 5 +
    // i.
    void SelectTab(size_t index) { m_panel->m_notebook->SetSelection(index); }

    // The frame handed to the latest Show, strays included.
    Bytes m_frameBytes;
};

// Goes through the rows of both body pages by their place in the page's field list, so a row added
// or moved there changes the indices used here.
TEST_F(TlvPagesTest, ManagementAndSignallingBodyPages)
{
    struct Case
    {
        const char* name;
        // The action is the low four bits; the high four are reserved and must not change the name
        // shown.
        uint8_t actionByte;
        bool allOnes;
        const char* clock;
        const char* port;
        const char* action;
    };
    // The helper's target PortIdentity(7, 9) reads as a clock identity ending in 07 and port 9.
    // The byte 0x27 has low bits 7, a value without a name, and so shows as "Unknown (7)" and not
    // as 39. With all ones the port 0xFFFF must show as 65535, unsigned.
    const Case cases[] = {
        {"GET", 0x00, false, "0x020000FFFE0A0B07", "9", "Get (0)"},
        {"reserved nibble and action 7", 0x27, false, "0x020000FFFE0A0B07", "9", "Unknown (7)"},
        {"to all clocks and ports", 0x02, true, "0xFFFFFFFFFFFFFFFF", "65535", "Response (2)"},
    };
    // Taken once, before a message is shown: the list and its labels stay the same from message to
    // message, and their texts change in place.
    const std::vector<quorvDetailsField>& rows = m_panel->m_pageFields[QUORV_PAGE_MANAGEMENT];
    ASSERT_EQ(rows.size(), 5u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A MANAGEMENT TLV with just an id is enough here, as the checks concern the tabs and the
        // message body.
        Show(Management({{0x0001, ManagementValue(0x2000, {})}}, c.actionByte, 0, c.allOnes));
        EXPECT_EQ(Tabs(), "Ethernet II|IPv4|UDP|PTP|Management|Management TLV");
        EXPECT_EQ(rows[0].value->GetLabelText(), c.clock);
        EXPECT_EQ(rows[1].value->GetLabelText(), c.port);
        EXPECT_EQ(rows[2].value->GetLabelText(), "3");
        EXPECT_EQ(rows[3].value->GetLabelText(), "2");
        EXPECT_EQ(rows[4].value->GetLabelText(), c.action);
    }
    // The body starts 34 bytes into the PTP message (h = 42 here): the action byte is h + 46.
    SelectTab(4);
    // 46 is made of 34 header bytes, 10 target bytes and 2 hop counts. The mark is the whole byte,
    // although the row shows its low half.
    EXPECT_EQ(Hover(rows[4].caption), FrameHex(42 + 46, 1));

    const std::vector<quorvDetailsField>& signalling = m_panel->m_pageFields[QUORV_PAGE_SIGNALLING];
    ASSERT_EQ(signalling.size(), 2u);
    Show(Signaling({{0x0008, CLOCK_ID}}));
    // The same tab place now holds the Signalling page, so tab 4 is again the last body page.
    EXPECT_EQ(Tabs(), "Ethernet II|IPv4|UDP|PTP|Signalling|PathTrace TLV");
    EXPECT_EQ(signalling[0].value->GetLabelText(), "0x020000FFFE0A0B01");
    // 258 is 0x0102: with two different bytes, a swapped order would show as 513.
    EXPECT_EQ(signalling[1].value->GetLabelText(), "258");
    SelectTab(4);
    // The port number follows the eight bytes of the clock identity, 34 + 8 = 42 bytes into the
    // PTP message.
    EXPECT_EQ(Hover(signalling[1].value), FrameHex(42 + 42, 2));

    // A Signaling message with a monitoring request is shown as type 6: no Signalling page.
    Show(Signaling({{0x21FE, {0x00, 0x00}}}));
    EXPECT_EQ(Tabs(), "Ethernet II|IPv4|UDP|PTP|MonReq TLV");
}

// The two rows of every TLV page, and the "Value:" row of types without rows of their own.
TEST_F(TlvPagesTest, HeaderRowsAndRawValue)
{
    // Two TLVs in one message: the first is decoded, the second has a type without a name and
    // falls back to the raw row. The 0x2004 is a TLV type here, not the managementId of the same
    // number used further down.
    Show(Management({{0x0001, ManagementValue(0x2000, {})}, {0x2004, {0x01, 0xAB, 0xFF}}}));
    EXPECT_EQ(Tabs(), "Ethernet II|IPv4|UDP|PTP|Management|Management TLV|Unknown TLV");
    EXPECT_EQ(Page(0), "Type:=Management (0x0001)@0+2|Length:=2 bytes@2+2|"
                       "Management ID:=Default Data Set (Response)@4+2");
    EXPECT_EQ(Page(1), "Type:=Unknown (0x2004)@0+2|Length:=3 bytes@2+2|Value:=0x01ABFF@4+3");

    Show(Management(
        {{0x0002, {0x00, 0x01, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00}}, {0x2004, {}}, {0x2004, {0x5A}}}));
    EXPECT_EQ(Tabs(), "Ethernet II|IPv4|UDP|PTP|Management|ErrStat TLV|Unknown TLV|Unknown TLV");
    // A type can have a name and still no rows of its own; its value is then shown whole, from TLV
    // byte 4 on.
    EXPECT_EQ(Page(0), "Type:=Management Error Status (0x0002)@0+2|Length:=8 bytes@2+2|"
                       "Value:=0x0001000020000000@4+8");
    // Length 0: the reused page shows nothing but its two rows.
    EXPECT_EQ(Page(1), "Type:=Unknown (0x2004)@0+2|Length:=0 bytes@2+2");
    // A length of one takes the singular, "1 byte".
    EXPECT_EQ(Page(2), "Type:=Unknown (0x2004)@0+2|Length:=1 byte@2+2|Value:=0x5A@4+1");

    // Pointing at "Length:" of the second page marks its two bytes in the frame.
    SelectTab(6);
    const size_t second = m_panel->m_tlvStarts.at(1);
    // The next TLV starts right after the header and value of the one before, 4 + 8 bytes on.
    EXPECT_EQ(second, m_panel->m_tlvStarts.at(0) + 4 + 8);
    EXPECT_EQ(Hover(m_panel->m_tlvPanels[1]->m_tlvHeaderLengthValue), FrameHex(second + 2, 2));
}

// Each case compares the page as one string, which covers the texts, the marks, the order of the
// rows and the absence of further ones. The offsets in it start at 4 with the managementId and at
// 6 with the data.
TEST_F(TlvPagesTest, ManagementTlvRows)
{
    struct Case
    {
        const char* name;
        Bytes value;
        std::string page; // the rows after "Type:" and "Length:"
    };
    // Longer than the 128 characters the row shows, yet still within the one length byte.
    const std::string text200(200, 'x');
    // Flags share a byte: 0x0C sets bits 2 and 3, hence a valid UTC offset and the PTP timescale,
    // all marked @8+1. 0xFD is a signed -3, and of the version byte 0x12 the low half counts.
    // Marks include length bytes: "IEEE 802.3" is 1 + 10 bytes, so @8+11. The mark follows the
    // stated length and not the visible text: text that stops at a zero byte after "ab" still
    // marks six bytes, and 200 characters cut to 128 mark 201.
    const Case cases[] = {
        {"DEFAULT_DATA_SET response", ManagementValue(0x2000, DefaultDataSet()),
         "Management ID:=Default Data Set (Response)@4+2|Two Step:=true@6+1|Slave Only:=false@6+1|"
         "Reserved:=0@7+1|Number Ports:=1@8+2|Priority 1:=128@10+1|Clock Class:=248@11+1|"
         "Clock Accuracy:=Unknown@12+1|Clock Variance:=65535@13+2|Priority 2:=128@15+1|"
         "Clock Identity:=0x001B19FFFE000001@16+8|Domain Number:=0@24+1|Reserved:=0@25+1"},
        {"CURRENT_DATA_SET", ManagementValue(0x2001, Concat({Be16(2), Bytes(8, 0), Bytes(8, 0)})),
         "Management ID:=Current Data Set (Response)@4+2|Steps Removed:=2@6+2|"
         "Offset From Master:=0.000 ns@8+8|Mean Path Delay:=0.000 ns@16+8"},
        {"PARENT_DATA_SET",
         ManagementValue(0x2002, Concat({CLOCK_ID,
                                         Be16(1),
                                         {0x01, 0x00},
                                         Be16(0xFFFF),
                                         {0xFF, 0xFF, 0xFF, 0xFE},
                                         {128, 6, 0x21},
                                         Be16(0x4E5D),
                                         {127},
                                         CLOCK_ID})),
         "Management ID:=Parent Data Set (Response)@4+2|Parent Port Identity:=0x001B19FFFE000001:00001@6+10|"
         "Parent Stats:=true@16+1|Reserved:=0@17+1|Obs. Parent Offset Scaled Log Variance:=65535@18+2|"
         "Obs. Parent Clock Phase Change Rate:=-2@20+4|Grandmaster Priority 1:=128@24+1|"
         "Grandmaster Clock Class:=6@25+1|Grandmaster Clock Accuracy:=Within 100 ns@26+1|"
         "Grandmaster Clock Variance:=20061@27+2|Grandmaster Priority 2:=127@29+1|"
         "Grandmaster Identity:=0x001B19FFFE000001@30+8"},
        {"TIME_PROPERTIES_DATA_SET flags 0x0C", ManagementValue(0x2003, {0x00, 37, 0x0C, 0xA0}),
         "Management ID:=Time Properties Data Set (Response)@4+2|Current UTC Offset (sec):=37@6+2|"
         "Leap Indicator 61:=false@8+1|Leap Indicator 59:=false@8+1|Current UTC Offset Valid:=true@8+1|"
         "Timescale:=PTP@8+1|Time Traceable:=false@8+1|Frequency Traceable:=false@8+1|"
         "Time Source:=Internal Oscillator@9+1"},
        {"PORT_DATA_SET 0xFD and version byte 0x12",
         ManagementValue(0x2004,
                         Concat({CLOCK_ID, Be16(1), {9, 0xFD}, Bytes(8, 0), {1, 3, 0xFF, 2, 0, 0x12}})),
         "Management ID:=Port Data Set (Response)@4+2|Port Identity:=0x001B19FFFE000001:00001@6+10|"
         "Port State:=Slave@16+1|Log Min. Delay Req. Interval:=-3@17+1|Peer Mean Path Delay:=0.000 ns@18+8|"
         "Log Announce Interval:=1@26+1|Announce Receipt Timeout:=3@27+1|Log Sync Interval:=-1@28+1|"
         "Delay Mechanism:=P2P@29+1|Log Min. Peer Delay Req. Interval:=0@30+1|Version:=2@31+1"},
        {"CLOCK_DESCRIPTION", ManagementValue(0x0001, ClockDescription()),
         "Management ID:=Clock Description (Response)@4+2|Clock Type:=Ordinary Clock@6+2|"
         "Physical Layer Protocol:=IEEE 802.3@8+11|Physical Address:=0x001B19010203@19+8|"
         "Protocol Address:=192.0.2.1 (IPv4)@27+8|Manufacturer Identity:=0x001B19@35+3|Reserved:=0x00@38+1|"
         "Product Description:=ptp4l@39+6|Revision Data:=4.2@45+4|User Description:=lab@49+4|"
         "Profile Identity:=0x001B19000100@53+6"},
        {"USER_DESCRIPTION with a zero byte", ManagementValue(0x0002, {5, 'a', 'b', 0, 'c', 'd'}),
         "Management ID:=User Description (Response)@4+2|User Description:=ab@6+6"},
        {"text length byte 200", ManagementValue(0x0002, Text(text200)),
         "Management ID:=User Description (Response)@4+2|User Description:=" + std::string(128, 'x') +
             "@6+201"},
        {"PRIORITY1", ManagementValue(0x2005, {0x80, 0x00}),
         "Management ID:=Priority 1 (Response)@4+2|Value:=0x8000@6+2"},
        {"empty dataField", ManagementValue(0x2000, {}), "Management ID:=Default Data Set (Response)@4+2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(Management({{0x0001, c.value}}));
        // The plural always fits, as each value in the table holds at least the two id bytes. The
        // closing "|" is right for the same reason: at least the Management ID row follows.
        const std::string header =
            "Type:=Management (0x0001)@0+2|Length:=" + std::to_string(c.value.size()) + " bytes@2+2|";
        EXPECT_EQ(Page(0), header + c.page);
    }
    // Pointing at "Clock Identity:" of a DEFAULT_DATA_SET marks TLV bytes 16 to 23.
    Show(Management({{0x0001, ManagementValue(0x2000, DefaultDataSet())}}));
    SelectTab(5);
    // The hovered label is the caption, which marks the same bytes as its value. 16 is 4 header
    // bytes, 2 id bytes and the 10 data bytes before the identity.
    EXPECT_EQ(Hover(m_panel->m_tlvPanels[0]->m_defaultDataSetClockIdentityCaption),
              FrameHex(m_panel->m_tlvStarts[0] + 16, 8));
    // Without management fields the id shows alone.
    Show(Signaling({{0x0001, ManagementValue(0x2000, {})}}));
    EXPECT_EQ(Value(0, "Management ID:"), "Default Data Set");
}

// These TLVs have no managementId, so their own fields start directly at TLV byte 4.
TEST_F(TlvPagesTest, NegotiationPathAndTimeOffsetRows)
{
    const Bytes name12 = Text("ABCDEFGHIJKL");
    struct Case
    {
        const char* name;
        TlvInFrame tlv;
        const char* page; // the rows after "Type:" and "Length:"
    };
    // Half a clock identity: too short for a row of its own, so it has to appear as raw value.
    const Bytes four = {0xCA, 0xFE, 0xBA, 0xBE};
    // Six identities, of which the last has different bytes. The page has rows for five, and the
    // different bytes show that it is the sixth that is left over.
    const Bytes ids6 = Concat({CLOCK_ID, CLOCK_ID, CLOCK_ID, CLOCK_ID, CLOCK_ID, {1, 2, 3, 4, 5, 6, 7, 8}});
    // In the negotiation TLVs the first byte holds two fields: 0xB0 is message type 0xB, Announce,
    // with reserved bits 0, while 0x93 is type 9 with reserved bits 3. 0xFD is a signed period of
    // -3, and 0x012C is 300 seconds. In PATH_TRACE the identities lie eight bytes apart from 4 on;
    // what is left after two of them starts at 4 + 16 = 20, and what is left after five at 4 + 40
    // = 44.
    const Case cases[] = {
        {"REQUEST for Announce",
         {0x0004, {0xB0, 0xFD, 0x00, 0x00, 0x00, 0x3C}},
         "Reserved:=0@4+1|Message Type:=Announce@4+1|Log Message Period:=-3@5+1|Duration (sec):=60@6+4"},
        {"GRANT with renewal",
         {0x0005, {0x93, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x05, 0x01}},
         "Reserved:=3@4+1|Message Type:=Delay Resp.@4+1|Log Message Period:=0@5+1|Duration (sec):=300@6+4|"
         "Reserved:=5@10+1|Renewal Invited:=true@11+1"},
        {"CANCEL", {0x0006, {0x00, 0x07}}, "Reserved:=0@4+1|Message Type:=Sync@4+1|Reserved:=7@5+1"},
        {"ACKNOWLEDGE_CANCEL",
         {0x0007, {0x00, 0x07}},
         "Reserved:=0@4+1|Message Type:=Sync@4+1|Reserved:=7@5+1"},
        {"PATH_TRACE 0", {0x0008, {}}, ""},
        {"PATH_TRACE 16",
         {0x0008, Concat({CLOCK_ID, CLOCK_ID})},
         "Clock ID 1:=0x001B19FFFE000001@4+8|Clock ID 2:=0x001B19FFFE000001@12+8"},
        {"PATH_TRACE 20",
         {0x0008, Concat({CLOCK_ID, CLOCK_ID, four})},
         "Clock ID 1:=0x001B19FFFE000001@4+8|Clock ID 2:=0x001B19FFFE000001@12+8|Value:=0xCAFEBABE@20+4"},
        {"PATH_TRACE 48",
         {0x0008, ids6},
         "Clock ID 1:=0x001B19FFFE000001@4+8|Clock ID 2:=0x001B19FFFE000001@12+8|"
         "Clock ID 3:=0x001B19FFFE000001@20+8|Clock ID 4:=0x001B19FFFE000001@28+8|"
         "Clock ID 5:=0x001B19FFFE000001@36+8|Value:=0x0102030405060708@44+8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(Signaling({c.tlv}));
        const std::string page = Page(0);
        // Finds the end of the "Length:" row. A page with the two header rows alone has no "|"
        // after it, and the search gives npos; that is the empty PATH_TRACE, compared with an
        // empty string.
        const size_t rows = page.find('|', page.find("Length:"));
        EXPECT_EQ(rows == std::string::npos ? "" : page.substr(rows + 1), c.page);
    }

    // ALTERNATE_TIME_OFFSET_INDICATOR: signed offsets, the jump time and the display name.
    const Bytes fixed = Concat(
        {{7}, {0xFF, 0xFF, 0xF1, 0xF0}, {0x00, 0x00, 0x0E, 0x10}, {0x00, 0x00, 0x65, 0x53, 0xF1, 0x00}});
    // The fixed part is 1 + 4 + 4 + 6 = 15 bytes. 0xFFFFF1F0 is -3600 as a signed number, 0x0E10
    // is 3600, and the six-byte time 0x6553F100 is 1700000000 seconds.
    Show(Signaling({{0x0009, Concat({fixed, name12})}}));
    EXPECT_EQ(Value(0, "Type:"), "Alternative Time Offset Indicator (0x0009)");
    EXPECT_EQ(Value(0, "Key Field:"), "7");
    EXPECT_EQ(Value(0, "Current Offset (sec):"), "-3600");
    EXPECT_EQ(Value(0, "Jump Seconds:"), "3600");
    // Compared at its two ends, the seconds and the timescale; the date text between them is left
    // unchecked.
    const std::string jump = Value(0, "Time Of Next Jump:");
    // The timescale of a message without a device is "ARB".
    EXPECT_EQ(jump.substr(0, 12), "1700000000 (");
    EXPECT_EQ(jump.substr(jump.size() - 5), " ARB)");
    // Ten characters are shown at most, followed by the length the TLV states.
    EXPECT_EQ(Value(0, "Display Name:"), "ABCDEFGHIJ (Length: 12)");
    const quorvDetailsField* field =
        FieldOf(0, m_panel->m_tlvPanels[0]->m_alternateTimeOffsetDisplayNameValue);
    ASSERT_NE(field, nullptr);
    // The name starts after 4 header bytes and the 15 fixed ones, with its length byte.
    EXPECT_EQ(field->offset, 19u);
    // One length byte and twelve characters: the mark covers the full name although the row shows
    // ten letters of it.
    EXPECT_EQ(field->length, 13);
    Show(Signaling({{0x0009, Concat({fixed, {0}})}}));
    EXPECT_EQ(Value(0, "Display Name:"), "None");
    field = FieldOf(0, m_panel->m_tlvPanels[0]->m_alternateTimeOffsetDisplayNameValue);
    ASSERT_NE(field, nullptr);
    // An empty name still has its length byte, and that byte is marked.
    EXPECT_EQ(field->length, 1);
}

namespace
{
// The test key that the authentication fixture stores for key id 7. Its value is arbitrary, as the
// expected ICV is computed from it at run time and not written down.
const uint8_t KEY[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// An AUTHENTICATION value of 1 + 1 + 4 + 16 = 22 bytes: pointer 2, the indicator, the key id with
// its high byte first, then the ICV. The default ICV is filler that does not match the key, so a
// frame built with key id 7 reads "invalid" until ValidlySigned replaces it.
Bytes AuthValue(uint32_t keyId, uint8_t indicator = 0x05, const Bytes& icv = Bytes(16, 0x5A))
{
    return Concat({{2, indicator},
                   {uint8_t(keyId >> 24), uint8_t(keyId >> 16), uint8_t(keyId >> 8), uint8_t(keyId)},
                   icv});
}
} // namespace

// Adds a key list with one known key to the page tests. Three verdicts follow from it: key id 7
// with the right ICV, key id 7 with filler, and a key id that is not in the list.
class TlvAuthenticationTest : public TlvPagesTest
{
protected:
    void SetUp() override
    {
        TlvPagesTest::SetUp();
        // The 2 is the security parameter pointer that AuthValue writes and the 7 the key id. The
        // key has to be there before a frame is dissected, because ValidlySigned takes its ICV
        // from the dissected message.
        GetPreferences()->GetKeyList()->AddKey(2, 7, KEY);
    }

    // A Signaling message whose last TLV is an AUTHENTICATION with key id 7 and a correct ICV.
    Bytes ValidlySigned(std::vector<TlvInFrame> tlvs)
    {
        // Goes last and without strays behind it, so that the ICV is the end of the frame and can
        // be found by counting back from there.
        tlvs.push_back({0x000D, AuthValue(7)});
        Bytes frame = Signaling(tlvs);
        // The first pass still carries the filler. The ICV computed for it may be used in the
        // final frame because it does not depend on the bytes it replaces; otherwise the patched
        // frame would not read as valid.
        quorvMsg* probe = Dissected(frame);
        // The ICV is the last 16 bytes of the PTP message: the probe's computed one goes there.
        const size_t icvAt = frame.size() - 16;
        const std::array<uint8_t, 16> icv = probe->GetIcv();
        std::copy(icv.begin(), icv.end(), frame.begin() + long(icvAt));
        // The checksum no longer matters to the details view.
        return frame;
    }
};

// Takes the three verdicts through the same page and checks that text, colour and image agree with
// each other for each of them.
TEST_F(TlvAuthenticationTest, VerdictColourImageAndRows)
{
    struct Case
    {
        const char* name;
        Bytes frame;
        const char* verdict;
        wxColour colour;
        // Number of the built-in image that SameImage compares the shown bitmap with.
        int image;
    };
    const Bytes valid = ValidlySigned({});
    // The three frames have the same layout. Key id 99 was not added to the list, and the third
    // frame names the known key but keeps the filler ICV.
    const Case cases[] = {
        {"valid", valid, "valid", wxColour(0, 150, 0), 209},
        {"unknown key", Signaling({{0x000D, AuthValue(99)}}), "unknown key", wxColour(255, 100, 0), 211},
        {"invalid", Signaling({{0x000D, AuthValue(7)}}), "invalid", wxColour(255, 0, 0), 210},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(c.frame);
        quorvHeaderTlvPanel* page = m_panel->m_tlvPanels.at(0);
        const size_t icvAt = c.frame.size() - 16;
        const std::string icv = FrameHex(icvAt, 16).ToStdString();
        // The expected key id is read from the byte just before the ICV, the lowest of its four
        // bytes. That is enough while the ids used here, 7 and 99, are below 256.
        EXPECT_EQ(Page(0), "Type:=Authentication (0x000D)@0+2|Length:=22 bytes@2+2|"
                           "Security Param Pointer (SSP):=2@4+1|Security Param Indicator:=0x05@5+1|"
                           "Key ID:=" +
                               std::to_string(c.frame[icvAt - 1]) + "@6+4|ICV:=0x" + icv + " (" + c.verdict +
                               ")@10+16");
        EXPECT_EQ(page->m_authenticationIcvValue->GetForegroundColour(), c.colour);
        EXPECT_TRUE(quorvtest::SameImage(page->m_authResultBitmap->GetBitmap(), c.image));
    }
}

// The verdict belongs to the message and is repeated on each AUTHENTICATION page, while the ICV
// digits on a page remain those of its own TLV.
TEST_F(TlvAuthenticationTest, EveryPageShowsTheLastVerdict)
{
    // The first TLV names no key, the last one decides: both pages read valid.
    Show(ValidlySigned({{0x000D, AuthValue(99)}}));
    ASSERT_EQ(m_panel->m_tlvPanels.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        quorvHeaderTlvPanel* page = m_panel->m_tlvPanels[i];
        const std::string icv = Value(i, "ICV:");
        // Eight characters, with the space and the bracket: an ICV that ends in " (invalid)" does
        // not match.
        EXPECT_EQ(icv.substr(icv.size() - 8), " (valid)") << i;
        EXPECT_EQ(page->m_authenticationIcvValue->GetForegroundColour(), wxColour(0, 150, 0)) << i;
        EXPECT_TRUE(quorvtest::SameImage(page->m_authResultBitmap->GetBitmap(), 209)) << i;
    }
    // 34 characters are "0x" and two digits for each of 16 bytes. The first page shows its own
    // filler, not the correct ICV of the last TLV.
    EXPECT_EQ(Value(0, "ICV:").substr(0, 34), "0x5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
}

TEST_F(TlvAuthenticationTest, ShortTooltipAndMarks)
{
    // A page that showed a verdict is reused for a TLV too short for one.
    Show(ValidlySigned({}));
    const Bytes full = AuthValue(7);
    // One byte short of the 22 that a value with a 16-byte ICV needs. The strict limit applies to
    // the page as a whole: even the pointer and the key id, whose bytes are present, read "-" and
    // mark nothing.
    Show(Signaling({{0x000D, Bytes(full.begin(), full.begin() + 21)}}));
    quorvHeaderTlvPanel* page = m_panel->m_tlvPanels.at(0);
    EXPECT_EQ(Page(0),
              "Type:=Authentication (0x000D)@0+2|Length:=21 bytes@2+2|Security Param Pointer (SSP):=-|"
              "Security Param Indicator:=-|Key ID:=-|ICV:=-");
    // What the earlier verdict left on the reused page has to go as well: the image, the tooltip
    // and the green text.
    EXPECT_FALSE(page->m_authResultBitmap->GetBitmap().IsOk());
    EXPECT_EQ(page->m_authenticationSecurityParamIndicatorValue->GetToolTip(), nullptr);
    EXPECT_NE(page->m_authenticationIcvValue->GetForegroundColour(), wxColour(0, 150, 0));

    // Back to a full TLV, which must bring the tooltip and the marks back.
    Show(ValidlySigned({}));
    page = m_panel->m_tlvPanels.at(0);
    wxToolTip* tip = page->m_authenticationSecurityParamIndicatorValue->GetToolTip();
    ASSERT_NE(tip, nullptr);
    // The indicator is the default 0x05, binary 101: the outer two of the three flags are set and
    // the middle one is clear.
    EXPECT_EQ(tip->GetTip(), "Has Disclosed Key: true\nHas Sequence Number: false\nHas Optional Field: true");
    SelectTab(5);
    const size_t start = m_panel->m_tlvStarts.at(0);
    // The ICV lies behind the 4 header bytes, pointer, indicator and key id: 4 + 1 + 1 + 4 = 10.
    EXPECT_EQ(Hover(page->m_authenticationIcvCaption), FrameHex(start + 10, 16));
    // The verdict image is no row.
    m_panel->m_selectedRawData.clear();
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetEventObject(page->m_authResultBitmap);
    m_panel->m_notebook->GetEventHandler()->ProcessEvent(motion);
    ASSERT_TRUE(PumpUntilSettled()) << "what the motion queued to be handled";
    EXPECT_TRUE(m_panel->m_selectedRawData.empty());
}

namespace
{
// A row as the truncation table compares it.
struct Shown
{
    std::string text;
    // False for a row that shows a text but has no field, such as one reading "-"; end then stays
    // 0.
    bool marked = false;
    uint32_t end = 0; // one past the last marked byte, from the TLV start
};

// Rows whose text depends on the length itself, not only on the bytes they mark.
bool LengthDependent(const wxString& caption)
{
    // A cut changes these three by design: the length is a smaller number, and the raw value and
    // the display name show as much as is left. Comparing them with the whole TLV would fail on
    // correct pages.
    return caption == "Length:" || caption == "Value:" || caption == "Display Name:";
}
} // namespace

// Each TLV kind cut at every field's end and one byte short of it, and with inner lengths that
// claim more than the value holds, in a frame that goes on after messageLength: a row shows what
// the whole TLV shows where its bytes are all in the cut value, else "-" and no mark; no row marks
// a byte past the TLV.
TEST_F(TlvPagesTest, TruncatedValuesShowNothingPastTheirEnd)
{
    // One TLV that is first shown whole and then cut. The cut positions are taken from the marks
    // of the whole one, so a new kind needs no list of field ends.
    struct Kind
    {
        const char* name;
        TlvInFrame tlv;
        bool management; // carried by a Management message, else by a Signaling one
    };
    // The physical address claims 65535 bytes where 12 follow. The fields before it must show as
    // usual, and nothing behind it can be located.
    const Bytes lyingAddress = Concat({{0x80, 0x00}, Text("IEEE 802.3"), Be16(0xFFFF), Bytes(12, 0x11)});
    Bytes lyingProtocol = ClockDescription();
    // The index adds up the fields in front: 2 for the clock type, 11 for the text, 2 + 6 for the
    // physical address and 2 for the protocol, which is 23. Bytes 23 and 24 are the length to
    // change.
    lyingProtocol[2 + 11 + 2 + 6 + 2] = 0xFF; // protocol addressLength 0xFFFF
    lyingProtocol[2 + 11 + 2 + 6 + 3] = 0xFF;
    Bytes lyingText = ClockDescription();
    // Index 33: past the eight bytes of the protocol address field and the four of manufacturer
    // identity and reserved byte.
    lyingText[2 + 11 + 2 + 6 + 8 + 4] = 0xFF; // productDescription length
    // 15 fixed bytes and a name of 1 + 12 bytes. The kind with the overlong name below reuses the
    // first 15 and puts its own name behind them.
    const Bytes alternate = Concat({{7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0}, Text("ABCDEFGHIJKL")});
    const Kind kinds[] = {
        {"CLOCK_DESCRIPTION", {0x0001, ManagementValue(0x0001, ClockDescription())}, true},
        {"USER_DESCRIPTION", {0x0001, ManagementValue(0x0002, Text("lab"))}, true},
        {"DEFAULT_DATA_SET", {0x0001, ManagementValue(0x2000, DefaultDataSet())}, true},
        {"CURRENT_DATA_SET", {0x0001, ManagementValue(0x2001, Concat({Be16(2), Bytes(16, 1)}))}, true},
        {"PARENT_DATA_SET", {0x0001, ManagementValue(0x2002, Bytes(32, 1))}, true},
        {"TIME_PROPERTIES_DATA_SET", {0x0001, ManagementValue(0x2003, {0, 37, 0x0C, 0xA0})}, true},
        {"PORT_DATA_SET", {0x0001, ManagementValue(0x2004, Bytes(26, 1))}, true},
        {"address length 0xFFFF", {0x0001, ManagementValue(0x0001, lyingAddress)}, true},
        {"protocol address length 0xFFFF", {0x0001, ManagementValue(0x0001, lyingProtocol)}, true},
        {"text length past the value", {0x0001, ManagementValue(0x0001, lyingText)}, true},
        {"user description length past the value", {0x0001, ManagementValue(0x0002, {0xFF, 'a', 'b'})}, true},
        {"REQUEST", {0x0004, {0xB0, 0xFD, 0, 0, 0, 60}}, false},
        {"GRANT", {0x0005, {0xB0, 0xFD, 0, 0, 0, 60, 5, 1}}, false},
        {"CANCEL", {0x0006, {0xB0, 0x07}}, false},
        {"PATH_TRACE", {0x0008, Concat({CLOCK_ID, CLOCK_ID})}, false},
        {"ALTERNATE_TIME_OFFSET_INDICATOR", {0x0009, alternate}, false},
        {"display name length past the value",
         {0x0009, Concat({Bytes(alternate.begin(), alternate.begin() + 15), {0xFF, 'a', 'b', 'c', 'd'}})},
         false},
        {"AUTHENTICATION", {0x000D, AuthValue(7)}, false},
    };
    // Copies the state of the page, because the next Show overwrites the labels. The value label
    // is the key: it is the same object for the whole and the cut TLV, so a row can be looked up
    // in both even where captions repeat, like "Reserved:".
    auto capture = [this]
    {
        std::map<const quorvLabel*, std::pair<wxString, Shown>> rows;
        for (const Row& row : ShownRows(m_panel->m_tlvPanels.at(0)))
        {
            Shown shown{row.value->GetLabelText().ToStdString()};
            // Offset and length become one end position, from the TLV start: the clock identity
            // @16+8 ends at 24.
            if (const quorvDetailsField* field = FieldOf(0, row.value))
                shown = {shown.text, true, field->offset + uint32_t(field->length)};
            rows[row.value] = {row.caption->GetLabelText(), shown};
        }
        return rows;
    };
    size_t frames = 0;
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        // Shows the value in the message type that belongs to the kind, always with 24 stray bytes
        // behind it, and returns the captured rows.
        auto show = [&](const Bytes& value)
        {
            const std::vector<TlvInFrame> tlvs = {{kind.tlv.type, value}};
            // The bytes after messageLength: nothing may show or mark them.
            Show(kind.management ? Management(tlvs, 0x02, 24) : Signaling(tlvs, 24));
            ++frames;
            return capture();
        };
        // The reference for the cuts. It must be captured before the first of them is shown.
        const auto whole = show(kind.tlv.value);
        const uint32_t full = uint32_t(kind.tlv.value.size());
        // A set, because fields in one byte, such as flags, end at the same place and would
        // otherwise be tried several times.
        std::set<uint32_t> cuts;
        // Turns ends counted from the TLV into lengths of the value: an end of 24 gives the cuts
        // 20, where the field just fits, and 19, where its last byte is missing. The condition on
        // the end leaves out "Type:" and "Length:", which lie in the header, and keeps the
        // unsigned subtraction of 5 from wrapping.
        for (const auto& [label, row] : whole)
            if (row.second.marked && row.second.end > 4)
            {
                cuts.insert(row.second.end - 4);
                cuts.insert(row.second.end - 5);
            }
        for (const auto& [label, row] : whole)
        {
            // The bound applies to the uncut value too, which matters for the kinds with overlong
            // inner lengths.
            EXPECT_TRUE(!row.second.marked || row.second.end <= 4 + full) << row.first;
        }
        for (uint32_t cut : cuts)
        {
            SCOPED_TRACE(cut);
            // The TLV's length field states the cut size, so the frame remains well formed and the
            // strays follow directly.
            const Bytes value(kind.tlv.value.begin(), kind.tlv.value.begin() + cut);
            const auto rows = show(value);
            for (const auto& [label, row] : rows)
            {
                // Applies to each row of the cut page, also to those the whole page did not have.
                EXPECT_TRUE(!row.second.marked || row.second.end <= 4 + cut) << row.first;
            }
            // An AUTHENTICATION value too short for its ICV shows none of its rows.
            const bool noRows = kind.tlv.type == 0x000D && cut < 22;
            for (const auto& [label, row] : whole)
            {
                const auto now = rows.find(label);
                // The two header rows are left to the checks below, as their bytes are there
                // whatever the cut.
                if (noRows && now != rows.end() && row.first != "Length:" && row.first != "Type:")
                {
                    EXPECT_EQ(now->second.second.text, "-") << row.first;
                    EXPECT_FALSE(now->second.second.marked) << row.first;
                    continue;
                }
                // A row without a mark on the whole page gives no bytes to measure against the
                // cut, so there is nothing to compare.
                if (LengthDependent(row.first) || !row.second.marked)
                    continue;
                // The field lies completely within the cut: the row must be there with the same
                // text and the same end.
                if (row.second.end <= 4 + cut)
                {
                    // Must stop the test, as the iterator is used right after.
                    ASSERT_NE(now, rows.end()) << row.first;
                    EXPECT_EQ(now->second.second.text, row.second.text) << row.first;
                    EXPECT_EQ(now->second.second.end, row.second.end) << row.first;
                }
                else if (now != rows.end())
                {
                    EXPECT_EQ(now->second.second.text, "-") << row.first;
                    EXPECT_FALSE(now->second.second.marked) << row.first;
                }
            }
        }
    }
    // The lying lengths: what lies behind them reads "-".
    Show(Management({{0x0001, ManagementValue(0x0001, lyingAddress)}}));
    // The text in front of the false length is not affected by it.
    EXPECT_EQ(Value(0, "Physical Layer Protocol:"), "IEEE 802.3");
    for (const char* caption :
         {"Physical Address:", "Protocol Address:", "Manufacturer Identity:", "Profile Identity:"})
        EXPECT_EQ(Value(0, caption), "-") << caption;
    Show(Management({{0x0001, ManagementValue(0x0001, lyingProtocol)}}));
    // Here the false length comes one field later, so the physical address is still read.
    EXPECT_EQ(Value(0, "Physical Address:"), "0x001B19010203");
    EXPECT_EQ(Value(0, "Protocol Address:"), "-");
    EXPECT_EQ(Value(0, "Product Description:"), "-");
    Show(Management({{0x0001, ManagementValue(0x0001, lyingText)}}));
    // This is the byte after the manufacturer identity, the last field before the false text
    // length.
    EXPECT_EQ(Value(0, "Reserved:"), "0x00");
    EXPECT_EQ(Value(0, "Product Description:"), "-");
    EXPECT_EQ(Value(0, "User Description:"), "-");
    Show(Management({{0x0001, ManagementValue(0x0002, {0xFF, 'a', 'b'})}}));
    EXPECT_EQ(Value(0, "User Description:"), "-");
    // A display name that claims more than the value holds shows what it holds and marks that.
    Show(Signaling(
        {{0x0009, Concat({Bytes(alternate.begin(), alternate.begin() + 15), {0xFF, 'a', 'b', 'c', 'd'}})}}));
    // The stated 255 is shown as it stands, next to the four characters that really are there.
    EXPECT_EQ(Value(0, "Display Name:"), "abcd (Length: 255)");
    const quorvDetailsField* name =
        FieldOf(0, m_panel->m_tlvPanels[0]->m_alternateTimeOffsetDisplayNameValue);
    ASSERT_NE(name, nullptr);
    // The mark ends with the TLV: 4 header bytes and a value of 15 + 5 = 20 bytes, not 255
    // characters further on.
    EXPECT_EQ(name->offset + uint32_t(name->length), 4u + 20u);
    RecordProperty("frames", int(frames));
}

namespace
{
// How a row's text is compared with tshark's field.
enum class Compare
{
    SAME,    // the text is tshark's show
    HEX,     // "0x" and tshark's raw bytes
    TYPE,    // ends in the type in hexadecimal
    LENGTH,  // "<show> bytes"
    ID,      // begins with the management id's name
    MESSAGE, // the message type's name
    FLAG,    // "true" for 1
    RANGE,   // only the bytes
};

// Ties a tshark field to a page row. The position of the field, less the lead, must be the start
// of the row's mark, and its size plus the lead the length of it.
struct TsharkRow
{
    const char* field;
    const char* caption; // the caption begins with this
    uint32_t lead;       // bytes the row marks before tshark's field (length bytes)
    Compare compare;
};

// The Type and Length rows appear three times, as tshark names these fields differently in
// management, signalling and announce messages. A lead stands where the row also marks what comes
// before tshark's field: 1 for a text's length byte, 2 for the physical address length, 4 for the
// protocol and length of the protocol address. RANGE is for rows whose text the two programs word
// differently, where the position is compared and the wording is not.
const TsharkRow TSHARK_ROWS[] = {
    {"ptp.v2.mm.tlvType", "Type:", 0, Compare::TYPE},
    {"ptp.v2.mm.lengthField", "Length:", 0, Compare::LENGTH},
    {"ptp.v2.mm.managementId", "Management ID:", 0, Compare::ID},
    {"ptp.v2.mm.priority1", "Priority 1:", 0, Compare::SAME},
    {"ptp.v2.mm.priority2", "Priority 2:", 0, Compare::SAME},
    {"ptp.v2.mm.clockclass", "Clock Class:", 0, Compare::SAME},
    {"ptp.v2.mm.clockaccuracy", "Clock Accuracy:", 0, Compare::RANGE},
    {"ptp.v2.mm.clockvariance", "Clock Variance:", 0, Compare::SAME},
    {"ptp.v2.mm.numberPorts", "Number Ports:", 0, Compare::SAME},
    {"ptp.v2.mm.domainNumber", "Domain Number:", 0, Compare::SAME},
    {"ptp.v2.mm.stepsRemoved", "Steps Removed:", 0, Compare::SAME},
    {"ptp.v2.mm.currentutcoffset", "Current UTC Offset (sec):", 0, Compare::SAME},
    {"ptp.v2.mm.timesource", "Time Source:", 0, Compare::RANGE},
    {"ptp.v2.mm.portState", "Port State:", 0, Compare::RANGE},
    {"ptp.v2.mm.logMinDelayReqInterval", "Log Min. Delay Req. Interval:", 0, Compare::SAME},
    {"ptp.v2.mm.logAnnounceInterval", "Log Announce Interval:", 0, Compare::SAME},
    {"ptp.v2.mm.announceReceiptTimeout", "Announce Receipt Timeout:", 0, Compare::SAME},
    {"ptp.v2.mm.logSyncInterval", "Log Sync Interval:", 0, Compare::SAME},
    {"ptp.v2.mm.delayMechanism", "Delay Mechanism:", 0, Compare::RANGE},
    {"ptp.v2.mm.logMinPdelayReqInterval", "Log Min. Peer Delay Req. Interval:", 0, Compare::SAME},
    {"ptp.v2.mm.versionNumber", "Version:", 0, Compare::SAME},
    {"ptp.v2.mm.observedParentOffsetScaledLogVariance", "Obs. Parent Offset Scaled Log Variance:", 0,
     Compare::SAME},
    {"ptp.v2.mm.observedParentClockPhaseChangeRate", "Obs. Parent Clock Phase Change Rate:", 0,
     Compare::SAME},
    {"ptp.v2.mm.grandmasterPriority1", "Grandmaster Priority 1:", 0, Compare::SAME},
    {"ptp.v2.mm.grandmasterclockclass", "Grandmaster Clock Class:", 0, Compare::SAME},
    {"ptp.v2.mm.grandmasterclockaccuracy", "Grandmaster Clock Accuracy:", 0, Compare::RANGE},
    {"ptp.v2.mm.grandmasterclockvariance", "Grandmaster Clock Variance:", 0, Compare::SAME},
    {"ptp.v2.mm.grandmasterPriority2", "Grandmaster Priority 2:", 0, Compare::SAME},
    {"ptp.v2.mm.grandmasterclockidentity", "Grandmaster Identity:", 0, Compare::HEX},
    {"ptp.v2.mm.physicalLayerProtocol", "Physical Layer Protocol:", 1, Compare::SAME},
    {"ptp.v2.mm.physicalAddress", "Physical Address:", 2, Compare::HEX},
    {"ptp.v2.mm.protocolAddress", "Protocol Address:", 4, Compare::RANGE},
    {"ptp.v2.mm.manufacturerIdentity", "Manufacturer Identity:", 0, Compare::HEX},
    {"ptp.v2.mm.productDescription", "Product Description:", 1, Compare::SAME},
    {"ptp.v2.mm.revisionData", "Revision Data:", 1, Compare::SAME},
    {"ptp.v2.mm.userDescription", "User Description:", 1, Compare::SAME},
    {"ptp.v2.mm.profileIdentity", "Profile Identity:", 0, Compare::HEX},
    {"ptp.v2.mm.data", "Value:", 0, Compare::HEX},
    {"ptp.v2.sig.tlv.tlvType", "Type:", 0, Compare::TYPE},
    {"ptp.v2.sig.tlv.lengthField", "Length:", 0, Compare::LENGTH},
    {"ptp.v2.sig.tlv.messageType", "Message Type:", 0, Compare::MESSAGE},
    {"ptp.v2.sig.tlv.logInterMessagePeriod", "Log Message Period:", 0, Compare::SAME},
    {"ptp.v2.sig.tlv.durationField", "Duration (sec):", 0, Compare::SAME},
    {"ptp.v2.sig.tlv.renewalInvited", "Renewal Invited:", 0, Compare::FLAG},
    {"ptp.v2.an.tlvType", "Type:", 0, Compare::TYPE},
    {"ptp.v2.an.lengthField", "Length:", 0, Compare::LENGTH},
    {"ptp.v2.an.pathsequence", "Clock ID ", 0, Compare::HEX},
};

// Compares the text alone; offset and length are checked by the caller for each kind of row, RANGE
// included.
bool Matches(Compare compare, const std::string& text, const quorvtest::PdmlField& field)
{
    switch (compare)
    {
    case Compare::SAME:
        return text == field.show;
    case Compare::HEX:
        // The page writes capitals and tshark small letters, so the case is evened out first.
        return wxString(text).Lower() == "0x" + field.value;
    case Compare::TYPE:
        // The last five characters are four hexadecimal digits and the closing bracket:
        // "Management (0x0001)" ends in "0001)". The size check keeps the subtraction within the
        // string.
        return text.size() > 8 && wxString(text.substr(text.size() - 5)).Lower() == field.value + ")";
    case Compare::LENGTH:
        return text == field.show + " bytes";
    case Compare::ID:
        // A prefix suffices because the page may add the action, as in "Default Data Set
        // (Response)".
        return wxString(text).StartsWith(ManagementIdToText(uint32_t(std::stoul(field.show))));
    case Compare::MESSAGE:
        // tshark shows the message type in hexadecimal, so the base is given; the management id
        // above is parsed as decimal.
        return text == MessageTypeToText(int32_t(std::stoul(field.show, nullptr, 16)));
    case Compare::FLAG:
        return text == (field.show == "1" ? "true" : "false");
    case Compare::RANGE:
        return true;
    }
    return false;
}
} // namespace

// tshark's fields of the management, unicast and path trace TLVs of the shared captures: every
// one that the page decodes is a row over the same bytes with the same value.
TEST_F(TlvPagesTest, RowsMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    // Counts successful look-ups for each tshark field. Fields without a row can be passed over
    // below, so the counts at the end are what shows that the important ones were compared at all.
    std::map<std::string, size_t> compared;
    size_t shown = 0;
    for (const char* name : {"g1_mgmt_udp4", "g2_mgmt_l2", "i1_unicast_udp4", "j1_gptp_8021as"})
    {
        SCOPED_TRACE(name);
        const std::string file = std::string(QUORV_TEST_DATA "/captures/") + name + ".pcap";
        const quorvtest::PcapCapture capture = quorvtest::ReadCapture(file);
        ASSERT_TRUE(capture.opened);
        // Reading tshark's fields is the costly part: only frames whose bodies and TLVs differ
        // from every earlier one (not just in the header) are handed to it.
        std::vector<Bytes> frames;
        std::set<Bytes> seen;
        for (const quorvtest::PcapRecord& record : capture.records)
        {
            // Dissected once to choose the frames; the chosen ones are dissected again when they
            // are shown.
            quorvMsg* message = Dissected(record.bytes);
            uint16_t at;
            bool ours = false;
            {
                // The message is read under its lock, and the inner block releases the lock before
                // the loop goes on.
                quorvLocker locker(message->GetLock());
                // A position counted from 1, with 0 for no PTP header: header byte n is at index
                // at - 1 + n of the record.
                at = message->m_ptpHeaderAt;
                for (uint32_t i = 0; i < message->GetTlvCount(); ++i)
                {
                    const uint16_t type = message->GetTlv(i)->tlvType;
                    // The types compared here: management, negotiation, path trace and time
                    // offset, and authentication. One of them in the message is enough.
                    ours = ours || type == 0x0001 || (type >= 0x0004 && type <= 0x0009) || type == 0x000D;
                }
            }
            // Leaves out frames without PTP, frames cut before the end of the 34-byte header,
            // whose remainder could not be taken below, and those without a TLV of interest.
            if (!at || record.bytes.size() < at - 1u + 34u || !ours)
                continue;
            // The key is what follows the common header, so repeats that differ in sequence number
            // alone count as one. insert() reports true in second for new content only.
            if (seen.insert(Bytes(record.bytes.begin() + long(at - 1u + 34u), record.bytes.end())).second)
                frames.push_back(record.bytes);
        }
        const std::string unique = (wxFileName::GetTempDir() + "/quorv_tlv_rows.pcap").ToStdString();
        ASSERT_TRUE(quorvtest::WriteEthernetPcap(unique, frames));
        // One tshark run for each capture. The option limits the output to the PTP layer.
        const std::vector<quorvtest::PdmlFrame> pdml = quorvtest::ReadPdml(unique, "-J ptp");
        wxRemoveFile(unique);
        // The two lists are walked with one index, so a difference in number would pair frames
        // with the wrong fields.
        ASSERT_EQ(pdml.size(), frames.size());
        for (size_t n = 0; n < frames.size(); ++n)
        {
            // Frames count from 1 in the trace, as in tshark.
            SCOPED_TRACE(n + 1);
            Show(frames[n]);
            ++shown;
            const size_t pages = m_panel->m_tlvPanels.size();
            for (const quorvtest::PdmlField& field : pdml[n].fields)
                for (const TsharkRow& row : TSHARK_ROWS)
                {
                    if (field.name != row.field)
                        continue;
                    // The TLV page the field lies in.
                    size_t page = pages;
                    // TLV starts ascend, so the last one that is not behind the field wins. For a
                    // field exactly at a start this is the TLV beginning there.
                    for (size_t i = 0; i < pages; ++i)
                        if (long(m_panel->m_tlvStarts[i]) <= field.pos)
                            page = i;
                    ASSERT_LT(page, pages) << field.name;
                    // From a frame position to the row's own offset. For the physical address of
                    // the example data, tshark's field starts at TLV byte 21 and the row at 19,
                    // with the two length bytes.
                    const uint32_t offset = uint32_t(field.pos - long(m_panel->m_tlvStarts[page])) - row.lead;
                    const Row* found = nullptr;
                    const std::vector<Row> rows = ShownRows(m_panel->m_tlvPanels[page]);
                    // Set if the page has a raw "Value:" row, which means that its data was not
                    // decoded into rows.
                    bool raw = false;
                    for (const Row& shown : rows)
                    {
                        const quorvDetailsField* marked = FieldOf(page, shown.value);
                        raw = raw || shown.caption->GetLabelText() == "Value:";
                        // Offset and caption must both fit: flags share an offset, and captions
                        // such as "Type:" appear on each page. The caption is compared as a
                        // prefix, so that "Clock ID " finds each numbered row.
                        if (marked && marked->offset == offset &&
                            shown.caption->GetLabelText().StartsWith(row.caption))
                            found = &shown;
                    }
                    // tshark names the fields of ids the page shows raw, and the data of those it decodes.
                    if (!found && (raw || row.compare == Compare::HEX) &&
                        std::string(row.caption) != "Clock ID ")
                        continue;
                    ASSERT_NE(found, nullptr) << field.name << " at " << field.pos;
                    const quorvDetailsField* marked = FieldOf(page, found->value);
                    // Checked for RANGE rows too, and together with the matched offset it settles
                    // the marked range.
                    EXPECT_EQ(marked->length, int32_t(field.size + row.lead)) << field.name;
                    EXPECT_TRUE(Matches(row.compare, found->value->GetLabelText().ToStdString(), field))
                        << field.name << ": " << found->value->GetLabelText() << " / " << field.show;
                    ++compared[row.field];
                }
            // Every TLV's header and the value bytes shown raw are the frame's.
            for (size_t i = 0; i < pages; ++i)
            {
                // A second pass that does not need tshark: length and raw value are compared with
                // the frame's own bytes, also for TLVs whose fields tshark did not name.
                const size_t start = m_panel->m_tlvStarts[i];
                const uint16_t length = uint16_t(m_frameBytes[start + 2] << 8 | m_frameBytes[start + 3]);
                // The plural is expected, so a capture with a TLV of length 1 would need its own
                // wording here.
                EXPECT_EQ(Value(i, "Length:"), std::to_string(length) + " bytes");
                const std::string value = Value(i, "Value:");
                if (value != "<no row>")
                {
                    const quorvDetailsField* marked =
                        FieldOf(i, m_panel->m_tlvPanels[i]->m_genericValueValueValue);
                    ASSERT_NE(marked, nullptr);
                    // Stays within the TLV even if the frame has more bytes after it.
                    EXPECT_LE(marked->offset + uint32_t(marked->length), 4u + length);
                    EXPECT_EQ(wxString(value).Lower(),
                              "0x" + FrameHex(start + marked->offset, size_t(marked->length)));
                }
            }
        }
    }
    // Without this the test would pass if nothing had been found to compare, for example after
    // tshark renamed a field.
    for (const char* field :
         {"ptp.v2.mm.managementId", "ptp.v2.mm.priority1", "ptp.v2.mm.physicalAddress",
          "ptp.v2.mm.productDescription", "ptp.v2.mm.versionNumber", "ptp.v2.mm.data",
          "ptp.v2.sig.tlv.durationField", "ptp.v2.sig.tlv.messageType", "ptp.v2.an.pathsequence"})
        EXPECT_GT(compared[field], 0u) << field;
    RecordProperty("frames", int(shown));
}

// tshark 4.0 does not decode the AUTHENTICATION TLV: its data bytes are the rows' bytes.
TEST_F(TlvPagesTest, AuthenticationBytesMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    // The filler ICV will do, as bytes and marks are compared and not the verdict.
    const Bytes frame = Signaling({{0x000D, AuthValue(7)}});
    const std::string path = (wxFileName::GetTempDir() + "/quorv_auth.pcap").ToStdString();
    ASSERT_TRUE(quorvtest::WriteEthernetPcap(path, {frame}));
    const std::vector<quorvtest::PdmlFrame> pdml = quorvtest::ReadPdml(path);
    wxRemoveFile(path);
    ASSERT_EQ(pdml.size(), 1u);
    const quorvtest::PdmlField* data = pdml[0].Find("ptp.v2.sig.tlv.data");
    ASSERT_NE(data, nullptr);
    Show(frame);
    quorvHeaderTlvPanel* page = m_panel->m_tlvPanels.at(0);
    const size_t start = m_panel->m_tlvStarts.at(0);
    std::string rows;
    // The frame position where the next row must begin. Starting at tshark's data and advancing by
    // each mark shows that the four rows follow one another without gap or overlap.
    long next = data->pos;
    for (const quorvLabel* value : {page->m_authenticationSecurityParamPointerSspValue,
                                    page->m_authenticationSecurityParamIndicatorValue,
                                    page->m_authenticationKeyIdValue, page->m_authenticationIcvValue})
    {
        const quorvDetailsField* marked = FieldOf(0, value);
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(long(start + marked->offset), next);
        next += marked->length;
        rows += FrameHex(start + marked->offset, size_t(marked->length)).ToStdString();
    }
    // The joined bytes, 1 + 1 + 4 + 16, must be all of tshark's data and nothing more.
    EXPECT_EQ(rows, data->value);
}

// As a user meets a TLV page: the real pointer over "Length:" marks its two bytes, the context
// menu copies them, and a message switched to while pointer events are queued marks nothing.
TEST_F(TlvPagesTest, PointerMarksAndCopiesATlvRow)
{
    const Bytes frame = Management({{0x0001, ManagementValue(0x2000, DefaultDataSet())}});
    Show(frame);
    // Real pointer events go to the window on top at that place, so the frame has to be in front.
    m_frame->Raise();
    SelectTab(5);
    quorvLabel* length = m_panel->m_tlvPanels.at(0)->m_tlvHeaderLengthValue;
    ASSERT_TRUE(PumpUntil([length] { return length->IsShownOnScreen(); })) << "the Length row on screen";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown page to be laid out";
    // From elsewhere first: a pointer already resting on the spot would send no motion.
    ASSERT_TRUE(MovePointer(m_panel->m_summaryWindow->GetScreenRect().GetPosition() + wxPoint(5, 5)));
    ASSERT_TRUE(PumpUntilSettled()) << "the pointer's move to be handled";
    const size_t start = m_panel->m_tlvStarts.at(0);
    const wxRect rect = length->GetScreenRect();
    // Just inside the left edge and at half height, where the label's text begins.
    ASSERT_TRUE(MovePointer(rect.GetPosition() + wxPoint(3, rect.height / 2)));
    ASSERT_TRUE(PumpUntil([this] { return !m_panel->m_selectedRawData.empty(); }));
    EXPECT_EQ(m_panel->m_selectedRawData, FrameHex(start + 2, 2));
    // The dataset's 20 bytes and the two id bytes.
    EXPECT_EQ(m_panel->m_selectedText, "22 bytes");
    int marked = 0;
    // Counts the selected cells over the full grid, so that a mark in a wrong place, or one left
    // from before, would also be noticed.
    for (int row = 0; row < m_panel->m_rawDataGrid->GetNumberRows(); ++row)
        for (int col = 0; col < 18; ++col)
            marked += m_panel->m_rawDataGrid->IsInSelection(row, col) ? 1 : 0;
    EXPECT_EQ(marked, 2);

    // Right button, then Down, Down, Return: "Copy Raw Data".
    int menus = 0;
    m_panel->Bind(wxEVT_MENU_OPEN,
                  [&menus](wxMenuEvent& event)
                  {
                      ++menus;
                      // Lets the event go on to its other handlers; this one is there to count.
                      event.Skip();
                  });
    // Emptied beforehand, so that the text found later can only come from the menu command.
    if (wxTheClipboard->Open())
    {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    wxUIActionSimulator sim;
    // An open popup menu runs its own event loop, and code after the click may not go on until it
    // closes. The keys therefore come from a timer, which also fires inside that loop.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&sim](wxTimerEvent&)
               {
                   for (int i = 0; i < 2; ++i)
                   {
                       sim.Char(WXK_DOWN);
                       // Gives the menu time to move its highlight before the next key.
                       wxMilliSleep(50);
                   }
                   sim.Char(WXK_RETURN);
               });
    // Started before the click, with enough delay for the menu to be open when the keys arrive.
    timer.StartOnce(600);
    // Clicks where the pointer rests, which is still on the Length row marked above.
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(PumpUntil([&menus] { return menus > 0; }, 3000)) << "the context menu to open";
    EXPECT_TRUE(PumpUntil([this, start] { return ClipboardText() == FrameHex(start + 2, 2); }, 5000))
        << "the Length row's bytes copied to the clipboard";
    ASSERT_TRUE(PumpUntilSettled()) << "the menu's command to be handled";
    EXPECT_EQ(ClipboardText(), FrameHex(start + 2, 2));

    // Motion queued by the page's labels, then another message before it is handled.
    for (int i = 0; i < 5; ++i)
    {
        // Sent directly to the handler and without running the loop in between, so the marking
        // these motions ask for is still pending when the next message arrives.
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetEventObject(length);
        motion.SetId(length->GetId());
        length->GetEventHandler()->ProcessEvent(motion);
    }
    // A message with a different TLV: marks from the old row would point to bytes that mean
    // something else in this frame.
    Show(Signaling({{0x0008, CLOCK_ID}}));
    ASSERT_TRUE(PumpUntilSettled()) << "the queued motion and the new message to be handled";
    EXPECT_TRUE(m_panel->m_selectedRawData.empty());
    EXPECT_TRUE(m_panel->m_selectedText.empty());
}

// Takes a picture of a decoded page with a marked row. The checks before the shot make sure that
// the page is laid out and the mark is in place.
TEST_F(TlvPagesTest, Screenshots)
{
    Show(Management({{0x0001, ManagementValue(0x2000, DefaultDataSet())}}));
    SelectTab(5);
    m_frame->Raise();
    quorvLabel* identity = m_panel->m_tlvPanels.at(0)->m_defaultDataSetClockIdentityValue;
    ASSERT_TRUE(PumpUntil([identity] { return identity->IsShownOnScreen(); })) << "the identity row on screen";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown page to be laid out";
    // From elsewhere first: a pointer already resting on the spot would send no motion.
    ASSERT_TRUE(MovePointer(m_panel->m_summaryWindow->GetScreenRect().GetPosition() + wxPoint(5, 5)));
    ASSERT_TRUE(PumpUntilSettled()) << "the pointer's move to be handled";
    const wxRect rect = identity->GetScreenRect();
    ASSERT_TRUE(MovePointer(rect.GetPosition() + wxPoint(3, rect.height / 2)));
    // The clock identity of the TLV, the eight bytes from TLV byte 16.
    const wxString expected = FrameHex(m_panel->m_tlvStarts.at(0) + 16, 8);
    EXPECT_TRUE(PumpUntil([this, &expected] { return m_panel->m_selectedRawData == expected; }))
        << m_panel->m_selectedRawData;
    Shoot(m_panel, "tlv_default_data_set.png");
}

// Checks the verdict image on the real screen, where the other tests compare the bitmap object: an
// image that is set but hidden or covered would be noticed here.
TEST_F(TlvAuthenticationTest, Screenshots)
{
    m_frame->Raise();
    const std::pair<Bytes, const char*> verdicts[] = {
        {ValidlySigned({}), "tlv_auth_valid.png"},
        {Signaling({{0x000D, AuthValue(99)}}), "tlv_auth_unknown_key.png"},
        {Signaling({{0x000D, AuthValue(7)}}), "tlv_auth_invalid.png"},
    };
    // In the order of the verdicts above: valid, unknown key, invalid. The numbers are not in
    // ascending order, so the two arrays must be changed together.
    const int images[] = {209, 211, 210};
    // Created with its parent directories, before the first picture is written into it.
    wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (size_t i = 0; i < 3; ++i)
    {
        Show(verdicts[i].first);
        SelectTab(5);
        quorvBitmap* image = m_panel->m_tlvPanels.at(0)->m_authResultBitmap;
        ASSERT_TRUE(PumpUntil([image] { return image->IsShownOnScreen(); })) << "the verdict image on screen";
        ASSERT_TRUE(PumpUntilSettled()) << "the shown page to be laid out and painted";
        // Taken after the layout has settled, since both the picture and the search for the image
        // in it use this rectangle.
        const wxRect area = m_panel->GetScreenRect();
        const wxImage shot =
            quorvtest::ShootScreen(area, wxString(QUORV_SHOT_DIR) + "/" + verdicts[i].second);
        ASSERT_TRUE(shot.IsOk());
        // The verdict image on screen is the built-in one, pixel for pixel.
        EXPECT_TRUE(quorvtest::ShotShowsImage(shot, area, image, images[i])) << verdicts[i].second;
    }
}
