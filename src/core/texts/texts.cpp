/*
 * Maps device, protocol and message codes to display texts and some of those texts back to codes.
 * Each enumeration has one constant table, and where both directions exist they read the same
 * table, so changing a text there also changes what is parsed. Codes are searched at full width
 * without masking, and a miss gives a fallback text. The reverse functions differ in strictness:
 * device types match by their beginning, message types by the longest beginning and protocols by
 * the whole text.
 */
#include "core/texts/texts.h"

#include <cstring>

#include "core/texts/text_table.h"
#include "core/base/types.h"

namespace
{
// Holds a long and a short text for one device type, so both forms come from the same row and the
// same search.
struct DeviceTypeText
{
    int32_t type;
    const char* text;
    const char* shortText;
};

// Also the parse order of TextToDeviceType: "Unknown" first.
constexpr DeviceTypeText kDeviceTypes[] = {
    {QUORV_TYPE_UNKNOWN, "Unknown", "Unknown"},
    {QUORV_TYPE_GRANDMASTER, "Grandmaster", "GM"},
    {QUORV_TYPE_ORDINARY_CLOCK, "Ordinary Clock", "OC"},
    {QUORV_TYPE_BOUNDARY_CLOCK, "Boundary Clock", "BC"},
    {QUORV_TYPE_TRANSPARENT_CLOCK, "Transparent Clock", "TC"},
    {QUORV_TYPE_SLAVE, "Slave", "Slave"},
    {QUORV_TYPE_MONITOR, "Monitor", "Monitor"},
};

// Two states share the text "Master": an inferred master looks the same on screen as a reported
// one, and the text cannot be turned back into a single state.
constexpr quorvCodeText kDeviceStates[] = {
    {QUORV_STATE_UNKNOWN, "Unknown"},
    {QUORV_STATE_MASTER, "Master"},
    {QUORV_STATE_MASTER_INFERRED, "Master"},
    {QUORV_STATE_SLAVE, "Slave"},
    {QUORV_STATE_ACTIVE, "Active"},
    {QUORV_STATE_PASSIVE, "Passive"},
    {QUORV_STATE_TEMPORARILY_DISABLED, "Temporary Disabled"},
    {QUORV_STATE_PERMANENTLY_DISABLED, "Permanently Disabled"},
};

// Also read by TextToProtocol, which compares the whole text, so these texts have to differ from
// one another.
constexpr quorvCodeText kProtocols[] = {
    {QUORV_PROTOCOL_ALL, "All"},
    {QUORV_PROTOCOL_IPV4, "IPv4"},
    {QUORV_PROTOCOL_IPV6, "IPv6"},
    {QUORV_PROTOCOL_IEEE8023, "IEEE 802.3"},
};

constexpr quorvCodeText kDelayMechanisms[] = {
    {QUORV_DELAY_E2E, "E2E"},
    {QUORV_DELAY_P2P, "P2P"},
    {QUORV_DELAY_DISABLED, "Disabled"},
};

constexpr quorvCodeText kManagementActions[] = {
    {0, "Get"}, {1, "Set"}, {2, "Response"}, {3, "Command"}, {4, "Acknowledge"},
};

constexpr quorvCodeText kEcnCodes[] = {
    {0, "Not-ECT"},
    {1, "ECT(1)"},
    {2, "ECT(0)"},
    {3, "CE"},
};

constexpr quorvCodeText kSynchronizationSources[] = {
    {0, "Uncalibrated, Int. Clock"},
    {1, "NTP"},
    {2, "GPS or 1PPS with NTP"},
    {3, "PTP"},
};

constexpr quorvCodeText kEtherTypes[] = {
    {0x0800, "IPv4"},
    {0x86DD, "IPv6"},
    {0x8100, "VLAN (IEEE 802.1q)"},
    {0x88F7, "PTPv2 over Ethernet (IEEE 1588)"},
    {0x892F, "HSR (IEC62439 Part 3)"},
};

constexpr quorvCodeText kV1MessageTypes[] = {
    {0, "Sync"}, {1, "Delay Req."}, {2, "Follow Up"}, {3, "Delay Resp."}, {4, "Management"}, {5, "Other"},
};

constexpr quorvCodeText kV1MessageClasses[] = {
    {1, "Event"},
    {2, "General"},
};

constexpr quorvCodeText kV1CommunicationTechnologies[] = {
    {1, "Ether"},
};

// Also read by TextToMessageType, which takes the longest text that starts the given one, so
// "PDelay Resp. Follow Up" wins over its own start "PDelay Resp.".
constexpr quorvCodeText kMessageTypes[] = {
    {QUORV_MSG_ALL, "All"},
    {QUORV_MSG_SYNC, "Sync"},
    {QUORV_MSG_DELAY_REQ, "Delay Req."},
    {QUORV_MSG_PDELAY_REQ, "PDelay Req."},
    {QUORV_MSG_PDELAY_RESP, "PDelay Resp."},
    {QUORV_MSG_OTHER, "Other"},
    {QUORV_MSG_MONITORING_REQ, "Monitoring Req."},
    {QUORV_MSG_MONITORING_RESP, "Monitoring Resp."},
    {QUORV_MSG_FOLLOW_UP, "Follow Up"},
    {QUORV_MSG_DELAY_RESP, "Delay Resp."},
    {QUORV_MSG_PDELAY_RESP_FOLLOW_UP, "PDelay Resp. Follow Up"},
    {QUORV_MSG_ANNOUNCE, "Announce"},
    {QUORV_MSG_SIGNALING, "Signalling"},
    {QUORV_MSG_MANAGEMENT, "Management"},
};

// What TextToMessageType returns when no table text starts the input, for example for the
// "Unknown" that MessageTypeToText gives for an unlisted code.
constexpr int32_t kNoMessageType = 14;
// The same for TextToProtocol, when no table text equals the input.
constexpr int32_t kNoProtocol = 4;

// Never returns null: an unlisted type yields the first row, so callers use the result without a
// test. That row must therefore remain the "Unknown" one.
const DeviceTypeText* FindDeviceType(int32_t type)
{
    for (const DeviceTypeText& entry : kDeviceTypes)
        if (entry.type == type)
            return &entry;
    return &kDeviceTypes[0];
}

// The suffixes go after the name and in a fixed order, as in "Boundary Clock [v1] [hand-set]".
// TextToDeviceType looks only at the beginning, so it still recognizes a long text that carries
// them.
wxString AppendDeviceTypeSuffixes(const char* text, int32_t version, bool handSet)
{
    wxString result(text);
    if (version == 1)
        result += " [v1]";
    if (handSet)
        result += " [hand-set]";
    return result;
}
} // namespace

