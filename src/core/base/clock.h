// The wall clock as the core reads it: the packet handler's live frame times, a device's activity,
// the current time standing in for a missing capture time, and the age rule of the memory manager
// all come from here, so that a test can put the clock where it needs it instead of sleeping.
#pragma once

#include <cstdint>

// UTC milliseconds since the epoch.
int64_t ClockNowMilliseconds();
// The same to within a few milliseconds, read from the kernel's coarse clock: cheap enough to be
// taken for every frame where the second is all that matters.
int64_t ClockCoarseMilliseconds();

// A run of frames handled under one hold of the model lock lasts a few milliseconds at most, so
// one coarse reading taken as it starts serves every frame in it. While a run is under way on a
// thread, ClockRunMilliseconds gives that reading there; elsewhere it reads the coarse clock.
class quorvClockRun
{
public:
    quorvClockRun();
    ~quorvClockRun();
    quorvClockRun(const quorvClockRun&) = delete;
    quorvClockRun& operator=(const quorvClockRun&) = delete;

private:
    int64_t m_outer;
};
int64_t ClockRunMilliseconds();

// Tests only: both readings return this time until ClockUseSystemTime is called.
void ClockSetMilliseconds(int64_t milliseconds);
void ClockUseSystemTime();
