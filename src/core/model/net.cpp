#include "core/model/net.h"

#include "core/store/capture_time.h"
#include "core/model/dev.h"
#include "core/base/ids.h"
#include "core/store/msg.h"

#include <algorithm>
#include <cstring>

wxDEFINE_EVENT(quorvEVT_NETWORK, quorvNetEvent);

namespace
{
constexpr int32_t DUPLICATE_EVALUATIONS = 10;

int CompareUnsigned(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareBytes(const uint8_t* a, const uint8_t* b, size_t length)
{
    const int order = memcmp(a, b, length);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Negative when m is the better master: at the first field that differs the smaller value wins.
// The announce data is in host order, so the 16-bit fields compare as numbers.
int CompareMasters(const quorvDev& m, const quorvDev& b)
{
    const PtpAnnounceBody& x = m.m_announceData;
    const PtpAnnounceBody& y = b.m_announceData;
    if (int order = CompareUnsigned(x.grandmasterPriority1, y.grandmasterPriority1))
        return order;
    if (int order =
            CompareUnsigned(x.grandmasterClockQuality.clockClass, y.grandmasterClockQuality.clockClass))
        return order;
    if (int order =
            CompareUnsigned(x.grandmasterClockQuality.clockAccuracy, y.grandmasterClockQuality.clockAccuracy))
        return order;
    if (int order = CompareUnsigned(x.grandmasterClockQuality.offsetScaledLogVariance,
                                    y.grandmasterClockQuality.offsetScaledLogVariance))
        return order;
    if (int order = CompareUnsigned(x.grandmasterPriority2, y.grandmasterPriority2))
        return order;
    if (int order = CompareBytes(x.grandmasterIdentity, y.grandmasterIdentity, sizeof(x.grandmasterIdentity)))
        return order;
    if (int order = CompareUnsigned(x.stepsRemoved, y.stepsRemoved))
        return order;
    return CompareBytes(m.m_portIdentity.clockIdentity, b.m_portIdentity.clockIdentity,
                        sizeof(m.m_portIdentity.clockIdentity));
}

// The grandmaster's quality as announced; its identity, UTC offset and time source are not part
// of it.
bool QualityDiffers(const PtpAnnounceBody& a, const PtpAnnounceBody& b)
{
    return a.grandmasterPriority1 != b.grandmasterPriority1 ||
           a.grandmasterClockQuality.clockClass != b.grandmasterClockQuality.clockClass ||
           a.grandmasterClockQuality.clockAccuracy != b.grandmasterClockQuality.clockAccuracy ||
           a.grandmasterClockQuality.offsetScaledLogVariance !=
               b.grandmasterClockQuality.offsetScaledLogVariance ||
           a.grandmasterPriority2 != b.grandmasterPriority2 || a.stepsRemoved != b.stepsRemoved;
}

void ReleaseAll(std::vector<quorvDev*>& devices)
{
    std::vector<quorvDev*> held;
    held.swap(devices);
    for (quorvDev* device : held)
        device->Release();
}

// Takes every entry of device out of devices and releases their references.
void EraseDevice(std::vector<quorvDev*>& devices, quorvDev* device)
{
    const auto first = std::remove(devices.begin(), devices.end(), device);
    const auto count = std::distance(first, devices.end());
    devices.erase(first, devices.end());
    for (auto i = count; i > 0; --i)
        device->Release();
}
} // namespace

quorvNet::quorvNet(wxMutex* lock, int32_t version, int32_t protocol, int16_t sdoId, int16_t domain,
                   int16_t vlanId, wxEvtHandler* owner)
    : quorvLastSeenClass(QUORV_CLASS_NET, lock), m_owner(owner), m_version(version), m_protocol(protocol),
      m_sdoId(sdoId), m_domain(domain), m_vlanId(vlanId)
{
    Evaluate();
}

quorvNet::~quorvNet()
{
    quorvLocker locker(m_lock);
    quorvReleaseAndClear(m_bestMaster);
    ReleaseAll(m_masters);
    ReleaseAll(m_slaves);
}

bool quorvNet::HasKey(int32_t version, int32_t protocol, int16_t sdoId, int16_t domain, int16_t vlanId) const
{
    quorvLocker locker(m_lock);
    return m_version == version && m_protocol == protocol && m_sdoId == sdoId && m_domain == domain &&
           m_vlanId == vlanId;
}

void quorvNet::Evaluate()
{
    quorvLocker locker(m_lock);
    memset(m_issueChanged, 0, sizeof(m_issueChanged));
    // Changeover and quality change are events: they hold only for the evaluation that saw them.
    m_issues[QUORV_NET_MASTER_CHANGEOVER] = 0;
    m_issues[QUORV_NET_QUALITY_CHANGED] = 0;
    uint8_t found[QUORV_NOTIF_EVENT_COUNT] = {};

    if (m_bestMaster)
    {
        const quorvDev& best = *m_bestMaster;
        if (!HasKey(best.m_version, best.m_protocol, best.m_sdoId, best.m_domain, best.m_vlanId) ||
            best.m_state != QUORV_STATE_MASTER)
        {
            quorvReleaseAndClear(m_bestMaster);
            found[QUORV_NET_MASTER_CHANGEOVER] = 1;
        }
    }
    if (m_bestMasterRemoved)
    {
        m_bestMasterRemoved = false;
        found[QUORV_NET_MASTER_CHANGEOVER] = 1;
    }
    if (!m_bestMaster && !m_masters.empty())
    {
        m_bestMaster = m_masters.front();
        m_bestMaster->AddRef();
        found[QUORV_NET_MASTER_CHANGEOVER] = 1;
    }

    // The masters are measured against the best master this evaluation started with, even when a
    // better one turns up below.
    int32_t mechanism = m_bestMaster ? m_bestMaster->m_delayMechanism : QUORV_DELAY_UNKNOWN;
    const double interval = m_bestMaster ? m_bestMaster->m_announceInterval : 0.0;
    if (m_masters.size() >= 2)
        found[QUORV_NET_MULTIPLE_MASTERS] = 1;

    for (quorvDev* master : m_masters)
    {
        if (master == m_bestMaster || !m_bestMaster)
            continue;
        // Written so that an interval that is not a number never counts as equal.
        if (!(master->m_announceInterval == interval))
            found[QUORV_NET_DIVERSE_INTERVALS] = 1;
        if (mechanism == QUORV_DELAY_UNKNOWN)
            mechanism = master->m_delayMechanism;
        if (master->m_delayMechanism != QUORV_DELAY_UNKNOWN && master->m_delayMechanism != mechanism)
            found[QUORV_NET_DIVERSE_DELAY_MECHANISMS] = 1;
        // Only a strictly better master replaces the best one: two master ports of one clock seen
        // side by side tie in every field, and the incumbent keeps its place.
        if (CompareMasters(*master, *m_bestMaster) < 0)
        {
            master->AddRef();
            quorvReleaseAndClear(m_bestMaster);
            m_bestMaster = master;
            found[QUORV_NET_MASTER_CHANGEOVER] = 1;
        }
    }

    if (m_bestMaster)
    {
        const PtpAnnounceBody& data = m_bestMaster->m_announceData;
        if (!found[QUORV_NET_MASTER_CHANGEOVER] && !found[QUORV_NET_MULTIPLE_MASTERS] &&
            QualityDiffers(data, m_bestMasterData))
            found[QUORV_NET_QUALITY_CHANGED] = 1;
        m_bestMasterData = data;
    }

    CountDuplicate(false, 0);
    if (m_duplicateCountdown > 0)
        found[QUORV_NET_DUPLICATES] = 1;

    // Choosing the first best master of a network is no news on its own.
    bool news = false;
    for (int32_t i = 0; i < QUORV_NOTIF_EVENT_COUNT; ++i)
    {
        if (found[i] == m_issues[i])
            continue;
        m_issues[i] = found[i];
        m_issueChanged[i] = 1;
        if (i != QUORV_NET_MASTER_CHANGEOVER || m_hadMaster)
            news = true;
    }
    if (m_bestMaster)
        m_hadMaster = true;

    if (news && m_owner)
        m_owner->QueueEvent(new quorvNetEvent(this));
}

void quorvNet::CountDuplicate(bool isDuplicate, uint64_t number)
{
    quorvLocker locker(m_lock);
    if (isDuplicate)
    {
        if (m_duplicateCountdown == 0)
            m_firstDuplicate = number;
        m_duplicateCountdown = DUPLICATE_EVALUATIONS;
    }
    else if (m_duplicateCountdown > 0)
        --m_duplicateCountdown;
}

void quorvNet::ForgetDevice(quorvDev* device)
{
    quorvLocker locker(m_lock);
    if (!device)
        return;
    if (m_bestMaster == device)
    {
        quorvReleaseAndClear(m_bestMaster);
        m_bestMasterRemoved = true;
    }
    EraseDevice(m_masters, device);
    EraseDevice(m_slaves, device);
}

quorvNetEvent::quorvNetEvent(quorvNet* net) : wxEvent(ID_NETWORK_EVENT, quorvEVT_NETWORK), m_net(net)
{
    // Climbs from the window it is queued to up to the main frame, as command events do.
    m_propagationLevel = wxEVENT_PROPAGATE_MAX;

    quorvLocker locker(net->GetLock());
    net->AddRef();
    m_bestMaster = net->m_bestMaster;
    if (m_bestMaster)
    {
        m_bestMaster->AddRef();
        m_notice.bestMasterData = m_bestMaster->m_announceData;
    }
    memcpy(m_notice.issues, net->m_issues, sizeof(m_notice.issues));
    memcpy(m_notice.issueChanged, net->m_issueChanged, sizeof(m_notice.issueChanged));
    m_notice.firstDuplicate = net->m_firstDuplicate;
    m_timeMs = net->GetLastSeen();
}

quorvNetEvent::quorvNetEvent(const quorvNetEvent& other)
    : wxEvent(other), m_net(other.m_net), m_bestMaster(other.m_bestMaster), m_notice(other.m_notice),
      m_timeMs(other.m_timeMs)
{
    m_net->AddRef();
    if (m_bestMaster)
        m_bestMaster->AddRef();
}

quorvNetEvent::~quorvNetEvent()
{
    if (m_bestMaster)
        m_bestMaster->Release();
    m_net->Release();
}

wxEvent* quorvNetEvent::Clone() const
{
    return new quorvNetEvent(*this);
}
