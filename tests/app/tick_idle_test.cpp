// The main window's tick while nothing changes: with a capture file loaded and standing still, a
// tick asks the toolkit for no idle pass (which would visit every window) and repaints nothing in
// the status area; a change still shows at the tick that finds it, and that tick asks for the
// pass. The loops here are the toolkit's own event loop: the tests' pump runs an idle pass of its
// own at every turn and would hide what the ticks ask for.
#include "app/app_ids.h"
#include "app/main_frame.h"
#include "app/main_status.h"
#include "controls/tick_timer.h"
#include "controls/label.h"
#include "core/base/model.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "devices/device_list_panel.h"
#include "frame_fixture.h"
#include "gui_main.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <glib.h>
#include <sys/socket.h>

#include <wx/evtloop.h>
#include <wx/weakref.h>

using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
// Runs the toolkit's event loop until `done` holds or `timeoutMs` has passed; returns whether it
// held. `done` is looked at from a GLib source, which (unlike a wxTimer) asks for no idle pass.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    wxGUIEventLoop loop;
    struct Watch
    {
        const std::function<bool()>* done;
        wxGUIEventLoop* loop;
        gint64 end;
        bool held;
    } watch{&done, &loop, g_get_monotonic_time() + gint64(timeoutMs) * 1000, false};
    // The source ends the loop, and itself with it.
    g_timeout_add(
        2,
        [](gpointer data) -> gboolean
        {
            auto* w = static_cast<Watch*>(data);
            w->held = (*w->done)();
            if (!w->held && g_get_monotonic_time() < w->end)
                return G_SOURCE_CONTINUE;
            w->loop->Exit();
            return G_SOURCE_REMOVE;
        },
        &watch);
    loop.Run();
    return watch.held;
}

// Runs the toolkit's event loop until it has nothing left to do; returns whether it came to that.
// The toolkit's idle pass is a GLib idle source: one of lower priority runs only once no pass is
// due any more, so every pass asked for before the call has run by then.
bool RunLoopUntilIdle()
{
    bool reached = false;
    g_idle_add_full(
        G_PRIORITY_LOW + 1,
        [](gpointer data) -> gboolean
        {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &reached, nullptr);
    const bool held = RunLoopUntil([&] { return reached; });
    // Not reached within the wait, the source must not write into this frame later.
    if (!reached)
        g_idle_remove_by_data(&reached);
    return held;
}

// Idle events a window receives: one per idle pass of the toolkit.
struct IdleCount
{
    explicit IdleCount(wxWindow* window) : window(window)
    {
        window->SetExtraStyle(window->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
        window->Bind(wxEVT_IDLE, &IdleCount::OnIdle, this);
    }
    ~IdleCount()
    {
        if (window)
            window->Unbind(wxEVT_IDLE, &IdleCount::OnIdle, this);
    }
    void OnIdle(wxIdleEvent& event)
    {
        ++passes;
        event.Skip();
    }
    wxWeakRef<wxWindow> window;
    int passes = 0;
};
} // namespace

// The timer alone: a tick whose handler asks for the idle pass gets one, a tick that asks nothing
// gets none; stopped from its own handler it ticks no more. The test delivers the ticks itself,
// each once the loop has run out of work after the last: on a busy machine two ticks of a running
// timer can come before the pass the first asked for, and then share it.
TEST(TickTimerTest, IdlePassOnlyWhenTheTickAsks)
{
    wxWeakRef<wxFrame> frame(new wxFrame(nullptr, wxID_ANY, "ticks", wxPoint(40, 40), wxSize(200, 120)));
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); })) << "the frame to show on screen";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown frame's events to be handled";

    quorvTickTimer timer;
    timer.SetOwner(frame, 4242);
    bool ask = false;
    int handled = 0;
    frame->Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent& event)
        {
            EXPECT_EQ(event.GetId(), 4242);
            EXPECT_EQ(&event.GetTimer(), &timer);
            ++handled;
            if (ask)
                timer.AskForIdle();
        },
        4242);
    IdleCount idle(frame);
    // Running, but with a period that never comes while the test delivers its ticks.
    constexpr int kHour = 3600 * 1000;
    ASSERT_TRUE(timer.Start(kHour));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), kHour);

    constexpr int kTicks = 40;
    struct Phase
    {
        bool ask;
        const char* what;
    };
    for (const Phase& phase : {Phase{false, "ticks that ask nothing"}, Phase{true, "ticks that ask"}})
    {
        SCOPED_TRACE(phase.what);
        ask = phase.ask;
        const int handledBefore = handled;
        const uint64_t ticksBefore = timer.m_ticks;
        const uint64_t askedBefore = timer.m_idlePasses;
        const int phasePassesBefore = idle.passes;
        int ticksWithPass = 0;
        for (int tick = 0; tick < kTicks; ++tick)
        {
            const int passesBefore = idle.passes;
            EXPECT_EQ(quorvTickTimer::OnTimeout(&timer), G_SOURCE_CONTINUE);
            ASSERT_TRUE(RunLoopUntilIdle()) << "the loop to run out of work after tick " << tick;
            ticksWithPass += idle.passes > passesBefore;
        }
        EXPECT_EQ(handled - handledBefore, kTicks);
        EXPECT_EQ(timer.m_ticks - ticksBefore, uint64_t(kTicks));
        if (phase.ask)
        {
            EXPECT_EQ(timer.m_idlePasses - askedBefore, uint64_t(kTicks));
            EXPECT_EQ(ticksWithPass, kTicks);
        }
        else
        {
            EXPECT_EQ(timer.m_idlePasses, askedBefore);
            // Only what else wakes the loop (the X server) brings a pass now and then.
            EXPECT_LT(idle.passes - phasePassesBefore, kTicks / 4);
        }
    }

    // The timer's own ticks from here: the handler stops the timer at the first.
    frame->Bind(
        wxEVT_TIMER, [&](wxTimerEvent& event) { timer.Stop(); event.Skip(); }, 4242);
    ASSERT_TRUE(timer.Start(10));
    EXPECT_EQ(timer.GetInterval(), 10);
    const int handledBefore = handled;
    ASSERT_TRUE(RunLoopUntil([&] { return !timer.IsRunning(); })) << "the handler to stop the timer";
    EXPECT_EQ(handled, handledBefore + 1);
    // No tick can come after the stop: a wait far longer than the period sees none.
    EXPECT_FALSE(RunLoopUntil([&] { return handled > handledBefore + 1; }, 200));
    timer.Stop();
    frame->Destroy();
    EXPECT_TRUE(PumpUntil([&] { return !frame; })) << "the frame to be deleted";
}

class TickIdleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}});
        m_frame = quorvtest::OpenMainFrame(wxString::FromUTF8(QUORV_CAPTURES "/b_udp4_e2e.pcap"));
        ASSERT_TRUE(m_frame && m_frame->IsShownOnScreen());
        ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000)) << "the capture file to be read";
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the loaded window's events to be handled";
        // Ten times the program's pace, so that the tests see whole cycles of the schedule soon.
        m_frame->m_mainTimer.Start(10);
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->m_deviceList->Clear();
        quorvtest::CloseMainFrame(m_frame);
        PcapSetApi(nullptr);
    }

    // Runs the loop for `ticks` more ticks of the main timer.
    [[nodiscard]] bool RunTicks(uint64_t ticks)
    {
        const uint64_t end = m_frame->m_mainTimer.m_ticks + ticks;
        return RunLoopUntil([&] { return m_frame->m_mainTimer.m_ticks >= end; });
    }

    // Delivers `ticks` ticks of the stopped main timer, each once the loop has run out of the work
    // the last one asked for.
    void DeliverMainTicks(int ticks)
    {
        ASSERT_FALSE(m_frame->m_mainTimer.IsRunning());
        for (int tick = 0; tick < ticks; ++tick)
        {
            quorvTickTimer::OnTimeout(&m_frame->m_mainTimer);
            ASSERT_TRUE(RunLoopUntilIdle()) << "the loop to run out of work after main tick " << tick;
        }
    }

    // The device stays listed, so the pointer stays valid while the list is not cleared.
    quorvDev* AddDevice(uint8_t clock, int32_t state, uint8_t leapFlags)
    {
        quorvDev* device = new quorvDev(m_frame->m_lock, quorvtest::Identity(clock, 1), nullptr, true);
        device->m_state = state;
        device->m_flagField[1] = leapFlags;
        m_frame->m_deviceList->AddDevice(device);
        device->Release();
        return device;
    }

    wxWeakRef<quorvMainFrame> m_frame;
};

