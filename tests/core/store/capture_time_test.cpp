#include "core/store/capture_time.h"

#include "core/store/msg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
constexpr int64_t LOWEST = std::numeric_limits<int64_t>::min();
constexpr int64_t HIGHEST = std::numeric_limits<int64_t>::max();

// A crafted capture file can carry any 64-bit time; the milliseconds saturate instead of wrapping.
TEST(CaptureTime, MillisecondsSaturateAtTheEndsOfTheRange)
{
    struct Case
    {
        quorvCaptureTime time;
        int64_t expected;
    };
    const Case cases[] = {
        {{0, 0}, 0},
        {{1700000000, 987654}, 1700000000987LL},
        {{-1, 0}, -1000},
        {{-1, 500000}, -500},
        {{0, HIGHEST}, HIGHEST / 1000},
        // The last times that still fit, and the first that do not.
        {{HIGHEST / 1000, 807999}, HIGHEST},
        {{HIGHEST / 1000, 808000}, HIGHEST},
        {{HIGHEST / 1000 + 1, 0}, HIGHEST},
        {{HIGHEST, 999999}, HIGHEST},
        {{LOWEST / 1000, -808999}, LOWEST},
        {{LOWEST / 1000, -809000}, LOWEST},
        {{LOWEST / 1000 - 1, 0}, LOWEST},
        {{LOWEST, -999999}, LOWEST},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time.seconds << " s " << c.time.microseconds << " us");
        EXPECT_EQ(CaptureTimeToMilliseconds(c.time), c.expected);
        EXPECT_EQ(CaptureTimeMilliseconds(&c.time), c.expected);
    }
}
} // namespace
