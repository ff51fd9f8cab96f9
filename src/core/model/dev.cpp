#include "core/model/dev.h"

#include "core/base/clock.h"
#include "core/store/capture_time.h"
#include "core/texts/formatters.h"
#include "core/store/msg.h"
#include "core/capture/pcap_intf.h"
#include "core/wire/dissect.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_devices.h"
#include "core/settings/prefs_oui.h"
#include "core/base/types.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The time of a device's last activity only has to be good to the second (inactive devices are
// deleted after 15 s or more), and it is taken for every own frame: the reading of the capture
// thread's current run of frames serves, or else the coarse clock, which answers without asking
// the hardware.
int64_t ActivityMilliseconds()
{
    return ClockRunMilliseconds();
}

// The whole second of a time in milliseconds, as the rate records compare them; -1 outside the
// range a 32-bit second count holds.
int64_t WholeSecond(int64_t milliseconds)
{
    if (milliseconds < 0)
        return -1;
    const int64_t second = milliseconds / 1000;
    return second > 2147483646 ? -1 : second;
}

void ResetRate(int64_t& time, uint32_t& count, double& interval, wxString* text)
{
    time = 0;
    count = 0;
    interval = 0;
    if (text)
        text->clear();
}

void CountRate(const int64_t* now, int64_t& time, uint32_t& count, double& interval, wxString* text)
{
    if (!now)
    {
        ResetRate(time, count, interval, text);
        return;
    }
    if (WholeSecond(time) == WholeSecond(*now))
        ++count;
    else
    {
        interval = FormatMessageRate(count, &time, now, text);
        count = 1;
    }
    time = *now;
}

// Version 1 clocks name their time source with four characters ("GPS" is padded with a zero).
bool ClockIdentifierIs(const char (&identifier)[4], const char* name)
{
    const size_t length = strnlen(identifier, sizeof(identifier));
    if (length != strlen(name))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = identifier[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != name[i])
            return false;
    }
    return true;
}
} // namespace

double FormatMessageRate(uint32_t count, const int64_t* last, const int64_t* now, wxString* text)
{
    if (text)
        text->clear();
    if (count >= 2)
    {
        // Rates are shown as the nearest power of two messages per second; the exponent stays
        // within what the text's 32-bit number holds.
        const double exponent = std::min(std::round(std::log2(double(count))), 31.0);
        const uint32_t rate = uint32_t(1) << uint32_t(exponent);
        if (text)
            *text = wxString::Format("%u/s", (unsigned int)rate);
        return 1.0 / rate;
    }
    if (count == 1)
    {
        const int64_t elapsed = last && now ? *now - *last : 0;
        // One message in a second means at least one second between messages, even when the
        // next one came early in the following second or the clock went back.
        const int64_t seconds = std::max<int64_t>(1, std::llround(double(elapsed) / 1000.0));
        if (text)
        {
            if (seconds == 1)
                *text = "1/s";
            else
                *text =
                    wxString::Format("1/%us", (unsigned int)uint32_t(std::min<int64_t>(seconds, UINT32_MAX)));
        }
        return double(seconds);
    }
    return 0;
}

quorvDev::quorvDev(wxMutex* lock, const PtpPortIdentity& portIdentity, quorvMsg* message, bool isSender)
    : quorvLastSeenClass(QUORV_CLASS_DEV, lock), m_portIdentity(portIdentity), m_address("unknown")
{
    quorvLocker locker(m_lock);
    // Without settings of its own the device is named after the vendor of its clock identity's
    // OUI (its first three bytes).
    if (!ApplySettings(portIdentity))
    {
        if (const quorvPrefsOui* vendor = FindVendorByMac(m_portIdentity.clockIdentity))
        {
            quorvLocker vendorLocker(vendor->GetLock());
            m_vendorName = vendor->m_vendor;
        }
    }

    m_isSender = isSender;
    if (message)
    {
        const quorvFrameRecords records = FrameRecordsOf(*message);
        m_version = message->GetVersion();
        m_protocol = message->m_protocol;
        if (m_version == 2 && message->GetPtpHeader())
            m_transportSpecific = uint8_t(message->GetPtpHeader()->majorSdoIdMessageType >> 4);
        if (isSender)
        {
            m_interface = message->m_intf;
            if (m_interface)
                m_interface->AddRef();
            m_interfaceHold = 100;
            SetAddressFrom(message, records);
        }
        TakeTrafficFields(message, records);
    }

    m_lastActivity = ClockNowMilliseconds();
    SetLastSeen(message ? &message->m_captureTime : nullptr);
    SetState(QUORV_STATE_UNKNOWN);
}

