// How long the store's own removals keep the model lock while a large capture file loads: the
// block trim of memory-usage mode (in the capture thread) and the age timer of message-age mode
// (in the event loop's thread). No window: the main thread runs the event loop, as the GUI thread
// does. A thread of its own stands in for the message list: every 200 ms it takes a reference on
// every new stored message and lets go of the rows whose messages left the store, in short slices,
// so that the store's releases cost what they cost in the program, and its work stays out of the
// event loop. Another thread takes the lock every half millisecond and notes its longest wait; a
// 10 ms heartbeat timer notes the longest gap between two turns of the event loop.
//
//     gen_capture /tmp/1m.pcap 1000000 && store_trim_bench /tmp/1m.pcap --mode usage|age [--no-rows]
//
// --no-rows leaves the stand-in out, as when the list's filters show few of the messages.
//
// The last line:
//   max-lock-wait-ms=N waits-over-5ms=N waits-over-20ms=N max-loop-gap-ms=N stored=N rows-equal-stored=yes|no|-
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "file_read_bench.h"
#include "lock_probe.h"
#include "model_run.h"
#include "run_folder.h"

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The message list's part: a reference on every stored message, taken and given back in slices
// of the lock that stay well below a millisecond, so that the probe's longest wait is the store's.
class RowHolder
{
public:
    // Without a thread, no rows: the store's releases destroy the messages.
    RowHolder(wxMutex* lock, quorvMsgList* store, bool run)
        : m_lock(lock), m_store(store), m_thread(run ? std::thread([this] { Run(); }) : std::thread())
    {
    }
    ~RowHolder()
    {
        Stop();
        quorvLocker locker(m_lock);
        for (quorvMsg* message : m_rows)
            message->Release();
    }

    bool Runs() const { return m_thread.joinable(); }
    // Ends the updates after a last one.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
        Update();
    }

    void Update()
    {
        // The slices of one update come one after another, each after a pause without the lock.
        for (bool more = true; more;)
        {
            {
                quorvLocker locker(m_lock);
                const quorvMsg* oldest = m_store->GetAt(0);
                const uint64_t oldestNumber = oldest ? oldest->m_number : UINT64_MAX;
                more = false;
                for (size_t done = 0; !m_rows.empty() && m_rows.front()->m_number < oldestNumber; ++done)
                {
                    if (done == SLICE)
                    {
                        more = true;
                        break;
                    }
                    m_rows.front()->Release();
                    m_rows.pop_front();
                }
                if (!more)
                {
                    const quorvMsgQueue& stored = m_store->m_messages;
                    auto from = std::lower_bound(stored.begin(), stored.end(), m_next,
                                                 [](const quorvMsg* m, uint64_t n) { return m->m_number < n; });
                    for (size_t done = 0; from != stored.end(); ++from, ++done)
                    {
                        if (done == SLICE)
                        {
                            more = true;
                            break;
                        }
                        (*from)->AddRef();
                        m_rows.push_back(*from);
                        m_next = (*from)->m_number + 1;
                    }
                }
            }
            if (more)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Every stored message has its row and every row its stored message.
    bool EqualsStore()
    {
        quorvLocker locker(m_lock);
        return std::equal(m_rows.begin(), m_rows.end(), m_store->m_messages.begin(), m_store->m_messages.end());
    }

private:
    void Run()
    {
        while (!m_stop)
        {
            Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    static constexpr size_t SLICE = 1000;
    wxMutex* m_lock;
    quorvMsgList* m_store;
    std::deque<quorvMsg*> m_rows;
    uint64_t m_next = 1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s CAPTURE_FILE [--mode usage|age] [--no-rows]\n", argv[0]);
        return 2;
    }
    int32_t mode = QUORV_MEMORY_MODE_USAGE;
    bool withRows = true;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            mode = std::string(argv[++i]) == "age" ? QUORV_MEMORY_MODE_AGE : QUORV_MEMORY_MODE_USAGE;
        else if (std::strcmp(argv[i], "--no-rows") == 0)
            withRows = false;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const quorvRunFolder folder("quorv_trim_bench");
    if (!folder.IsOk())
        return 1;
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    wxConsoleEventLoop loop;
    wxEventLoopActivator activate(&loop);

    wxMutex lock(wxMUTEX_RECURSIVE);
    PcapInitialize(&lock);
    CreatePreferences(&lock, PcapGetFileInterfaceIndex());
    {
        quorvLocker locker(&lock);
        quorvPrefsMemory* memory = GetPreferences()->GetMemory();
        memory->m_mode = mode;
        std::printf("memory mode %s: %u s, %u blocks of 4 MiB\n", mode == QUORV_MEMORY_MODE_AGE ? "age" : "usage",
                    memory->m_maxAge, memory->m_maxBlocks);
    }
    quorvMsgList* store = new quorvMsgList(&lock);
    quorvDevList* devices = new quorvDevList(&lock);
    int status = 1;
    {
        RowHolder rows(&lock, store, withRows);
        quorvLockProbe probe(&lock);
        const auto start = Clock::now();
        if (PcapOpenCaptureFile(wxString::FromUTF8(argv[1]), store, devices) != 1)
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
        else
        {
            double longestGap = 0;
            auto last = Clock::now();
            Clock::time_point readAt{};
            // Stops two seconds after the read, when the age timer has had its ticks after it.
            wxTimer heartbeat;
            heartbeat.Bind(wxEVT_TIMER,
                           [&](wxTimerEvent&)
                           {
                               const auto now = Clock::now();
                               longestGap = std::max(longestGap, Ms(now - last));
                               last = now;
                               if (readAt == Clock::time_point{} && BenchFileReadEnded())
                                   readAt = now;
                               const bool done = (readAt != Clock::time_point{} && now - readAt > std::chrono::seconds(2)) ||
                                                 now - start > kBenchFileReadDeadline;
                               if (done && loop.IsRunning())
                                   loop.Exit();
                           });
            heartbeat.Start(10);
            loop.Run();
            heartbeat.Stop();
            const bool whole = BenchReportFileRead(readAt != Clock::time_point{});
            PcapStopCapture();
            const bool listed = rows.Runs();
            rows.Stop();
            size_t stored;
            uint64_t handled;
            {
                quorvLocker locker(&lock);
                stored = store->m_messages.size();
                handled = store->m_count;
            }
            std::printf("file read in %.0f ms; %llu messages handled, %zu stored\n", Ms(readAt - start),
                        (unsigned long long)handled, stored);
            std::printf("max-lock-wait-ms=%.1f waits-over-5ms=%ld waits-over-20ms=%ld max-loop-gap-ms=%.1f "
                        "stored=%zu rows-equal-stored=%s\n",
                        probe.TakeMaxMs(), probe.Over5Ms(), probe.Over20Ms(), longestGap, stored,
                        !listed ? "-" : rows.EqualsStore() ? "yes" : "no");
            status = whole ? 0 : 1;
        }
    }
    ReleaseModel(lock, devices, store);
    ReleasePreferences();
    PcapTerminate();
    return status;
}
