// The settings folder, the only way to a settings file.
//
// The folder is opened once at start and every file is read and written relative to that
// descriptor, so a name swapped for a link later (the program runs for hours) cannot lead a read
// or a write elsewhere. A folder that is not the running user's own is not used at all: another
// user who made it, or who linked it to a folder of theirs, could feed the program keys and names
// of theirs, and a run as root must never write into (or give away) a folder another user
// controls.
#pragma once

#include "core/settings/settings_file.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>

class quorvSettingsFolder;
// Shared by the settings object and its parts: a part still held at shut-down (the filters during
// a capture) writes its file after the settings object is gone.
using quorvSettingsFolderRef = std::shared_ptr<const quorvSettingsFolder>;

class quorvSettingsFolder
{
public:
    // The program's settings: "preferences" inside userDir (the per-user folder, ~/.quorvane),
    // opened as quorvOwnFolder decides: only in a home of the running user's; either name may be
    // the user's own link to a folder of theirs that no other user may write into, which is then
    // left as it is. A missing folder is created (0700 whatever the umask); a real folder of the
    // user's own that others may write into is narrowed to 0700 (logged). A folder that is not
    // used gives one log line, and GetRefusal says why.
    static quorvSettingsFolderRef OpenUserFolder(const wxString& userDir);

    // Takes fd, the opened folder (-1: not used, refusal says why); path names it, ending with "/".
    quorvSettingsFolder(int fd, const wxString& path, const wxString& refusal);
    ~quorvSettingsFolder();
    quorvSettingsFolder(const quorvSettingsFolder&) = delete;
    quorvSettingsFolder& operator=(const quorvSettingsFolder&) = delete;

    // False when the settings are not kept: nothing is read (every file reads as missing) and
    // nothing is written.
    bool IsUsed() const { return m_fd >= 0; }
    // Why the folder is not used, as a sentence part ("/home/a/.quorvane belongs to uid 1000, not
    // to this user (uid 0)"); empty while it is used.
    const wxString& GetRefusal() const { return m_refusal; }
    // The folder's path ending with "/", for log lines and texts only: files are never opened by
    // it.
    const wxString& GetPath() const { return m_path; }

    // Reads the file name in the folder whole: a regular file of the running user with one link,
    // at most kMaxSettingsFileBytes. A link, FIFO, folder, hard link or a file of another user is
    // Unreadable (logged) and left as it is.
    quorvSettingsSource LoadText(const char* name, std::string& text) const;
    quorvSettingsSource LoadLines(const char* name, std::vector<std::string>& lines) const;
    // Writes text as the file name: to a new file of a name nobody can have taken (0600 whatever
    // the umask), flushed to disk and renamed over the old one. Failures are logged and leave the
    // old file as it was. True on success; false without a log line when the folder is not used.
    bool Save(const char* name, const std::string& text) const;

private:
    // The opened folder, -1 when it is not used.
    int m_fd;
    wxString m_path;
    wxString m_refusal;
};

// A settings part's file: its name in the settings folder, through which alone it is reached.
struct quorvSettingsPartFile
{
    quorvSettingsPartFile(quorvSettingsFolderRef folder, const char* name);

    // Read the file (quorvSettingsFolder::LoadText, LoadLines) and note what was found.
    quorvSettingsSource LoadText(std::string& text);
    quorvSettingsSource LoadLines(std::vector<std::string>& lines);
    // Writes the writer's text as the file, unless the file was there at start but could not be
    // read (quorvSettingsWriter::Commit).
    bool Commit(const quorvSettingsWriter& writer) const;

    quorvSettingsFolderRef m_folder;
    const char* m_name;
    // The file's whole path, for texts only (the filters' log lines, the tests).
    wxString m_path;
    // What reading the file at start found.
    quorvSettingsSource m_source = quorvSettingsSource::Missing;
};
