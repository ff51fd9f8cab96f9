/*
 * Turns PTP field codes into display texts and parses version and hexadecimal input back into
 * bytes. The code-to-text functions cut the value to 8 or 16 bits and search a constant table; a
 * miss gives a fixed fallback, except for management ids, which then go through a second table of
 * ranges. The parsers step through a string with small scanning helpers and give 0 for what they
 * cannot read. Two input filters share one template that drops unwanted characters and moves the
 * caret to match. Nothing is kept between calls.
 */
#include "core/texts/texts.h"
#include "core/base/chars.h"

#include <cstdlib>
#include <cstring>

#include "core/texts/text_table.h"
#include "core/base/types.h"

namespace
{
constexpr quorvCodeText kPriorities[] = {
    {0, "Best Effort"}, {1, "Background"}, {2, "Excellent Effort"},     {3, "Critical Applications"},
    {4, "Video"},       {5, "Voice"},      {6, "Internetwork Control"}, {7, "Network Control"},
};

// Class Selector n has the code 8 * n, and Assured Forwarding xy has 8 * x + 2 * y, so class 2
// with drop precedence 1 is 18. Codes between the listed ones, such as 44, are shown as "Unknown".
constexpr quorvCodeText kDscpCodes[] = {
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

// The codes run without a gap from 0x20 to 0x31; a byte outside that range is shown as "Unknown".
constexpr quorvCodeText kClockAccuracies[] = {
    {0x20, "Within 25 ns"},  {0x21, "Within 100 ns"},  {0x22, "Within 250 ns"}, {0x23, "Within 1 us"},
    {0x24, "Within 2.5 us"}, {0x25, "Within 10 us"},   {0x26, "Within 25 us"},  {0x27, "Within 100 us"},
    {0x28, "Within 250 us"}, {0x29, "Within 1 ms"},    {0x2A, "Within 2.5 ms"}, {0x2B, "Within 10 ms"},
    {0x2C, "Within 25 ms"},  {0x2D, "Within 100 ms"},  {0x2E, "Within 250 ms"}, {0x2F, "Within 1 s"},
    {0x30, "Within 10 s"},   {0x31, "More than 10 s"},
};

constexpr quorvCodeText kTimeSources[] = {
    {0x10, "Atomic Clock"}, {0x20, "GPS"},   {0x30, "Terrestrial Radio"},   {0x40, "PTP"}, {0x50, "NTP"},
    {0x60, "Hand Set"},     {0x90, "Other"}, {0xA0, "Internal Oscillator"},
};

constexpr quorvCodeText kProfiles[] = {
    {QUORV_PROFILE_CUSTOM, "Custom"},
    {QUORV_PROFILE_C37_238_2011, "IEEE C37.238-2011"},
    {QUORV_PROFILE_C37_238_2017, "IEEE C37.238-2017"},
    {QUORV_PROFILE_G8265_1, "ITU-T G.8265.1"},
    {QUORV_PROFILE_G8275_1, "ITU-T G.8275.1"},
    {QUORV_PROFILE_G8275_2, "ITU-T G.8275.2"},
    {QUORV_PROFILE_ST2059_2, "SMPTE ST 2059-2"},
    {QUORV_PROFILE_AES67, "AES67 Media"},
    {QUORV_PROFILE_802_1AS, "IEEE 802.1AS"},
};

constexpr quorvCodeText kPortStates[] = {
    {1, "Initializing"}, {2, "Faulty"},  {3, "Disabled"},     {4, "Listening"}, {5, "Pre-Master"},
    {6, "Master"},       {7, "Passive"}, {8, "Uncalibrated"}, {9, "Slave"},
};

// TLV types need two texts per code, which quorvCodeText cannot hold, so they have their own entry
// type and their own search in FindTlvType.
struct TlvTypeText
{
    uint16_t tlvType;
    const char* shortText;
    const char* text;
};

// Both authentication types carry the same two texts, so a displayed text does not tell which of
// the two codes was received.
constexpr TlvTypeText kTlvTypes[] = {
    {QUORV_TLV_MANAGEMENT, "Management TLV", "Management"},
    {QUORV_TLV_MANAGEMENT_ERROR_STATUS, "ErrStat TLV", "Management Error Status"},
    {QUORV_TLV_ORGANIZATION_EXTENSION, "OrgExt TLV", "Organization Extension"},
    {QUORV_TLV_REQUEST_UNICAST, "ReqTransm TLV", "Request Unicast Transmission"},
    {QUORV_TLV_GRANT_UNICAST, "GrantTransm TLV", "Grant Unicast Transmission"},
    {QUORV_TLV_CANCEL_UNICAST, "CancelTransm TLV", "Cancel Unicast Transmission"},
    {QUORV_TLV_ACK_CANCEL_UNICAST, "AckCancelTransm TLV", "Acknowledge Cancel Unicast Transmission"},
    {QUORV_TLV_PATH_TRACE, "PathTrace TLV", "Path Trace"},
    {QUORV_TLV_ALTERNATE_TIME_OFFSET, "AltTimeOffsInd TLV", "Alternative Time Offset Indicator"},
    {QUORV_TLV_AUTHENTICATION, "Authentication TLV", "Authentication"},
    {QUORV_TLV_AUTHENTICATION_2008, "Authentication TLV", "Authentication"},
    {QUORV_TLV_AUTH_CHALLENGE, "AuthChallenge TLV", "Authentication Challenge"},
    {QUORV_TLV_SECURITY_ASSOC_UPDATE, "SecAssocUpd TLV", "Security Association Update"},
    {QUORV_TLV_CUM_FREQ_SCALE_OFFSET, "CumFrqScFctOffs TLV", "Cumulative Frequency Scale Factor Offset"},
    {QUORV_TLV_MONITORING_REQUEST, "MonReq TLV", "Monitoring Request"},
    {QUORV_TLV_MONITORING_RESPONSE, "MonResp TLV", "Monitoring Response"},
    {QUORV_TLV_MTIE_REQUEST, "MTIEReq TLV", "MTIE Request"},
    {QUORV_TLV_MTIE_RESPONSE, "MTIEResp TLV", "MTIE Response"},
    {QUORV_TLV_CLOCK_OFFSET_REQUEST, "ClockOffsReq TLV", "Clock Offset Request"},
    {QUORV_TLV_CLOCK_OFFSET_RESPONSE, "ClockOffsResp TLV", "Clock Offset Response"},
};

// Searched before kManagementIdRanges, so a name here wins over the range its id falls in. An id
// added here needs no change to the ranges.
constexpr quorvCodeText kManagementIds[] = {
    {0x0000, "Null PTP Management"},
    {0x0001, "Clock Description"},
    {0x0002, "User Description"},
    {0x0003, "Save in non volatile storage"},
    {0x0004, "Reset non volatile storage"},
    {0x0005, "Initialize"},
    {0x0006, "Fault Log"},
    {0x0007, "Fault Log Reset"},
    {0x2000, "Default Data Set"},
    {0x2001, "Current Data Set"},
    {0x2002, "Parent Data Set"},
    {0x2003, "Time Properties Data Set"},
    {0x2004, "Port Data Set"},
    {0x2005, "Priority 1"},
    {0x2006, "Priority 2"},
    {0x2007, "Domain"},
    {0x2008, "Slave Only"},
    {0x2009, "Log Announce Interval"},
    {0x200A, "Announce Receipt Timeout"},
    {0x200B, "Log Sync Interval"},
    {0x200C, "Version Number"},
    {0x200D, "Enable Port"},
    {0x200E, "Disable Port"},
    {0x200F, "Time"},
    {0x2010, "Clock Accuracy"},
    {0x2011, "UTC Properties"},
    {0x2012, "Traceability Properties"},
    {0x2013, "Timescale Properties"},
    {0x2014, "Unicast Negotiation Enable"},
    {0x2015, "Path Trace List"},
    {0x2016, "Path Trace Enable"},
    {0x2017, "Grandmaster Cluster Table"},
    {0x2018, "Unicast Master Table"},
    {0x2019, "Unicast Master Max Table Size"},
    {0x201A, "Acceptable Master Table"},
    {0x201B, "Acceptable Master Table Enabled"},
    {0x201C, "Acceptable Master Max Table Size"},
    {0x201D, "Alternate Master"},
    {0x201E, "Alternate Time Offset Enable"},
    {0x201F, "Alternate Time Offset Name"},
    {0x2020, "Alternate Time Offset Max Key"},
    {0x2021, "Alternate Time Offset Properties"},
    {0x3000, "External Port Configuration Enabled"},
    {0x3001, "Master Only"},
    {0x3002, "Holdover Upgrade Enable"},
    {0x3003, "External Port Configuration Port Data Set"},
    {0x4000, "Transparent Clock Default Data Set"},
    {0x4001, "Transparent Clock Port Data Set"},
    {0x4002, "Primary Domain"},
    {0x6000, "Delay Mechanism"},
    {0x6001, "Log Minimum Peer Delay Request Interval"},
};

// managementIds without a name of their own, by the IEEE 1588 range they fall in: each entry
// covers the values above the previous entry's bound up to its own.
constexpr quorvCodeText kManagementIdRanges[] = {
    {0x1FFF, "Reserved (all node types)"},
    {0x3FFF, "Reserved (ordinary and boundary clocks)"},
    {0x5FFF, "Reserved (transparent clocks)"},
    {0x7FFF, "Reserved (ordinary, boundary and transparent clocks)"},
    {0xBFFF, "Reserved"},
    {0xDFFF, "Implementation-specific"},
    {0xFFFD, "Alternate PTP profile"},
    {0xFFFF, "Reserved"},
};

constexpr quorvCodeText kWrMessageIds[] = {
    {0x1000, "Slave Present"}, {0x1001, "Lock"},       {0x1002, "Locked"},          {0x1003, "Calibrate"},
    {0x1004, "Calibrated"},    {0x1005, "WR Mode On"}, {0x2000, "Announce Suffix"},
};

// Compares the low 16 bits only, the width of tlvType. The result points into the constant table
// and stays valid; null means that no entry matches, and both callers test for it before they pick
// a text.
const TlvTypeText* FindTlvType(uint32_t tlvType)
{
    for (const TlvTypeText& entry : kTlvTypes)
        if (entry.tlvType == (tlvType & 0xFFFF))
            return &entry;
    return nullptr;
}

bool IsBlank(wxUniChar c)
{
    return quorvIsCSpace(c.GetValue());
}

int HexDigitValue(wxUniChar c)
{
    return quorvHexDigitValue(c.GetValue());
}

bool IsDecimalDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

// Relies on HexDigitValue giving a negative number for a character that is no hexadecimal digit;
// ScanHexPair stops on the same sign.
bool IsHexDigit(wxUniChar c)
{
    return HexDigitValue(c) >= 0;
}

// Reads a "%2x" from the start of the text: blanks skipped, then at most two hexadecimal digits;
// no digit gives 0.
uint8_t ScanHexPair(const wxString& text)
{
    size_t pos = 0;
    // The length is tested before the character is read, so an empty or all-blank text ends here
    // and yields 0.
    while (pos < text.length() && IsBlank(text[pos]))
        ++pos;
    unsigned value = 0;
    // At most two digits are taken, which keeps the value within 255 and the final cast lossless.
    // "7g" stops at the 'g' and gives 0x07; "1f3" gives 0x1F and leaves the '3' unread.
    for (size_t digits = 0; digits < 2 && pos < text.length(); ++digits, ++pos)
    {
        int digit = HexDigitValue(text[pos]);
        if (digit < 0)
            break;
        value = value * 16 + (unsigned)digit;
    }
    return (uint8_t)value;
}

// Reads a "%d" at *cursor as scanf does (blanks, sign, digits), moving the cursor past it.
bool ScanDecimal(const char*& cursor, long& value)
{
    char* end = nullptr;
    value = strtol(cursor, &end, 10);
    // strtol leaves end at the start when it finds no digits. The cursor then stays where it was
    // and value is 0, so callers must go by the result and not by the value.
    if (end == cursor)
        return false;
    cursor = end;
    return true;
}

// Rebuilds the text from the characters that keep accepts and corrects the caret so that it stays
// between the same kept characters. Both arguments are changed in place. With digits kept, "1a2b3"
// and caret 3 become "123" and caret 2: the 'a' stood before the caret, the 'b' after it.
template <typename Keep> void KeepOnly(wxString& text, long& caret, Keep keep)
{
    wxString kept;
    kept.reserve(text.length());
    long position = 0;
    long newCaret = caret;
    for (wxUniChar c : text)
    {
        if (keep(c))
            kept += c;
        else if (position < caret)
            --newCaret;
        ++position;
    }
    text = kept;
    caret = newCaret;
}
} // namespace

wxString PriorityToText(uint32_t priority)
{
    // Only the low byte counts: 0x105 is looked up as 5 and gives "Voice". The other 8-bit lookups
    // below cut their value in the same way.
    return LookupCodeText(kPriorities, priority & 0xFF, "Unknown");
}

wxString DscpToText(uint32_t dscp)
{
    return LookupCodeText(kDscpCodes, dscp & 0xFF, "Unknown");
}

wxString ClockAccuracyToText(uint32_t accuracy)
{
    return LookupCodeText(kClockAccuracies, accuracy & 0xFF, "Unknown");
}

wxString TimeSourceToText(uint32_t timeSource)
{
    return LookupCodeText(kTimeSources, timeSource & 0xFF, "Unknown");
}

wxString ProfileToText(uint32_t profile)
{
    return LookupCodeText(kProfiles, profile & 0xFF, "Unknown");
}

wxString PortStateToText(uint32_t portState)
{
    return LookupCodeText(kPortStates, portState & 0xFF, "Unknown");
}

wxString TlvTypeToShortText(uint32_t tlvType)
{
    const TlvTypeText* entry = FindTlvType(tlvType);
    // Both branches are C strings and the wxString is built from the chosen one, so the table
    // entry itself is never handed out.
    return entry ? entry->shortText : "Unknown TLV";
}

wxString TlvTypeToText(uint32_t tlvType)
{
    const TlvTypeText* entry = FindTlvType(tlvType);
    return entry ? entry->text : "Unknown";
}

wxString ManagementIdToText(uint32_t managementId)
{
    uint32_t id = managementId & 0xFFFF;
    // The null fallback marks a miss here, so that the search can go on to the ranges instead of
    // returning a fixed text.
    if (const char* text = LookupCodeText(kManagementIds, id, nullptr))
        return text;
    // The first bound that is not below the id decides, which requires the bounds to be in
    // ascending order. 0x2022 has no name, passes 0x1FFF and stops at 0x3FFF; 0xC000 stops at
    // 0xDFFF, "Implementation-specific".
    for (const quorvCodeText& range : kManagementIdRanges)
        if (id <= range.code)
            return range.text;
    return "Reserved"; // not reached: the last range ends at 0xFFFF
}

wxString WrMessageIdToText(uint32_t wrMessageId)
{
    return LookupCodeText(kWrMessageIds, wrMessageId & 0xFFFF, "Unknown");
}

// Reverses VersionToText: the major version goes into the low nibble and the minor into the high
// one. The prefix must match exactly, including case; without it, or without a number after it,
// the result is 0. Text after the parsed numbers is ignored.
uint8_t ParseVersionText(const wxString& text)
{
    static const char kPrefix[] = "PTPv";
    // Keeps the converted bytes alive while cursor points into them; the buffer has to outlive the
    // last read through cursor.
    wxScopedCharBuffer utf8 = text.utf8_str();
    const char* cursor = utf8.data();
    // sizeof counts the terminating zero, hence the - 1 here and in the step past the prefix.
    if (!cursor || strncmp(cursor, kPrefix, sizeof(kPrefix) - 1) != 0)
        return 0;
    cursor += sizeof(kPrefix) - 1;
    long major = 0;
    if (!ScanDecimal(cursor, major))
        return 0;
    long minor = 0;
    // The cursor moves on only after a '.' was seen, so it never steps over the terminator of
    // "PTPv2". A point without a number, as in "PTPv2.", also returns the major version alone.
    if (*cursor != '.' || !ScanDecimal(++cursor, minor))
        return (uint8_t)major;
    // "PTPv2.1" gives 2 | (1 << 4) = 0x12, which VersionToText shows as "PTPv2.1" again.
    return (uint8_t)((unsigned long)major | ((unsigned long)minor << 4));
}

// Always writes count bytes, so the caller's buffer must hold that many. The text is a by-value
// copy because the loop consumes it. "0a1" with a count of 3 gives 0x0A, 0x01 and 0x00; characters
// beyond the last byte are ignored.
void HexTextToBytes(wxString text, uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (text.empty())
        {
            bytes[i] = 0;
            continue;
        }
        bytes[i] = ScanHexPair(text);
        // Moves on by two characters regardless of how many ScanHexPair used, so byte i is read
        // from character 2 * i onwards. A pair without a digit, like "zz", gives 0 and does not
        // shift the bytes after it.
        text = text.Mid(2);
    }
}

void KeepDigits(wxString& text, long& caret)
{
    KeepOnly(text, caret, IsDecimalDigit);
}

void KeepHexDigits(wxString& text, long& caret)
{
    KeepOnly(text, caret, IsHexDigit);
}
