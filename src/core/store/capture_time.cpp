#include "core/store/capture_time.h"

#include "core/base/clock.h"
#include "core/store/msg.h"

#include <limits>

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

quorvLastSeenClass::quorvLastSeenClass(int32_t classId, wxMutex* lock) : quorvClass(classId, lock) {}

quorvLastSeenClass::~quorvLastSeenClass() = default;

void quorvLastSeenClass::SetLastSeen(const quorvCaptureTime* captureTime)
{
    quorvLocker locker(m_lock);
    // Every frame sets the time of its sender and of the sender's network: the storage is reused.
    if (!captureTime)
        m_lastCaptureTime.reset();
    else if (m_lastCaptureTime)
        *m_lastCaptureTime = *captureTime;
    else
        m_lastCaptureTime = std::make_unique<quorvCaptureTime>(*captureTime);
}

int64_t quorvLastSeenClass::GetLastSeen() const
{
    quorvLocker locker(m_lock);
    return CaptureTimeMilliseconds(m_lastCaptureTime.get());
}
