/*
 * Checks the texts shown for protocol codes, the parsers that turn text back into codes or bytes,
 * and the filters that strip unwanted characters from typed text. The table tests hand a list of
 * Row entries to ExpectTable, which sweeps a range of codes and so checks unlisted values too. The
 * names from IEEE 1588 take another path: MapOf indexes them by code, and Words evens out case,
 * separators and abbreviations before the comparison. The remaining tests use small case lists and
 * round trips from code to text and back. The lists are constants, so the tests do not depend on
 * their order.
 */
#include "core/texts/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Pairs a code with its expected text. The code is 64 bits wide so that -1 and 0xFFFFFFFF can both
// be held without a clash. In kIeeeManagementIdRanges the code is the upper bound of a range
// instead.
struct Row
{
    int64_t code;
    const char* text;
};

// Sweeps every value from first to last and expects the listed text for a listed value and the
// fallback for every other one, so a missing, extra or misspelt row fails. reduce maps a swept
// value to the code its text is listed under (the low bits of a wider argument).
void ExpectTable(const char* name, const std::function<wxString(int64_t)>& toText,
                 const std::vector<Row>& rows, int64_t first, int64_t last, const char* fallback,
                 const std::function<int64_t(int64_t)>& reduce = nullptr)
{
    // A code listed twice fails here, since emplace refuses the second entry. The assertion leaves
    // this function but not the calling test, which goes on to its next table.
    std::map<int64_t, std::string> expected;
    for (const Row& row : rows)
        ASSERT_TRUE(expected.emplace(row.code, row.text).second) << name << " lists " << row.code << " twice";
    // The sweep gives up after five mismatches, so a shifted table does not log thousands of
    // failures.
    int mismatches = 0;
    // The 64-bit counter can step past last even when last is INT32_MAX or 0xFFFFFFFF; a 32-bit
    // counter would wrap or overflow there and the loop would not end properly.
    for (int64_t value = first; value <= last && mismatches < 5; ++value)
    {
        // The reduced code is used for the look-up alone, while toText still gets the full value.
        // With Low8, value 0x101 is passed on as it is but must give the text listed under 1.
        int64_t code = reduce ? reduce(value) : value;
        auto it = expected.find(code);
        std::string want = it != expected.end() ? it->second : fallback;
        wxString got = toText(value);
        if (got != wxString::FromUTF8(want))
        {
            ++mismatches;
            ADD_FAILURE() << name << "(" << value << ") gave \"" << got << "\", expected \"" << want << "\"";
        }
    }
}

// Reducer for fields of one byte: 0x3FF becomes 0xFF, and 0xFFFFFF00 becomes 0.
int64_t Low8(int64_t value)
{
    return value & 0xFF;
}
// Reducer for 16-bit fields: 0xFFFF2001 becomes 0x2001.
int64_t Low16(int64_t value)
{
    return value & 0xFFFF;
}

// Rows as the value-text tables list them.

const std::vector<Row> kDeviceTypeRows = {
    {-1, "Unknown"},          {0, "Grandmaster"}, {1, "Ordinary Clock"}, {2, "Boundary Clock"},
    {3, "Transparent Clock"}, {4, "Slave"},       {5, "Monitor"},
};
// Covers the same codes as kDeviceTypeRows. The entry for -1 has the same text as the fallback, so
// the sweep cannot tell it from an unlisted code.
const std::vector<Row> kDeviceTypeShortRows = {
    {-1, "Unknown"}, {0, "GM"}, {1, "OC"}, {2, "BC"}, {3, "TC"}, {4, "Slave"}, {5, "Monitor"},
};
// Codes 1 and 2 share the text "Master", so this text cannot be mapped back to a single code.
const std::vector<Row> kDeviceStateRows = {
    {0, "Unknown"},
    {1, "Master"},
    {2, "Master"},
    {3, "Slave"},
    {4, "Active"},
    {5, "Passive"},
    {6, "Temporary Disabled"},
    {7, "Permanently Disabled"},
};
// TextToProtocol returns these same codes, and 4, the first code after them, for a text it does
// not know.
const std::vector<Row> kProtocolRows = {
    {0, "All"},
    {1, "IPv4"},
    {2, "IPv6"},
    {3, "IEEE 802.3"},
};
// 0xFE lies far from the other two codes, so it takes a sweep of the whole byte to reach it.
const std::vector<Row> kDelayMechanismRows = {{1, "E2E"}, {2, "P2P"}, {0xFE, "Disabled"}};
const std::vector<Row> kManagementActionRows = {
    {0, "Get"}, {1, "Set"}, {2, "Response"}, {3, "Command"}, {4, "Acknowledge"},
};
// The number in brackets is not the code: code 1 is ECT(1), but code 2 is ECT(0).
const std::vector<Row> kEcnRows = {{0, "Not-ECT"}, {1, "ECT(1)"}, {2, "ECT(0)"}, {3, "CE"}};
const std::vector<Row> kSynchronizationSourceRows = {
    {0, "Uncalibrated, Int. Clock"},
    {1, "NTP"},
    {2, "GPS or 1PPS with NTP"},
    {3, "PTP"},
};
// An unlisted EtherType is expected to give an empty text rather than "Unknown".
const std::vector<Row> kEtherTypeRows = {
    {0x0800, "IPv4"},
    {0x86DD, "IPv6"},
    {0x8100, "VLAN (IEEE 802.1q)"},
    {0x88F7, "PTPv2 over Ethernet (IEEE 1588)"},
    {0x892F, "HSR (IEC62439 Part 3)"},
};
// The version 1 codes are numbered differently from kMessageTypeRows: Follow Up is 2 here and 8
// there, so the two lists cannot stand in for each other.
const std::vector<Row> kV1MessageTypeRows = {
    {0, "Sync"}, {1, "Delay Req."}, {2, "Follow Up"}, {3, "Delay Resp."}, {4, "Management"}, {5, "Other"},
};
const std::vector<Row> kV1MessageClassRows = {{1, "Event"}, {2, "General"}};

