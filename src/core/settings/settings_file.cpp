#include "core/settings/settings_file.h"
#include "core/base/log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Settings files hold the keys that authentication is checked with.
const mode_t kSettingsFileMode = 0600;

// The settings folder of a part's file: the folder above the one that holds it.
std::string SettingsFolderOf(std::string path)
{
    for (int up = 0; up < 2; ++up)
    {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return ".";
        path.erase(slash == 0 ? 1 : slash);
    }
    return path;
}
} // namespace

quorvScopedCLocale::quorvScopedCLocale() : m_previous(uselocale(CLocale())) {}

quorvScopedCLocale::~quorvScopedCLocale()
{
    uselocale(static_cast<locale_t>(m_previous));
}

void quorvSettingsWriter::Printf(const char* format, ...)
{
    quorvScopedCLocale c;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof(small))
        m_text.append(small, static_cast<size_t>(n));
    else if (n >= 0)
    {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(&big[0], big.size(), format, copy);
        big.resize(static_cast<size_t>(n));
        m_text += big;
    }
    va_end(copy);
}

bool quorvSettingsWriter::Commit(const wxString& path) const
{
    std::string target = quorvToLocal(path);
    if (target.empty())
        return false;
    std::string temp = target + ".tmp";

    unlink(temp.c_str());
    // The umask can only take bits away from the mode given here.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kSettingsFileMode);
    if (fd < 0)
    {
        LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be written: %s", target.c_str(),
                   strerror(errno));
        return false;
    }
    // Run as root (sudo -E) in another user's settings folder: the file stays that user's.
    struct stat folder;
    const uid_t self = geteuid();
    if (self == 0 && stat(SettingsFolderOf(target).c_str(), &folder) == 0 && folder.st_uid != self &&
        fchown(fd, folder.st_uid, folder.st_gid) != 0)
        LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be given to the owner of its folder: %s",
                   target.c_str(), strerror(errno));
    const char* data = m_text.data();
    size_t left = m_text.size();
    bool ok = true;
    while (left > 0)
    {
        ssize_t written = write(fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    int savedErrno = errno;
    if (ok && fsync(fd) != 0)
    {
        ok = false;
        savedErrno = errno;
    }
    if (close(fd) != 0 && ok)
    {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0)
    {
        ok = false;
        savedErrno = errno;
    }
    if (!ok)
    {
        unlink(temp.c_str());
        LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be written: %s", target.c_str(),
                   strerror(savedErrno));
    }
    return ok;
}

bool quorvSettingsWriter::Commit(const wxString& path, quorvSettingsSource source) const
{
    if (source != quorvSettingsSource::Unreadable)
        return Commit(path);
    LogMessage(QUORV_LOG_WARNING, "Settings file %s was left as it is: it could not be read at start",
               quorvToLocal(path).c_str());
    return false;
}