// Two whole cycles of the schedule (every list update, title, counter, gauge, tray and leap-second
// check) over a loaded file that stands still: no tick asks for an idle pass, and the status
// area's panels are not painted again.
TEST_F(TickIdleTest, StandingStillCostsNoIdlePassAndNoRepaint)
{
    // One cycle first: the file's last messages and the first checks after the load may still
    // change what is shown.
    ASSERT_TRUE(RunTicks(QUORV_TICK_CYCLE)) << "a cycle of ticks after the load";
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the changes of that cycle to be shown";

    int paints = 0;
    auto countPaint = [&paints](wxPaintEvent& event)
    {
        ++paints;
        event.Skip();
    };
    for (wxWindow* panel : {static_cast<wxWindow*>(m_frame->m_topBar), static_cast<wxWindow*>(m_frame->m_messageCounterPanel),
                            static_cast<wxWindow*>(m_frame->m_deviceCounterPanel)})
        panel->Bind(wxEVT_PAINT, countPaint);
    // The test delivers the ticks itself: ticks held back by a busy machine would let the
    // window's other timers bring more passes between them.
    m_frame->m_mainTimer.Stop();
    IdleCount idle(m_frame);
    const uint64_t askedBefore = m_frame->m_mainTimer.m_idlePasses;
    constexpr int kTicks = 2 * QUORV_TICK_CYCLE;
    ASSERT_NO_FATAL_FAILURE(DeliverMainTicks(kTicks));

    EXPECT_EQ(m_frame->m_mainTimer.m_idlePasses, askedBefore);
    // The other timers of the window (once a second each) still bring their passes.
    EXPECT_LT(idle.passes, kTicks / 4);
    EXPECT_EQ(paints, 0);
    for (wxWindow* panel : {static_cast<wxWindow*>(m_frame->m_topBar), static_cast<wxWindow*>(m_frame->m_messageCounterPanel),
                            static_cast<wxWindow*>(m_frame->m_deviceCounterPanel)})
        panel->Unbind(wxEVT_PAINT, countPaint);
}

// What changes while the file stands still shows at the tick that finds it, and that tick asks
// for the idle pass: a new device in the counters, a leap second announced in the blinking
// version label (each blink a change).
TEST_F(TickIdleTest, ChangesShowAndAskForTheIdlePass)
{
    ASSERT_TRUE(RunTicks(QUORV_TICK_CYCLE)) << "a cycle of ticks after the load";
    quorvLabel* devices = m_frame->m_deviceCounters[0];
    const unsigned before = std::stoul(devices->GetLabel().ToStdString());

    uint64_t asked = m_frame->m_mainTimer.m_idlePasses;
    AddDevice(200, QUORV_STATE_SLAVE, 0);
    const wxString more = wxString::Format("%u", before + 1);
    EXPECT_TRUE(RunLoopUntil([&] { return devices->GetLabel() == more; }))
        << "the device counter to show " << more;
    EXPECT_GT(m_frame->m_mainTimer.m_idlePasses, asked);

    asked = m_frame->m_mainTimer.m_idlePasses;
    AddDevice(201, QUORV_STATE_MASTER, 0x01);
    quorvLabel* version = m_frame->m_versionLabel;
    EXPECT_TRUE(RunLoopUntil([&] { return version->GetLabel() == "LEAP SECOND ANNOUNCED BY 1 DEVICE!"; }))
        << "the leap-second warning";
    EXPECT_GT(m_frame->m_mainTimer.m_idlePasses, asked);
    // Hidden and shown again: two blinks, each asking for its pass.
    for (bool shown : {false, true})
    {
        asked = m_frame->m_mainTimer.m_idlePasses;
        EXPECT_TRUE(RunLoopUntil([&] { return version->IsShown() == shown; }))
            << "the warning to be " << (shown ? "shown" : "hidden");
        EXPECT_GT(m_frame->m_mainTimer.m_idlePasses, asked);
    }
}

