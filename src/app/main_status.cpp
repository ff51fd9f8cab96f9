/*
 * Decides which jobs a timer tick runs and turns model data into the figures, texts and image ids
 * of the status area. The model is read in short locked sections that copy what is needed. For the
 * memory display, ReadGaugeInput takes such a copy, GaugeReading turns it into a percentage and a
 * text without a lock, and TrafficLightImage maps the percentage to a picture. Nothing is
 * remembered between calls here; the main frame keeps the last shown values and compares against
 * them.
 */
#include "app/main_status.h"

#include "core/base/model.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs_filters.h"
#include "core/texts/texts.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/store/capture_time.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "resources/image_ids.h"

#include <algorithm>
#include <functional>

// Two counters are needed because tick wraps after 50. At 300 ms the list is due every third tick;
// counted by tick it would run at 48 and next at 3 of the new cycle, a gap of five. totalTicks
// keeps the spacing even.
quorvTickWork TickSchedule(int32_t tick, uint64_t totalTicks, int32_t updateRate)
{
    quorvTickWork work;
    // Whole ticks of 100 ms, rounded down: 250 gives 2, 2000 gives 20.
    const uint64_t period = static_cast<uint64_t>(std::max<int32_t>(updateRate, 200) / 100);
    work.updateList = totalTicks % period == 0;
    work.redrawTree = tick % 2 == 0;
    work.countdown = tick % 10 == 0;
    // Every 2.5 seconds. OnTimer resets the counter only after the work is done, so tick 50 is
    // seen here as 50, not 0.
    work.leapCheck = tick == 25 || tick == 50;
    work.counters = tick % 2 == 0;
    work.trayAndGauge = tick % 10 == 0;
    return work;
}

namespace
{
// Whole percent of used over limit, rounded, at most 100; a zero limit is full once anything is
// used.
uint32_t Percent(double used, double limit)
{
    if (limit <= 0)
        return used > 0 ? 100 : 0;
    // The added half makes the later truncation round: 2 of 3 gives 67.17, so 67.
    const double percent = used / limit * 100.0 + 0.5;
    // Capped before the cast, since converting a double too large for uint32_t is undefined.
    if (percent >= 100)
        return 100;
    return percent <= 0 ? 0 : static_cast<uint32_t>(percent);
}

constexpr uint32_t MEBIBYTE = 1048576;
} // namespace

quorvGaugeReading GaugeReading(const quorvGaugeInput& in)
{
    quorvGaugeReading reading;
    switch (in.mode)
    {
    case QUORV_MEMORY_MODE_COUNT:
        // Only the percentage is capped: 1200 messages with a limit of 1000 read "100% (1200/1000
        // Messages)".
        reading.percent = Percent(static_cast<double>(in.messages), in.maxMessages);
        reading.text =
            wxString::Format("%u%% (%u/%u Messages)", reading.percent, static_cast<unsigned>(in.messages),
                             static_cast<unsigned>(in.maxMessages));
        break;
    case QUORV_MEMORY_MODE_AGE:
    {
        const uint64_t limit = in.maxAgeMs / 1000;
        if (!in.hasOldest)
        {
            reading.text = wxString::Format("%u%% (0/%u seconds)", 0u, static_cast<unsigned>(limit));
            break;
        }
        // A capture time ahead of the clock (a file from another machine) counts as new.
        const int64_t ageMs = std::max<int64_t>(in.nowMs - in.oldestMs, 0);
        const uint64_t age = static_cast<uint64_t>(ageMs / 1000);
        // The second under way counts in full, so a new message already shows 1. With a 60 second
        // limit, an oldest message of 29500 ms gives 29 + 1 = 30, thus 50%. KeyOf in the main
        // frame uses the same sum and cap to detect changes; keep them in step.
        reading.percent = Percent(static_cast<double>(age + 1), static_cast<double>(limit));
        const uint64_t shown = std::min(age + 1, limit);
        reading.text = wxString::Format("%u%% (%u/%u seconds)", reading.percent, static_cast<unsigned>(shown),
                                        static_cast<unsigned>(limit));
        break;
    }
    case QUORV_MEMORY_MODE_USAGE:
    {
        uint64_t used = 0;
        // Without this test, blocks - 1 would wrap around for an empty manager.
        if (in.blocks > 0)
        {
            reading.percent =
                Percent(static_cast<double>(in.newestHandedOut) / QUORV_MEMORY_BLOCK_SIZE + (in.blocks - 1),
                        in.maxBlocks);
            // Older blocks count as full, at 4 MB each; only the newest counts by its bytes. Three
            // blocks with 2 MiB handed out in the last give 8 + 2 = 10. The 4 must agree with
            // QUORV_MEMORY_BLOCK_SIZE, which the percentage uses.
            used = (in.blocks - 1) * 4 + in.newestHandedOut / MEBIBYTE;
        }
        reading.text = wxString::Format("%u%% (%u/%u MB)", reading.percent, static_cast<unsigned>(used),
                                        static_cast<unsigned>(in.maxBlocks) * 4u);
        break;
    }
    default:
        // The percentage stays 0, so the caller still sets the gauge to empty and the light to
        // green.
        reading.keepText = true;
        break;
    }
    return reading;
}

