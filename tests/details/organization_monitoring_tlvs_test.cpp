// The organization extension, monitoring response and MTIE response TLV pages: which rows show,
// their texts and the bytes they mark; rows past the TLV's value; tshark as the reference.
#include "details/message_details_panel.h"

#include "core/pcap_read_util.h"
#include "core/ptp_frame.h"
#include "core/settings/prefs.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/wire/ethertypes.h"
#include "details/header_tlv_panel.h"
#include "details/details_panel_fixture.h"
#include "details/pdml.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <wx/filename.h>

using quorvtest::MovePointer;
using quorvtest::PtpFrame;
using quorvtest::PumpUntilSettled;
using quorvtest::PumpUntil;

namespace
{
// One row of a TLV page as the user meets it: caption, value text and the bytes it marks, counted
// from the TLV's first byte (offset -1: it marks nothing).
struct Row
{
    std::string caption;
    std::string text;
    long offset = -1;
    long length = 0;

    // All four members count, so a row with the right text but the wrong marked bytes is unequal.
    // The vector comparisons in the tests and the std::find further down both rest on this.
    bool operator==(const Row& other) const
    {
        return caption == other.caption && text == other.text && offset == other.offset &&
               length == other.length;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row. A
// failed comparison then prints rows such as {Reserved: "0" 5,1} instead of a dump of the object's
// bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << "{" << row.caption << " \"" << row.text << "\" " << row.offset << "," << row.length << "}";
}

using Rows = std::vector<Row>;

// The same rows with every marked offset from `from` on moved by `by`.
Rows Shifted(Rows rows, long from, long by)
{
    // The rows are a copy, so a shared table passed in stays as it is. With from = 14 and by = 2,
    // a row at 14 moves to 16 and one at 6 stays. A row that marks nothing has offset -1 and stays
    // too, as long as `from` is not negative.
    for (Row& row : rows)
        if (row.offset >= from)
            row.offset += by;
    return rows;
}

// Gives the text of the first row with that caption. Captions such as "Reserved:" can occur twice
// on a page, so this suits captions that occur once.
std::string TextOf(const Rows& rows, const std::string& caption)
{
    for (const Row& row : rows)
        if (row.caption == caption)
            return row.text;
    // A text no page row is expected to have, so a missing row fails the comparison with a
    // readable message and is not mistaken for an empty value.
    return "<not shown>";
}

// Starts a frame up to and including the PTP header. The caller appends the message body and the
// TLVs and then closes it with EndPtp() and EndUdp(), innermost layer first. PTP event messages,
// types 0 to 7, go to UDP port 319 and general messages to 320, so 0xC, 0xB and 0x8 here all go to
// 320.
PtpFrame Udp4(uint8_t messageType)
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4)
        .Ipv4()
        .Udp(messageType < 8 ? 319 : 320)
        .PtpHeader(messageType, 0x1234, 0x02, 5);
    return f;
}

// A Signaling message has a target port identity as its body, and its TLVs follow directly. That
// makes it the shortest carrier here for a TLV of any type.
std::vector<uint8_t> Signaling(uint16_t type, const std::vector<uint8_t>& value)
{
    PtpFrame f = Udp4(0xC);
    f.PortIdentity(1, 1).Tlv(type, value).EndPtp().EndUdp();
    return f.Data();
}

// Builds an Announce with one organization extension TLV. The body must be complete before the
// TLV, because a reader finds the first TLV by the fixed length of the body.
std::vector<uint8_t> Announce(const std::vector<uint8_t>& organizationValue)
{
    PtpFrame f = Udp4(0xB);
    // In wire order after the timestamp: UTC offset, a reserved byte, priority 1, then clock
    // class, accuracy and variance, and priority 2. The next line adds the grandmaster identity,
    // steps removed and time source.
    f.Timestamp().U16(37).U8(0).U8(128).U8(6).U8(0x21).U16(0x4E5D).U8(128);
    f.Bytes({0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}).U16(0).U8(0x20);
    f.Tlv(0x0003, organizationValue).EndPtp().EndUdp();
    return f.Data();
}

// Follow_Up has a timestamp as its whole body, so the TLV comes right after it. This is the
// message that carries the 802.1AS information TLV.
std::vector<uint8_t> FollowUp(const std::vector<uint8_t>& organizationValue)
{
    PtpFrame f = Udp4(0x8);
    f.Timestamp().Tlv(0x0003, organizationValue).EndPtp().EndUdp();
    return f.Data();
}

// Joins the six bytes of organization id and subtype with the data. The first argument is taken by
// value, so the constants below can be passed again and again without growing. With the 4-byte TLV
// header in front, the data starts at TLV offset 4 + 6 = 10, which is where the first data row of
// each expected table begins.
std::vector<uint8_t> Organization(std::vector<uint8_t> idAndSubType, const std::vector<uint8_t>& data)
{
    idAndSubType.insert(idAndSubType.end(), data.begin(), data.end());
    return idAndSubType;
}

// Three bytes of organization id, then three of subtype. The two C37.238 constants differ in the
// subtype alone and lead to different rows. The two White Rabbit ones also differ just there, but
// are expected to give the same rows.
const std::vector<uint8_t> C37_238 = {0x1C, 0x12, 0x9D, 0x00, 0x00, 0x01};
const std::vector<uint8_t> C37_238_V2 = {0x1C, 0x12, 0x9D, 0x00, 0x00, 0x02};
const std::vector<uint8_t> SMPTE = {0x68, 0x97, 0xE8, 0x00, 0x00, 0x01};
const std::vector<uint8_t> IEEE_802_1AS = {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01};
const std::vector<uint8_t> WHITE_RABBIT = {0x08, 0x00, 0x30, 0xDE, 0xAD, 0x01};
const std::vector<uint8_t> WHITE_RABBIT_ABCD = {0x08, 0x00, 0x30, 0xAB, 0xCD, 0x01};

// The 12 data bytes fill TLV offsets 10 to 21: the id at 10, the two inaccuracies at 12 and 16,
// the reserved bytes at 20. `extra` starts at 22, behind the last known field, and no row is
// expected for it.
std::vector<uint8_t> C37238Value(std::vector<uint8_t> extra = {})
{
    PtpFrame d;
    d.Bytes({0x00, 0xAB}).U32(1234).U32(5678).Bytes({0xBE, 0xEF}).Bytes(extra);
    return Organization(C37_238, d.Data());
}

// The same length and offsets as the 2011 form, but bytes 12 to 15 are reserved here and the
// inaccuracy at 16 is the total. A page that confused the two subtypes would show wrong captions
// rather than wrong positions.
std::vector<uint8_t> C37238V2Value()
{
    PtpFrame d;
    d.Bytes({0x00, 0xAB}).Bytes({0x01, 0x02, 0x03, 0x04}).U32(43981).Bytes({0xBE, 0xEF});
    return Organization(C37_238_V2, d.Data());
}

// The SMPTE fields that the tests vary; SmpteValue fixes the rest. The member order matters, since
// the cases fill this by position: numerator, denominator, locking, flags, daylight, leap.
struct SmpteFields
{
    int32_t numerator = 30000, denominator = 1001;
    // Bit 0 of flags is drop frame and bit 1 color frame. Bits 0, 1 and 2 of daylight stand for
    // now, the next discontinuity and the previous jam, so 0x04 sets the last alone. Bit 0 of leap
    // is the leap second jump. Locking 7 has no name and reads "Unknown".
    uint8_t locking = 7, flags = 0x01, daylight = 0x04, leap = 0x01;
};

