#include "core/settings/settings_folder.h"
#include "core/base/log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Settings files hold the keys that authentication is checked with.
const mode_t kFileMode = 0600;
const mode_t kFolderMode = 0700;

std::string Trimmed(std::string path)
{
    // With a trailing "/" the last name would always be followed, even with O_NOFOLLOW.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Uid(uid_t uid)
{
    return std::to_string(static_cast<unsigned long>(uid));
}

// Why the opened folder at path cannot be trusted, or nothing. Only the descriptor counts: the
// name may lead elsewhere by now.
std::string NotOwn(int fd, const std::string& path)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return path + " cannot be checked: " + strerror(errno);
    if (st.st_uid != geteuid())
        return path + " belongs to uid " + Uid(st.st_uid) + ", not to this user (uid " + Uid(geteuid()) + ")";
    return std::string();
}

// An own folder that others could add names to (a link where keys.txt is read, a file of theirs)
// is closed: an older version made its folders 0777 less the umask.
void Narrow(int fd, const std::string& path)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return;
    if (fchmod(fd, st.st_mode & 0700) == 0)
        LogMessage(QUORV_LOG_WARNING,
                   "Settings folder %s could be written by other users (mode %04o): narrowed to %04o",
                   path.c_str(), static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_mode & 0700));
}

// Opens the folder name inside the folder at, creating it (0700 whatever the umask) when missing.
// A folder made here is certainly new, so it is opened without following a link. -1 with the
// reason in why when it cannot be opened.
int OpenOrCreate(int at, const std::string& name, const std::string& path, std::string& why)
{
    int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    if (errno != ENOENT)
    {
        why = path + " cannot be opened: " + strerror(errno);
        return -1;
    }
    if (mkdirat(at, name.c_str(), kFolderMode) != 0 && errno != EEXIST)
    {
        why = path + " cannot be created: " + strerror(errno);
        return -1;
    }
    fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        why = path + " cannot be opened: " + strerror(errno);
        return -1;
    }
    struct stat st;
    // The umask may have taken the owner's own bits.
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != kFolderMode)
        fchmod(fd, kFolderMode);
    return fd;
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
    const std::string user = Trimmed(quorvToLocal(userDir));
    const std::string prefs = (user == "/" ? "" : user) + "/preferences";
    const wxString shown = quorvFromLocal(prefs + "/");
    std::string why;
    int prefsFd = -1;
    if (user.empty())
        why = "the per-user folder cannot be named";
    else
    {
        int userFd = open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (userFd < 0 && errno == ENOENT)
        {
            // Made only in a home of the user's own: made in another user's folder it would be
            // theirs to replace, and made by root in a user's home the user could not use it.
            const std::string parent = ParentOf(user);
            int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parentFd < 0)
                why = user + " cannot be created: " + strerror(errno);
            else if (!(why = NotOwn(parentFd, parent)).empty())
                why = user + " is not created there: " + why;
            else
                userFd = OpenOrCreate(parentFd, NameOf(user), user, why);
            if (parentFd >= 0)
                close(parentFd);
        }
        else if (userFd < 0)
            why = user + " cannot be opened: " + strerror(errno);

        if (userFd >= 0 && (why = NotOwn(userFd, user)).empty())
        {
            Narrow(userFd, user);
            prefsFd = OpenOrCreate(userFd, "preferences", prefs, why);
            if (prefsFd >= 0 && !(why = NotOwn(prefsFd, prefs)).empty())
            {
                close(prefsFd);
                prefsFd = -1;
            }
            if (prefsFd >= 0)
                Narrow(prefsFd, prefs);
        }
        if (userFd >= 0)
            close(userFd);
    }
    if (prefsFd < 0)
        LogMessage(QUORV_LOG_WARNING, "Settings folder %s is not used, settings are not kept: %s",
                   prefs.c_str(), why.c_str());
    return quorvSettingsFolderRef(new quorvSettingsFolder(prefsFd, shown, prefsFd < 0 ? quorvFromLocal(why) : ""));
}

quorvSettingsFolderRef quorvSettingsFolder::OpenFolder(const wxString& path)
{
    const std::string folder = Trimmed(quorvToLocal(path));
    std::string why;
    int fd = folder.empty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        why = folder + " cannot be opened: " + strerror(errno);
    else if (!(why = NotOwn(fd, folder)).empty())
    {
        close(fd);
        fd = -1;
    }
    if (fd < 0)
        LogMessage(QUORV_LOG_WARNING, "Settings folder %s is not used, settings are not kept: %s",
                   folder.c_str(), why.c_str());
    return quorvSettingsFolderRef(
        new quorvSettingsFolder(fd, quorvFromLocal(folder == "/" ? folder : folder + "/"),
                                fd < 0 ? quorvFromLocal(why) : ""));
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
        temp = std::string(name) + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++) + "." +
               std::to_string(random());
        // The umask can only take bits away from the mode given here; fchmod below puts back
        // what it took from the owner.
        fd = openat(m_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        LogMessage(QUORV_LOG_WARNING, "Settings file %s could not be written: %s", shown.c_str(), strerror(errno));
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
