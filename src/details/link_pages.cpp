// Ethernet II, VLAN, HSR, IPv4, IPv6 and UDP pages.
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/store/msg.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/records.h"
#include "details/message_details_panel.h"

namespace
{
// Row order of each page, as built; the fill finds a row's value label by it.
enum
{
    // Each anonymous enum restarts at 0, so an enumerator is the index of its row within one
    // page's field list. Inserting, removing or moving a row in BuildLinkPages needs the same
    // change here; otherwise later values land beside the wrong captions without any error.
    ETHERNET_DESTINATION,
    ETHERNET_SOURCE,
    ETHERNET_TYPE
};
enum
{
    VLAN_PRIORITY,
    VLAN_CFI,
    VLAN_ID,
    VLAN_TYPE
};
enum
{
    HSR_NETWORK_ID,
    HSR_LANE_ID,
    HSR_LSDU_SIZE,
    HSR_SEQUENCE_NUMBER,
    HSR_TYPE
};
enum
{
    IPV4_VERSION,
    IPV4_HEADER_LENGTH,
    IPV4_QOS,
    IPV4_TOTAL_LENGTH,
    IPV4_IDENTIFICATION,
    IPV4_FLAGS,
    IPV4_FRAGMENT_OFFSET,
    IPV4_TTL,
    IPV4_PROTOCOL,
    IPV4_HEADER_CHECKSUM,
    IPV4_SOURCE,
    IPV4_DESTINATION
};
enum
{
    IPV6_VERSION,
    IPV6_QOS,
    IPV6_FLOW_LABEL,
    IPV6_PAYLOAD_LENGTH,
    IPV6_NEXT_HEADER,
    IPV6_HOP_LIMIT,
    IPV6_SOURCE,
    IPV6_DESTINATION
};
enum
{
    UDP_SOURCE_PORT,
    UDP_DESTINATION_PORT,
    UDP_LENGTH,
    UDP_CHECKSUM
};

constexpr uint8_t IP_PROTOCOL_UDP = 17;

// "IPv4 (0x0800)", or the bare "0x1234" for a type without a name.
wxString EtherTypeText(uint16_t etherType)
{
    const wxString name = EtherTypeToText(etherType);
    if (name.empty())
        return wxString::Format("0x%04x", unsigned(etherType));
    return wxString::Format("%s (0x%04x)", name, unsigned(etherType));
}

wxString ProtocolText(uint8_t protocol)
{
    return protocol == IP_PROTOCOL_UDP ? wxString("UDP (17)") : wxString::Format("%u", unsigned(protocol));
}

wxString QualityOfServiceText(uint8_t trafficClass)
{
    // The upper six bits are the DSCP and the lower two the ECN: 0xB8 gives DSCP 46 and ECN 0.
    // IPv4's type of service and IPv6's traffic class share this layout, so both pages use this
    // function.
    return wxString::Format("0x%02x (DSCP: %s, ECN: %s)", unsigned(trafficClass),
                            DscpToText(trafficClass >> 2u), EcnToText(uint8_t(trafficClass & 3u)));
}

// Copies of the link and IP layer records, taken under the model lock; present says which exist.
struct LinkRecords
{
    // A false flag leaves its record zeroed, and a zeroed record looks like a real one, so test
    // the flag before showing anything from the copy.
    bool ethernetPresent = false, vlanPresent = false, hsrPresent = false;
    bool ipv4Present = false, ipv6Present = false, udpPresent = false;
    EthernetHeader ethernet = {};
    VlanTag vlan = {};
    HsrTag hsr = {};
    Ipv4Header ipv4 = {};
    Ipv6Header ipv6 = {};
    UdpHeader udp = {};
    uint16_t computedChecksum = 0;
    // True means that no mismatch was found, not that the sum was verified: FillLinkPages still
    // has to look for a zero field and a cut datagram.
    bool checksumOk = true;
    bool datagramCut = false;
};

template <typename T> bool CopyRecord(const T* record, T& copy)
{
    if (record)
        copy = *record;
    return record != nullptr;
}

LinkRecords ReadLinkRecords(quorvMsg* msg)
{
    LinkRecords r;
    // One lock spans the reads, so the flags, records and checksum verdict belong to the same
    // state of the message. The result is returned by value, which lets the caller work on labels
    // without holding the lock.
    quorvLocker locker(msg->GetLock());
    r.ethernetPresent = CopyRecord(msg->GetEthernet(), r.ethernet);
    r.vlanPresent = CopyRecord(msg->GetVlan(), r.vlan);
    r.hsrPresent = CopyRecord(msg->GetHsr(), r.hsr);
    r.ipv4Present = CopyRecord(msg->GetIpv4(), r.ipv4);
    r.ipv6Present = CopyRecord(msg->GetIpv6(), r.ipv6);
    r.udpPresent = CopyRecord(msg->GetUdp(), r.udp);
    r.computedChecksum = uint16_t(msg->m_udpChecksum);
    r.checksumOk = msg->IsUdpChecksumOk();
    r.datagramCut = msg->IsUdpDatagramCut();
    return r;
}
} // namespace

