/*
 * Checks how raw PTP values such as identities, addresses, time intervals and version numbers are
 * turned into display text. Each test pairs inputs with the exact text expected, so letter case,
 * padding and separators count as much as the value. Byte values are swept in full where that is
 * cheap, and wider types are probed at zero, at sign changes and at their limits. The tests share
 * nothing but two constants and can run in any order.
 */
#include "core/texts/formatters.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// kClockText spells these eight bytes, so the two constants must change together.
const uint8_t kClock[8] = {0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x0a, 0xbc, 0xDE};
const char kClockText[] = "0x001B19FFFE0ABCDE";
} // namespace

TEST(Formatters, BytesToHexText)
{
    const uint8_t bytes[] = {0xAB, 0x01, 0x00, 0xFF, 0x9c};
    EXPECT_EQ(BytesToHexText(bytes, 2), "ab01");
    EXPECT_EQ(BytesToHexText(bytes, 5), "ab0100ff9c");
    EXPECT_EQ(BytesToHexText(bytes, 0), "");
    // A null pointer is acceptable as long as the count is zero.
    EXPECT_EQ(BytesToHexText(nullptr, 0), "");

    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = (uint8_t)i;
    wxString text = BytesToHexText(all, sizeof(all));
    // 256 bytes at two digits each make 512 characters. The assertion ends the test on a wrong
    // length, before the loop cuts the text into pairs.
    ASSERT_EQ(text.length(), 512u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(text.Mid(i * 2, 2), wxString::Format("%02x", (unsigned)i)) << i;
}

TEST(Formatters, ClockAndPortIdentity)
{
    EXPECT_EQ(ClockIdentityToText(kClock), kClockText);
    // Every byte value in every position.
    for (int value = 0; value < 256; ++value)
    {
        uint8_t clock[8];
        wxString expected = "0x";
        for (int i = 0; i < 8; ++i)
        {
            // The step of 37 gives the eight positions different bytes, so swapped positions show
            // up. For value 0 they are 0, 37, 74, 111, 148, 185, 222 and 3 (259 & 0xFF).
            clock[i] = uint8_t((value + i * 37) & 0xFF);
            expected += wxString::Format("%02X", unsigned(clock[i]));
        }
        ASSERT_EQ(ClockIdentityToText(clock), expected) << value;
    }

    struct Case
    {
        uint16_t port;
        wxString text;
    };
    // The port is padded to five decimal digits. 0xFFFD (65533) is the highest port that still
    // gets a suffix.
    const Case cases[] = {
        {1, wxString(kClockText) + ":00001"},
        {0, wxString(kClockText) + ":00000"},
        {12345, wxString(kClockText) + ":12345"},
        {0xFFFD, wxString(kClockText) + ":65533"},
        {0xFFFE, kClockText}, // the clock that groups its ports
        {0xFFFF, kClockText}, // all ports
    };
    for (const Case& c : cases)
    {
        PtpPortIdentity identity;
        memcpy(identity.clockIdentity, kClock, 8);
        identity.portNumber = c.port;
        EXPECT_EQ(PortIdentityToText(identity), c.text) << c.port;
    }
}

TEST(Formatters, MacAddress)
{
    // An address of zeros reads "Unknown", while a single set bit in the last byte is enough to
    // print it normally.
    const uint8_t zero[6] = {};
    const uint8_t one[6] = {0, 0, 0, 0, 0, 1};
    const uint8_t mixed[6] = {0x01, 0x1b, 0x19, 0x00, 0x00, 0xfe};
    EXPECT_EQ(MacAddressToText(zero), "Unknown");
    EXPECT_EQ(MacAddressToText(one), "00:00:00:00:00:01");
    EXPECT_EQ(MacAddressToText(mixed), "01:1B:19:00:00:FE");
}

TEST(Formatters, Ipv4Address)
{
    // The first octet sits in the top eight bits: 0xC0A80001 splits into C0, A8, 00 and 01, which
    // is 192.168.0.1.
    const std::pair<uint32_t, const char*> cases[] = {
        {0xC0A80001, "192.168.0.1"},
        {0, "Unknown"},
        {1, "0.0.0.1"},
        {0xE0000181, "224.0.1.129"},
        {0xFFFFFFFF, "255.255.255.255"},
        {0x7F000001, "127.0.0.1"},
    };
    for (auto [address, text] : cases)
        EXPECT_EQ(Ipv4AddressToText(address), text) << std::hex << address;
}

TEST(Formatters, Ipv6Address)
{
    struct Case
    {
        uint8_t address[16];
        const char* text;
    };
    // Of two equally long runs of zero groups the first is shortened, hence "2001:db8::1:0:0:1".
    // The last row has no zero group and so no "::".
    const Case cases[] = {
        {{}, "Unknown"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6B}, "ff02::6b"},
        {{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},
        {{0x20, 0x01, 0x0D, 0xB8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8:1::1"},
        {{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0xAB, 0xCD},
         "fe80::21b:19ff:fe00:abcd"},
        {{0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0, 0x50, 0, 0x60, 0, 0x70, 0, 0x80, 0},
         "1000:2000:3000:4000:5000:6000:7000:8000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ipv6AddressToText(c.address), c.text) << c.text;
}

TEST(Formatters, TimeInterval)
{
    // An interval counts 1/65536 ns. The three decimals are cut towards zero: 66 * 1000 / 65536 is
    // 1.007 and prints .001, and 0xFFFF prints .999 rather than rounding up. A negative value
    // keeps its sign even when the digits are all zero. LLONG_MIN is listed because its magnitude
    // does not fit in int64_t.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0.000 ns"},
        {(int64_t)(2.5 * 65536), "2.500 ns"},
        {0x10000, "1.000 ns"},
        {0x8000, "0.500 ns"},
        {1, "0.000 ns"},
        {65, "0.000 ns"}, // 0.99 thousandths: truncated
        {66, "0.001 ns"},
        {0xFFFF, "0.999 ns"},
        {(int64_t)(-1.5 * 65536), "-1.500 ns"},
        {-1, "-0.000 ns"},
        {-0x10000, "-1.000 ns"},
        // Beyond 32 bits of whole nanoseconds the integer part is still printed in full.
        {(int64_t)0x80000000 << 16, "2147483648.000 ns"},
        {((int64_t)1000000000000 << 16) + 0x4000, "1000000000000.250 ns"},
        {-((int64_t)0x100000000 << 16), "-4294967296.000 ns"},
        {LLONG_MAX, "140737488355327.999 ns"},  // 2^47 - 1
        {LLONG_MIN, "-140737488355328.000 ns"}, // 2^47
        {LLONG_MIN + 1, "-140737488355327.999 ns"},
    };
    for (auto [interval, text] : cases)
        EXPECT_EQ(TimeIntervalToText(interval), text) << interval;
}

TEST(Formatters, Version)
{
    struct Case
    {
        uint32_t version;
        const char* text;
        const char* shortText;
    };
    // The low four bits are the major and the next four the minor version, so 0xF2 is 2.15. A
    // minor of 0 is left out, and bits above the low byte are ignored.
    const Case cases[] = {
        {0x02, "PTPv2", "v2"},  {0x12, "PTPv2.1", "v2.1"},       {0x01, "PTPv1", "v1"},
        {0x00, "PTPv0", "v0"},  {0xF2, "PTPv2.15", "v2.15"},     {0xFF, "PTPv15.15", "v15.15"},
        {0x102, "PTPv2", "v2"}, {0xFFFFFF12, "PTPv2.1", "v2.1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(VersionToText(c.version), c.text) << c.version;
        EXPECT_EQ(VersionToShortText(c.version), c.shortText) << c.version;
    }
}
