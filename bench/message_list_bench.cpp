// The message list over a million messages: a real panel in a frame, its store filled from a
// capture file through the capture path (message-count mode, up to 1M messages), with the list
// updated every 200 ms while the file is read, as the main window's timer does. Reports how long
// the list takes to catch up once the file is read, the longest update and the longest gap between
// two turns of the event loop outside the progress dialog, a rebuild of 1M rows, one update adding
// 1000 rows and one dropping 5000 for the list limit at 1M rows, the bytes per row (live and
// released), Clear and a memory trim at 1M, and the longest wait of another thread for the model
// lock in each phase. --mode picks the memory mode (count, the default, with up to 1M messages;
// age or usage with the settings' default limits); the load's figures end in one line:
//   rows-equal-stored=yes|no listed-ms=N max-stall-ms=N idle-cpu-pct=X
// Needs a display (run it under xvfb-run with GDK_BACKEND=x11):
//   gen_capture /tmp/1m.pcap 1000000 && message_list_bench /tmp/1m.pcap --mode usage
#include "app/app.h"
#include "controls/controls.h"
#include "controls/subpanel.h"
#include "controls/x11_backend.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/store/msg.h"
#include "messages/message_list_panel.h"
#include "file_read_bench.h"
#include "lock_probe.h"
#include "message_list_bench.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace
{
class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

long RssKiB()
{
    long kib = -1;
    if (FILE* file = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, file))
            if (std::sscanf(line, "VmRSS: %ld", &kib) == 1)
                break;
        std::fclose(file);
    }
    return kib;
}

void Pump(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
}

