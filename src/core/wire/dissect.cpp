// The frame dissector: Ethernet, one VLAN tag, one HSR tag, IPv4 or IPv6 with UDP, PTP version 1
// or 2 with its body and TLVs, and a VSS-Monitoring trailer behind the PTP message.
//
//   Ethernet [VLAN] [HSR] ( PTP | IPv4/IPv6 UDP PTP )
//   PTP v2:  header(34) body TLV... [zero fill] [trailer: timestamp(8) portstamp(1|2) FCS(4)]
//
// Every byte is read through one quorvWireReader. A record at frame offset o is copied to offset o
// of the message's copy area (which is as long as the frame) and converted there, so a record that
// passes the reader's length test also fits its copy.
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
#include "core/wire/wire_reader.h"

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

// The one's complement sum of count bytes added to total, not yet folded: eight bytes a step,
// added as two 32-bit words. 2^16 is 1 modulo 0xFFFF, so a word adds to the one's complement sum
// what its 16-bit parts add, and the folded sum is the same (and 0 only when everything summed
// is, as with 16-bit words). No length an int holds overflows the 64-bit total, nor do the few
// parts of one datagram.
uint64_t AddToSum(const uint8_t* data, uint32_t count, uint64_t total)
{
    const uint8_t* at = data;
    for (const uint8_t* end = data + (count & ~7u); at != end; at += 8)
    {
        uint64_t word;
        memcpy(&word, at, sizeof(word));
        total += (word & 0xFFFFFFFFu) + (word >> 32);
    }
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

// One dissection: the message, a reader over its frame and the copy area behind it.
class quorvDissector
{
public:
    quorvDissector(quorvMsg& msg, uint8_t* copyArea)
        : m_msg(msg), m_length(msg.m_length < QUORV_MSG_MAX_LENGTH ? msg.m_length : QUORV_MSG_MAX_LENGTH),
          m_reader(msg.m_data, m_length), m_copy(copyArea)
    {
    }

    int32_t Run();

private:
    // Copies the record at the reader's offset, converts the copy and sets the message's offset
    // field for it; null (the field left alone) when it does not fit. The fields are only as wide
    // as the places their records can have need; a place beyond that is taken as no record.
    template <typename T, typename Field> T* CopyRecord(Field& at)
    {
        const uint32_t offset = m_reader.Offset();
        if (offset >= std::numeric_limits<Field>::max())
            return nullptr;
        const uint8_t* bytes = m_reader.Read(sizeof(T));
        if (!bytes)
            return nullptr;
        T* copy = reinterpret_cast<T*>(m_copy + offset);
        memcpy(copy, bytes, sizeof(T));
        copy->ToHostOrder();
        at = Field(offset + 1);
        return copy;
    }

    // Copies count bytes at a frame offset unchanged; null when they are not all in the frame.
    uint8_t* CopyBytesAt(uint64_t offset, uint32_t count)
    {
        if (!m_reader.Seek(offset))
            return nullptr;
        const uint8_t* bytes = m_reader.Read(count);
        if (!bytes)
            return nullptr;
        memcpy(m_copy + offset, bytes, count);
        return m_copy + offset;
    }

    // The offset field value for bytes that CopyBytesAt put into the copy area.
    uint16_t OffsetOf(const uint8_t* copy) const { return uint16_t(copy - m_copy + 1); }

    int32_t IpAndUdp(uint16_t etherType);
    int32_t Version1();
    int32_t Version2();
    void WalkTlvs(uint32_t start);
    void Authenticate(const PtpTlv* tlv);
    void Trailer(uint32_t position);

    quorvMsg& m_msg;
    // What is dissected of the frame: the message keeps record offsets in 16 bits.
    uint32_t m_length;
    quorvWireReader m_reader;
    uint8_t* m_copy;
    uint32_t m_ptpStart = 0;
    const PtpHeader* m_header = nullptr; // the version 2 header's copy
};

int32_t quorvDissector::Run()
{
    if (m_length <= 13)
        return QUORV_RESULT_INVALID_FORMAT;

    // Longer than an Ethernet header, so its copy is there.
    uint16_t etherType = CopyRecord<EthernetHeader>(m_msg.m_ethernetAt)->etherType;

    // One VLAN tag, then one HSR tag; anything stacked beyond that is not PTP to us.
    if (etherType == ETHERTYPE_VLAN)
    {
        const VlanTag* vlan = CopyRecord<VlanTag>(m_msg.m_vlanAt);
        if (!vlan)
            return QUORV_RESULT_INVALID_FORMAT;
        etherType = vlan->etherType;
    }
    if (etherType == ETHERTYPE_HSR)
    {
        const HsrTag* hsr = CopyRecord<HsrTag>(m_msg.m_hsrAt);
        if (!hsr)
            return QUORV_RESULT_INVALID_FORMAT;
        etherType = hsr->etherType;
    }

    if (etherType == ETHERTYPE_IPV4 || etherType == ETHERTYPE_IPV6)
    {
        const int32_t result = IpAndUdp(etherType);
        if (result != QUORV_RESULT_SUCCESS)
            return result;
    }
    else if (etherType == ETHERTYPE_PTP)
        m_msg.m_protocol = QUORV_PROTOCOL_IEEE8023;
    else
        return QUORV_RESULT_INVALID_FORMAT;

    m_ptpStart = m_reader.Offset();
    const uint8_t* start = m_reader.Peek(2);
    if (!start)
        return QUORV_RESULT_INVALID_FORMAT;
    // The version 1 header begins with versionPTP as a 16-bit 1; version 2 has versionPTP in the
    // low nibble of its second byte.
    return start[1] == 1 ? Version1() : Version2();
}

// The checksum the sender should have put into the UDP header: over the pseudo-header, the UDP
// header with its checksum field taken as zero, and the payload that was captured.
int32_t quorvDissector::IpAndUdp(uint16_t etherType)
{
    // The parts are summed unfolded and the total folded once (InternetChecksum folds each call).
    uint64_t sum = 0;
    const uint32_t ipStart = m_reader.Offset();
    if (etherType == ETHERTYPE_IPV4)
    {
        const uint8_t* wire = m_reader.Peek(sizeof(Ipv4Header));
        if (!wire)
            return QUORV_RESULT_INVALID_FORMAT;
        // The UDP header follows the options: the capture filter found the ports there too.
        const uint32_t headerLength = (wire[0] & 0x0F) * 4u;
        if (headerLength < IPV4_MIN_HEADER)
            return QUORV_RESULT_INVALID_FORMAT;
        const Ipv4Header* ipv4 = CopyRecord<Ipv4Header>(m_msg.m_ipv4At);
        const uint16_t udpLength = uint16_t(ipv4->totalLength - headerLength);
        const uint8_t pseudo[12] = {wire[12],
                                    wire[13],
                                    wire[14],
                                    wire[15],
                                    wire[16],
                                    wire[17],
                                    wire[18],
                                    wire[19],
                                    0,
                                    wire[9],
                                    uint8_t(udpLength >> 8),
                                    uint8_t(udpLength)};
        sum = AddToSum(pseudo, sizeof pseudo, sum);
        if (!m_reader.Seek(uint64_t(ipStart) + headerLength))
            return QUORV_RESULT_INVALID_FORMAT;
    }
    else
    {
        const uint8_t* wire = m_reader.Peek(sizeof(Ipv6Header));
        if (!wire)
            return QUORV_RESULT_INVALID_FORMAT;
        // payloadLength stands in for the UDP length: extension headers are not followed.
        uint8_t pseudo[40] = {};
        memcpy(pseudo, wire + offsetof(Ipv6Header, sourceAddress), 32);
        pseudo[34] = wire[offsetof(Ipv6Header, payloadLength)];
        pseudo[35] = wire[offsetof(Ipv6Header, payloadLength) + 1];
        pseudo[39] = wire[offsetof(Ipv6Header, nextHeader)];
        sum = AddToSum(pseudo, sizeof pseudo, sum);
        CopyRecord<Ipv6Header>(m_msg.m_ipv6At);
    }

    const uint8_t* wire = m_reader.Peek(sizeof(UdpHeader));
    if (!wire)
        return QUORV_RESULT_INVALID_FORMAT;
    uint8_t header[sizeof(UdpHeader)];
    memcpy(header, wire, sizeof header);
    header[UDP_CHECKSUM_OFFSET] = 0;
    header[UDP_CHECKSUM_OFFSET + 1] = 0;
    sum = AddToSum(header, sizeof header, sum);
    const UdpHeader* udp = CopyRecord<UdpHeader>(m_msg.m_udpAt);
    m_msg.m_protocol = etherType == ETHERTYPE_IPV4 ? QUORV_PROTOCOL_IPV4 : QUORV_PROTOCOL_IPV6;

    // The payload sum stops at the end of the capture and at the UDP length, whichever comes first;
    // a UDP length below the header's own size sums no payload. The sum of a datagram the capture
    // cut short is no checksum: IsUdpChecksumOk does not judge it.
    const uint32_t udpLength = udp->length;
    uint32_t payload = udpLength > sizeof(UdpHeader) ? udpLength - uint32_t(sizeof(UdpHeader)) : 0;
    if (payload > m_reader.Remaining())
        payload = m_reader.Remaining();
    const uint16_t checksum = ChecksumOf(FoldSum(AddToSum(m_reader.Peek(payload), payload, sum)));
    uint8_t bytes[2];
    memcpy(bytes, &checksum, sizeof bytes);
    // In the order of the converted UdpHeader::checksum; a computed 0 stays 0.
    m_msg.m_udpChecksum = uint16_t(bytes[0] << 8 | bytes[1]);
    return QUORV_RESULT_SUCCESS;
}

int32_t quorvDissector::Version1()
{
    PtpV1Header* header = CopyRecord<PtpV1Header>(m_msg.m_ptpV1HeaderAt);
    if (!header)
        return QUORV_RESULT_INVALID_FORMAT;
    if (header->sourceCommunicationTechnology != 1) // only Ethernet
        return QUORV_RESULT_INVALID_FORMAT;

    // A version 1 UUID is a MAC address; widened the EUI-64 way to a clock identity.
    PtpPortIdentity& source = m_msg.m_sourcePortIdentity;
    const uint8_t* uuid = header->sourceUuid;
    const uint8_t identity[8] = {uuid[0], uuid[1], uuid[2], 0xFF, 0xFE, uuid[3], uuid[4], uuid[5]};
    memcpy(source.clockIdentity, identity, sizeof identity);
    source.portNumber = header->sourcePortId;

    switch (header->control)
    {
    case 0:
    case 1:
        m_msg.m_messageType = header->control == 0 ? QUORV_MSG_SYNC : QUORV_MSG_DELAY_REQ;
        return CopyRecord<PtpV1SyncBody>(m_msg.m_v1SyncBodyAt) ? QUORV_RESULT_SUCCESS
                                                               : QUORV_RESULT_INVALID_FORMAT;
    case 2:
        m_msg.m_messageType = QUORV_MSG_FOLLOW_UP;
        return CopyRecord<PtpV1FollowUpBody>(m_msg.m_v1FollowUpBodyAt) ? QUORV_RESULT_SUCCESS
                                                                       : QUORV_RESULT_INVALID_FORMAT;
    case 3:
        m_msg.m_messageType = QUORV_MSG_DELAY_RESP;
        return CopyRecord<PtpV1DelayRespBody>(m_msg.m_v1DelayRespBodyAt) ? QUORV_RESULT_SUCCESS
                                                                         : QUORV_RESULT_INVALID_FORMAT;
    default:
        return QUORV_RESULT_INVALID_FORMAT;
    }
}

int32_t quorvDissector::Version2()
{
    PtpHeader* header = CopyRecord<PtpHeader>(m_msg.m_ptpHeaderAt);
    if (!header)
        return QUORV_RESULT_INVALID_FORMAT;
    m_header = header;
    m_msg.m_sourcePortIdentity = header->sourcePortIdentity;
    const int32_t type = header->majorSdoIdMessageType & 0x0F;
    m_msg.m_messageType = type;

    switch (type)
    {
    case QUORV_MSG_SYNC:
    case QUORV_MSG_DELAY_REQ:
    case QUORV_MSG_FOLLOW_UP:
        if (!CopyRecord<PtpTimestamp>(m_msg.m_timestampAt))
            return QUORV_RESULT_INVALID_FORMAT;
        break;
    case QUORV_MSG_PDELAY_REQ: // its 10 reserved bytes sit where the others carry the requester
    case QUORV_MSG_PDELAY_RESP:
    case QUORV_MSG_DELAY_RESP:
    case QUORV_MSG_PDELAY_RESP_FOLLOW_UP:
        if (!CopyRecord<PtpTimestamp>(m_msg.m_timestampAt))
            return QUORV_RESULT_INVALID_FORMAT;
        if (!CopyRecord<PtpPortIdentity>(m_msg.m_requestingPortIdentityAt))
            return QUORV_RESULT_INVALID_FORMAT;
        break;
    case QUORV_MSG_ANNOUNCE:
        if (!CopyRecord<PtpTimestamp>(m_msg.m_timestampAt))
            return QUORV_RESULT_INVALID_FORMAT;
        if (!CopyRecord<PtpAnnounceBody>(m_msg.m_announceBodyAt))
            return QUORV_RESULT_INVALID_FORMAT;
        break;
    case QUORV_MSG_SIGNALING:
        if (!CopyRecord<PtpPortIdentity>(m_msg.m_targetPortIdentityAt))
            return QUORV_RESULT_INVALID_FORMAT;
        break;
    case QUORV_MSG_MANAGEMENT:
        if (!CopyRecord<PtpManagementBody>(m_msg.m_managementBodyAt))
            return QUORV_RESULT_INVALID_FORMAT;
        break;
    default:
        return QUORV_RESULT_INVALID_FORMAT;
    }

    WalkTlvs(m_reader.Offset());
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
        uint16_t tlvType = 0;
        uint16_t length = 0;
        m_reader.Seek(position);
        m_reader.ReadUint16(tlvType);
        m_reader.ReadUint16(length);
        // The header's copy stays even when the TLV does not fit: the duplicate check compares
        // the copy area, and two messages that differ there are not the same.
        CopyBytesAt(position, PTP_TLV_HEADER_SIZE);
        const uint64_t end = position + PTP_TLV_HEADER_SIZE + length;
        if (end > messageEnd || end > frameEnd)
        {
            position += PTP_TLV_HEADER_SIZE;
            break;
        }
        PtpTlv* tlv =
            reinterpret_cast<PtpTlv*>(CopyBytesAt(position, uint32_t(PTP_TLV_HEADER_SIZE + length)));
        if (!tlv)
            break;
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
    if (!m_reader.Seek(m_ptpStart) || !m_reader.Need(messageLength) || messageLength < AUTH_ICV_SIZE)
    {
        m_msg.m_authResult = QUORV_AUTH_INVALID;
        return;
    }
    const uint8_t* message = m_reader.Peek(messageLength);
    uint8_t digest[SHA256_DIGEST_BYTES];
    HmacSha256Digest(digest, key, uint16_t(quorvPrefsKey::kKeySize * 8), message,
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
    if (position >= frameEnd || !m_reader.Seek(position))
        return;

    // The skip is position mod 4 bytes, which realigns the even PTP lengths that occur.
    const uint32_t misalignment = position % 4;
    const uint8_t* fill = m_reader.Peek(misalignment);
    if (misalignment && fill && AllZero(fill, misalignment))
        m_reader.Skip(misalignment);
    while (const uint8_t* word = m_reader.Peek(4))
    {
        if (!AllZero(word, 4))
            break;
        m_reader.Skip(4);
    }

    const int64_t trailer = int64_t(frameEnd) - int64_t(m_reader.Offset());
    if (trailer <= 0)
        return;

    const quorvTrailerLayout& layout = TRAILER_LAYOUTS[trailer < 14 ? trailer : 14];
    const bool hasFcs = layout.fcs;
    const uint32_t portstampSize = layout.portstamp;
    const bool hasTimestamp = layout.timestamp;
    if (!hasFcs && !portstampSize && !hasTimestamp)
        return;

    uint64_t end = frameEnd;
    if (hasFcs)
    {
        end -= VSS_FCS_SIZE;
        // An all-zero FCS is more zero fill, not a trailer.
        if (!m_reader.Seek(end) || !m_reader.Need(VSS_FCS_SIZE) ||
            AllZero(m_reader.Peek(VSS_FCS_SIZE), VSS_FCS_SIZE))
            return;
        if (const uint8_t* crc = CopyBytesAt(end, VSS_FCS_SIZE))
            m_msg.m_trailerCrcAt = OffsetOf(crc);
    }
    if (portstampSize == 1)
    {
        end -= 1;
        uint8_t* portstamp = CopyBytesAt(end, 1);
        // A single zero byte after the message is padding.
        if (portstamp && (hasFcs || hasTimestamp || *portstamp))
            m_msg.m_trailerPortstamp8At = OffsetOf(portstamp);
    }
    else if (portstampSize == 2)
    {
        end -= 2;
        uint8_t* portstamp = CopyBytesAt(end, 2);
        if (portstamp)
        {
            const uint16_t host = uint16_t(portstamp[0] << 8 | portstamp[1]);
            memcpy(portstamp, &host, sizeof host);
            m_msg.m_trailerPortstamp16At = OffsetOf(portstamp);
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
            m_msg.m_trailerTimestampAt = OffsetOf(bytes);
        }
    }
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
    if (!message.m_data)
        return QUORV_RESULT_NO_MEMORY;
    return quorvDissector(message, copyArea).Run();
}

int32_t quorvMsg::Dissect()
{
    return DissectWithCopyArea(*this, m_data ? m_data + m_length : nullptr);
}
