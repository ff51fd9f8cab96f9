/*
 * Copies an optional capture time into an owned slot, null meaning none, and reads it as
 * milliseconds, the system clock standing in for none.
 */
#include "core/capture_time.h"

#include "core/msg.h"

#include <chrono>

void StoreCaptureTime(std::unique_ptr<quorvCaptureTime>& stored, const quorvCaptureTime* time)
{
    if (!time)
        stored.reset();
    else if (stored)
        *stored = *time;
    else
        stored = std::make_unique<quorvCaptureTime>(*time);
}

int64_t CaptureTimeMilliseconds(const quorvCaptureTime* stored)
{
    if (!stored)
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    // The division drops the sub-millisecond part: 2 s and 345678 µs give 2345.
    return stored->seconds * 1000 + stored->microseconds / 1000;
}