void quorvMessageDetailsPanel::BuildLinkPages()
{
    // The two numbers are a row's byte offset and length within its own header, so each page
    // counts from 0 again.
    AddRow(QUORV_PAGE_ETHERNET, "Destination:", 0, 6);
    AddRow(QUORV_PAGE_ETHERNET, "Source:", 6, 6);
    AddRow(QUORV_PAGE_ETHERNET, "Type:", 12, 2);

    // Priority, CFI and id are bits of one 16-bit word: each marks the whole word.
    AddRow(QUORV_PAGE_VLAN, "Priority:", 0, 2);
    AddRow(QUORV_PAGE_VLAN, "CFI:", 0, 2);
    AddRow(QUORV_PAGE_VLAN, "ID:", 0, 2);
    AddRow(QUORV_PAGE_VLAN, "Type:", 2, 2);

    AddRow(QUORV_PAGE_HSR, "Network ID:", 0, 2);
    AddRow(QUORV_PAGE_HSR, "Lane ID:", 0, 2);
    AddRow(QUORV_PAGE_HSR, "LSDU Size:", 0, 2);
    AddRow(QUORV_PAGE_HSR, "Sequence Number:", 2, 2);
    AddRow(QUORV_PAGE_HSR, "Type:", 4, 2);

    AddRow(QUORV_PAGE_IPV4, "Version:", 0, 1);
    AddRow(QUORV_PAGE_IPV4, "Header Length:", 0, 1);
    AddRow(QUORV_PAGE_IPV4, "Quality of Service:", 1, 1);
    AddRow(QUORV_PAGE_IPV4, "Total Length:", 2, 2);
    AddRow(QUORV_PAGE_IPV4, "Identification:", 4, 2);
    // The flags are the top 3 bits of byte 6; the fragment offset takes the other 13 bits of bytes
    // 6 and 7, so the two ranges overlap.
    AddRow(QUORV_PAGE_IPV4, "Flags:", 6, 1);
    AddRow(QUORV_PAGE_IPV4, "Fragment Offset:", 6, 2);
    AddRow(QUORV_PAGE_IPV4, "Time To Live:", 8, 1);
    AddRow(QUORV_PAGE_IPV4, "Protocol", 9, 1);
    AddRow(QUORV_PAGE_IPV4, "Header Checksum", 10, 2);
    AddRow(QUORV_PAGE_IPV4, "Source:", 12, 4);
    // Rows end with the fixed 20 bytes. Options behind them have no row and show up as a Header
    // Length above 20.
    AddRow(QUORV_PAGE_IPV4, "Destination:", 16, 4);

    // Traffic class and flow label are bits of the first 32-bit word: the bytes they touch.
    AddRow(QUORV_PAGE_IPV6, "Version:", 0, 1);
    // The 8 bits straddle two bytes: the low half of byte 0 and the high half of byte 1.
    AddRow(QUORV_PAGE_IPV6, "Quality of Service:", 0, 2);
    AddRow(QUORV_PAGE_IPV6, "Flow Label:", 0, 4);
    AddRow(QUORV_PAGE_IPV6, "Payload Length:", 4, 2);
    AddRow(QUORV_PAGE_IPV6, "Next Header:", 6, 1);
    AddRow(QUORV_PAGE_IPV6, "Hop Limit:", 7, 1);
    AddRow(QUORV_PAGE_IPV6, "Source:", 8, 16);
    AddRow(QUORV_PAGE_IPV6, "Destination:", 24, 16);

    AddRow(QUORV_PAGE_UDP, "Source Port:", 0, 2);
    AddRow(QUORV_PAGE_UDP, "Destination Port:", 2, 2);
    AddRow(QUORV_PAGE_UDP, "Length:", 4, 2);
    AddRow(QUORV_PAGE_UDP, "Checksum:", 6, 2);
}

