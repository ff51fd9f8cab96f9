#include "core/store/capture_time.h"

#include "core/base/clock.h"
#include "core/store/msg.h"

#include <limits>

void StoreCaptureTime(std::unique_ptr<quorvCaptureTime>& stored, const quorvCaptureTime* time)
{
    if (!time)
        stored.reset();
    else if (stored)
        *stored = *time;
    else
        stored = std::make_unique<quorvCaptureTime>(*time);
}

int64_t CaptureTimeToMilliseconds(const quorvCaptureTime& time)
{
    int64_t milliseconds;
    // Past either end both the product and the sum have the sign of the seconds.
    if (__builtin_mul_overflow(time.seconds, 1000, &milliseconds) ||
        __builtin_add_overflow(milliseconds, time.microseconds / 1000, &milliseconds))
        return time.seconds < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return milliseconds;
}

int64_t CaptureTimeMilliseconds(const quorvCaptureTime* stored)
{
    if (!stored)
        return ClockNowMilliseconds();
    return CaptureTimeToMilliseconds(*stored);
}
