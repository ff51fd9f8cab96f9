// The frame dissector: Ethernet, one VLAN tag, one HSR tag, IPv4 or IPv6 with UDP, PTP version 1
// or 2 with its body and TLVs, and a VSS-Monitoring trailer behind the PTP message.
//
//   Ethernet [VLAN] [HSR] ( PTP | IPv4/IPv6 UDP PTP )
//   PTP v2:  header(34) body TLV... [zero fill] [trailer: timestamp(8) portstamp(1|2) FCS(4)]
//
// Every read is preceded by a test that its bytes are in the frame. A record at frame offset o is
// copied to offset o of the message's copy area (which is as long as the frame) and converted
// there, so a record that passes the length test also fits its copy.
#include "core/wire/dissect.h"

#include "core/wire/byteorder.h"
#include "core/wire/ethertypes.h"
#include "core/store/msg.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_keys.h"
#include "core/base/result.h"
#include "core/wire/sha256.h"
#include "core/base/types.h"
#include "core/wire/field_view.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
constexpr uint32_t IPV4_MIN_HEADER = 20;
constexpr uint32_t UDP_CHECKSUM_OFFSET = 6;

// AUTHENTICATION TLV value: SPP, secParamIndicator, keyId (4), ICV (16). Disclosed keys, sequence
// numbers and RES are not looked for, so the ICV always follows keyId.
constexpr uint32_t AUTH_KEY_ID = 2;
constexpr uint32_t AUTH_ICV = 6;
constexpr uint32_t AUTH_ICV_SIZE = 16;

constexpr uint32_t VSS_FCS_SIZE = 4;

// Which trailer parts the bytes left after the message hold, by their count; 14 stands for 14
// or more, of which only the last 14 are read.
struct quorvTrailerLayout
{
    bool timestamp;
    uint8_t portstamp; // size: 0, 1 or 2
    bool fcs;
};
constexpr quorvTrailerLayout TRAILER_LAYOUTS[15] = {
    {false, 0, false}, // 0
    {false, 1, false}, // 1: only when the byte is not zero
    {false, 2, false}, // 2
    {false, 0, false}, // 3
    {false, 0, false}, // 4
    {false, 1, true},  // 5
    {false, 2, true},  // 6
    {false, 0, false}, // 7
    {true, 0, false},  // 8
    {true, 1, false},  // 9
    {true, 2, false},  // 10
    {false, 0, false}, // 11
    {true, 0, true},   // 12
    {true, 1, true},   // 13
    {true, 2, true},   // 14 or more
};

uint32_t Be32At(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint64_t Load64(const uint8_t* bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof(word));
    return word;
}

uint16_t Load16(const uint8_t* bytes)
{
    uint16_t word;
    memcpy(&word, bytes, sizeof(word));
    return word;
}

// The one's complement sum of count bytes added to total, not yet folded: sixteen bytes a step,
// added as two 64-bit words whose carries are counted apart. 2^16 is 1 modulo 0xFFFF, so a word
// adds to the one's complement sum what its 16-bit parts add, a carry out of 64 bits adds 1, and
// the folded sum is the same (and 0 only when everything summed is, as with 16-bit words). No
// length an int holds overflows the 64-bit total, nor do the few parts of one datagram.
uint64_t AddToSum(const uint8_t* data, uint32_t count, uint64_t total)
{
    const uint8_t* at = data;
    uint64_t words = 0;
    uint64_t carries = 0;
    for (const uint8_t* end = data + (count & ~15u); at != end; at += 16)
    {
        const uint64_t first = Load64(at);
        const uint64_t second = Load64(at + 8);
        words += first;
        carries += words < first;
        words += second;
        carries += words < second;
    }
    if (count & 8)
    {
        const uint64_t word = Load64(at);
        words += word;
        carries += words < word;
        at += 8;
    }
    total += (words & 0xFFFFFFFFu) + (words >> 32) + carries;
    if (count & 4)
    {
        uint32_t word;
        memcpy(&word, at, sizeof(word));
        total += word;
        at += 4;
    }
    if (count & 2)
    {
        uint16_t word;
        memcpy(&word, at, sizeof(word));
        total += word;
        at += 2;
    }
    if (count & 1)
    {
        const uint8_t last[2] = {*at, 0};
        uint16_t word;
        memcpy(&word, last, sizeof(word));
        total += word;
    }
    return total;
}

