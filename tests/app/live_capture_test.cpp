// The main window capturing live, as root inside a private network namespace with veth pairs and
// an injector on their far ends (live_net.h); skipped where no namespace can be made. The program
// starts without a file argument, so it captures on every interface it finds there.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "core/base/clock.h"
#include "core/base/model.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/store/msglist.h"
#include "command_output.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "core/live_net.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::PumpFor;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
const std::string CAPTURES = QUORV_CAPTURES;

// The PTP frames tshark finds in a capture file, as "<message type> <sequence id>" lines.
std::string TsharkPtp(const std::string& path)
{
    return quorvtest::CommandOutput(
        "tshark -r '" + path + "' -Y ptp -T fields -e ptp.v2.messagetype -e ptp.v2.sequenceid 2>/dev/null");
}

class LiveCaptureTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_frame)
        {
            m_frame->Close(true);
            EXPECT_TRUE(PumpUntil([this] { return !m_frame; }, 5000));
        }
        EXPECT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }, 5000));
        ClockUseSystemTime();
    }

    // The namespace with its pairs; false (the test skips) without one.
    bool Network(const std::vector<std::string>& names)
    {
        PcapSetApi(nullptr);
        return m_net.Setup(names);
    }

    // The window as the program starts without a file: its queued start begins live capture.
    quorvMainFrame* Open()
    {
        m_frame = new quorvMainFrame(nullptr, wxEmptyString, ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                                     wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        m_frame->Show();
        EXPECT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_capturing; }));
        return m_frame.get();
    }

    // The interface's capture thread reads.
    bool Capturing(const std::string& name)
    {
        return PumpUntil(
            [&]
            {
                for (uint32_t i = 0; PcapGetInterface(i); ++i)
                {
                    quorvPcapIntf* intf = PcapGetInterface(i);
                    if (intf->m_name == wxString(name))
                        return intf->m_handle->IsRunning();
                }
                return false;
            },
            5000);
    }

    size_t Stored() const
    {
        quorvLocker locker(m_frame->m_lock);
        return m_frame->m_messageList->GetSize();
    }

    bool HasLine(const std::string& text) const
    {
        for (size_t i = 0; i < m_frame->m_eventLog->GetLineCount(); ++i)
            if (m_frame->m_eventLog->m_texts[i].ToStdString() == text)
                return true;
        return false;
    }

    // The interface's index in the list, -1 when it is not listed.
    static int32_t IndexOf(const std::string& name)
    {
        for (uint32_t i = 0; PcapGetInterface(i); ++i)
            if (PcapGetInterface(i)->m_name == wxString(name))
                return static_cast<int32_t>(i);
        return -1;
    }

    // A choice from the interface filter's pop-up menu, as the menu delivers it.
    void Choose(int id, int checked = -1)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the choice's events to be handled";
    }

    wxString InterfaceLabel() const { return m_frame->m_filterLabels[0]->GetLabel(); }

    // Each listed device's state by the name of the interface it was last seen on.
    std::vector<std::pair<std::string, int32_t>> DeviceStates() const
    {
        std::vector<std::pair<std::string, int32_t>> states;
        quorvLocker locker(m_frame->m_lock);
        for (const quorvDev* device : m_frame->m_deviceList->m_devices)
            states.emplace_back(device->m_interface ? device->m_interface->m_name.ToStdString() : "",
                                device->m_state);
        std::sort(states.begin(), states.end());
        return states;
    }

    size_t LinesEndingWith(const std::string& end) const
    {
        size_t count = 0;
        for (size_t i = 0; i < m_frame->m_eventLog->GetLineCount(); ++i)
            count += m_frame->m_eventLog->m_texts[i].EndsWith(wxString(end));
        return count;
    }

    void Click(wxWindow* window)
    {
        wxUIActionSimulator sim;
        const wxRect rect = window->GetScreenRect();
        ASSERT_TRUE(quorvtest::MovePointer(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
        sim.MouseClick();
    }

    quorvtest::ScopedTempDir m_temp;
    quorvtest::PrivateNetwork m_net;
    wxWeakRef<quorvMainFrame> m_frame;
};

// Injected frames are stored and counted; paused, they are not, resumed they are again; the
// automatic dump file appears with the first live frame and holds what was injected.
TEST_F(LiveCaptureTest, CountersRisePauseDropsFramesAndTheDumpHoldsThem)
{
    if (!Network({"qlv0"}))
        GTEST_SKIP() << "no private network namespace with a veth pair (needs root)";
    const std::vector<quorvtest::Frame> first = quorvtest::ReadFrames(CAPTURES + "/a_l2_e2e.pcap");
    const std::vector<quorvtest::Frame> second = quorvtest::ReadFrames(CAPTURES + "/d_l2_p2p.pcap");
    ASSERT_EQ(first.size(), 68u);
    ASSERT_EQ(second.size(), 108u);

    const std::string dump = m_temp.File("dump.pcap");
    quorvMainFrame* frame = Open();
    {
        quorvPrefsMemory* memory = frame->m_prefs->GetMemory();
        quorvLocker locker(memory->GetLock());
        memory->m_autoDump = true;
        memory->m_dumpFile = wxString::FromUTF8(dump);
    }
    ASSERT_TRUE(Capturing("qlv0"));
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the capture's start to be handled";
    struct stat info;
    EXPECT_NE(stat(dump.c_str(), &info), 0) << "the dump file waits for the first live frame";
    EXPECT_EQ(frame->m_messageCounters[0]->GetLabel(), "0");

    // 58 of the 68 frames are PTP (the reference summary).
    ASSERT_TRUE(m_net.Inject("qlv0", first));
    ASSERT_TRUE(PumpUntil([&] { return Stored() == 58; }, 5000)) << Stored();
    EXPECT_TRUE(PumpUntil([&] { return frame->m_messageCounters[0]->GetLabel() == "58"; }));
    EXPECT_EQ(frame->m_messageCounters[1]->GetLabel(), "10") << "Announce";
    EXPECT_EQ(frame->m_messageCounters[2]->GetLabel(), "18") << "Sync";
    ASSERT_EQ(stat(dump.c_str(), &info), 0);
    EXPECT_EQ(TsharkPtp(dump), TsharkPtp(CAPTURES + "/a_l2_e2e.pcap"));

    // Paused: the line, and injected frames are dropped.
    Click(frame->m_pauseButton);
    ASSERT_TRUE(PumpUntil([] { return PcapIsPaused(); }));
    EXPECT_TRUE(HasLine("Live capture has been paused"));
    ASSERT_TRUE(m_net.Inject("qlv0", second));
    // The capture thread drops what comes while paused and shows nothing of it: only time can
    // pass before the count is read. The dump compared at the end catches a frame stored later.
    PumpFor(700);
    EXPECT_EQ(Stored(), 58u);
    EXPECT_EQ(frame->m_messageCounters[0]->GetLabel(), "58");

    // Resumed: no question without a file, and frames are stored again (97 PTP frames).
    Click(frame->m_pauseButton);
    ASSERT_TRUE(PumpUntil([] { return !PcapIsPaused(); }));
    EXPECT_TRUE(HasLine("Live capture has been resumed"));
    EXPECT_TRUE(frame->m_capturing);
    ASSERT_TRUE(m_net.Inject("qlv0", second));
    EXPECT_TRUE(PumpUntil([&] { return Stored() == 58 + 97; }, 5000)) << Stored();
    EXPECT_TRUE(PumpUntil([&] { return frame->m_messageCounters[0]->GetLabel() == "155"; }));
    EXPECT_EQ(TsharkPtp(dump),
              TsharkPtp(CAPTURES + "/a_l2_e2e.pcap") + TsharkPtp(CAPTURES + "/d_l2_p2p.pcap"))
        << "the dump holds the live frames, the paused ones left out";
}

// The interface filter while capturing on two pairs A and B: unchecking B stops its frames while
// A's are still stored, and the devices seen on B turn Unknown (their state lines in the log) while
// A's keep their states; "All" brings B's frames back.
TEST_F(LiveCaptureTest, InterfaceFilterStopsAndRestoresOneInterface)
{
    if (!Network({"qlvA", "qlvB"}))
        GTEST_SKIP() << "no private network namespace with veth pairs (needs root)";
    const std::vector<quorvtest::Frame> onA = quorvtest::ReadFrames(CAPTURES + "/a_l2_e2e.pcap");
    const std::vector<quorvtest::Frame> onB = quorvtest::ReadFrames(CAPTURES + "/d_l2_p2p.pcap");
    Open();
    ASSERT_TRUE(Capturing("qlvA"));
    ASSERT_TRUE(Capturing("qlvB"));
    EXPECT_EQ(InterfaceLabel(), "All");
    const int32_t indexB = IndexOf("qlvB");
    ASSERT_GE(indexB, 0);

    // The devices take their states from the rate of their messages and age by the clock: it stands
    // where the test puts it, so that the states stay as the frames made them for as long as a busy
    // machine takes over the rest.
    const int64_t start = ClockNowMilliseconds() / 1000 * 1000;
    // 58 PTP frames from A's clocks (25 in the first half), 97 from B's (45 in the first half); the
    // halves a second apart, the first handled before the clock moves on.
    auto half = [](const std::vector<quorvtest::Frame>& frames, int which)
    {
        const size_t middle = frames.size() / 2;
        return which == 0 ? std::vector<quorvtest::Frame>(frames.begin(), frames.begin() + middle)
                          : std::vector<quorvtest::Frame>(frames.begin() + middle, frames.end());
    };
    for (int which = 0; which < 2; ++which)
    {
        ClockSetMilliseconds(start + which * 1100);
        ASSERT_TRUE(m_net.Inject("qlvA", half(onA, which)));
        ASSERT_TRUE(m_net.Inject("qlvB", half(onB, which)));
        const size_t stored = which == 0 ? 25 + 45 : 58 + 97;
        ASSERT_TRUE(PumpUntil([&] { return Stored() == stored; })) << Stored() << " of " << stored;
    }
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the new devices' events to be handled";
    // The lines counted are those to Unknown.
    const size_t unknownLines = LinesEndingWith(" to Unknown");
    const std::vector<std::pair<std::string, int32_t>> before = DeviceStates();
    size_t knownOnB = 0;
    bool seenOnA = false;
    for (const auto& device : before)
    {
        knownOnB += device.first == "qlvB" && device.second != 0;
        seenOnA |= device.first == "qlvA";
    }
    ASSERT_GT(knownOnB, 0u) << "B's devices have states";
    ASSERT_TRUE(seenOnA);

    Choose(10402 + indexB, 0);
    EXPECT_TRUE(HasLine("Deactivated capture interface 'qlvB'"));
    EXPECT_EQ(InterfaceLabel(), "qlvA");
    const std::vector<std::pair<std::string, int32_t>> after = DeviceStates();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        SCOPED_TRACE(after[i].first);
        EXPECT_EQ(after[i].second, before[i].first == "qlvB" ? 0 : before[i].second);
    }
    EXPECT_TRUE(PumpUntil([&] { return LinesEndingWith(" to Unknown") == unknownLines + knownOnB; }))
        << LinesEndingWith(" to Unknown") - unknownLines << " lines, " << knownOnB << " devices on B";

    ASSERT_TRUE(Capturing("qlvA"));
    ASSERT_TRUE(m_net.Inject("qlvB", onB));
    ASSERT_TRUE(m_net.Inject("qlvA", onA));
    EXPECT_TRUE(PumpUntil([&] { return Stored() == 2 * 58 + 97; })) << Stored();
    // B's frames went out first, but B is read by a capture thread of its own, which shows
    // nothing of what it drops: only time can pass before the count is read again.
    PumpFor(500);
    EXPECT_EQ(Stored(), 2u * 58 + 97) << "B's frames are not stored";

    Choose(10400);
    EXPECT_TRUE(HasLine("Activated all capture interfaces"));
    EXPECT_EQ(InterfaceLabel(), "All");
    ASSERT_TRUE(Capturing("qlvB"));
    ASSERT_TRUE(m_net.Inject("qlvB", onB));
    EXPECT_TRUE(PumpUntil([&] { return Stored() == 2 * 58 + 2 * 97; }, 5000)) << Stored();
}

