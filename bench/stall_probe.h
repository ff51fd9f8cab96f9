// Where the GUI thread is while it stalls: a watcher thread interrupts it every 20 ms of a stall
// that has lasted fromMs (40 ms unless told) and keeps its call stack; the stacks are printed, by
// stall, at the end.
// For finding what a stall is made of; the stacks cost nothing while the loop turns.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <execinfo.h>
#include <pthread.h>

class quorvStallProbe
{
public:
    explicit quorvStallProbe(int fromMs = 40) : m_gui(pthread_self()), m_fromUs(int64_t(fromMs) * 1000)
    {
        Instance() = this;
        // The first backtrace loads the unwinder, which must not happen inside the handler.
        void* warm[4];
        backtrace(warm, 4);
        struct sigaction action = {};
        action.sa_handler = &quorvStallProbe::OnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, nullptr);
        Beat();
        m_watcher = std::thread([this] { Watch(); });
    }

    ~quorvStallProbe()
    {
        m_stop = true;
        if (m_watcher.joinable())
            m_watcher.join();
        signal(SIGUSR2, SIG_DFL);
        Instance() = nullptr;
    }

    quorvStallProbe(const quorvStallProbe&) = delete;
    quorvStallProbe& operator=(const quorvStallProbe&) = delete;

    // From the GUI thread at every turn of its loop.
    void Beat() { m_lastBeat = Now(); }

    // The bench's own work follows, not the program's: no stall until the next beat.
    void Hold() { m_lastBeat = INT64_MAX / 2; }

    // Milliseconds since the probe began, for telling a stall's place among the bench's events.
    double Elapsed() const { return double(Now() - m_begin) / 1000.0; }

    // The stacks of every stall of at least minMs, in order.
    void Print(double minMs)
    {
        m_stop = true;
        if (m_watcher.joinable())
            m_watcher.join();
        for (const Stall& stall : m_stalls)
        {
            if (stall.lengthMs < minMs)
                continue;
            std::printf("stall of at least %.0f ms, %.0f ms after the probe began, %zu stacks:\n", stall.lengthMs,
                        stall.startMs, stall.stacks.size());
            for (const auto& stack : stall.stacks)
            {
                char** names = backtrace_symbols(stack.data(), int(stack.size()));
                // The toolkit's drawing recurses through a dozen frames for each window it
                // passes: past the top of the stack, a run of them is told as a count, so that
                // the program's frames that began the work stay in view.
                size_t folded = 0;
                for (size_t i = 2; names && i < stack.size(); ++i)
                {
                    if (i >= TOP_FRAMES && IsToolkitInternal(names[i]))
                    {
                        ++folded;
                        continue;
                    }
                    if (folded > 0)
                        std::printf("    (%zu frames of GTK, GLib, cairo and X)\n", folded);
                    folded = 0;
                    std::printf("    %s\n", names[i]);
                }
                if (folded > 0)
                    std::printf("    (%zu frames of GTK, GLib, cairo and X)\n", folded);
                std::printf("    --\n");
                std::free(names);
            }
        }
    }

private:
    static constexpr size_t TOP_FRAMES = 14;
    static constexpr int MOST_FRAMES = 256;

    static bool IsToolkitInternal(const char* name)
    {
        for (const char* library : {"libgtk-3", "libgdk-3", "libgobject", "libglib", "libcairo", "libX11", "libxcb",
                                    "libXrender", "libpango", "libharfbuzz", "libfontconfig", "libpixman"})
            if (std::strstr(name, library))
                return true;
        return false;
    }

    struct Stall
    {
        double startMs = 0;
        double lengthMs = 0;
        std::vector<std::vector<void*>> stacks;
    };

    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static quorvStallProbe*& Instance()
    {
        static quorvStallProbe* probe = nullptr;
        return probe;
    }

    static void OnSignal(int)
    {
        quorvStallProbe* probe = Instance();
        if (!probe)
            return;
        probe->m_depth = backtrace(probe->m_frames, MOST_FRAMES);
        probe->m_taken = true;
    }

    void Watch()
    {
        const int64_t begin = m_begin;
        int64_t stallOf = -1, nextSample = 0;
        while (!m_stop)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const int64_t beat = m_lastBeat;
            const int64_t now = Now();
            if (beat > now || now - beat < m_fromUs)
                continue;
            if (beat != stallOf)
            {
                stallOf = beat;
                nextSample = beat + m_fromUs;
                m_stalls.push_back({double(beat - begin) / 1000.0, 0, {}});
            }
            m_stalls.back().lengthMs = double(now - beat) / 1000.0;
            if (now < nextSample || m_stalls.back().stacks.size() >= 20)
                continue;
            nextSample = now + 20000;
            m_taken = false;
            pthread_kill(m_gui, SIGUSR2);
            for (int i = 0; i < 100 && !m_taken; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (m_taken)
                m_stalls.back().stacks.emplace_back(m_frames, m_frames + m_depth);
        }
    }

    pthread_t m_gui;
    const int64_t m_fromUs;
    std::thread m_watcher;
    const int64_t m_begin = Now();
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_lastBeat{0};
    std::atomic<bool> m_taken{false};
    void* m_frames[MOST_FRAMES] = {};
    int m_depth = 0;
    std::vector<Stall> m_stalls;
};
