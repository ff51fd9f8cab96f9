// The capture time of the last message that concerned a device or a network. It is kept while a
// capture file is read, so that events are stamped with the file's time, and forgotten during
// live capture, when the current time stands in for it.
#pragma once

#include <cstdint>
#include <memory>

struct quorvCaptureTime;

// Copies time into stored, reusing its storage; null forgets the stored time.
void StoreCaptureTime(std::unique_ptr<quorvCaptureTime>& stored, const quorvCaptureTime* time);
// The time in milliseconds since the epoch, saturated at the ends of int64: a crafted capture
// file can carry any 64-bit time.
int64_t CaptureTimeToMilliseconds(const quorvCaptureTime& time);
// The stored time in milliseconds since the epoch; the current time when none is stored.
int64_t CaptureTimeMilliseconds(const quorvCaptureTime* stored);
