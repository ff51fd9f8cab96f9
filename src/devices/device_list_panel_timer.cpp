// The device list panel's one-second timer: devices that fell silent are deleted or aged, served
// grandmasters inferred, profiles detected, and every network refilled and evaluated.
#include "devices/device_list_panel.h"

#include "core/base/clock.h"
#include "core/capture/capture.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/wire/byteorder.h"
#include "devices/master_monitor_frame.h"

#include <wx/intl.h>

bool quorvDeviceListPanel::IsFollowed(const quorvDev* device) const
{
    for (quorvDev* other : m_devices)
        if (other != device && other->GetMaster() == device)
            return true;
    return false;
}

bool quorvDeviceListPanel::IsServing(const quorvDev* d) const
{
    for (quorvDev* o : m_devices)
    {
        if (o == d || o->GetMaster() != d)
            continue;
        if (!o->IsClockEntry())
        {
            if (o->m_state == QUORV_STATE_MASTER)
                return true;
            continue;
        }
        for (quorvDev* p : m_devices)
            if (p != d && p != o && p->m_clock == o && p->m_state == QUORV_STATE_MASTER)
                return true;
    }
    return false;
}

namespace
{
// How long a state lasts without the messages that keep it: the record whose last message counts,
// its interval (none: one second), and how many intervals pass before the next state.
struct AgeingRule
{
    int32_t state;
    int64_t quorvDev::*time;
    double quorvDev::*interval;
    uint64_t limit;
    uint64_t limitVersion1;
    int32_t next;
};
const AgeingRule kAgeingRules[] = {
    {QUORV_STATE_MASTER, &quorvDev::m_announceTime, &quorvDev::m_announceInterval, 3, 12,
     QUORV_STATE_PASSIVE},
    {QUORV_STATE_SLAVE, &quorvDev::m_delayReqTime, &quorvDev::m_delayReqInterval, 5, 20,
     QUORV_STATE_TEMPORARILY_DISABLED},
    // Management messages come when a manager asks, whatever interval they showed.
    {QUORV_STATE_ACTIVE, &quorvDev::m_managementTime, nullptr, 60, 60, QUORV_STATE_TEMPORARILY_DISABLED},
    {QUORV_STATE_TEMPORARILY_DISABLED, &quorvDev::m_delayReqTime, &quorvDev::m_delayReqInterval, 15, 60,
     QUORV_STATE_PERMANENTLY_DISABLED},
};
} // namespace

bool quorvDeviceListPanel::AgeDevice(quorvDev* d, uint64_t now)
{
    const int32_t state = d->m_state;
    const AgeingRule* rule = nullptr;
    for (const AgeingRule& candidate : kAgeingRules)
        if (candidate.state == state)
            rule = &candidate;
    if (!rule)
        return false;
    uint64_t interval = 1000;
    if (rule->interval && d->*rule->interval * 1000 > 1000)
        interval = static_cast<uint64_t>(d->*rule->interval * 1000);
    const uint64_t limit = d->m_version == 1 ? rule->limitVersion1 : rule->limit;
    // Unsigned: a record time of 0 (reset) is very old.
    const uint64_t time = static_cast<uint64_t>(d->*rule->time);
    if (time >= now || now - time <= interval * limit)
        return false;
    d->SetState(rule->next);
    DeviceChanged(d, d->GetMaster(), state, d->m_type);
    return true;
}

