// Device and network notices turned into event-log lines and desktop notifications.
#include "app/main_events.h"

#include "app/event_log.h"
#include "app/main_frame.h"
#include "controls/palette.h"

#include "controls/controls.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "devices/device_event.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_notif.h"
#include "core/texts/texts.h"

namespace
{
// Wording is kept apart from delivery. Free functions map a notice to text and colour, and those
// returning bool can decline, which leaves the caller's line untouched and silences the event. The
// frame's handlers check that there is a log and a device or network, write the row, and only then
// look up the user's choice and pass the same text on as a notification. Because the choice is
// consulted last, turning notifications off never costs a log row.
const wxColour GREY(204, 204, 204);
const wxColour YELLOW(255, 255, 206);
const wxColour ORANGE(255, 215, 198);
const wxColour CYAN(187, 255, 255);
const wxColour VIOLET(250, 204, 255);

// Any state not listed falls through to grey, so a new state still gets a readable row. A device
// that goes passive gives a yellow one.
wxColour StateColour(int32_t state)
{
    switch (state)
    {
    case QUORV_STATE_MASTER:
    case QUORV_STATE_SLAVE:
    case QUORV_STATE_ACTIVE:
        return QUORV_GOOD_GREEN;
    case QUORV_STATE_PASSIVE:
        return YELLOW;
    case QUORV_STATE_TEMPORARILY_DISABLED:
        return ORANGE;
    case QUORV_STATE_PERMANENTLY_DISABLED:
        return QUORV_BAD_RED;
    default:
        return GREY;
    }
}

// The name is asked of the live device, unlike the snapshot data used for device lines. Null is a
// normal input here and reads "None".
wxString BestMasterName(quorvDev* bestMaster)
{
    return bestMaster ? bestMaster->GetDisplayName() : wxString("None");
}
} // namespace

quorvEventLine DeviceAddedLine(const quorvDevSnapshot& device, int32_t typeWhenAdded)
{
    // The type is the one passed in, while the version and the hand-set flag come from the
    // snapshot.
    const wxString type = DeviceTypeToText(typeWhenAdded, device.version, device.typeHandSet);
    if (device.address.empty())
        return {wxString::Format("New device (%s) detected", type), GREY};
    return {wxString::Format("New device (%s, %s) detected", type, device.address), GREY};
}

quorvEventLine DeviceRemovedLine(bool byUser)
{
    return {byUser ? "Device removed by user" : "Device removed due to inactivity", QUORV_WHITE};
}

quorvEventLine DeviceStateLine(const quorvDevSnapshot& device, int32_t previousState)
{
    return {wxString::Format("State changed from %s to %s", DeviceStateToText(previousState),
                             DeviceStateToText(device.state)),
            StateColour(device.state)};
}

bool DeviceTypeLine(const quorvDevSnapshot& device, int32_t previousType, quorvEventLine& line)
{
    // Declining here suppresses both the log row and the notification, since the handler returns
    // on false.
    if (device.inClock)
        return false;
    // The old type is worded with the fixed arguments 2 and false; only the new type takes its
    // version and hand-set flag from the snapshot.
    line = {wxString::Format("Type changed from %s to %s", DeviceTypeToText(previousType, 2, false),
                             DeviceTypeToText(device.type, device.version, device.typeHandSet)),
            CYAN};
    return true;
}

