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
    // Something is there that could not be read (no permission, a folder, FIFO or device, larger
    // than the bound, a read error), or a settings folder file of another user. The part keeps its
    // defaults, and the file must not be replaced by them at exit. Logged.
    Unreadable,
};

// Collects a file's text; nothing touches the disk until Commit.
class quorvSettingsWriter
{
public:
    // printf-style, formatted in the C locale.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Append(const std::string& text) { m_text += text; }
    const std::string& Text() const { return m_text; }

    // Writes the text to path atomically, readable by its owner only whatever the umask. Written
    // by root (sudo -E) into a settings folder of another user, the file is given to that user,
    // whose own runs must go on reading it. Failures go to the log and leave the old file as it
    // was. Returns true on success.
    bool Commit(const wxString& path) const;
    // The same for a part's own file, which is left as it is (and that logged) when the part
    // could not read it at start.
    bool Commit(const wxString& path, quorvSettingsSource source) const;

private:
    std::string m_text;
};

// Reads a regular file of at most maxBytes whole, as it is. Opening never waits (a FIFO is
// refused, not read).
quorvSettingsSource quorvLoadSettingsText(const wxString& path, std::string& text,
                                          size_t maxBytes = kMaxSettingsFileBytes);

// The same, split into lines of any length (without their line feeds; a carriage return before
// the line feed is dropped too).
quorvSettingsSource quorvLoadSettingsLines(const wxString& path, std::vector<std::string>& lines,
                                           size_t maxBytes = kMaxSettingsFileBytes);

// A part's own file in the settings folder (the folder above the one that holds the file, as
// ~/.quorvane for ~/.quorvane/preferences/keys.txt): read as above, but a file whose owner is
// neither the user running the program nor the owner of the settings folder is Unreadable. Another
// user who once could write there must not have their keys or names taken as the user's.
quorvSettingsSource quorvLoadOwnSettingsText(const wxString& path, std::string& text);
quorvSettingsSource quorvLoadOwnSettingsLines(const wxString& path, std::vector<std::string>& lines);

// Both true only when the file was read.
bool quorvReadSettingsLines(const wxString& path, std::vector<std::string>& lines);
bool quorvReadSettingsText(const wxString& path, std::string& text);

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