quorvGaugeInput ReadGaugeInput(quorvMsgList* store, int64_t nowMs)
{
    quorvGaugeInput in;
    in.nowMs = nowMs;
    if (!store)
        return in;
    // Held until the return, so the messages and the manager's figures belong to the same moment.
    quorvLocker locker(store->GetLock());
    in.messages = store->m_messages.size();
    if (!store->m_messages.empty())
    {
        in.hasOldest = true;
        // Takes the front message as the oldest, so the age depends on the list's order.
        in.oldestMs = CaptureTimeToMilliseconds(store->m_messages.front()->m_captureTime);
    }
    if (const quorvMemoryManager* manager = store->m_memoryManager)
    {
        in.mode = manager->m_mode;
        in.maxMessages = manager->m_maxMessages;
        in.maxAgeMs = manager->m_maxAge;
        in.blocks = manager->m_blocks.size();
        if (!manager->m_blocks.empty())
            in.newestHandedOut = manager->m_blocks.back()->m_handedOut;
        in.maxBlocks = manager->m_maxBlocks;
    }
    return in;
}

int32_t TrafficLightImage(uint32_t percent, int frameWidth)
{
    const bool wide = frameWidth > 1399;
    // The bounds are inclusive: 30 is green, 31 and 70 are yellow, 71 is red.
    if (percent <= 30)
        return wide ? QUORV_IMAGE_MEMORY_GREEN_WIDE : QUORV_IMAGE_MEMORY_GREEN;
    if (percent <= 70)
        return wide ? QUORV_IMAGE_MEMORY_YELLOW_WIDE : QUORV_IMAGE_MEMORY_YELLOW;
    return wide ? QUORV_IMAGE_MEMORY_RED_WIDE : QUORV_IMAGE_MEMORY_RED;
}

uint32_t CountLeapAnnouncers(quorvDevList* devices)
{
    if (!devices)
        return 0;
    uint32_t count = 0;
    quorvLocker locker(devices->GetLock());
    for (const quorvDev* device : devices->m_devices)
    {
        const bool master =
            device->m_state == QUORV_STATE_MASTER || device->m_state == QUORV_STATE_MASTER_INFERRED;
        // Tests the two lowest bits of the second flag byte: 0x3D counts, 0x3C does not.
        if (master && (device->m_flagField[1] & 0x03) != 0)
            ++count;
    }
    return count;
}

wxString LeapText(uint32_t count)
{
    return wxString::Format("LEAP SECOND ANNOUNCED BY %u DEVICE%s!", count, count >= 2 ? "S" : "");
}