// Adds the 16-bit parts of eight bytes to a sum the way AddToSum does.
uint64_t AddWord64(uint64_t word, uint64_t total)
{
    return total + (word & 0xFFFFFFFFu) + (word >> 32);
}

// A total of AddToSum folded to 17 bits at most, without changing it modulo 0xFFFF or making a
// non-zero total 0.
uint32_t FoldSum(uint64_t total)
{
    total = (total & 0xFFFFFFFFu) + (total >> 32);
    total = (total & 0xFFFFu) + (total >> 16);
    total = (total & 0xFFFFu) + (total >> 16);
    total = (total & 0xFFFFu) + (total >> 16);
    return uint32_t(total);
}

// The checksum field for a folded sum: the complement of its 16-bit one's complement sum.
uint16_t ChecksumOf(uint32_t sum)
{
    uint32_t folded = sum;
    while (folded >> 16)
        folded = (folded & 0xFFFFu) + (folded >> 16);
    return uint16_t(~folded);
}

bool AllZero(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (bytes[i])
            return false;
    return true;
}

// One dissection: the message, its frame and the copy area behind it. Every read of the frame is
// preceded by a test that its bytes are there (Has), one for each record or group of records.
class quorvDissector
{
public:
    quorvDissector(quorvMsg& msg, uint8_t* copyArea, quorvFrameRecords& records)
        : m_msg(msg), m_frame(msg.m_data),
          m_length(msg.m_length < QUORV_MSG_MAX_LENGTH ? msg.m_length : QUORV_MSG_MAX_LENGTH),
          m_copy(copyArea), m_records(records)
    {
    }

    int32_t Run();

private:
    // Whether count bytes from offset lie in the dissected frame. Offsets stay below 2^17 and
    // counts below 2^16, so the sum cannot wrap.
    bool Has(uint32_t offset, uint32_t count) const { return offset + count <= m_length; }

    // Copies the record at offset, which the caller found to be there (Has), converts the copy
    // and sets the message's offset field for it; null (the field left alone) when the field
    // cannot hold the offset. The fields are only as wide as the places their records can have
    // need; a place beyond that is taken as no record.
    template <typename T, typename Field> T* CopyRecord(Field& at, uint32_t offset)
    {
        if (offset >= std::numeric_limits<Field>::max())
            return nullptr;
        T* copy = reinterpret_cast<T*>(m_copy + offset);
        CopyToHostOrder(copy, m_frame + offset);
        at = Field(offset + 1);
        return copy;
    }
    // CopyRecord after its own test; null when the record is not all in the frame.
    template <typename T, typename Field> T* CopyRecordIfThere(Field& at, uint32_t offset)
    {
        return Has(offset, sizeof(T)) ? CopyRecord<T>(at, offset) : nullptr;
    }

    // Copies count bytes at a frame offset unchanged; null when they are not all in the frame.
    uint8_t* CopyBytesAt(uint32_t offset, uint32_t count)
    {
        if (!Has(offset, count))
            return nullptr;
        memcpy(m_copy + offset, m_frame + offset, count);
        return m_copy + offset;
    }

    // The offset field value for bytes that CopyBytesAt put into the copy area.
    uint16_t OffsetOf(const uint8_t* copy) const { return uint16_t(copy - m_copy + 1); }

    // The IP and UDP headers from offset; the offset behind them, or 0 when the frame is not valid.
    uint32_t IpAndUdp(uint16_t etherType, uint32_t offset);
    int32_t Version1();
    int32_t Version2();
    void WalkTlvs(uint32_t start);
    void Authenticate(const PtpTlv* tlv);
    void Trailer(uint32_t position);

    quorvMsg& m_msg;
    const uint8_t* m_frame;
    // What is dissected of the frame: the message keeps record offsets in 16 bits.
    uint32_t m_length;
    uint8_t* m_copy;
    quorvFrameRecords& m_records;
    uint32_t m_ptpStart = 0;
    const PtpHeader* m_header = nullptr; // the version 2 header's copy
};

