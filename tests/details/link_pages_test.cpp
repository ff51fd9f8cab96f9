// The Ethernet II, VLAN, HSR, IPv4, IPv6 and UDP pages: their rows, texts, the UDP checksum
// verdict, the bytes each row marks, and tshark's reading of the same frames.
#include "core/pcap_read_util.h"
#include "core/ptp_frame.h"
#include "core/wire/ethertypes.h"
#include "details/details_panel_fixture.h"
#include "details/pdml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <pcap/pcap.h>
#include <wx/dir.h>
#include <wx/tooltip.h>

using quorvtest::PtpFrame;

namespace
{
// GREY is the ordinary text colour of the values, RED the one for a wrong UDP checksum. Tests
// compare against both, as a row must also turn back from red.
const wxColour GREY(82, 82, 82);
const wxColour RED(255, 0, 0);

// The captions expected on one page, top to bottom. Their positions are the row numbers used
// throughout these tests.
struct PageRows
{
    quorvDetailsPage page;
    std::vector<const char*> captions;
};

// Compared letter by letter, including the two IPv4 captions without a colon, "Protocol" and
// "Header Checksum".
const std::vector<PageRows> LINK_PAGES = {
    {QUORV_PAGE_ETHERNET, {"Destination:", "Source:", "Type:"}},
    {QUORV_PAGE_VLAN, {"Priority:", "CFI:", "ID:", "Type:"}},
    {QUORV_PAGE_HSR, {"Network ID:", "Lane ID:", "LSDU Size:", "Sequence Number:", "Type:"}},
    {QUORV_PAGE_IPV4,
     {"Version:", "Header Length:", "Quality of Service:", "Total Length:", "Identification:", "Flags:",
      "Fragment Offset:", "Time To Live:", "Protocol", "Header Checksum", "Source:", "Destination:"}},
    {QUORV_PAGE_IPV6,
     {"Version:", "Quality of Service:", "Flow Label:", "Payload Length:", "Next Header:", "Hop Limit:",
      "Source:", "Destination:"}},
    {QUORV_PAGE_UDP, {"Source Port:", "Destination Port:", "Length:", "Checksum:"}},
};

// A Sync over UDP on IPv4 (or IPv6); nanoseconds' low half at an even UDP offset, so that tests
// can steer the computed checksum through it.
PtpFrame UdpSync(bool ipv6 = false, uint32_t nanoseconds = 123456789)
{
    // The layers are added from the outside in and closed from the inside out: EndPtp before
    // EndUdp, because the datagram encloses the message.
    PtpFrame f;
    if (ipv6)
        f.Ethernet(ETHERTYPE_IPV6).Ipv6();
    else
        f.Ethernet(ETHERTYPE_IPV4).Ipv4();
    f.Udp().PtpHeader(0).Timestamp(0x65A1B2C3, nanoseconds).EndPtp().EndUdp();
    return f;
}

// A Sync over UDP on IPv4 behind a VLAN tag.
std::vector<uint8_t> VlanUdpSync(uint16_t tci)
{
    // The tag names IPv4 as the type that follows it. The four tag bytes move the IP header from
    // offset 14 to 18.
    PtpFrame f;
    f.Ethernet(ETHERTYPE_VLAN).Vlan(tci, ETHERTYPE_IPV4).Ipv4().Udp().PtpHeader(0).Timestamp().EndPtp();
    f.EndUdp();
    return f.Data();
}

// Completes a frame whose lower layers end with their EtherType. The frame is taken by value, so
// the caller's copy stays unfinished and unchanged.
std::vector<uint8_t> L2Sync(PtpFrame f)
{
    f.PtpHeader(0).Timestamp().EndPtp();
    return f.Data();
}

// Same frame, a new UDP checksum field.
std::vector<uint8_t> WithChecksum(PtpFrame f, uint16_t checksum)
{
    // The checksum follows the two ports and the length, two bytes each, hence offset 6. Nothing
    // is recomputed afterwards, so a wrong value stays in the frame.
    f.Set16(f.UdpStart() + 6, checksum);
    return f.Data();
}

// A Sync whose computed UDP checksum is 0: the last word of its time stamp makes the one's
// complement sum all ones.
PtpFrame ComputedZero(bool ipv6)
{
    // The low half of the nanoseconds starts as 0 here, so it adds nothing to the first checksum.
    PtpFrame f = UdpSync(ipv6, 0x12340000);
    const uint16_t c = f.ReferenceUdpChecksum();
    // 8 bytes of UDP header, 34 of PTP header and 8 into the time stamp: 6 for the seconds and 2
    // for the upper half of the nanoseconds. The sum of 50 is even, so the word lines up with the
    // 16-bit words of the checksum.
    const size_t word = f.UdpStart() + 8 + 34 + 8;
    // The checksum is the complement of the sum, so adding it to the data fills the sum with ones.
    // A sum of 0xA000 has the checksum 0x5FFF; together they make 0xFFFF, whose complement is 0.
    // The checksum field itself is left for callers to set through WithChecksum.
    f.Set16(word, c);
    EXPECT_EQ(f.ReferenceUdpChecksum(), 0);
    return f;
}
} // namespace

// Adds nothing to the shared fixture; it gives these tests a suite of their own and
// LinkPagesTsharkTest a base.
class LinkPagesTest : public quorvtest::DetailsPanelTest
{
};

