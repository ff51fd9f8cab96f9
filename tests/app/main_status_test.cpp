/*
 * Checks the decisions behind the status display by calling plain functions with made-up input,
 * without opening a window. The tick tests feed TickSchedule a counter that is set back and a
 * total that keeps running, and compare the work it asks for. The gauge tests turn memory figures
 * into a percentage and a text, then a percentage and a width into an image number. The last test
 * builds a real device list, counts the masters that announce a leap second and checks the wording
 * of the messages. Expected values are written out by hand or computed by a simple rule, so a
 * change of rounding, limits or wording shows up here.
 */
#include "app/main_status.h"

#include "core/base/types.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The totals (ticks since the timer started) on which the message list is updated over `ticks`
// ticks, with the tick counter set back after 50 as the frame does.
std::vector<uint64_t> ListUpdates(int32_t rate, uint64_t ticks)
{
    std::vector<uint64_t> due;
    int32_t counter = 0;
    for (uint64_t total = 1; total <= ticks; ++total)
    {
        ++counter;
        if (TickSchedule(counter, total, rate).updateList)
            due.push_back(total);
        // Set back only after the tick has been scheduled, so TickSchedule sees 1 up to and
        // including QUORV_TICK_CYCLE, and never 0.
        if (counter >= QUORV_TICK_CYCLE)
            counter = 0;
    }
    return due;
}

// The expected list: the multiples of `period` up to and including `ticks`. The period must not be
// 0, or the loop would never end.
std::vector<uint64_t> Every(uint64_t period, uint64_t ticks)
{
    std::vector<uint64_t> due;
    for (uint64_t t = period; t <= ticks; t += period)
        due.push_back(t);
    return due;
}
} // namespace

TEST(TickScheduleTest, ListUpdatesFollowTheRateAcrossTheSetBack)
{
    struct Case
    {
        int32_t rate;
        uint64_t period;
    };
    // A rate below the menu's lowest (which the layout reader never hands out) runs as 200 ms.
    for (const Case& c : {Case{200, 2}, Case{300, 3}, Case{700, 7}, Case{3000, 30}, Case{5000, 50},
                          Case{0, 2}, Case{-5, 2}, Case{50, 2}})
    {
        SCOPED_TRACE(c.rate);
        // A tick stands for 100 ms, so 700 ms means every 7th tick. Over 300 ticks the counter is
        // set back several times. Periods that do not divide 50 show that the total decides:
        // update 56 falls due while the counter stands at 6.
        EXPECT_EQ(ListUpdates(c.rate, 300), Every(c.period, 300));
    }
    // 300 ms: 3, 6, ..., 48, then 51 right after the set-back at 50.
    const std::vector<uint64_t> due = ListUpdates(300, 60);
    EXPECT_EQ(due[15], 48u);
    EXPECT_EQ(due[16], 51u);
}

TEST(TickScheduleTest, WorkByTickNumber)
{
    for (int32_t tick = 1; tick <= 50; ++tick)
    {
        SCOPED_TRACE(tick);
        const quorvTickWork work = TickSchedule(tick, static_cast<uint64_t>(tick) + 1000, 1000);
        EXPECT_EQ(work.redrawTree, tick % 2 == 0);
        EXPECT_EQ(work.counters, tick % 2 == 0);
        EXPECT_EQ(work.countdown, tick % 10 == 0);
        EXPECT_EQ(work.trayAndGauge, tick % 10 == 0);
        // Tick 25 is odd, so this check also runs on a tick that redraws nothing.
        EXPECT_EQ(work.leapCheck, tick == 25 || tick == 50);
    }
    // A direct call landing on an odd tick refreshes nothing of the display.
    const quorvTickWork odd = TickSchedule(7, 7, 200);
    EXPECT_FALSE(odd.counters || odd.trayAndGauge || odd.updateList || odd.redrawTree);
}