int32_t quorvDissector::Run()
{
    if (m_length <= 13)
        return QUORV_RESULT_INVALID_FORMAT;

    // Longer than an Ethernet header, so its copy is there.
    const EthernetHeader* ethernet = CopyRecord<EthernetHeader>(m_msg.m_ethernetAt, 0);
    m_records.ethernet = ethernet;
    uint16_t etherType = ethernet->etherType;
    uint32_t offset = sizeof(EthernetHeader);

    // One VLAN tag, then one HSR tag; anything stacked beyond that is not PTP to us.
    if (etherType == ETHERTYPE_VLAN)
    {
        const VlanTag* vlan = CopyRecordIfThere<VlanTag>(m_msg.m_vlanAt, offset);
        if (!vlan)
            return QUORV_RESULT_INVALID_FORMAT;
        m_records.vlan = vlan;
        etherType = vlan->etherType;
        offset += sizeof(VlanTag);
    }
    if (etherType == ETHERTYPE_HSR)
    {
        const HsrTag* hsr = CopyRecordIfThere<HsrTag>(m_msg.m_hsrAt, offset);
        if (!hsr)
            return QUORV_RESULT_INVALID_FORMAT;
        etherType = hsr->etherType;
        offset += sizeof(HsrTag);
    }

    if (etherType == ETHERTYPE_IPV4 || etherType == ETHERTYPE_IPV6)
    {
        offset = IpAndUdp(etherType, offset);
        if (!offset)
            return QUORV_RESULT_INVALID_FORMAT;
    }
    else if (etherType == ETHERTYPE_PTP)
        m_msg.m_protocol = QUORV_PROTOCOL_IEEE8023;
    else
        return QUORV_RESULT_INVALID_FORMAT;

    m_ptpStart = offset;
    if (!Has(offset, 2))
        return QUORV_RESULT_INVALID_FORMAT;
    // The version 1 header begins with versionPTP as a 16-bit 1; version 2 has versionPTP in the
    // low nibble of its second byte.
    return m_frame[offset + 1] == 1 ? Version1() : Version2();
}

// The checksum the sender should have put into the UDP header: over the pseudo-header, the UDP
// header with its checksum field taken as zero, and the payload that was captured. Each part is
// added to the sum as the 16-bit words it holds, in the machine's order (see AddToSum).
uint32_t quorvDissector::IpAndUdp(uint16_t etherType, uint32_t ipStart)
{
    // The parts are summed unfolded and the total folded once (InternetChecksum folds each call).
    uint64_t sum = 0;
    uint32_t udpStart;
    if (etherType == ETHERTYPE_IPV4)
    {
        if (!Has(ipStart, sizeof(Ipv4Header)))
            return 0;
        const uint8_t* wire = m_frame + ipStart;
        // The UDP header follows the options: the capture filter found the ports there too.
        const uint32_t headerLength = (wire[0] & 0x0F) * 4u;
        if (headerLength < IPV4_MIN_HEADER)
            return 0;
        const Ipv4Header* ipv4 = CopyRecord<Ipv4Header>(m_msg.m_ipv4At, ipStart);
        m_records.ipv4 = ipv4;
        const uint16_t udpLength = uint16_t(ipv4->totalLength - headerLength);
        // Source and destination address, then a zero byte, the protocol and the UDP length.
        sum = AddWord64(Load64(wire + offsetof(Ipv4Header, sourceAddress)), sum);
        const uint8_t rest[4] = {0, wire[offsetof(Ipv4Header, protocol)], uint8_t(udpLength >> 8),
                                 uint8_t(udpLength)};
        sum += Load16(rest) + Load16(rest + 2);
        udpStart = ipStart + headerLength;
        if (udpStart > m_length)
            return 0;
    }
    else
    {
        if (!Has(ipStart, sizeof(Ipv6Header)))
            return 0;
        const uint8_t* wire = m_frame + ipStart;
        // Source and destination address, payloadLength as on the wire (it stands in for the UDP
        // length: extension headers are not followed) and nextHeader behind three zero bytes.
        for (uint32_t at = 0; at < 32; at += 8)
            sum = AddWord64(Load64(wire + offsetof(Ipv6Header, sourceAddress) + at), sum);
        const uint8_t nextHeader[2] = {0, wire[offsetof(Ipv6Header, nextHeader)]};
        sum += Load16(wire + offsetof(Ipv6Header, payloadLength)) + Load16(nextHeader);
        m_records.ipv6 = CopyRecord<Ipv6Header>(m_msg.m_ipv6At, ipStart);
        udpStart = ipStart + sizeof(Ipv6Header);
    }

    if (!Has(udpStart, sizeof(UdpHeader)))
        return 0;
    // The header's eight bytes with the checksum field, the last two, as zero.
    static_assert(UDP_CHECKSUM_OFFSET == 6 && sizeof(UdpHeader) == 8, "the checksum ends the header");
    uint8_t header[sizeof(UdpHeader)];
    memcpy(header, m_frame + udpStart, sizeof header);
    header[UDP_CHECKSUM_OFFSET] = 0;
    header[UDP_CHECKSUM_OFFSET + 1] = 0;
    sum = AddWord64(Load64(header), sum);
    const UdpHeader* udp = CopyRecord<UdpHeader>(m_msg.m_udpAt, udpStart);
    m_msg.m_protocol = etherType == ETHERTYPE_IPV4 ? QUORV_PROTOCOL_IPV4 : QUORV_PROTOCOL_IPV6;

    // The payload sum stops at the end of the capture and at the UDP length, whichever comes first;
    // a UDP length below the header's own size sums no payload. The sum of a datagram the capture
    // cut short is no checksum: IsUdpChecksumOk does not judge it.
    const uint32_t payloadStart = udpStart + uint32_t(sizeof(UdpHeader));
    const uint32_t udpLength = udp->length;
    uint32_t payload = udpLength > sizeof(UdpHeader) ? udpLength - uint32_t(sizeof(UdpHeader)) : 0;
    if (payload > m_length - payloadStart)
        payload = m_length - payloadStart;
    const uint16_t checksum = ChecksumOf(FoldSum(AddToSum(m_frame + payloadStart, payload, sum)));
    uint8_t bytes[2];
    memcpy(bytes, &checksum, sizeof bytes);
    // In the order of the converted UdpHeader::checksum; a computed 0 stays 0.
    m_msg.m_udpChecksum = uint16_t(bytes[0] << 8 | bytes[1]);
    return payloadStart;
}

