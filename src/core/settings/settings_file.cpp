/*
 * Moves settings text between memory and disk: a writer gathers a file's text until Commit hands
 * it to the settings folder, and files are read whole under a size bound. The settings folder and
 * the readers of outside files both end in quorvReadSettingsDescriptor, which checks, reads and
 * closes the descriptor. A failed read gives Unreadable, which must be passed on to Commit, as
 * that is what stops defaults from replacing the file.
 */
#include "core/settings/settings_file.h"
#include "core/base/log.h"
#include "core/base/own_file.h"
#include "core/settings/settings_folder.h"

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
    // Created on the first call and kept for the life of the process, so no thread can be left
    // using a freed locale.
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
    // The first vsnprintf uses up args, so a second pass needs a copy taken before it.
    va_copy(copy, args);
    char small[256];
    int n = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    // n leaves out the terminator: 255 characters still fit in small, 256 take the second pass. A
    // negative n, a formatting error, adds nothing.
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

bool quorvSettingsWriter::Commit(const quorvSettingsFolder& folder, const char* name,
                                 quorvSettingsSource source) const
{
    // Missing is let through too, so a first run creates its file.
    if (source != quorvSettingsSource::Unreadable)
        return folder.Save(name, m_text);
    LogMessage(QUORV_LOG_WARNING, "Settings file %s%s was left as it is: it could not be read at start",
               quorvToLocal(folder.GetPath()).c_str(), name);
    return false;
}

namespace
{
// Files outside the settings folder (the OUI list, an imported key file) are not named as settings
// files, so a log reader does not look for them in the settings folder.
quorvSettingsSource Unreadable(const std::string& path, const std::string& reason, bool settingsFile = true)
{
    LogMessage(QUORV_LOG_WARNING, "%s %s could not be read: %s", settingsFile ? "Settings file" : "File",
               path.c_str(), reason.c_str());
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
        // Never zero inside the loop, so a read of 0 can only mean the end of the file. With
        // maxBytes 10 and 4 bytes held it asks for 7; should all arrive, 11 bytes end the loop and
        // the file is refused.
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

quorvSettingsSource LoadText(const wxString& path, std::string& text, size_t maxBytes)
{
    text.clear();
    std::string local = quorvToLocal(path);
    // An empty path, or one that does not convert, counts as no file and is not logged.
    if (local.empty())
        return quorvSettingsSource::Missing;
    // Without O_NONBLOCK opening a FIFO waits for a writer that never comes.
    int fd = open(local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? quorvSettingsSource::Missing : Unreadable(local, strerror(errno), false);
    return quorvReadSettingsDescriptor(fd, local, text, maxBytes, false);
}

} // namespace

quorvSettingsSource quorvReadSettingsDescriptor(int fd, const std::string& shownPath, std::string& text,
                                                size_t maxBytes, bool ownOnly)
{
    text.clear();
    struct stat st;
    std::string failure;
    // Checked on the open descriptor, so the file examined is the file read even if the name is
    // replaced meanwhile.
    if (fstat(fd, &st) != 0)
        failure = strerror(errno);
    else if (ownOnly)
        failure = quorvOwnFileRefusal(st);
    else if (!S_ISREG(st.st_mode))
        failure = "not a regular file";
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
    // Bytes read before a failure are dropped, so no caller parses half a file.
    text.clear();
    return Unreadable(shownPath, failure, ownOnly);
}

quorvSettingsSource quorvSettingsUnreadable(const std::string& shownPath, const std::string& reason)
{
    return Unreadable(shownPath, reason);
}

// Breaks inside the text give empty lines, but a final line feed adds none: "a\r\n\nb\n" gives
// "a", "" and "b", and an empty text gives no lines.
void quorvSplitSettingsLines(const std::string& text, std::vector<std::string>& lines)
{
    lines.clear();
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
}

quorvSettingsSource quorvLoadOutsideFileText(const wxString& path, std::string& text, size_t maxBytes)
{
    return LoadText(path, text, maxBytes);
}

quorvSettingsSource quorvLoadOutsideFileLines(const wxString& path, std::vector<std::string>& lines,
                                              size_t maxBytes)
{
    std::string text;
    quorvSettingsSource source = LoadText(path, text, maxBytes);
    quorvSplitSettingsLines(text, lines);
    return source;
}

std::string quorvToLocal(const wxString& text)
{
    // A failed conversion leaves a null buffer, which std::string cannot be built from; the result
    // is then empty.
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
    // With maxBytes 31 and a two-byte character in bytes 31 and 32, 31 bytes fail to convert and
    // 30 succeed. This relies on a failed conversion being empty; invalid bytes further back leave
    // the whole result empty.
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
