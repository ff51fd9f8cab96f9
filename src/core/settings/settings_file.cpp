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

bool quorvSettingsWriter::Commit(const wxString& path, mode_t mode) const
{
    std::string target = quorvToLocal(path);
    if (target.empty())
        return false;
    std::string temp = target + ".tmp";

    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
    {
        LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be written: %s", target.c_str(),
                   strerror(errno));
        return false;
    }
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

bool quorvSettingsWriter::Commit(const wxString& path, quorvSettingsSource source, mode_t mode) const
{
    if (source != quorvSettingsSource::Unreadable)
        return Commit(path, mode);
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
} // namespace

quorvSettingsSource quorvLoadSettingsText(const wxString& path, std::string& text, size_t maxBytes)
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
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        failure = TooLarge(maxBytes);
    else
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

quorvSettingsSource quorvLoadSettingsLines(const wxString& path, std::vector<std::string>& lines,
                                           size_t maxBytes)
{
    lines.clear();
    std::string text;
    quorvSettingsSource source = quorvLoadSettingsText(path, text, maxBytes);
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