// The codes fill three bits, but the reduction keeps eight. A value of 8 must therefore give
// "Unknown" and not wrap round to "Best Effort".
const std::vector<Row> kPriorityRows = {
    {0, "Best Effort"}, {1, "Background"}, {2, "Excellent Effort"},     {3, "Critical Applications"},
    {4, "Video"},       {5, "Voice"},      {6, "Internetwork Control"}, {7, "Network Control"},
};
// Class selectors are multiples of 8, and Assured Forwarding xy is 8x + 2y: 26 = 8 * 3 + 2 * 1 is
// 31. Values between the rows, and those from 57 to 255, are "Unknown".
const std::vector<Row> kDscpRows = {
    {0, "Best effort"},
    {8, "Class Selector 1"},
    {10, "Assured Forwarding 11"},
    {12, "Assured Forwarding 12"},
    {14, "Assured Forwarding 13"},
    {16, "Class Selector 2"},
    {18, "Assured Forwarding 21"},
    {20, "Assured Forwarding 22"},
    {22, "Assured Forwarding 23"},
    {24, "Class Selector 3"},
    {26, "Assured Forwarding 31"},
    {28, "Assured Forwarding 32"},
    {30, "Assured Forwarding 33"},
    {32, "Class Selector 4"},
    {34, "Assured Forwarding 41"},
    {36, "Assured Forwarding 42"},
    {38, "Assured Forwarding 43"},
    {40, "Class Selector 5"},
    {46, "Expedited forwarding"},
    {48, "Class Selector 6"},
    {56, "Class Selector 7"},
};
// The codes run without a gap from 0x20 to 0x31, so 0x1F and 0x32 are the neighbours that must
// fall back to "Unknown".
const std::vector<Row> kClockAccuracyRows = {
    {0x20, "Within 25 ns"},  {0x21, "Within 100 ns"},  {0x22, "Within 250 ns"}, {0x23, "Within 1 us"},
    {0x24, "Within 2.5 us"}, {0x25, "Within 10 us"},   {0x26, "Within 25 us"},  {0x27, "Within 100 us"},
    {0x28, "Within 250 us"}, {0x29, "Within 1 ms"},    {0x2A, "Within 2.5 ms"}, {0x2B, "Within 10 ms"},
    {0x2C, "Within 25 ms"},  {0x2D, "Within 100 ms"},  {0x2E, "Within 250 ms"}, {0x2F, "Within 1 s"},
    {0x30, "Within 10 s"},   {0x31, "More than 10 s"},
};
// The codes are compared whole and not by their upper digit: 0x21 is "Unknown", although 0x20 is
// "GPS".
const std::vector<Row> kTimeSourceRows = {
    {0x10, "Atomic Clock"}, {0x20, "GPS"},   {0x30, "Terrestrial Radio"},   {0x40, "PTP"}, {0x50, "NTP"},
    {0x60, "Hand Set"},     {0x90, "Other"}, {0xA0, "Internal Oscillator"},
};
// Code 4 has no row and must read "Unknown". So must 14, the value TextToMessageType returns for a
// text it does not know.
const std::vector<Row> kMessageTypeRows = {
    {-1, "All"},
    {0, "Sync"},
    {1, "Delay Req."},
    {2, "PDelay Req."},
    {3, "PDelay Resp."},
    {5, "Other"},
    {6, "Monitoring Req."},
    {7, "Monitoring Resp."},
    {8, "Follow Up"},
    {9, "Delay Resp."},
    {10, "PDelay Resp. Follow Up"},
    {11, "Announce"},
    {12, "Signalling"},
    {13, "Management"},
};
const std::vector<Row> kProfileRows = {
    {0, "Custom"},          {1, "IEEE C37.238-2011"}, {2, "IEEE C37.238-2017"},
    {3, "ITU-T G.8265.1"},  {4, "ITU-T G.8275.1"},    {5, "ITU-T G.8275.2"},
    {6, "SMPTE ST 2059-2"}, {7, "AES67 Media"},       {8, "IEEE 802.1AS"},
};
// Numbering starts at 1, so a port state of 0 gives the fallback.
const std::vector<Row> kPortStateRows = {
    {1, "Initializing"}, {2, "Faulty"},  {3, "Disabled"},     {4, "Listening"}, {5, "Pre-Master"},
    {6, "Master"},       {7, "Passive"}, {8, "Uncalibrated"}, {9, "Slave"},
};
// 0x000D and 0x2000 share one text. The fallback for this list is "Unknown TLV", unlike the plain
// "Unknown" of TlvTypeToText.
const std::vector<Row> kTlvTypeShortRows = {
    {0x0001, "Management TLV"},      {0x0002, "ErrStat TLV"},         {0x0003, "OrgExt TLV"},
    {0x0004, "ReqTransm TLV"},       {0x0005, "GrantTransm TLV"},     {0x0006, "CancelTransm TLV"},
    {0x0007, "AckCancelTransm TLV"}, {0x0008, "PathTrace TLV"},       {0x0009, "AltTimeOffsInd TLV"},
    {0x000D, "Authentication TLV"},  {0x2000, "Authentication TLV"},  {0x2001, "AuthChallenge TLV"},
    {0x2002, "SecAssocUpd TLV"},     {0x2003, "CumFrqScFctOffs TLV"}, {0x21FE, "MonReq TLV"},
    {0x21FF, "MonResp TLV"},         {0x2200, "MTIEReq TLV"},         {0x2201, "MTIEResp TLV"},
    {0x2202, "ClockOffsReq TLV"},    {0x2203, "ClockOffsResp TLV"},
};
// The codes lie in two groups, at 0x1000 and at 0x2000, and everything between them is "Unknown".
const std::vector<Row> kWrMessageIdRows = {
    {0x1000, "Slave Present"}, {0x1001, "Lock"},       {0x1002, "Locked"},          {0x1003, "Calibrate"},
    {0x1004, "Calibrated"},    {0x1005, "WR Mode On"}, {0x2000, "Announce Suffix"},
};

