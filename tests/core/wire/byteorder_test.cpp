/*
 * Checks the helpers and conversions that turn big-endian records and TLVs into host order in
 * place, and the view that reads converted TLVs back. Expected results are lists of field offsets
 * and sizes: a test keeps the wire bytes, converts a copy, and has ExpectTurned compare the two,
 * so a field turned by mistake fails just like a field left out. TlvCases is the shared table for
 * TLVs; WireTlv builds the bytes of a case, whole or cut short, and three tests run over it.
 * CanaryTlv covers the other risk, a conversion that reaches past the end of its value. The tests
 * share constants and builder functions but no mutable state, so their order does not matter.
 */
#include "core/wire/byteorder.h"
#include "core/wire/field_view.h"
#include "core/base/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// One number that a conversion is expected to turn. The lists may be in whatever order is
// convenient, since ExpectTurned handles each entry by itself.
struct Field
{
    // Counted from the start of the record, or for a TLV from the start of its value, so the TLV
    // header is not included.
    uint32_t offset;
    uint32_t size; // 2, 4 or 8
};

// Builds the number by shifting, so the result is the same on hosts of either byte order: {0x12,
// 0x34} gives 0x12, then 0x1200 | 0x34 = 0x1234. The size must be at most 8, or the leading bytes
// are shifted out.
uint64_t ReadBigEndian(const uint8_t* bytes, uint32_t size)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Reads a number the way the host stores it, as the counterpart of ReadBigEndian for converted
// bytes. It copies with memcpy because fields can lie at odd offsets, such as 17 in
// PtpAnnounceBody, where dereferencing a cast pointer would be undefined.
uint64_t ReadHost(const uint8_t* bytes, uint32_t size)
{
    switch (size)
    {
    case 2:
    {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        return v;
    }
    case 4:
    {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    // Every size other than 2 and 4 lands here and reads eight bytes, so a Field with a wrong size
    // would be read too far.
    default:
    {
        uint64_t v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    }
}

// Checks that exactly the given fields of before were turned into host order in after and that
// every other byte stayed.
void ExpectTurned(const uint8_t* before, const uint8_t* after, size_t length,
                  const std::vector<Field>& fields, const std::string& what)
{
    // Marks the bytes that belong to a listed field, so that the last loop can demand that the
    // rest are unchanged.
    std::vector<bool> inField(length, false);
    for (const Field& field : fields)
    {
        // Guards the reads and the marking below against a wrong table entry. A fatal assertion
        // leaves only this function; the calling test goes on with its next case.
        ASSERT_LE(field.offset + field.size, length) << what;
        // The same number read from both sides: big-endian before the conversion, host order after
        // it. A field that was skipped, or turned twice, still holds wire order and differs on a
        // little-endian host.
        EXPECT_EQ(ReadHost(after + field.offset, field.size),
                  ReadBigEndian(before + field.offset, field.size))
            << what << ": field at " << field.offset;
        for (uint32_t i = 0; i < field.size; ++i)
            inField[field.offset + i] = true;
    }
    for (size_t i = 0; i < length; ++i)
    {
        // Catches a conversion that turns too much, for example an address or a clock identity
        // that should stay as on the wire.
        if (!inField[i])
        {
            EXPECT_EQ(after[i], before[i]) << what << ": byte " << i << " outside the turned fields changed";
        }
    }
}

// Distinct bytes, none of them zero, so a swap of two bytes always shows.
Bytes Pattern(size_t length)
{
    Bytes bytes(length);
    // The cast keeps the low eight bits. Because 7 is odd, two bytes less than 256 positions apart
    // differ: the sequence starts 0x11, 0x18, 0x1F.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(0x11 + i * 7);
    return bytes;
}

TEST(WireHelpers, ReadInt48)
{
    // The cases lie around the sign bit, bit 47. 0x800000000001 has it set and must read as -2^47
    // + 1, while 0x7FFFFFFFFFFF is the largest positive value; a reader that did not extend the
    // sign would return a positive number for the first.
    const struct
    {
        uint8_t bytes[6];
        int64_t expected;
    } cases[] = {
        {{0x80, 0x00, 0x00, 0x00, 0x00, 0x01}, -(int64_t(1) << 47) + 1},
        {{0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, 256},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, (int64_t(1) << 47) - 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x00, 0x65, 0x4A, 0x1B, 0x2C}, 0x654A1B2C},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadInt48(c.bytes), c.expected);
    // A null pointer reads as zero, which a caller cannot tell from six zero bytes.
    EXPECT_EQ(ReadInt48(nullptr), 0);
}

TEST(WireHelpers, WriteInt48RoundTripsAndStaysInSixBytes)
{
    // Includes both ends of the 48-bit range, 2^47 - 1 and -2^47, which must survive the round
    // trip with their sign.
    const int64_t values[] = {0, 1, 256, 0x0102030405LL, (int64_t(1) << 47) - 1, -(int64_t(1) << 47), -1, -2};
    for (int64_t value : values)
    {
        // The six bytes are written at index 1, between two guard bytes, so a write of eight bytes
        // or one that starts too early changes 0xAA or 0xBB.
        uint8_t bytes[8] = {0xAA, 0, 0, 0, 0, 0, 0, 0xBB};
        WriteInt48(bytes + 1, value);
        EXPECT_EQ(ReadInt48(bytes + 1), value);
        EXPECT_EQ(bytes[0], 0xAA);
        EXPECT_EQ(bytes[7], 0xBB);
    }
    uint8_t bytes[6];
    // The round trip alone would also pass if writer and reader agreed on the wrong byte order, so
    // the stored bytes are compared with a fixed big-endian sequence.
    WriteInt48(bytes, 0x123456789ABCLL);
    const uint8_t expected[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
    // Bits above 47 are dropped.
    WriteInt48(bytes, 0x7FFF000000000005LL);
    // The low 48 bits of 0x7FFF000000000005 are 0x000000000005; the 0x7FFF above them must not
    // spill into the result.
    EXPECT_EQ(ReadInt48(bytes), 5);
}

TEST(WireHelpers, SwapBytes64Reverses)
{
    // Eight different values, so each byte has to arrive at its mirrored place; the swap happens
    // in the buffer itself.
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes64(bytes);
    const uint8_t expected[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

// Port number 0xFFFF on either side matches every port of the same clock, but it never makes up
// for a different clock identity. The pairs with a wildcard are tried in both orders because the
// match must be symmetric.
TEST(WireHelpers, PortIdentityMatches)
{
    // Fills the whole clock identity with one repeated byte, so two identities made from different
    // bytes differ everywhere. The case of a single differing byte is tested separately below.
    auto identity = [](uint8_t clock, uint16_t port)
    {
        PtpPortIdentity id;
        std::memset(id.clockIdentity, clock, sizeof id.clockIdentity);
        id.portNumber = port;
        return id;
    };
    const struct
    {
        PtpPortIdentity a, b;
        bool expected;
    } cases[] = {
        {identity(0x11, 0xFFFF), identity(0x11, 7), true},
        {identity(0x11, 7), identity(0x11, 0xFFFF), true},
        {identity(0x11, 0xFFFF), identity(0x11, 0xFFFF), true},
        {identity(0x11, 7), identity(0x11, 7), true},
        {identity(0x11, 3), identity(0x11, 7), false},
        {identity(0x11, 7), identity(0x22, 0xFFFF), false},
        {identity(0x11, 0xFFFF), identity(0x22, 7), false},
        {identity(0x11, 7), identity(0x22, 7), false},
        // 0xFFFE is a clock entry, not a wildcard.
        {identity(0x11, 0xFFFE), identity(0x11, 7), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortIdentityMatches(&c.a, &c.b), c.expected)
            << unsigned(c.a.clockIdentity[0]) << "/" << c.a.portNumber << " vs "
            << unsigned(c.b.clockIdentity[0]) << "/" << c.b.portNumber;

    // Clock identities that differ only in their last byte.
    PtpPortIdentity a = identity(0x11, 1), b = identity(0x11, 1);
    // Index 7 is the last of the eight bytes; a comparison that stopped early would still call
    // these two equal.
    b.clockIdentity[7] = 0x12;
    EXPECT_FALSE(PortIdentityMatches(&a, &b));
    // A null on either side is no match, and must not be dereferenced.
    EXPECT_FALSE(PortIdentityMatches(&a, nullptr));
    EXPECT_FALSE(PortIdentityMatches(nullptr, &a));
}

// Gives the member function of each record type the same plain signature, so that one table can
// hold them all as function pointers. The buffer must hold at least sizeof(Record) bytes.
template <typename Record> void ConvertRecord(uint8_t* bytes)
{
    reinterpret_cast<Record*>(bytes)->ToHostOrder();
}

TEST(RecordToHostOrder, TurnsExactlyTheNumericFields)
{
    // Each row lists the numbers of a record, including those inside nested records: {28, 2} in
    // PtpHeader is the port number of its source identity. What is not listed must stay as it is,
    // so the IPv6 addresses are absent while the two IPv4 addresses, at 12 and 16, are present as
    // four-byte numbers. A numeric field added to a record needs an entry here.
    const struct
    {
        const char* name;
        size_t size;
        void (*convert)(uint8_t*);
        std::vector<Field> fields;
    } cases[] = {
        {"EthernetHeader", sizeof(EthernetHeader), ConvertRecord<EthernetHeader>, {{12, 2}}},
        {"VlanTag", sizeof(VlanTag), ConvertRecord<VlanTag>, {{0, 2}, {2, 2}}},
        {"HsrTag", sizeof(HsrTag), ConvertRecord<HsrTag>, {{0, 2}, {2, 2}, {4, 2}}},
        {"Ipv4Header",
         sizeof(Ipv4Header),
         ConvertRecord<Ipv4Header>,
         {{2, 2}, {4, 2}, {6, 2}, {10, 2}, {12, 4}, {16, 4}}},
        {"Ipv6Header", sizeof(Ipv6Header), ConvertRecord<Ipv6Header>, {{0, 4}, {4, 2}}},
        {"UdpHeader", sizeof(UdpHeader), ConvertRecord<UdpHeader>, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
        {"PtpHeader",
         sizeof(PtpHeader),
         ConvertRecord<PtpHeader>,
         {{2, 2}, {8, 8}, {16, 4}, {28, 2}, {30, 2}}},
        {"PtpTimestamp", sizeof(PtpTimestamp), ConvertRecord<PtpTimestamp>, {{6, 4}}},
        {"PtpPortIdentity", sizeof(PtpPortIdentity), ConvertRecord<PtpPortIdentity>, {{8, 2}}},
        {"PtpAnnounceBody",
         sizeof(PtpAnnounceBody),
         ConvertRecord<PtpAnnounceBody>,
         {{0, 2}, {6, 2}, {17, 2}}},
        {"PtpManagementBody", sizeof(PtpManagementBody), ConvertRecord<PtpManagementBody>, {{8, 2}}},
        {"PtpV1Header",
         sizeof(PtpV1Header),
         ConvertRecord<PtpV1Header>,
         {{0, 2}, {2, 2}, {28, 2}, {30, 2}, {36, 4}}},
        {"PtpV1SyncBody",
         sizeof(PtpV1SyncBody),
         ConvertRecord<PtpV1SyncBody>,
         {{0, 4},
          {4, 4},
          {76, 4},
          {8, 2},
          {10, 2},
          {20, 2},
          {22, 2},
          {32, 2},
          {34, 2},
          {44, 2},
          {46, 2},
          {48, 2},
          {50, 2},
          {68, 2},
          {70, 2},
          {72, 2},
          {74, 2}}},
        {"PtpV1FollowUpBody",
         sizeof(PtpV1FollowUpBody),
         ConvertRecord<PtpV1FollowUpBody>,
         {{0, 2}, {2, 2}, {4, 4}, {8, 4}}},
        {"PtpV1DelayRespBody",
         sizeof(PtpV1DelayRespBody),
         ConvertRecord<PtpV1DelayRespBody>,
         {{0, 4}, {4, 4}, {16, 2}, {18, 2}}},
    };
    for (const auto& c : cases)
    {
        // The buffer has exactly the size of the record, so an offset in the table that lies
        // beyond it fails in ExpectTurned.
        const Bytes before = Pattern(c.size);
        Bytes after = before;
        c.convert(after.data());
        ExpectTurned(before.data(), after.data(), c.size, c.fields, c.name);
    }
}

TEST(RecordToHostOrder, NamedFieldsReadAsTheirWireValues)
{
    // Sync header: version 2, length 44, correction 0x0102030405060708, port 0x1234, sequence 0xBEEF.
    const uint8_t header[34] = {0x00, 0x02, 0x00, 0x2C, 0x00, 0x00, 0x02, 0x00, 0x01, 0x02, 0x03, 0x04,
                                0x05, 0x06, 0x07, 0x08, 0xAB, 0xCD, 0xEF, 0x01, 0x00, 0x1B, 0x19, 0xFF,
                                0xFE, 0x00, 0x00, 0x01, 0x12, 0x34, 0xBE, 0xEF, 0x00, 0xFD};
    PtpHeader h;
    // Copies sizeof h bytes, so the record must be no larger than the 34 bytes of the array;
    // padding inside it would also shift the fields checked below.
    std::memcpy(&h, header, sizeof h);
    h.ToHostOrder();
    // The unary plus passes a copy of the value. The assertion macros take references, which must
    // not bind to a misaligned or packed field, and byte-sized fields are promoted to int, so they
    // are printed as numbers.
    EXPECT_EQ(+h.messageLength, 44);
    EXPECT_EQ(+h.correctionField, 0x0102030405060708LL);
    EXPECT_EQ(+h.messageTypeSpecific, 0xABCDEF01u);
    EXPECT_EQ(+h.sourcePortIdentity.portNumber, 0x1234);
    EXPECT_EQ(+h.sequenceId, 0xBEEF);
    EXPECT_EQ(+h.sourcePortIdentity.clockIdentity[3], 0xFF); // identities stay as on the wire
    // The last header byte, 0xFD, is a signed count: 0xFD - 0x100 = -3.
    EXPECT_EQ(+h.logMessageInterval, -3);

    // Announce body: UTC offset 37, variance 0x4E5D, steps removed 1 (unaligned at 17).
    const uint8_t announce[20] = {0x00, 0x25, 0x00, 0x80, 0x06, 0x21, 0x4E, 0x5D, 0x80, 0x00,
                                  0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x01, 0x20};
    PtpAnnounceBody a;
    std::memcpy(&a, announce, sizeof a);
    a.ToHostOrder();
    EXPECT_EQ(+a.currentUtcOffset, 37);
    EXPECT_EQ(+a.grandmasterClockQuality.offsetScaledLogVariance, 0x4E5D);
    // Bytes 17 and 18 hold 0x00 0x01. With padding in front of this field it would be read from 18
    // and 19 and give another number.
    EXPECT_EQ(+a.stepsRemoved, 1);
    EXPECT_EQ(+a.timeSource, 0x20);
}

// One TLV case: its type and value, and the value fields its conversion turns.
struct TlvCase
{
    std::string name;
    // Kept in host order; WireTlv writes it big-endian.
    uint16_t tlvType;
    // The value at its full length. Some tests cut it short, so the field list has to be filtered
    // to the length in use.
    Bytes value;
    // Holds for the full value, with offsets from its first byte.
    std::vector<Field> fields;
};

// A value of the given length with distinct bytes and the given leading bytes.
Bytes Value(size_t length, std::vector<std::pair<size_t, Bytes>> parts = {})
{
    Bytes value = Pattern(length);
    // Overwrites the pattern at each given offset. The copy is not checked, so a part must end
    // within the length asked for.
    for (const auto& [offset, bytes] : parts)
        std::memcpy(value.data() + offset, bytes.data(), bytes.size());
    return value;
}

// The bytes set by each row choose the layout: a managementId at 0, an organization and subtype at
// 0 to 5, or an address length at 4. Inner lengths move what follows. In the second row a length
// of 0xFF at 4 puts the next number at 5 + 255 = 260; the 0xFFFF there points beyond the 300
// bytes, so nothing after it is turned. Likewise the monitoring response with a 16-byte address
// has its fields after the address 12 bytes later than with 4: 18 becomes 30, and 70 becomes 82.
std::vector<TlvCase> TlvCases()
{
    // The three organization bytes shared by the C37.238 rows; the three bytes after them select
    // which fields are turned, if any.
    const Bytes ieee37238 = {0x1C, 0x12, 0x9D};
    std::vector<TlvCase> cases = {
        // CLOCK_DESCRIPTION: physicalLayerProtocol of 3 characters at 4, physicalAddressLength 6 at
        // 8, protocolAddress at 16.
        {"clock description",
         QUORV_TLV_MANAGEMENT,
         Value(30, {{0, {0x00, 0x01}}, {4, {3}}, {8, {0x00, 0x06}}}),
         {{0, 2}, {8, 2}, {16, 2}, {18, 2}}},
        {"clock description, lengths reaching beyond the value",
         QUORV_TLV_MANAGEMENT,
         Value(300, {{0, {0x00, 0x01}}, {4, {0xFF}}, {260, {0xFF, 0xFF}}}),
         {{0, 2}, {260, 2}}},
        {"default data set", QUORV_TLV_MANAGEMENT, Value(20, {{0, {0x20, 0x00}}}), {{0, 2}, {4, 2}, {9, 2}}},
        {"current data set",
         QUORV_TLV_MANAGEMENT,
         Value(20, {{0, {0x20, 0x01}}}),
         {{0, 2}, {2, 2}, {4, 8}, {12, 8}}},
        {"parent data set",
         QUORV_TLV_MANAGEMENT,
         Value(32, {{0, {0x20, 0x02}}}),
         {{0, 2}, {10, 2}, {14, 2}, {16, 4}, {23, 2}}},
        {"time properties data set", QUORV_TLV_MANAGEMENT, Value(4, {{0, {0x20, 0x03}}}), {{0, 2}, {2, 2}}},
        {"port data set", QUORV_TLV_MANAGEMENT, Value(26, {{0, {0x20, 0x04}}}), {{0, 2}, {10, 2}, {14, 8}}},
        {"management id without numbers", QUORV_TLV_MANAGEMENT, Value(26, {{0, {0x20, 0x05}}}), {{0, 2}}},
        {"management without dataField", QUORV_TLV_MANAGEMENT, Value(2, {{0, {0x20, 0x01}}}), {{0, 2}}},
        {"C37.238-2011",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(16, {{0, ieee37238}, {3, {0x00, 0x00, 0x01}}}),
         {{8, 4}, {12, 4}}},
        {"C37.238-2017",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(16, {{0, ieee37238}, {3, {0x00, 0x00, 0x02}}}),
         {{12, 4}}},
        {"C37.238 other subtype",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(16, {{0, ieee37238}, {3, {0x00, 0x00, 0x03}}}),
         {}},
        {"SMPTE ST 2059-2",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(48, {{0, {0x68, 0x97, 0xE8, 0x00, 0x00, 0x01}}}),
         {{6, 4}, {10, 4}, {16, 4}, {20, 4}, {42, 4}}},
        {"802.1AS follow-up information",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(28, {{0, {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01}}}),
         {{6, 4}, {10, 2}, {12, 2}, {14, 8}, {22, 2}, {24, 4}}},
        {"White Rabbit calibrate",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(14, {{0, {0x08, 0x00, 0x30, 0xDE, 0xAD, 0x01, 0x10, 0x03}}}),
         {{6, 2}, {10, 4}}},
        {"White Rabbit calibrated",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(24, {{0, {0x08, 0x00, 0x30, 0xAB, 0xCD, 0x01, 0x10, 0x04}}}),
         {{6, 2}, {8, 8}, {16, 8}}},
        {"White Rabbit other message",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(24, {{0, {0x08, 0x00, 0x30, 0xDE, 0xAD, 0x01, 0x10, 0x01}}}),
         {{6, 2}}},
        {"White Rabbit unknown subtype",
         QUORV_TLV_ORGANIZATION_EXTENSION,
         Value(24, {{0, {0x08, 0x00, 0x30, 0xDE, 0xAD, 0x02, 0x10, 0x04}}}),
         {}},
        {"unknown organization", QUORV_TLV_ORGANIZATION_EXTENSION, Value(24), {}},
        {"request unicast", QUORV_TLV_REQUEST_UNICAST, Value(6), {{2, 4}}},
        {"grant unicast", QUORV_TLV_GRANT_UNICAST, Value(8), {{2, 4}}},
        {"alternate time offset", QUORV_TLV_ALTERNATE_TIME_OFFSET, Value(20), {{1, 4}, {5, 4}}},
        {"authentication", QUORV_TLV_AUTHENTICATION, Value(22), {{2, 4}}},
        {"monitoring response, IPv4 parent",
         QUORV_TLV_MONITORING_RESPONSE,
         Value(74, {{4, {0x00, 0x04}}}),
         {{2, 2}, {4, 2}, {18, 2}, {22, 2}, {24, 4}, {31, 2}, {42, 2}, {44, 8}, {52, 8}, {60, 2}, {70, 4}}},
        {"monitoring response, IPv6 parent",
         QUORV_TLV_MONITORING_RESPONSE,
         Value(86, {{4, {0x00, 0x10}}}),
         {{2, 2}, {4, 2}, {30, 2}, {34, 2}, {36, 4}, {43, 2}, {54, 2}, {56, 8}, {64, 8}, {72, 2}, {82, 4}}},
        {"monitoring response, address length beyond the value",
         QUORV_TLV_MONITORING_RESPONSE,
         Value(74, {{4, {0xFF, 0xFF}}}),
         {{2, 2}, {4, 2}}},
        {"MTIE response",
         QUORV_TLV_MTIE_RESPONSE,
         Value(42),
         {{2, 2}, {4, 2}, {6, 8}, {20, 4}, {24, 8}, {38, 4}}},
    };
    // Types whose value must come out unchanged, which the empty field list demands for all 40
    // bytes. A type that gains a converter has to move from here to a row above.
    const uint16_t unconverted[] = {QUORV_TLV_MANAGEMENT_ERROR_STATUS,
                                    QUORV_TLV_CANCEL_UNICAST,
                                    QUORV_TLV_ACK_CANCEL_UNICAST,
                                    QUORV_TLV_PATH_TRACE,
                                    QUORV_TLV_AUTHENTICATION_2008,
                                    QUORV_TLV_AUTH_CHALLENGE,
                                    QUORV_TLV_SECURITY_ASSOC_UPDATE,
                                    QUORV_TLV_CUM_FREQ_SCALE_OFFSET,
                                    QUORV_TLV_MONITORING_REQUEST,
                                    QUORV_TLV_MTIE_REQUEST,
                                    QUORV_TLV_CLOCK_OFFSET_REQUEST,
                                    QUORV_TLV_CLOCK_OFFSET_RESPONSE,
                                    0x0000,
                                    0x000A,
                                    0x7FFF,
                                    0xFFFF};
    for (uint16_t type : unconverted)
        cases.push_back({"unconverted type " + std::to_string(type), type, Value(40), {}});
    return cases;
}

// The TLV bytes as on the wire: header, then the first valueLength bytes of the case's value.
Bytes WireTlv(const TlvCase& c, size_t valueLength)
{
    // valueLength must not exceed the size of the case's value, since the insert below does not
    // check it. The header states the shortened length, not the full one: 300 is written as 0x01
    // 0x2C.
    Bytes tlv;
    // Reserved whole: growing from the 4 header bytes makes GCC 12 see a copy out of bounds that is
    // not there (-Warray-bounds at -O2).
    tlv.reserve(4 + valueLength);
    for (uint8_t byte :
         {uint8_t(c.tlvType >> 8), uint8_t(c.tlvType), uint8_t(valueLength >> 8), uint8_t(valueLength)})
        tlv.push_back(byte);
    tlv.insert(tlv.end(), c.value.begin(), c.value.begin() + valueLength);
    return tlv;
}

TEST(TlvToHostOrder, TurnsTheFieldsOfEachType)
{
    for (const TlvCase& c : TlvCases())
    {
        const Bytes before = WireTlv(c, c.value.size());
        Bytes after = before;
        TlvToHostOrder(reinterpret_cast<PtpTlv*>(after.data()));
        const PtpTlv* tlv = reinterpret_cast<const PtpTlv*>(after.data());
        // The two header fields are turned as well, so they are compared here as host numbers;
        // ExpectTurned below sees only the value.
        EXPECT_EQ(+tlv->tlvType, c.tlvType) << c.name;
        EXPECT_EQ(+tlv->lengthField, c.value.size()) << c.name;
        ExpectTurned(before.data() + PTP_TLV_HEADER_SIZE, after.data() + PTP_TLV_HEADER_SIZE, c.value.size(),
                     c.fields, c.name);
    }
}

TEST(TlvToHostOrder, MonitoringResponseParentPortNumberFollowsTheAddress)
{
    const struct
    {
        uint16_t addressLength;
        size_t portNumberAt;
    } cases[] = {{4, 18}, {16, 30}};
    for (const auto& c : cases)
    {
        // Six bytes before the address, then the address, then 64 bytes: values of 74 and 86
        // bytes, the same lengths as the two parent rows in TlvCases. Everything starts at zero,
        // so the high byte of the address length at value[4] needs no write.
        Bytes tlv(PTP_TLV_HEADER_SIZE + 6 + c.addressLength + 64, 0);
        const size_t length = tlv.size() - PTP_TLV_HEADER_SIZE;
        tlv[1] = 0xFF; // 0x21FF
        tlv[0] = 0x21;
        tlv[2] = uint8_t(length >> 8);
        tlv[3] = uint8_t(length);
        uint8_t* value = tlv.data() + PTP_TLV_HEADER_SIZE;
        value[3] = c.addressLength == 4 ? 1 : 2;
        value[5] = uint8_t(c.addressLength);
        // Written big-endian at the place that depends on the address length, then read back below
        // as a host number from the same place.
        value[c.portNumberAt] = 0x12;
        value[c.portNumberAt + 1] = 0x34;
        TlvToHostOrder(reinterpret_cast<PtpTlv*>(tlv.data()));
        uint16_t portNumber;
        std::memcpy(&portNumber, value + c.portNumberAt, 2);
        EXPECT_EQ(portNumber, 0x1234) << "address length " << c.addressLength;
        // Reaches the same number through the record constants. The port number lies 8 bytes into
        // the identity, so the identity has to start at 10 for the short address and at 22 for the
        // long one; wrong constants would read other bytes, which are zero.
        const PtpPortIdentity* parent = reinterpret_cast<const PtpPortIdentity*>(
            value + quorvMonitoringResponseRecord::ADDRESS_FIELD + c.addressLength +
            quorvMonitoringResponseRecord::PARENT_PORT_IDENTITY);
        EXPECT_EQ(+parent->portNumber, 0x1234);
    }
}

// The fields of a converted TLV, found again from the copy, are those the conversion found on the
// wire: the view reads each of them, at every value length, as the number the wire held, and reads
// every other number as the wire bytes say or not at all.
TEST(TlvToHostOrder, FieldViewReadsEveryNumberAsOnTheWire)
{
    // Runs through every prefix of every value, including the empty one, because the view has to
    // work out from the converted header and value which fields were complete when the conversion
    // ran.
    for (const TlvCase& c : TlvCases())
        for (size_t length = 0; length <= c.value.size(); ++length)
        {
            const std::string what = c.name + ", lengthField " + std::to_string(length);
            const Bytes before = WireTlv(c, length);
            Bytes after = before;
            TlvToHostOrder(reinterpret_cast<PtpTlv*>(after.data()));
            const quorvFieldView view =
                quorvFieldView::OfTlvValue(reinterpret_cast<const PtpTlv*>(after.data()));
            ASSERT_EQ(view.Length(), length) << what;
            const uint8_t* wire = before.data() + PTP_TLV_HEADER_SIZE;
            // Brings the four typed readers to one type, so the loops below can vary the size. An
            // empty result means that the view declines to give a number.
            auto number = [&view](uint32_t offset, uint32_t size) -> std::optional<uint64_t>
            {
                switch (size)
                {
                case 1:
                    return view.U8(offset);
                case 2:
                    return view.U16(offset);
                case 4:
                    return view.U32(offset);
                default:
                    return view.U64(offset);
                }
            };
            // A listed field that lies wholly inside the shortened value must be reported as host
            // order and must be readable; declining is not accepted here.
            for (const Field& field : c.fields)
                if (field.offset + field.size <= length)
                {
                    EXPECT_EQ(view.OrderOf(field.offset, field.size), quorvFieldOrder::HOST)
                        << what << ": field at " << field.offset;
                    EXPECT_EQ(number(field.offset, field.size),
                              ReadBigEndian(wire + field.offset, field.size))
                        << what << ": field at " << field.offset;
                }
            // Tries every offset, also those that cut through or span turned fields. A four-byte
            // read at 0 of the time properties value covers two separately turned numbers, so
            // neither byte order gives the wire number directly. Adding the size to the offset,
            // rather than subtracting it from the length, avoids an unsigned wrap for values
            // shorter than the size.
            for (uint32_t size : {1u, 2u, 4u, 8u})
                for (uint32_t offset = 0; offset + size <= length; ++offset)
                {
                    const std::optional<uint64_t> value = number(offset, size);
                    if (value)
                    {
                        EXPECT_EQ(*value, ReadBigEndian(wire + offset, size))
                            << what << ": " << size << " at " << offset;
                    }
                    else
                    {
                        // Declining is allowed for one reason only, bytes in mixed order. This
                        // keeps the view from passing by returning nothing everywhere.
                        EXPECT_EQ(view.OrderOf(offset, size), quorvFieldOrder::MIXED)
                            << what << ": " << size << " at " << offset;
                    }
                }
        }
}

constexpr size_t CANARY_BYTES = 32;
// Also fills the rest of m_buffer at first, but Convert overwrites the header and value before
// each use.
constexpr uint8_t CANARY = 0xA5;

// A TLV with a value of one length, twice: between canaries, and in a heap block of exactly its
// size, so that the address sanitizer sees any access beyond it. Made once per length and used
// for many conversions.
class CanaryTlv
{
public:
    // The buffer is laid out as 32 canary bytes, the header, the value and 32 canary bytes. The
    // exact block stays uninitialized until Convert copies the TLV into it.
    explicit CanaryTlv(size_t length)
        : m_length(length), m_buffer(CANARY_BYTES + PTP_TLV_HEADER_SIZE + length + CANARY_BYTES, CANARY),
          m_exact(new uint8_t[PTP_TLV_HEADER_SIZE + length])
    {
        m_canaries.fill(CANARY);
    }

    // Converts the TLV with the first length bytes of value in both places; false, with a
    // failure reported, when a canary changed or the two conversions differ.
    bool Convert(uint16_t tlvType, const uint8_t* value, const char* what, uint32_t code)
    {
        // The header and value are written afresh on each call, so nothing of an earlier
        // conversion remains. The canaries are not restored: after one has changed, later calls
        // fail too, so callers should stop at the first false. The value pointer must supply at
        // least m_length bytes.
        uint8_t* tlv = m_buffer.data() + CANARY_BYTES;
        tlv[0] = uint8_t(tlvType >> 8);
        tlv[1] = uint8_t(tlvType);
        tlv[2] = uint8_t(m_length >> 8);
        tlv[3] = uint8_t(m_length);
        std::memcpy(tlv + PTP_TLV_HEADER_SIZE, value, m_length);
        // Has to come before the first conversion, so that both copies start from the same wire
        // bytes.
        std::memcpy(m_exact.get(), tlv, PTP_TLV_HEADER_SIZE + m_length);

        TlvToHostOrder(reinterpret_cast<PtpTlv*>(tlv));
        TlvToHostOrder(reinterpret_cast<PtpTlv*>(m_exact.get()));
        const uint8_t* after = tlv + PTP_TLV_HEADER_SIZE + m_length;
        if (std::memcmp(m_buffer.data(), m_canaries.data(), CANARY_BYTES) != 0 ||
            std::memcmp(after, m_canaries.data(), CANARY_BYTES) != 0)
        {
            ADD_FAILURE() << what << " 0x" << std::hex << code << std::dec << ", lengthField " << m_length
                          << ": a canary changed";
            return false;
        }
        // Behind the value lie canaries in one copy and unrelated heap memory in the other. A
        // result that took in bytes from there can therefore differ between them, even when
        // nothing outside was written.
        if (std::memcmp(m_exact.get(), tlv, PTP_TLV_HEADER_SIZE + m_length) != 0)
        {
            ADD_FAILURE() << what << " 0x" << std::hex << code << std::dec << ", lengthField " << m_length
                          << ": the conversion depends on bytes beyond the value";
            return false;
        }
        return true;
    }

private:
    // Fixed for the life of the object and written into the 16-bit lengthField by each Convert.
    size_t m_length;
    Bytes m_buffer;
    // Owns a block with no spare bytes, unlike a vector, whose capacity may be larger than its
    // size.
    std::unique_ptr<uint8_t[]> m_exact;
    std::array<uint8_t, CANARY_BYTES> m_canaries;
};

TEST(TlvToHostOrder, ShortValuesAreConvertedAsFarAsTheyGo)
{
    for (const TlvCase& c : TlvCases())
        for (size_t length = 0; length <= c.value.size(); ++length)
        {
            // Checks the bounds first; the expected content for the same length is checked after
            // it on a fresh copy.
            ASSERT_TRUE(CanaryTlv(length).Convert(c.tlvType, c.value.data(), c.name.c_str(), c.tlvType));

            // Only the fields that end inside the shortened value are turned.
            std::vector<Field> fields;
            // A field cut by the end of the value must stay in wire order as a whole. For the
            // current data set, {4, 8} is dropped at length 11 and expected at length 12.
            for (const Field& field : c.fields)
                if (field.offset + field.size <= length)
                    fields.push_back(field);
            const Bytes before = WireTlv(c, length);
            Bytes after = before;
            TlvToHostOrder(reinterpret_cast<PtpTlv*>(after.data()));
            ExpectTurned(before.data() + PTP_TLV_HEADER_SIZE, after.data() + PTP_TLV_HEADER_SIZE, length,
                         fields, c.name + ", lengthField " + std::to_string(length));
        }
}

// Every tlvType, and every managementId of a MANAGEMENT TLV. The codes up to 0x2300, among them
// every type and id that has a converter, are tried with every value length up to the longest
// value a converter reads; the codes above it are tried with a few lengths (with every length they
// would keep the sanitizer build busy for half a minute). The value bytes are all 0xFF, which
// makes every inner length (physicalLayerProtocol, physicalAddressLength, addressLength) as large
// as it can be, or all zero, which makes them as small as they can be.
TEST(TlvToHostOrder, NoTypeOrManagementIdTouchesBytesBeyondItsValue)
{
    constexpr size_t LONGEST_VALUE = 96;
    constexpr uint32_t LAST_KNOWN_CODE = 0x2300;
    // Lengths 0 and 1 cannot hold a whole managementId and 2 holds nothing else; the others go up
    // to the longest value.
    const size_t someLengths[] = {0, 1, 2, 3, 6, 42, LONGEST_VALUE};
    for (const uint8_t fill : {uint8_t(0xFF), uint8_t(0x00)})
    {
        Bytes value(LONGEST_VALUE, fill);
        for (size_t length = 0; length <= LONGEST_VALUE; ++length)
        {
            // One object serves all codes of a length, which saves two allocations for each of the
            // many conversions.
            CanaryTlv tlv(length);
            const bool everyCode =
                std::find(std::begin(someLengths), std::end(someLengths), length) != std::end(someLengths);
            // The counter is wider than the 16-bit codes because the bound is inclusive: a
            // uint16_t would wrap from 0xFFFF to 0 and the loop would not end.
            for (uint32_t code = 0; code <= (everyCode ? 0xFFFF : LAST_KNOWN_CODE); ++code)
            {
                // The previous round left a managementId in these two bytes; without the reset the
                // tlvType run would not see a uniform fill.
                value[0] = fill;
                value[1] = fill;
                // Stops at the first failure, since a damaged canary would make each later call
                // with this object report one too.
                if (!tlv.Convert(uint16_t(code), value.data(), "tlvType", code))
                    return;
                // Puts the code where a MANAGEMENT value holds its id, big-endian: 0x2001 becomes
                // 0x20 0x01. For lengths below 2, Convert copies only the part that fits.
                value[0] = uint8_t(code >> 8);
                value[1] = uint8_t(code);
                if (!tlv.Convert(QUORV_TLV_MANAGEMENT, value.data(), "managementId", code))
                    return;
            }
        }
    }
}

} // namespace