TEST(GaugeTest, TextsAndPercentages)
{
    const auto count = [](uint64_t messages, uint32_t max)
    {
        quorvGaugeInput in;
        in.mode = QUORV_MEMORY_MODE_COUNT;
        in.messages = messages;
        in.maxMessages = max;
        return in;
    };
    // `oldestMs` is an age, not a time: it is taken off the fixed `nowMs`, so a negative value
    // puts the capture in the future.
    const auto age = [](bool stored, int64_t oldestMs, uint64_t maxAgeMs)
    {
        quorvGaugeInput in;
        in.mode = QUORV_MEMORY_MODE_AGE;
        in.hasOldest = stored;
        in.nowMs = 1'700'000'000'000;
        in.oldestMs = in.nowMs - oldestMs;
        in.maxAgeMs = maxAgeMs;
        return in;
    };
    const auto usage = [](uint64_t blocks, uint32_t handedOut, uint32_t maxBlocks)
    {
        quorvGaugeInput in;
        in.mode = QUORV_MEMORY_MODE_USAGE;
        in.blocks = blocks;
        in.newestHandedOut = handedOut;
        in.maxBlocks = maxBlocks;
        return in;
    };
    struct Case
    {
        const char* name;
        quorvGaugeInput input;
        uint32_t percent;
        const char* text;
    };
    // Percentages round to the nearest whole number and stop at 100: 305 of 1000 is 30.5, shown as
    // 31. The texts differ in what they cap: count and usage show the true figure (500/100,
    // 76/64), age stops at its limit (900/900). A stored message counts as at least 1 second old,
    // unless the limit itself comes to 0 seconds, as 999 ms does. Blocks are 4 MB and only the
    // newest is partly used: 3 blocks with 2 MB handed out give 2 * 4 + 2 = 10 of 64 MB, or 16%.
    const Case cases[] = {
        {"count, empty, default limit", count(0, 100000), 0, "0% (0/100000 Messages)"},
        {"count, half", count(50000, 100000), 50, "50% (50000/100000 Messages)"},
        {"count, rounded", count(305, 1000), 31, "31% (305/1000 Messages)"},
        {"count, limit lowered below use", count(500, 100), 100, "100% (500/100 Messages)"},
        {"count, zero limit", count(5, 0), 100, "100% (5/0 Messages)"},
        {"count, zero limit, empty", count(0, 0), 0, "0% (0/0 Messages)"},
        {"age, empty, default limit", age(false, 0, 900000), 0, "0% (0/900 seconds)"},
        {"age, half", age(true, 449900, 900000), 50, "50% (450/900 seconds)"},
        {"age, older than the limit", age(true, 1000000, 900000), 100, "100% (900/900 seconds)"},
        {"age, capture time ahead of now", age(true, -5000, 900000), 0, "0% (1/900 seconds)"},
        {"age, zero limit", age(true, 10, 999), 100, "100% (0/0 seconds)"},
        {"usage, no block, default limit", usage(0, 0, 16), 0, "0% (0/64 MB)"},
        {"usage, two and a half blocks", usage(3, 2 * 1048576, 16), 16, "16% (10/64 MB)"},
        {"usage, limit lowered", usage(20, 0, 16), 100, "100% (76/64 MB)"},
        {"usage, zero limit", usage(1, 10, 0), 100, "100% (0/0 MB)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const quorvGaugeReading reading = GaugeReading(c.input);
        EXPECT_EQ(reading.percent, c.percent);
        EXPECT_EQ(reading.text, c.text);
        EXPECT_FALSE(reading.keepText);
    }
    // A mode outside the three known ones must still give a defined reading, with `keepText` set
    // and 0 percent.
    quorvGaugeInput unknown;
    unknown.mode = 7;
    EXPECT_TRUE(GaugeReading(unknown).keepText);
    EXPECT_EQ(GaugeReading(unknown).percent, 0u);
}

TEST(GaugeTest, TrafficLights)
{
    struct Case
    {
        uint32_t percent;
        int32_t narrow, wide;
    };
    // The percentages sit on both sides of each band's edge, 30/31 and 70/71. The image numbers do
    // not rise with the load: the middle band has 216 and the top band 215. From a width of 1400
    // on, each number is 6 higher.
    for (const Case& c : {Case{0, 214, 220}, Case{30, 214, 220}, Case{31, 216, 222}, Case{70, 216, 222},
                          Case{71, 215, 221}, Case{100, 215, 221}})
    {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(TrafficLightImage(c.percent, 1399), c.narrow);
        EXPECT_EQ(TrafficLightImage(c.percent, 1400), c.wide);
    }
}

TEST(LeapTest, MastersAnnouncingCount)
{
    // Shared by the list and every device, so it has to outlive them. Being recursive, it can be
    // taken again by the thread that already holds it.
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvDevList* list = new quorvDevList(&lock);
    struct Device
    {
        int32_t state;
        uint8_t flags;
        bool counts;
    };
    const Device devices[] = {
        {QUORV_STATE_MASTER, 0x01, true},          // leap61
        {QUORV_STATE_MASTER_INFERRED, 0x02, true}, // leap59 alone counts too
        {QUORV_STATE_MASTER, 0x00, false},
        {QUORV_STATE_MASTER, 0x3C, false}, // other flags of that octet
        {0, 0x03, false},                  // not a master
    };
    EXPECT_EQ(CountLeapAnnouncers(list), 0u);
    uint32_t expected = 0;
    uint8_t clock = 1;
    for (const Device& d : devices)
    {
        quorvDev* device = new quorvDev(&lock, quorvtest::Identity(clock++, 1), nullptr, true);
        device->m_state = d.state;
        // Either of the two lowest bits is enough for a master to count. The flags are set before
        // the device joins the list.
        device->m_flagField[1] = d.flags;
        list->AddDevice(device);
        // Gives up the test's own reference; the counts that follow rely on the list keeping the
        // device alive.
        device->Release();
        expected += d.counts ? 1 : 0;
        // Checked after each addition, so the running totals are 1, 2, 2, 2, 2. `clock` has
        // already moved on, so a failure on the first device prints 2; the cast makes it print as
        // a number, not a character.
        EXPECT_EQ(CountLeapAnnouncers(list), expected) << int(clock);
    }
    list->Clear();
    list->Release();

    EXPECT_EQ(LeapText(1), "LEAP SECOND ANNOUNCED BY 1 DEVICE!");
    EXPECT_EQ(LeapText(2), "LEAP SECOND ANNOUNCED BY 2 DEVICES!");
    EXPECT_EQ(TrayTooltip(12, 3), "Quorvane\n12 messages captured\n3 devices found");
}
