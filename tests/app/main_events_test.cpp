// The event-log lines and notifications the main window makes of device and network notices.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_events.h"
#include "app/main_frame.h"

#include "core/base/ids.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "devices/device_event.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_notif.h"
#include "devices/device_list_panel.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using quorvtest::PumpUntil;

namespace
{
wxMutex* Lock()
{
    static wxMutex lock(wxMUTEX_RECURSIVE);
    return &lock;
}

// A device as the packet handler leaves it, named "Acme <name>" for the display.
quorvDev* MakeDevice(uint8_t clock, const char* name, const char* address = "10.0.0.1", int32_t version = 2)
{
    auto* device = new quorvDev(Lock(), quorvtest::Identity(clock, 1), nullptr, true);
    device->m_vendorName = "Acme";
    device->m_deviceName = name;
    device->m_address = address;
    device->m_version = version;
    return device;
}

std::string Colour(const wxColour& colour)
{
    return wxString::Format("%d,%d,%d", colour.Red(), colour.Green(), colour.Blue()).ToStdString();
}

TEST(EventLines, Devices)
{
    quorvDev* device = MakeDevice(1, "GM");
    quorvDev* v1 = MakeDevice(2, "Old", "", 1);

    struct Added
    {
        quorvDev* device;
        int32_t type;
        bool handSet;
        const char* text;
    };
    const Added added[] = {
        {device, QUORV_TYPE_GRANDMASTER, false, "New device (Grandmaster, 10.0.0.1) detected"},
        {device, QUORV_TYPE_UNKNOWN, false, "New device (Unknown, 10.0.0.1) detected"},
        {device, QUORV_TYPE_BOUNDARY_CLOCK, true,
         "New device (Boundary Clock [hand-set], 10.0.0.1) detected"},
        {v1, QUORV_TYPE_ORDINARY_CLOCK, false, "New device (Ordinary Clock [v1]) detected"},
    };
    for (const Added& c : added)
    {
        c.device->m_typeHandSet = c.handSet;
        const quorvEventLine line = DeviceAddedLine(quorvSnapshotOf(c.device), c.type);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(Colour(line.colour), "204,204,204");
    }
    device->m_typeHandSet = false;
    EXPECT_EQ(DeviceRemovedLine(true).text, "Device removed by user");
    EXPECT_EQ(DeviceRemovedLine(false).text, "Device removed due to inactivity");
    EXPECT_EQ(Colour(DeviceRemovedLine(false).colour), "255,255,255");

    // The new state, as the notice took it from the device, chooses the colour; the previous one
    // is the notice's number.
    struct State
    {
        int32_t previous, current;
        const char* text;
        const char* colour;
    };
    const State states[] = {
        {QUORV_STATE_SLAVE, QUORV_STATE_PASSIVE, "State changed from Slave to Passive", "255,255,206"},
        {QUORV_STATE_UNKNOWN, QUORV_STATE_MASTER, "State changed from Unknown to Master", "187,255,204"},
        {QUORV_STATE_MASTER, QUORV_STATE_SLAVE, "State changed from Master to Slave", "187,255,204"},
        {QUORV_STATE_SLAVE, QUORV_STATE_ACTIVE, "State changed from Slave to Active", "187,255,204"},
        {QUORV_STATE_SLAVE, QUORV_STATE_MASTER_INFERRED, "State changed from Slave to Master", "204,204,204"},
        {QUORV_STATE_SLAVE, QUORV_STATE_TEMPORARILY_DISABLED,
         "State changed from Slave to Temporary Disabled", "255,215,198"},
        {QUORV_STATE_SLAVE, QUORV_STATE_PERMANENTLY_DISABLED,
         "State changed from Slave to Permanently Disabled", "255,198,198"},
        {42, QUORV_STATE_UNKNOWN, "State changed from Unknown to Unknown", "204,204,204"},
        {QUORV_STATE_MASTER, 9, "State changed from Master to Unknown", "204,204,204"},
    };
    for (const State& c : states)
    {
        device->m_state = c.current;
        const quorvEventLine line = DeviceStateLine(quorvSnapshotOf(device), c.previous);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(Colour(line.colour), c.colour) << c.text;
    }

    // The previous type is the bare name; the current one carries the device's suffixes.
    quorvEventLine line;
    device->m_type = QUORV_TYPE_BOUNDARY_CLOCK;
    device->m_typeHandSet = true;
    ASSERT_TRUE(DeviceTypeLine(quorvSnapshotOf(device), QUORV_TYPE_ORDINARY_CLOCK, line));
    EXPECT_EQ(line.text, "Type changed from Ordinary Clock to Boundary Clock [hand-set]");
    EXPECT_EQ(Colour(line.colour), "187,255,255");
    v1->m_type = QUORV_TYPE_SLAVE;
    ASSERT_TRUE(DeviceTypeLine(quorvSnapshotOf(v1), QUORV_TYPE_UNKNOWN, line));
    EXPECT_EQ(line.text, "Type changed from Unknown to Slave [v1]");

    // A port grouped under a clock entry: nothing.
    quorvDev* clock = new quorvDev(device);
    device->AttachToClock(clock);
    EXPECT_FALSE(DeviceTypeLine(quorvSnapshotOf(device), QUORV_TYPE_ORDINARY_CLOCK, line));
    device->ClearLinks();
    clock->ClearLinks();
    clock->Release();
    device->Release();
    v1->Release();
}

TEST(EventLines, Networks)
{
    quorvDev* master = MakeDevice(1, "GM");
    struct Case
    {
        int index;
        bool set;
        bool withMaster;
        const char* text; // null: no line
        const char* colour;
    };
    const Case cases[] = {
        {0, true, true, "Master changeover (New: Acme GM)", "250,204,255"},
        {0, true, false, "No Master left", "250,204,255"},
        {0, false, true, nullptr, nullptr},
        {1, true, true, "Multiple active Masters (Best: Acme GM)", "255,198,198"},
        {1, false, true, "Multiple Masters issue solved (Current: Acme GM)", "187,255,204"},
        {1, false, false, "Multiple Masters issue solved (Current: None)", "187,255,204"},
        {2, true, true, "Diverse Announce Intervals", "255,215,198"},
        {2, false, true, "Diverse Announce Intervals issue solved", "187,255,204"},
        {3, true, true, "Diverse Delay Mechanisms", "255,215,198"},
        {3, false, true, "Diverse Delay Mechanisms issue solved", "187,255,204"},
        {4, true, true, nullptr, nullptr},
        {5, true, true, nullptr, nullptr},
        {6, true, true, "Receiving duplicate messages (First: 4711)", "255,251,221"},
        {6, false, true, "No duplicate messages since 10 seconds", "187,255,204"},
        {7, false, true, "Quality changed: P1 128, CC 6, CA 0x21, CV 20061, P2 127, SR 3", "255,251,221"},
        {7, true, true, "Quality changed: P1 128, CC 6, CA 0x21, CV 20061, P2 127, SR 3", "255,251,221"},
        {7, true, false, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "entry " << c.index << (c.set ? " set" : " cleared"));
        quorvNetNotice notice;
        notice.issues[c.index] = c.set;
        notice.issueChanged[c.index] = 1;
        notice.firstDuplicate = 4711;
        notice.bestMasterData.grandmasterPriority1 = 128;
        notice.bestMasterData.grandmasterClockQuality = {6, 0x21, 20061};
        notice.bestMasterData.grandmasterPriority2 = 127;
        notice.bestMasterData.stepsRemoved = 3;
        quorvEventLine line;
        const bool made = NetworkLine(c.index, notice, c.withMaster ? master : nullptr, line);
        ASSERT_EQ(made, c.text != nullptr);
        if (!made)
            continue;
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(Colour(line.colour), c.colour);
    }
    master->Release();

    // Two lines of 60 characters at least, never cut.
    EXPECT_EQ(NotificationText("Device", "Acme GM", "State changed"),
              "Device: Acme GM" + std::string(53, ' ') + "\nState changed" + std::string(47, ' ') + "\n");
    const std::string longText(70, 'x');
    EXPECT_EQ(NotificationText("Network", "n", longText),
              "Network: n" + std::string(59, ' ') + "\n" + longText + "\n");

    struct Rule
    {
        int32_t choice;
        bool iconized, wanted;
    };
    const Rule rules[] = {
        {QUORV_NOTIF_ALWAYS, false, true},
        {QUORV_NOTIF_ALWAYS, true, true},
        {QUORV_NOTIF_IF_MINIMIZED, false, false},
        {QUORV_NOTIF_IF_MINIMIZED, true, true},
        {QUORV_NOTIF_NEVER, true, false},
        {7, true, false},
        {-1, true, false},
    };
    for (const Rule& r : rules)
        EXPECT_EQ(NotificationWanted(r.choice, r.iconized), r.wanted) << r.choice << " " << r.iconized;
}

// The main window as the notices reach it: queued to the device list panel, they climb to the
// frame, which writes the lines, asks the notifier when the settings say so, and leaves every
// reference as it found it.
class EventReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}});
        // With a file named, no live capture is started.
        m_frame = new quorvMainFrame(nullptr, "/nonexistent.pcap", ID_MAIN_FRAME, "Quorvane",
                                     wxDefaultPosition, wxSize(1024, 730), wxDEFAULT_FRAME_STYLE);
        m_frame->Bind(
            wxEVT_BUTTON, [](wxCommandEvent&) {}, ID_OPEN_CAPTURE_FILE);
        m_frame->m_notifier = [this](const wxString& message) { m_notes.push_back(message); };
        m_frame->Show();
        ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); })) << "the main window to show on screen";
        ASSERT_TRUE(quorvtest::PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the shown main window to be laid out";
    }
    void TearDown() override
    {
        if (m_frame)
        {
            m_frame->Close(true);
            EXPECT_TRUE(PumpUntil([this] { return !m_frame; }))
                << "the closed main frame was not destroyed";
        }
        PcapSetApi(nullptr);
    }

    void SetChoices(int32_t choice)
    {
        quorvPrefsNotif* notif = m_frame->m_prefs->GetNotif();
        quorvLocker locker(notif->GetLock());
        for (int i = 0; i < QUORV_NOTIF_EVENT_COUNT; ++i)
            notif->m_choices[i] = choice;
    }

    // Queued where the device views queue theirs; handled once the event loop runs.
    void Send(wxEvent* event)
    {
        m_frame->m_deviceListPanel->GetEventHandler()->QueueEvent(event);
        EXPECT_TRUE(quorvtest::PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the queued event to be handled";
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_frame->m_eventLog->GetLineCount(); ++i)
            lines.push_back(
                (m_frame->m_eventLog->m_texts[i] + " | " + m_frame->m_eventLog->m_sources[i]).ToStdString());
        return lines;
    }

    quorvtest::ScopedTempDir m_temp;
    wxWeakRef<quorvMainFrame> m_frame;
    std::vector<wxString> m_notes;
};

