/*
 * Builds display texts from raw wire values. Clock and port identities are written digit by digit
 * into stack buffers, while the less frequent texts go through wxString::Format or inet_ntop.
 * Address functions test for an all-zero value before formatting, and both version texts share one
 * helper that differs in its prefix alone.
 */
#include "core/texts/formatters.h"

#include <arpa/inet.h>

namespace
{
bool AllZero(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

wxString FormatVersion(const char* prefix, uint32_t version)
{
    // For 0x12 the low nibble gives major 2 and the high nibble minor 1, so the text ends in
    // "2.1"; for 0x02 the minor is 0 and ".0" is left out.
    unsigned major = version & 0x0F;
    unsigned minor = (version >> 4) & 0x0F;
    wxString minorText = minor != 0 ? wxString::Format(".%u", minor) : wxString();
    return wxString::Format("%s%u%s", prefix, major, minorText);
}
} // namespace

wxString BytesToHexText(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    wxString text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

namespace
{
// Identities are formatted for every listed row and device: by hand, as wxString::Format costs
// microseconds a call, which thousands of devices turn into a visible share of the GUI thread.
// Writes "0x" and 16 upper-case digits; returns the end.
char* WriteClockIdentity(const uint8_t* id, char* out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    *out++ = '0';
    *out++ = 'x';
    for (int i = 0; i < 8; ++i)
    {
        *out++ = kDigits[id[i] >> 4];
        *out++ = kDigits[id[i] & 0x0F];
    }
    return out;
}
} // namespace

wxString ClockIdentityToText(const uint8_t* id)
{
    // Exactly "0x" plus 16 digits. There is no room for a terminator, so the length is passed to
    // FromAscii explicitly.
    char text[18];
    return wxString::FromAscii(text, size_t(WriteClockIdentity(id, text) - text));
}

wxString PortIdentityToText(const PtpPortIdentity& identity)
{
    // 18 characters of clock identity, a colon and five port digits fill the 24 bytes exactly.
    char text[24];
    char* end = WriteClockIdentity(identity.clockIdentity, text);
    uint16_t port = identity.portNumber;
    if (port != 0xFFFE && port != 0xFFFF)
    {
        *end++ = ':';
        // The remainder yields the lowest digit first, so the five places are filled from the
        // right; port 319 becomes "00319", with the leading zeros written by the same loop.
        for (int i = 4; i >= 0; --i, port /= 10)
            end[i] = char('0' + port % 10);
        end += 5;
    }
    return wxString::FromAscii(text, size_t(end - text));
}

wxString MacAddressToText(const uint8_t* mac)
{
    if (AllZero(mac, 6))
        return "Unknown";
    return wxString::Format("%02X:%02X:%02X:%02X:%02X:%02X", (unsigned)mac[0], (unsigned)mac[1],
                            (unsigned)mac[2], (unsigned)mac[3], (unsigned)mac[4], (unsigned)mac[5]);
}

wxString Ipv4AddressToText(uint32_t address)
{
    if (address == 0)
        return "Unknown";
    in_addr wire;
    wire.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &wire, text, sizeof(text)))
        return "Unknown";
    return wxString(text);
}

wxString Ipv6AddressToText(const uint8_t* address)
{
    if (AllZero(address, 16))
        return "Unknown";
    char text[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, address, text, sizeof(text)))
        return "Unknown";
    return wxString(text);
}

wxString TimeIntervalToText(const int64_t& interval)
{
    // The magnitude is taken unsigned so that INT64_MIN has one as well.
    uint64_t magnitude = interval < 0 ? 0 - (uint64_t)interval : (uint64_t)interval;
    unsigned long long nanoseconds = magnitude >> 16;
    // The low 16 bits are the fraction of a nanosecond. For -98304 the magnitude gives 1 and a
    // remainder of 32768, and 32768 * 1000 >> 16 is 500: "-1.500 ns". The largest remainder,
    // 65535, still gives 999, so there is never a carry into the whole part.
    unsigned thousandths = (unsigned)(((magnitude & 0xFFFF) * 1000) >> 16);
    return wxString::Format("%s%llu.%03u ns", interval < 0 ? "-" : "", nanoseconds, thousandths);
}

wxString ByteCountText(uint64_t count)
{
    return count == 1 ? wxString("1 byte") : wxString::Format("%llu bytes", (unsigned long long)count);
}

wxString VersionToText(uint32_t version)
{
    return FormatVersion("PTPv", version);
}

wxString VersionToShortText(uint32_t version)
{
    return FormatVersion("v", version);
}