// Every page is built once with its captions in order, every row by the shared pattern.
TEST_F(LinkPagesTest, RowsFollowThePagePattern)
{
    for (const PageRows& p : LINK_PAGES)
    {
        SCOPED_TRACE(p.captions[0]);
        const std::vector<quorvDetailsField>& rows = Rows(p.page);
        // Fatal, because the loop below uses one index for the rows and the captions.
        ASSERT_EQ(rows.size(), p.captions.size());
        wxSizer* pageSizer = m_panel->m_pages[p.page]->GetSizer();
        ASSERT_EQ(pageSizer->GetItemCount(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].caption->GetLabelText(), p.captions[i]);
            for (quorvLabel* label : {rows[i].caption, rows[i].value})
            {
                EXPECT_EQ(label->GetId(), wxID_STATIC);
                EXPECT_EQ(label->GetName(), "staticText");
                // Masks out the styles that would align, clip or shorten a text. None may be set,
                // so a label takes the width of its text.
                EXPECT_EQ(label->GetWindowStyleFlag() &
                              (wxALIGN_MASK | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END),
                          0);
            }
            wxSizerItem* row = pageSizer->GetItem(i);
            ASSERT_TRUE(row->IsSizer());
            EXPECT_EQ(row->GetProportion(), 0);
            EXPECT_EQ(row->GetBorder(), 5);
            // wxALL is the mask of the four sides. Only the first row has a border on top; further
            // down the captions' own 5 px keep the rows apart, and a top border on each row would
            // widen the gaps.
            EXPECT_EQ(row->GetFlag() & (wxEXPAND | wxALL),
                      wxEXPAND | wxLEFT | wxRIGHT | (i == 0 ? wxTOP : 0));
            // The cast picks the overload that takes an index; a plain 0 could also be read as a
            // null window or sizer pointer.
            wxSizerItem* caption = row->GetSizer()->GetItem(size_t(0));
            wxSizerItem* value = row->GetSizer()->GetItem(size_t(1));
            EXPECT_EQ(caption->GetWindow(), rows[i].caption);
            EXPECT_EQ(caption->GetFlag() & wxALL, wxALL);
            EXPECT_EQ(caption->GetBorder(), 5);
            EXPECT_TRUE(caption->GetFlag() & wxALIGN_CENTER_VERTICAL);
            EXPECT_EQ(value->GetWindow(), rows[i].value);
            // The value has no border of its own; the space around a row comes from its caption.
            EXPECT_EQ(value->GetFlag() & wxALL, 0);
            EXPECT_TRUE(value->GetFlag() & wxALIGN_CENTER_VERTICAL);
        }
    }
    // Before any message, and out of the notebook.
    EXPECT_EQ(Value(QUORV_PAGE_HSR, 0), "-");
}

