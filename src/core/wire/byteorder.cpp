#include "core/wire/byteorder.h"

#include "core/base/types.h"

#include <algorithm>
#include <cstring>
#include <endian.h>
#include <type_traits>

namespace
{

// managementId values whose dataField carries numbers.
constexpr uint16_t CLOCK_DESCRIPTION = 0x0001;
constexpr uint16_t DEFAULT_DATA_SET = 0x2000;
constexpr uint16_t CURRENT_DATA_SET = 0x2001;
constexpr uint16_t PARENT_DATA_SET = 0x2002;
constexpr uint16_t TIME_PROPERTIES_DATA_SET = 0x2003;
constexpr uint16_t PORT_DATA_SET = 0x2004;

// White Rabbit wrMessageId values with numeric fields.
constexpr uint16_t WR_CALIBRATE = 0x1003;
constexpr uint16_t WR_CALIBRATED = 0x1004;

// Turns a wire-order value read from a packed record field into host order.
template <typename T> T FromWire(T value)
{
    static_assert(std::is_integral_v<T>);
    using Bits = std::make_unsigned_t<T>;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    if constexpr (sizeof(T) == 2)
        bits = be16toh(bits);
    else if constexpr (sizeof(T) == 4)
        bits = be32toh(bits);
    else
    {
        static_assert(sizeof(T) == 8);
        bits = be64toh(bits);
    }
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Turns the big-endian field of size bytes at offset from base into host order when the field
// ends within length; returns whether it did. Offsets come from lengths on the wire and are
// added in 64 bits, so they cannot wrap around.
bool Turn(uint8_t* base, uint32_t length, uint64_t offset, uint32_t size)
{
    if (offset + size > length)
        return false;
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        std::reverse(base + offset, base + offset + size);
    return true;
}

bool Turn16(uint8_t* base, uint32_t length, uint64_t offset)
{
    return Turn(base, length, offset, 2);
}
bool Turn32(uint8_t* base, uint32_t length, uint64_t offset)
{
    return Turn(base, length, offset, 4);
}
bool Turn64(uint8_t* base, uint32_t length, uint64_t offset)
{
    return Turn(base, length, offset, 8);
}

// A 16-bit field that has already been turned.
uint16_t HostUint16At(const uint8_t* bytes)
{
    uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

bool HasOrganization(const uint8_t* value, uint8_t id0, uint8_t id1, uint8_t id2, uint8_t sub0, uint8_t sub1,
                     uint8_t sub2)
{
    return value[0] == id0 && value[1] == id1 && value[2] == id2 && value[3] == sub0 && value[4] == sub1 &&
           value[5] == sub2;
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

void EthernetHeader::ToHostOrder()
{
    etherType = FromWire(etherType);
}

void VlanTag::ToHostOrder()
{
    tci = FromWire(tci);
    etherType = FromWire(etherType);
}

void HsrTag::ToHostOrder()
{
    pathAndSize = FromWire(pathAndSize);
    sequenceNumber = FromWire(sequenceNumber);
    etherType = FromWire(etherType);
}

void Ipv4Header::ToHostOrder()
{
    totalLength = FromWire(totalLength);
    identification = FromWire(identification);
    flagsFragmentOffset = FromWire(flagsFragmentOffset);
    headerChecksum = FromWire(headerChecksum);
    sourceAddress = FromWire(sourceAddress);
    destinationAddress = FromWire(destinationAddress);
}

void Ipv6Header::ToHostOrder()
{
    versionClassFlow = FromWire(versionClassFlow);
    payloadLength = FromWire(payloadLength);
}

void UdpHeader::ToHostOrder()
{
    sourcePort = FromWire(sourcePort);
    destinationPort = FromWire(destinationPort);
    length = FromWire(length);
    checksum = FromWire(checksum);
}

void PtpPortIdentity::ToHostOrder()
{
    portNumber = FromWire(portNumber);
}

void PtpTimestamp::ToHostOrder()
{
    nanosecondsField = FromWire(nanosecondsField);
}

void PtpHeader::ToHostOrder()
{
    messageLength = FromWire(messageLength);
    correctionField = FromWire(correctionField);
    messageTypeSpecific = FromWire(messageTypeSpecific);
    sourcePortIdentity.ToHostOrder();
    sequenceId = FromWire(sequenceId);
}

void PtpAnnounceBody::ToHostOrder()
{
    currentUtcOffset = FromWire(currentUtcOffset);
    grandmasterClockQuality.offsetScaledLogVariance =
        FromWire(grandmasterClockQuality.offsetScaledLogVariance);
    stepsRemoved = FromWire(stepsRemoved);
}

void PtpManagementBody::ToHostOrder()
{
    targetPortIdentity.ToHostOrder();
}

void PtpV1Header::ToHostOrder()
{
    versionPtp = FromWire(versionPtp);
    versionNetwork = FromWire(versionNetwork);
    sourcePortId = FromWire(sourcePortId);
    sequenceId = FromWire(sequenceId);
    reserved2 = FromWire(reserved2);
}

void PtpV1SyncBody::ToHostOrder()
{
    originTimestamp.seconds = FromWire(originTimestamp.seconds);
    originTimestamp.nanoseconds = FromWire(originTimestamp.nanoseconds);
    epochNumber = FromWire(epochNumber);
    currentUtcOffset = FromWire(currentUtcOffset);
    grandmasterPortId = FromWire(grandmasterPortId);
    grandmasterSequenceId = FromWire(grandmasterSequenceId);
    reserved32 = FromWire(reserved32);
    grandmasterClockVariance = FromWire(grandmasterClockVariance);
    reserved44 = FromWire(reserved44);
    localClockVariance = FromWire(localClockVariance);
    reserved48 = FromWire(reserved48);
    localStepsRemoved = FromWire(localStepsRemoved);
    reserved68 = FromWire(reserved68);
    parentPortField = FromWire(parentPortField);
    reserved72 = FromWire(reserved72);
    estimatedMasterVariance = FromWire(estimatedMasterVariance);
    estimatedMasterDrift = FromWire(estimatedMasterDrift);
}

void PtpV1FollowUpBody::ToHostOrder()
{
    reserved = FromWire(reserved);
    associatedSequenceId = FromWire(associatedSequenceId);
    preciseOriginTimestamp.seconds = FromWire(preciseOriginTimestamp.seconds);
    preciseOriginTimestamp.nanoseconds = FromWire(preciseOriginTimestamp.nanoseconds);
}

void PtpV1DelayRespBody::ToHostOrder()
{
    delayReceiptTimestamp.seconds = FromWire(delayReceiptTimestamp.seconds);
    delayReceiptTimestamp.nanoseconds = FromWire(delayReceiptTimestamp.nanoseconds);
    requestingSourcePortId = FromWire(requestingSourcePortId);
    requestingSourceSequenceId = FromWire(requestingSourceSequenceId);
}

void TlvToHostOrder(PtpTlv* tlv)
{
    if (!tlv)
        return;
    tlv->tlvType = FromWire(tlv->tlvType);
    tlv->lengthField = FromWire(tlv->lengthField);
    // The value is addressed from the TLV's start: valueField is declared with one element only.
    uint8_t* value = reinterpret_cast<uint8_t*>(tlv) + PTP_TLV_HEADER_SIZE;
    uint32_t length = tlv->lengthField;
    switch (tlv->tlvType)
    {
    case QUORV_TLV_MANAGEMENT:
        ManagementTlvToHostOrder(value, length);
        break;
    case QUORV_TLV_ORGANIZATION_EXTENSION:
        OrganizationTlvToHostOrder(value, length);
        break;
    case QUORV_TLV_REQUEST_UNICAST:
    case QUORV_TLV_GRANT_UNICAST:
        Turn32(value, length, 2); // durationField
        break;
    case QUORV_TLV_ALTERNATE_TIME_OFFSET:
        Turn32(value, length, 1); // currentOffset
        Turn32(value, length, 5); // jumpSeconds
        break;
    case QUORV_TLV_AUTHENTICATION:
        Turn32(value, length, 2); // keyId
        break;
    case QUORV_TLV_MONITORING_RESPONSE:
        MonitoringResponseTlvToHostOrder(value, length);
        break;
    case QUORV_TLV_MTIE_RESPONSE:
        MtieResponseTlvToHostOrder(value, length);
        break;
    default:
        break;
    }
}

void ManagementTlvToHostOrder(uint8_t* value, uint32_t length)
{
    if (!value || !Turn16(value, length, 0))
        return;
    if (length < 3)
        return; // no dataField
    switch (HostUint16At(value))
    {
    case CLOCK_DESCRIPTION:
    {
        // clockType at 2 stays as on the wire.
        if (length <= 4)
            return;
        uint64_t protocolLength = value[4]; // physicalLayerProtocol is a PTPText
        uint64_t addressLengthAt = 5 + protocolLength;
        if (!Turn16(value, length, addressLengthAt))
            return;
        uint64_t addressLength = HostUint16At(value + addressLengthAt);
        Turn16(value, length, 7 + protocolLength + addressLength); // protocolAddress.networkProtocol
        Turn16(value, length, 9 + protocolLength + addressLength); // protocolAddress.addressLength
        break;
    }
    case DEFAULT_DATA_SET:
        Turn16(value, length, 4); // numberPorts
        Turn16(value, length, 9); // clockQuality.offsetScaledLogVariance
        break;
    case CURRENT_DATA_SET:
        Turn16(value, length, 2);  // stepsRemoved
        Turn64(value, length, 4);  // offsetFromMaster
        Turn64(value, length, 12); // meanPathDelay
        break;
    case PARENT_DATA_SET:
        Turn16(value, length, 10); // parentPortIdentity.portNumber
        Turn16(value, length, 14); // observedParentOffsetScaledLogVariance
        Turn32(value, length, 16); // observedParentClockPhaseChangeRate
        Turn16(value, length, 23); // grandmasterClockQuality.offsetScaledLogVariance
        break;
    case TIME_PROPERTIES_DATA_SET:
        Turn16(value, length, 2); // currentUtcOffset
        break;
    case PORT_DATA_SET:
        Turn16(value, length, 10); // portIdentity.portNumber
        Turn64(value, length, 14); // peerMeanPathDelay
        break;
    default:
        break;
    }
}

void OrganizationTlvToHostOrder(uint8_t* value, uint32_t length)
{
    // organizationId (3 bytes), organizationSubType (3 bytes), then the data.
    if (!value || length < 6)
        return;
    if (HasOrganization(value, 0x1C, 0x12, 0x9D, 0x00, 0x00, 0x01))
    {
        // IEEE C37.238-2011; grandmasterID at 6 stays as on the wire.
        Turn32(value, length, 8);  // grandmasterTimeInaccuracy
        Turn32(value, length, 12); // networkTimeInaccuracy
    }
    else if (HasOrganization(value, 0x1C, 0x12, 0x9D, 0x00, 0x00, 0x02))
    {
        Turn32(value, length, 12); // IEEE C37.238-2017 totalTimeInaccuracy
    }
    else if (HasOrganization(value, 0x68, 0x97, 0xE8, 0x00, 0x00, 0x01))
    {
        // SMPTE ST 2059-2 synchronization metadata; the 48-bit jam and jump times stay.
        Turn32(value, length, 6);  // defaultSystemFrameRate numerator
        Turn32(value, length, 10); // defaultSystemFrameRate denominator
        Turn32(value, length, 16); // currentLocalOffset
        Turn32(value, length, 20); // jumpSeconds
        Turn32(value, length, 42); // previousJamLocalOffset
    }
    else if (HasOrganization(value, 0x00, 0x80, 0xC2, 0x00, 0x00, 0x01))
    {
        if (length > 6)
            FollowUpInfoTlvToHostOrder(value + 6, length - 6);
    }
    else if (HasOrganization(value, 0x08, 0x00, 0x30, 0xDE, 0xAD, 0x01) ||
             HasOrganization(value, 0x08, 0x00, 0x30, 0xAB, 0xCD, 0x01))
    {
        if (length > 6)
            WhiteRabbitTlvToHostOrder(value + 6, length - 6);
    }
}

void FollowUpInfoTlvToHostOrder(uint8_t* data, uint32_t length)
{
    if (!data)
        return;
    Turn32(data, length, 0); // cumulativeScaledRateOffset
    Turn16(data, length, 4); // gmTimeBaseIndicator
    if (length > 6)
        ScaledNsToHostOrder(data + 6, length - 6); // lastGmPhaseChange
    Turn32(data, length, 18);                      // scaledLastGmFreqChange
}

void ScaledNsToHostOrder(uint8_t* scaledNs, uint32_t length)
{
    if (!scaledNs)
        return;
    Turn16(scaledNs, length, 0);
    Turn64(scaledNs, length, 2);
    Turn16(scaledNs, length, 10);
}

void WhiteRabbitTlvToHostOrder(uint8_t* data, uint32_t length)
{
    if (!data || !Turn16(data, length, 0)) // wrMessageId
        return;
    switch (HostUint16At(data))
    {
    case WR_CALIBRATE:
        // calSendPattern and calRetry are the single bytes at 2 and 3.
        Turn32(data, length, 4); // calPeriod
        break;
    case WR_CALIBRATED:
        Turn64(data, length, 2);  // deltaTx
        Turn64(data, length, 10); // deltaRx
        break;
    default:
        break;
    }
}

void MonitoringResponseTlvToHostOrder(uint8_t* value, uint32_t length)
{
    using R = quorvMonitoringResponseRecord;
    if (!value)
        return;
    Turn16(value, length, R::NETWORK_PROTOCOL);
    if (!Turn16(value, length, R::ADDRESS_LENGTH))
        return;
    // The address length comes from the wire: every field after the address is checked against
    // the value's end, never against the 64 KiB the length could claim.
    uint64_t q = R::ADDRESS_FIELD + uint64_t(HostUint16At(value + R::ADDRESS_LENGTH));
    Turn16(value, length, q + R::PARENT_PORT_IDENTITY + offsetof(PtpPortIdentity, portNumber));
    Turn16(value, length, q + R::OBSERVED_VARIANCE);
    Turn32(value, length, q + R::OBSERVED_PHASE_CHANGE_RATE);
    Turn16(value, length,
           q + R::GRANDMASTER_CLOCK_QUALITY + offsetof(PtpClockQuality, offsetScaledLogVariance));
    Turn16(value, length, q + R::STEPS_REMOVED);
    Turn64(value, length, q + R::OFFSET_FROM_MASTER);
    Turn64(value, length, q + R::MEAN_PATH_DELAY);
    Turn16(value, length, q + R::CURRENT_UTC_OFFSET);
    Turn32(value, length, q + R::LAST_SYNC_TIMESTAMP + offsetof(PtpTimestamp, nanosecondsField));
}

void MtieResponseTlvToHostOrder(uint8_t* value, uint32_t length)
{
    using R = quorvMtieResponseRecord;
    if (!value)
        return;
    Turn16(value, length, offsetof(R, mtieWindowNumber));
    Turn16(value, length, offsetof(R, mtieWindowDuration));
    Turn64(value, length, offsetof(R, minOffsetFromMaster));
    Turn32(value, length, offsetof(R, minOffsetTimestamp) + offsetof(PtpTimestamp, nanosecondsField));
    Turn64(value, length, offsetof(R, maxOffsetFromMaster));
    Turn32(value, length, offsetof(R, maxOffsetTimestamp) + offsetof(PtpTimestamp, nanosecondsField));
}
