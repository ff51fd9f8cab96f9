// The host fields of each fixed layer record, one list a record: F(Record, member) for every
// member the message's copy holds in host order. HostFields (host_fields.cpp) makes its table of
// offsets and widths from a list and ToHostOrder (records.h) turns the same members by name,
// so the two cannot disagree and the turning needs no table at run time.
#pragma once

// Lists the record members to be turned, as macros that apply a given macro F to each one. Entries
// follow one another without a separator, so F must bring its own, as QUORV_LISTED_FIELD does with
// its trailing comma. The names are resolved only where a list is expanded, so the complete record
// types are needed there and not here. A member must be a number of 2, 4 or 8 bytes and must not
// overlap another of its list: quorvFieldView reads no other host width, and OrderOf decides at
// the first field it meets.
#define QUORV_ETHERNET_HEADER_FIELDS(F) F(EthernetHeader, etherType)

// tci is turned as one number, so its parts come from shifts and masks: 0x6005 is priority 3 and
// VLAN 5. A one-byte read of either half fails as MIXED.
#define QUORV_VLAN_TAG_FIELDS(F)                                                                             \
    F(VlanTag, tci)                                                                                          \
    F(VlanTag, etherType)

// pathAndSize holds the path in its top 4 bits and the size in the lower 12: 0x1034 is path 1,
// size 52.
#define QUORV_HSR_TAG_FIELDS(F)                                                                              \
    F(HsrTag, pathAndSize)                                                                                   \
    F(HsrTag, sequenceNumber)                                                                                \
    F(HsrTag, etherType)

#define QUORV_IPV4_HEADER_FIELDS(F)                                                                          \
    F(Ipv4Header, totalLength)                                                                               \
    F(Ipv4Header, identification)                                                                            \
    F(Ipv4Header, flagsFragmentOffset)                                                                       \
    F(Ipv4Header, headerChecksum)                                                                            \
    F(Ipv4Header, sourceAddress)                                                                             \
    F(Ipv4Header, destinationAddress)

// The 128-bit addresses are not listed, so unlike those of IPv4 they are fetched with Bytes.
#define QUORV_IPV6_HEADER_FIELDS(F)                                                                          \
    F(Ipv6Header, versionClassFlow)                                                                          \
    F(Ipv6Header, payloadLength)

// Ports compare directly with plain constants: 01 3F on the wire becomes 319.
#define QUORV_UDP_HEADER_FIELDS(F)                                                                           \
    F(UdpHeader, sourcePort)                                                                                 \
    F(UdpHeader, destinationPort)                                                                            \
    F(UdpHeader, length)                                                                                     \
    F(UdpHeader, checksum)

// Only the number is turned. A read across the whole identity fails as MIXED, while the eight
// bytes before portNumber are still available through Bytes.
#define QUORV_PORT_IDENTITY_FIELDS(F) F(PtpPortIdentity, portNumber)

// The 48-bit seconds must stay out: Number has no six-byte host case, so U48 would return nothing
// for them.
#define QUORV_TIMESTAMP_FIELDS(F) F(PtpTimestamp, nanosecondsField)

// correctionField is turned as a single 64-bit number, so U64 reads it and a U32 of either half
// yields nothing. The port identity is entered through portNumber, which leaves its identity bytes
// untouched.
#define QUORV_PTP_HEADER_FIELDS(F)                                                                           \
    F(PtpHeader, messageLength)                                                                              \
    F(PtpHeader, correctionField)                                                                            \
    F(PtpHeader, messageTypeSpecific)                                                                        \
    F(PtpHeader, sourcePortIdentity.portNumber)                                                              \
    F(PtpHeader, sequenceId)

// The clock quality is named down to its variance, so that offsetof and sizeof describe that
// number alone and not the single bytes before it.
#define QUORV_ANNOUNCE_BODY_FIELDS(F)                                                                        \
    F(PtpAnnounceBody, currentUtcOffset)                                                                     \
    F(PtpAnnounceBody, grandmasterClockQuality.offsetScaledLogVariance)                                      \
    F(PtpAnnounceBody, stepsRemoved)

// Covers the fixed body only; the numbers inside a management TLV come from TlvHostFields.
#define QUORV_MANAGEMENT_BODY_FIELDS(F) F(PtpManagementBody, targetPortIdentity.portNumber)

// reserved2 is turned like the rest, so it has to be read as a number; Bytes over it returns null.
#define QUORV_V1_HEADER_FIELDS(F)                                                                            \
    F(PtpV1Header, versionPtp)                                                                               \
    F(PtpV1Header, versionNetwork)                                                                           \
    F(PtpV1Header, sourcePortId)                                                                             \
    F(PtpV1Header, sequenceId)                                                                               \
    F(PtpV1Header, reserved2)

// These 17 entries fill quorvHostFields::CAPACITY exactly. Raise it before adding another: the
// constructor drops what does not fit without a sign, and the view would then read a turned member
// as if it were in wire order.
#define QUORV_V1_SYNC_BODY_FIELDS(F)                                                                         \
    F(PtpV1SyncBody, originTimestamp.seconds)                                                                \
    F(PtpV1SyncBody, originTimestamp.nanoseconds)                                                            \
    F(PtpV1SyncBody, epochNumber)                                                                            \
    F(PtpV1SyncBody, currentUtcOffset)                                                                       \
    F(PtpV1SyncBody, grandmasterPortId)                                                                      \
    F(PtpV1SyncBody, grandmasterSequenceId)                                                                  \
    F(PtpV1SyncBody, reserved32)                                                                             \
    F(PtpV1SyncBody, grandmasterClockVariance)                                                               \
    F(PtpV1SyncBody, reserved44)                                                                             \
    F(PtpV1SyncBody, localClockVariance)                                                                     \
    F(PtpV1SyncBody, reserved48)                                                                             \
    F(PtpV1SyncBody, localStepsRemoved)                                                                      \
    F(PtpV1SyncBody, reserved68)                                                                             \
    F(PtpV1SyncBody, parentPortField)                                                                        \
    F(PtpV1SyncBody, reserved72)                                                                             \
    F(PtpV1SyncBody, estimatedMasterVariance)                                                                \
    F(PtpV1SyncBody, estimatedMasterDrift)

// Seconds and nanoseconds are two fields here, so one read across both is MIXED and fails; each is
// read on its own.
#define QUORV_V1_FOLLOW_UP_BODY_FIELDS(F)                                                                    \
    F(PtpV1FollowUpBody, reserved)                                                                           \
    F(PtpV1FollowUpBody, associatedSequenceId)                                                               \
    F(PtpV1FollowUpBody, preciseOriginTimestamp.seconds)                                                     \
    F(PtpV1FollowUpBody, preciseOriginTimestamp.nanoseconds)

// The requesting port and sequence ids are in host order, as are sourcePortId and sequenceId of
// PtpV1Header, so a response can be compared with its request without further turning.
#define QUORV_V1_DELAY_RESP_BODY_FIELDS(F)                                                                   \
    F(PtpV1DelayRespBody, delayReceiptTimestamp.seconds)                                                     \
    F(PtpV1DelayRespBody, delayReceiptTimestamp.nanoseconds)                                                 \
    F(PtpV1DelayRespBody, requestingSourcePortId)                                                            \
    F(PtpV1DelayRespBody, requestingSourceSequenceId)