int32_t quorvDissector::Version1()
{
    const uint32_t p = m_ptpStart;
    PtpV1Header* header = CopyRecordIfThere<PtpV1Header>(m_msg.m_ptpV1HeaderAt, p);
    if (!header)
        return QUORV_RESULT_INVALID_FORMAT;
    if (header->sourceCommunicationTechnology != 1) // only Ethernet
        return QUORV_RESULT_INVALID_FORMAT;
    m_records.ptpV1Header = header;

    // A version 1 UUID is a MAC address; widened the EUI-64 way to a clock identity.
    PtpPortIdentity& source = m_msg.m_sourcePortIdentity;
    const uint8_t* uuid = header->sourceUuid;
    const uint8_t identity[8] = {uuid[0], uuid[1], uuid[2], 0xFF, 0xFE, uuid[3], uuid[4], uuid[5]};
    memcpy(source.clockIdentity, identity, sizeof identity);
    source.portNumber = header->sourcePortId;

    const uint32_t body = p + uint32_t(sizeof(PtpV1Header));
    switch (header->control)
    {
    case 0:
    case 1:
        m_msg.m_messageType = header->control == 0 ? QUORV_MSG_SYNC : QUORV_MSG_DELAY_REQ;
        return CopyRecordIfThere<PtpV1SyncBody>(m_msg.m_v1SyncBodyAt, body) ? QUORV_RESULT_SUCCESS
                                                                            : QUORV_RESULT_INVALID_FORMAT;
    case 2:
        m_msg.m_messageType = QUORV_MSG_FOLLOW_UP;
        return CopyRecordIfThere<PtpV1FollowUpBody>(m_msg.m_v1FollowUpBodyAt, body)
                   ? QUORV_RESULT_SUCCESS
                   : QUORV_RESULT_INVALID_FORMAT;
    case 3:
        m_msg.m_messageType = QUORV_MSG_DELAY_RESP;
        return CopyRecordIfThere<PtpV1DelayRespBody>(m_msg.m_v1DelayRespBodyAt, body)
                   ? QUORV_RESULT_SUCCESS
                   : QUORV_RESULT_INVALID_FORMAT;
    default:
        return QUORV_RESULT_INVALID_FORMAT;
    }
}