TEST_F(EventReportingTest, LinesNotificationsAndReferences)
{
    quorvDev* device = MakeDevice(5, "OC");
    device->m_state = QUORV_STATE_PASSIVE;
    device->m_type = QUORV_TYPE_BOUNDARY_CLOCK;
    quorvNet* net = new quorvNet(m_frame->m_lock, 2, QUORV_PROTOCOL_IPV4, 0, 0, -1, nullptr);
    {
        quorvLocker locker(m_frame->m_lock);
        net->m_issues[QUORV_NET_MULTIPLE_MASTERS] = 1;
        net->m_issueChanged[QUORV_NET_MULTIPLE_MASTERS] = 1;
        net->m_issues[QUORV_NET_DUPLICATES] = 1;
        net->m_issueChanged[QUORV_NET_DUPLICATES] = 1;
        net->m_issueChanged[QUORV_NET_QUALITY_CHANGED] = 1;
        net->m_issueChanged[QUORV_NET_MASTER_CHANGEOVER] = 0; // not changed: no line
        net->m_firstDuplicate = 17;
        net->m_bestMaster = device;
        device->AddRef();
    }
    SetChoices(QUORV_NOTIF_NEVER);
    {
        // Only the multiple-masters entry notifies.
        quorvPrefsNotif* notif = m_frame->m_prefs->GetNotif();
        quorvLocker locker(notif->GetLock());
        notif->m_choices[QUORV_NET_MULTIPLE_MASTERS] = QUORV_NOTIF_ALWAYS;
    }
    const wxString label = net->GetLabel();
    Send(new quorvDevEvent(ID_DEVICE_ADDED, device, QUORV_TYPE_ORDINARY_CLOCK));
    Send(new quorvDevEvent(ID_DEVICE_STATE_CHANGED, device, QUORV_STATE_SLAVE));
    Send(new quorvDevEvent(ID_DEVICE_TYPE_CHANGED, device, QUORV_TYPE_ORDINARY_CLOCK));
    Send(new quorvDevEvent(ID_DEVICE_REMOVED, device, 0));
    Send(new quorvDevEvent(ID_DEVICE_REMOVED, nullptr, 1));
    Send(new quorvNetEvent(net));
    const std::string source = "Acme OC";
    const std::vector<std::string> expected = {
        "New device (Ordinary Clock, 10.0.0.1) detected | " + source,
        "State changed from Slave to Passive | " + source,
        "Type changed from Ordinary Clock to Boundary Clock | " + source,
        "Device removed due to inactivity | " + source,
        "Multiple active Masters (Best: Acme OC) | " + label.ToStdString(),
        "Receiving duplicate messages (First: 17) | " + label.ToStdString(),
        "Quality changed: P1 0, CC 0, CA 0x00, CV 0, P2 0, SR 0 | " + label.ToStdString(),
    };
    EXPECT_EQ(Lines(), expected);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_TRUE(m_notes[0].StartsWith("Network: " + label));
    EXPECT_EQ(device->GetRefCount(), 2); // ours and the network's best master
    EXPECT_EQ(net->GetRefCount(), 1);

    // Always: state and type changes notify as well; additions and removals never do.
    m_notes.clear();
    SetChoices(QUORV_NOTIF_ALWAYS);
    Send(new quorvDevEvent(ID_DEVICE_ADDED, device, QUORV_TYPE_ORDINARY_CLOCK));
    Send(new quorvDevEvent(ID_DEVICE_STATE_CHANGED, device, QUORV_STATE_SLAVE));
    Send(new quorvDevEvent(ID_DEVICE_TYPE_CHANGED, device, QUORV_TYPE_ORDINARY_CLOCK));
    Send(new quorvDevEvent(ID_DEVICE_REMOVED, device, 1));
    ASSERT_EQ(m_notes.size(), 2u);
    EXPECT_EQ(m_notes[0], NotificationText("Device", "Acme OC", "State changed from Slave to Passive"));
    EXPECT_EQ(m_notes[1],
              NotificationText("Device", "Acme OC", "Type changed from Ordinary Clock to Boundary Clock"));

    // If minimized, not iconized: nothing.
    m_notes.clear();
    SetChoices(QUORV_NOTIF_IF_MINIMIZED);
    Send(new quorvDevEvent(ID_DEVICE_STATE_CHANGED, device, QUORV_STATE_SLAVE));
    EXPECT_TRUE(m_notes.empty());

    {
        quorvLocker locker(m_frame->m_lock);
        quorvReleaseAndClear(net->m_bestMaster);
    }
    EXPECT_EQ(device->GetRefCount(), 1);
    net->Release();
    device->Release();
}