wxString DeviceTypeToText(int32_t type, int32_t version, bool handSet)
{
    return AppendDeviceTypeSuffixes(FindDeviceType(type)->text, version, handSet);
}

wxString DeviceTypeToShortText(int32_t type, int32_t version, bool handSet)
{
    return AppendDeviceTypeSuffixes(FindDeviceType(type)->shortText, version, handSet);
}

wxString DeviceStateToText(int32_t state)
{
    return LookupCodeText(kDeviceStates, state, "Unknown");
}

wxString ProtocolToText(int32_t protocol)
{
    return LookupCodeText(kProtocols, protocol, "Unknown");
}

wxString DelayMechanismToText(uint8_t mechanism)
{
    return LookupCodeText(kDelayMechanisms, mechanism, "Unknown");
}

wxString ManagementActionToText(uint8_t action)
{
    return LookupCodeText(kManagementActions, action, "Unknown");
}

wxString EcnToText(uint8_t ecn)
{
    return LookupCodeText(kEcnCodes, ecn, "Unknown");
}

wxString SynchronizationSourceToText(int32_t source)
{
    return LookupCodeText(kSynchronizationSources, source, "Unknown");
}

wxString EtherTypeToText(uint16_t etherType)
{
    // Unlike the other lookups here, an unlisted EtherType gives an empty text instead of a word
    // such as "Unknown".
    return LookupCodeText(kEtherTypes, etherType, "");
}

wxString ExtensionTypeToText(uint8_t extension)
{
    if (extension == 1)
        return "Local Time Zone Extension";
    // 0x80 to 0xFF are vendor codes; what remains for the last return is 0 and 2 to 0x7F.
    if (extension >= 0x80)
        return "Vendor Specific";
    return "Reserved";
}

wxString V1MessageTypeToText(uint8_t control)
{
    return LookupCodeText(kV1MessageTypes, control, "Unknown");
}

wxString V1MessageClassToText(int32_t messageClass)
{
    return LookupCodeText(kV1MessageClasses, messageClass, "Unknown");
}

wxString V1CommunicationTechnologyToText(uint8_t technology)
{
    return LookupCodeText(kV1CommunicationTechnologies, technology, "Invalid");
}

wxString VlanCfiToText(bool cfi)
{
    return cfi ? "Non-canonical" : "Canonical";
}

int32_t TextToDeviceType(const wxString& text)
{
    // A prefix test, so suffixes after the name do no harm. Only the long texts are tried:
    // "Boundary Clock [v1]" is recognized, while the short form "BC" gives QUORV_TYPE_UNKNOWN.
    for (const DeviceTypeText& entry : kDeviceTypes)
        if (text.StartsWith(entry.text))
            return entry.type;
    return QUORV_TYPE_UNKNOWN;
}

int32_t TextToMessageType(const wxString& text)
{
    const quorvCodeText* best = nullptr;
    // Every entry is tried, since a longer match may come later in the table; the order of the
    // entries therefore does not matter. The comparison is case-sensitive and starts at the first
    // character, so "PDelay Req." is not taken for "Delay Req.".
    for (const quorvCodeText& entry : kMessageTypes)
        if (text.StartsWith(entry.text) && (!best || strlen(entry.text) > strlen(best->text)))
            best = &entry;
    return best ? (int32_t)best->code : kNoMessageType;
}

wxString MessageTypeToText(int32_t messageType)
{
    return LookupCodeText(kMessageTypes, messageType, "Unknown");
}

int32_t TextToProtocol(const wxString& text)
{
    // Needs the exact text, including case: "IPv4" matches, but "ipv4" or "IPv4 " with a trailing
    // blank gives kNoProtocol.
    for (const quorvCodeText& entry : kProtocols)
        if (text == entry.text)
            return (int32_t)entry.code;
    return kNoProtocol;
}