size_t RowBytes(const quorvMessageRowStore& store, bool live)
{
    size_t bytes = 0;
    size_t rows = 0;
    for (size_t i = 0; i < store.m_rows.size(); ++i)
    {
        if ((store.m_rows[i].m_message != nullptr) != live)
            continue;
        ++rows;
        // Rows keep no texts: a row is its record.
        bytes += sizeof(quorvMessageRow);
    }
    return rows ? bytes / rows : 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s CAPTURE_FILE [--mode count|age|usage]\n", argv[0]);
        return 2;
    }
    int mode = QUORV_MEMORY_MODE_COUNT;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--mode") == 0)
        {
            const std::string name = argv[++i];
            mode = name == "age" ? QUORV_MEMORY_MODE_AGE : name == "usage" ? QUORV_MEMORY_MODE_USAGE : QUORV_MEMORY_MODE_COUNT;
        }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char folder[] = "/tmp/quorv_listbench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("HOME", folder, 1);
    setenv("TMPDIR", folder, 1);
    quorvForceX11Backend();
    wxApp::SetInstance(new BenchApp);
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "message_list_bench: the toolkit does not start (no display?)\n");
        return 1;
    }
    // As the program's application object has it: its idle pass is part of what is measured.
    quorvSendIdleOnlyWhereAsked();
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);

    wxMutex lock(wxMUTEX_RECURSIVE);
    PcapInitialize(&lock);
    CreatePreferences(&lock, PcapGetFileInterfaceIndex());
    {
        quorvLocker locker(&lock);
        quorvPrefsMemory* memory = GetPreferences()->GetMemory();
        memory->m_mode = mode;
        if (mode == QUORV_MEMORY_MODE_COUNT)
            memory->m_maxMessages = quorvPrefsMemory::kMaxMessages;
        memory->m_listLimit = quorvPrefsMemory::kMaxListLimit;
        static const char* const modeNames[] = {"count", "age", "usage"};
        std::printf("memory mode %s: at most %u messages, %u s, %u blocks of 4 MiB\n", modeNames[mode],
                    memory->m_maxMessages, memory->m_maxAge, memory->m_maxBlocks);
    }

    auto* frame = new wxFrame(nullptr, wxID_ANY, "message list bench", wxPoint(40, 40), wxSize(1100, 700));
    auto* splitter = new quorvSplitter(frame, 10202, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
    auto* sub = new quorvSubPanel("Messages", splitter, 0);
    splitter->Initialize(sub);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter, 1, wxEXPAND);
    frame->SetSizer(sizer);
    auto* panel = new quorvMessageListPanel(&lock, sub);
    // No trim while measuring: the machine's own memory use would decide it.
    panel->m_memorySampler = [] { return 0; };
    sub->m_topSizer->Add(panel, 1, wxEXPAND, 5);
    sub->m_content = panel;
    frame->Show();
    frame->Layout();
    Pump(300);
    auto* devices = new quorvDevList(&lock);
    quorvLockProbe probe(&lock);

    // Reading the file with updates every 200 ms, timed between turns of the loop.
    double longestUpdate = 0;
    double longestUpdateNoDialog = 0;
    int updates = 0;
    // Set by an update that showed the progress dialog: that turn of the loop is the dialog's.
    bool dialogTurn = false;
    int checkedUpdates = 0;
    int unequalUpdates = 0;
    // The heartbeat's last turn; moved on by the bench's own checks, which are not stalls.
    auto last = Clock::now();
    // Off for the idle time: walking every row and stored message each update pulls them all
    // through the caches, a cost that outweighs the program's own idle work many times over even
    // once its processor time is taken off. Nothing changes then, and the rows are checked once
    // when it ends.
    bool checkEachUpdate = true;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   const bool rebuild = panel->m_nextMessageNumber == 0;
                   const auto start = Clock::now();
                   panel->UpdateListWhenChanged();
                   const double ms = Ms(Clock::now() - start);
                   // After the read, every update that has caught up must list exactly the store.
                   if (checkEachUpdate && PcapIsCaptureFileRead() && CaughtUp(panel, &lock))
                   {
                       const auto checkWall = Clock::now();
                       size_t passing = 0;
                       ++checkedUpdates;
                       if (!RowsEqualStored(panel, &lock, passing))
                           ++unequalUpdates;
                       last += Clock::now() - checkWall;
                   }
                   ++updates;
                   longestUpdate = std::max(longestUpdate, ms);
                   if (!rebuild)
                       longestUpdateNoDialog = std::max(longestUpdateNoDialog, ms);
                   else
                       dialogTurn = true;
               });
    const auto openStart = Clock::now();
    // What this run made, given back when it ends early.
    auto release = [&]
    {
        frame->Destroy();
        Pump(50);
        devices->Clear();
        devices->Release();
        ReleasePreferences();
        PcapTerminate();
        nftw(folder, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    };
    if (PcapOpenCaptureFile(wxString::FromUTF8(argv[1]), panel, devices) != 1)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        release();
        return 1;
    }
    timer.Start(200);
    double longestGap = 0;
    double longestGapNoDialog = 0;
    last = Clock::now();
    Clock::time_point readAt{};
    Clock::time_point listedAt{};
    double idleCpu = 0;
    probe.TakeMaxMs();
    // The toolkit's own event loop runs, as in the program; a 10 ms heartbeat timer notes the
    // longest time between two of its turns: how long the window stalled.
    wxGUIEventLoop running;
    wxTimer heartbeat;
    heartbeat.Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent&)
        {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, Ms(now - last));
            if (!dialogTurn)
                longestGapNoDialog = std::max(longestGapNoDialog, Ms(now - last));
            dialogTurn = false;
            last = now;
            if (readAt == Clock::time_point{} && BenchFileReadEnded())
                readAt = now;
            bool done = Ms(now - openStart) > 120000;
            // The first turn that finds the list caught up; the loop may turn a few times more
            // before it ends.
            if (readAt != Clock::time_point{} && listedAt == Clock::time_point{} && CaughtUp(panel, &lock))
                listedAt = now;
            if (listedAt != Clock::time_point{})
                done = true;
            if (done && running.IsRunning())
                running.Exit();
        });
    heartbeat.Start(10);
    running.Run();
    // The idle time has only the program's own timer: the heartbeat's hundred turns a second are
    // the bench's.
    heartbeat.Stop();
    const bool listed = listedAt != Clock::time_point{};
    // Ten seconds after the load with the updates going on, as the program's timer runs them: the
    // process's CPU time meanwhile. They begin once the list has settled for five seconds: the
    // toolkit's overlay scroll bar, shown by the last scroll to the newest row, fades out a second
    // or two later and repaints the whole list at every step of the fade, some 250 ms of CPU once
    // after the last scroll (3.3-3.9 % of the ten seconds, 1.1-1.2 % with GTK_OVERLAY_SCROLLING=0).
    {
        probe.Pause(true);
        checkEachUpdate = false;
        {
            wxGUIEventLoop settle;
            wxTimer settleTimer;
            settleTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { settle.Exit(); });
            settleTimer.StartOnce(5000);
            settle.Run();
        }
        const double cpuStart = CpuSeconds();
        const auto idleStart = Clock::now();
        wxGUIEventLoop idle;
        wxTimer idleTimer;
        idleTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { idle.Exit(); });
        idleTimer.StartOnce(10000);
        idle.Run();
        idleTimer.Stop();
        idleCpu = (CpuSeconds() - cpuStart) * 100.0 /
                  (Ms(Clock::now() - idleStart) / 1000.0);
        probe.Pause(false);
    }
    timer.Stop();
    const bool readWhole = BenchReportFileRead(readAt != Clock::time_point{}, std::chrono::seconds(120));
    PcapStopCapture();
    if (!readWhole)
    {
        release();
        return 1;
    }
    const double readLock = probe.TakeMaxMs();
    size_t stored;
    {
        quorvLocker locker(&lock);
        stored = panel->m_messages.size();
    }
    size_t passing = 0;
    const bool equalNow = RowsEqualStored(panel, &lock, passing);
    const bool equal = listed && equalNow && unequalUpdates == 0;
    std::printf("file read in %.0f ms; %zu messages stored, %zu pass the filters, %zu rows: %s "
                "(%d of %d checked updates unequal)\n",
                Ms(readAt - openStart), stored, passing, panel->m_rowStore.m_rows.size(),
                equal ? "equal" : "NOT equal", unequalUpdates, checkedUpdates);
    if (listed)
        std::printf("fully listed %.0f ms after the file was read (%d updates)\n", Ms(listedAt - readAt),
                    updates);
    else
        std::printf("NOT fully listed within 120 s\n");
    std::printf("longest update %.1f ms (%.1f ms without the progress dialog); longest loop gap %.1f ms "
                "(%.1f ms outside the dialog)\n",
                longestUpdate, longestUpdateNoDialog, longestGap, longestGapNoDialog);
    std::printf("longest lock wait while reading and updating %.1f ms\n", readLock);
    std::printf("idle CPU over 10 s after the load: %.2f %%\n", idleCpu);
    // The key figures come last, whatever else this run measures.
    char summary[160];
    std::snprintf(summary, sizeof summary, "rows-equal-stored=%s listed-ms=%.0f max-stall-ms=%.0f idle-cpu-pct=%.2f\n",
                  equal ? "yes" : "no", listed ? Ms(listedAt - readAt) : -1.0,
                  std::max(longestGap, longestUpdate), idleCpu);
    auto finish = [&]
    {
        release();
        std::fputs(summary, stdout);
        return 0;
    };
    // The rest measures a million rows, which only the count mode keeps.
    if (mode != QUORV_MEMORY_MODE_COUNT)
        return finish();

    // A rebuild of every row.
    const long rssBefore = RssKiB();
    {
        quorvLocker locker(&lock);
        for (size_t i = 0; i < panel->m_rowStore.m_rows.size(); ++i)
            quorvReleaseAndClear(panel->m_rowStore.m_rows[i].m_message);
        panel->m_rowStore.Clear();
        panel->m_listCtrl->SetItemCount(0);
        panel->m_releasedRows = 0;
        panel->m_nextMessageNumber = 0;
        panel->m_selectedRow = -1;
    }
    const long rssNoRows = RssKiB();
    // The releases above held the lock in one stretch: not the reload's.
    probe.Reset();
    // A rebuild of many rows goes on in slices: until it is done (two minutes at most).
    auto rebuilt = [&]
    {
        const auto end = Clock::now() + std::chrono::minutes(2);
        while (!CaughtUp(panel, &lock) && Clock::now() < end)
            Pump(1);
    };
    auto start = Clock::now();
    panel->ReloadList();
    rebuilt();
    std::printf("reload of %zu rows: %.0f ms; longest lock wait %.1f ms\n", panel->m_rowStore.m_rows.size(),
                Ms(Clock::now() - start), probe.TakeMaxMs());
    const long rssRows = RssKiB();
    std::printf("live rows: %zu bytes each by count; RSS %+.0f bytes per row (before rows: %ld KiB)\n",
                RowBytes(panel->m_rowStore, true),
                double(rssRows - rssNoRows) * 1024.0 /
                    double(std::max<size_t>(1, panel->m_rowStore.m_rows.size())),
                rssBefore);
    Pump(100);

    // Navigation over the million rows: a type jump that finds nothing walks every row from the
    // first; an associated search from a Sync in the middle. A box would wait for a click: the
    // hook answers it.
    {
        struct BoxAnswer : wxModalDialogHook
        {
            int boxes = 0;
            int Enter(wxDialog*) override { return ++boxes, wxID_OK; }
            void Exit(wxDialog*) override {}
        } answer;
        answer.Register();
        auto select = [&](long row)
        {
            wxListEvent request(wxEVT_NULL, 0);
            request.m_itemIndex = row;
            panel->OnItemDeselected(request);
            panel->OnItemSelected(request);
        };
        select(0);
        probe.Reset();
        start = Clock::now();
        panel->SelectNextOfType(1u << 31); // no message has type 31
        const double jump = Ms(Clock::now() - start);
        std::printf(
            "type jump finding nothing over %zu rows: %.2f ms (selection %lld); longest lock wait %.1f ms\n",
            panel->m_rowStore.m_rows.size(), jump, static_cast<long long>(panel->m_selectedRow),
            probe.TakeMaxMs());
        long sync = long(panel->m_rowStore.m_rows.size() / 2);
        while (sync < long(panel->m_rowStore.m_rows.size()) && panel->m_rowStore.m_rows[size_t(sync)].m_type != 0)
            ++sync;
        select(sync);
        Pump(20);
        probe.Reset();
        wxCommandEvent entry(wxEVT_MENU, ID_MENU_ASSOCIATED_OTHER);
        start = Clock::now();
        panel->OnMenuAssociatedOther(entry);
        const double associated = Ms(Clock::now() - start);
        std::printf("associated Follow Up from row %ld: %.2f ms, row %lld selected, %d boxes; longest lock "
                    "wait %.1f ms\n",
                    sync, associated, static_cast<long long>(panel->m_selectedRow), answer.boxes,
                    probe.TakeMaxMs());
        answer.Unregister();
        Pump(50);
    }

    // One update adding 1000 rows at 1M rows: the store, in count mode, lets 1000 go.
    std::vector<std::vector<uint8_t>> frames;
    {
        quorvLocker locker(&lock);
        for (size_t i = 0; i < 1000; ++i)
        {
            const quorvMsg* message = panel->m_messages[i];
            frames.emplace_back(message->m_data, message->m_data + message->m_length);
        }
    }
    // One hold a message: a longer hold here would count as the panel's in the next figure.
    auto addMessages = [&](size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            quorvLocker locker(&lock);
            const auto& bytes = frames[i % frames.size()];
            auto* message =
                new quorvMsg(&lock, panel->m_count + 1, nullptr, nullptr, panel->m_memoryManager,
                             bytes.data(), uint32_t(bytes.size()), quorvCaptureTime{1800000000, 0});
            message->Dissect();
            panel->Add(message);
            message->Release();
        }
    };
    std::vector<double> adds;
    double addLock = 0;
    for (int round = 0; round < 5; ++round)
    {
        addMessages(1000);
        probe.Reset();
        start = Clock::now();
        panel->UpdateList();
        adds.push_back(Ms(Clock::now() - start));
        Pump(50);
        addLock = std::max(addLock, probe.TakeMaxMs());
    }
    std::sort(adds.begin(), adds.end());
    std::printf(
        "update adding 1000 rows at %zu rows: median %.1f ms, worst %.1f ms; longest lock wait %.1f ms\n",
        panel->m_rowStore.m_rows.size(), adds[adds.size() / 2], adds.back(), addLock);

    // Dropping 5000 rows for the list limit.
    {
        quorvLocker locker(&lock);
        GetPreferences()->GetMemory()->m_listLimit = uint32_t(panel->m_rowStore.m_rows.size() - 5000);
    }
    start = Clock::now();
    panel->UpdateList();
    std::printf("update dropping 5000 rows for the limit: %.1f ms; longest lock wait %.1f ms\n",
                Ms(Clock::now() - start), probe.TakeMaxMs());
    Pump(50);
    {
        quorvLocker locker(&lock);
        GetPreferences()->GetMemory()->m_listLimit = quorvPrefsMemory::kMaxListLimit;
    }

    // Released rows: every message leaves the store.
    const size_t rows = panel->m_rowStore.m_rows.size();
    {
        quorvLocker locker(&lock);
        while (!panel->m_messages.empty())
            panel->RemoveAt(0);
    }
    start = Clock::now();
    panel->UpdateList();
    std::printf("update releasing %zu rows: %.1f ms; released rows: %zu bytes each by count\n", rows,
                Ms(Clock::now() - start), RowBytes(panel->m_rowStore, false));
    probe.Reset();

    // A trim at 1M: refill the store, rebuild, then report memory pressure.
    panel->Clear();
    addMessages(quorvPrefsMemory::kMaxMessages);
    panel->ReloadList();
    rebuilt();
    probe.Reset();
    panel->m_memorySampler = [] { return 60; };
    panel->m_memoryCheckCounter = 10;
    const size_t untrimmed = panel->m_rowStore.m_rows.size();
    probe.Reset();
    start = Clock::now();
    panel->UpdateList();
    rebuilt();
    std::printf("trim at %zu rows: %.0f ms, %zu rows left; longest lock wait %.1f ms\n", untrimmed,
                Ms(Clock::now() - start), panel->m_rowStore.m_rows.size(), probe.TakeMaxMs());
    panel->m_memorySampler = [] { return 0; };
    addMessages(quorvPrefsMemory::kMaxMessages - panel->m_rowStore.m_rows.size());
    // An update lists for a limited time: as many as it takes to list them all.
    for (int i = 0; i < 1000 && panel->m_rowStore.m_rows.size() < quorvPrefsMemory::kMaxMessages; ++i)
    {
        panel->UpdateList();
        rebuilt();
    }
    probe.Reset();
    start = Clock::now();
    const size_t before = panel->m_rowStore.m_rows.size();
    panel->Clear();
    std::printf("Clear of %zu rows: %.0f ms; longest lock wait %.1f ms\n", before, Ms(Clock::now() - start),
                probe.TakeMaxMs());

    return finish();
}
