#include "core/wire/byteorder.h"

#include "core/wire/host_fields.h"

#include <algorithm>
#include <cstring>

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

void TlvToHostOrder(PtpTlv* tlv)
{
    if (!tlv)
        return;
    tlv->tlvType = quorvFromBigEndian(tlv->tlvType);
    tlv->lengthField = quorvFromBigEndian(tlv->lengthField);
    // The value is addressed from the TLV's start: valueField is declared with one element only.
    uint8_t* value = reinterpret_cast<uint8_t*>(tlv) + PTP_TLV_HEADER_SIZE;
    TurnFields(value, TlvHostFields(tlv->tlvType, value, tlv->lengthField, false));
}