void ReadMessageCounters(quorvMsgList* store, uint64_t values[QUORV_MESSAGE_COUNTERS])
{
    quorvLocker locker(store->GetLock());
    // The order must match the labels, because ShowCounters pairs them by index.
    const uint64_t read[QUORV_MESSAGE_COUNTERS] = {
        store->m_count,           store->m_announceCount,   store->m_syncCount,
        store->m_followUpCount,   store->m_requestCount,    store->m_responseCount,
        store->m_signallingCount, store->m_managementCount, store->m_otherCount,
    };
    std::copy(read, read + QUORV_MESSAGE_COUNTERS, values);
}

void ReadDeviceCounters(quorvDevList* devices, uint64_t values[QUORV_DEVICE_COUNTERS])
{
    quorvLocker locker(devices->GetLock());
    values[0] = devices->m_devices.size();
    for (int type = 0; type < 6; ++type)
        values[1 + type] = devices->m_devicesByType[type].size();
    // Types 0 to 5 fill slots 1 to 6; all later types are summed into slot 7. It is cleared first
    // because the caller passes an uninitialized array.
    values[7] = 0;
    for (int type = 6; type < QUORV_DEVICE_TYPE_LISTS; ++type)
        values[7] += devices->m_devicesByType[type].size();
}

wxString TrayTooltip(uint64_t messages, uint64_t devices)
{
    return wxString::Format("Quorvane\n%u messages captured\n%u devices found",
                            static_cast<unsigned>(messages), static_cast<unsigned>(devices));
}

namespace
{
// "None" for no entry, "All" for every entry, the one entry's text, "Selected" otherwise.
wxString FilterText(int32_t count, int32_t all, const std::function<wxString()>& single)
{
    // The order decides the overlaps: with a single possible entry that is selected, the text is
    // "All", not its name. single runs only for a count of one, so entry 0 exists when it is read.
    if (count == 0)
        return "None";
    if (count == all)
        return "All";
    if (count == 1)
        return single();
    return "Selected";
}
} // namespace

void FilterLabelTexts(const quorvPrefsFilters* filters, wxString texts[QUORV_FILTER_COUNT])
{
    texts[0] = FilterText(filters->GetInterfaceCount(), PcapGetFileInterfaceIndex(),
                          [&]
                          {
                              quorvPcapIntf* intf =
                                  PcapGetInterface(static_cast<uint32_t>(filters->GetInterface(0)));
                              // The explicit wxString gives both returns one type, which a lambda
                              // without a declared return type needs.
                              if (!intf)
                                  return wxString("Selected");
                              quorvLocker locker(intf->GetLock());
                              return intf->m_name;
                          });
    texts[1] =
        FilterText(filters->GetProtocolCount(), 3, [&] { return ProtocolToText(filters->GetProtocol(0)); });
    texts[2] =
        FilterText(filters->GetDomainCount(), 256,
                   [&] { return wxString::Format("%u", static_cast<unsigned>(filters->GetDomain(0))); });
    texts[3] = FilterText(filters->GetMessageTypeCount(), 12,
                          [&] { return MessageTypeToText(filters->GetMessageType(0)); });
    bool on;
    bool empty;
    {
        // Both values are copied under one lock so that they describe the same state.
        quorvLocker locker(filters->GetLock());
        on = filters->m_deviceFilterOn != 0;
        empty = filters->m_devices.empty();
    }
    // A filter that is off reads "All" whatever its list holds.
    texts[4] = !on ? "All" : empty ? "None" : "Selected";
}

wxString InterfaceFailureText(const quorvInterfaceFailure& failure)
{
    // The name and the error text are arguments, not the format, so a percent sign in them prints
    // as it is.
    if (failure.whileReading)
        return wxString::Format("Live capture on interface '%s' failed: %s", failure.name, failure.text);
    return wxString::Format("Live capture could not be started on interface '%s': %s", failure.name,
                            failure.text);
}
