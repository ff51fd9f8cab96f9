// The whole main window with a large capture file given as on the command line, run on demand
// under an X server with a window manager, in a network namespace of its own (no live capture can
// reach a real interface):
//   gen_capture /tmp/1m.pcap 1000000
//   unshare --net xvfb-run -a -s "-screen 0 1920x1080x24" sh -c
//     'openbox & sleep 1; main_window_load_bench /tmp/1m.pcap --mode usage'
// Reports the time until every message is stored and listed; the main timer's tick, everything it
// does included, median and worst while the file loads and for five seconds after; the longest
// stall of the event loop (a 10 ms heartbeat timer) from the file's open on, the bench's own row
// checks left out, and apart from it the window's first show, which comes before the open; the same
// stalls in the GUI thread's own CPU time, which a shared machine's other work does not lengthen
// (the rest of a stall is waiting: for the X server, or for a processor); how long
// the first menu takes to appear after F10 is pressed with xdotool during the load; the peak memory
// against the memory settings' limit. With --devices (a file of gen_capture with a clock count)
// also a pause and a resume until every queued notice is handled, an interface filter change, the
// save-filtered dialog and a rebuild of the device tree. --mode picks the memory mode: count, age
// or usage (the settings' default limits otherwise); --stacks prints where the GUI thread was during
// each stall of 50 ms or more (of MS or more when given, for seeing what comes near the limit), and
// when the file was opened and the ticks counted with the dialog ended; the bench's own row checks
// are left out there too. The load's figures end in one line:
//   rows-equal-stored=yes|no listed-ms=N max-stall-ms=N idle-cpu-pct=X
#include "app/app.h"
#include "app/app_ids.h"
#include "app/main_frame.h"
#include "app/main_status.h"
#include "controls/bitmap_button.h"
#include "core/base/ids.h"
#include "core/capture/capture.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "devices/device_list_panel.h"
#include "dialogs/save_filtered_dialog.h"
#include "file_read_bench.h"
#include "gui_bench.h"
#include "messages/message_list_panel.h"
#include "message_list_bench.h"
#include "stall_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

long StatusKiB(const char* field)
{
    long kib = -1;
    if (FILE* file = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, file))
            if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, ": %ld", &kib) == 1)
                break;
        std::fclose(file);
    }
    return kib;
}