quorvDev::quorvDev(quorvDev* port)
    : quorvLastSeenClass(QUORV_CLASS_DEV, port ? port->GetLock() : nullptr), m_address("unknown")
{
    quorvLocker locker(m_lock);
    if (port)
        memcpy(m_portIdentity.clockIdentity, port->m_portIdentity.clockIdentity,
               sizeof(m_portIdentity.clockIdentity));
    m_portIdentity.portNumber = QUORV_CLOCK_ENTRY_PORT;
    m_type = QUORV_TYPE_BOUNDARY_CLOCK;
    if (!ApplySettings(m_portIdentity) && port)
        m_vendorName = port->m_vendorName;

    m_lastActivity = ClockNowMilliseconds();
    const int64_t seen = port ? port->GetLastSeen() : m_lastActivity;
    quorvCaptureTime time;
    time.seconds = WholeSecond(seen);
    time.microseconds = (((seen % 1000) + 1000) % 1000) * 1000;
    SetLastSeen(&time);
    SetState(QUORV_STATE_UNKNOWN);
}

quorvDev::~quorvDev()
{
    quorvLocker locker(m_lock);
    quorvReleaseAndClear(m_interface);
    ClearLinks();
}

bool quorvDev::ApplySettings(const PtpPortIdentity& identity)
{
    const quorvPrefsDev* settings = FindDevicePrefs(identity);
    if (!settings)
        return false;
    quorvLocker settingsLocker(settings->GetLock());
    m_vendorName = settings->m_vendorName;
    m_deviceName = settings->m_deviceName;
    m_managementAddress = settings->m_managementAddress;
    m_imageFile = settings->m_imageFile;
    m_backgroundColour = settings->m_backgroundColour;
    m_textColour = settings->m_textColour;
    m_illegalMasterCheck = settings->m_illegalMasterCheck;
    if (settings->m_deviceType != QUORV_TYPE_UNKNOWN)
    {
        m_type = settings->m_deviceType;
        m_typeHandSet = true;
    }
    return true;
}

namespace
{
// Whether source, a device's m_addressSource, was made from the address of that transport. The
// bytes after a shorter address stay zero, so the transport and the address settle it. The length
// is a constant, so that the comparison is made in place rather than by a call.
template <size_t length> bool IsSource(const uint8_t* source, uint8_t protocol, const uint8_t* address)
{
    return source[0] == protocol && memcmp(source + 1, address, length) == 0;
}
} // namespace

[[gnu::always_inline]] inline void quorvDev::SetAddressFrom(const quorvMsg* message,
                                                            const quorvFrameRecords& records)
{
    // Every own frame comes here, and making the text costs more than the rest of the frame's
    // update: it is made again only when the address changed. The bytes are compared where the
    // message has them; a copy is made only for a change.
    const uint8_t protocol = uint8_t(message->m_protocol);
    const uint8_t* address;
    size_t length;
    const Ipv4Header* ipv4 = nullptr;
    const Ipv6Header* ipv6 = nullptr;
    const EthernetHeader* ethernet = nullptr;
    switch (message->m_protocol)
    {
    case QUORV_PROTOCOL_IPV4:
        if (!(ipv4 = records.ipv4))
            return;
        address = reinterpret_cast<const uint8_t*>(&ipv4->sourceAddress);
        length = sizeof(ipv4->sourceAddress);
        if (IsSource<sizeof(ipv4->sourceAddress)>(m_addressSource, protocol, address))
            return;
        break;
    case QUORV_PROTOCOL_IPV6:
        if (!(ipv6 = records.ipv6))
            return;
        address = ipv6->sourceAddress;
        length = sizeof(ipv6->sourceAddress);
        if (IsSource<sizeof(ipv6->sourceAddress)>(m_addressSource, protocol, address))
            return;
        break;
    case QUORV_PROTOCOL_IEEE8023:
        if (!(ethernet = records.ethernet))
            return;
        address = ethernet->source;
        length = sizeof(ethernet->source);
        if (IsSource<sizeof(ethernet->source)>(m_addressSource, protocol, address))
            return;
        break;
    default:
        return;
    }
    memset(m_addressSource, 0, sizeof(m_addressSource));
    m_addressSource[0] = protocol;
    memcpy(m_addressSource + 1, address, length);
    if (ipv4)
        m_address = Ipv4AddressToText(ipv4->sourceAddress);
    else if (ipv6)
        m_address = Ipv6AddressToText(ipv6->sourceAddress);
    else
        m_address = MacAddressToText(ethernet->source);
}

