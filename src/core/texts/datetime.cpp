/*
 * Clamps a count of seconds to 32 bits, breaks it down into UTC fields in one shared helper and
 * prints the date, the time or both.
 */
#include "core/texts/datetime.h"

#include <ctime>

namespace
{
bool BreakDown(uint64_t seconds, struct tm& fields)
{
    if (seconds > 0xFFFFFFFFull)
        seconds = 0xFFFFFFFFull;
    const time_t value = static_cast<time_t>(seconds);
    // gmtime_r fills the caller's struct; on a null result the fields must not be read.
    return gmtime_r(&value, &fields) != nullptr;
}
} // namespace

wxString FormatDateTime(uint64_t seconds)
{
    struct tm t;
    if (!BreakDown(seconds, t))
        return wxString();
    // tm_year counts from 1900 and tm_mon from 0: for 0 seconds they hold 70 and 0, shown as
    // 1970-01.
    return wxString::Format("%04d-%02d-%02d, %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                            t.tm_hour, t.tm_min, t.tm_sec);
}

wxString FormatTimeOfDay(uint64_t seconds)
{
    struct tm t;
    if (!BreakDown(seconds, t))
        return wxString();
    return wxString::Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

wxString FormatDate(uint64_t seconds)
{
    struct tm t;
    if (!BreakDown(seconds, t))
        return wxString();
    return wxString::Format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}