// Paint events of a window and of every window below it (the native ones get none).
struct PaintCount
{
    explicit PaintCount(wxWindow* top) { BindAll(top); }
    ~PaintCount()
    {
        for (const wxWeakRef<wxWindow>& window : windows)
            if (window)
                window->Unbind(wxEVT_PAINT, &PaintCount::OnPaint, this);
    }
    void BindAll(wxWindow* window)
    {
        window->Bind(wxEVT_PAINT, &PaintCount::OnPaint, this);
        windows.emplace_back(window);
        for (wxWindow* child : window->GetChildren())
            BindAll(child);
    }
    void OnPaint(wxPaintEvent& event)
    {
        ++paints;
        event.Skip();
    }
    std::vector<wxWeakRef<wxWindow>> windows;
    int paints = 0;
};

// The device list panel's own timer over the loaded file standing still: its ticks (ageing,
// inference, every network's evaluation) ask for no idle pass and the panel with its sub panel is
// not painted again; a tick that changes a device's state asks for the pass, and the tree shows the
// state at the main tick that follows.
TEST_F(TickIdleTest, StillDevicePanelTicksAskNothingAndRepaintNothing)
{
    quorvDeviceListPanel* panel = m_frame->m_deviceListPanel;
    quorvTickTimer& timer = panel->m_timer;
    ASSERT_TRUE(timer.IsRunning());
    // A hundred times the program's pace.
    timer.Start(10);
    ASSERT_TRUE(RunTicks(QUORV_TICK_CYCLE)) << "a cycle of ticks after the load";
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the changes of that cycle to be shown";

    constexpr uint64_t kTicks = 40;
    {
        PaintCount paints(panel->GetParent());
        const uint64_t askedBefore = timer.m_idlePasses;
        const uint64_t end = timer.m_ticks + kTicks;
        ASSERT_TRUE(RunLoopUntil([&] { return timer.m_ticks >= end; })) << kTicks << " ticks of the panel's timer";
        EXPECT_EQ(timer.m_idlePasses, askedBefore);
        EXPECT_EQ(paints.paints, 0);
    }

    // From here the test delivers both timers' ticks itself: a main tick of its own that came
    // between the panel's tick and the test's look at it would show the state before the test
    // counted the asks.
    m_frame->m_mainTimer.Stop();
    timer.Stop();
    auto panelTick = [&timer]
    {
        quorvTickTimer::OnTimeout(&timer);
        ASSERT_TRUE(RunLoopUntilIdle()) << "the loop to run out of work after the panel's tick";
    };

    // A grandmaster that a master port follows, both shown first as they are.
    quorvDev* grandmaster = AddDevice(210, QUORV_STATE_UNKNOWN, 0);
    quorvDev* follower = AddDevice(211, QUORV_STATE_MASTER, 0);
    {
        quorvLocker locker(m_frame->m_lock);
        grandmaster->m_type = QUORV_TYPE_GRANDMASTER;
    }
    ASSERT_NO_FATAL_FAILURE(DeliverMainTicks(QUORV_TICK_CYCLE));
    {
        quorvLocker locker(m_frame->m_lock);
        // The master link holds once it has been seen often enough.
        for (int i = 0; i < 3; ++i)
            follower->SetMaster(grandmaster);
    }
    // The link alone shows nothing.
    uint64_t mainAsked = m_frame->m_mainTimer.m_idlePasses;
    ASSERT_NO_FATAL_FAILURE(DeliverMainTicks(2));
    EXPECT_EQ(m_frame->m_mainTimer.m_idlePasses, mainAsked);

    // The panel's next tick infers that the grandmaster serves, and asks.
    const uint64_t askedBefore = timer.m_idlePasses;
    ASSERT_NO_FATAL_FAILURE(panelTick());
    {
        quorvLocker locker(m_frame->m_lock);
        EXPECT_EQ(grandmaster->m_state, QUORV_STATE_MASTER_INFERRED) << "the grandmaster to be inferred";
    }
    EXPECT_EQ(timer.m_idlePasses, askedBefore + 1);
    // Shown in the tree at the main tick that looks at the devices (every second one): that tick
    // asks too.
    mainAsked = m_frame->m_mainTimer.m_idlePasses;
    ASSERT_NO_FATAL_FAILURE(DeliverMainTicks(2));
    EXPECT_EQ(m_frame->m_mainTimer.m_idlePasses, mainAsked + 1) << "a main tick to show the inferred state";
}