struct Times
{
    std::vector<double> values;
    void Add(double ms) { values.push_back(ms); }
    double Median()
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double Worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s FILE [--mode count|age|usage] [--devices] [--stacks [MS]]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* path = argv[1];
    int mode = -1;
    bool devicesPart = false;
    bool stacks = false;
    int stacksFromMs = 50;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--devices") == 0)
            devicesPart = true;
        else if (std::strcmp(argv[i], "--stacks") == 0)
        {
            stacks = true;
            if (i + 1 < argc && std::atoi(argv[i + 1]) > 0)
                stacksFromMs = std::atoi(argv[++i]);
        }
        else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
        {
            const std::string name = argv[++i];
            mode = name == "count"   ? QUORV_MEMORY_MODE_COUNT
                   : name == "age"   ? QUORV_MEMORY_MODE_AGE
                   : name == "usage" ? QUORV_MEMORY_MODE_USAGE
                                     : -1;
        }
    }
    char folder[] = "/tmp/quorvbench.XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    setenv("HOME", folder, 1);
    setenv("TMPDIR", folder, 1);
    int toolkitArgc = 1;
    if (!BenchStartToolkit(toolkitArgc, argv))
        return 2;
    // As the program's application object has it: its idle pass is part of what is measured.
    quorvSendIdleOnlyWhereAsked();
    wxGUIEventLoop outer;
    wxEventLoopActivator activate(&outer);

    const long rssStart = StatusKiB("VmRSS");
    const auto created = Clock::now();
    auto* frame =
        new quorvMainFrame(nullptr, wxString::FromUTF8(path), ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                           wxSize(1920, 1080), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    quorvMsgList* store = frame->m_messageList;
    wxMutex* lock = store->GetLock();
    quorvMemoryLimits limits;
    {
        // The memory settings as the preferences dialog would leave them; the queued open command
        // has not run yet.
        quorvLocker locker(lock);
        quorvPrefsMemory* memory = GetPreferences()->GetMemory();
        if (mode >= 0)
            memory->m_mode = mode;
        limits = {memory->m_mode, memory->m_maxMessages, memory->m_maxAge, memory->m_maxBlocks};
        store->m_memoryManager->SetMode(limits.mode);
        store->m_memoryManager->SetMaxMessages(limits.maxMessages);
        store->m_memoryManager->SetMaxAge(limits.maxAgeSeconds);
        store->m_memoryManager->SetMaxBlocks(limits.maxBlocks);
    }
    static const char* const modeNames[] = {"count", "age", "usage"};
    std::printf("memory mode %s: at most %u messages, %u s, %u blocks of 4 MiB; list limit %u rows\n",
                limits.mode >= 0 && limits.mode < 3 ? modeNames[limits.mode] : "?", limits.maxMessages,
                limits.maxAgeSeconds, limits.maxBlocks, GetPreferences()->GetMemory()->m_listLimit);
    frame->Show();
    frame->Raise();

    // The main timer's ticks, timed whole; the heartbeat notes the loop's stalls.
    bool loaded = false;
    Times ticksLoading, ticksAfter;
    // The tick whose list update rebuilds with the progress dialog: its time is the dialog's.
    double dialogTick = 0;
    int checkedTicks = 0, unequalTicks = 0;
    // The bench's own checks after the load, left out of the idle CPU.
    double idleCheckMs = 0;
    double gapLoading = 0, gapAfter = 0;
    // The GUI thread's CPU time between two heartbeats, the largest while loading and after.
    double cpuGapLoading = 0, cpuGapAfter = 0;
    double lastBeatCpu = ThreadCpuSeconds();
    // The program shows its window before it opens the file (the open command is queued behind
    // the show): the window's first size and paint come before the load and are not its stalls.
    // The load's stalls are counted from the open command on; the first show's apart.
    double gapShowing = 0;
    bool opened = false;
    auto lastBeat = Clock::now();
    // With --stacks: where the stalls are, and when the open and the rebuild's tick came.
    std::unique_ptr<quorvStallProbe> probe;
    std::vector<std::string> marks;
    const auto mark = [&](const char* what)
    {
        if (probe)
            marks.push_back(std::to_string(long(probe->Elapsed())) + " ms: " + what);
    };
    size_t peakStored = 0, peakBlocks = 0;
    // The list's column header is drawn only when it changes, not with the rows: its paints while
    // loading and after.
    int headerPaintsLoading = 0, headerPaintsAfter = 0;
    if (quorvMessageListPanel* panel = frame->m_messageListPanel)
        if (wxListCtrl* list = panel->m_listCtrl)
            for (wxWindow* child : list->GetChildren())
                if (child != list->GetTargetWindow()) // the rows scroll in the main window
                    child->Bind(wxEVT_PAINT,
                                [&](wxPaintEvent& event)
                                {
                                    if (opened)
                                        ++(loaded ? headerPaintsAfter : headerPaintsLoading);
                                    event.Skip();
                                });
    frame->Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent& event)
        {
            if (!opened)
            {
                const auto now = Clock::now();
                gapShowing = std::max(gapShowing, Ms(lastBeat, now));
                lastBeat = now;
                lastBeatCpu = ThreadCpuSeconds();
                opened = true;
                mark("file opened");
            }
            event.Skip();
        },
        ID_OPEN_CAPTURE_FILE);
    frame->Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent& event)
        {
            bool rebuild = false;
            if (quorvMessageListPanel* panel = frame->m_messageListPanel)
            {
                quorvLocker locker(lock);
                rebuild = panel->m_nextMessageNumber == 0 && store->m_messages.size() > 3000;
            }
            // Whether this tick updates the list: only then must the rows equal the store after it
            // (the age timer removes messages between ticks).
            int32_t rate;
            {
                quorvLocker locker(lock);
                rate = GetPreferences()->GetLayout()->m_updateRate;
            }
            const bool updatesList = TickSchedule(frame->m_tickCounter + 1, frame->m_tickNumber + 1, rate).updateList;
            const auto start = Clock::now();
            frame->OnTimer(event);
            if (rebuild)
            {
                dialogTick = std::max(dialogTick, Ms(start));
                mark("a tick counted with the progress dialog ended");
            }
            else
                (loaded ? ticksAfter : ticksLoading).Add(Ms(start));
            // After the read, every tick whose update has caught up must list exactly the store.
            if (quorvMessageListPanel* panel = frame->m_messageListPanel)
                if (updatesList && PcapIsCaptureFileRead() && CaughtUp(panel, lock))
                {
                    const double checkStart = ThreadCpuSeconds();
                    const auto checkWall = Clock::now();
                    if (probe)
                        probe->Hold();
                    size_t passing = 0;
                    ++checkedTicks;
                    if (!RowsEqualStored(panel, lock, passing))
                        ++unequalTicks;
                    const double checkCpu = ThreadCpuSeconds() - checkStart;
                    if (loaded)
                        idleCheckMs += checkCpu * 1000.0;
                    // The check is the bench's, not a stall of the program's.
                    lastBeat += Clock::now() - checkWall;
                    lastBeatCpu += checkCpu;
                    if (probe)
                        probe->Beat();
                }
            quorvLocker locker(lock);
            peakStored = std::max(peakStored, store->m_messages.size());
            peakBlocks = std::max(peakBlocks, store->m_memoryManager->m_blocks.size());
        },
        frame->m_mainTimer.GetId());

    // F10 during the load: the menu's opening is the toolkit's map of the first menu.
    std::atomic<bool> keySent{false};
    Clock::time_point keyAt{}, menuAt{};
    double menuLatency = -1;
    std::thread keyThread;
    frame->Bind(wxEVT_MENU_OPEN,
                [&](wxMenuEvent& event)
                {
                    if (keySent && menuAt == Clock::time_point{})
                    {
                        menuAt = Clock::now();
                        menuLatency = Ms(keyAt, menuAt);
                    }
                    event.Skip();
                });

    wxGUIEventLoop running;
    if (stacks)
        probe = std::make_unique<quorvStallProbe>(std::min(stacksFromMs, 40));
    Clock::time_point readAt{}, listedAt{}, afterEnd{};
    std::pair<Clock::time_point, Clock::time_point> longestLoadingStall;
    wxTimer heartbeat;
    heartbeat.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       const auto now = Clock::now();
                       if (probe)
                           probe->Beat();
                       double& gap = !opened ? gapShowing : loaded ? gapAfter : gapLoading;
                       if (opened && !loaded && Ms(lastBeat, now) > gap)
                           longestLoadingStall = {lastBeat, now};
                       gap = std::max(gap, Ms(lastBeat, now));
                       lastBeat = now;
                       const double beatCpu = ThreadCpuSeconds();
                       if (opened)
                       {
                           double& cpuGap = loaded ? cpuGapAfter : cpuGapLoading;
                           cpuGap = std::max(cpuGap, (beatCpu - lastBeatCpu) * 1000.0);
                       }
                       lastBeatCpu = beatCpu;
                       if (!keyThread.joinable() && Ms(created, now) > 1500)
                           keyThread = std::thread(
                               [&]
                               {
                                   keyAt = Clock::now();
                                   keySent = true;
                                   if (std::system("xdotool key F10") != 0)
                                       std::fprintf(stderr, "xdotool failed\n");
                               });
                       if (menuAt != Clock::time_point{} && keyThread.joinable() && Ms(menuAt, now) > 300)
                       {
                           keyThread.join();
                           keyThread = std::thread([] { (void)std::system("xdotool key Escape"); });
                           menuAt = Clock::time_point::max();
                       }
                       if (readAt == Clock::time_point{} && BenchFileReadEnded())
                           readAt = now;
                       if (!loaded && readAt != Clock::time_point{})
                       {
                           quorvLocker locker(lock);
                           quorvMessageListPanel* panel = frame->m_messageListPanel;
                           if (panel && CaughtUp(panel, lock))
                           {
                               listedAt = now;
                               loaded = true;
                               mark("every message listed");
                               afterEnd = now + std::chrono::seconds(10);
                           }
                       }
                       if ((loaded && now > afterEnd) || Ms(created, now) > 180000)
                           running.Exit();
                   });
    heartbeat.Start(10);
    running.Run();
    heartbeat.Stop();
    if (probe)
    {
        for (const std::string& line : marks)
            std::printf("%s after the probe began\n", line.c_str());
        probe->Print(stacksFromMs);
        probe.reset();
    }
    // Idle: ten seconds more with only the program's own timers. The heartbeat's hundred turns a
    // second are the bench's, and each turn costs the toolkit's idle pass over every window.
    double idleCpu = -1.0;
    if (loaded)
    {
        const double idleChecksBefore = idleCheckMs;
        const double cpuStart = CpuSeconds();
        const auto idleStart = Clock::now();
        wxGUIEventLoop idle;
        wxTimer idleEnd;
        idleEnd.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { idle.Exit(); });
        idleEnd.StartOnce(10000);
        idle.Run();
        idleCpu = (CpuSeconds() - cpuStart - (idleCheckMs - idleChecksBefore) / 1000.0) * 100.0 /
                  (Ms(idleStart) / 1000.0);
    }
    if (keyThread.joinable())
        keyThread.join();
    if (!BenchReportFileRead(readAt != Clock::time_point{}, std::chrono::seconds(180)))
    {
        PcapStopCapture();
        frame->Destroy();
        BenchDrain(frame);
        wxEntryCleanup();
        return 1;
    }

    uint64_t count;
    size_t stored;
    {
        quorvLocker locker(lock);
        count = store->m_count;
        stored = store->m_messages.size();
    }
    const size_t rows = frame->m_messageListPanel ? frame->m_messageListPanel->m_rowStore.m_rows.size() : 0;
    if (!loaded)
        std::printf("NOT fully listed within 180 s (read: %s)\n",
                    readAt == Clock::time_point{} ? "no" : "yes");
    else
        std::printf("%llu messages: file read %.0f ms after the start, every message listed %.0f ms after "
                    "the start (%.0f ms after the read); %zu stored at the end, %zu rows\n",
                    static_cast<unsigned long long>(count), Ms(created, readAt), Ms(created, listedAt),
                    Ms(readAt, listedAt), stored, rows);
    std::printf("main tick while loading: median %.2f ms, worst %.1f ms (%zu ticks, besides the one with the "
                "progress dialog: %.1f ms); after: median %.2f ms, worst %.1f ms (%zu ticks)\n",
                ticksLoading.Median(), ticksLoading.Worst(), ticksLoading.values.size(), dialogTick,
                ticksAfter.Median(), ticksAfter.Worst(), ticksAfter.values.size());
    std::printf(
        "longest event loop stall while loading %.1f ms, after %.1f ms (showing the window before the "
        "file was opened: %.1f ms)\n",
        gapLoading, gapAfter, gapShowing);
    std::printf("longest event loop stall in the GUI thread's CPU time while loading %.1f ms, after %.1f ms\n",
                cpuGapLoading, cpuGapAfter);
    // For matching a profiler's samples (perf record -k CLOCK_MONOTONIC) to the stall.
    const auto seconds = [](Clock::time_point at)
    { return std::chrono::duration<double>(at.time_since_epoch()).count(); };
    std::printf("longest stall while loading on the monotonic clock: %.6f to %.6f s\n",
                seconds(longestLoadingStall.first), seconds(longestLoadingStall.second));
    size_t passing = 0;
    const bool equal = loaded && frame->m_messageListPanel &&
                       RowsEqualStored(frame->m_messageListPanel, lock, passing) && unequalTicks == 0;
    std::printf("%zu stored messages pass the filters, %zu rows: %s (%d of %d checked ticks unequal)\n",
                passing, rows, equal ? "equal" : "NOT equal", unequalTicks, checkedTicks);
    std::printf("idle CPU over 10 s after the load (without the heartbeat): %.2f %%\n", idleCpu);
    std::printf("list column header paints: %d while loading, %d after\n", headerPaintsLoading, headerPaintsAfter);
    const double longestTick =
        std::max({ticksLoading.Worst(), ticksAfter.Worst(), dialogTick});
    char finalLine[160];
    std::snprintf(finalLine, sizeof finalLine, "rows-equal-stored=%s listed-ms=%.0f max-stall-ms=%.0f idle-cpu-pct=%.2f",
                  equal ? "yes" : "no", loaded ? Ms(readAt, listedAt) : -1.0,
                  std::max({gapLoading, gapAfter, longestTick}), idleCpu);
    if (menuLatency < 0)
        std::printf("menu: no menu opened after F10\n");
    else
        std::printf("menu opened %.1f ms after F10 was sent (%.0f ms after the start, %s)\n", menuLatency,
                    Ms(created, keyAt),
                    keyAt < readAt || readAt == Clock::time_point{} ? "while the file was read"
                                                                    : "after the file was read");
    const long hwm = StatusKiB("VmHWM");
    std::printf("memory: peak RSS %ld MiB (%ld MiB before the window), peak %zu stored messages, peak %zu "
                "blocks (%zu MiB of frames; limit %u blocks = %u MiB in usage mode)\n",
                hwm / 1024, rssStart / 1024, peakStored, peakBlocks, peakBlocks * 4, limits.maxBlocks,
                limits.maxBlocks * 4);

    if (devicesPart)
    {
        // A box or question would wait for a click: the hook answers it and counts it.
        struct BoxAnswer : wxModalDialogHook
        {
            int boxes = 0;
            int Enter(wxDialog*) override { return ++boxes, wxID_OK; }
            void Exit(wxDialog*) override {}
        } answer;
        answer.Register();
        quorvDevList* devices = frame->m_deviceList;
        size_t deviceCount;
        {
            quorvLocker locker(lock);
            deviceCount = devices->m_devices.size();
        }
        std::fprintf(stderr, "devices part: pause\n");
        BenchDrain(frame);
        // Pause and resume: a file's capture offers no pause; the button is enabled for the
        // measurement, as a live capture has it.
        frame->m_pauseButton->Enable(true);
        wxCommandEvent pause(wxEVT_MENU, ID_MENU_PAUSE_RESUME);
        auto start = Clock::now();
        frame->OnMenuPauseResume(pause);
        const double pauseCall = Ms(start);
        BenchDrain(frame);
        const double pauseAll = Ms(start);
        start = Clock::now();
        frame->OnMenuPauseResume(pause);
        BenchDrain(frame);
        const double resumeAll = Ms(start);
        std::printf("%zu devices: pause %.1f ms (%.1f ms until every queued notice was handled), resume %.1f "
                    "ms\n",
                    deviceCount, pauseCall, pauseAll, resumeAll);

        std::fprintf(stderr, "devices part: interface filter\n");
        // The interface filter: no interface, then all again.
        start = Clock::now();
        wxCommandEvent none(wxEVT_MENU, ID_INTERFACE_FILTER_ALL + 1);
        frame->ProcessWindowEvent(none);
        BenchDrain(frame);
        const double noneMs = Ms(start);
        start = Clock::now();
        wxCommandEvent all(wxEVT_MENU, ID_INTERFACE_FILTER_ALL);
        frame->ProcessWindowEvent(all);
        BenchDrain(frame);
        std::printf("interface filter: none %.1f ms, all %.1f ms (with what they queued)\n", noneMs,
                    Ms(start));

        start = Clock::now();
        auto* dialog = new quorvSaveFilteredDialog(frame, devices, false);
        std::printf("save-filtered dialog with %zu devices: %.1f ms\n", deviceCount, Ms(start));
        dialog->Destroy();
        BenchDrain(frame);

        if (auto* panel = frame->m_deviceListPanel)
        {
            Times rebuilds;
            for (int i = 0; i < 5; ++i)
            {
                start = Clock::now();
                panel->UpdateList();
                BenchPump(frame);
                rebuilds.Add(Ms(start));
            }
            std::printf(
                "device tree rebuild with %zu devices: median %.1f ms, worst %.1f ms (with repaint)\n",
                deviceCount, rebuilds.Median(), rebuilds.Worst());
        }
        std::printf("(%d boxes answered)\n", answer.boxes);
        answer.Unregister();
    }

    PcapStopCapture();
    frame->Destroy();
    BenchDrain(frame);
    wxEntryCleanup();
    std::printf("%s\n", finalLine);
    return 0;
}
