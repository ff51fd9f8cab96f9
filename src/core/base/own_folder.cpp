#include "core/base/own_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Uid(uid_t uid)
{
    return std::to_string(static_cast<unsigned long>(uid));
}

std::string Mode(mode_t mode)
{
    char text[8];
    snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// what: the name's own words before "belongs to".
std::string NotMine(const std::string& path, const char* what, uid_t owner)
{
    return path + what + " belongs to uid " + Uid(owner) + ", not to this user (uid " + Uid(geteuid()) + ")";
}
} // namespace

quorvOwnFolder::quorvOwnFolder(quorvOwnFolder&& other) noexcept
{
    *this = std::move(other);
}

quorvOwnFolder& quorvOwnFolder::operator=(quorvOwnFolder&& other) noexcept
{
    if (this != &other)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
        m_path = std::move(other.m_path);
        m_refusal = std::move(other.m_refusal);
        m_narrowedFrom = other.m_narrowedFrom;
        m_throughLink = other.m_throughLink;
    }
    return *this;
}

quorvOwnFolder::~quorvOwnFolder()
{
    if (m_fd >= 0)
        close(m_fd);
}

int quorvOwnFolder::TakeFd()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

quorvOwnFolder quorvOwnFolder::Refused(const std::string& path, const std::string& why)
{
    quorvOwnFolder folder;
    folder.m_path = path;
    folder.m_refusal = why;
    return folder;
}

quorvOwnFolder quorvOwnFolder::OpenPlace(const std::string& named, bool rootSticky)
{
    const std::string path = quorvTrimmedPath(named);
    if (path.empty())
        return Refused(path, "the folder cannot be named");
    quorvOwnFolder folder;
    folder.m_path = path;
    folder.m_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.m_fd < 0)
        return Refused(path, path + " cannot be opened: " + strerror(errno));
    struct stat st;
    if (fstat(folder.m_fd, &st) != 0)
        return Refused(path, path + " cannot be checked: " + strerror(errno));
    if (st.st_uid == geteuid())
        return folder;
    // Others may add names there, but the sticky bit keeps them from removing or renaming ours.
    if (rootSticky && st.st_uid == 0 && (st.st_mode & S_ISVTX))
        return folder;
    return Refused(path, NotMine(path, "", st.st_uid));
}

quorvOwnFolder quorvOwnFolder::OpenInside(const quorvOwnFolder& place, const std::string& name,
                                          const Rules& rules)
{
    const std::string path = (place.m_path == "/" ? "" : place.m_path) + "/" + name;
    if (!place.IsOpen())
        return Refused(path, place.m_refusal.empty() ? place.m_path + " is not open" : place.m_refusal);
    const uid_t me = geteuid();

    // The name itself, not what it leads to: who made it decides whether it may be followed.
    struct stat st;
    bool made = false;
    if (fstatat(place.m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno != ENOENT)
            return Refused(path, path + " cannot be opened: " + strerror(errno));
        if (mkdirat(place.m_fd, name.c_str(), rules.createMode) != 0 && errno != EEXIST)
            return Refused(path, path + " cannot be created: " + strerror(errno));
        made = true;
        if (fstatat(place.m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Refused(path, path + " cannot be opened: " + strerror(errno));
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && st.st_uid != me)
        return Refused(path, NotMine(path, " is a link that", st.st_uid));

    // The place is the user's (or sticky), so nobody else can swap the name between the check and
    // the open.
    quorvOwnFolder folder;
    folder.m_path = path;
    folder.m_throughLink = place.m_throughLink || link;
    folder.m_fd =
        openat(place.m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
    if (folder.m_fd < 0)
        return Refused(path, path + " cannot be opened: " + strerror(errno));
    if (fstat(folder.m_fd, &st) != 0)
        return Refused(path, path + " cannot be checked: " + strerror(errno));
    if (st.st_uid != me)
        return Refused(path, NotMine(path, link ? " leads to a folder that" : "", st.st_uid));

    const mode_t mode = st.st_mode & 07777;
    if (made && !link)
    {
        // The umask may have taken the owner's own bits.
        if (mode != rules.createMode)
            fchmod(folder.m_fd, rules.createMode);
    }
    else if (mode & rules.looseBits)
    {
        // What a link leads to may be a folder the user keeps open on purpose, or one the user
        // cannot change at all (root's /tmp, when root runs with a user's home): never changed.
        if (folder.m_throughLink)
            return Refused(path, path +
                                     " leads through a link to a folder other users may write into (mode " +
                                     Mode(mode) + ")");
        if (fchmod(folder.m_fd, mode & rules.createMode) == 0)
            folder.m_narrowedFrom = mode;
    }
    return folder;
}

std::string quorvParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string quorvNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string quorvTrimmedPath(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
