#include "core/base/clock.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>

namespace
{
// The reading of the run under way on this thread; INT64_MIN outside a run.
thread_local int64_t t_runTime = INT64_MIN;

// A set time is read by capture threads while a test thread sets it; INT64_MIN means none.
std::atomic<int64_t> g_setTime{INT64_MIN};

int64_t SystemMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

int64_t ClockNowMilliseconds()
{
    const int64_t set = g_setTime.load(std::memory_order_relaxed);
    return set != INT64_MIN ? set : SystemMilliseconds();
}

int64_t ClockCoarseMilliseconds()
{
    const int64_t set = g_setTime.load(std::memory_order_relaxed);
    if (set != INT64_MIN)
        return set;
    timespec now;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return SystemMilliseconds();
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

quorvClockRun::quorvClockRun() : m_outer(t_runTime)
{
    t_runTime = ClockCoarseMilliseconds();
}

quorvClockRun::~quorvClockRun()
{
    t_runTime = m_outer;
}

int64_t ClockRunMilliseconds()
{
    const int64_t run = t_runTime;
    return run != INT64_MIN ? run : ClockCoarseMilliseconds();
}

void ClockSetMilliseconds(int64_t milliseconds)
{
    g_setTime.store(milliseconds == INT64_MIN ? INT64_MIN + 1 : milliseconds, std::memory_order_relaxed);
}

void ClockUseSystemTime()
{
    g_setTime.store(INT64_MIN, std::memory_order_relaxed);
}