// Signed codes are swept over a band around their tables and at the ends of int32.
void ExpectSignedTable(const char* name, const std::function<wxString(int32_t)>& toText,
                       const std::vector<Row>& rows, const char* fallback)
{
    // The callers below stay within the int32 range, so this cast does not change the value.
    auto call = [&](int64_t v) { return toText((int32_t)v); };
    ExpectTable(name, call, rows, -1000, 1000, fallback);
    // At the ends of int32 a look-up that offsets or negates the code before checking its range
    // would overflow.
    ExpectTable(name, call, rows, INT32_MIN, INT32_MIN + 2, fallback);
    ExpectTable(name, call, rows, INT32_MAX - 2, INT32_MAX, fallback);
}
} // namespace

TEST(Texts, ProgramCodeTables)
{
    // Version 2 without the hand-set flag adds no suffix, which leaves the bare table text to
    // compare. DeviceTypeSuffixes covers the other combinations.
    ExpectSignedTable(
        "DeviceTypeToText", [](int32_t v) { return DeviceTypeToText(v, 2, false); }, kDeviceTypeRows,
        "Unknown");
    ExpectSignedTable(
        "DeviceTypeToShortText", [](int32_t v) { return DeviceTypeToShortText(v, 2, false); },
        kDeviceTypeShortRows, "Unknown");
    ExpectSignedTable("DeviceStateToText", DeviceStateToText, kDeviceStateRows, "Unknown");
    ExpectSignedTable("ProtocolToText", ProtocolToText, kProtocolRows, "Unknown");
    ExpectSignedTable("SynchronizationSourceToText", SynchronizationSourceToText, kSynchronizationSourceRows,
                      "Unknown");
    ExpectSignedTable("V1MessageClassToText", V1MessageClassToText, kV1MessageClassRows, "Unknown");
    ExpectSignedTable("MessageTypeToText", MessageTypeToText, kMessageTypeRows, "Unknown");
}

TEST(Texts, PacketLayerTables)
{
    ExpectTable(
        "DelayMechanismToText", [](int64_t v) { return DelayMechanismToText((uint8_t)v); },
        kDelayMechanismRows, 0, 0xFF, "Unknown");
    ExpectTable(
        "ManagementActionToText", [](int64_t v) { return ManagementActionToText((uint8_t)v); },
        kManagementActionRows, 0, 0xFF, "Unknown");
    ExpectTable(
        "EcnToText", [](int64_t v) { return EcnToText((uint8_t)v); }, kEcnRows, 0, 0xFF, "Unknown");
    // All 65536 values are tried. The empty fallback means that a text for an unlisted type fails
    // the test.
    ExpectTable(
        "EtherTypeToText", [](int64_t v) { return EtherTypeToText((uint16_t)v); }, kEtherTypeRows, 0, 0xFFFF,
        "");
    ExpectTable(
        "V1MessageTypeToText", [](int64_t v) { return V1MessageTypeToText((uint8_t)v); }, kV1MessageTypeRows,
        0, 0xFF, "Unknown");
    // The single row is given in place, and the fallback is "Invalid" where the neighbouring
    // tables use "Unknown".
    ExpectTable(
        "V1CommunicationTechnologyToText",
        [](int64_t v) { return V1CommunicationTechnologyToText((uint8_t)v); }, {{1, "Ether"}}, 0, 0xFF,
        "Invalid");

    // These texts follow ranges rather than single codes: 1 has a name of its own, 0 and 2 to 0x7F
    // are reserved, and 0x80 upwards is vendor specific.
    for (int v = 0; v <= 0xFF; ++v)
    {
        const char* want = v == 1 ? "Local Time Zone Extension" : v >= 0x80 ? "Vendor Specific" : "Reserved";
        ASSERT_EQ(ExtensionTypeToText((uint8_t)v), want) << v;
    }
    EXPECT_EQ(VlanCfiToText(true), "Non-canonical");
    EXPECT_EQ(VlanCfiToText(false), "Canonical");
}