void quorvMessageDetailsPanel::FillLinkPages(quorvMsg* msg, const quorvDetailsSnapshot&)
{
    // The records never change after dissection: the lock is held for the copies only.
    const LinkRecords r = ReadLinkRecords(msg);
    // The at() call throws std::out_of_range for a row that was never added, so BuildLinkPages
    // must have run before the fill.
    auto value = [this](quorvDetailsPage page, int row) { return m_pageFields[page].at(size_t(row)).value; };

    // A page without a record is skipped, and this function leaves its labels as they are.
    if (r.ethernetPresent)
    {
        value(QUORV_PAGE_ETHERNET, ETHERNET_DESTINATION)->SetText(MacAddressToText(r.ethernet.destination));
        value(QUORV_PAGE_ETHERNET, ETHERNET_SOURCE)->SetText(MacAddressToText(r.ethernet.source));
        value(QUORV_PAGE_ETHERNET, ETHERNET_TYPE)->SetText(EtherTypeText(r.ethernet.etherType));
    }

    if (r.vlanPresent)
    {
        // The 16 bits split into 3 of priority, 1 of CFI and 12 of id: 0xA064 gives priority 5,
        // CFI 0 and id 100.
        const unsigned priority = r.vlan.tci >> 13u;
        const unsigned cfi = (r.vlan.tci >> 12u) & 1u;
        value(QUORV_PAGE_VLAN, VLAN_PRIORITY)
            ->SetText(wxString::Format("%s (%u)", PriorityToText(priority), priority));
        value(QUORV_PAGE_VLAN, VLAN_CFI)->SetText(wxString::Format("%s (%u)", VlanCfiToText(cfi != 0), cfi));
        value(QUORV_PAGE_VLAN, VLAN_ID)->SetNumber(r.vlan.tci & 0x0FFFu);
        value(QUORV_PAGE_VLAN, VLAN_TYPE)->SetText(EtherTypeText(r.vlan.etherType));
    }

    if (r.hsrPresent)
    {
        // With pathAndSize 0x3034, the top 3 bits give network 1, bit 12 gives lane 1 (Lane B) and
        // the low 12 bits give size 52.
        const unsigned lane = (r.hsr.pathAndSize >> 12u) & 1u;
        value(QUORV_PAGE_HSR, HSR_NETWORK_ID)->SetNumber(r.hsr.pathAndSize >> 13u);
        value(QUORV_PAGE_HSR, HSR_LANE_ID)
            ->SetText(wxString::Format("%s (%u)", lane ? "Lane B" : "Lane A", lane));
        value(QUORV_PAGE_HSR, HSR_LSDU_SIZE)->SetNumber(r.hsr.pathAndSize & 0x0FFFu);
        value(QUORV_PAGE_HSR, HSR_SEQUENCE_NUMBER)->SetNumber(r.hsr.sequenceNumber);
        value(QUORV_PAGE_HSR, HSR_TYPE)->SetText(EtherTypeText(r.hsr.etherType));
    }

    if (r.ipv4Present)
    {
        const Ipv4Header& ip = r.ipv4;
        // Three bits remain after the shift: 0x4000 gives 2, which the tooltip splits into
        // Reserved 0, Don't Fragment 1, More Fragments 0.
        const unsigned flags = ip.flagsFragmentOffset >> 13u;
        value(QUORV_PAGE_IPV4, IPV4_VERSION)->SetNumber(ip.versionIhl >> 4u);
        // The low half counts 32-bit words: 0x45 means version 4 and 5 * 4 = 20 bytes.
        value(QUORV_PAGE_IPV4, IPV4_HEADER_LENGTH)->SetText(ByteCountText((ip.versionIhl & 0x0Fu) * 4u));
        value(QUORV_PAGE_IPV4, IPV4_QOS)->SetText(QualityOfServiceText(ip.typeOfService));
        value(QUORV_PAGE_IPV4, IPV4_TOTAL_LENGTH)->SetText(ByteCountText(ip.totalLength));
        value(QUORV_PAGE_IPV4, IPV4_IDENTIFICATION)
            ->SetText(wxString::Format("0x%04x", unsigned(ip.identification)));
        quorvLabel* flagsValue = value(QUORV_PAGE_IPV4, IPV4_FLAGS);
        flagsValue->SetText(wxString::Format("0x%02x", flags));
        flagsValue->SetToolTip(wxString::Format("Reserved: %u\nDon't Fragment: %u\nMore Fragments: %u",
                                                (flags >> 2u) & 1u, (flags >> 1u) & 1u, flags & 1u));
        // Shown as carried, in units of 8 bytes: 185 stands for byte 1480.
        value(QUORV_PAGE_IPV4, IPV4_FRAGMENT_OFFSET)->SetNumber(ip.flagsFragmentOffset & 0x1FFFu);
        value(QUORV_PAGE_IPV4, IPV4_TTL)->SetNumber(ip.timeToLive);
        value(QUORV_PAGE_IPV4, IPV4_PROTOCOL)->SetText(ProtocolText(ip.protocol));
        value(QUORV_PAGE_IPV4, IPV4_HEADER_CHECKSUM)
            ->SetText(wxString::Format("0x%04x", unsigned(ip.headerChecksum)));
        value(QUORV_PAGE_IPV4, IPV4_SOURCE)->SetText(Ipv4AddressToText(ip.sourceAddress));
        value(QUORV_PAGE_IPV4, IPV4_DESTINATION)->SetText(Ipv4AddressToText(ip.destinationAddress));
    }

    if (r.ipv6Present)
    {
        const Ipv6Header& ip = r.ipv6;
        // One 32-bit word holds 4 bits of version, 8 of traffic class and 20 of flow label:
        // 0x6B812345 gives 6, 0xB8 and 0x12345.
        value(QUORV_PAGE_IPV6, IPV6_VERSION)->SetNumber(ip.versionClassFlow >> 28u);
        // After the shift the version still sits above the class (0x6B8); the cast to 8 bits drops
        // it.
        value(QUORV_PAGE_IPV6, IPV6_QOS)->SetText(QualityOfServiceText(uint8_t(ip.versionClassFlow >> 20u)));
        value(QUORV_PAGE_IPV6, IPV6_FLOW_LABEL)
            ->SetText(wxString::Format("0x%08x", unsigned(ip.versionClassFlow & 0xFFFFFu)));
        value(QUORV_PAGE_IPV6, IPV6_PAYLOAD_LENGTH)->SetText(ByteCountText(ip.payloadLength));
        value(QUORV_PAGE_IPV6, IPV6_NEXT_HEADER)->SetText(ProtocolText(ip.nextHeader));
        value(QUORV_PAGE_IPV6, IPV6_HOP_LIMIT)->SetNumber(ip.hopLimit);
        value(QUORV_PAGE_IPV6, IPV6_SOURCE)->SetText(Ipv6AddressToText(ip.sourceAddress));
        value(QUORV_PAGE_IPV6, IPV6_DESTINATION)->SetText(Ipv6AddressToText(ip.destinationAddress));
    }

    if (r.udpPresent)
    {
        value(QUORV_PAGE_UDP, UDP_SOURCE_PORT)->SetNumber(r.udp.sourcePort);
        value(QUORV_PAGE_UDP, UDP_DESTINATION_PORT)->SetNumber(r.udp.destinationPort);
        value(QUORV_PAGE_UDP, UDP_LENGTH)->SetText(ByteCountText(r.udp.length));
        // The verdict is the core's, so that this page and the message list's red rows agree.
        quorvLabel* checksum = value(QUORV_PAGE_UDP, UDP_CHECKSUM);
        // Set in both cases, because the label is reused and a red left from an earlier message
        // would otherwise stay.
        checksum->SetForegroundColour(r.checksumOk ? QUORV_TEXT_GREY : QUORV_ERROR_RED);
        // The order of the tests matters. A mismatch wins over the rest; a zero field is next,
        // since a datagram sent without a checksum has nothing to verify, cut or not; "correct"
        // remains for a non-zero field over a whole datagram. Field 0x1234 with a computed 0xABCD
        // reads "0x1234 (false, should be 0xabcd)".
        const unsigned field = r.udp.checksum;
        wxString text;
        if (!r.checksumOk)
            // A computed 0 goes on the wire as all ones: 0x0000 means "none".
            text = wxString::Format("0x%04x (false, should be 0x%04x)", field,
                                    r.computedChecksum ? unsigned(r.computedChecksum) : 0xFFFFu);
        else if (field == 0)
            text = "0x0000 (not calculated)";
        else if (r.datagramCut)
            // The sum covers only the captured part of the datagram.
            text = wxString::Format("0x%04x (not verified)", field);
        else
            text = wxString::Format("0x%04x (correct)", field);
        checksum->SetText(text);
    }
}