TEST_F(LinkPagesTest, LinkLayerTexts)
{
    // The frame is a function, so it is built only when its case runs. The values list every row
    // of the page in order.
    struct Case
    {
        const char* name;
        std::function<std::vector<uint8_t>()> frame;
        quorvDetailsPage page;
        std::vector<const char*> values;
    };
    const std::vector<Case> cases = {
        {"Ethernet",
         [] { return UdpSync().Data(); },
         QUORV_PAGE_ETHERNET,
         {"01:1B:19:00:00:00", "02:00:00:01:02:03", "IPv4 (0x0800)"}},
        {"zero addresses, unnamed EtherType",
         []
         {
             PtpFrame f;
             // Twelve zero bytes stand for both addresses, followed by an EtherType that has no
             // name. An address of zeros reads "Unknown", and an unnamed type is shown as its
             // number alone.
             f.Zeros(12).U16(0x1234);
             return L2Sync(f);
         },
         QUORV_PAGE_ETHERNET,
         {"Unknown", "Unknown", "0x1234"}},
        {"VLAN priority 5, id 100",
         []
         {
             PtpFrame f;
             // The tag word holds 3 bits of priority, 1 of CFI and 12 of ID. (5 << 13) | 100 is
             // 0xA064, which splits into 5, 0 and 100.
             f.Ethernet(ETHERTYPE_VLAN).Vlan((5 << 13) | 100, ETHERTYPE_PTP);
             return L2Sync(f);
         },
         QUORV_PAGE_VLAN,
         {"Voice (5)", "Canonical (0)", "100", "PTPv2 over Ethernet (IEEE 1588) (0x88f7)"}},
        {"VLAN tci 0",
         [] { return VlanUdpSync(0); },
         QUORV_PAGE_VLAN,
         {"Best Effort (0)", "Canonical (0)", "0", "IPv4 (0x0800)"}},
        {"VLAN all bits, unnamed type",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_VLAN).Vlan(0xFFFF, 0x1234);
             return L2Sync(f);
         },
         QUORV_PAGE_VLAN,
         {"Network Control (7)", "Non-canonical (1)", "4095", "0x1234"}},
        {"HSR 0x1034",
         []
         {
             PtpFrame f;
             // The HSR word splits the same way: 3 bits of network, 1 of lane and 12 of size.
             // 0x1034 gives network 0, lane 1 and 0x034, which is 52; the sequence number 0xBEEF
             // is 48879.
             f.Ethernet(ETHERTYPE_HSR).Hsr(0x1034, 0xBEEF, ETHERTYPE_PTP);
             return L2Sync(f);
         },
         QUORV_PAGE_HSR,
         {"0", "Lane B (1)", "52", "48879", "PTPv2 over Ethernet (IEEE 1588) (0x88f7)"}},
        {"HSR network 7, lane A",
         []
         {
             PtpFrame f;
             // The opposite pattern: network bits all set, lane bit clear and the largest size,
             // 0xFFF or 4095. A lane bit counted into a neighbouring field would change one of the
             // three texts.
             f.Ethernet(ETHERTYPE_HSR).Hsr(0xE000 | 0x0FFF, 0, ETHERTYPE_PTP);
             return L2Sync(f);
         },
         QUORV_PAGE_HSR,
         {"7", "Lane A (0)", "4095", "0", "PTPv2 over Ethernet (IEEE 1588) (0x88f7)"}},
        {"HSR behind VLAN",
         []
         {
             PtpFrame f;
             // The type that the VLAN page names is the one inside the tag, here HSR, and not the
             // tag's own EtherType. 0x2001 gives priority 1 and ID 1.
             f.Ethernet(ETHERTYPE_VLAN).Vlan(0x2001, ETHERTYPE_HSR).Hsr(0x0040, 7, ETHERTYPE_PTP);
             return L2Sync(f);
         },
         QUORV_PAGE_VLAN,
         {"Background (1)", "Canonical (0)", "1", "HSR (IEC62439 Part 3) (0x892f)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(c.frame());
        // A page is in the notebook only while the message has its layer, so the texts are read
        // only after its presence is certain.
        ASSERT_NE(m_panel->m_notebook->FindPage(m_panel->m_pages[c.page]), wxNOT_FOUND);
        ASSERT_EQ(Rows(c.page).size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(Value(c.page, i), c.values[i]) << Rows(c.page)[i].caption->GetLabelText();
    }
}

TEST_F(LinkPagesTest, IpTexts)
{
    struct Case
    {
        const char* name;
        // Alters bytes of the finished frame, counted from the start of the IP header. Checksums
        // are not recomputed, and the page is expected to show the fields as they stand.
        std::function<void(std::vector<uint8_t>&, size_t ip)> change; // on a built IPv4/IPv6 Sync
        bool ipv6;
        // Only the rows listed are checked, so a case that changes one byte names just the row it
        // affects.
        std::map<size_t, const char*> values; // row -> text
        const char* flagsTip;                 // IPv4 only
    };
    const std::vector<Case> cases = {
        {"plain IPv4",
         [](std::vector<uint8_t>&, size_t) {},
         false,
         {{0, "4"},
          {1, "20 bytes"},
          {2, "0xb8 (DSCP: Expedited forwarding, ECN: Not-ECT)"},
          {3, "72 bytes"},
          {4, "0x1234"},
          {5, "0x02"},
          {6, "0"},
          {7, "1"},
          {8, "UDP (17)"},
          {9, "0x0000"},
          {10, "192.0.2.1"},
          {11, "224.0.1.129"}},
         "Reserved: 0\nDon't Fragment: 1\nMore Fragments: 0"},
        {"ECN 1",
         [](std::vector<uint8_t>& f, size_t ip) { f[ip + 1] = 0xB9; },
         false,
         {{2, "0xb9 (DSCP: Expedited forwarding, ECN: ECT(1))"}},
         nullptr},
        {"ECN 2",
         [](std::vector<uint8_t>& f, size_t ip) { f[ip + 1] = 0x2A; },
         false,
         {{2, "0x2a (DSCP: Assured Forwarding 11, ECN: ECT(0))"}},
         nullptr},
        {"ECN 3, unnamed DSCP",
         [](std::vector<uint8_t>& f, size_t ip) { f[ip + 1] = 0x07; },
         false,
         {{2, "0x07 (DSCP: Unknown, ECN: CE)"}},
         nullptr},
        {"all flags, fragment offset, protocol 6, zero addresses",
         [](std::vector<uint8_t>& f, size_t ip)
         {
             // Bytes 6 and 7 hold 3 flag bits and 13 offset bits. 0xFFFE gives flags 7 and offset
             // 0x1FFE, or 8190; the page shows the field as sent and does not multiply it by 8 to
             // get bytes.
             f[ip + 6] = 0xFF;
             f[ip + 7] = 0xFE;
             f[ip + 9] = 6;
             f[ip + 10] = 0xAB;
             f[ip + 11] = 0xCD;
             // The two IPv4 addresses, four bytes each, in bytes 12 to 19.
             std::fill(f.begin() + long(ip + 12), f.begin() + long(ip + 20), 0);
         },
         false,
         {{5, "0x07"}, {6, "8190"}, {8, "6"}, {9, "0xabcd"}, {10, "Unknown"}, {11, "Unknown"}},
         "Reserved: 1\nDon't Fragment: 1\nMore Fragments: 1"},
        {"IPv6",
         [](std::vector<uint8_t>&, size_t) {},
         true,
         {{0, "6"},
          {1, "0xb8 (DSCP: Expedited forwarding, ECN: Not-ECT)"},
          {2, "0x00012345"},
          {3, "52 bytes"},
          {4, "UDP (17)"},
          {5, "1"},
          {6, "fe80::1"},
          {7, "ff0e::181"}},
         nullptr},
        {"IPv6 next header 6, zero addresses, class 0",
         [](std::vector<uint8_t>& f, size_t ip)
         {
             // The traffic class straddles the first two bytes. 0x60 0x0F ends byte 0 and begins
             // byte 1 with zero halves, so the class is 0, while the remaining 20 bits make the
             // flow label 0xFFFFF.
             f[ip] = 0x60;
             f[ip + 1] = 0x0F;
             f[ip + 2] = 0xFF;
             f[ip + 3] = 0xFF;
             f[ip + 6] = 6;
             f[ip + 7] = 255;
             // The two IPv6 addresses, 16 bytes each, which fill the header up to byte 40.
             std::fill(f.begin() + long(ip + 8), f.begin() + long(ip + 40), 0);
         },
         true,
         {{1, "0x00 (DSCP: Best effort, ECN: Not-ECT)"},
          {2, "0x000fffff"},
          {4, "6"},
          {5, "255"},
          {6, "Unknown"},
          {7, "Unknown"}},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh frame, so a change never leaks into the next one.
        std::vector<uint8_t> frame = UdpSync(c.ipv6).Data();
        // No tag is present, so the IP header follows the 14 bytes of Ethernet header.
        c.change(frame, 14);
        Show(frame);
        const quorvDetailsPage page = c.ipv6 ? QUORV_PAGE_IPV6 : QUORV_PAGE_IPV4;
        ASSERT_NE(m_panel->m_notebook->FindPage(m_panel->m_pages[page]), wxNOT_FOUND);
        for (const auto& [row, text] : c.values)
            EXPECT_EQ(Value(page, row), text) << Rows(page)[row].caption->GetLabelText();
        if (c.flagsTip)
        {
            // Replaced on every fill.
            wxToolTip* tip = Rows(QUORV_PAGE_IPV4)[5].value->GetToolTip();
            // Fatal because the tip is used on the next line.
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(tip->GetTip(), c.flagsTip);
        }
    }

    // Header length field 6: 24 bytes; the UDP page still reads the right ports behind the option.
    PtpFrame options;
    // One option word makes the header 6 words or 24 bytes long. A UDP start fixed at 20 bytes
    // after the IP header would read the option as ports.
    options.Ethernet(ETHERTYPE_IPV4).Ipv4(1).Udp(320).PtpHeader(0).Timestamp().EndPtp().EndUdp();
    Show(options.Data());
    EXPECT_EQ(Value(QUORV_PAGE_IPV4, 1), "24 bytes");
    EXPECT_EQ(Value(QUORV_PAGE_UDP, 0), "320");
    EXPECT_EQ(Value(QUORV_PAGE_UDP, 2), "52 bytes");
}

// The verdict is the core's (quorvMsg::IsUdpChecksumOk), so that the page and the message list's
// red rows agree; a wrong verdict names the value the sender should have sent.
TEST_F(LinkPagesTest, ChecksumVerdict)
{
    // The expected text and colour for one checksum field. Where a case needs the right value, it
    // is taken from the frame builder's own calculation and not from the code under test.
    struct Case
    {
        const char* name;
        std::function<std::vector<uint8_t>()> frame;
        std::string text; // empty: the frame's own correct checksum, "0x%04x (correct)"
        bool red;
    };
    const std::vector<Case> cases = {
        {"correct over IPv4", [] { return UdpSync().Data(); }, "", false},
        {"correct over IPv6", [] { return UdpSync(true).Data(); }, "", false},
        {"0 over IPv4", [] { return WithChecksum(UdpSync(), 0); }, "0x0000 (not calculated)", false},
        {"0 over IPv6", [] { return WithChecksum(UdpSync(true), 0); },
         wxString::Format("0x0000 (false, should be 0x%04x)", UdpSync(true).ReferenceUdpChecksum())
             .ToStdString(),
         true},
        {"wrong over IPv4", [] { return WithChecksum(UdpSync(), 0x1234); },
         wxString::Format("0x1234 (false, should be 0x%04x)", UdpSync().ReferenceUdpChecksum()).ToStdString(),
         true},
        {"0xffff for a computed 0 over IPv4", [] { return WithChecksum(ComputedZero(false), 0xFFFF); },
         "0xffff (correct)", false},
        {"0xffff for a computed 0 over IPv6", [] { return WithChecksum(ComputedZero(true), 0xFFFF); },
         "0xffff (correct)", false},
        {"wrong against a computed 0", [] { return WithChecksum(ComputedZero(false), 0x4321); },
         "0x4321 (false, should be 0xffff)", true},
        {"0 over IPv6 against a computed 0", [] { return WithChecksum(ComputedZero(true), 0); },
         "0x0000 (false, should be 0xffff)", true},
        {"datagram longer than the frame",
         []
         {
             PtpFrame f = UdpSync();
             // The length field claims 100 bytes more than the frame holds. A sum over the missing
             // bytes is impossible, so the page gives no verdict and the text stays grey.
             f.Set16(f.UdpStart() + 4, uint16_t(f.Size() - f.UdpStart() + 100));
             return WithChecksum(f, 0x5555);
         },
         "0x5555 (not verified)", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A red verdict first, so that every case shows the colour is set again.
        Show(WithChecksum(UdpSync(), 0x1234));
        // Fatal, as the check on the colour after the case would prove nothing without a red
        // start.
        ASSERT_EQ(Rows(QUORV_PAGE_UDP)[3].value->GetForegroundColour(), RED);
        const std::vector<uint8_t> frame = c.frame();
        quorvMsg* message = Show(frame);
        // The position the panel itself recorded for the UDP layer, which serves for both IP
        // versions.
        const size_t udp = m_panel->m_layerStart[QUORV_PAGE_UDP];
        // The field is in network order, high byte first: 0x12 and 0x34 give 0x1234.
        const unsigned field = unsigned(frame[udp + 6] << 8 | frame[udp + 7]);
        const std::string text =
            c.text.empty() ? wxString::Format("0x%04x (correct)", field).ToStdString() : c.text;
        EXPECT_EQ(Value(QUORV_PAGE_UDP, 3), text);
        EXPECT_EQ(Rows(QUORV_PAGE_UDP)[3].value->GetForegroundColour(), c.red ? RED : GREY);
        // An absent or unverifiable checksum counts as OK as well; only the red cases make the
        // message report a bad one.
        EXPECT_EQ(message->IsUdpChecksumOk(), !c.red);
    }
}

// Each row marks its field's bytes from where the dissector found its layer.
TEST_F(LinkPagesTest, RowsMarkTheirBytes)
{
    // The bytes each row of a page marks, from its first row on, as (start, length).
    struct PageMarks
    {
        // The expected marks of one page. A list may end before the page does, as the IPv6 case
        // checks only the first UDP row.
        quorvDetailsPage page;
        std::vector<std::pair<size_t, size_t>> rows;
    };
    struct Case
    {
        const char* name;
        std::function<std::vector<uint8_t>()> frame;
        std::vector<PageMarks> pages;
    };
    const std::vector<Case> cases = {
        {"VLAN-tagged HSR",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_VLAN).Vlan(0xA07B, ETHERTYPE_HSR).Hsr(0x1034, 0x0102, ETHERTYPE_PTP);
             return L2Sync(f);
         },
         {{QUORV_PAGE_ETHERNET, {{0, 6}, {6, 6}, {12, 2}}},
          {QUORV_PAGE_VLAN, {{14, 2}, {14, 2}, {14, 2}, {16, 2}}},
          {QUORV_PAGE_HSR, {{18, 2}, {18, 2}, {18, 2}, {20, 2}, {22, 2}}}}},
        {"IPv4 behind VLAN",
         [] { return VlanUdpSync(100); },
         {{QUORV_PAGE_IPV4,
           {{18, 1},
            {18, 1},
            {19, 1},
            {20, 2},
            {22, 2},
            {24, 1},
            {24, 2},
            {26, 1},
            {27, 1},
            {28, 2},
            {30, 4},
            {34, 4}}},
          {QUORV_PAGE_UDP, {{38, 2}, {40, 2}, {42, 2}, {44, 2}}}}},
        {"IPv4 with one option word",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_IPV4).Ipv4(1).Udp(0x1388).PtpHeader(0).Timestamp().EndPtp().EndUdp();
             return f.Data();
         },
         {{QUORV_PAGE_UDP, {{38, 2}, {40, 2}, {42, 2}, {44, 2}}}}},
        {"IPv6",
         [] { return UdpSync(true).Data(); },
         {{QUORV_PAGE_IPV6, {{14, 1}, {14, 2}, {14, 4}, {18, 2}, {20, 1}, {21, 1}, {22, 16}, {38, 16}}},
          {QUORV_PAGE_UDP, {{54, 2}}}}},
    };
    // Indexed by the page value, so the titles must stand in the order of the page constants.
    const char* titles[] = {"Ethernet II", "VLAN", "HSR", "IPv4", "IPv6", "UDP"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = c.frame();
        Show(frame);
        for (const PageMarks& marks : c.pages)
        {
            SCOPED_TRACE(titles[marks.page]);
            // The rows are used through the page in front, so it has to be selected first; a
            // missing tab stops the test.
            ASSERT_TRUE(SelectTab(titles[marks.page]));
            for (size_t row = 0; row < marks.rows.size(); ++row)
            {
                SCOPED_TRACE(row);
                const auto [start, length] = marks.rows[row];
                const quorvDetailsField& field = Rows(marks.page).at(row);
                EXPECT_EQ(MarkedBy(field.caption), Hex(frame, start, length));
                // Read right after the caption was used: it selects the text of the value beside
                // it, not the caption's own.
                EXPECT_EQ(m_panel->m_selectedText, field.value->GetLabelText());
                EXPECT_EQ(MarkedBy(field.value), Hex(frame, start, length));
            }
        }
    }
}

