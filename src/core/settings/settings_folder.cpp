#include "core/settings/settings_folder.h"
#include "core/base/log.h"
#include "core/base/own_folder.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Settings files hold the keys that authentication is checked with. An own folder that others
// could add names to (a link where keys.txt is read, a file of theirs) is closed: an older version
// made its folders 0777 less the umask.
const mode_t kFileMode = 0600;
const quorvOwnFolder::Rules kFolderRules = {0700, S_IWGRP | S_IWOTH};

void LogNarrowed(const quorvOwnFolder& folder)
{
    if (folder.NarrowedFrom())
        LogMessage(QUORV_LOG_WARNING,
                   "Settings folder %s could be written by other users (mode %04o): narrowed to %04o",
                   folder.Path().c_str(), static_cast<unsigned>(folder.NarrowedFrom()),
                   static_cast<unsigned>(folder.NarrowedFrom() & kFolderRules.createMode));
}
} // namespace

quorvSettingsFolder::quorvSettingsFolder(int fd, const wxString& path, const wxString& refusal)
    : m_fd(fd), m_path(path), m_refusal(refusal)
{
}

quorvSettingsFolder::~quorvSettingsFolder()
{
    if (m_fd >= 0)
        close(m_fd);
}

quorvSettingsFolderRef quorvSettingsFolder::OpenUserFolder(const wxString& userDir)
{
    const std::string user = quorvTrimmedPath(quorvToLocal(userDir));
    const std::string prefs = (user == "/" ? "" : user) + "/preferences";
    quorvOwnFolder folder;
    std::string why = "the per-user folder cannot be named";
    if (!user.empty() && user != "/")
    {
        // The home must be the user's own, and so every name on the way to it: anything in another
        // user's home is theirs to place, and made there by root it would be root's, which the
        // user could not use; a link of theirs on the way would lead root where they chose.
        const quorvOwnFolder home = quorvOwnFolder::OpenPlace(quorvParentOf(user));
        const quorvOwnFolder perUser = quorvOwnFolder::OpenInside(home, quorvNameOf(user), kFolderRules);
        LogNarrowed(perUser);
        folder = quorvOwnFolder::OpenInside(perUser, "preferences", kFolderRules);
        LogNarrowed(folder);
        why = folder.Refusal();
    }
    if (!folder.IsOpen())
        LogMessage(QUORV_LOG_WARNING, "Settings folder %s is not used, settings are not kept: %s",
                   prefs.c_str(), why.c_str());
    return std::make_shared<const quorvSettingsFolder>(folder.TakeFd(), quorvFromLocal(prefs + "/"),
                                                       quorvFromLocal(why));
}

quorvSettingsSource quorvSettingsFolder::LoadText(const char* name, std::string& text) const
{
    text.clear();
    if (m_fd < 0)
        return quorvSettingsSource::Missing;
    const std::string shown = quorvToLocal(m_path) + name;
    // Not following a link: the file's owner is checked on what was opened, and a link of the
    // user's own may still lead to a file they could not read themselves (run as root).
    int fd = openat(m_fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return quorvSettingsSource::Missing;
        return quorvSettingsUnreadable(shown, errno == ELOOP ? "a link" : strerror(errno));
    }
    return quorvReadSettingsDescriptor(fd, shown, text, kMaxSettingsFileBytes, true);
}

quorvSettingsSource quorvSettingsFolder::LoadLines(const char* name, std::vector<std::string>& lines) const
{
    std::string text;
    const quorvSettingsSource source = LoadText(name, text);
    quorvSplitSettingsLines(text, lines);
    return source;
}

bool quorvSettingsFolder::Save(const char* name, const std::string& text) const
{
    if (m_fd < 0)
        return false;
    const std::string shown = quorvToLocal(m_path) + name;

    // A fresh name every time: whatever stands at a fixed temporary name (a folder, a file of an
    // earlier crash) would block every save.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = std::string(name) + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++) +
               "." + std::to_string(random());
        // The umask can only take bits away from the mode given here; fchmod below puts back
        // what it took from the owner.
        fd = openat(m_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be written: %s", shown.c_str(),
                   strerror(errno));
        return false;
    }
    bool ok = fchmod(fd, kFileMode) == 0;
    int savedErrno = errno;
    const char* data = text.data();
    size_t left = text.size();
    while (ok && left > 0)
    {
        ssize_t written = write(fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            savedErrno = errno;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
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
    if (ok && renameat(m_fd, temp.c_str(), m_fd, name) != 0)
    {
        ok = false;
        savedErrno = errno;
    }
    if (!ok)
    {
        unlinkat(m_fd, temp.c_str(), 0);
        LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be written: %s", shown.c_str(),
                   strerror(savedErrno));
    }
    return ok;
}

quorvSettingsPartFile::quorvSettingsPartFile(quorvSettingsFolderRef folder, const char* name)
    : m_folder(std::move(folder)), m_name(name), m_path(m_folder->GetPath() + name)
{
}

quorvSettingsSource quorvSettingsPartFile::LoadText(std::string& text)
{
    return m_source = m_folder->LoadText(m_name, text);
}

quorvSettingsSource quorvSettingsPartFile::LoadLines(std::vector<std::string>& lines)
{
    return m_source = m_folder->LoadLines(m_name, lines);
}

bool quorvSettingsPartFile::Commit(const quorvSettingsWriter& writer) const
{
    return writer.Commit(*m_folder, m_name, m_source);
}