// With the default choices only a master changeover notifies, and only while the window is
// iconized (which needs a window manager).
TEST_F(EventReportingTest, DefaultsNotifyAChangeoverWhileIconized)
{
    quorvtest::WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    quorvtest::ToleratedCritical decorations("gtk_distribute_natural_allocation");
    {
        quorvPrefsNotif* notif = m_frame->m_prefs->GetNotif();
        quorvLocker locker(notif->GetLock());
        EXPECT_EQ(notif->m_choices[QUORV_NET_MASTER_CHANGEOVER], QUORV_NOTIF_IF_MINIMIZED);
        for (int i = 1; i < QUORV_NOTIF_EVENT_COUNT; ++i)
            EXPECT_EQ(notif->m_choices[i], QUORV_NOTIF_NEVER) << i;
    }
    quorvDev* device = MakeDevice(6, "GM");
    quorvNet* net = new quorvNet(m_frame->m_lock, 2, QUORV_PROTOCOL_IPV4, 0, 0, -1, nullptr);
    auto sendAll = [&]
    {
        {
            quorvLocker locker(m_frame->m_lock);
            for (int i = 0; i < QUORV_NOTIF_EVENT_COUNT; ++i)
                net->m_issues[i] = net->m_issueChanged[i] = 1;
            if (!net->m_bestMaster)
            {
                net->m_bestMaster = device;
                device->AddRef();
            }
        }
        Send(new quorvNetEvent(net));
        Send(new quorvDevEvent(ID_DEVICE_STATE_CHANGED, device, QUORV_STATE_SLAVE));
        Send(new quorvDevEvent(ID_DEVICE_TYPE_CHANGED, device, QUORV_TYPE_SLAVE));
    };
    sendAll();
    EXPECT_TRUE(m_notes.empty());
    m_frame->Iconize(true);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsIconized(); }));
    sendAll();
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_TRUE(m_notes[0].StartsWith("Network: ")) << m_notes[0];
    EXPECT_NE(m_notes[0].Find("Master changeover (New: Acme GM)"), wxNOT_FOUND);
    m_frame->Iconize(false);
    {
        quorvLocker locker(m_frame->m_lock);
        quorvReleaseAndClear(net->m_bestMaster);
    }
    EXPECT_EQ(device->GetRefCount(), 1);
    EXPECT_EQ(net->GetRefCount(), 1);
    net->Release();
    device->Release();
}