int32_t quorvDissector::Version2()
{
    const uint32_t p = m_ptpStart;
    PtpHeader* header = CopyRecordIfThere<PtpHeader>(m_msg.m_ptpHeaderAt, p);
    if (!header)
        return QUORV_RESULT_INVALID_FORMAT;
    m_header = header;
    m_records.ptpHeader = header;
    m_msg.m_sourcePortIdentity = header->sourcePortIdentity;
    const int32_t type = header->majorSdoIdMessageType & 0x0F;
    m_msg.m_messageType = type;

    // The body's records follow the header without a gap.
    const uint32_t body = p + uint32_t(sizeof(PtpHeader));
    uint32_t end = body;
    switch (type)
    {
    case QUORV_MSG_SYNC:
    case QUORV_MSG_DELAY_REQ:
    case QUORV_MSG_FOLLOW_UP:
        if (!CopyRecordIfThere<PtpTimestamp>(m_msg.m_timestampAt, body))
            return QUORV_RESULT_INVALID_FORMAT;
        end = body + sizeof(PtpTimestamp);
        break;
    case QUORV_MSG_PDELAY_REQ: // its 10 reserved bytes sit where the others carry the requester
    case QUORV_MSG_PDELAY_RESP:
    case QUORV_MSG_DELAY_RESP:
    case QUORV_MSG_PDELAY_RESP_FOLLOW_UP:
        if (!CopyRecordIfThere<PtpTimestamp>(m_msg.m_timestampAt, body))
            return QUORV_RESULT_INVALID_FORMAT;
        end = body + sizeof(PtpTimestamp);
        m_records.requestingPortIdentity =
            CopyRecordIfThere<PtpPortIdentity>(m_msg.m_requestingPortIdentityAt, end);
        if (!m_records.requestingPortIdentity)
            return QUORV_RESULT_INVALID_FORMAT;
        end += sizeof(PtpPortIdentity);
        break;
    case QUORV_MSG_ANNOUNCE:
        if (!CopyRecordIfThere<PtpTimestamp>(m_msg.m_timestampAt, body))
            return QUORV_RESULT_INVALID_FORMAT;
        end = body + sizeof(PtpTimestamp);
        if (!CopyRecordIfThere<PtpAnnounceBody>(m_msg.m_announceBodyAt, end))
            return QUORV_RESULT_INVALID_FORMAT;
        end += sizeof(PtpAnnounceBody);
        break;
    case QUORV_MSG_SIGNALING:
        if (!CopyRecordIfThere<PtpPortIdentity>(m_msg.m_targetPortIdentityAt, body))
            return QUORV_RESULT_INVALID_FORMAT;
        end = body + sizeof(PtpPortIdentity);
        break;
    case QUORV_MSG_MANAGEMENT:
        if (!CopyRecordIfThere<PtpManagementBody>(m_msg.m_managementBodyAt, body))
            return QUORV_RESULT_INVALID_FORMAT;
        end = body + sizeof(PtpManagementBody);
        break;
    default:
        return QUORV_RESULT_INVALID_FORMAT;
    }

    WalkTlvs(end);
    return QUORV_RESULT_SUCCESS;
}

