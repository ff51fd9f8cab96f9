// The main timer's tick: the GUI polls the store and the device list that the capture threads
// fill, spreading the work over the ticks so that each stays short.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"
#include "app/main_status.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msglist.h"
#include "devices/device_list_panel.h"
#include "messages/message_list_panel.h"
#include "resources/builtin_images.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <wx/taskbar.h>
#include <wx/time.h>

namespace
{
// The labels show 32-bit numbers; a larger count shows as the largest.
uint32_t Shown(uint64_t value)
{
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}
// Each counter label shows its value, and the sizer that holds it makes room for a new text.
// shown holds the values the labels show (QUORV_COUNTER_UNKNOWN where that is not known): a value
// shown already costs neither a text nor a look at the label. Returns whether any text changed.
bool ShowCounters(quorvLabel* const* labels, wxBoxSizer* const* sizers, const uint64_t* values,
                  uint64_t* shown, int count)
{
    bool changed = false;
    for (int i = 0; i < count; ++i)
    {
        if (values[i] == shown[i])
            continue;
        shown[i] = values[i];
        if (labels[i]->ChangeText(wxString::Format("%u", static_cast<unsigned>(Shown(values[i])))))
        {
            sizers[i]->Layout();
            changed = true;
        }
    }
    return changed;
}
} // namespace

quorvMainFrame::GaugeKey quorvMainFrame::KeyOf(const quorvGaugeInput& in)
{
    // The clock counts only through the oldest message's age in whole seconds, and not beyond
    // the age limit: a file captured long ago shows the same each second.
    int64_t age = -1;
    if (in.mode == QUORV_MEMORY_MODE_AGE && in.hasOldest)
        age = std::min<int64_t>(std::max<int64_t>(in.nowMs - in.oldestMs, 0) / 1000 + 1,
                                static_cast<int64_t>(in.maxAgeMs / 1000));
    return {in.mode,
            static_cast<int64_t>(in.messages),
            in.maxMessages,
            static_cast<int64_t>(in.maxAgeMs),
            in.hasOldest,
            age,
            static_cast<int64_t>(in.blocks),
            in.newestHandedOut,
            in.maxBlocks};
}

void quorvMainFrame::OnTimer(wxTimerEvent& event)
{
    (void)event;
    ++m_tickCounter;
    ++m_tickNumber;
    int32_t updateRate;
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        updateRate = layout->m_updateRate;
    }
    const quorvTickWork work = TickSchedule(m_tickCounter, m_tickNumber, updateRate);

    if (work.updateList && m_messageListPanel && m_messageListPanel->UpdateListWhenChanged())
        ShownChanged();
    if (work.redrawTree && m_deviceListPanel && m_deviceListPanel->RedrawTree())
        ShownChanged();
    ReportCaptureFileOutcome();
    ReportInterfaceFailures();
    ReportAutoDumpFailure();
    if (work.countdown)
    {
        if (m_filterQuietCountdown > 0)
            --m_filterQuietCountdown;
        m_topBar->BeginUpdate();
        if (m_leapBlink)
        {
            m_versionLabel->Show(!m_versionLabel->IsShown());
            ShownChanged();
        }
        m_topBar->EndUpdate();
    }
    if (work.leapCheck)
    {
        const uint32_t announcers = CountLeapAnnouncers(m_deviceList);
        m_topBar->BeginUpdate();
        bool changed;
        if (announcers > 0)
        {
            m_leapBlink = true;
            changed = m_versionLabel->ChangeText(LeapText(announcers));
        }
        else
        {
            m_leapBlink = false;
            // A constant of the build: formatting it every check costs more than the rest of it.
            static const wxString version = GetVersionText();
            changed = m_versionLabel->ChangeText(version);
            if (!m_versionLabel->IsShown())
            {
                m_versionLabel->Show(true);
                changed = true;
            }
        }
        if (changed)
        {
            m_versionLabel->GetContainingSizer()->Layout();
            m_topBar->Layout();
            ShownChanged();
        }
        m_topBar->EndUpdate();
    }
    if (work.counters)
    {
        UpdateMessageCounters();
        UpdateDeviceCounters();
    }
    if (work.trayAndGauge)
    {
        UpdateTrayTooltip();
        UpdateMemoryGauge();
    }
    if (m_tickCounter >= QUORV_TICK_CYCLE)
        m_tickCounter = 0;
}

