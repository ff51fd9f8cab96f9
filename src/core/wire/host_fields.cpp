#include "core/wire/host_fields.h"

#include "core/wire/management_ids.h"
#include "core/wire/organizations.h"
#include "core/wire/record_host_fields.h"
#include "core/wire/records.h"
#include "core/base/types.h"

#include <cstring>
#include <utility>

// A record member as a host field.
#define QUORV_HOST_FIELD(Record, member)                                                                     \
    quorvHostField                                                                                           \
    {                                                                                                        \
        uint32_t(offsetof(Record, member)), uint32_t(sizeof(std::declval<Record&>().member))                 \
    }

// One entry of a record's list in record_host_fields.h.
#define QUORV_LISTED_FIELD(Record, member) QUORV_HOST_FIELD(Record, member),

namespace
{
// Collects the host fields of one TLV value. Offsets are counted from the value's start; a field
// that would end beyond the value is left out, and so is everything placed by a number that lies
// beyond it.
class TlvLayout
{
public:
    TlvLayout(const uint8_t* value, uint32_t length, bool hostOrder)
        : m_value(value), m_length(length), m_hostOrder(hostOrder)
    {
    }

    bool Add(uint64_t offset, uint32_t width) { return m_fields.Add(offset, width, m_length); }

    // A 16-bit number that Add took as a field: the caller has checked that it lies in the value.
    uint16_t Number16(uint64_t offset) const
    {
        const uint8_t* bytes = m_value + offset;
        if (!m_hostOrder)
            return uint16_t(bytes[0] << 8 | bytes[1]);
        uint16_t value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    void Management();
    void Organization();
    void MonitoringResponse();
    void MtieResponse();

    const uint8_t* m_value;
    uint32_t m_length;
    bool m_hostOrder;
    quorvHostFields m_fields;
};

// managementId, then the dataField of the data sets that carry numbers.
void TlvLayout::Management()
{
    if (!Add(0, 2) || m_length < 3)
        return;
    switch (Number16(0))
    {
    case QUORV_MANAGEMENT_CLOCK_DESCRIPTION:
    {
        // clockType at 2 stays as on the wire.
        if (m_length <= 4)
            return;
        const uint64_t protocolLength = m_value[4]; // physicalLayerProtocol is a PTPText
        const uint64_t addressLengthAt = 5 + protocolLength;
        if (!Add(addressLengthAt, 2))
            return;
        const uint64_t addressLength = Number16(addressLengthAt);
        Add(7 + protocolLength + addressLength, 2); // protocolAddress.networkProtocol
        Add(9 + protocolLength + addressLength, 2); // protocolAddress.addressLength
        break;
    }
    case QUORV_MANAGEMENT_DEFAULT_DATA_SET:
        Add(4, 2); // numberPorts
        Add(9, 2); // clockQuality.offsetScaledLogVariance
        break;
    case QUORV_MANAGEMENT_CURRENT_DATA_SET:
        Add(2, 2);  // stepsRemoved
        Add(4, 8);  // offsetFromMaster
        Add(12, 8); // meanPathDelay
        break;
    case QUORV_MANAGEMENT_PARENT_DATA_SET:
        Add(10, 2); // parentPortIdentity.portNumber
        Add(14, 2); // observedParentOffsetScaledLogVariance
        Add(16, 4); // observedParentClockPhaseChangeRate
        Add(23, 2); // grandmasterClockQuality.offsetScaledLogVariance
        break;
    case QUORV_MANAGEMENT_TIME_PROPERTIES_DATA_SET:
        Add(2, 2); // currentUtcOffset
        break;
    case QUORV_MANAGEMENT_PORT_DATA_SET:
        Add(10, 2); // portIdentity.portNumber
        Add(14, 8); // peerMeanPathDelay
        break;
    default:
        break;
    }
}

// organizationId and organizationSubType (wire order), then the data, counted here from the
// value's start.
void TlvLayout::Organization()
{
    constexpr uint64_t DATA = ORGANIZATION_HEADER_SIZE;
    switch (FindOrganizationTlv(m_value, m_length))
    {
    case quorvOrganizationTlv::C37_238_2011:
        // grandmasterID at 6 stays as on the wire.
        Add(8, 4);  // grandmasterTimeInaccuracy
        Add(12, 4); // networkTimeInaccuracy
        break;
    case quorvOrganizationTlv::C37_238_2017:
        Add(12, 4); // totalTimeInaccuracy
        break;
    case quorvOrganizationTlv::SMPTE_SYNCHRONIZATION:
        // The 48-bit jam and jump times stay.
        Add(6, 4);  // defaultSystemFrameRate numerator
        Add(10, 4); // defaultSystemFrameRate denominator
        Add(16, 4); // currentLocalOffset
        Add(20, 4); // jumpSeconds
        Add(42, 4); // previousJamLocalOffset
        break;
    case quorvOrganizationTlv::IEEE_802_1AS_FOLLOW_UP:
        Add(DATA + 0, 4);  // cumulativeScaledRateOffset
        Add(DATA + 4, 2);  // gmTimeBaseIndicator
        Add(DATA + 6, 2);  // lastGmPhaseChange, a ScaledNs: 16-bit, 64-bit and 16-bit parts
        Add(DATA + 8, 8);  //
        Add(DATA + 16, 2); //
        Add(DATA + 18, 4); // scaledLastGmFreqChange
        break;
    case quorvOrganizationTlv::WHITE_RABBIT:
        if (!Add(DATA, 2)) // wrMessageId
            return;
        switch (Number16(DATA))
        {
        case QUORV_WR_CALIBRATE:
            // calSendPattern and calRetry are the single bytes after wrMessageId.
            Add(DATA + 4, 4); // calPeriod
            break;
        case QUORV_WR_CALIBRATED:
            Add(DATA + 2, 8);  // deltaTx
            Add(DATA + 10, 8); // deltaRx
            break;
        default:
            break;
        }
        break;
    case quorvOrganizationTlv::NONE:
        break;
    }
}

void TlvLayout::MonitoringResponse()
{
    using R = quorvMonitoringResponseRecord;
    Add(R::NETWORK_PROTOCOL, 2);
    if (!Add(R::ADDRESS_LENGTH, 2))
        return;
    // The address length comes from the wire: every field after the address is checked against
    // the value's end, never against the 64 KiB the length could claim.
    const uint64_t q = R::ADDRESS_FIELD + uint64_t(Number16(R::ADDRESS_LENGTH));
    Add(q + R::PARENT_PORT_IDENTITY + offsetof(PtpPortIdentity, portNumber), 2);
    Add(q + R::OBSERVED_VARIANCE, 2);
    Add(q + R::OBSERVED_PHASE_CHANGE_RATE, 4);
    Add(q + R::GRANDMASTER_CLOCK_QUALITY + offsetof(PtpClockQuality, offsetScaledLogVariance), 2);
    Add(q + R::STEPS_REMOVED, 2);
    Add(q + R::OFFSET_FROM_MASTER, 8);
    Add(q + R::MEAN_PATH_DELAY, 8);
    Add(q + R::CURRENT_UTC_OFFSET, 2);
    Add(q + R::LAST_SYNC_TIMESTAMP + offsetof(PtpTimestamp, nanosecondsField), 4);
}

void TlvLayout::MtieResponse()
{
    using R = quorvMtieResponseRecord;
    Add(offsetof(R, mtieWindowNumber), 2);
    Add(offsetof(R, mtieWindowDuration), 2);
    Add(offsetof(R, minOffsetFromMaster), 8);
    Add(offsetof(R, minOffsetTimestamp) + offsetof(PtpTimestamp, nanosecondsField), 4);
    Add(offsetof(R, maxOffsetFromMaster), 8);
    Add(offsetof(R, maxOffsetTimestamp) + offsetof(PtpTimestamp, nanosecondsField), 4);
}
} // namespace

quorvHostFields::quorvHostFields(std::initializer_list<quorvHostField> fields)
{
    for (const quorvHostField& field : fields)
        if (m_count < CAPACITY)
            m_fields[m_count++] = field;
}

bool quorvHostFields::Add(uint64_t offset, uint32_t width, uint32_t length)
{
    if (offset + width > length || m_count == CAPACITY)
        return false;
    m_fields[m_count++] = {uint32_t(offset), width};
    return true;
}

quorvFieldOrder quorvHostFields::OrderOf(uint64_t offset, uint32_t width) const
{
    const uint64_t end = offset + width;
    for (const quorvHostField& field : *this)
    {
        if (field.offset + uint64_t(field.width) <= offset || end <= field.offset)
            continue;
        return field.offset == offset && field.width == width ? quorvFieldOrder::HOST
                                                              : quorvFieldOrder::MIXED;
    }
    return quorvFieldOrder::WIRE;
}

quorvHostFields TlvHostFields(uint16_t tlvType, const uint8_t* value, uint32_t length, bool valueInHostOrder)
{
    if (!value)
        return {};
    TlvLayout layout(value, length, valueInHostOrder);
    switch (tlvType)
    {
    case QUORV_TLV_MANAGEMENT:
        layout.Management();
        break;
    case QUORV_TLV_ORGANIZATION_EXTENSION:
        layout.Organization();
        break;
    case QUORV_TLV_REQUEST_UNICAST:
    case QUORV_TLV_GRANT_UNICAST:
        layout.Add(2, 4); // durationField
        break;
    case QUORV_TLV_ALTERNATE_TIME_OFFSET:
        layout.Add(1, 4); // currentOffset
        layout.Add(5, 4); // jumpSeconds
        break;
    case QUORV_TLV_AUTHENTICATION:
        layout.Add(2, 4); // keyId
        break;
    case QUORV_TLV_MONITORING_RESPONSE:
        layout.MonitoringResponse();
        break;
    case QUORV_TLV_MTIE_RESPONSE:
        layout.MtieResponse();
        break;
    default:
        break;
    }
    return layout.m_fields;
}

// The records. Members not named here stay as on the wire.

const quorvHostFields& EthernetHeader::HostFields()
{
    static const quorvHostFields fields = {QUORV_ETHERNET_HEADER_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& VlanTag::HostFields()
{
    static const quorvHostFields fields = {QUORV_VLAN_TAG_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& HsrTag::HostFields()
{
    static const quorvHostFields fields = {QUORV_HSR_TAG_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& Ipv4Header::HostFields()
{
    static const quorvHostFields fields = {QUORV_IPV4_HEADER_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& Ipv6Header::HostFields()
{
    static const quorvHostFields fields = {QUORV_IPV6_HEADER_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& UdpHeader::HostFields()
{
    static const quorvHostFields fields = {QUORV_UDP_HEADER_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpPortIdentity::HostFields()
{
    static const quorvHostFields fields = {QUORV_PORT_IDENTITY_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpTimestamp::HostFields()
{
    static const quorvHostFields fields = {QUORV_TIMESTAMP_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpHeader::HostFields()
{
    static const quorvHostFields fields = {QUORV_PTP_HEADER_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpAnnounceBody::HostFields()
{
    static const quorvHostFields fields = {QUORV_ANNOUNCE_BODY_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpManagementBody::HostFields()
{
    static const quorvHostFields fields = {QUORV_MANAGEMENT_BODY_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpV1Header::HostFields()
{
    static const quorvHostFields fields = {QUORV_V1_HEADER_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpV1SyncBody::HostFields()
{
    static const quorvHostFields fields = {QUORV_V1_SYNC_BODY_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpV1FollowUpBody::HostFields()
{
    static const quorvHostFields fields = {QUORV_V1_FOLLOW_UP_BODY_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}

const quorvHostFields& PtpV1DelayRespBody::HostFields()
{
    static const quorvHostFields fields = {QUORV_V1_DELAY_RESP_BODY_FIELDS(QUORV_LISTED_FIELD)};
    return fields;
}
