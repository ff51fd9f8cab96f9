// Profile detection, the leap-second countdown and the illegal-master switch of a device.
#include "core/model/dev.h"

#include "core/wire/byteorder.h"
#include "core/wire/field_view.h"
#include "core/wire/organizations.h"
#include "core/capture/capture.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/base/types.h"

#include <cstring>

namespace
{
// Which organization extension TLV a value begins with; a value too short to hold the
// organizationId and subtype matches nothing: nothing beyond its lengthField is read.
quorvOrganizationTlv OrganizationOf(uint16_t tlvType, const quorvFieldView& value)
{
    const uint8_t* header = value.Bytes(0, ORGANIZATION_HEADER_SIZE);
    if (tlvType != QUORV_TLV_ORGANIZATION_EXTENSION || !header)
        return quorvOrganizationTlv::NONE;
    return FindOrganizationTlv(header, ORGANIZATION_HEADER_SIZE);
}

// The power-profile version of the first C37.238 TLV with a subtype naming one, or 0.
int32_t PowerProfileOf(const quorvMsg* announce)
{
    int32_t profile = QUORV_PROFILE_CUSTOM;
    if (!announce)
        return profile;
    announce->ForEachTlv(
        [&profile](uint16_t tlvType, const quorvFieldView& value)
        {
            const quorvOrganizationTlv organization = OrganizationOf(tlvType, value);
            if (organization == quorvOrganizationTlv::C37_238_2011)
                profile = QUORV_PROFILE_C37_238_2011;
            else if (organization == quorvOrganizationTlv::C37_238_2017)
                profile = QUORV_PROFILE_C37_238_2017;
            return profile == QUORV_PROFILE_CUSTOM;
        });
    return profile;
}

// Any SMPTE organization extension TLV, whatever its subtype.
bool CarriesSmpteTlv(const quorvMsg* management)
{
    bool found = false;
    if (!management)
        return found;
    management->ForEachTlv(
        [&found](uint16_t tlvType, const quorvFieldView& value)
        {
            const uint8_t* header = value.Bytes(0, ORGANIZATION_HEADER_SIZE);
            found = tlvType == QUORV_TLV_ORGANIZATION_EXTENSION &&
                    HasOrganizationIdOf(header, header ? ORGANIZATION_HEADER_SIZE : 0,
                                        quorvOrganizationTlv::SMPTE_SYNCHRONIZATION);
            return !found;
        });
    return found;
}

// Exclusive on both ends, so a NaN interval and an unmeasured one (0) fail.
bool Between(double low, double value, double high)
{
    return low < value && value < high;
}

bool InDomains(uint16_t domain, uint16_t first, uint16_t last)
{
    return first <= domain && domain <= last;
}

bool IsUnicast(const quorvMsg* message)
{
    return message->GetPtpHeader() && !message->GetPtpV1Header() &&
           (message->GetPtpHeader()->flagField[0] & 0x04);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back; pure integer
// arithmetic (H. Hinnant's civil-day algorithms), so the local time zone plays no part.
int64_t DaysFromCivil(int64_t year, uint32_t month, uint32_t day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const uint32_t yearOfEra = uint32_t(year - era * 400);
    const uint32_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const uint32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + int64_t(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, uint32_t& month)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const uint32_t dayOfEra = uint32_t(days - era * 146097);
    const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = int64_t(yearOfEra) + era * 400 + (month <= 2);
}

int64_t FloorDiv(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}
} // namespace

bool IsRecentTrafficUnicast(const quorvMsgList* store)
{
    if (!store)
        return true;
    quorvLocker locker(store->GetLock());
    const size_t size = store->m_messages.size();
    for (size_t i = size > 3 ? size - 3 : 0; i < size; ++i)
    {
        const quorvMsg* message = store->m_messages[i];
        if (!message || !IsUnicast(message))
            return false;
    }
    return true;
}

bool IsRecentTrafficUnicast()
{
    PcapLockMessageList();
    const bool unicast = IsRecentTrafficUnicast(PcapGetMessageList());
    PcapUnlockMessageList();
    return unicast;
}

void quorvDev::DetectProfile()
{
    // The store is only safe to use while its lock is held: the capture may end meanwhile. The
    // lock is the model lock, which the detection takes anyway.
    PcapLockMessageList();
    DetectProfile(PcapGetMessageList());
    PcapUnlockMessageList();
}

void quorvDev::DetectProfile(quorvMsgList* store)
{
    // References keep the two messages alive should the store drop them meanwhile.
    quorvMsg* announce = nullptr;
    quorvMsg* management = nullptr;
    if (store)
    {
        quorvLocker storeLocker(store->GetLock());
        announce = store->FindLatest(QUORV_MSG_ANNOUNCE, this);
        management = store->FindLatest(QUORV_MSG_MANAGEMENT, this);
        if (announce)
            announce->AddRef();
        if (management)
            management->AddRef();
    }

    {
        quorvLocker locker(m_lock);
        int32_t profile = QUORV_PROFILE_CUSTOM;
        // Taken unsigned, so that the -1 of a device without a domain lies in no range.
        const uint16_t domain = uint16_t(m_domain);
        const double ai = m_announceInterval;
        const double si = m_syncInterval;
        bool decide = true;
        switch (m_state)
        {
        case QUORV_STATE_MASTER_INFERRED:
        case QUORV_STATE_ACTIVE:
        case QUORV_STATE_PASSIVE:
        case QUORV_STATE_TEMPORARILY_DISABLED:
        case QUORV_STATE_PERMANENTLY_DISABLED:
            decide = false;
            break;
        case QUORV_STATE_SLAVE:
            // A slave follows whatever profile its master runs.
            if (const quorvDev* master = GetMaster())
                profile = master->m_profile;
            decide = false;
            break;
        default:
            break;
        }

        if (decide)
        {
            const bool unicast = m_version != 1 && IsRecentTrafficUnicast(store);
            if (unicast)
            {
                if (InDomains(domain, 4, 23) && Between(1, ai, 4) && Between(0.03125, si, 0.125))
                    profile = QUORV_PROFILE_G8265_1;
                else if (InDomains(domain, 44, 63) && Between(0.0625, ai, 2) && si < 2)
                    profile = QUORV_PROFILE_G8275_2;
            }
            else if (m_protocol == QUORV_PROTOCOL_IEEE8023)
            {
                if (m_delayMechanism == QUORV_DELAY_UNKNOWN || m_delayMechanism == QUORV_DELAY_P2P)
                {
                    if (domain == 0 && m_transportSpecific == 1)
                        profile = QUORV_PROFILE_802_1AS;
                    else
                        profile = PowerProfileOf(announce);
                }
                if (profile == QUORV_PROFILE_CUSTOM &&
                    (m_delayMechanism == QUORV_DELAY_UNKNOWN || m_delayMechanism == QUORV_DELAY_E2E) &&
                    InDomains(domain, 24, 43) && Between(0.0625, ai, 0.25) && Between(0.03125, si, 0.125))
                    profile = QUORV_PROFILE_G8275_1;
            }
            else if (CarriesSmpteTlv(management) ||
                     (domain == 127 && Between(0.125, ai, 0.5) && Between(0.0625, si, 0.25)))
                profile = QUORV_PROFILE_ST2059_2;
        }
        m_profile = profile;
    }

    quorvReleaseAndClear(announce);
    quorvReleaseAndClear(management);
}

int64_t quorvDev::GetTimeToLeapSecond() const
{
    quorvLocker locker(m_lock);
    const uint8_t leapFlags = m_flagField[1] & 0x03; // leap61, leap59
    if (!leapFlags)
        return 0;

    // The seconds are unsigned on the wire; with 48 bits and a 16-bit offset no value leaves the
    // range the calendar arithmetic below handles.
    int64_t origin = ReadInt48(m_originTimestamp.secondsField) & 0xFFFFFFFFFFFFLL;
    if (m_hasAnnounceData && (m_flagField[1] & 0x04)) // currentUtcOffsetValid
        origin -= int64_t(uint16_t(m_announceData.currentUtcOffset));

    int64_t year = 0;
    uint32_t month = 0;
    CivilFromDays(FloorDiv(origin, 86400), year, month);
    uint32_t targetMonth;
    if (month <= 3)
        targetMonth = 4;
    else if (month <= 6)
        targetMonth = 7;
    else if (month <= 8)
        targetMonth = 9;
    else
    {
        targetMonth = 1;
        ++year;
    }
    const int64_t target = DaysFromCivil(year, targetMonth, 1) * 86400;
    return (target - origin) * 1000;
}

bool quorvDev::IsIllegalMasterCheckOn() const
{
    quorvLocker locker(m_lock);
    // Under G.8275.1 any port may become master, and unicast masters are granted per slave
    // rather than elected: a foreign master is no fault there.
    if (m_profile == QUORV_PROFILE_G8275_1 || (m_flagField[0] & 0x04))
        return false;
    return m_illegalMasterCheck;
}