// Every line a capture file gives is stamped with the capture time of the message behind it,
// however late the window gets round to writing it: a busy window, which handles the notices only
// once the whole file is read, writes the same lines with the same times as one that handles
// each at once.
class EventTimesTest : public ::testing::Test
{
protected:
    void SetUp() override { quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}}); }
    void TearDown() override { PcapSetApi(nullptr); }

    // Opens the file in a new main window and returns its lines ("time | source | text"), after
    // the window has handled every notice and the networks were evaluated once. busy: the window
    // handles nothing until the file is read whole.
    std::vector<std::string> LoadLines(const std::string& file, bool busy)
    {
        wxWeakRef<quorvMainFrame> frame =
            new quorvMainFrame(nullptr, "/nonexistent.pcap", ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                               wxSize(1024, 730), wxDEFAULT_FRAME_STYLE);
        // The open queued for the command line's file is dropped; the test opens its own.
        auto dropOpen = [](wxCommandEvent&) {};
        frame->Bind(wxEVT_BUTTON, dropOpen, ID_OPEN_CAPTURE_FILE);
        frame->Show();
        EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }))
            << "the main window to show on screen";
        EXPECT_TRUE(quorvtest::PumpUntilSettled(quorvtest::kMainWindowSettleMs))
            << "the window to be laid out";
        frame->Unbind(wxEVT_BUTTON, dropOpen, ID_OPEN_CAPTURE_FILE);
        // The networks are evaluated once, after the read, in both runs: an evaluation in the
        // middle of the read would see another model, and that is not what is compared here.
        frame->m_deviceListPanel->m_timer.Stop();

        wxCommandEvent open(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
        open.SetString(wxString::FromUTF8(file));
        frame->ProcessWindowEvent(open);
        if (busy)
        {
            // The capture thread reads on while the window handles nothing.
            const wxLongLong deadline = wxGetLocalTimeMillis() + 20000;
            while (!PcapIsCaptureFileRead() && wxGetLocalTimeMillis() < deadline)
                wxMilliSleep(5);
            EXPECT_TRUE(PcapIsCaptureFileRead()) << "the file to be read while the window waited";
        }
        else
            EXPECT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000)) << "the file to be read";
        EXPECT_TRUE(quorvtest::PumpUntilSettled(quorvtest::kMainWindowSettleMs))
            << "the notices to be handled";
        wxTimerEvent tick(frame->m_deviceListPanel->m_timer);
        frame->m_deviceListPanel->OnUpdateTimer(tick);
        EXPECT_TRUE(quorvtest::PumpUntilSettled(quorvtest::kMainWindowSettleMs))
            << "the evaluation's notices";

        std::vector<std::string> lines;
        quorvEventLogPanel* log = frame->m_eventLog;
        for (size_t i = 0; i < log->GetLineCount(); ++i)
            lines.push_back(
                (log->m_timeStamps[i] + " | " + log->m_sources[i] + " | " + log->m_texts[i]).ToStdString());
        frame->Close(true);
        EXPECT_TRUE(PumpUntil([&] { return !frame; })) << "the main window to be deleted";
        return lines;
    }

    // The times below are read from the frames in UTC.
    quorvtest::ScopedTimeZone m_utc{"UTC"};
};

