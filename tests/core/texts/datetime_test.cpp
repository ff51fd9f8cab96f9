#include "core/texts/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
// Puts the process in a zone 14 hours east of UTC, so a formatter that slipped into local time
// would show other hours (and often another day).
class FarTimeZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = getenv("TZ");
        m_hadTz = old != nullptr;
        m_oldTz = old ? old : "";
        setenv("TZ", "QRV-14", 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};
} // namespace

TEST_F(FarTimeZone, ZoneIsInEffect)
{
    time_t zero = 0;
    struct tm local;
    ASSERT_NE(localtime_r(&zero, &local), nullptr);
    EXPECT_EQ(local.tm_hour, 14) << "the test zone did not take effect; the UTC checks prove nothing";
}

TEST_F(FarTimeZone, FormatsInUtc)
{
    struct Case
    {
        uint64_t seconds;
        const char* dateTime;
        const char* timeOfDay;
        const char* date;
    };
    const Case cases[] = {
        {0, "1970-01-01, 00:00:00", "00:00:00", "1970-01-01"},
        {86399, "1970-01-01, 23:59:59", "23:59:59", "1970-01-01"},
        {86400, "1970-01-02, 00:00:00", "00:00:00", "1970-01-02"},
        {951782400, "2000-02-29, 00:00:00", "00:00:00", "2000-02-29"}, // leap day of a century year
        {1700000000, "2023-11-14, 22:13:20", "22:13:20", "2023-11-14"},
        {0x7FFFFFFFull, "2038-01-19, 03:14:07", "03:14:07", "2038-01-19"}, // past a signed 32-bit time
        {0x80000000ull, "2038-01-19, 03:14:08", "03:14:08", "2038-01-19"},
        {0xFFFFFFFFull, "2106-02-07, 06:28:15", "06:28:15", "2106-02-07"},
        // Above 32 bits everything is clamped to 0xFFFFFFFF, also 48-bit PTP seconds.
        {0x100000000ull, "2106-02-07, 06:28:15", "06:28:15", "2106-02-07"},
        {0xFFFFFFFFFFFFull, "2106-02-07, 06:28:15", "06:28:15", "2106-02-07"},
        {UINT64_MAX, "2106-02-07, 06:28:15", "06:28:15", "2106-02-07"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "seconds " << c.seconds);
        EXPECT_EQ(FormatDateTime(c.seconds), wxString(c.dateTime));
        EXPECT_EQ(FormatTimeOfDay(c.seconds), wxString(c.timeOfDay));
        EXPECT_EQ(FormatDate(c.seconds), wxString(c.date));
    }
}