// TLVs follow the body up to messageLength. A TLV that does not fit into the message or the frame
// ends the walk; the trailer search then starts behind its header.
void quorvDissector::WalkTlvs(uint32_t start)
{
    const uint64_t messageEnd = uint64_t(m_ptpStart) + m_header->messageLength;
    const uint32_t frameEnd = m_length;
    uint64_t position = start;
    while (position + PTP_TLV_HEADER_SIZE <= messageEnd && position + PTP_TLV_HEADER_SIZE <= frameEnd)
    {
        const uint8_t* wire = m_frame + position;
        const uint16_t length = uint16_t(wire[2] << 8 | wire[3]);
        // The header's copy stays even when the TLV does not fit: the duplicate check compares
        // the copy area, and two messages that differ there are not the same.
        CopyBytesAt(uint32_t(position), PTP_TLV_HEADER_SIZE);
        const uint64_t end = position + PTP_TLV_HEADER_SIZE + length;
        if (end > messageEnd || end > frameEnd)
        {
            position += PTP_TLV_HEADER_SIZE;
            break;
        }
        PtpTlv* tlv = reinterpret_cast<PtpTlv*>(
            CopyBytesAt(uint32_t(position), uint32_t(PTP_TLV_HEADER_SIZE + length)));
        position = end;
        TlvToHostOrder(tlv);
        switch (tlv->tlvType)
        {
        case QUORV_TLV_AUTHENTICATION:
            Authenticate(tlv);
            break;
        case QUORV_TLV_MONITORING_REQUEST:
        case QUORV_TLV_MTIE_REQUEST:
        case QUORV_TLV_CLOCK_OFFSET_REQUEST:
            m_msg.m_messageType = QUORV_MSG_MONITORING_REQ;
            break;
        case QUORV_TLV_MONITORING_RESPONSE:
        case QUORV_TLV_MTIE_RESPONSE:
        case QUORV_TLV_CLOCK_OFFSET_RESPONSE:
            m_msg.m_messageType = QUORV_MSG_MONITORING_RESP;
            break;
        default:
            break;
        }
        // Each TLV starts where the one before ends, so the first and the count find them all.
        if (!m_msg.m_tlvCount)
        {
            const uint16_t first = OffsetOf(reinterpret_cast<uint8_t*>(tlv));
            if (first > std::numeric_limits<decltype(m_msg.m_tlvAt)>::max())
                break;
            m_msg.m_tlvAt = uint8_t(first);
        }
        ++m_msg.m_tlvCount;
    }
    Trailer(uint32_t(position));
}

// The ICV is the first half of an HMAC-SHA256 over the whole message but its last 16 bytes, which
// are the ICV itself when the AUTHENTICATION TLV comes last. The last such TLV decides.
void quorvDissector::Authenticate(const PtpTlv* tlv)
{
    m_msg.SetIcv(nullptr);
    const quorvFieldView value = quorvFieldView::OfTlvValue(tlv);
    const std::optional<uint8_t> spp = value.U8(0);
    const std::optional<uint32_t> keyId = value.U32(AUTH_KEY_ID);
    const uint8_t* icv = value.Bytes(AUTH_ICV, AUTH_ICV_SIZE);
    // Too short to hold an ICV: nothing to verify it with, so it cannot be valid.
    if (!spp || !keyId || !icv)
    {
        m_msg.m_authResult = QUORV_AUTH_INVALID;
        return;
    }
    // The model lock, held for the whole dissection, keeps the key bytes from being changed or
    // freed before the HMAC is done.
    const quorvPrefs* prefs = GetPreferences();
    const uint8_t* key = prefs ? prefs->GetKeyList()->FindKey(*spp, *keyId) : nullptr;
    if (!key)
    {
        m_msg.m_authResult = QUORV_AUTH_UNKNOWN_KEY;
        return;
    }
    // A message that claims more bytes than were captured cannot be checked.
    const uint32_t messageLength = m_header->messageLength;
    if (!Has(m_ptpStart, messageLength) || messageLength < AUTH_ICV_SIZE)
    {
        m_msg.m_authResult = QUORV_AUTH_INVALID;
        return;
    }
    uint8_t digest[SHA256_DIGEST_BYTES];
    HmacSha256Digest(digest, key, uint16_t(quorvPrefsKey::kKeySize * 8), m_frame + m_ptpStart,
                     (messageLength - AUTH_ICV_SIZE) * 8);
    static_assert(AUTH_ICV_SIZE == QUORV_MSG_ICV_SIZE, "the message keeps a whole ICV");
    m_msg.SetIcv(digest);
    m_msg.m_authResult =
        ConstantTimeEqual(digest, icv, AUTH_ICV_SIZE) ? QUORV_AUTH_VALID : QUORV_AUTH_INVALID;
}

