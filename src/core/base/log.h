// The diagnostic log: one text file in the program's temporary folder (quorvGetProgramTempFolder),
// one line per entry, written under the log's own mutex. The file is opened relative to the
// folder LogInit found, for every line. Callers may hold the model lock while they log, never the other way
// round.
#pragma once

#include <cstdint>
#include <wx/string.h>

enum quorvLogLevel : int32_t
{
    QUORV_LOG_DEBUG = 0,
    QUORV_LOG_VERBOSE = 1,
    QUORV_LOG_INFO = 2,
    QUORV_LOG_WARNING = 3,
    QUORV_LOG_ERROR = 4,
    QUORV_LOG_CRITICAL = 5,
};

void LogInit(int32_t minimumLevel, const wxString& fileName);
// printf-style: texts that come from outside are passed as "%s" arguments, never as the format.
void LogMessage(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogRelease();
wxString LogLevelToText(int32_t level);

// The path lines are written to, as it was at LogInit; empty when the log folder was refused.
wxString LogGetFilePath();
// True when a line of this level would be written; lets hot paths skip formatting.
bool LogIsEnabled(int32_t level);