std::vector<uint8_t> SmpteValue(const SmpteFields& s = {})
{
    PtpFrame d;
    d.U32(uint32_t(s.numerator)).U32(uint32_t(s.denominator)).U8(s.locking).U8(s.flags);
    // Negative offsets go out as two's complement: -3600 becomes 0xFFFFF1F0 and has to be read
    // back as signed. The third 48-bit time has its top bit set, so a reader that took the seconds
    // as signed would show a negative number.
    d.U32(uint32_t(-3600)).U32(3600).U48(1700000000).U48(0).U48(0x800000000000).U32(uint32_t(-7200));
    d.U8(s.daylight).U8(s.leap);
    return Organization(SMPTE, d.Data());
}

// lastGmPhaseChange on the wire: 00 01 | 00 00 00 00 00 00 00 02 | 00 03.
std::vector<uint8_t> FollowUpInformationValue()
{
    // Gives 22 data bytes: rate offset at TLV offset 10, time base indicator at 14, the 12 bytes
    // of the phase change at 16, frequency change at 28. The parts of the phase change hold 1, 2
    // and 3, so any swap of them shows in the text.
    PtpFrame d;
    d.U32(uint32_t(-5)).U16(0x1234).U16(0x0001).U64(2).U16(0x0003).U32(uint32_t(-1000));
    return Organization(IEEE_802_1AS, d.Data());
}

// The flags are the low byte of a 16-bit word at TLV offset 12, so their rows mark byte 13. The
// two lowest bits are the configuration, bit 2 is calibrated and bit 3 mode on. 0x0E therefore
// reads as 2, true, true, and 0xF1 as 1, false, false, with its upper four bits ignored.
std::vector<uint8_t> WrAnnounceValue(uint8_t flags, const std::vector<uint8_t>& subType = WHITE_RABBIT)
{
    PtpFrame d;
    d.U16(0x2000).U16(flags);
    return Organization(subType, d.Data());
}

std::vector<uint8_t> WrCalibrateValue()
{
    PtpFrame d;
    d.U16(0x1003).U8(1).U8(3).U32(3000);
    return Organization(WHITE_RABBIT, d.Data());
}

std::vector<uint8_t> WrCalibratedValue()
{
    PtpFrame d;
    // Both deltas count in units of 1/65536 ps. The second has all its fraction bits set, so the
    // expected 4661 ps, and not 4662, shows that the fraction is cut off and not rounded.
    d.U16(0x1004).U64(uint64_t(4660) << 16).U64(uint64_t(4661) << 16 | 0xFFFF);
    return Organization(WHITE_RABBIT, d.Data());
}

// A monitoring response whose parent address is `address` under `protocol`; addressLength is the
// address's size unless given.
std::vector<uint8_t> MonitoringValue(uint16_t protocol, const std::vector<uint8_t>& address,
                                     int addressLength = -1, uint8_t portState = 9)
{
    PtpFrame v;
    // The length written can differ on purpose from the number of address bytes that follow, which
    // lets a test give a length the value cannot hold. -1 means the true size, so an explicit
    // length of 0 stays possible.
    v.U8(portState).U8(0).U16(protocol).U16(uint16_t(addressLength < 0 ? address.size() : addressLength));
    v.Bytes(address);
    v.Bytes({0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}).U16(2); // parentPortIdentity
    v.U8(1).U8(7).U16(0xFFFF).U32(uint32_t(-20));                     // stats, reserved, observed
    v.U8(128).U8(6).U8(0x21).U16(0x4E5D).U8(127);                     // grandmaster
    v.Bytes({0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x02}).U16(1); // identity, stepsRemoved
    // Time intervals are signed and count in units of 1/65536 ns. 0x1_8000 is 98304, and 98304 /
    // 65536 = 1.5, so this reads -1.500 ns. The second one is exactly 1000 ns.
    v.U64(uint64_t(-((int64_t(1) << 16) | 0x8000))).U64(uint64_t(1000) << 16);
    // 0x28 has bits 3 and 5 set: PTP timescale and frequency traceable. The other four flag rows
    // of this byte therefore read "false", and the six rows share one marked byte at offset 66.
    v.U16(37).U8(0x28).U8(0xA0).U48(0).U32(123456789);
    return v.Data();
}

const std::vector<uint8_t> IPV4_ADDRESS = {0xC0, 0x00, 0x02, 0x01};

std::vector<uint8_t> MtieValue()
{
    PtpFrame v;
    // The offset is -(2 + 0x4000 / 65536) = -2.25 ns. The value has no part of variable size, so
    // its rows stay at fixed offsets, from 4 up to the end at 46.
    v.U8(2).U8(0).U16(5).U16(60).U64(uint64_t(-((int64_t(2) << 16) | 0x4000))).U48(1700000000).U32(500);
    v.U64(uint64_t(3000) << 16).U48(1700000060).U32(999999999);
    return v.Data();
}

// The rows of the IPv4 monitoring response: Q = 14.
const Rows MONITORING_IPV4_ROWS = {
    {"Port State:", "Slave", 4, 1},
    {"Reserved:", "0", 5, 1},
    {"Parent Port Address:", "192.0.2.1 (IPv4)", 6, 8},
    {"Parent Port Identity:", "0x001B19FFFE000001:00002", 14, 10},
    {"Parent Stats:", "true", 24, 1},
    {"Reserved:", "7", 25, 1},
    {"Obs. Parent Offset Scaled Log Variance:", "65535", 26, 2},
    {"Obs. Parent Clock Phase Change Rate:", "-20", 28, 4},
    {"Grandmaster Priority 1:", "128", 32, 1},
    {"Grandmaster Clock Class:", "6", 33, 1},
    {"Grandmaster Clock Accuracy:", "Within 100 ns", 34, 1},
    {"Grandmaster Clock Variance:", "20061", 35, 2},
    {"Grandmaster Priority 2:", "127", 37, 1},
    {"Grandmaster Identity:", "0x001B19FFFE000002", 38, 8},
    {"Steps Removed:", "1", 46, 2},
    {"Offset From Master:", "-1.500 ns", 48, 8},
    {"Mean Path Delay:", "1000.000 ns", 56, 8},
    {"Current UTC Offset (sec):", "37", 64, 2},
    {"Leap Indicator 61:", "false", 66, 1},
    {"Leap Indicator 59:", "false", 66, 1},
    {"Current UTC Offset Valid:", "false", 66, 1},
    {"Timescale:", "PTP", 66, 1},
    {"Time Traceable:", "false", 66, 1},
    {"Frequency Traceable:", "true", 66, 1},
    {"Time Source:", "Internal Oscillator", 67, 1},
    {"Last Sync Timestamp (seconds):", "0 (1970-01-01, 00:00:00)", 68, 6},
    {"Last Sync Timestamp (nanoseconds):", "123456789", 74, 4},
};

// The same response with a parent address of another size: the rows after the address move.
Rows MonitoringRows(const std::string& address, long addressLength)
{
    // In the IPv4 table the address ends at offset 14, so the rows from there on move by the
    // difference to 4 bytes. A MAC address of 6 bytes puts the parent port identity at 16, an IPv6
    // address of 16 bytes puts it at 26.
    Rows rows = Shifted(MONITORING_IPV4_ROWS, 14, addressLength - 4);
    // Index 2 is the parent address row, so the order of MONITORING_IPV4_ROWS matters here.
    rows[2].text = address;
    // The row marks the protocol and length fields, 2 bytes each, along with the address: 8 bytes
    // for IPv4, 10 for a MAC address.
    rows[2].length = 4 + addressLength;
    return rows;
}
} // namespace