// A monitoring tap may append, after zero fill, a time stamp (8), a portstamp (1 or 2) and the
// frame check sequence (4), each optional, the last present one ending the frame. Which of them
// are present is decided by how many bytes are left.
void quorvDissector::Trailer(uint32_t position)
{
    const uint32_t frameEnd = m_length;
    if (position >= frameEnd)
        return;

    // The skip is position mod 4 bytes, which realigns the even PTP lengths that occur.
    const uint32_t misalignment = position % 4;
    if (misalignment && Has(position, misalignment) && AllZero(m_frame + position, misalignment))
        position += misalignment;
    while (Has(position, 4) && AllZero(m_frame + position, 4))
        position += 4;

    const uint32_t trailer = frameEnd - position;
    if (trailer == 0)
        return;

    const quorvTrailerLayout& layout = TRAILER_LAYOUTS[trailer < 14 ? trailer : 14];
    const bool hasFcs = layout.fcs;
    const uint32_t portstampSize = layout.portstamp;
    const bool hasTimestamp = layout.timestamp;
    if (!hasFcs && !portstampSize && !hasTimestamp)
        return;

    // The parts lie in the trailer, at its end: the layout's sizes add up to no more than it holds.
    // The message keeps only which parts are present and finds them again from the end.
    uint32_t end = frameEnd;
    if (hasFcs)
    {
        end -= VSS_FCS_SIZE;
        // An all-zero FCS is more zero fill, not a trailer.
        if (AllZero(m_frame + end, VSS_FCS_SIZE))
            return;
        if (CopyBytesAt(end, VSS_FCS_SIZE))
            m_msg.m_trailerParts |= QUORV_TRAILER_CRC;
    }
    if (portstampSize == 1)
    {
        end -= 1;
        uint8_t* portstamp = CopyBytesAt(end, 1);
        // A single zero byte after the message is padding.
        if (portstamp && (hasFcs || hasTimestamp || *portstamp))
            m_msg.m_trailerParts |= QUORV_TRAILER_PORTSTAMP8;
    }
    else if (portstampSize == 2)
    {
        end -= 2;
        uint8_t* portstamp = CopyBytesAt(end, 2);
        if (portstamp)
        {
            const uint16_t host = uint16_t(portstamp[0] << 8 | portstamp[1]);
            memcpy(portstamp, &host, sizeof host);
            m_msg.m_trailerParts |= QUORV_TRAILER_PORTSTAMP16;
        }
    }
    if (hasTimestamp)
    {
        end -= sizeof(VssTimestamp);
        uint8_t* bytes = CopyBytesAt(end, sizeof(VssTimestamp));
        if (bytes)
        {
            VssTimestamp* timestamp = reinterpret_cast<VssTimestamp*>(bytes);
            const uint32_t seconds = Be32At(bytes);
            const uint32_t nanoseconds = Be32At(bytes + 4);
            timestamp->seconds = seconds;
            timestamp->nanoseconds = nanoseconds;
            m_msg.m_trailerParts |= QUORV_TRAILER_TIMESTAMP;
        }
    }
}

// The dissection under the model lock the caller holds. Kept apart, its callers small, so that it
// is the one caller the dissector's steps are made part of.
[[gnu::noinline]] int32_t DissectLocked(quorvMsg& message, uint8_t* copyArea, quorvFrameRecords& records)
{
    if (!message.m_data)
        return QUORV_RESULT_NO_MEMORY;
    return quorvDissector(message, copyArea, records).Run();
}
} // namespace

uint16_t InternetChecksum(const uint8_t* data, int32_t length, uint32_t& sum)
{
    if (length > 0)
        sum = FoldSum(AddToSum(data, uint32_t(length), sum));
    return ChecksumOf(sum);
}

int32_t DissectWithCopyArea(quorvMsg& message, uint8_t* copyArea)
{
    quorvLocker locker(message.GetLock());
    quorvFrameRecords records;
    return DissectLocked(message, copyArea, records);
}

int32_t DissectFrame(quorvMsg& message, quorvFrameRecords& records)
{
    return DissectLocked(message, message.m_data ? message.m_data + message.m_length : nullptr, records);
}

int32_t quorvMsg::Dissect()
{
    quorvLocker locker(GetLock());
    quorvFrameRecords records;
    return DissectFrame(*this, records);
}

quorvFrameRecords FrameRecordsOf(const quorvMsg& message)
{
    quorvFrameRecords records;
    records.ethernet = message.GetEthernetUnlocked();
    records.vlan = message.GetVlan();
    records.ipv4 = message.GetIpv4Unlocked();
    records.ipv6 = message.GetIpv6Unlocked();
    records.ptpHeader = message.GetPtpHeader();
    records.ptpV1Header = message.GetPtpV1Header();
    records.requestingPortIdentity = message.GetRequestingPortIdentity();
    return records;
}