bool NetworkLine(int index, const quorvNetNotice& notice, quorvDev* bestMaster, quorvEventLine& line)
{
    // Read before the switch, so the default case does not protect it: index must lie within the
    // issues array whatever its meaning.
    const bool set = notice.issues[index] != 0;
    switch (index)
    {
    // A changeover is a moment rather than a lasting condition, so the entry going back to zero
    // gives no line. When it is set and no best master remains, the text says so instead of naming
    // one.
    case QUORV_NET_MASTER_CHANGEOVER:
        if (!set)
            return false;
        line = {bestMaster ? wxString::Format("Master changeover (New: %s)", bestMaster->GetDisplayName())
                           : wxString("No Master left"),
                VIOLET};
        return true;
    // Both directions are reported, red when the issue appears and green when it ends. The type is
    // spelled out in each branch because a conditional expression cannot take bare braced lists.
    case QUORV_NET_MULTIPLE_MASTERS:
        line = set ? quorvEventLine{wxString::Format("Multiple active Masters (Best: %s)",
                                                     BestMasterName(bestMaster)),
                                    QUORV_BAD_RED}
                   : quorvEventLine{wxString::Format("Multiple Masters issue solved (Current: %s)",
                                                     BestMasterName(bestMaster)),
                                    QUORV_GOOD_GREEN};
        return true;
    case QUORV_NET_DIVERSE_INTERVALS:
        line = set ? quorvEventLine{"Diverse Announce Intervals", ORANGE}
                   : quorvEventLine{"Diverse Announce Intervals issue solved", QUORV_GOOD_GREEN};
        return true;
    case QUORV_NET_DIVERSE_DELAY_MECHANISMS:
        line = set ? quorvEventLine{"Diverse Delay Mechanisms", ORANGE}
                   : quorvEventLine{"Diverse Delay Mechanisms issue solved", QUORV_GOOD_GREEN};
        return true;
    // The cast makes the argument match %llu whatever integer type the notice uses. The 10 in the
    // closing text is a constant, not a time measured from the notice.
    case QUORV_NET_DUPLICATES:
        line = set ? quorvEventLine{wxString::Format("Receiving duplicate messages (First: %llu)",
                                                     static_cast<unsigned long long>(notice.firstDuplicate)),
                                    QUORV_CREAM}
                   : quorvEventLine{wxString::Format("No duplicate messages since %u seconds", 10u), QUORV_GOOD_GREEN};
        return true;
    // The set flag is not looked at: any change of this entry is reported, provided there is a
    // best master whose data can be shown.
    case QUORV_NET_QUALITY_CHANGED:
    {
        if (!bestMaster)
            return false;
        const PtpAnnounceBody& data = notice.bestMasterData;
        // The casts give each field the type its format expects. Accuracy alone is printed in
        // hexadecimal, with at least two digits: 33 becomes 0x21 and 5 becomes 0x05.
        line = {wxString::Format("Quality changed: P1 %u, CC %u, CA 0x%02X, CV %u, P2 %u, SR %u",
                                 static_cast<unsigned>(data.grandmasterPriority1),
                                 static_cast<unsigned>(data.grandmasterClockQuality.clockClass),
                                 static_cast<unsigned>(data.grandmasterClockQuality.clockAccuracy),
                                 static_cast<unsigned>(data.grandmasterClockQuality.offsetScaledLogVariance),
                                 static_cast<unsigned>(data.grandmasterPriority2),
                                 static_cast<unsigned>(data.stepsRemoved)),
                QUORV_CREAM};
        return true;
    }
    // The caller walks every index below QUORV_NOTIF_EVENT_COUNT, so entries without wording here
    // must end quietly.
    default:
        return false;
    }
}

// The kind and its colon stand outside the padding. With "Device" and a name of 6 characters, the
// first line is 8 characters of prefix, the name and 54 blanks, 68 in all.
wxString NotificationText(const wxString& kind, const wxString& name, const wxString& text)
{
    return wxString::Format("%s: %-60s\n%-60s\n", kind, name, text);
}

// Any value other than these two choices, QUORV_NOTIF_NEVER included, means no notification.
bool NotificationWanted(int32_t choice, bool iconized)
{
    return choice == QUORV_NOTIF_ALWAYS || (choice == QUORV_NOTIF_IF_MINIMIZED && iconized);
}

// ---- The handlers. Each consumes its notice; the notice owns the reference on its device or
// network and gives it back when the toolkit deletes it, so nothing is released here.

namespace
{
// The notice of a device event the event log can report: null without a log or a device.
const quorvDevEvent* ReportableNotice(const wxEvent& event, const quorvEventLogPanel* log)
{
    // The handlers receive a plain command event, so the notice is recovered from it here. The
    // pointer is borrowed from the event and must not be kept after the handler returns.
    const quorvDevEvent* notice = quorvDeviceNotice(event);
    return log && notice && notice->GetDevice() ? notice : nullptr;
}
} // namespace

// Uses m_eventLog unchecked, so call it only with a notice that passed ReportableNotice. The row
// carries the snapshot's last-seen time, not the time of writing.
void quorvMainFrame::AddDeviceLine(const quorvDevEvent& notice, const quorvEventLine& line)
{
    m_eventLog->AddEvent(line.text, notice.GetDevice(), line.colour, notice.GetSnapshot().lastSeenMs);
}

void quorvMainFrame::OnDeviceAdded(wxCommandEvent& event)
{
    // For this event the integer is the device's type when it was added.
    if (const quorvDevEvent* notice = ReportableNotice(event, m_eventLog))
        AddDeviceLine(*notice, DeviceAddedLine(notice->GetSnapshot(), event.GetInt()));
}