namespace
{
// The page's number in its text: "Voice (5)" gives 5, "0x0800" 0x0800, "24 bytes" 24.
long long NumberIn(const wxString& text)
{
    // A text without a closing parenthesis, such as "0x0800", goes on to the conversion whole, up
    // to its first space.
    wxString number = text;
    // Searches from the end, because a name may contain parentheses itself: "HSR (IEC62439 Part 3)
    // (0x892f)" must give 0x892f.
    const int open = text.Find('(', true);
    if (open != wxNOT_FOUND && text.EndsWith(")"))
        number = text.Mid(size_t(open) + 1, text.size() - size_t(open) - 2);
    number = number.BeforeFirst(' ');
    // Base 0 accepts decimal as well as 0x numbers. A text that does not begin with a number gives
    // 0.
    return std::strtoll(number.mb_str(), nullptr, 0);
}

// What a row shows against tshark's field.
enum class Compare
{
    Text,         // the same text
    NoCase,       // the same text, letters of either case (tshark's lower-case MACs)
    Number,       // the same number (tshark's show is decimal or 0x hex)
    Address,      // the same text, or "Unknown" where tshark shows all zeros
    Checksum,     // the field's hex, and the verdict against udp.checksum.status
    TrafficClass, // the octet, against tshark's DSCP and ECN fields
    None          // position only
};

// Ties one row of a page to the tshark field with the same meaning and says how the two texts are
// to be compared.
struct RowField
{
    quorvDetailsPage page;
    size_t row;
    const char* field;
    Compare compare;
    // The page marks the whole bytes of a bit field that tshark gives another width: one range
    // holds the other.
    bool within = false;
};

// The row numbers are positions in LINK_PAGES. A row added to the middle of a page has to be
// inserted here too, or the later entries compare the wrong fields.
const std::vector<RowField> ROW_FIELDS = {
    {QUORV_PAGE_ETHERNET, 0, "eth.dst", Compare::NoCase},
    {QUORV_PAGE_ETHERNET, 1, "eth.src", Compare::NoCase},
    {QUORV_PAGE_ETHERNET, 2, "eth.type", Compare::Number},
    // tshark: "802.1Q Virtual LAN" with priority names of its own ("Best Effort (default)"), CFI
    // as DEI.
    {QUORV_PAGE_VLAN, 0, "vlan.priority", Compare::Number},
    {QUORV_PAGE_VLAN, 1, "vlan.dei", Compare::Number},
    {QUORV_PAGE_VLAN, 2, "vlan.id", Compare::Number},
    {QUORV_PAGE_VLAN, 3, "vlan.etype", Compare::Number},
    {QUORV_PAGE_HSR, 0, "hsr.netid", Compare::Number},
    {QUORV_PAGE_HSR, 1, "hsr.laneid", Compare::Number},
    {QUORV_PAGE_HSR, 2, "hsr.lsdu_size", Compare::Number},
    {QUORV_PAGE_HSR, 3, "hsr.sequence_nr", Compare::Number},
    {QUORV_PAGE_HSR, 4, "hsr.type", Compare::Number},
    {QUORV_PAGE_IPV4, 0, "ip.version", Compare::Number},
    {QUORV_PAGE_IPV4, 1, "ip.hdr_len", Compare::Number},
    // tshark's DSCP names ("CS0", "EF PHB") are not the program's ("Best effort", ...).
    {QUORV_PAGE_IPV4, 2, "ip.dsfield", Compare::TrafficClass},
    {QUORV_PAGE_IPV4, 3, "ip.len", Compare::Number},
    {QUORV_PAGE_IPV4, 4, "ip.id", Compare::Text},
    {QUORV_PAGE_IPV4, 5, "ip.flags", Compare::Text},
    {QUORV_PAGE_IPV4, 6, "ip.frag_offset", Compare::Number},
    {QUORV_PAGE_IPV4, 7, "ip.ttl", Compare::Number},
    {QUORV_PAGE_IPV4, 8, "ip.proto", Compare::Number},
    {QUORV_PAGE_IPV4, 9, "ip.checksum", Compare::Text},
    {QUORV_PAGE_IPV4, 10, "ip.src", Compare::Address},
    {QUORV_PAGE_IPV4, 11, "ip.dst", Compare::Address},
    {QUORV_PAGE_IPV6, 0, "ipv6.version", Compare::Number},
    // tshark gives the traffic class all four bytes of the first word and the flow label its low
    // three; the page marks the bytes the bits touch (0-1 and 0-3).
    {QUORV_PAGE_IPV6, 1, "ipv6.tclass", Compare::TrafficClass, true},
    {QUORV_PAGE_IPV6, 2, "ipv6.flow", Compare::Number, true},
    {QUORV_PAGE_IPV6, 3, "ipv6.plen", Compare::Number},
    {QUORV_PAGE_IPV6, 4, "ipv6.nxt", Compare::Number},
    {QUORV_PAGE_IPV6, 5, "ipv6.hlim", Compare::Number},
    {QUORV_PAGE_IPV6, 6, "ipv6.src", Compare::Address},
    {QUORV_PAGE_IPV6, 7, "ipv6.dst", Compare::Address},
    {QUORV_PAGE_UDP, 0, "udp.srcport", Compare::Number},
    {QUORV_PAGE_UDP, 1, "udp.dstport", Compare::Number},
    {QUORV_PAGE_UDP, 2, "udp.length", Compare::Number},
    {QUORV_PAGE_UDP, 3, "udp.checksum", Compare::Checksum},
};
} // namespace