TEST_F(EventTimesTest, LinesCarryTheCaptureTimeOfTheirMessage)
{
    const std::string file = std::string(QUORV_CAPTURES) + "/e1_changeover_udp4.pcap";
    // Clock B (192.0.2.2) announces itself as grandmaster from frame 13 and measures its delay
    // to the better clock A (192.0.2.1) from frame 45; the slave S (192.0.2.3) starts with
    // frame 27 and A with frame 32 (times as tshark gives them, to the millisecond, UTC).
    const std::string b = "0x020000FFFE050201", s = "0x020000FFFE050301", a = "0x020000FFFE050101";
    const std::vector<std::string> expected = {
        "2026-12-12, 10:26:09.238 | " + b + " | New device (Unknown, 192.0.2.2) detected",
        "2026-12-12, 10:26:09.238 | " + b + " | Type changed from Unknown to Grandmaster",
        "2026-12-12, 10:26:13.015 | " + s + " | New device (Unknown, 192.0.2.3) detected",
        "2026-12-12, 10:26:13.015 | " + s + " | Type changed from Unknown to Slave",
        "2026-12-12, 10:26:13.240 | " + a + " | New device (Unknown, 192.0.2.1) detected",
        "2026-12-12, 10:26:13.240 | " + a + " | Type changed from Unknown to Grandmaster",
        "2026-12-12, 10:26:16.106 | " + b + " | Type changed from Grandmaster to Ordinary Clock",
    };
    EXPECT_EQ(LoadLines(file, false), expected) << "a window that handles each notice at once";
    EXPECT_EQ(LoadLines(file, true), expected) << "a window that handles the notices after the read";
}
} // namespace