void quorvMainFrame::OnDeviceRemoved(wxCommandEvent& event)
{
    // Here the integer is a flag: nonzero means the user removed the device. Additions and
    // removals are logged but never raise a notification.
    if (const quorvDevEvent* notice = ReportableNotice(event, m_eventLog))
        AddDeviceLine(*notice, DeviceRemovedLine(event.GetInt() != 0));
}

void quorvMainFrame::OnDeviceStateChanged(wxCommandEvent& event)
{
    const quorvDevEvent* notice = ReportableNotice(event, m_eventLog);
    if (!notice)
        return;
    // The integer is the previous state; the new one is in the snapshot. The line is kept because
    // the log and the notification share its text.
    const quorvEventLine line = DeviceStateLine(notice->GetSnapshot(), event.GetInt());
    AddDeviceLine(*notice, line);
    if (WantsNotification(QUORV_NOTIF_DEVICE_STATE_CHANGE))
        NotifyDevice(notice->GetDevice(), line.text);
}

void quorvMainFrame::OnDeviceTypeChanged(wxCommandEvent& event)
{
    const quorvDevEvent* notice = ReportableNotice(event, m_eventLog);
    quorvEventLine line;
    // The order matters: the null test must come before the snapshot is read, and line holds a
    // result only once DeviceTypeLine has returned true.
    if (!notice || !DeviceTypeLine(notice->GetSnapshot(), event.GetInt(), line))
        return;
    AddDeviceLine(*notice, line);
    if (WantsNotification(QUORV_NOTIF_DEVICE_TYPE_CHANGE))
        NotifyDevice(notice->GetDevice(), line.text);
}

void quorvMainFrame::OnNetworkEvent(quorvNetEvent& event)
{
    quorvNet* network = event.GetNet();
    if (!network || !m_eventLog)
        return;
    // The entries as the evaluation left them: a later evaluation may have changed the network's.
    const quorvNetNotice& notice = event.GetNotice();
    // One notice can carry several changes. If two entries changed and both have wording, two rows
    // are added in index order, with the same event time.
    for (int index = 0; index < QUORV_NOTIF_EVENT_COUNT; ++index)
    {
        quorvEventLine line;
        // The changed flag is tested first, so an issue that merely persists is not logged again
        // at each evaluation.
        if (!notice.issueChanged[index] || !NetworkLine(index, notice, event.GetBestMaster(), line))
            continue;
        m_eventLog->AddNetworkEvent(line.text, network, line.colour, event.GetTime());
        // The issue index doubles as the index of the user's notification choice, so the two
        // numberings must stay in step.
        if (WantsNotification(index))
            NotifyNetwork(network, line.text);
    }
}

bool quorvMainFrame::WantsNotification(int32_t notifEvent) const
{
    // This value stands when there is no notification settings part, so nothing is shown then.
    int32_t choice = QUORV_NOTIF_NEVER;
    if (quorvPrefsNotif* notif = m_prefs->GetNotif())
    {
        // The lock covers just the copy of the choice and is released at the end of this block,
        // before the window is queried. The index is not checked here; callers must pass one that
        // m_choices holds.
        quorvLocker locker(notif->GetLock());
        choice = notif->m_choices[notifEvent];
    }
    return NotificationWanted(choice, IsIconized());
}

void quorvMainFrame::NotifyDevice(quorvDev* device, const wxString& text)
{
    // The name is the device's current one, while the text describes the moment of the notice.
    ShowNotification(NotificationText("Device", device->GetDisplayName(), text));
}

void quorvMainFrame::NotifyNetwork(quorvNet* network, const wxString& text)
{
    ShowNotification(NotificationText("Network", network->GetLabel(), text));
}

void quorvMainFrame::ShowNotification(const wxString& message)
{
    // Every text is built before this: no model lock is held while the desktop is asked.
    BeginUpdate();
    // A notifier, when set, replaces the desktop notification entirely and receives the same
    // finished message.
    if (m_notifier)
    {
        m_notifier(message);
    }
    else
    {
        // The toolkit keeps the notification up for its timeout; the window object may go now.
        quorvNotifWindow notification("Quorvane", message, nullptr, wxICON_INFORMATION);
        notification.Show(5);
    }
    // Closes the BeginUpdate above for both branches; an early return added between them would
    // leave the pair unbalanced.
    EndUpdate();
}