// Runs the same panel against tshark as a second reader, for both the position and the content of
// each row.
class LinkPagesTsharkTest : public LinkPagesTest
{
protected:
    // Compares every row of the link pages present with tshark's field of the same frame;
    // returns the number of rows compared and counts the checksum verdicts by tshark's status.
    size_t CompareFrame(const std::vector<uint8_t>& frame, const quorvtest::PdmlFrame& pdml,
                        std::map<std::string, int>& statuses)
    {
        // Shown once for all rows; the message is kept for the checksum check further down.
        quorvMsg* message = Show(frame);
        size_t compared = 0;
        for (const RowField& rf : ROW_FIELDS)
        {
            // Only pages of layers in this frame are compared. The others may hold texts from an
            // earlier message.
            if (m_panel->m_notebook->FindPage(m_panel->m_pages[rf.page]) == wxNOT_FOUND)
                continue;
            SCOPED_TRACE(rf.field);
            // A frame with two IP headers (an ICMP error quoting one) has the outer one first.
            const quorvtest::PdmlField* field = pdml.Find(rf.field);
            if (!field)
            {
                // Reported without stopping, so the other rows are still compared; this row does
                // not add to the count. Fatal assertions are not possible in a function that
                // returns a value.
                ADD_FAILURE() << "tshark has no " << rf.field;
                continue;
            }
            const quorvDetailsField& row = Rows(rf.page).at(rf.row);
            // The row's offset counts from its layer; adding the layer's start gives the position
            // in the frame, which is how tshark counts.
            const long start = long(m_panel->m_layerStart[rf.page] + row.offset);
            if (rf.within)
            {
                const long end = start + row.length;
                const long tsharkEnd = field->pos + field->size;
                // The IPv6 traffic class is marked as bytes 14 to 15 against tshark's 14 to 17, so
                // the second half holds. The flow label is 14 to 17 against 15 to 17, so the first
                // half does.
                EXPECT_TRUE((start <= field->pos && end >= tsharkEnd) ||
                            (start >= field->pos && end <= tsharkEnd))
                    << start << "+" << row.length << " / " << field->pos << "+" << field->size;
            }
            else
            {
                EXPECT_EQ(start, field->pos);
                EXPECT_EQ(row.length, field->size);
            }
            const wxString text = row.value->GetLabelText();
            const wxString show = wxString::FromUTF8(field->show.c_str());
            switch (rf.compare)
            {
            case Compare::Text:
                EXPECT_EQ(text, show);
                break;
            case Compare::NoCase:
                // A second condition is needed because the page writes "Unknown" for an address of
                // zeros, which tshark prints in full.
                EXPECT_TRUE(text.IsSameAs(show, false) || (text == "Unknown" && show == "00:00:00:00:00:00"))
                    << text << " / " << show;
                break;
            case Compare::Number:
                // "IPv4 (0x0800)" and a tshark value of 0x0800 both become 2048, so names and
                // notation do not matter.
                EXPECT_EQ(NumberIn(text), std::strtoll(field->show.c_str(), nullptr, 0))
                    << text << " / " << show;
                break;
            case Compare::Address:
                EXPECT_TRUE(text == show || (text == "Unknown" && (show == "0.0.0.0" || show == "::")))
                    << text << " / " << show;
                break;
            case Compare::TrafficClass:
            {
                const std::string prefix = rf.field;
                // The parts are found below the field's own name, for example ip.dsfield.dscp or
                // ipv6.tclass.dscp.
                const quorvtest::PdmlField* dscp = pdml.Find(prefix + ".dscp");
                const quorvtest::PdmlField* ecn = pdml.Find(prefix + ".ecn");
                if (!dscp || !ecn)
                {
                    ADD_FAILURE() << "no DSCP or ECN field";
                    break;
                }
                // Puts the octet together again: DSCP 46 and ECN 0 give 46 << 2 | 0, which is 184
                // or 0xb8.
                const long octet = std::atol(dscp->show.c_str()) << 2 | std::atol(ecn->show.c_str());
                EXPECT_TRUE(text.StartsWith(wxString::Format("0x%02lx (DSCP: ", octet))) << text;
                // Indexed by the two ECN bits; value 1 is ECT(1) and value 2 is ECT(0), so the
                // list is not in the order of the names.
                const char* ecnTexts[] = {"Not-ECT", "ECT(1)", "ECT(0)", "CE"};
                EXPECT_TRUE(text.EndsWith(wxString::Format("ECN: %s)", ecnTexts[octet & 3]))) << text;
                break;
            }
            case Compare::Checksum:
            {
                EXPECT_TRUE(text.StartsWith(show + " (")) << text << " / " << show;
                const quorvtest::PdmlField* status = pdml.Find("udp.checksum.status");
                if (!status)
                {
                    ADD_FAILURE() << "no udp.checksum.status";
                    break;
                }
                // Counted before the verdict is compared, so the tests can require that certain
                // kinds of checksum really occurred.
                ++statuses[status->show];
                const bool red = row.value->GetForegroundColour() == RED;
                // 1 good, 0 bad; 3 and 4 a zero field over IPv4 (not present) and over IPv6
                // (illegal).
                if (status->show == "1")
                    EXPECT_EQ(text, show + " (correct)");
                else if (status->show == "0")
                    EXPECT_TRUE(red && text.StartsWith(show + " (false, should be 0x")) << text;
                else if (status->show == "3")
                    EXPECT_TRUE(!red && text == "0x0000 (not calculated)") << text;
                else if (status->show == "4")
                    EXPECT_TRUE(red && text.StartsWith("0x0000 (false, should be 0x")) << text;
                else
                    ADD_FAILURE() << "status " << status->show;
                const quorvtest::PdmlField* calculated = pdml.Find("udp.checksum_calculated");
                // The calculated value is compared only for a bad checksum, and only where tshark
                // reports one.
                if (status->show == "0" && calculated)
                {
                    EXPECT_TRUE(text.EndsWith(wxString::FromUTF8(calculated->show.c_str()) + ")")) << text;
                }
                EXPECT_EQ(message->IsUdpChecksumOk(), !red);
                break;
            }
            case Compare::None:
                break;
            }
            if (rf.page == QUORV_PAGE_IPV4 && rf.row == 5)
            {
                wxToolTip* tip = row.value->GetToolTip();
                EXPECT_NE(tip, nullptr);
                const std::string bits[] = {"ip.flags.rb", "ip.flags.df", "ip.flags.mf"};
                // The check above does not stop the function, so a missing tip is replaced by an
                // empty text here and fails this comparison instead of being followed.
                EXPECT_EQ(tip ? tip->GetTip() : wxString(),
                          wxString::Format("Reserved: %s\nDon't Fragment: %s\nMore Fragments: %s",
                                           pdml.Find(bits[0])->show, pdml.Find(bits[1])->show,
                                           pdml.Find(bits[2])->show));
            }
            ++compared;
        }
        return compared;
    }
};

