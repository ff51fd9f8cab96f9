#include "core/base/log.h"
#include "core/base/own_file.h"
#include "core/base/temp_folder.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <wx/thread.h>

namespace
{
// Created once and never freed: a capture thread may still log for a moment after the frame's
// shut-down released the log, so the mutex must outlive every thread.
wxMutex& LogMutex()
{
    static wxMutex* mutex = new wxMutex(wxMUTEX_RECURSIVE);
    return *mutex;
}

int32_t g_minimumLevel = QUORV_LOG_INFO;
bool g_active = false;
// The folder the log was started in, held by its descriptor: its name may be renamed or replaced
// by a link later, the lines still go where they went at start. Null when it was refused.
quorvTempFolderRef g_folder;
// The file's name in it, and its whole path for texts; kept as C strings so the writer never
// converts per line.
char g_name[256] = "";
char g_path[4096] = "";

const char* LevelText(int32_t level)
{
    static const char* const kLevels[] = {"DEBUG", "VERBOSE", "INFO", "WARNING", "ERROR", "CRITICAL"};
    if (level < 0 || level >= static_cast<int32_t>(sizeof(kLevels) / sizeof(kLevels[0])))
        return "UNKNOWN";
    return kLevels[level];
}
} // namespace

void LogInit(int32_t minimumLevel, const wxString& fileName)
{
    wxMutexLocker lock(LogMutex());
    g_minimumLevel = minimumLevel;
    g_active = true;
    g_name[0] = '\0';
    g_path[0] = '\0';
    g_folder = quorvGetProgramTempFolder();
    if (!g_folder->IsOpen())
        return;

    wxCharBuffer nameBytes = fileName.mb_str();
    const std::string path = g_folder->Path() + "/" + (nameBytes.data() ? nameBytes.data() : "");
    if (!nameBytes.data() || !*nameBytes.data() || strchr(nameBytes.data(), '/') ||
        strlen(nameBytes.data()) >= sizeof(g_name) || path.size() >= sizeof(g_path))
        return;
    snprintf(g_name, sizeof(g_name), "%s", nameBytes.data());
    snprintf(g_path, sizeof(g_path), "%s", path.c_str());
    // Every run starts an empty log. unlinkat removes a planted link itself, never its target.
    unlinkat(g_folder->Fd(), g_name, 0);
    const wxString notice = quorvGetProgramTempNotice();
    if (!notice.empty())
        LogMessage(QUORV_LOG_WARNING, "%s", static_cast<const char*>(notice.mb_str()));
}

void LogMessage(int32_t level, const char* format, ...)
{
    // The minimum level is set before any thread starts; lines below it never touch the lock or
    // the file, so the per-message VERBOSE lines cost nothing in the capture path.
    if (level < g_minimumLevel)
        return;

    wxMutexLocker lock(LogMutex());
    if (!g_active || g_name[0] == '\0')
        return;

    // Whatever stands at the name may have been put there since LogInit: a FIFO would block the
    // open (and with it every thread that logs, the shut-down included), so the open never waits,
    // and what was opened is written only when it passes the file check.
    int fd = openat(g_folder->Fd(), g_name,
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !quorvOwnFileRefusal(st).empty())
    {
        close(fd);
        return;
    }
    FILE* file = fdopen(fd, "a");
    if (!file)
    {
        close(fd);
        return;
    }

    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char date[16];
    char time[16];
    strftime(date, sizeof(date), "%Y-%m-%d", &local);
    strftime(time, sizeof(time), "%H:%M:%S", &local);
    fprintf(file, "%s %s.%03u, ", date, time, static_cast<unsigned>(now.tv_usec / 1000));
    fprintf(file, "%s - ", LevelText(level));

    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);

    fputc('\n', file);
    fclose(file);
}

void LogRelease()
{
    wxMutexLocker lock(LogMutex());
    g_active = false;
}

wxString LogLevelToText(int32_t level)
{
    return LevelText(level);
}

wxString LogGetFilePath()
{
    wxMutexLocker lock(LogMutex());
    return wxString(g_path);
}

bool LogIsEnabled(int32_t level)
{
    return level >= g_minimumLevel;
}
