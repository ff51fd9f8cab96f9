// What the main timer does on each tick, and the texts and images of the status area, as plain
// functions of their inputs so that they can be checked without windows.
#pragma once

#include <cstdint>

#include <wx/string.h>

class quorvDevList;
class quorvMsgList;

// The version of the build (shared with the about box).
#include "core/base/version.h"

// The main timer's period and the number of ticks after which the tick counter starts again.
constexpr int QUORV_MAIN_TIMER_MS = 100;
constexpr int32_t QUORV_TICK_CYCLE = 50;

// The work of one tick.
struct quorvTickWork
{
    bool updateList = false;   // the message list's UpdateList
    bool redrawTree = false;   // the device list's RedrawTree
    bool countdown = false;    // filter quiet countdown and leap-second blink
    bool leapCheck = false;    // leap-second check and version text
    bool counters = false;     // message and device counters
    bool trayAndGauge = false; // tray tool tip and memory gauge
};

// tick: the tick counter after this tick's increment (1 to 50); totalTicks: ticks since the timer
// started, this one included, never set back; updateRate: milliseconds. A rate below 200 ms
// (which the settings never hand out) runs as 200 ms, so the period is never zero.
quorvTickWork TickSchedule(int32_t tick, uint64_t totalTicks, int32_t updateRate);

// The memory display: the gauge's percentage (0 to 100) and the label's text; keepText for a mode
// that has no text.
struct quorvGaugeReading
{
    uint32_t percent = 0;
    wxString text;
    bool keepText = false;
};

// The memory manager's fields as the gauge reads them.
struct quorvGaugeInput
{
    int32_t mode = 0;
    uint64_t messages = 0; // stored messages
    uint32_t maxMessages = 0;
    uint64_t maxAgeMs = 0;
    bool hasOldest = false; // a message is stored
    int64_t oldestMs = 0;   // its capture time
    int64_t nowMs = 0;      // the current UTC time
    uint64_t blocks = 0;
    uint32_t newestHandedOut = 0; // bytes handed out in the newest block
    uint32_t maxBlocks = 0;
};

quorvGaugeReading GaugeReading(const quorvGaugeInput& input);
// Reads the store's memory manager under the model lock.
quorvGaugeInput ReadGaugeInput(quorvMsgList* store, int64_t nowMs);

// The traffic light for a percentage at a frame width (the wide layout begins above 1399 pixels).
int32_t TrafficLightImage(uint32_t percent, int frameWidth);

// Masters (state Master or Master, inferred) whose announced flags carry leap61 or leap59.
uint32_t CountLeapAnnouncers(quorvDevList* devices);
// "LEAP SECOND ANNOUNCED BY %u DEVICE%s!".
wxString LeapText(uint32_t count);

// The eight message counters and the total, in the order of the message counter column (total,
// ANN, SYN, FUP, REQ, RES, SIG, MNG, OTH), and the device counters (total, GM, OC, BC, TC, SLA,
// MON, OTH); each read under the model lock.
constexpr int QUORV_MESSAGE_COUNTERS = 9;
constexpr int QUORV_DEVICE_COUNTERS = 8;
// A counter whose shown value is not known (never shown, or blanked).
constexpr uint64_t QUORV_COUNTER_UNKNOWN = UINT64_MAX;
void ReadMessageCounters(quorvMsgList* store, uint64_t values[QUORV_MESSAGE_COUNTERS]);
void ReadDeviceCounters(quorvDevList* devices, uint64_t values[QUORV_DEVICE_COUNTERS]);

// "Quorvane\n%u messages captured\n%u devices found".
wxString TrayTooltip(uint64_t messages, uint64_t devices);

class quorvPrefsFilters;
// The five filter labels (interface, protocol, domain, message type, device) by the rule "None",
// "All", the one entry, "Selected", tested in that order.
constexpr int QUORV_FILTER_COUNT = 5;
void FilterLabelTexts(const quorvPrefsFilters* filters, wxString texts[QUORV_FILTER_COUNT]);

struct quorvInterfaceFailure;
// The event-log line of a live interface that could not start or stopped reading: its name and
// libpcap's words.
wxString InterfaceFailureText(const quorvInterfaceFailure& failure);