// Every frame of the Ethernet test captures: the link, IP and UDP rows against tshark.
TEST_F(LinkPagesTsharkTest, CapturesMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    wxArrayString files;
    // The flags leave out wxDIR_DIRS, so only the directory itself is searched.
    wxDir::GetAllFiles(QUORV_TEST_DATA "/captures", &files, "*.pcap", wxDIR_FILES);
    std::map<std::string, int> statuses;
    std::map<std::string, size_t> perCapture;
    for (const wxString& file : files)
    {
        SCOPED_TRACE(file.ToStdString());
        const quorvtest::PcapCapture capture = quorvtest::ReadCapture(file.ToStdString());
        // The pages under test begin with an Ethernet header, so captures of other link types are
        // left out.
        if (!capture.opened || capture.linkType != DLT_EN10MB)
            continue;
        // tshark does not verify UDP checksums by default; the option makes it report the good and
        // bad statuses that CompareFrame expects.
        const std::vector<quorvtest::PdmlFrame> pdml =
            quorvtest::ReadPdml(file.ToStdString(), "-o udp.check_checksum:TRUE");
        // Records and tshark's frames are paired by position, so unequal numbers would compare the
        // wrong ones.
        ASSERT_EQ(pdml.size(), capture.records.size());
        for (size_t n = 0; n < capture.records.size(); ++n)
        {
            SCOPED_TRACE(n + 1);
            // Only PTP messages are stored and shown. ICMP errors quoting a PTP datagram: the
            // dissector takes the ICMP header for UDP.
            if (!pdml[n].protos.count("ptp") || pdml[n].protos.count("icmp") ||
                pdml[n].protos.count("icmpv6"))
                continue;
            perCapture[wxFileName(file).GetName().ToStdString()] +=
                CompareFrame(capture.records[n].bytes, pdml[n], statuses);
        }
    }
    // operator[] makes a 0 for a name that was never met, so a missing capture fails here instead
    // of passing unnoticed.
    EXPECT_GT(perCapture["h_vlan_tagged"], 0u);
    EXPECT_GT(perCapture["c_udp6_e2e"], 0u);
    // f_multidomain_udp4 carries partial (offloaded) checksums: every one is red.
    EXPECT_GT(statuses["0"], 100);
    EXPECT_GT(statuses["1"], 100);
    for (const auto& [name, rows] : perCapture)
        std::printf("%s: %zu rows compared\n", name.c_str(), rows);
}