TEST(Texts, PtpFieldTablesUseLowBits)
{
    // The 8-bit fields are swept over four times their range so that a value above 0xFF must
    // give the text of its low byte.
    auto low8 = [](const char* name, wxString (*fn)(uint32_t), const std::vector<Row>& rows)
    {
        // 0x3FF ends the fourth pass over the byte, so each listed code is met four times, for
        // example 1, 0x101, 0x201 and 0x301.
        ExpectTable(
            name, [fn](int64_t v) { return fn((uint32_t)v); }, rows, 0, 0x3FF, "Unknown", Low8);
        // The last 256 values of uint32_t check that set upper bits do no harm. The bounds are
        // unsigned literals, so they stay positive as int64_t and first remains below last.
        ExpectTable(
            name, [fn](int64_t v) { return fn((uint32_t)v); }, rows, 0xFFFFFF00, 0xFFFFFFFF, "Unknown", Low8);
    };
    low8("PriorityToText", PriorityToText, kPriorityRows);
    low8("DscpToText", DscpToText, kDscpRows);
    low8("ClockAccuracyToText", ClockAccuracyToText, kClockAccuracyRows);
    low8("TimeSourceToText", TimeSourceToText, kTimeSourceRows);
    low8("ProfileToText", ProfileToText, kProfileRows);
    low8("PortStateToText", PortStateToText, kPortStateRows);

    auto low16 =
        [](const char* name, wxString (*fn)(uint32_t), const std::vector<Row>& rows, const char* fallback)
    {
        // 0x1FFFF makes two passes over the 16 bits, the second with bit 16 set.
        ExpectTable(
            name, [fn](int64_t v) { return fn((uint32_t)v); }, rows, 0, 0x1FFFF, fallback, Low16);
        // A full sweep of 32 bits would take far too long. This window has all upper bits set and
        // covers the low values 0x2000 to 0x2210, where both lists have rows.
        ExpectTable(
            name, [fn](int64_t v) { return fn((uint32_t)v); }, rows, 0xFFFF2000, 0xFFFF2210, fallback, Low16);
    };
    low16("TlvTypeToShortText", TlvTypeToShortText, kTlvTypeShortRows, "Unknown TLV");
    low16("WrMessageIdToText", WrMessageIdToText, kWrMessageIdRows, "Unknown");

    // 0x101 and 0x105 reduce to 1 and 5. MessageTypeToText further down does not reduce its
    // argument.
    EXPECT_EQ(PriorityToText(0x101), "Background");
    EXPECT_EQ(PriorityToText(0x105), "Voice");
    EXPECT_EQ(ClockAccuracyToText(0xFE), "Unknown");
    EXPECT_EQ(MessageTypeToText(4), "Unknown");
    EXPECT_EQ(MessageTypeToText(14), "Unknown");
    // The whole message type counts: 0x100 is not Sync.
    EXPECT_EQ(MessageTypeToText(0x100), "Unknown");
}

namespace
{
// The names as IEEE 1588-2019 spells them, written down from its tables rather than from the
// program's: managementId values (Table 59) and tlvType values (Table 52).
const std::vector<Row> kIeeeManagementIds = {
    {0x0000, "NULL_PTP_MANAGEMENT"},
    {0x0001, "CLOCK_DESCRIPTION"},
    {0x0002, "USER_DESCRIPTION"},
    {0x0003, "SAVE_IN_NON_VOLATILE_STORAGE"},
    {0x0004, "RESET_NON_VOLATILE_STORAGE"},
    {0x0005, "INITIALIZE"},
    {0x0006, "FAULT_LOG"},
    {0x0007, "FAULT_LOG_RESET"},
    {0x2000, "DEFAULT_DATA_SET"},
    {0x2001, "CURRENT_DATA_SET"},
    {0x2002, "PARENT_DATA_SET"},
    {0x2003, "TIME_PROPERTIES_DATA_SET"},
    {0x2004, "PORT_DATA_SET"},
    {0x2005, "PRIORITY1"},
    {0x2006, "PRIORITY2"},
    {0x2007, "DOMAIN"},
    {0x2008, "SLAVE_ONLY"},
    {0x2009, "LOG_ANNOUNCE_INTERVAL"},
    {0x200A, "ANNOUNCE_RECEIPT_TIMEOUT"},
    {0x200B, "LOG_SYNC_INTERVAL"},
    {0x200C, "VERSION_NUMBER"},
    {0x200D, "ENABLE_PORT"},
    {0x200E, "DISABLE_PORT"},
    {0x200F, "TIME"},
    {0x2010, "CLOCK_ACCURACY"},
    {0x2011, "UTC_PROPERTIES"},
    {0x2012, "TRACEABILITY_PROPERTIES"},
    {0x2013, "TIMESCALE_PROPERTIES"},
    {0x2014, "UNICAST_NEGOTIATION_ENABLE"},
    {0x2015, "PATH_TRACE_LIST"},
    {0x2016, "PATH_TRACE_ENABLE"},
    {0x2017, "GRANDMASTER_CLUSTER_TABLE"},
    {0x2018, "UNICAST_MASTER_TABLE"},
    {0x2019, "UNICAST_MASTER_MAX_TABLE_SIZE"},
    {0x201A, "ACCEPTABLE_MASTER_TABLE"},
    {0x201B, "ACCEPTABLE_MASTER_TABLE_ENABLED"},
    {0x201C, "ACCEPTABLE_MASTER_MAX_TABLE_SIZE"},
    {0x201D, "ALTERNATE_MASTER"},
    {0x201E, "ALTERNATE_TIME_OFFSET_ENABLE"},
    {0x201F, "ALTERNATE_TIME_OFFSET_NAME"},
    {0x2020, "ALTERNATE_TIME_OFFSET_MAX_KEY"},
    {0x2021, "ALTERNATE_TIME_OFFSET_PROPERTIES"},
    {0x3000, "EXTERNAL_PORT_CONFIGURATION_ENABLED"},
    {0x3001, "MASTER_ONLY"},
    {0x3002, "HOLDOVER_UPGRADE_ENABLE"},
    {0x3003, "EXT_PORT_CONFIG_PORT_DATA_SET"},
    {0x4000, "TRANSPARENT_CLOCK_DEFAULT_DATA_SET"},
    {0x4001, "TRANSPARENT_CLOCK_PORT_DATA_SET"},
    {0x4002, "PRIMARY_DOMAIN"},
    {0x6000, "DELAY_MECHANISM"},
    {0x6001, "LOG_MIN_PDELAY_REQ_INTERVAL"},
};

// The ranges of Table 59 without a name, by their upper bound: what the program's text for an
// unnamed value must begin with. The program adds the node types a reserved range applies to.
const std::vector<Row> kIeeeManagementIdRanges = {
    {0x1FFF, "Reserved"},
    {0x3FFF, "Reserved"},
    {0x5FFF, "Reserved"},
    {0x7FFF, "Reserved"},
    {0xBFFF, "Reserved"},
    {0xDFFF, "Implementation-specific"},
    {0xFFFD, "Alternate PTP profile"},
    {0xFFFF, "Reserved"},
};

// Holds more names than the program uses. An entry missing from kTlvTypesNamed, such as 0x8001, is
// expected to read "Unknown".
const std::vector<Row> kIeeeTlvTypes = {
    {0x0001, "MANAGEMENT"},
    {0x0002, "MANAGEMENT_ERROR_STATUS"},
    {0x0003, "ORGANIZATION_EXTENSION"},
    {0x0004, "REQUEST_UNICAST_TRANSMISSION"},
    {0x0005, "GRANT_UNICAST_TRANSMISSION"},
    {0x0006, "CANCEL_UNICAST_TRANSMISSION"},
    {0x0007, "ACKNOWLEDGE_CANCEL_UNICAST_TRANSMISSION"},
    {0x0008, "PATH_TRACE"},
    {0x0009, "ALTERNATE_TIME_OFFSET_INDICATOR"},
    {0x4000, "ORGANIZATION_EXTENSION_PROPAGATE"},
    {0x4001, "ENHANCED_ACCURACY_METRICS"},
    {0x8000, "ORGANIZATION_EXTENSION_DO_NOT_PROPAGATE"},
    {0x8001, "L1_SYNC"},
    {0x8002, "PORT_COMMUNICATION_AVAILABILITY"},
    {0x8003, "PROTOCOL_ADDRESS"},
    {0x8004, "SLAVE_RX_SYNC_TIMING_DATA"},
    {0x8005, "SLAVE_RX_SYNC_COMPUTED_DATA"},
    {0x8006, "SLAVE_TX_EVENT_TIMESTAMPS"},
    {0x8007, "CUMULATIVE_RATE_RATIO"},
    {0x8008, "PAD"},
    {0x8009, "AUTHENTICATION"},
    // The 2008 edition's experimental security TLVs (its Table 34), which captures of that age
    // still carry.
    {0x2000, "AUTHENTICATION"},
    {0x2001, "AUTHENTICATION_CHALLENGE"},
    {0x2002, "SECURITY_ASSOCIATION_UPDATE"},
    {0x2003, "CUM_FREQ_SCALE_FACTOR_OFFSET"},
};

// The tlvTypes of those tables that the program names; the TLVs the 2019 edition added from
// 0x4000 on are left unnamed.
const std::vector<int64_t> kTlvTypesNamed = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
                                             0x0008, 0x0009, 0x2000, 0x2001, 0x2002, 0x2003};

