// Reading and writing the plain-text settings files.
//
// Files are written whole to a temporary file beside the target and renamed over it only after a
// complete, flushed write, so a crash or a full disk never leaves a short file that would silently
// reset the user's settings. Numbers are printed and scanned in the C locale whatever locale the
// toolkit installed, so a file reads back the same everywhere.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

// Switches the calling thread to the C locale for its lifetime. Only numbers belong inside the
// scope: the C locale's character set is ASCII, so a text converted there loses every character
// beyond it.
class quorvScopedCLocale
{
public:
    quorvScopedCLocale();
    ~quorvScopedCLocale();
    quorvScopedCLocale(const quorvScopedCLocale&) = delete;
    quorvScopedCLocale& operator=(const quorvScopedCLocale&) = delete;

private:
    void* m_previous;
};

// The largest settings file read. The program writes a few kilobytes; a link to /dev/zero or a
// stray huge file would otherwise be read until memory runs out.
constexpr size_t kMaxSettingsFileBytes = 4 * 1024 * 1024;

// What reading a settings file found.
enum class quorvSettingsSource
{
    // The file was read whole.
    Read,
    // There is no file: the part keeps its defaults and creates the file at exit.
    Missing,
    // Something is there that could not be read (no permission, a link, a folder, FIFO or device,
    // larger than the bound, a read error), or in the settings folder a file of another user or
    // one with a second name (hard link). The part keeps its
    // defaults, and the file must not be replaced by them at exit. Logged.
    Unreadable,
};

class quorvSettingsFolder;

// Collects a file's text; nothing touches the disk until Commit.
class quorvSettingsWriter
{
public:
    // printf-style, formatted in the C locale.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Append(const std::string& text) { m_text += text; }
    const std::string& Text() const { return m_text; }

    // Writes the text as the file name in the settings folder (quorvSettingsFolder::Save), unless
    // the part could not read that file at start: then the file is left as it is, and that is
    // logged. Returns true when the file was written.
    bool Commit(const quorvSettingsFolder& folder, const char* name, quorvSettingsSource source) const;

private:
    std::string m_text;
};

// Readers of a file outside the settings folder, named by its path (a key file the user imports,
// the OUI list beside the executable): none of the settings folder's checks apply, so no settings
// file is ever read with them. Reads a regular file of at most maxBytes whole, as it is. Opening
// never waits (a FIFO is refused, not read).
quorvSettingsSource quorvLoadOutsideFileText(const wxString& path, std::string& text,
                                             size_t maxBytes = kMaxSettingsFileBytes);

// The same, split into lines of any length (without their line feeds; a carriage return before
// the line feed is dropped too).
quorvSettingsSource quorvLoadOutsideFileLines(const wxString& path, std::vector<std::string>& lines,
                                              size_t maxBytes = kMaxSettingsFileBytes);

// What the settings folder reads with: fd, opened for reading without following a link and
// without waiting, is checked and read whole and always closed; shownPath names it in log lines.
// ownOnly: only a file that passes the check of files for the program's own use
// (quorvOwnFileRefusal: a regular file of the running user's with one name) is read.
quorvSettingsSource quorvReadSettingsDescriptor(int fd, const std::string& shownPath, std::string& text,
                                                size_t maxBytes, bool ownOnly);
// Logs that the file at shownPath could not be read, and why.
quorvSettingsSource quorvSettingsUnreadable(const std::string& shownPath, const std::string& reason);
// Splits a file's text into lines of any length (without their line feeds; a carriage return
// before the line feed is dropped too).
void quorvSplitSettingsLines(const std::string& text, std::vector<std::string>& lines);

// Converts between the program's text and the bytes of a file path or file content in the
// platform's multi-byte encoding.
std::string quorvToLocal(const wxString& text);
wxString quorvFromLocal(const std::string& bytes);

// The first maxBytes bytes of a text read from a file, converted. A cut that splits a multi-byte
// character would make the whole conversion fail, so the cut moves back to the character's start.
wxString quorvFromLocalCut(const std::string& bytes, size_t maxBytes);

// A text for a file that keeps one value per line: line breaks inside it become blanks, so a
// value can never spill into the lines of the values after it.
std::string quorvToLocalLine(const wxString& text);