// HSR tags and IPv4 options, which the captures lack, from built frames that tshark reads too.
TEST_F(LinkPagesTsharkTest, BuiltFramesMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    std::vector<std::vector<uint8_t>> frames;
    {
        PtpFrame f;
        // Starts with HSR directly after Ethernet; the next frame puts it behind a VLAN tag, which
        // moves it by four bytes.
        f.Ethernet(ETHERTYPE_HSR).Hsr(0x1034, 0x0102, ETHERTYPE_PTP);
        frames.push_back(L2Sync(f));
    }
    {
        PtpFrame f;
        // 0xB00A is priority 5, CFI 1, ID 10. 0xF05A is network 7, lane 1, size 90, so the single
        // bit is set in both words.
        f.Ethernet(ETHERTYPE_VLAN).Vlan(0xB00A, ETHERTYPE_HSR).Hsr(0xF05A, 0xFFFF, ETHERTYPE_PTP);
        frames.push_back(L2Sync(f));
    }
    {
        PtpFrame f;
        // Two option words make a 28-byte IP header behind the HSR tag, so the UDP start depends
        // on both layers.
        f.Ethernet(ETHERTYPE_HSR).Hsr(0x2040, 7, ETHERTYPE_IPV4).Ipv4(2).Udp(320).PtpHeader(0).Timestamp();
        f.EndPtp().EndUdp();
        frames.push_back(f.Data());
    }
    {
        PtpFrame f;
        f.Ethernet(ETHERTYPE_IPV4).Ipv4(1).Udp().PtpHeader(0).Timestamp().EndPtp().EndUdp();
        frames.push_back(f.Data());
    }
    // Four frames for the checksum statuses: absent over IPv4, absent over IPv6, wrong, and 0xFFFF
    // for a computed 0, which counts as good.
    frames.push_back(WithChecksum(UdpSync(), 0));
    frames.push_back(WithChecksum(UdpSync(true), 0));
    frames.push_back(WithChecksum(UdpSync(true), 0x1234));
    frames.push_back(WithChecksum(ComputedZero(false), 0xFFFF));
    const std::string path = wxFileName::CreateTempFileName("link").ToStdString();
    ASSERT_TRUE(quorvtest::WriteEthernetPcap(path, frames));
    const std::vector<quorvtest::PdmlFrame> pdml = quorvtest::ReadPdml(path, "-o udp.check_checksum:TRUE");
    // Removed as soon as it has been read, so a failed check below leaves no file behind.
    wxRemoveFile(path);
    ASSERT_EQ(pdml.size(), frames.size());
    std::map<std::string, int> statuses;
    size_t compared = 0;
    for (size_t n = 0; n < frames.size(); ++n)
    {
        SCOPED_TRACE(n);
        compared += CompareFrame(frames[n], pdml[n], statuses);
    }
    // A plain IPv4 frame alone gives 3 Ethernet, 12 IPv4 and 4 UDP rows, 19 in all. The lower
    // limit notices pages that were skipped because they were not in the notebook.
    EXPECT_GT(compared, 60u);
    // Exactly one frame was built for each of these three statuses, so another number means that a
    // frame was read differently.
    EXPECT_EQ(statuses["3"], 1);
    EXPECT_EQ(statuses["4"], 1);
    EXPECT_EQ(statuses["0"], 1);
}