// Works on the panel's own members. Show loads a frame and turns the first TLV page into Rows, and
// ShownRows does the same for a page already loaded. ExpectTsharkRows also reads the loaded page,
// so a test has to call SetMessage with the same frame before it.
class OrganizationMonitoringTlvsTest : public quorvtest::DetailsPanelTest
{
protected:
    using Rows = ::Rows;

    // Shows the frame; its first TLV's page rows, but for "Type:" and "Length:".
    Rows Show(const std::vector<uint8_t>& frame)
    {
        // The panel of the fixture is reused for each frame, so what an earlier frame left behind
        // would show up in these rows.
        m_panel->SetMessage(Dissected(frame), false);
        if (m_panel->m_tlvPanels.empty())
            return {{"<no TLV page>", ""}};
        return ShownRows(0);
    }

    // Walks the page's labels in the order of the row list and looks up for each the bytes it
    // marks. Labels and fields come from separate members of the panel, m_tlvPanels and
    // m_tlvFields, and must agree under the same index.
    Rows ShownRows(size_t index) const
    {
        quorvHeaderTlvPanel* panel = m_panel->m_tlvPanels.at(index);
        const quorvTlvFields& fields = m_panel->m_tlvFields.at(index);
        Rows rows;
        size_t marked = 0;
        const auto add = [&](const char* group, quorvLabel* caption, quorvLabel* value)
        {
            // The tlvHeader group holds Type and Length, which a page has for any TLV. They are
            // left out of the rows here and counted as the fixed 2 in the size check below.
            if (std::strcmp(group, "tlvHeader") == 0 || !caption || !caption->IsShown())
                return;
            EXPECT_TRUE(value->IsShown());
            Row row{caption->GetLabelText().ToStdString(), value->GetLabelText().ToStdString()};
            // Fields are matched by the value label's pointer, not by caption, since two rows can
            // have the same caption. A row without a field keeps offset -1 and length 0.
            for (const quorvDetailsField& field : fields)
                if (field.value == value)
                {
                    EXPECT_EQ(field.caption, caption);
                    row.offset = long(field.offset);
                    row.length = long(field.length);
                    ++marked;
                }
            rows.push_back(row);
        };
// Pastes member names together from the row list: group smpte and stem DropFrame give
// m_smpteDropFrameCaption and m_smpteDropFrameValue. A row added to the list is thus picked up
// here without further code.
#define QUORV_TEST_ROW(group, stem, caption)                                                                 \
    add(#group, panel->m_##group##stem##Caption, panel->m_##group##stem##Value);
// Takes the entries of the list that are not rows and expands to nothing.
#define QUORV_TEST_NONE(group, other)
        QUORV_HEADER_TLV_ROWS(QUORV_TEST_NONE, QUORV_TEST_ROW, QUORV_TEST_ROW, QUORV_TEST_NONE)
#undef QUORV_TEST_ROW
#undef QUORV_TEST_NONE
        // Type and Length, then one field per shown row that marks: none for a hidden row.
        EXPECT_EQ(fields.size(), 2 + marked);
        return rows;
    }

    // Points at the label the way the page passes it on, and returns the bytes marked.
    wxString Point(quorvLabel* label)
    {
        // The event is sent through the label's own handler, so the test does not depend on where
        // the real pointer is or on whether the label is visible on the screen.
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetEventObject(label);
        motion.SetId(label->GetId());
        label->GetEventHandler()->ProcessEvent(motion);
        // The marking may arrive after the event has been handled, so the event loop runs until
        // there is a selection or the time is up.
        EXPECT_TRUE(PumpUntil([this] { return !m_panel->m_selectedRawData.empty(); }, 1000))
            << "the pointed label to mark frame bytes";
        return m_panel->m_selectedRawData;
    }

    // Compares every marked row of TLV page 0 with tshark's field of the same bytes: the known
    // fields of the organization TLVs, from the TLV's start on. `expected` is how many rows mark.
    void ExpectTsharkRows(const quorvtest::PdmlFrame& frame, size_t expected)
    {
        enum Compare
        {
            DECIMAL,      // our text is tshark's
            HEX,          // "0x" and tshark's bytes
            CODE,         // a name, then tshark's bytes in parentheses
            FLAG,         // "true" for 1
            WR_CONFIG,    // a name, then tshark's number in parentheses
            MICROSECONDS, // tshark's number and " us"
            PICOSECONDS,  // the whole picoseconds of tshark's bytes and " ps"
        };
        struct Match
        {
            const char* field;
            const char* caption;
            Compare compare;
        };
        // The field names are compared by their ending, because the same TLV has different
        // prefixes in different messages. The endings must be spelled as tshark spells them,
        // "calRety" included. The leading dot keeps an ending from matching in the middle of a
        // longer name.
        static const Match matches[] = {
            {".organizationId", "Organization ID:", CODE},
            {".organizationSubType", "Organization Sub Type:", CODE},
            {".grandmasterID", "Grandmaster ID:", HEX},
            {".grandmasterTimeInaccuracy", "Grandmaster Time Inaccuracy (ns):", DECIMAL},
            {".networkTimeInaccuracy", "Network Time Inaccuracy (ns):", DECIMAL},
            {".totalTimeInaccuracy", "Total Time Inaccuracy (ns):", DECIMAL},
            {".reserved", "Reserved:", HEX},
            {".wrMessageID", "Message ID:", CODE},
            {".wrFlags.wrConfig", "WR Config:", WR_CONFIG},
            {".wrFlags.calibrated", "Calibrated:", FLAG},
            {".wrFlags.wrModeOn", "WR Mode On:", FLAG},
            {".calSendPattern", "Cal. Send Pattern:", FLAG},
            {".calRety", "Cal. Retry:", DECIMAL},
            {".calPeriod", "Cal. Period:", MICROSECONDS},
            {".deltaTx", "Delta TX:", PICOSECONDS},
            {".deltaRx", "Delta RX:", PICOSECONDS},
            {".cumulativeScaledRateOffset", "Cumulative Scaled Rate Offset:", DECIMAL},
            {".gmTimeBaseIndicator", "GM Time Base Indicator:", DECIMAL},
            {".lastGmPhaseChange", "Last GM Phase Change:", HEX},
            {".scaledLastGmFreqChange", "Scaled Last GM Freq. Change:", DECIMAL},
        };
        const long start = long(m_panel->m_tlvStarts.at(0));
        ASSERT_FALSE(frame.tlvTypes.empty());
        // Page 0 is the first TLV and back() the last one tshark saw, so this holds for frames
        // with a single TLV.
        EXPECT_EQ(start, frame.tlvTypes.back());
        const Rows rows = ShownRows(0);
        std::map<std::string, size_t> seen;
        size_t compared = 0;
        for (const quorvtest::PdmlField& field : frame.fields)
        {
            // Fields of the headers and the message body come before the TLV and can have the same
            // endings, so they must not be counted.
            if (field.pos < start)
                continue;
            for (const Match& match : matches)
            {
                const std::string suffix = match.field;
                // The size check comes first because the subtraction in the comparison would wrap
                // around for a name shorter than the ending.
                if (field.name.size() < suffix.size() ||
                    field.name.compare(field.name.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                SCOPED_TRACE(field.name);
                // The n-th row of that caption for the n-th field of that name.
                size_t n = seen[suffix]++;
                // n goes down only when the caption matches, because && stops before it otherwise.
                // For the second ".reserved" field n starts at 1: the first "Reserved:" row takes
                // it to 0 and the second is chosen. After that n wraps to a huge value, so no
                // later row replaces the choice.
                const Row* row = nullptr;
                for (const Row& candidate : rows)
                    if (candidate.caption == match.caption && n-- == 0)
                        row = &candidate;
                ASSERT_NE(row, nullptr) << match.caption;
                // The WR flag rows read the low byte of tshark's 16-bit wrFlags.
                const bool lowByte = suffix.rfind(".wrFlags.", 0) == 0;
                // For a 16-bit wrFlags at TLV offset 12 the row marks offset 13 with length 1.
                // Other fields must have exactly tshark's position and size.
                EXPECT_EQ(start + row->offset, lowByte ? field.pos + field.size - 1 : field.pos);
                EXPECT_EQ(row->length, lowByte ? 1 : field.size);
                // The page writes hex digits in capitals, so tshark's are raised to match.
                const std::string hex = wxString(field.Bytes()).Upper().ToStdString();
                switch (match.compare)
                {
                case DECIMAL:
                    EXPECT_EQ(row->text, field.show);
                    break;
                case HEX:
                    EXPECT_EQ(row->text, "0x" + hex);
                    break;
                case CODE:
                    // Compares from the last parenthesis on. The name in front may differ from
                    // tshark's wording and is checked in OrganizationKinds instead.
                    EXPECT_EQ(row->text.substr(row->text.rfind('(')), "(0x" + hex + ")");
                    break;
                case FLAG:
                    EXPECT_EQ(row->text, field.show == "1" ? "true" : "false");
                    break;
                case WR_CONFIG:
                    // The number is parsed as hexadecimal, with or without a leading 0x, and
                    // written back in decimal as the page shows it, such as "(2)".
                    EXPECT_EQ(row->text.substr(row->text.rfind('(')),
                              "(" + std::to_string(std::stoul(field.show, nullptr, 16)) + ")");
                    break;
                case MICROSECONDS:
                    EXPECT_EQ(row->text, field.show + " us");
                    break;
                case PICOSECONDS:
                    // The shift drops the 16 fraction bits: (4661 << 16 | 0xFFFF) >> 16 is 4661.
                    EXPECT_EQ(row->text, std::to_string(std::stoull(field.value, nullptr, 16) >> 16) + " ps");
                    break;
                }
                ++compared;
            }
        }
        // Without this count the loop would pass when tshark did not decode the TLV and no name
        // matched. Together with the count of marked rows it also shows that no marked row went
        // unchecked.
        EXPECT_EQ(compared, expected);
        size_t marked = 0;
        for (const Row& row : rows)
            marked += row.offset >= 0;
        EXPECT_EQ(marked, expected);
    }

    // Shows the frame's first TLV page with the pointer on one of its labels, and takes its picture.
    void ShootTlvPage(const std::vector<uint8_t>& frame, const wxString& tab,
                      quorvLabel* quorvHeaderTlvPanel::*label, size_t marked, const wxString& name)
    {
        // The order of the steps matters: the page must be selected and laid out before the sash
        // moves, and laid out again before the label's position on the screen is read. A failed
        // ASSERT leaves just this function, which is enough because the screenshot tests do
        // nothing after it.
        m_panel->SetMessage(Dissected(frame), false);
        ASSERT_TRUE(SelectTab(tab)) << tab;
        ASSERT_TRUE(PumpUntilSettled()) << "the " << tab << " page to be laid out";
        // The sash where a first run puts it, whatever ratio an earlier test stored: the row must be
        // in the page's visible part.
        m_panel->m_splitter->SetSashPosition(m_panel->m_splitter->GetSize().GetHeight() / 2);
        ASSERT_TRUE(PumpUntilSettled()) << "the page to be laid out again beside the moved sash";
        ASSERT_EQ(m_panel->m_notebook->GetCurrentPage(), m_panel->m_tlvPanels.at(0));
        quorvLabel* row = m_panel->m_tlvPanels[0]->*label;
        ASSERT_TRUE(PumpUntil([row] { return row->IsShownOnScreen(); }));
        // A label can count as shown while it is scrolled out of the page. The pointer would then
        // land on something else and mark nothing.
        ASSERT_TRUE(m_panel->m_tlvPanels[0]->GetScreenRect().Contains(row->GetScreenRect()));
        // Two pixels in from the left edge and at half height, so the point lies inside the label
        // even when its text is short.
        ASSERT_TRUE(MovePointer(row->GetScreenRect().GetPosition() + wxPoint(2, row->GetSize().y / 2)));
        // One cell is marked per byte, so the count tells when the marking for this row has
        // arrived and the picture can be taken.
        ASSERT_TRUE(PumpUntil([this, marked] { return MarkedCells().size() == marked; }));
        Shoot(m_panel, name);
    }
};

TEST_F(OrganizationMonitoringTlvsTest, OrganizationKinds)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> value;
        Rows rows;
    };
    const Row c37Organization = {"Organization ID:", "IEEE C37.238 (0x1C129D)", 4, 3};
    const Row wrOrganization = {"Organization ID:", "CERN (0x080030)", 4, 3};
    const Row wrSubType = {"Organization Sub Type:", "White Rabbit v1 (0xDEAD01)", 7, 3};
    // Whole row lists are compared, so an extra, missing or reordered row fails as well. The name
    // of an organization needs all three id bytes: 1C 12 00 shows plain hex. A known organization
    // with another subtype reads "Unknown" with the subtype in hex, and its data goes raw into one
    // "Value:" row starting at offset 10.
    const std::vector<Case> cases = {
        {"C37.238-2011, extra data bytes not shown",
         C37238Value({0x11, 0x22, 0x33, 0x44}),
         {c37Organization,
          {"Organization Sub Type:", "IEEE C37.238 TLV (0x000001)", 7, 3},
          {"Grandmaster ID:", "0x00AB", 10, 2},
          {"Grandmaster Time Inaccuracy (ns):", "1234", 12, 4},
          {"Network Time Inaccuracy (ns):", "5678", 16, 4},
          {"Reserved:", "0xBEEF", 20, 2}}},
        {"C37.238-2017",
         C37238V2Value(),
         {c37Organization,
          {"Organization Sub Type:", "IEEE C37.238 v2 TLV (0x000002)", 7, 3},
          {"Grandmaster ID:", "0x00AB", 10, 2},
          {"Reserved:", "0x01020304", 12, 4},
          {"Total Time Inaccuracy (ns):", "43981", 16, 4},
          {"Reserved:", "0xBEEF", 20, 2}}},
        {"known organization, other subtype: data raw",
         Organization({0x1C, 0x12, 0x9D, 0x00, 0x00, 0x03}, {0xAA, 0xBB, 0x0C}),
         {c37Organization,
          {"Organization Sub Type:", "Unknown (0x000003)", 7, 3},
          {"Value:", "0xAABB0C", 10, 3}}},
        {"first two bytes of a known organization",
         Organization({0x1C, 0x12, 0x00, 0x00, 0x00, 0x01}, {0x01, 0x02}),
         {{"Organization ID:", "0x1C1200", 4, 3},
          {"Organization Sub Type:", "0x000001", 7, 3},
          {"Value:", "0x0102", 10, 2}}},
        {"other organization without data: no value row",
         {0x00, 0x1B, 0x19, 0x00, 0x00, 0x01},
         {{"Organization ID:", "0x001B19", 4, 3}, {"Organization Sub Type:", "0x000001", 7, 3}}},
        {"SMPTE",
         SmpteValue(),
         {{"Organization ID:", "SMPTE (0x6897E8)", 4, 3},
          {"Organization Sub Type:", "SMPTE ST 2059-2:2015 (0x000001)", 7, 3},
          {"Default System Frame Rate:", "29.97 Hz (30000/1001)", 10, 8},
          {"Master Locking Status:", "Unknown", 18, 1},
          {"Drop Frame:", "Drop-Frame", 19, 1},
          {"Color Frame Indication:", "Not In Use", 19, 1},
          {"Current Local Offset (sec):", "-3600", 20, 4},
          {"Jump Seconds:", "3600", 24, 4},
          {"Time Of Next Jump:", "1700000000 (2023-11-14, 22:13:20)", 28, 6},
          {"Time Of Next Jam:", "0 (1970-01-01, 00:00:00)", 34, 6},
          // Unsigned 48-bit seconds; the date stops at the last one 32 bits hold.
          {"Time Of Previous Jam:", "140737488355328 (2106-02-07, 06:28:15)", 40, 6},
          {"Previous Jam Local Offset (sec):", "-7200", 46, 4},
          {"Current Daylight Saving:", "Not In Effect", 50, 1},
          {"Daylight Saving At Next Discontinuity:", "Not In Effect", 50, 1},
          {"Daylight Saving At Previous Daily Jam:", "In Effect", 50, 1},
          {"Leap Second Jump:", "Change in number of leap seconds", 51, 1}}},
        {"802.1AS Follow_Up information: phase change in wire order",
         FollowUpInformationValue(),
         {{"Organization ID:", "IEEE 802.1AS (0x0080C2)", 4, 3},
          {"Organization Sub Type:", "Follow Up Information TLV (0x000001)", 7, 3},
          {"Cumulative Scaled Rate Offset:", "-5", 10, 4},
          {"GM Time Base Indicator:", "4660", 14, 2},
          {"Last GM Phase Change:", "0x000100000000000000020003", 16, 12},
          {"Scaled Last GM Freq. Change:", "-1000", 28, 4}}},
        {"802.1AS, other subtype",
         Organization({0x00, 0x80, 0xC2, 0x00, 0x00, 0x02}, {0x80, 0x00, 0x80, 0x00, 0x00, 0x00}),
         {{"Organization ID:", "IEEE 802.1AS (0x0080C2)", 4, 3},
          {"Organization Sub Type:", "Unknown (0x000002)", 7, 3},
          {"Value:", "0x800080000000", 10, 6}}},
        {"White Rabbit announce suffix",
         WrAnnounceValue(0x0E),
         {wrOrganization,
          wrSubType,
          {"Message ID:", "Announce Suffix (0x2000)", 10, 2},
          {"WR Config:", "Slave only (2)", 13, 1},
          {"Calibrated:", "true", 13, 1},
          {"WR Mode On:", "true", 13, 1}}},
        {"White Rabbit announce suffix, other subtype and flags",
         WrAnnounceValue(0xF1, WHITE_RABBIT_ABCD),
         {wrOrganization,
          {"Organization Sub Type:", "White Rabbit v1 (0xABCD01)", 7, 3},
          {"Message ID:", "Announce Suffix (0x2000)", 10, 2},
          {"WR Config:", "Master only (1)", 13, 1},
          {"Calibrated:", "false", 13, 1},
          {"WR Mode On:", "false", 13, 1}}},
        {"White Rabbit calibrate",
         WrCalibrateValue(),
         {wrOrganization,
          wrSubType,
          {"Message ID:", "Calibrate (0x1003)", 10, 2},
          {"Cal. Send Pattern:", "true", 12, 1},
          {"Cal. Retry:", "3", 13, 1},
          {"Cal. Period:", "3000 us", 14, 4}}},
        {"White Rabbit calibrated",
         WrCalibratedValue(),
         {wrOrganization,
          wrSubType,
          {"Message ID:", "Calibrated (0x1004)", 10, 2},
          {"Delta TX:", "4660 ps", 12, 8},
          {"Delta RX:", "4661 ps", 20, 8}}},
        {"White Rabbit locked: the id only",
         Organization(WHITE_RABBIT, {0x10, 0x02}),
         {wrOrganization, wrSubType, {"Message ID:", "Locked (0x1002)", 10, 2}}},
        {"CERN, other subtype",
         Organization({0x08, 0x00, 0x30, 0xDE, 0xAD, 0x02}, {0x20, 0x00, 0x00, 0x0E}),
         {wrOrganization,
          {"Organization Sub Type:", "Unknown (0xDEAD02)", 7, 3},
          {"Value:", "0x2000000E", 10, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(Signaling(0x0003, c.value)), c.rows);
    }
}

TEST_F(OrganizationMonitoringTlvsTest, SmpteCodedFields)
{
    struct Case
    {
        SmpteFields fields;
        const char* rate;
        const char* locking;
        const char* dropFrame;
        const char* colorFrame;
        // In the order now, next discontinuity, previous daily jam, which is bits 0, 1 and 2 of
        // the daylight byte: 0x03 gives in, in, out.
        const char* daylight[3];
        const char* leap;
    };
    const char* in = "In Effect";
    const char* out = "Not In Effect";
    // A denominator of 0 is divided as it stands: the texts are the C library's.
    const std::vector<Case> cases = {
        {{30000, 1001, 7, 0x01, 0x04, 0x01},
         "29.97 Hz (30000/1001)",
         "Unknown",
         "Drop-Frame",
         "Not In Use",
         {out, out, in},
         "Change in number of leap seconds"},
        {{25, 1, 0, 0x02, 0x03, 0xFE},
         "25.00 Hz (25/1)",
         "Not In Use",
         "Non-Drop-Frame",
         "In Use",
         {in, in, out},
         "No change in number of leap seconds (default)"},
        {{30000, 0, 1, 0xFC, 0xF8, 0},
         "inf Hz (30000/0)",
         "Free Run",
         "Non-Drop-Frame",
         "Not In Use",
         {out, out, out},
         "No change in number of leap seconds (default)"},
        {{0, 0, 2, 0x03, 0x07, 0},
         "-nan Hz (0/0)",
         "Cold Locking",
         "Drop-Frame",
         "In Use",
         {in, in, in},
         "No change in number of leap seconds (default)"},
        {{-1, 0, 3, 0, 0, 0},
         "-inf Hz (-1/0)",
         "Warm Locking",
         "Non-Drop-Frame",
         "Not In Use",
         {out, out, out},
         "No change in number of leap seconds (default)"},
        {{60000, -1001, 4, 0, 0, 0},
         "-59.94 Hz (60000/-1001)",
         "Locked",
         "Non-Drop-Frame",
         "Not In Use",
         {out, out, out},
         "No change in number of leap seconds (default)"},
    };
    // Some cases set the unused bits on purpose. Flags 0xFC, daylight 0xF8 and leap 0xFE have each
    // bit set but the ones with a meaning, and must read as if they were 0. 60000 / -1001 shows
    // that the denominator is read as signed.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const Rows rows = Show(Signaling(0x0003, SmpteValue(c.fields)));
        // TextOf returns a std::string, so these compare contents and not pointers. Captions and
        // marked bytes are left to OrganizationKinds.
        EXPECT_EQ(TextOf(rows, "Default System Frame Rate:"), c.rate);
        EXPECT_EQ(TextOf(rows, "Master Locking Status:"), c.locking);
        EXPECT_EQ(TextOf(rows, "Drop Frame:"), c.dropFrame);
        EXPECT_EQ(TextOf(rows, "Color Frame Indication:"), c.colorFrame);
        EXPECT_EQ(TextOf(rows, "Current Daylight Saving:"), c.daylight[0]);
        EXPECT_EQ(TextOf(rows, "Daylight Saving At Next Discontinuity:"), c.daylight[1]);
        EXPECT_EQ(TextOf(rows, "Daylight Saving At Previous Daily Jam:"), c.daylight[2]);
        EXPECT_EQ(TextOf(rows, "Leap Second Jump:"), c.leap);
    }
}

TEST_F(OrganizationMonitoringTlvsTest, MonitoringAndMtieResponses)
{
    struct Case
    {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> value;
        Rows rows;
    };
    // Port state 3 changes nothing but the text of the first row, so the other rows come from the
    // IPv4 table unchanged.
    Rows disabled = MONITORING_IPV4_ROWS;
    disabled[0].text = "Disabled";
    // addressLength below the protocol's size: the address is not read, the later rows still
    // follow addressLength.
    Rows shortAddress = MonitoringRows("-", 2);
    // MonitoringRows gave this row a length of 4 + 2 = 6. An address that is not read marks
    // nothing, not even its protocol and length bytes, so the mark is taken back.
    shortAddress[2].offset = -1;
    shortAddress[2].length = 0;
    // A length of 65535 puts the end of the address, and with it each later field, far past the
    // value. The two rows in front of the address keep their contents, while the address row and
    // those after it fall back to "-" with the default offset of -1.
    Rows huge = {{"Port State:", "Slave", 4, 1}, {"Reserved:", "0", 5, 1}};
    for (size_t i = 2; i < MONITORING_IPV4_ROWS.size(); ++i)
        huge.push_back({MONITORING_IPV4_ROWS[i].caption, "-"});
    std::vector<uint8_t> hugeValue = MonitoringValue(1, IPV4_ADDRESS, 0xFFFF);
    // The size is checked first so that the cut to 70 bytes is known to shorten the value by 4 and
    // not to pad it with zeros.
    ASSERT_EQ(hugeValue.size(), 74u);
    hugeValue.resize(70);

    // The protocol decides how the address is read, and the address length decides where the next
    // rows begin. Protocol 4 is unknown, so its text is "Unknown", yet its 5 bytes are marked and
    // the later rows move by 1. An all-zero IPv4 address also reads "Unknown", but with its
    // protocol named.
    const std::vector<Case> cases = {
        {"IPv4 parent", 0x21FF, MonitoringValue(1, IPV4_ADDRESS), MONITORING_IPV4_ROWS},
        {"port state 3", 0x21FF, MonitoringValue(1, IPV4_ADDRESS, -1, 3), disabled},
        {"MAC parent: later rows 2 bytes on", 0x21FF,
         MonitoringValue(3, {0x00, 0x1B, 0x19, 0x00, 0x00, 0x07}),
         MonitoringRows("00:1B:19:00:00:07 (IEEE 802.3)", 6)},
        {"IPv6 parent", 0x21FF,
         MonitoringValue(2, {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}),
         MonitoringRows("2001:db8::1 (IPv6)", 16)},
        {"all-zero IPv4 parent", 0x21FF, MonitoringValue(1, {0, 0, 0, 0}),
         MonitoringRows("Unknown (IPv4)", 4)},
        {"protocol 4", 0x21FF, MonitoringValue(4, {1, 2, 3, 4, 5}), MonitoringRows("Unknown", 5)},
        {"IPv4 parent in 2 address bytes", 0x21FF, MonitoringValue(1, {0xC0, 0x00}), shortAddress},
        {"addressLength 0xFFFF in a 70-byte value", 0x21FF, hugeValue, huge},
        {"MTIE",
         0x2201,
         MtieValue(),
         {{"MTIE Valid:", "true", 4, 1},
          {"Reserved:", "0", 5, 1},
          {"MTIE Window Number:", "5", 6, 2},
          {"MTIE Window Duration (sec):", "60", 8, 2},
          {"Min. Offset From Master:", "-2.250 ns", 10, 8},
          {"Min. Offset Timestamp (seconds):", "1700000000 (2023-11-14, 22:13:20)", 18, 6},
          {"Min. Offset Timestamp (nanoseconds):", "500", 24, 4},
          {"Max. Offset From Master:", "3000.000 ns", 28, 8},
          {"Max. Offset Timestamp (seconds):", "1700000060 (2023-11-14, 22:14:20)", 36, 6},
          {"Max. Offset Timestamp (nanoseconds):", "999999999", 42, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(Signaling(c.type, c.value)), c.rows);
    }
    // The other monitoring TLVs have no rows of their own: at most the generic value row.
    for (const uint16_t type : {0x21FE, 0x2200, 0x2202, 0x2203})
    {
        SCOPED_TRACE(type);
        // A page without such rows passes too. A frame that gives no TLV page fails, because the
        // placeholder row from Show has another caption.
        for (const Row& row : Show(Signaling(type, {0x01, 0xAB})))
            EXPECT_EQ(row.caption, "Value:");
    }
}

// Every lengthField from the whole value down to 0: a row whose bytes end within the value shows
// what it shows in the whole TLV and marks the same bytes; every other shown row reads "-" and marks
// nothing. The same page is reused all the way down, so no text of a longer TLV may stay.
TEST_F(OrganizationMonitoringTlvsTest, RowsPastTheValueShowADashAndMarkNothing)
{
    struct Case
    {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> value;
    };
    const std::vector<Case> cases = {
        {"C37.238-2011", 0x0003, C37238Value()},
        {"C37.238-2017", 0x0003, C37238V2Value()},
        {"SMPTE", 0x0003, SmpteValue()},
        {"802.1AS", 0x0003, FollowUpInformationValue()},
        {"White Rabbit announce suffix", 0x0003, WrAnnounceValue(0x0E)},
        {"White Rabbit calibrate", 0x0003, WrCalibrateValue()},
        {"White Rabbit calibrated", 0x0003, WrCalibratedValue()},
        {"monitoring response, IPv4", 0x21FF, MonitoringValue(1, IPV4_ADDRESS)},
        {"monitoring response, IPv6", 0x21FF,
         MonitoringValue(2, {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01})},
        {"MTIE response", 0x2201, MtieValue()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Rows whole = Show(Signaling(c.type, c.value));
        // The whole TLV has to fill all its rows, or it would be no use as the reference. It also
        // keeps the unsigned end position below from wrapping around for a row with offset -1.
        for (const Row& row : whole)
            ASSERT_GE(row.offset, 4) << row.caption;
        // The test and decrement in one step make the first round the size minus 1, as the whole
        // value has been shown above, and the last round 0, without the unsigned counter passing
        // below zero in the body.
        for (size_t n = c.value.size(); n-- > 0;)
        {
            SCOPED_TRACE("lengthField " + std::to_string(n));
            const Rows rows =
                Show(Signaling(c.type, std::vector<uint8_t>(c.value.begin(), c.value.begin() + long(n))));
            size_t complete = 0;
            // Offsets count from the TLV's start and n from the value's, hence the 4. The C37.238
            // row at offset 20 with 2 bytes ends at value byte 20 + 2 - 4 = 18, so it is complete
            // for n = 18 and must be a dash for n = 17.
            for (const Row& row : whole)
                if (size_t(row.offset + row.length - 4) <= n)
                {
                    ++complete;
                    EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row.caption;
                }
            size_t filled = 0;
            for (const Row& row : rows)
                if (row.text != "-")
                    ++filled;
                else
                    EXPECT_EQ(row.offset, -1) << row.caption;
            // The loop above shows that each complete row is there; the equal count shows that no
            // other row has a text. A number read from half of its bytes, or a text left from the
            // round before, would make `filled` too large.
            EXPECT_EQ(filled, complete);
        }
    }
}

// The panel's own marking, through a label's motion event: the bytes of the frame from the TLV's
// start.
TEST_F(OrganizationMonitoringTlvsTest, PointingMarksTheRowsBytes)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> frame;
        const char* tab;
        // A pointer to member, so that a case can name the caption or the value label. Pointing at
        // either has to mark the same bytes.
        quorvLabel* quorvHeaderTlvPanel::*label;
        size_t offset, length;
    };
    const std::vector<Case> cases = {
        {"Organization ID:", Signaling(0x0003, C37238Value()), "OrgExt TLV",
         &quorvHeaderTlvPanel::m_organizationExtensionOrganizationIdCaption, 4, 3},
        {"Drop Frame:", Signaling(0x0003, SmpteValue()), "OrgExt TLV",
         &quorvHeaderTlvPanel::m_smpteDropFrameValue, 19, 1},
        {"Color Frame Indication:", Signaling(0x0003, SmpteValue()), "OrgExt TLV",
         &quorvHeaderTlvPanel::m_smpteColorFrameIndicationValue, 19, 1},
        {"Value:", Signaling(0x0003, Organization({0x1C, 0x12, 0x9D, 0, 0, 3}, {0xAA, 0xBB, 0xCC})),
         "OrgExt TLV", &quorvHeaderTlvPanel::m_genericValueValueValue, 10, 3},
        {"Parent Port Identity:", Signaling(0x21FF, MonitoringValue(1, IPV4_ADDRESS)), "MonResp TLV",
         &quorvHeaderTlvPanel::m_monitoringResponseParentPortIdentityValue, 14, 10},
        {"Last Sync Timestamp (nanoseconds):", Signaling(0x21FF, MonitoringValue(1, IPV4_ADDRESS)),
         "MonResp TLV", &quorvHeaderTlvPanel::m_monitoringResponseLastSyncTimestampNanosecondsCaption, 74, 4},
        {"MAC Parent Port Address:", Signaling(0x21FF, MonitoringValue(3, {0, 0x1B, 0x19, 0, 0, 7})),
         "MonResp TLV", &quorvHeaderTlvPanel::m_monitoringResponseParentPortAddressValue, 6, 10},
        {"Max. Offset Timestamp (nanoseconds):", Signaling(0x2201, MtieValue()), "MTIEResp TLV",
         &quorvHeaderTlvPanel::m_mtieResponseMaxOffsetTimestampNanosecondsValue, 42, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_panel->SetMessage(Dissected(c.frame), false);
        ASSERT_EQ(m_panel->m_tlvPanels.size(), 1u);
        SelectTab(c.tab);
        // Checks the result of SelectTab by the page that is now in front, which also shows that
        // the tab title belongs to this TLV's page.
        ASSERT_EQ(m_panel->m_notebook->GetCurrentPage(), m_panel->m_tlvPanels[0]);
        const size_t start = m_panel->m_tlvStarts.at(0);
        // The expected text has two lower-case hex digits per byte and no separators. It is read
        // from the frame itself at the TLV's start plus the row's offset, so it does not depend on
        // the panel's own fields.
        wxString expected;
        for (size_t i = 0; i < c.length; ++i)
            expected += wxString::Format("%02x", c.frame.at(start + c.offset + i));
        EXPECT_EQ(Point(m_panel->m_tlvPanels[0]->*c.label), expected);
        EXPECT_EQ(MarkedCells().size(), c.length);
    }
}

// The 802.1AS Follow_Up information TLVs of a real gPTP capture read as tshark reads them, and its
// Signaling message interval request (another 802.1AS subtype) shows tshark's bytes raw.
TEST_F(OrganizationMonitoringTlvsTest, GptpCaptureMatchesTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    const std::string path = QUORV_TEST_DATA "/captures/j1_gptp_8021as.pcap";
    const quorvtest::PcapCapture capture = quorvtest::ReadCapture(path);
    ASSERT_TRUE(capture.opened);
    const std::vector<quorvtest::PdmlFrame> pdml = quorvtest::ReadPdml(path);
    // Frames and records are paired by index below, so a frame missing on either side would
    // compare the wrong packets.
    ASSERT_EQ(pdml.size(), capture.records.size());
    size_t followUps = 0, signals = 0;
    for (size_t n = 0; n < pdml.size(); ++n)
    {
        SCOPED_TRACE(n + 1);
        const quorvtest::PdmlFrame& frame = pdml[n];
        const std::vector<uint8_t>& bytes = capture.records[n].bytes;
        if (frame.Find("ptp.as.fu.tlvType"))
        {
            m_panel->SetMessage(Dissected(bytes), false);
            ASSERT_EQ(m_panel->m_tlvPanels.size(), 1u);
            // Organization id, subtype and the four data fields make six.
            ExpectTsharkRows(frame, 6);
            ++followUps;
        }
        if (const quorvtest::PdmlField* type = frame.Find("ptp.as.sig.tlvType"))
        {
            m_panel->SetMessage(Dissected(bytes), false);
            ASSERT_EQ(m_panel->m_tlvPanels.size(), 1u);
            const long start = long(m_panel->m_tlvStarts.at(0));
            EXPECT_EQ(start, type->pos);
            const Rows rows = ShownRows(0);
            // Organization id, subtype and the raw value: this subtype has no rows of its own.
            ASSERT_EQ(rows.size(), 3u);
            // The extra parentheses keep the preprocessor from splitting the braces at their
            // commas into several macro arguments.
            EXPECT_EQ(rows[1], (Row{"Organization Sub Type:", "Unknown (0x000002)", 7, 3}));
            // The TLV's end is its start, 4 bytes of type and length, and the length field. The
            // value row must reach exactly to it, after starting right behind the 3 subtype bytes.
            const long end = type->pos + 4 + std::stol(frame.Find("ptp.as.sig.lengthField")->show);
            EXPECT_EQ(rows[2].caption, "Value:");
            EXPECT_EQ(start + rows[2].offset, frame.Find("ptp.as.sig.tlv.organizationSubType")->pos + 3);
            EXPECT_EQ(start + rows[2].offset + rows[2].length, end);
            // Each of tshark's fields of the data stands in the value text at its place.
            size_t fields = 0;
            // Fields with an unmasked value are parts of a byte, so their digits do not stand in
            // the raw text as they are. They are skipped, and the rest are whole bytes.
            for (const quorvtest::PdmlField& field : frame.fields)
                if (field.name.rfind("ptp.as.sig.tlv.", 0) == 0 && field.pos >= start + rows[2].offset &&
                    field.unmaskedvalue.empty())
                {
                    // Skips the "0x" and then two digits per byte, so a field 2 bytes into the
                    // data is looked for at 2 + 2 * 2 = 6.
                    const size_t at = 2 + 2 * size_t(field.pos - start - rows[2].offset);
                    EXPECT_EQ(wxString(rows[2].text).Lower().substr(at, field.value.size()), field.value)
                        << field.name;
                    ++fields;
                }
            // Fails when tshark's field names no longer match the prefix, in which case the loop
            // would have compared nothing.
            EXPECT_EQ(fields, 4u);
            ++signals;
        }
    }
    // The capture has to contain both kinds of frame. Otherwise the loop could end without having
    // tested either.
    EXPECT_GT(followUps, 10u);
    EXPECT_GT(signals, 0u);
}

// Fixtures written to a pcap and read by tshark: the C37.238 and White Rabbit TLVs field by field;
// the monitoring TLVs, which tshark shows as raw data, by their bytes.
TEST_F(OrganizationMonitoringTlvsTest, BuiltFixturesMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    struct Case
    {
        const char* name;
        std::vector<uint8_t> frame;
        size_t fields; // 0: compared as raw data
    };
    const std::vector<Case> cases = {
        {"C37.238-2011 in an Announce", Announce(C37238Value()), 6},
        {"C37.238-2017 in an Announce", Announce(C37238V2Value()), 6},
        {"White Rabbit announce suffix in an Announce", Announce(WrAnnounceValue(0x0E)), 6},
        {"White Rabbit calibrate", Signaling(0x0003, WrCalibrateValue()), 6},
        {"White Rabbit calibrated", Signaling(0x0003, WrCalibratedValue()), 5},
        {"monitoring response, IPv4", Signaling(0x21FF, MonitoringValue(1, IPV4_ADDRESS)), 0},
        {"monitoring response, MAC", Signaling(0x21FF, MonitoringValue(3, {0, 0x1B, 0x19, 0, 0, 7})), 0},
        {"MTIE response", Signaling(0x2201, MtieValue()), 0},
    };
    std::vector<std::vector<uint8_t>> frames;
    // Keeps the order of the cases, since tshark's frame n is compared with case n.
    for (const Case& c : cases)
        frames.push_back(c.frame);
    const std::string path = (wxFileName::GetTempDir() + "/organization_monitoring_tlvs.pcap").ToStdString();
    ASSERT_TRUE(quorvtest::WriteEthernetPcap(path, frames));
    const std::vector<quorvtest::PdmlFrame> pdml = quorvtest::ReadPdml(path);
    ASSERT_EQ(pdml.size(), cases.size());
    for (size_t n = 0; n < cases.size(); ++n)
    {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        m_panel->SetMessage(Dissected(c.frame), false);
        ASSERT_EQ(m_panel->m_tlvPanels.size(), 1u);
        if (c.fields)
        {
            ExpectTsharkRows(pdml[n], c.fields);
            continue;
        }
        const quorvtest::PdmlField* data = pdml[n].Find("ptp.v2.sig.tlv.data");
        ASSERT_NE(data, nullptr);
        const long start = long(m_panel->m_tlvStarts.at(0));
        // tshark's data field is the TLV's value without its 4 bytes of type and length. Row
        // offsets are therefore lowered by 4 before they index into it.
        EXPECT_EQ(start + 4, data->pos);
        const Rows rows = ShownRows(0);
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.caption);
            // These two bounds must hold before the substr below, where a smaller offset would
            // wrap around as unsigned and a longer row would silently compare a shortened string.
            ASSERT_GE(row.offset, 4);
            ASSERT_LE(row.offset - 4 + row.length, data->size);
            // What the grid marks for the row are tshark's bytes at the same place.
            m_panel->SelectRawData(uint64_t(start + row.offset), int32_t(row.length));
            // Two hex digits stand for a byte, so a row at offset 14 with 10 bytes is the 20
            // characters from position 20.
            EXPECT_EQ(m_panel->m_selectedRawData.ToStdString(),
                      data->value.substr(size_t(row.offset - 4) * 2, size_t(row.length) * 2));
        }
    }
}

TEST_F(OrganizationMonitoringTlvsTest, Screenshot8021AsPage)
{
    // A Follow_Up is used, as this TLV travels in one. The 12 is the number of bytes the phase
    // change row marks.
    ShootTlvPage(FollowUp(FollowUpInformationValue()), "OrgExt TLV",
                 &quorvHeaderTlvPanel::m_followUpInformationLastGmPhaseChangeValue, 12,
                 "details_8021as_tlv.png");
}

TEST_F(OrganizationMonitoringTlvsTest, ScreenshotMonitoringResponsePage)
{
    ShootTlvPage(Signaling(0x21FF, MonitoringValue(1, IPV4_ADDRESS)), "MonResp TLV",
                 &quorvHeaderTlvPanel::m_monitoringResponseParentPortIdentityValue, 10,
                 "details_monitoring_response.png");
}

// A reused page that shows a group for the first time sizes its captions by their text, as a new
// page does: an 802.1AS page, then a monitoring response on the same page, each drawn.
TEST_F(OrganizationMonitoringTlvsTest, ReusedPageSizesANewGroupsCaptionsByTheirText)
{
    struct Step
    {
        std::vector<uint8_t> frame;
        const char* tab;
    };
    const Step steps[] = {{FollowUp(FollowUpInformationValue()), "OrgExt TLV"},
                          {Signaling(0x21FF, MonitoringValue(1, IPV4_ADDRESS)), "MonResp TLV"}};
    std::vector<quorvHeaderTlvPanel*> pages;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.tab);
        // Called to load the frame into the panel. Its rows are not needed here, because the
        // widths are read from the labels themselves.
        Show(step.frame);
        ASSERT_TRUE(SelectTab(step.tab));
        // Label sizes and positions mean nothing until the layout has run, so this has to come
        // before the measuring.
        ASSERT_TRUE(PumpUntilSettled()) << "the page to be laid out and painted";
        pages.push_back(m_panel->m_tlvPanels.at(0));
        size_t checked = 0;
        // The fields include Type and Length besides the rows of the group, so captions that were
        // already on the page are measured together with those shown for the first time.
        for (const quorvDetailsField& field : m_panel->m_tlvFields.at(0))
        {
            quorvLabel* caption = field.caption;
            SCOPED_TRACE(caption->GetLabelText().ToStdString());
            const int text = caption->GetTextExtent(caption->GetLabelText()).x;
            // A caption that kept a width from before its group was shown would be cut off or too
            // wide. Two pixels of difference are allowed.
            EXPECT_LE(std::abs(caption->GetSize().x - text), 2) << "text width " << text;
            // The value follows its caption's border.
            EXPECT_EQ(field.value->GetPosition().x, caption->GetRect().GetRight() + 1 + 5);
            ++checked;
        }
        // Guards against an empty field list, with which the loop would check nothing.
        EXPECT_GT(checked, 4u);
    }
    // The same pointer in both steps shows that the page was reused. With a newly made page the
    // second step would not test what happens to a group shown late.
    EXPECT_EQ(pages[0], pages[1]);
}
