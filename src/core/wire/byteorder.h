// Wire helpers and the host-order conversion of TLV values.
//
// PTP is big-endian on the wire. The dissector copies each record and TLV into the message's
// copy area and converts the copy in place, so every later reader sees plain integers.
//
// Every TLV converter takes the number of bytes it may touch (the TLV's lengthField, or what is
// left of it after an inner header). A field that would end beyond that count is left as it is,
// and so is everything whose position depends on a length byte that lies beyond it: a short or
// malformed TLV is converted as far as it goes and never changes a byte outside its own value.
#pragma once

#include "core/wire/records.h"

#include <cstddef>
#include <cstdint>

// The 48-bit big-endian number at bytes, sign-extended from bit 47; 0 for null.
int64_t ReadInt48(const uint8_t* bytes);
// Writes the low 48 bits of value big-endian into six bytes.
void WriteInt48(uint8_t* bytes, int64_t value);

// Equal clock identities and equal port numbers, port number 0xFFFF on either side matching any
// port. The clock identity has no wildcard. False when either side is null.
bool PortIdentityMatches(const PtpPortIdentity* a, const PtpPortIdentity* b);

// Reverses eight bytes in place.
void SwapBytes64(uint8_t* bytes);

// Turns the 4-byte TLV header and then, by tlvType, the value (lengthField bytes after the
// header). The caller guarantees that the header and lengthField value bytes are there.
void TlvToHostOrder(PtpTlv* tlv);

// Value of a MANAGEMENT TLV: managementId, then the dataField of the data sets that carry
// numbers.
void ManagementTlvToHostOrder(uint8_t* value, uint32_t length);
// Value of an ORGANIZATION_EXTENSION TLV, by organizationId and organizationSubType.
void OrganizationTlvToHostOrder(uint8_t* value, uint32_t length);
// Data of the IEEE 802.1AS Follow_Up information TLV (after organizationId and subtype).
void FollowUpInfoTlvToHostOrder(uint8_t* data, uint32_t length);
// A 12-byte ScaledNs: 16-bit, 64-bit and 16-bit parts.
void ScaledNsToHostOrder(uint8_t* scaledNs, uint32_t length);
// Data of a White Rabbit TLV (after organizationId and subtype).
void WhiteRabbitTlvToHostOrder(uint8_t* data, uint32_t length);
void MonitoringResponseTlvToHostOrder(uint8_t* value, uint32_t length);
void MtieResponseTlvToHostOrder(uint8_t* value, uint32_t length);

// Value of a Monitoring Response TLV (tlvType 0x21FF). The parent port address has a variable
// length, so the fields after it are counted from q = ADDRESS_FIELD + addressLength.
struct quorvMonitoringResponseRecord
{
    static constexpr uint32_t PORT_STATE = 0;
    static constexpr uint32_t NETWORK_PROTOCOL = 2; // 1 IPv4, 2 IPv6, 3 IEEE 802.3
    static constexpr uint32_t ADDRESS_LENGTH = 4;
    static constexpr uint32_t ADDRESS_FIELD = 6;

    // From q:
    static constexpr uint32_t PARENT_PORT_IDENTITY = 0; // PtpPortIdentity
    static constexpr uint32_t PARENT_STATS = 10;
    static constexpr uint32_t OBSERVED_VARIANCE = 12;
    static constexpr uint32_t OBSERVED_PHASE_CHANGE_RATE = 14; // int32
    static constexpr uint32_t GRANDMASTER_PRIORITY1 = 18;
    static constexpr uint32_t GRANDMASTER_CLOCK_QUALITY = 19; // PtpClockQuality, unaligned
    static constexpr uint32_t GRANDMASTER_PRIORITY2 = 23;
    static constexpr uint32_t GRANDMASTER_IDENTITY = 24;
    static constexpr uint32_t STEPS_REMOVED = 32;
    static constexpr uint32_t OFFSET_FROM_MASTER = 34; // TimeInterval
    static constexpr uint32_t MEAN_PATH_DELAY = 42;    // TimeInterval
    static constexpr uint32_t CURRENT_UTC_OFFSET = 50; // int16
    static constexpr uint32_t TIME_PROPERTIES_FLAGS = 52;
    static constexpr uint32_t TIME_SOURCE = 53;
    static constexpr uint32_t LAST_SYNC_TIMESTAMP = 54; // PtpTimestamp
    static constexpr uint32_t SIZE_AFTER_ADDRESS = 64;
};

#pragma pack(push, 1)

// Value of an MTIE Response TLV (tlvType 0x2201).
struct quorvMtieResponseRecord
{
    uint8_t mtieValid;
    uint8_t reserved;
    uint16_t mtieWindowNumber;
    uint16_t mtieWindowDuration; // seconds
    int64_t minOffsetFromMaster; // TimeInterval
    PtpTimestamp minOffsetTimestamp;
    int64_t maxOffsetFromMaster;
    PtpTimestamp maxOffsetTimestamp;
};

#pragma pack(pop)

static_assert(sizeof(quorvMtieResponseRecord) == 42);
static_assert(offsetof(quorvMtieResponseRecord, maxOffsetTimestamp) == 32);