// tlvTypes of the IEEE tables that the program words otherwise.
const std::vector<Row> kRewordedTlvTypes = {
    {0x0009, "Alternative Time Offset Indicator"},
};

// tlvTypes the program names that the IEEE tables do not.
const std::vector<Row> kOtherTlvTypes = {
    {0x000D, "Authentication"},        {0x21FE, "Monitoring Request"}, {0x21FF, "Monitoring Response"},
    {0x2200, "MTIE Request"},          {0x2201, "MTIE Response"},      {0x2202, "Clock Offset Request"},
    {0x2203, "Clock Offset Response"},
};

// The words of a name, lower-case, so that "ALTERNATE_TIME_OFFSET_MAX_KEY" and the program's
// "Alternate Time Offset Max Key" compare equal. Words end at blanks, underscores and hyphens and
// between letters and digits ("PRIORITY1" is "priority 1"); the standard's abbreviations are
// written out, as the program writes them.
std::string Words(const std::string& name)
{
    // Only whole words are replaced, so "minimum" is not touched by the entry for "min". Both
    // sides of a comparison pass through here, which makes the short and the long form equal. One
    // entry may expand to two words, as "pdelay" does.
    static const std::map<std::string, std::string> kWrittenOut = {
        {"min", "minimum"},          {"pdelay", "peer delay"}, {"req", "request"},    {"ext", "external"},
        {"config", "configuration"}, {"cum", "cumulative"},    {"freq", "frequency"},
    };
    // Starting with one empty word keeps words.back() valid for the first character and for an
    // empty name.
    std::vector<std::string> words(1);
    for (char c : name)
    {
        // The cast to unsigned char is required: tolower and isdigit are undefined for negative
        // values, which a plain char can hold for non-ASCII bytes.
        char lower = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        bool digit = isdigit(static_cast<unsigned char>(c)) != 0;
        if (c == ' ' || c == '_' || c == '-')
        {
            // A separator opens a new word and is itself dropped. Two in a row leave an empty word
            // behind, which the joining loop skips.
            words.emplace_back();
            continue;
        }
        // A change between digit and non-digit opens a new word: "PRIORITY1" splits before the 1.
        // The test for an empty word comes first because back() must not be called on an empty
        // string. Brackets count as non-digits and stay attached to their word.
        if (!words.back().empty() && (isdigit(static_cast<unsigned char>(words.back().back())) != 0) != digit)
            words.emplace_back();
        words.back() += lower;
    }
    std::string text;
    for (const std::string& word : words)
    {
        if (word.empty())
            continue;
        auto it = kWrittenOut.find(word);
        // Joins with single blanks, so "LOG_MIN_PDELAY_REQ_INTERVAL" ends up as "log minimum peer
        // delay request interval".
        text += (text.empty() ? "" : " ") + (it != kWrittenOut.end() ? it->second : word);
    }
    return text;
}

