// The whole main window capturing live, as the program starts without a file argument (live
// capture on the interfaces the settings select), with its timer's ticks and its views' updates
// on the GUI thread while the frames come. Run it under an X server with a window manager and
// only inside a network namespace of its own (bench/live_compare.sh with LIVE_WINDOW=1 makes one),
// never on this machine's interfaces:
//
//     live_window_bench [--idle MS] [--deadline S] [--stacks]
//
// Like live_bench it prints "capturing" once capture runs, waits until frames have come and then
// none for --idle milliseconds (default 2000), or --deadline seconds in all (default 120), and
// prints "stored N". Before that line it gives what the GUI thread did meanwhile: its longest hold
// of the model lock, the most processor time a hold took, and how many holds lasted over 5 and over
// 20 ms (timed inside the lock and unlock calls, hold_probe.h: a capture thread waits at most that
// long for the window), the GUI thread's longest wait for the lock (the capture threads' longest
// hold as it met them), the main timer's ticks and the longest stall of the event loop. --stacks
// prints where each hold of 5 ms or more ended.
#include "app/app.h"
#include "app/main_frame.h"
#include "app/app_ids.h"
#include "core/capture/capture.h"
#include "core/store/msglist.h"
#include "gui_bench.h"
#include "hold_probe.h"
#include "live_watch.h"
#include "run_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <wx/evtloop.h>
#include <wx/timer.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    quorvLiveOptions options;
    if (!ParseLiveOptions(argc, argv, QUORV_LIVE_STACKS, options))
        return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const quorvRunFolder folder("quorv_live_window_bench");
    if (!folder.IsOk())
        return 1;
    int toolkitArgc = 1;
    if (!BenchStartToolkit(toolkitArgc, argv))
        return 2;
    // As the program's application object has it.
    quorvSendIdleOnlyWhereAsked();
    wxGUIEventLoop outer;
    wxEventLoopActivator activate(&outer);

    // No file: the frame queues the start of the live capture behind its first show.
    auto* frame = new quorvMainFrame(nullptr, wxString(), ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                                     wxSize(1920, 1080), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    quorvMsgList* store = frame->m_messageList;
    wxMutex* lock = store->GetLock();
    frame->Show();
    frame->Raise();

    bool capturing = false;
    std::vector<double> ticks;
    frame->Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent& event)
        {
            const auto start = Clock::now();
            frame->OnTimer(event);
            if (capturing)
                ticks.push_back(Ms(start));
        },
        frame->m_mainTimer.GetId());

    quorvLiveWatch watch(options);
    double longestStall = 0;
    auto lastBeat = Clock::now();
    wxGUIEventLoop running;
    wxTimer heartbeat;
    heartbeat.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       const auto now = Clock::now();
                       if (capturing)
                           longestStall = std::max(longestStall, Ms(lastBeat, now));
                       lastBeat = now;
                       if (!capturing && AnyHandleActive())
                       {
                           capturing = true;
                           quorvHoldProbe::Watch(lock, options.stacks ? 5 : 0);
                           std::printf("capturing\n");
                       }
                       if (capturing ? watch.Over(StoredCount(lock, store)) : now >= watch.Deadline())
                           running.Exit();
                   });
    heartbeat.Start(10);
    running.Run();
    heartbeat.Stop();
    quorvHoldProbe::Stop();

    PcapStopCapture();
    const uint64_t stored = StoredCount(lock, store);
    std::sort(ticks.begin(), ticks.end());
    std::printf("main tick while capturing: median %.2f ms, worst %.1f ms (%zu ticks); longest event loop "
                "stall %.1f ms\n",
                ticks.empty() ? 0.0 : ticks[ticks.size() / 2], ticks.empty() ? 0.0 : ticks.back(), ticks.size(),
                longestStall);
    if (options.stacks)
        quorvHoldProbe::Print();
    const quorvHoldProbe::State& holds = quorvHoldProbe::Get();
    std::printf("GUI thread's longest wait for the model lock: %.1f ms\n", holds.maxWaitMs);
    std::printf("gui-lock-hold max-ms=%.1f max-cpu-ms=%.1f holds-over-5ms=%ld holds-over-20ms=%ld\n", holds.maxMs,
                holds.maxCpuMs, holds.over5, holds.over20);
    std::printf("stored %llu\n", static_cast<unsigned long long>(stored));
    frame->Destroy();
    BenchDrain(frame);
    wxEntryCleanup();
    return capturing ? 0 : 1;
}