// With one live interface, selecting it is selecting every interface: the label reads "All".
TEST_F(LiveCaptureTest, InterfaceLabelWithOneLiveInterface)
{
    if (!Network({"qlvA"}))
        GTEST_SKIP() << "no private network namespace with a veth pair (needs root)";
    Open();
    ASSERT_EQ(PcapGetFileInterfaceIndex(), 1);
    EXPECT_EQ(InterfaceLabel(), "All");
    Choose(10401);
    EXPECT_EQ(InterfaceLabel(), "None");
    EXPECT_TRUE(HasLine("Deactivated all capture interfaces"));
    Choose(10402, 1);
    EXPECT_EQ(InterfaceLabel(), "All");
    EXPECT_TRUE(HasLine("Activated capture interface 'qlvA'"));
    ASSERT_TRUE(Capturing("qlvA"));
    ASSERT_TRUE(m_net.Inject("qlvA", quorvtest::ReadFrames(CAPTURES + "/a_l2_e2e.pcap")));
    EXPECT_TRUE(PumpUntil([&] { return Stored() == 58; }, 5000)) << Stored();
}

// An interface that is down cannot be opened: the event log names it with libpcap's words, and
// the other interface captures.
TEST_F(LiveCaptureTest, InterfaceThatIsDownIsNamedWithLibpcapsText)
{
    if (!Network({"qlv0", "qlv1"}))
        GTEST_SKIP() << "no private network namespace with veth pairs (needs root)";
    ASSERT_EQ(quorvtest::PrivateNetwork::Run("ip link set qlv1 down"), 0);
    quorvMainFrame* frame = Open();
    EXPECT_TRUE(PumpUntil(
        [&]
        { return HasLine("Live capture could not be started on interface 'qlv1': That device is not up"); },
        5000));
    ASSERT_TRUE(Capturing("qlv0"));
    ASSERT_TRUE(m_net.Inject("qlv0", quorvtest::ReadFrames(CAPTURES + "/a_l2_e2e.pcap")));
    EXPECT_TRUE(PumpUntil([&] { return Stored() == 58; }, 5000)) << Stored();
    (void)frame;
}