void quorvDeviceListPanel::OnUpdateTimer(wxTimerEvent&)
{
    // 1.
    if (!IsShownOnScreen())
        return;
    // 2.
    const int64_t now = ClockNowMilliseconds();
    // 3.
    bool autoDelete = false;
    int64_t durationMs = 60000;
    if (m_prefs)
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        if (m_autoDeleteButton)
            layout->m_autoDelete = m_autoDeleteButton->GetValue();
        autoDelete = layout->m_autoDelete;
        durationMs = static_cast<int64_t>(layout->m_inactivityDuration) * 1000;
    }
    // What the tick changed on screen, for the toolkit's idle pass to show: deleted devices and
    // moved states (their notices), the blink, the master monitors.
    bool shownChanged = false;
    // 4.
    quorvLocker locker(GetLock());
    // 5. A capture file is a finished recording: its devices are neither aged nor deleted for a
    // silence that only means the file has ended.
    if (!PcapIsPaused())
    {
        const bool live = PcapIsLiveCapture();
        for (size_t i = 0; i < m_devices.size(); ++i)
        {
            quorvDev* d = m_devices[i];
            // 5a. A grandmaster seen only through a boundary clock's Announce sends nothing itself:
            // it stays while a listed device follows it.
            if (live && autoDelete && !d->IsClockEntry() && now > d->m_lastActivity + durationMs &&
                !IsFollowed(d))
            {
                if (m_selectedDevice &&
                    (m_selectedDevice == d ||
                     PortIdentityMatches(&m_selectedDevice->m_portIdentity, &d->m_portIdentity)))
                    ClearSelection();
                DeleteDevice(d, false);
                shownChanged = true;
                --i;
                continue;
            }
            // 5b.
            const int32_t state = d->m_state;
            if ((state == QUORV_STATE_UNKNOWN || state == QUORV_STATE_MASTER_INFERRED) &&
                d->m_type == QUORV_TYPE_GRANDMASTER)
            {
                const bool serving = IsServing(d);
                if (state == QUORV_STATE_UNKNOWN && serving)
                {
                    d->SetState(QUORV_STATE_MASTER_INFERRED);
                    DeviceChanged(d, d->GetMaster(), QUORV_STATE_UNKNOWN, d->m_type);
                    shownChanged = true;
                }
                else if (state == QUORV_STATE_MASTER_INFERRED && !serving)
                {
                    d->SetState(QUORV_STATE_UNKNOWN);
                    DeviceChanged(d, d->GetMaster(), QUORV_STATE_MASTER_INFERRED, d->m_type);
                    shownChanged = true;
                }
            }
            // 5c.
            else if (live && AgeDevice(d, static_cast<uint64_t>(now)))
                shownChanged = true;
            // 5d.
            d->DetectProfile();
        }
    }
    // 6. Networks made by a capture thread have no owner until now.
    for (quorvNet* net : m_networks)
    {
        quorvLocker netLocker(net->GetLock());
        for (quorvDev* device : net->m_masters)
            device->Release();
        net->m_masters.clear();
        for (quorvDev* device : net->m_slaves)
            device->Release();
        net->m_slaves.clear();
        net->m_owner = this;
    }
    // 7.
    for (quorvDev* d : m_devices)
    {
        if (d->IsClockEntry() || (d->m_flagField[0] & 0x04) || !d->m_interface)
            continue;
        if (d->m_state != QUORV_STATE_MASTER && d->m_state != QUORV_STATE_SLAVE)
            continue;
        quorvNet* net = FindNetOfDevice(d);
        if (!net)
            continue;
        d->AddRef();
        (d->m_state == QUORV_STATE_MASTER ? net->m_masters : net->m_slaves).push_back(d);
    }
    // 8.
    for (quorvNet* net : m_networks)
        net->Evaluate();
    // 9.
    if (m_selectedDevice && m_noticeCountdown > 0 &&
        m_noticeLabel->GetLabel() == wxGetTranslation("HAPPY NEW UTC OFFSET!"))
    {
        BeginUpdate();
        m_noticeLabel->Show(!m_noticeLabel->IsShown());
        EndUpdate();
        --m_noticeCountdown;
        shownChanged = true;
    }
    // 10. The master monitors follow the networks once they are shown here.
    for (quorvMasterMonitorFrame* monitor : m_masterMonitors)
    {
        monitor->UpdateDisplay();
        shownChanged = true;
    }
    if (shownChanged)
        m_timer.AskForIdle();
}
