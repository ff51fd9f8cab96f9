// The capture time of the last message that concerned a device or a network. It is kept while a
// capture file is read, so that events are stamped with the file's time, and forgotten during
// live capture, when the current time stands in for it.
#pragma once

#include "core/base/model.h"

#include <cstdint>
#include <memory>

// Capture time as the pcap record header gives it (UTC).
struct quorvCaptureTime
{
    int64_t seconds;
    int64_t microseconds;
};

// The time in milliseconds since the epoch, saturated at the ends of int64: a crafted capture
// file can carry any 64-bit time.
int64_t CaptureTimeToMilliseconds(const quorvCaptureTime& time);
// The stored time in milliseconds since the epoch; the current time when none is stored.
int64_t CaptureTimeMilliseconds(const quorvCaptureTime* stored);

// The base of the model objects that remember when they were last seen: the devices and the
// networks. The time is read and written under the object's model lock.
class quorvLastSeenClass : public quorvClass
{
public:
    quorvLastSeenClass(int32_t classId, wxMutex* lock);
    ~quorvLastSeenClass() override;

    // Null forgets the stored time (live capture).
    void SetLastSeen(const quorvCaptureTime* captureTime);
    // SetLastSeen with a time, for a caller that holds the model lock: every frame sets the time
    // of its sender and of the sender's network, and the storage is reused.
    void SetLastSeenUnlocked(const quorvCaptureTime& captureTime)
    {
        if (m_lastCaptureTime)
            *m_lastCaptureTime = captureTime;
        else
            m_lastCaptureTime = std::make_unique<quorvCaptureTime>(captureTime);
    }
    // The stored capture time in milliseconds since the epoch; the current time when none.
    int64_t GetLastSeen() const;

    std::unique_ptr<quorvCaptureTime> m_lastCaptureTime;
};