// Answers the reset question with Yes without showing it.
class YesToEveryQuestion : public wxModalDialogHook
{
protected:
    int Enter(wxDialog*) override { return wxID_YES; }
    void Exit(wxDialog*) override {}
};

// Run as root with another user's home (sudo -E), settings are not kept. A start empties the
// event log, so the line that says why must come back with each: the live start, the start again
// that "Clear current capture" makes while capturing, and a capture file opened over live capture.
// It leads the emptied log.
TEST_F(LiveCaptureTest, EveryStartSaysWhySettingsAreNotKept)
{
    if (!Network({"qlv0"}))
        GTEST_SKIP() << "no private network namespace with a veth pair (needs root)";
    // A home of user nobody's, as sudo -E leaves it; m_temp puts HOME back afterwards.
    const std::string home = m_temp.File("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
    setenv("HOME", home.c_str(), 1);

    quorvMainFrame* frame = Open();
    auto notices = [frame]
    {
        size_t count = 0;
        for (size_t i = 0; i < frame->m_eventLog->GetLineCount(); ++i)
            count += frame->m_eventLog->m_texts[i].StartsWith("Settings are not kept: ");
        return count;
    };
    auto leadsTheLog = [frame]
    {
        return frame->m_eventLog->GetLineCount() > 0 &&
               frame->m_eventLog->m_texts[0].StartsWith("Settings are not kept: ");
    };
    ASSERT_TRUE(Capturing("qlv0"));
    EXPECT_EQ(notices(), 1u) << "after the live start";
    EXPECT_TRUE(leadsTheLog());

    ASSERT_TRUE(m_net.Inject("qlv0", quorvtest::ReadFrames(CAPTURES + "/a_l2_e2e.pcap")));
    ASSERT_TRUE(PumpUntil([&] { return Stored() == 58; }, 5000)) << Stored();
    ASSERT_TRUE(PumpUntil([&] { return frame->m_eventLog->GetLineCount() > 1; }))
        << "the new devices' lines after the settings line";
    const size_t before = frame->m_eventLog->GetLineCount();
    Click(frame->m_resetButton);
    ASSERT_TRUE(PumpUntil(
        [&] { return frame->m_capturing && Stored() == 0 && frame->m_eventLog->GetLineCount() < before; },
        5000))
        << "live capture started again with an emptied store and event log";
    ASSERT_TRUE(Capturing("qlv0"));
    EXPECT_EQ(notices(), 1u) << "after live capture was started again";
    EXPECT_TRUE(leadsTheLog());

    ASSERT_TRUE(m_net.Inject("qlv0", quorvtest::ReadFrames(CAPTURES + "/a_l2_e2e.pcap")));
    ASSERT_TRUE(PumpUntil([&] { return Stored() == 58; }, 5000)) << Stored();
    YesToEveryQuestion yes;
    yes.Register();
    wxCommandEvent open(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
    open.SetString(wxString::FromUTF8(CAPTURES + "/b_udp4_e2e.pcap"));
    frame->ProcessWindowEvent(open);
    yes.Unregister();
    ASSERT_FALSE(frame->m_capturing);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000)) << "the capture file read";
    EXPECT_EQ(notices(), 1u) << "after a capture file replaced live capture";
    EXPECT_TRUE(leadsTheLog());
}

// Without the right to open raw sockets (CAP_NET_RAW dropped, as setpriv would), every interface
// fails with libpcap's words.
TEST_F(LiveCaptureTest, WithoutRawSocketRightsEachInterfaceIsNamed)
{
    if (!Network({"qlv0", "qlv1"}))
        GTEST_SKIP() << "no private network namespace with veth pairs (needs root)";
    // The capture threads are started from this thread and take its capabilities.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    data[0].effective &= ~(1u << CAP_NET_RAW);
    data[0].permitted &= ~(1u << CAP_NET_RAW);
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);

    Open();
    for (const char* name : {"qlv0", "qlv1"})
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                return HasLine(std::string("Live capture could not be started on interface '") + name +
                               "': You don't have permission to perform this capture on that device (socket: "
                               "Operation not permitted)");
            },
            5000))
            << name;
}
} // namespace