// Sweeps first to last (reduced to the field's 16 bits) and compares the words of each text with
// those of the name expected for its code.
void ExpectWords(const char* name, const std::function<wxString(uint32_t)>& toText, int64_t first,
                 int64_t last, const std::function<std::string(int64_t)>& expected)
{
    int mismatches = 0;
    for (int64_t value = first; value <= last && mismatches < 5; ++value)
    {
        // The std::string takes its own copy of the bytes, because the UTF-8 buffer is a temporary
        // that is gone after this statement.
        std::string got(toText(static_cast<uint32_t>(value)).utf8_str());
        // The function under test gets all 32 bits while the expected name is looked up by the low
        // 16, so a result that depends on the upper bits fails.
        std::string want = expected(Low16(value));
        // The words decide the result, but the message below prints both texts unchanged, so a
        // failure shows the real spelling.
        if (Words(got) != Words(want))
        {
            ++mismatches;
            ADD_FAILURE() << name << "(0x" << std::hex << value << ") gave \"" << got << "\", expected \""
                          << want << "\"";
        }
    }
}

// A repeated code keeps its first text and is dropped silently. Callers notice this by comparing
// the size of the map with that of the list.
std::map<int64_t, std::string> MapOf(const std::vector<Row>& rows)
{
    std::map<int64_t, std::string> map;
    for (const Row& row : rows)
        map.emplace(row.code, row.text);
    return map;
}
} // namespace

// Every managementId against Table 59: a named value by its name, any other by the range it falls
// in, and the bits above the field's sixteen ignored.
TEST(Texts, ManagementIdNamesFollowIeee1588)
{
    const auto named = MapOf(kIeeeManagementIds);
    // A smaller map means that a code is listed twice, and one of its two names would go
    // unchecked.
    ASSERT_EQ(named.size(), kIeeeManagementIds.size());
    auto expected = [&](int64_t id) -> std::string
    {
        if (auto it = named.find(id); it != named.end())
            return it->second;
        // The first bound that is not below the id wins, so the list must stay in ascending order.
        // For 0x2022 the bound 0x1FFF is too low and 0x3FFF matches.
        for (const Row& range : kIeeeManagementIdRanges)
            if (id <= range.code)
                return range.text;
        // Not reached for a 16-bit id, since the last range ends at 0xFFFF.
        return "";
    };
    // The named values by their words; an unnamed one's text begins with its range's words.
    int mismatches = 0;
    // Each id is tried twice, the second time with bit 16 set.
    for (uint32_t v = 0; v <= 0x1FFFF && mismatches < 5; ++v)
    {
        uint32_t id = v & 0xFFFF;
        std::string got(ManagementIdToText(v).utf8_str());
        std::string want = Words(expected(id));
        // A named id must match in all its words, so extra ones fail. For the others, rfind with
        // position 0 tests for a prefix: "reserved (all node types)" passes for "reserved".
        bool ok = named.count(id) ? Words(got) == want : Words(got).rfind(want, 0) == 0;
        if (!ok)
        {
            ++mismatches;
            ADD_FAILURE() << "ManagementIdToText(0x" << std::hex << v << ") gave \"" << got
                          << "\", expected \"" << expected(id) << "\"";
        }
    }
    // The program keeps its own style: title case, words written out.
    EXPECT_EQ(ManagementIdToText(0x2020), "Alternate Time Offset Max Key");
    EXPECT_EQ(ManagementIdToText(0x6001), "Log Minimum Peer Delay Request Interval");

    // The program's ranges also say which node types a reserved one applies to; their ends,
    // spelled out.
    const std::pair<uint32_t, const char*> ends[] = {
        {0x0008, "Reserved (all node types)"},
        {0x1FFF, "Reserved (all node types)"},
        {0x2022, "Reserved (ordinary and boundary clocks)"},
        {0x3004, "Reserved (ordinary and boundary clocks)"},
        {0x3FFF, "Reserved (ordinary and boundary clocks)"},
        {0x4003, "Reserved (transparent clocks)"},
        {0x5FFF, "Reserved (transparent clocks)"},
        {0x6002, "Reserved (ordinary, boundary and transparent clocks)"},
        {0x7FFF, "Reserved (ordinary, boundary and transparent clocks)"},
        {0x8000, "Reserved"},
        {0xBFFF, "Reserved"},
        {0xC000, "Implementation-specific"},
        {0xDFFF, "Implementation-specific"},
        {0xE000, "Alternate PTP profile"},
        {0xFFFD, "Alternate PTP profile"},
        {0xFFFE, "Reserved"},
        {0xFFFF, "Reserved"},
        {0x12000, "Default Data Set"},
    };
    // The entry 0x12000 is not the end of a range: without bit 16 it is 0x2000 and must give that
    // id's name.
    for (auto [id, text] : ends)
        EXPECT_EQ(ManagementIdToText(id), text) << std::hex << id;
}

// Every tlvType against Table 52: the names the program gives match the standard's words, the
// rest are "Unknown", and the bits above the field's sixteen are ignored.
TEST(Texts, TlvTypeNamesFollowIeee1588)
{
    const auto ieee = MapOf(kIeeeTlvTypes);
    const auto other = MapOf(kOtherTlvTypes);
    ASSERT_EQ(ieee.size(), kIeeeTlvTypes.size());
    // The two lists must not overlap. The look-up below asks other first, so a shared code would
    // hide the IEEE name.
    for (const auto& [code, text] : other)
        ASSERT_EQ(ieee.count(code), 0u) << text;
    const auto reworded = MapOf(kRewordedTlvTypes);
    // The order matters: reworded has to come before the IEEE names, because 0x0009 is in both and
    // "alternative" does not equal "alternate" even after Words.
    auto expected = [&](int64_t code) -> std::string
    {
        if (auto it = other.find(code); it != other.end())
            return it->second;
        if (auto it = reworded.find(code); it != reworded.end())
            return it->second;
        bool named = std::find(kTlvTypesNamed.begin(), kTlvTypesNamed.end(), code) != kTlvTypesNamed.end();
        // at() throws for a missing key, so a code added to kTlvTypesNamed needs its row in
        // kIeeeTlvTypes as well.
        return named ? ieee.at(code) : "Unknown";
    };
    ExpectWords("TlvTypeToText", TlvTypeToText, 0, 0x1FFFF, expected);
    ExpectWords("TlvTypeToText", TlvTypeToText, 0xFFFF2000, 0xFFFF2210, expected);
    // ExpectWords ignores case and separators, so the exact spelling is pinned down here.
    EXPECT_EQ(TlvTypeToText(0x0009), "Alternative Time Offset Indicator");
}