[[gnu::always_inline]] inline void quorvDev::TakeTrafficFields(const quorvMsg* message,
                                                               const quorvFrameRecords& records)
{
    const PtpHeader* header = records.ptpHeader;
    switch (message->m_messageType)
    {
    case QUORV_MSG_DELAY_REQ:
    case QUORV_MSG_DELAY_RESP:
        m_delayMechanism = QUORV_DELAY_E2E;
        break;
    case QUORV_MSG_PDELAY_REQ:
    case QUORV_MSG_PDELAY_RESP:
    case QUORV_MSG_PDELAY_RESP_FOLLOW_UP:
        m_delayMechanism = QUORV_DELAY_P2P;
        break;
    default:
        break;
    }
    // A Monitor talks to every domain and belongs to none.
    if (m_type != QUORV_TYPE_MONITOR)
    {
        // The message's GetSdoIdUnlocked and GetDomainUnlocked, with the header found once: this
        // runs for every frame.
        if (header)
        {
            m_sdoId = message->m_ptpV1HeaderAt || header->version <= 2
                          ? 0
                          : int16_t(((header->majorSdoIdMessageType >> 4) << 8) | header->minorSdoId);
            m_domain = header->domainNumber;
        }
        else
        {
            m_sdoId = 0;
            m_domain = int16_t(message->GetDomainUnlocked() & 0xFF);
        }
    }
    const VlanTag* vlan = records.vlan;
    m_vlanId = vlan ? int16_t(vlan->tci & 0x0FFF) : -1;
}

void quorvDev::UpdateFromMessage(quorvMsg* message, bool isSender)
{
    quorvLocker locker(m_lock);
    UpdateFromMessageUnlocked(message, isSender);
}

void quorvDev::UpdateFromMessageUnlocked(quorvMsg* message, bool isSender)
{
    if (!message)
        return;
    UpdateFromMessageUnlocked(message, isSender, FrameRecordsOf(*message));
}

namespace
{
// The message's version by GetVersionUnlocked's rule.
[[gnu::always_inline]] inline int32_t VersionOf(const quorvMsg* message, const quorvFrameRecords& records)
{
    return message->m_ptpV1HeaderAt || !records.ptpHeader ? 1 : records.ptpHeader->version;
}
} // namespace

void quorvDev::UpdateFromNamingMessage(quorvMsg* message, const quorvFrameRecords& records)
{
    SetLastSeenUnlocked(message->m_captureTime);
    // A device that has sent frames keeps its own version and transport when others name it.
    if (!m_isSender)
    {
        m_version = VersionOf(message, records);
        m_protocol = message->m_protocol;
    }
    TakeTrafficFields(message, records);
}

