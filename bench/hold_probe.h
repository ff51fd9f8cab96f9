// How long one thread (the GUI thread) holds the model lock at a stretch, timed from the inside:
// the benchmark that includes this header (one source file of one executable, linked with
// -rdynamic) puts its own pthread_mutex_lock and pthread_mutex_unlock in front of the C library's,
// so that every lock of the model mutex by the watched thread is seen, whichever code takes it.
// Every other mutex and thread goes straight through. With stacks, a hold of stackMs or more
// keeps the call stack of its release, which names the scope that held it, and a sampler thread
// interrupts the thread every 2 ms of a hold that has lasted 3 ms for the stack it is in. Each
// hold's processor
// time is taken too: a hold much longer than its processor time is one whose thread lost the
// processor meanwhile (a busy machine), not one of long work. The thread's longest wait for the
// lock is the others' longest hold as it met them.
#pragma once

#include <wx/thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

namespace quorvHoldProbe
{
using Clock = std::chrono::steady_clock;

struct Hold
{
    double ms;
    double cpuMs;
    std::vector<void*> stack;
};

struct State
{
    std::atomic<pthread_mutex_t*> target{nullptr};
    std::atomic<bool> learning{false};
    std::atomic<bool> counting{false};
    pthread_t thread{};
    // Written by the watched thread only; read once it is done.
    int depth = 0;
    Clock::time_point since;
    double sinceCpuMs = 0;
    double maxMs = 0;
    double maxCpuMs = 0;
    double maxWaitMs = 0;
    long over5 = 0;
    long over20 = 0;
    double stackMs = 0;
    std::vector<Hold> holds;
    // The sampler's: when the hold under way began (0: none), its stacks from inside holds, and
    // the frames the signal handler took.
    std::atomic<int64_t> holdingSince{0};
    std::thread sampler;
    std::atomic<bool> samplerStop{false};
    std::vector<Hold> inside;
    void* frames[64];
    int frameCount = 0;
    std::atomic<bool> taken{false};
};

// At namespace scope, not in a function: a guarded static would take a lock inside the lock.
// Zeroed before any constructor runs, which is a state in which nothing is watched.
inline State g_state;

inline State& Get()
{
    return g_state;
}

inline int64_t NowMicro()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

inline void OnSample(int)
{
    State& state = Get();
    state.frameCount = backtrace(state.frames, 64);
    state.taken = true;
}

inline void Sample()
{
    State& state = Get();
    int64_t sampledHold = 0, nextSample = 0;
    while (!state.samplerStop)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t since = state.holdingSince;
        const int64_t now = NowMicro();
        if (since == 0 || now - since < 3000 || state.inside.size() >= 100)
            continue;
        if (since != sampledHold)
        {
            sampledHold = since;
            nextSample = now;
        }
        if (now < nextSample)
            continue;
        nextSample = now + 2000;
        state.taken = false;
        pthread_kill(state.thread, SIGUSR2);
        for (int i = 0; i < 100 && !state.taken; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (state.taken && state.holdingSince == since)
            state.inside.push_back({double(now - since) / 1000.0, 0,
                                    std::vector<void*>(state.frames + 2, state.frames + state.frameCount)});
    }
}

// Learns which pthread mutex is the model lock, on the thread to watch, and starts counting
// that thread's holds of it; with stackMs above 0, the stacks of holds that long are kept too.
inline void Watch(wxMutex* lock, double stackMs)
{
    State& state = Get();
    state.thread = pthread_self();
    state.stackMs = stackMs;
    state.learning = true;
    lock->Lock();
    state.learning = false;
    lock->Unlock();
    state.depth = 0;
    state.counting = true;
    if (stackMs <= 0)
        return;
    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action = {};
    action.sa_handler = &OnSample;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
    state.sampler = std::thread(Sample);
}

inline void Stop()
{
    State& state = Get();
    state.counting = false;
    state.samplerStop = true;
    if (state.sampler.joinable())
    {
        state.sampler.join();
        signal(SIGUSR2, SIG_DFL);
    }
}

inline void PrintStack(const std::vector<void*>& stack)
{
    char** names = backtrace_symbols(stack.data(), int(stack.size()));
    for (size_t i = 0; names && i < stack.size(); ++i)
        std::printf("    %s\n", names[i]);
    std::free(names);
}

inline void Print()
{
    State& state = Get();
    for (const Hold& hold : state.holds)
    {
        std::printf("model lock held %.1f ms (%.1f ms of processor time) by the GUI thread, released in:\n",
                    hold.ms, hold.cpuMs);
        PrintStack(hold.stack);
    }
    for (const Hold& hold : state.inside)
    {
        std::printf("%.1f ms into a hold of the model lock by the GUI thread, in:\n", hold.ms);
        PrintStack(hold.stack);
    }
}

inline double ThreadCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

inline bool Watched(pthread_mutex_t* mutex)
{
    State& state = Get();
    return mutex == state.target.load(std::memory_order_relaxed) && state.counting.load(std::memory_order_relaxed) &&
           pthread_equal(pthread_self(), state.thread);
}

// The C library's function of that name, looked up once (two threads may both look it up first:
// they find the same).
template <typename Function>
Function Next(std::atomic<Function>& cache, const char* name)
{
    Function next = cache.load(std::memory_order_relaxed);
    if (!next)
    {
        next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        if (!next)
            std::abort();
        cache.store(next, std::memory_order_relaxed);
    }
    return next;
}

inline void Locked(pthread_mutex_t* mutex)
{
    State& state = Get();
    if (state.learning && pthread_equal(pthread_self(), state.thread))
        state.target = mutex;
    if (Watched(mutex) && state.depth++ == 0)
    {
        state.since = Clock::now();
        state.sinceCpuMs = ThreadCpuMs();
        state.holdingSince = NowMicro();
    }
}

using LockFunction = int (*)(pthread_mutex_t*);
inline std::atomic<LockFunction> g_lock{nullptr};
inline std::atomic<LockFunction> g_tryLock{nullptr};
inline std::atomic<LockFunction> g_unlock{nullptr};
} // namespace quorvHoldProbe

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    quorvHoldProbe::State& state = quorvHoldProbe::Get();
    // How long the watched thread waits for the others' holds.
    const bool waits = quorvHoldProbe::Watched(mutex) && state.depth == 0;
    const auto start = waits ? quorvHoldProbe::Clock::now() : quorvHoldProbe::Clock::time_point();
    const int result = quorvHoldProbe::Next(quorvHoldProbe::g_lock, "pthread_mutex_lock")(mutex);
    if (waits)
        state.maxWaitMs = std::max(
            state.maxWaitMs, std::chrono::duration<double, std::milli>(quorvHoldProbe::Clock::now() - start).count());
    if (result == 0)
        quorvHoldProbe::Locked(mutex);
    return result;
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    const int result = quorvHoldProbe::Next(quorvHoldProbe::g_tryLock, "pthread_mutex_trylock")(mutex);
    if (result == 0)
        quorvHoldProbe::Locked(mutex);
    return result;
}