TEST(Texts, DeviceTypeSuffixes)
{
    struct Case
    {
        int32_t type;
        int32_t version;
        bool handSet;
        const char* text;
        const char* shortText;
    };
    // The version mark comes before the hand-set mark when both apply. Types outside the table,
    // such as 6 and -2, are "Unknown" but still take the suffixes.
    const Case cases[] = {
        {1, 1, true, "Ordinary Clock [v1] [hand-set]", "OC [v1] [hand-set]"},
        {1, 2, true, "Ordinary Clock [hand-set]", "OC [hand-set]"},
        {1, 1, false, "Ordinary Clock [v1]", "OC [v1]"},
        {3, 2, false, "Transparent Clock", "TC"},
        {0, 0x12, false, "Grandmaster", "GM"}, // only version 1 is marked
        {6, 1, true, "Unknown [v1] [hand-set]", "Unknown [v1] [hand-set]"},
        {-2, 2, false, "Unknown", "Unknown"},
        {-1, 1, false, "Unknown [v1]", "Unknown [v1]"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DeviceTypeToText(c.type, c.version, c.handSet), c.text) << c.text;
        EXPECT_EQ(DeviceTypeToShortText(c.type, c.version, c.handSet), c.shortText) << c.text;
    }
}

TEST(Texts, TextToDeviceTypeMatchesTheStart)
{
    // Runs through 28 combinations to show that suffixes do not disturb the parsing. Type -1 fits
    // in because its text "Unknown" is parsed as -1, like any text without a match.
    for (int32_t type = -1; type <= 5; ++type)
        for (int32_t version : {1, 2})
            for (bool handSet : {false, true})
                EXPECT_EQ(TextToDeviceType(DeviceTypeToText(type, version, handSet)), type)
                    << DeviceTypeToText(type, version, handSet);

    const std::pair<const char*, int32_t> cases[] = {
        {"Slave [v1]", 4}, {"Monitor", 5}, {"Grandmasters", 0}, {"slave", -1},        {"GRANDMASTER", -1},
        {"", -1},          {" Slave", -1}, {"Auto-Detect", -1}, {"Unknown [v1]", -1}, {"Transparent", -1},
    };
    // The text must begin with a complete type name in the same case. "Grandmasters" therefore
    // gives 0, while "Transparent" lacks " Clock" and a leading blank spoils " Slave".
    for (auto [text, type] : cases)
        EXPECT_EQ(TextToDeviceType(text), type) << text;
}

TEST(Texts, TextToMessageTypeRoundTrip)
{
    for (int32_t type = -1; type <= 13; ++type)
    {
        // Type 4 cannot make the round trip: its text is "Unknown", which is parsed as 14.
        if (type == 4)
            continue;
        wxString text = MessageTypeToText(type);
        EXPECT_EQ(TextToMessageType(text), type) << text;
        // Anything may follow the name, even without a blank: "Syncx" is still Sync.
        for (const char* suffix : {" [v1]", " [hand-set]", " (42)", "x"})
            EXPECT_EQ(TextToMessageType(text + suffix), type) << text << suffix;
    }
    // The parse order of the table: the longer "PDelay Resp. Follow Up" before "PDelay Resp.".
    const std::pair<const char*, int32_t> cases[] = {
        {"PDelay Resp. Follow Up", 10},
        {"PDelay Resp.", 3},
        {"PDelay Resp. [v1]", 3},
        {"PDelay Resp. Follow", 3},
        {"Sync [v1]", 0},
        {"Unknown", 14},
        {"", 14},
        {"sync", 14},
        {"Signaling", 14},
        {"Delay", 14},
        {"All messages", -1},
        {"Follow Up", 8},
    };
    // A result of 14 stands for no match, as -1 is already taken by "All". "PDelay Resp. Follow"
    // is too short for type 10 and so falls back to the shorter name of type 3.
    for (auto [text, type] : cases)
        EXPECT_EQ(TextToMessageType(text), type) << text;
}

TEST(Texts, TextToProtocolIsExact)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"All", 0},   {"IPv4", 1}, {"IPv6", 2}, {"IEEE 802.3", 3}, {"ipv4", 4},
        {"IPv4 ", 4}, {"IPv", 4},  {"", 4},     {"Unknown", 4},    {"IEEE 802.3 [x]", 4},
    };
    // Unlike the device and message type parsers, this one needs the whole text to match. A
    // trailing blank, a suffix or another case gives 4, the value for no match.
    for (auto [text, protocol] : cases)
        EXPECT_EQ(TextToProtocol(text), protocol) << text;
    for (int32_t protocol = 0; protocol <= 3; ++protocol)
        EXPECT_EQ(TextToProtocol(ProtocolToText(protocol)), protocol);
}

