// Layer records: byte layouts of the packet layers and PTP messages as they lie on the wire.
//
// A message keeps a host-order copy of every record it parsed in its copy area (byte for byte,
// then converted in place), so the structures are packed and have exactly the wire sizes. Their
// multi-byte fields are unaligned: read them by member access on the packed structure (the
// compiler emits unaligned loads) or through memcpy, never through a pointer to the member.
//
// Each record's ToHostOrder (at the end of this file) turns, in place, the fields that its HostFields
// (host_fields.cpp) names, those that readers use as numbers; identities, addresses and 48-bit
// seconds stay as on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

class quorvHostFields;

#pragma pack(push, 1)

struct EthernetHeader
{
    uint8_t destination[6];
    uint8_t source[6];
    uint16_t etherType;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct VlanTag
{
    uint16_t tci; // priority = tci >> 13, CFI = bit 12, VLAN id = tci & 0x0FFF
    uint16_t etherType;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct HsrTag
{
    uint16_t pathAndSize; // network id bits 15-13, lane id bit 12, LSDU size bits 11-0
    uint16_t sequenceNumber;
    uint16_t etherType;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct Ipv4Header
{
    uint8_t versionIhl;
    uint8_t typeOfService; // DSCP bits 7-2, ECN bits 1-0
    uint16_t totalLength;
    uint16_t identification;
    uint16_t flagsFragmentOffset;
    uint8_t timeToLive;
    uint8_t protocol;
    uint16_t headerChecksum;
    uint32_t sourceAddress;
    uint32_t destinationAddress;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct Ipv6Header
{
    uint32_t versionClassFlow;
    uint16_t payloadLength;
    uint8_t nextHeader;
    uint8_t hopLimit;
    uint8_t sourceAddress[16];      // wire order
    uint8_t destinationAddress[16]; // wire order

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct UdpHeader
{
    uint16_t sourcePort;
    uint16_t destinationPort;
    uint16_t length;
    uint16_t checksum; // 0: the sender did not calculate one

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct PtpPortIdentity
{
    uint8_t clockIdentity[8]; // wire order
    uint16_t portNumber;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct PtpTimestamp
{
    uint8_t secondsField[6]; // 48-bit big-endian, read with ReadInt48
    uint32_t nanosecondsField;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct PtpClockQuality
{
    uint8_t clockClass;
    uint8_t clockAccuracy;
    uint16_t offsetScaledLogVariance;
};

// Version 2 common header.
struct PtpHeader
{
    uint8_t majorSdoIdMessageType; // high nibble majorSdoId (transportSpecific), low nibble messageType
    uint8_t version;               // high nibble minorVersionPTP, low nibble versionPTP
    uint16_t messageLength;
    uint8_t domainNumber;
    uint8_t minorSdoId;
    uint8_t flagField[2]; // wire order
    int64_t correctionField;
    uint32_t messageTypeSpecific;
    PtpPortIdentity sourcePortIdentity;
    uint16_t sequenceId;
    uint8_t controlField;
    int8_t logMessageInterval;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

// Announce fields after originTimestamp.
struct PtpAnnounceBody
{
    int16_t currentUtcOffset;
    uint8_t reserved;
    uint8_t grandmasterPriority1;
    PtpClockQuality grandmasterClockQuality;
    uint8_t grandmasterPriority2;
    uint8_t grandmasterIdentity[8]; // wire order
    uint16_t stepsRemoved;
    uint8_t timeSource;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

// Management message fields after the header.
struct PtpManagementBody
{
    PtpPortIdentity targetPortIdentity;
    uint8_t startingBoundaryHops;
    uint8_t boundaryHops;
    uint8_t actionField; // low nibble; high nibble reserved
    uint8_t reserved;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct PtpTlv
{
    uint16_t tlvType;
    uint16_t lengthField;
    uint8_t valueField[1]; // lengthField bytes follow the header
};

constexpr uint32_t PTP_TLV_HEADER_SIZE = 4;

// IEEE 1588-2002 header.
struct PtpV1Header
{
    uint16_t versionPtp;
    uint16_t versionNetwork;
    uint8_t subdomain[16];
    uint8_t messageType; // 1 event, 2 general
    uint8_t sourceCommunicationTechnology;
    uint8_t sourceUuid[6];
    uint16_t sourcePortId;
    uint16_t sequenceId;
    uint8_t control; // 0 Sync, 1 Delay_Req, 2 Follow_Up, 3 Delay_Resp, 4 Management
    uint8_t reserved1;
    uint8_t flags[2]; // wire order
    uint32_t reserved2;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct PtpV1Timestamp
{
    uint32_t seconds;
    int32_t nanoseconds;
};

// Body of a version 1 Sync or Delay_Req.
struct PtpV1SyncBody
{
    PtpV1Timestamp originTimestamp;
    uint16_t epochNumber;
    int16_t currentUtcOffset;
    uint8_t reserved12;
    uint8_t grandmasterCommunicationTechnology;
    uint8_t grandmasterClockUuid[6];
    uint16_t grandmasterPortId;
    uint16_t grandmasterSequenceId;
    uint8_t reserved24[3];
    uint8_t grandmasterClockStratum;
    char grandmasterClockIdentifier[4];
    uint16_t reserved32;
    int16_t grandmasterClockVariance;
    uint8_t reserved36;
    uint8_t grandmasterPreferred;
    uint8_t reserved38;
    uint8_t grandmasterIsBoundaryClock;
    uint8_t reserved40[3];
    int8_t syncInterval;
    uint16_t reserved44;
    int16_t localClockVariance;
    uint16_t reserved48;
    uint16_t localStepsRemoved;
    uint8_t reserved52[3];
    uint8_t localClockStratum;
    char localClockIdentifier[4];
    uint8_t reserved60;
    uint8_t parentCommunicationTechnology;
    uint8_t parentUuid[6];
    uint16_t reserved68;
    uint16_t parentPortField;
    uint16_t reserved72;
    int16_t estimatedMasterVariance;
    int32_t estimatedMasterDrift;
    uint8_t reserved80[3];
    uint8_t utcReasonable;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct PtpV1FollowUpBody
{
    uint16_t reserved;
    uint16_t associatedSequenceId;
    PtpV1Timestamp preciseOriginTimestamp;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

struct PtpV1DelayRespBody
{
    PtpV1Timestamp delayReceiptTimestamp;
    uint8_t reserved;
    uint8_t requestingSourceCommunicationTechnology;
    uint8_t requestingSourceUuid[6];
    uint16_t requestingSourcePortId;
    uint16_t requestingSourceSequenceId;

    void ToHostOrder();
    static const quorvHostFields& HostFields();
};

// Timestamp of a VSS-Monitoring trailer.
struct VssTimestamp
{
    uint32_t seconds;
    uint32_t nanoseconds;
};

#pragma pack(pop)

static_assert(sizeof(EthernetHeader) == 14);
static_assert(sizeof(VlanTag) == 4);
static_assert(sizeof(HsrTag) == 6);
static_assert(sizeof(Ipv4Header) == 20);
static_assert(sizeof(Ipv6Header) == 40);
static_assert(sizeof(UdpHeader) == 8);
static_assert(sizeof(PtpPortIdentity) == 10);
static_assert(sizeof(PtpTimestamp) == 10);
static_assert(sizeof(PtpClockQuality) == 4);
static_assert(sizeof(PtpHeader) == 34);
static_assert(sizeof(PtpAnnounceBody) == 20);
static_assert(sizeof(PtpManagementBody) == 14);
static_assert(sizeof(PtpV1Header) == 40);
static_assert(sizeof(PtpV1Timestamp) == 8);
static_assert(sizeof(PtpV1SyncBody) == 84);
static_assert(sizeof(PtpV1FollowUpBody) == 12);
static_assert(sizeof(PtpV1DelayRespBody) == 20);
static_assert(sizeof(VssTimestamp) == 8);
static_assert(offsetof(PtpHeader, sourcePortIdentity) == 20);
static_assert(offsetof(PtpAnnounceBody, stepsRemoved) == 17);
static_assert(offsetof(PtpV1Header, control) == 32);
static_assert(offsetof(PtpV1SyncBody, syncInterval) == 43);
static_assert(offsetof(PtpV1SyncBody, localStepsRemoved) == 50);
static_assert(offsetof(PtpV1SyncBody, parentPortField) == 70);
static_assert(offsetof(PtpV1SyncBody, estimatedMasterDrift) == 76);
static_assert(offsetof(PtpV1DelayRespBody, requestingSourcePortId) == 16);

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

// The conversions of the fixed records are inline: the dissector converts several records of
// every frame, and a call would cost about as much as turning their few fields.
#include "core/wire/record_host_fields.h"

#include <cstring>
#include <type_traits>

// A big-endian number of 2, 4 or 8 bytes in host order.
template <typename T> inline T quorvFromBigEndian(T value)
{
    static_assert(std::is_integral_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8),
                  "a host field is a number of 2, 4 or 8 bytes");
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        return value;
    using Bits = std::make_unsigned_t<T>;
    const Bits bits = Bits(value);
    if constexpr (sizeof(T) == 2)
        return T(__builtin_bswap16(bits));
    else if constexpr (sizeof(T) == 4)
        return T(__builtin_bswap32(bits));
    else
        return T(__builtin_bswap64(bits));
}

// One member of a fixed record's list, turned in place by name: the compiler knows every offset
// and width, so a record costs one load, swap and store a field.
#define QUORV_TURN_MEMBER(Record, member) member = quorvFromBigEndian(member);

inline void EthernetHeader::ToHostOrder()
{
    QUORV_ETHERNET_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

inline void VlanTag::ToHostOrder()
{
    QUORV_VLAN_TAG_FIELDS(QUORV_TURN_MEMBER)
}

inline void HsrTag::ToHostOrder()
{
    QUORV_HSR_TAG_FIELDS(QUORV_TURN_MEMBER)
}

inline void Ipv4Header::ToHostOrder()
{
    QUORV_IPV4_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

inline void Ipv6Header::ToHostOrder()
{
    QUORV_IPV6_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

inline void UdpHeader::ToHostOrder()
{
    QUORV_UDP_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpPortIdentity::ToHostOrder()
{
    QUORV_PORT_IDENTITY_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpTimestamp::ToHostOrder()
{
    QUORV_TIMESTAMP_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpHeader::ToHostOrder()
{
    QUORV_PTP_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpAnnounceBody::ToHostOrder()
{
    QUORV_ANNOUNCE_BODY_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpManagementBody::ToHostOrder()
{
    QUORV_MANAGEMENT_BODY_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpV1Header::ToHostOrder()
{
    QUORV_V1_HEADER_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpV1SyncBody::ToHostOrder()
{
    QUORV_V1_SYNC_BODY_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpV1FollowUpBody::ToHostOrder()
{
    QUORV_V1_FOLLOW_UP_BODY_FIELDS(QUORV_TURN_MEMBER)
}

inline void PtpV1DelayRespBody::ToHostOrder()
{
    QUORV_V1_DELAY_RESP_BODY_FIELDS(QUORV_TURN_MEMBER)
}

#undef QUORV_TURN_MEMBER

// A record copied from the frame into the copy area and turned there.
template <typename T> inline void CopyToHostOrder(T* copy, const uint8_t* wire)
{
    memcpy(copy, wire, sizeof(T));
    copy->ToHostOrder();
}

// A time stamp's turned field is read from the frame rather than from the copy just written: there
// the nanoseconds straddle two of memcpy's stores, and such a read waits until both have reached
// the cache, on every time stamp of every frame.
#define QUORV_TURN_FROM_WIRE(Record, member)                                                                 \
    {                                                                                                        \
        decltype(copy->member) value;                                                                        \
        memcpy(&value, wire + offsetof(Record, member), sizeof(value));                                      \
        copy->member = quorvFromBigEndian(value);                                                            \
    }

template <> inline void CopyToHostOrder(PtpTimestamp* copy, const uint8_t* wire)
{
    memcpy(copy, wire, sizeof(PtpTimestamp));
    QUORV_TIMESTAMP_FIELDS(QUORV_TURN_FROM_WIRE)
}

#undef QUORV_TURN_FROM_WIRE