void quorvDev::UpdateFromOwnMessage(quorvMsg* message, const quorvFrameRecords& records)
{
    SetLastSeenUnlocked(message->m_captureTime);
    const PtpHeader* header = records.ptpHeader;
    const int32_t version = VersionOf(message, records);
    m_isSender = true;
    m_version = version;
    m_protocol = message->m_protocol;

    int32_t portNumber = -1;
    if (const PtpV1Header* v1 = records.ptpV1Header)
    {
        portNumber = v1->sourcePortId;
        m_transportSpecific = 0;
    }
    else if (header)
    {
        portNumber = header->sourcePortIdentity.portNumber;
        if (m_version == 2)
            m_transportSpecific = uint8_t(header->majorSdoIdMessageType >> 4);
    }
    if (portNumber >= 0 && portNumber != QUORV_CLOCK_ENTRY_PORT && portNumber != QUORV_ALL_PORTS &&
        m_portIdentity.portNumber != QUORV_CLOCK_ENTRY_PORT)
        m_portIdentity.portNumber = uint16_t(portNumber);

    // A device whose frames show up on a second interface (a mirrored port, a bridge) stays
    // on its first one until the other has carried 101 of its frames in a row.
    if (message->m_intf == m_interface)
        m_interfaceHold = 100;
    else if (m_interfaceHold < 1)
    {
        quorvReleaseAndClear(m_interface);
        m_interface = message->m_intf;
        if (m_interface)
            m_interface->AddRef();
        m_interfaceHold = 100;
        m_multipleInterfaces = false;
    }
    else
    {
        m_multipleInterfaces = true;
        --m_interfaceHold;
    }

    SetAddressFrom(message, records);
    m_lastActivity = ActivityMilliseconds();
    TakeTrafficFields(message, records);
}

void quorvDev::SetAnnounceData(const PtpAnnounceBody& announce)
{
    quorvLocker locker(m_lock);
    // Master links come from traffic and may loop back; each device takes the data once.
    std::vector<quorvDev*> visited;
    PtpAnnounceBody passed = announce;
    quorvDev* device = this;
    while (device)
    {
        quorvLocker deviceLocker(device->m_lock);
        visited.push_back(device);
        device->m_hasAnnounceData = true;
        device->m_announceData = passed;

        quorvDev* master = device->m_master;
        if (!master || std::find(visited.begin(), visited.end(), master) != visited.end())
            break;
        // A port hands the data to its clock entry as it is; one step towards the grandmaster
        // is counted between clocks. A chain longer than the steps announced (links learned
        // from traffic can be stale) ends at 0, not at 65535 steps.
        if (!device->m_clock)
        {
            if (master->GetType() == QUORV_TYPE_GRANDMASTER)
                passed.stepsRemoved = 0;
            else if (passed.stepsRemoved > 0)
                --passed.stepsRemoved;
        }
        device = master;
    }
}

PtpAnnounceBody AnnounceFromV1(const PtpV1SyncBody& body)
{
    PtpAnnounceBody announce;
    memset(&announce, 0, sizeof(announce));
    announce.currentUtcOffset = body.currentUtcOffset;
    announce.grandmasterPriority1 = 128;

    switch (body.localClockStratum)
    {
    case 0:
        announce.grandmasterClockQuality.clockClass = 6;
        break;
    case 1:
        announce.grandmasterClockQuality.clockClass = 9;
        break;
    case 2:
        announce.grandmasterClockQuality.clockClass = 10;
        break;
    case 3:
        announce.grandmasterClockQuality.clockClass = 248;
        break;
    case 4:
        announce.grandmasterClockQuality.clockClass = 251;
        break;
    default:
        announce.grandmasterClockQuality.clockClass = 255;
        break;
    }

    struct Source
    {
        const char* identifier;
        uint8_t clockAccuracy;
        uint8_t timeSource;
    };
    static const Source sources[] = {
        {"ATOM", 0x22, 0x10}, {"GPS", 0x22, 0x20},  {"NTP", 0x2F, 0x50},
        {"HAND", 0x30, 0x60}, {"INIT", 0xFD, 0x90},
    };
    announce.grandmasterClockQuality.clockAccuracy = 0xFE;
    announce.timeSource = 0xA0;
    for (const Source& source : sources)
        if (ClockIdentifierIs(body.localClockIdentifier, source.identifier))
        {
            announce.grandmasterClockQuality.clockAccuracy = source.clockAccuracy;
            announce.timeSource = source.timeSource;
            break;
        }

    announce.grandmasterClockQuality.offsetScaledLogVariance = uint16_t(body.localClockVariance);
    announce.grandmasterPriority2 = body.grandmasterIsBoundaryClock ? 127 : 128;
    // An Ethernet UUID becomes an EUI-64 clock identity.
    if (body.grandmasterCommunicationTechnology == 1)
    {
        const uint8_t* uuid = body.grandmasterClockUuid;
        const uint8_t identity[8] = {uuid[0], uuid[1], uuid[2], 0xFF, 0xFE, uuid[3], uuid[4], uuid[5]};
        memcpy(announce.grandmasterIdentity, identity, sizeof(identity));
    }
    announce.stepsRemoved = body.localStepsRemoved;
    return announce;
}