namespace
{
quorvSettingsSource Unreadable(const std::string& path, const std::string& reason)
{
    LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be read: %s", path.c_str(), reason.c_str());
    return quorvSettingsSource::Unreadable;
}

std::string TooLarge(size_t maxBytes)
{
    return "larger than " + std::to_string(maxBytes) + " bytes";
}

// Reads at most maxBytes + 1 bytes, so that a file that grew past the bound after fstat is
// noticed without reading the rest of it. Returns why it failed, or nothing.
std::string ReadBounded(int fd, std::string& text, size_t maxBytes)
{
    char buffer[65536];
    while (text.size() <= maxBytes)
    {
        size_t want = std::min(sizeof(buffer), maxBytes + 1 - text.size());
        ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return strerror(errno);
        if (n == 0)
            return std::string();
        text.append(buffer, static_cast<size_t>(n));
    }
    return TooLarge(maxBytes);
}

// A file of the user running the program, or (run as root with the user's home, sudo -E) of the
// user whose settings folder it is in.
std::string ForeignOwner(const struct stat& file, const std::string& path)
{
    if (file.st_uid == geteuid())
        return std::string();
    struct stat folder;
    if (stat(SettingsFolderOf(path).c_str(), &folder) == 0 && folder.st_uid == file.st_uid)
        return std::string();
    return "owned by uid " + std::to_string(file.st_uid) +
           ", who is neither this user nor the owner of the settings folder";
}

quorvSettingsSource LoadText(const wxString& path, std::string& text, size_t maxBytes, bool ownOnly)
{
    text.clear();
    std::string local = quorvToLocal(path);
    if (local.empty())
        return quorvSettingsSource::Missing;
    // Without O_NONBLOCK opening a FIFO waits for a writer that never comes.
    int fd = open(local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? quorvSettingsSource::Missing : Unreadable(local, strerror(errno));
    struct stat st;
    std::string failure;
    if (fstat(fd, &st) != 0)
        failure = strerror(errno);
    else if (!S_ISREG(st.st_mode))
        failure = "not a regular file";
    else if (ownOnly)
        failure = ForeignOwner(st, local);
    if (failure.empty() && static_cast<uint64_t>(st.st_size) > maxBytes)
        failure = TooLarge(maxBytes);
    else if (failure.empty())
    {
        // One allocation for the whole file: the OUI listing is megabytes long and read at every
        // start.
        text.reserve(static_cast<size_t>(st.st_size));
        failure = ReadBounded(fd, text, maxBytes);
    }
    close(fd);
    if (failure.empty())
        return quorvSettingsSource::Read;
    text.clear();
    return Unreadable(local, failure);
}

quorvSettingsSource SplitLines(const wxString& path, std::vector<std::string>& lines, size_t maxBytes,
                               bool ownOnly)
{
    lines.clear();
    std::string text;
    quorvSettingsSource source = LoadText(path, text, maxBytes, ownOnly);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        size_t stop = end == std::string::npos ? text.size() : end;
        lines.emplace_back(text, start, stop - start);
        if (!lines.back().empty() && lines.back().back() == '\r')
            lines.back().pop_back();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return source;
}
} // namespace

quorvSettingsSource quorvLoadSettingsText(const wxString& path, std::string& text, size_t maxBytes)
{
    return LoadText(path, text, maxBytes, false);
}

quorvSettingsSource quorvLoadSettingsLines(const wxString& path, std::vector<std::string>& lines,
                                           size_t maxBytes)
{
    return SplitLines(path, lines, maxBytes, false);
}

quorvSettingsSource quorvLoadOwnSettingsText(const wxString& path, std::string& text)
{
    return LoadText(path, text, kMaxSettingsFileBytes, true);
}

quorvSettingsSource quorvLoadOwnSettingsLines(const wxString& path, std::vector<std::string>& lines)
{
    return SplitLines(path, lines, kMaxSettingsFileBytes, true);
}

bool quorvReadSettingsText(const wxString& path, std::string& text)
{
    return quorvLoadSettingsText(path, text) == quorvSettingsSource::Read;
}

bool quorvReadSettingsLines(const wxString& path, std::vector<std::string>& lines)
{
    return quorvLoadSettingsLines(path, lines) == quorvSettingsSource::Read;
}

std::string quorvToLocal(const wxString& text)
{
    wxCharBuffer bytes = text.mb_str(wxConvLibc);
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

wxString quorvFromLocal(const std::string& bytes)
{
    return wxString(bytes.c_str(), wxConvLibc);
}

wxString quorvFromLocalCut(const std::string& bytes, size_t maxBytes)
{
    if (bytes.size() <= maxBytes)
        return quorvFromLocal(bytes);
    std::string kept = bytes.substr(0, maxBytes);
    wxString text = quorvFromLocal(kept);
    // A multi-byte character is at most MB_LEN_MAX bytes; back off no further than that.
    for (size_t back = 1; text.empty() && back < MB_LEN_MAX && back < kept.size(); ++back)
        text = quorvFromLocal(kept.substr(0, kept.size() - back));
    return text;
}

std::string quorvToLocalLine(const wxString& text)
{
    std::string bytes = quorvToLocal(text);
    for (char& c : bytes)
        if (c == '\n' || c == '\r')
            c = ' ';
    return bytes;
}