// Pictures for a human look: a red verdict, and the VLAN page of a captured tagged frame.
TEST_F(LinkPagesTest, Screenshots)
{
    Show(WithChecksum(UdpSync(), 0x1234));
    // The picture shows the page in front, and a new message need not bring up the UDP page.
    ASSERT_TRUE(SelectTab("UDP"));
    ASSERT_TRUE(quorvtest::PumpUntilSettled()) << "the UDP page to be laid out and painted";
    Shoot(m_panel, "link_udp_red_verdict.png");

    const quorvtest::PcapCapture capture =
        quorvtest::ReadCapture(QUORV_TEST_DATA "/captures/h_vlan_tagged.pcap");
    ASSERT_TRUE(capture.opened);
    for (const auto& record : capture.records)
    {
        quorvMsg* message = Dissected(record.bytes);
        // A PTP message over UDP, as the program stores them.
        if (message->GetUdp() == nullptr || message->GetPtpHeader() == nullptr ||
            message->GetMessageType() < 0)
            continue;
        m_panel->SetMessage(message, false);
        break;
    }
    ASSERT_TRUE(SelectTab("VLAN"));
    ASSERT_TRUE(quorvtest::PumpUntilSettled()) << "the VLAN page to be laid out and painted";
    Shoot(m_panel, "link_vlan_captured.png");
}

// With no message the Ethernet II, VLAN, IPv4, IPv6 and UDP values read "-"; HSR keeps its texts
// until a message needs the page again.
TEST_F(LinkPagesTest, NoMessageClearsAllButHsr)
{
    PtpFrame f;
    // Fills the VLAN, HSR, IPv4 and UDP pages in one frame; the next message then adds the IPv6
    // page. Each page to be cleared has thus held real texts, and "-" cannot be left from the
    // start.
    f.Ethernet(ETHERTYPE_VLAN).Vlan(100, ETHERTYPE_HSR).Hsr(0x1034, 7, ETHERTYPE_IPV4).Ipv4().Udp();
    f.PtpHeader(0).Timestamp().EndPtp().EndUdp();
    Show(f.Data());
    Show(UdpSync(true).Data());
    m_panel->SetMessage(nullptr, false);
    for (quorvDetailsPage page :
         {QUORV_PAGE_ETHERNET, QUORV_PAGE_VLAN, QUORV_PAGE_IPV4, QUORV_PAGE_IPV6, QUORV_PAGE_UDP})
        for (size_t row = 0; row < Rows(page).size(); ++row)
            EXPECT_EQ(Value(page, row), "-") << page << " " << row;
    // 0x1034 carries the size 0x034, or 52. The second message has no HSR layer and the null
    // message does not touch the page, so the text of the first one remains.
    EXPECT_EQ(Value(QUORV_PAGE_HSR, 2), "52");
}