void quorvMainFrame::ForgetShownCounts()
{
    std::fill(std::begin(m_shownMessageCounts), std::end(m_shownMessageCounts), QUORV_COUNTER_UNKNOWN);
    std::fill(std::begin(m_shownDeviceCounts), std::end(m_shownDeviceCounts), QUORV_COUNTER_UNKNOWN);
}

void quorvMainFrame::UpdateMessageCounters()
{
    if (!m_messageList)
        return;
    uint64_t values[QUORV_MESSAGE_COUNTERS];
    ReadMessageCounters(m_messageList, values);
    if (ShowCounters(m_messageCounters, m_messageCounterSizers, values, m_shownMessageCounts,
                     QUORV_MESSAGE_COUNTERS))
        ShownChanged();
}

void quorvMainFrame::UpdateDeviceCounters()
{
    if (!m_deviceList)
        return;
    uint64_t values[QUORV_DEVICE_COUNTERS];
    ReadDeviceCounters(m_deviceList, values);
    if (ShowCounters(m_deviceCounters, m_deviceCounterSizers, values, m_shownDeviceCounts,
                     QUORV_DEVICE_COUNTERS))
        ShownChanged();
}

void quorvMainFrame::UpdateTrayTooltip()
{
    if (!m_trayIcon || !m_messageList || !m_deviceList)
        return;
    uint64_t messages;
    {
        quorvLocker locker(m_messageList->GetLock());
        messages = m_messageList->m_count;
    }
    uint64_t devices;
    {
        quorvLocker locker(m_deviceList->GetLock());
        devices = m_deviceList->m_devices.size();
    }
    const wxString tooltip = TrayTooltip(messages, devices);
    if (tooltip == m_trayTooltip)
        return;
    m_trayTooltip = tooltip;
    m_trayIcon->SetIcon(wxIcon(GetBuiltinImage(QUORV_IMAGE_PRODUCT_ICON)), tooltip);
    ShownChanged();
}

void quorvMainFrame::UpdateMemoryGauge()
{
    if (!m_messageList)
        return;
    const quorvGaugeInput input =
        ReadGaugeInput(m_messageList, static_cast<int64_t>(wxGetUTCTimeMillis().GetValue()));
    // The same figures show the same: a capture that stands still formats nothing.
    const GaugeKey key = KeyOf(input);
    const int32_t shownImage = TrafficLightImage(m_shownGaugePercent, GetSize().x);
    if (m_gaugeShown && key == m_shownGaugeKey && shownImage == m_trafficLightImage)
        return;
    m_gaugeShown = true;
    m_shownGaugeKey = key;
    const quorvGaugeReading reading = GaugeReading(input);
    m_shownGaugePercent = reading.percent;
    bool changed = !reading.keepText && m_memoryLabel->ChangeText(reading.text);
    if (m_memoryGauge->GetValue() != static_cast<int>(reading.percent))
    {
        m_memoryGauge->SetValue(static_cast<int>(reading.percent));
        ShownChanged();
    }
    // Decoding the picture each second costs more than the rest of the tick.
    const int32_t image = TrafficLightImage(reading.percent, GetSize().x);
    if (image != m_trafficLightImage)
    {
        m_trafficLightImage = image;
        m_memoryStatusBitmap->SetBitmap(wxBitmap(GetBuiltinImage(image)));
        changed = true;
    }
    if (changed)
    {
        m_memoryColumn->Layout();
        ShownChanged();
    }
}