void quorvDev::SetFlagsFromV1(const uint8_t flags[2])
{
    quorvLocker locker(m_lock);
    const auto assign = [](uint8_t& octet, uint8_t bit, bool on)
    { octet = on ? uint8_t(octet | bit) : uint8_t(octet & ~bit); };
    assign(m_flagField[1], 0x01, flags[1] & 0x01); // LI_61 -> leap61
    assign(m_flagField[1], 0x02, flags[1] & 0x02); // LI_59 -> leap59
    assign(m_flagField[0], 0x02, flags[1] & 0x08); // ASSIST -> twoStep
}

void quorvDev::SetOriginTimestamp(const PtpTimestamp& timestamp)
{
    quorvLocker locker(m_lock);
    m_originTimestamp = timestamp;
}

void quorvDev::SetOriginTimestampFromV1(const PtpV1Timestamp& timestamp)
{
    quorvLocker locker(m_lock);
    const uint64_t seconds = timestamp.seconds;
    for (int i = 0; i < 6; ++i)
        m_originTimestamp.secondsField[i] = uint8_t(seconds >> (8 * (5 - i)));
    m_originTimestamp.nanosecondsField = uint32_t(timestamp.nanoseconds);
}

void quorvDev::SetMaster(quorvDev* master)
{
    quorvLocker locker(m_lock);
    SetMasterUnlocked(master);
}

void quorvDev::ChangeMasterUnlocked(quorvDev* master)
{
    if (m_clock)
    {
        m_clock->SetMasterUnlocked(master);
        return;
    }
    // A device is not its own master, nor is a clock entry the master of its own ports.
    if (master == this || (master && master->m_clock == this))
        return;
    if (master == m_master)
    {
        if (m_masterConfirmations <= 3)
            ++m_masterConfirmations;
        return;
    }
    if (master)
        master->AddRef();
    quorvDev* previous = m_master;
    m_master = master;
    m_masterConfirmations = 1;
    if (previous)
        previous->Release();
}

quorvDev* quorvDev::GetMaster() const
{
    quorvLocker locker(m_lock);
    return GetMasterUnlocked();
}

void quorvDev::AttachToClock(quorvDev* clock)
{
    quorvLocker locker(m_lock);
    if (m_clock || !clock || clock == this || IsClockEntry() || !clock->IsClockEntry())
        return;
    const int32_t clockType = clock->GetType();
    if (clockType == QUORV_TYPE_BOUNDARY_CLOCK || clockType == QUORV_TYPE_TRANSPARENT_CLOCK)
        m_type = clockType;
    if (m_master)
        clock->SetMaster(m_master);
    SetMaster(clock);
    {
        quorvLocker clockLocker(clock->m_lock);
        for (int32_t i = 0; i < QUORV_DEV_MESSAGE_TYPES; ++i)
            clock->m_messageCount[i] += m_messageCount[i];
    }
    clock->AddRef();
    m_clock = clock;
}

void quorvDev::ClearLinks()
{
    quorvLocker locker(m_lock);
    DropMaster();
    quorvReleaseAndClear(m_clock);
}

void quorvDev::DropMaster()
{
    quorvLocker locker(m_lock);
    quorvReleaseAndClear(m_master);
    m_masterConfirmations = 0;
}

void quorvDev::SetDetectedType(int32_t type)
{
    quorvLocker locker(m_lock);
    SetDetectedTypeUnlocked(type);
}

