// UTC calendar texts for a count of seconds since 1970-01-01 00:00:00 UTC.
//
// Values above 0xFFFFFFFF are shown as 0xFFFFFFFF (2106-02-07, 06:28:15): a PTP timestamp's 48-bit
// seconds beyond 32 bits therefore all read as that one date, not as their true dates. A value the
// C library cannot break down gives the empty text.
#pragma once

#include <cstdint>
#include <wx/string.h>

// "YYYY-MM-DD, hh:mm:ss"
wxString FormatDateTime(uint64_t seconds);
// "hh:mm:ss"
wxString FormatTimeOfDay(uint64_t seconds);
// "YYYY-MM-DD"
wxString FormatDate(uint64_t seconds);
