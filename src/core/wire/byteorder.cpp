#include "core/wire/byteorder.h"

#include "core/wire/host_fields.h"
#include "core/wire/record_host_fields.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
template <typename T> void SwapAt(uint8_t* bytes, T (*swap)(T))
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    value = swap(value);
    std::memcpy(bytes, &value, sizeof value);
}

uint16_t Swap16(uint16_t value)
{
    return __builtin_bswap16(value);
}
uint32_t Swap32(uint32_t value)
{
    return __builtin_bswap32(value);
}
uint64_t Swap64(uint64_t value)
{
    return __builtin_bswap64(value);
}

// A big-endian number of 2, 4 or 8 bytes in host order.
template <typename T> T Turned(T value)
{
    static_assert(std::is_integral_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8),
                  "a host field is a number of 2, 4 or 8 bytes");
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        return value;
    using Bits = std::make_unsigned_t<T>;
    const Bits bits = Bits(value);
    if constexpr (sizeof(T) == 2)
        return T(Swap16(bits));
    else if constexpr (sizeof(T) == 4)
        return T(Swap32(bits));
    else
        return T(Swap64(bits));
}

// Turns the big-endian fields at base, which the caller guarantees to be there, into host order.
// Every frame passes here for each of its records: the usual widths are turned by one instruction
// each rather than byte by byte.
void TurnFields(void* base, const quorvHostFields& fields)
{
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
    {
        uint8_t* bytes = static_cast<uint8_t*>(base);
        for (const quorvHostField& field : fields)
        {
            uint8_t* at = bytes + field.offset;
            switch (field.width)
            {
            case 2:
                SwapAt(at, Swap16);
                break;
            case 4:
                SwapAt(at, Swap32);
                break;
            case 8:
                SwapAt(at, Swap64);
                break;
            default:
                std::reverse(at, at + field.width);
                break;
            }
        }
    }
}
} // namespace

// One member of a fixed record's list, turned in place by name: the compiler knows every offset
// and width, so a record costs one load, swap and store a field.
#define QUORV_TURN_MEMBER(Record, member) member = Turned(member);

int64_t ReadInt48(const uint8_t* bytes)
{
    if (!bytes)
        return 0;
    uint64_t value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | bytes[i];
    if (value & (uint64_t(1) << 47))
        value |= uint64_t(0xFFFF) << 48;
    return int64_t(value);
}

void WriteInt48(uint8_t* bytes, int64_t value)
{
    if (!bytes)
        return;
    uint64_t bits = uint64_t(value);
    for (int i = 5; i >= 0; --i)
    {
        bytes[i] = uint8_t(bits);
        bits >>= 8;
    }
}

bool PortIdentityMatches(const PtpPortIdentity* a, const PtpPortIdentity* b)
{
    if (!a || !b)
        return false;
    uint16_t portA = a->portNumber;
    uint16_t portB = b->portNumber;
    if (portA != 0xFFFF && portB != 0xFFFF && portA != portB)
        return false;
    return std::memcmp(a->clockIdentity, b->clockIdentity, sizeof a->clockIdentity) == 0;
}

void SwapBytes64(uint8_t* bytes)
{
    if (bytes)
        std::reverse(bytes, bytes + 8);
}

void EthernetHeader::ToHostOrder()
{
    QUORV_ETHERNET_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

void VlanTag::ToHostOrder()
{
    QUORV_VLAN_TAG_FIELDS(QUORV_TURN_MEMBER)
}

void HsrTag::ToHostOrder()
{
    QUORV_HSR_TAG_FIELDS(QUORV_TURN_MEMBER)
}

void Ipv4Header::ToHostOrder()
{
    QUORV_IPV4_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

void Ipv6Header::ToHostOrder()
{
    QUORV_IPV6_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

void UdpHeader::ToHostOrder()
{
    QUORV_UDP_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

void PtpPortIdentity::ToHostOrder()
{
    QUORV_PORT_IDENTITY_FIELDS(QUORV_TURN_MEMBER)
}

void PtpTimestamp::ToHostOrder()
{
    QUORV_TIMESTAMP_FIELDS(QUORV_TURN_MEMBER)
}

void PtpHeader::ToHostOrder()
{
    QUORV_PTP_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

void PtpAnnounceBody::ToHostOrder()
{
    QUORV_ANNOUNCE_BODY_FIELDS(QUORV_TURN_MEMBER)
}

void PtpManagementBody::ToHostOrder()
{
    QUORV_MANAGEMENT_BODY_FIELDS(QUORV_TURN_MEMBER)
}

void PtpV1Header::ToHostOrder()
{
    QUORV_V1_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

void PtpV1SyncBody::ToHostOrder()
{
    QUORV_V1_SYNC_BODY_FIELDS(QUORV_TURN_MEMBER)
}

void PtpV1FollowUpBody::ToHostOrder()
{
    QUORV_V1_FOLLOW_UP_BODY_FIELDS(QUORV_TURN_MEMBER)
}

void PtpV1DelayRespBody::ToHostOrder()
{
    QUORV_V1_DELAY_RESP_BODY_FIELDS(QUORV_TURN_MEMBER)
}

void TlvToHostOrder(PtpTlv* tlv)
{
    if (!tlv)
        return;
    tlv->tlvType = Turned(tlv->tlvType);
    tlv->lengthField = Turned(tlv->lengthField);
    // The value is addressed from the TLV's start: valueField is declared with one element only.
    uint8_t* value = reinterpret_cast<uint8_t*>(tlv) + PTP_TLV_HEADER_SIZE;
    TurnFields(value, TlvHostFields(tlv->tlvType, value, tlv->lengthField, false));
}