TEST(Texts, ParseVersionText)
{
    // The result holds the major version in the low four bits and the minor in the next four:
    // "PTPv3.15" is 15 * 16 + 3 = 0xF3. A minor that is missing or not a number counts as 0.
    // Without the exact prefix at the start, or a number after it, the result is 0.
    const std::pair<const char*, int> cases[] = {
        {"PTPv2.1", 0x12},
        {"PTPv2", 2},
        {"PTPv1", 1},
        {"PTPv2.0", 2},
        {"PTPv3.15", 0xF3},
        {"PTPv2.", 2},
        {"PTPv2.x", 2},
        {"PTPv2 (x)", 2},
        {"PTPv 2", 2},
        {"PTPv", 0},
        {"PTPvx", 0},
        {"v2", 0},
        {"ptpv2", 0},
        {" PTPv2", 0},
        {"", 0},
        {"IEEE PTPv2", 0},
        {"PTPv99999999999999999999.1", 0xFF}, // an oversized number saturates, no overflow
    };
    for (auto [text, version] : cases)
        EXPECT_EQ(ParseVersionText(text), version) << text;
    // The text is rebuilt from the version, 0x12 giving "PTPv2.1". The ".1" is fixed, so a version
    // with another minor cannot simply be added to this list.
    for (unsigned version : {0x01u, 0x02u, 0x12u})
        EXPECT_EQ(ParseVersionText(wxString::Format("PTPv%u%s", version & 0x0F, version > 0x0F ? ".1" : "")),
                  version);
}

TEST(Texts, HexTextToBytes)
{
    struct Case
    {
        const char* text;
        size_t count;
        std::vector<uint8_t> bytes;
    };
    // Each byte is read from the front of the remaining text, and two characters are then dropped.
    // In " a1b" the first byte reads a1 past the blank; dropping the blank and the "a" leaves
    // "1b", so the 1 is used twice. Bytes beyond the end of the text are set to 0.
    const Case cases[] = {
        {"0a1B", 4, {0x0A, 0x1B, 0x00, 0x00}},
        {"g1", 1, {0x00}},        // a pair that does not start with a digit
        {"1g", 1, {0x01}},        // the scan stops at the first non-digit
        {"abc", 2, {0xAB, 0x0C}}, // an odd last character is read alone
        {"a", 3, {0x0A, 0x00, 0x00}},
        {"", 2, {0x00, 0x00}},
        {"aabbccdd", 2, {0xAA, 0xBB}},     // a long text fills only count bytes
        {" a1b", 2, {0xA1, 0x1B}},         // blanks are skipped before the digits
        {"zz0x12", 3, {0x00, 0x00, 0x12}}, // "0x" reads as 0 and is removed with its pair
        {"-1ff", 2, {0x00, 0xFF}},
        {"FfeE", 2, {0xFF, 0xEE}},
        {"\xC3\xA9"
         "a12",
         2,
         {0x00, 0x12}}, // a non-ASCII character is one character
    };
    for (const Case& c : cases)
    {
        // Four guard bytes follow the requested count. The filler 0xCC differs from 0, so a byte
        // that should have been cleared but was left alone fails too.
        std::vector<uint8_t> out(c.count + 4, 0xCC);
        HexTextToBytes(wxString::FromUTF8(c.text), out.data(), c.count);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + (long)c.count), c.bytes) << c.text;
        for (size_t i = c.count; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xCC) << c.text << ": wrote past count";
    }

    // A key: 64 digits give 32 bytes, and the caller's text is left as it was.
    wxString key;
    // The largest value is 31 * 7 + 3 = 220, so the bytes fit without wrapping and are all
    // different. A swapped or repeated pair is therefore noticed.
    for (int i = 0; i < 32; ++i)
        key += wxString::Format("%02x", (unsigned)(i * 7 + 3));
    const wxString copy = key;
    uint8_t bytes[32];
    HexTextToBytes(key, bytes, sizeof(bytes));
    EXPECT_EQ(key, copy);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[i], (uint8_t)(i * 7 + 3)) << i;
}

TEST(Texts, KeepDigitsMovesTheCaret)
{
    // hex selects the filter, and caret is a position between characters, from 0 up to the length
    // of the text.
    struct Case
    {
        bool hex;
        const char* text;
        long caret;
        const char* kept;
        long keptCaret;
    };
    // The caret moves back by the number of characters removed before it, and removals behind it
    // do not count. In "0x1F-g" at 6 the x, the hyphen and the g go, which leaves 3. Letters keep
    // their case in the hex filter, and the decimal filter drops them, so "f00d" becomes "00".
    const Case cases[] = {
        {false, "1a2b3", 5, "123", 3}, {false, "1a2b3", 0, "123", 0},
        {false, "1a2b3", 2, "123", 1}, // only the "a" stood before the caret
        {false, "1a2b3", 3, "123", 2}, {false, "abc", 3, "", 0},
        {false, "123", 2, "123", 2},   {false, "", 0, "", 0},
        {false, "1 2", 3, "12", 2},    {false, "f00d", 4, "00", 2},
        {true, "0x1F-g", 6, "01F", 3}, {true, "aBcDeF09", 8, "aBcDeF09", 8},
        {true, "G12h", 1, "12", 0},    {true, "12 34", 3, "1234", 2},
    };
    for (const Case& c : cases)
    {
        wxString text(c.text);
        // Both filters change the text and the caret in place, so they work on copies and the case
        // stays intact for the comparison and the message.
        long caret = c.caret;
        if (c.hex)
            KeepHexDigits(text, caret);
        else
            KeepDigits(text, caret);
        EXPECT_EQ(text, c.kept) << c.text << " @" << c.caret;
        EXPECT_EQ(caret, c.keptCaret) << c.text << " @" << c.caret;
    }
}