extern "C" int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    quorvHoldProbe::State& state = quorvHoldProbe::Get();
    const bool released = quorvHoldProbe::Watched(mutex) && state.depth > 0 && --state.depth == 0;
    if (released)
        state.holdingSince = 0;
    const double ms =
        released ? std::chrono::duration<double, std::milli>(quorvHoldProbe::Clock::now() - state.since).count() : 0;
    const double cpuMs = released ? quorvHoldProbe::ThreadCpuMs() - state.sinceCpuMs : 0;
    const int result = quorvHoldProbe::Next(quorvHoldProbe::g_unlock, "pthread_mutex_unlock")(mutex);
    if (released)
    {
        state.maxMs = std::max(state.maxMs, ms);
        state.maxCpuMs = std::max(state.maxCpuMs, cpuMs);
        state.over5 += ms > 5 ? 1 : 0;
        state.over20 += ms > 20 ? 1 : 0;
        // Taken after the release, so that the stack costs the other threads no wait.
        if (state.stackMs > 0 && ms >= state.stackMs && state.holds.size() < 50)
        {
            void* frames[64];
            const int depth = backtrace(frames, 64);
            state.holds.push_back({ms, cpuMs, std::vector<void*>(frames + 1, frames + depth)});
        }
    }
    return result;
}