void quorvDev::SetDetectedTypeUnlocked(int32_t type)
{
    if (m_typeHandSet)
        return;
    if (!m_clock)
        m_type = type;
    else
    {
        m_clock->SetDetectedTypeUnlocked(type);
        if (type == QUORV_TYPE_BOUNDARY_CLOCK || type == QUORV_TYPE_TRANSPARENT_CLOCK)
            m_type = type;
    }
    // Transparent clocks, slaves, monitors and unknown devices announce no grandmaster.
    if (m_type == QUORV_TYPE_TRANSPARENT_CLOCK || m_type == QUORV_TYPE_SLAVE ||
        m_type == QUORV_TYPE_MONITOR || m_type == QUORV_TYPE_UNKNOWN)
        ForgetAnnounceData();
    if (m_type == QUORV_TYPE_MONITOR)
    {
        m_sdoId = -1;
        m_domain = -1;
    }
}

void quorvDev::SetType(int32_t type)
{
    quorvLocker locker(m_lock);
    if (type == QUORV_TYPE_UNKNOWN)
        return;
    if (m_clock)
        m_clock->SetType(type);
    m_type = type;
    if (type == QUORV_TYPE_MONITOR)
    {
        m_sdoId = -1;
        m_domain = -1;
    }
    m_typeHandSet = true;
}

void quorvDev::ClearTypeHandSet()
{
    quorvLocker locker(m_lock);
    m_typeHandSet = false;
    if (m_clock)
    {
        quorvLocker clockLocker(m_clock->m_lock);
        m_clock->m_typeHandSet = false;
    }
}

void quorvDev::SetState(int32_t state)
{
    quorvLocker locker(m_lock);
    m_state = state;
    switch (state)
    {
    case QUORV_STATE_UNKNOWN:
    case QUORV_STATE_PASSIVE:
        ResetRates();
        break;
    case QUORV_STATE_SLAVE:
    case QUORV_STATE_ACTIVE:
        ForgetAnnounceData();
        break;
    case QUORV_STATE_TEMPORARILY_DISABLED:
    case QUORV_STATE_PERMANENTLY_DISABLED:
        ResetRates();
        ForgetAnnounceData();
        break;
    default:
        break;
    }
}

void quorvDev::ForgetAnnounceData()
{
    // Nothing but SetAnnounceData fills the data, and it sets the flag with it: without the flag
    // the data are zero already. A slave's every Delay_Req comes here.
    if (!m_hasAnnounceData)
        return;
    m_hasAnnounceData = false;
    memset(&m_announceData, 0, sizeof(m_announceData));
}

void quorvDev::ResetRates()
{
    UpdateAnnounceRate(nullptr);
    UpdateSyncRate(nullptr);
    UpdateDelayReqRate(nullptr);
    UpdateManagementRate(nullptr);
}

void quorvDev::UpdateAnnounceRate(const int64_t* now)
{
    quorvLocker locker(m_lock);
    CountRate(now, m_announceTime, m_announceCount, m_announceInterval, &m_announceRateText);
}

void quorvDev::UpdateSyncRate(const int64_t* now)
{
    quorvLocker locker(m_lock);
    CountRate(now, m_syncTime, m_syncCount, m_syncInterval, &m_syncRateText);
}

void quorvDev::UpdateDelayReqRate(const int64_t* now)
{
    quorvLocker locker(m_lock);
    CountRate(now, m_delayReqTime, m_delayReqCount, m_delayReqInterval, &m_delayReqRateText);
}

void quorvDev::UpdateManagementRate(const int64_t* now)
{
    quorvLocker locker(m_lock);
    CountRate(now, m_managementTime, m_managementCount, m_managementInterval, nullptr);
}

uint64_t quorvDev::GetMessageCount(int32_t index) const
{
    quorvLocker locker(m_lock);
    if (index < 0 || index >= QUORV_DEV_MESSAGE_TYPES)
        return 0;
    return m_messageCount[index];
}

PtpPortIdentity* quorvDev::GetPortIdentity()
{
    quorvLocker locker(m_lock);
    return &m_portIdentity;
}

bool quorvDev::IsClockEntry() const
{
    quorvLocker locker(m_lock);
    return m_portIdentity.portNumber == QUORV_CLOCK_ENTRY_PORT;
}
