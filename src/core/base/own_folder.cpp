#include "core/base/own_folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::string Joined(const std::string& folder, const std::string& name)
{
    return (folder == "/" ? "" : folder) + "/" + name;
}

// The kernel's own bound on links in one lookup.
const int kMaxLinks = 40;

// Whoever placed a name may replace what it leads to: only root and the running user are trusted.
bool Trusted(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

// A folder others may add names to lets them swap a name on the way, unless it is sticky and
// root's (like /tmp): there only a name's owner or root may remove or rename it. OpenSSH asks the
// same of every folder above a key file.
bool OthersMayPlaceNames(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_uid == 0 && (st.st_mode & S_ISVTX));
}

// The names of text put in front of the names still to walk, in their order; empty names (from
// "//" or a trailing "/") are left out.
void PutInFront(std::deque<std::string>& names, const std::string& text)
{
    std::vector<std::string> found;
    for (size_t start = 0; start <= text.size();)
    {
        const size_t end = std::min(text.find('/', start), text.size());
        if (end > start)
            found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.begin(), found.begin(), found.end());
}

// The folders walked so far from "/", each held by its descriptor: ".." goes back along them, not
// through the file system's own "..", so it leaves a followed link the way the kernel does.
struct Chain
{
    struct Folder
    {
        int fd;
        std::string path;
        struct stat st;
    };
    std::vector<Folder> folders;

    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain()
    {
        while (!folders.empty())
            Drop();
    }
    void Drop()
    {
        close(folders.back().fd);
        folders.pop_back();
    }
};

// The command that takes bits from folder, naming the folder as the shell reads it.
std::string ChmodCommand(mode_t bits, const std::string& folder)
{
    std::string quoted = folder;
    if (folder.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%=") != std::string::npos)
    {
        quoted = "'";
        for (char c : folder)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
    }
    auto letters = [](mode_t three)
    {
        std::string text;
        if (three & 4)
            text += 'r';
        if (three & 2)
            text += 'w';
        if (three & 1)
            text += 'x';
        return text;
    };
    const std::string group = letters((bits >> 3) & 7);
    const std::string others = letters(bits & 7);
    std::string take;
    if (group == others)
        take = "go-" + group;
    else if (group.empty())
        take = "o-" + others;
    else if (others.empty())
        take = "g-" + group;
    else
        take = "g-" + group + ",o-" + others;
    return "chmod " + take + " " + quoted;
}

// The folder fd was opened as, with every link resolved; empty when it cannot be told.
std::string RealPathOf(int fd)
{
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof(target));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target) || target[0] != '/')
        return std::string();
    return std::string(target, static_cast<size_t>(length));
}

// Why a folder others may write into is refused; for a folder of the running user's that is not
// shared on purpose (sticky), with the command that mends it.
std::string OpenToOthers(const Chain::Folder& folder)
{
    std::string text = folder.path + " may be written by other users (mode " + Mode(folder.st.st_mode) + ")";
    if (folder.st.st_uid == geteuid() && !(folder.st.st_mode & S_ISVTX))
        text += "; `" + ChmodCommand(folder.st.st_mode & (S_IWGRP | S_IWOTH), folder.path) +
                "` lets Quorvane use it";
    return text;
}

// One walk from "/", one name at a time: each name is opened without following it, so what a
// name is and who placed it are read from what was opened, and nobody can swap it in between.
struct Walk
{
    enum Kind
    {
        // A place the program makes its own names in: every name on the way placed by root or the
        // running user, no folder on the way open to others' writes.
        kPlace,
        // A name a person chose: folders of any owner, but another user's link only into what
        // that user owns.
        kChosen,
    };
    // A link of another user's still being walked: what it leads to is known once the names left
    // to walk are back to left.
    struct Pending
    {
        uid_t owner;
        size_t left;
        std::string link;
    };

    Kind kind;
    std::string path;
    Chain chain;
    std::deque<std::string> names;
    std::vector<Pending> pending;
    int links = 0;
    bool throughLink = false;
    std::string refusal;

    Walk(Kind walkKind, const std::string& walkPath) : kind(walkKind), path(walkPath) {}

    bool Fail(const std::string& why)
    {
        refusal = why;
        return false;
    }

    bool Start()
    {
        if (path.empty())
            return Fail("the folder cannot be named");
        std::string absolute = path;
        if (path[0] != '/')
        {
            // The kernel's own name for the current folder holds no link.
            char current[PATH_MAX];
            if (!getcwd(current, sizeof(current)))
                return Fail(path + " cannot be opened: " + strerror(errno));
            absolute = Joined(current, path);
        }
        struct stat st;
        const int top = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (top < 0 || fstat(top, &st) != 0)
        {
            const int error = errno;
            if (top >= 0)
                close(top);
            return Fail("/ cannot be opened: " + std::string(strerror(error)));
        }
        chain.folders.push_back({top, "/", st});
        if (!Trusted(st.st_uid))
            return Fail(NotMine("/", "", st.st_uid));
        PutInFront(names, absolute);
        return true;
    }

    // Walks one name below the last folder: a folder is entered, a link's target put in front of
    // the names still to walk.
    bool Step(const std::string& name)
    {
        if (name == ".")
            return Resolved(chain.folders.back().st.st_uid, chain.folders.back().path);
        if (name == "..")
        {
            if (chain.folders.size() > 1)
                chain.Drop();
            return Resolved(chain.folders.back().st.st_uid, chain.folders.back().path);
        }
        const Chain::Folder& in = chain.folders.back();
        if (kind == kPlace && OthersMayPlaceNames(in.st))
            return Fail(OpenToOthers(in));
        const std::string here = Joined(in.path, name);
        const int fd = openat(in.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return Fail(here + " cannot be opened: " + strerror(errno));
        struct stat st;
        if (fstat(fd, &st) != 0)
        {
            const int error = errno;
            close(fd);
            return Fail(here + " cannot be checked: " + strerror(error));
        }
        if (S_ISLNK(st.st_mode))
            return FollowLink(fd, here, st);
        if (!S_ISDIR(st.st_mode))
        {
            close(fd);
            return Fail(here + " is not a folder");
        }
        chain.folders.push_back({fd, here, st});
        if (kind == kPlace && !Trusted(st.st_uid))
            return Fail(NotMine(here, "", st.st_uid));
        return Resolved(st.st_uid, here);
    }

    // The link opened as fd (and closed here), found at here: read, and its target walked from
    // "/" (absolute) or from the folder it lies in.
    bool FollowLink(int fd, const std::string& here, const struct stat& st)
    {
        // A link is placed by its owner, who may point it anywhere at any time.
        const bool trusted = Trusted(st.st_uid);
        if (!trusted && kind == kPlace)
        {
            close(fd);
            return Fail(NotMine(here, " is a link that", st.st_uid));
        }
        char target[PATH_MAX];
        const ssize_t length = readlinkat(fd, "", target, sizeof(target));
        const int error = errno;
        close(fd);
        if (++links > kMaxLinks)
            return Fail(here + " cannot be opened: " + strerror(ELOOP));
        if (length < 0)
            return Fail(here + " cannot be read: " + strerror(error));
        if (length == 0 || static_cast<size_t>(length) >= sizeof(target))
            return Fail(here + " cannot be opened: " + strerror(length == 0 ? ENOENT : ENAMETOOLONG));
        const std::string text(target, static_cast<size_t>(length));
        // What another user's link leads to is checked once its whole target has been walked.
        if (!trusted)
            pending.push_back({st.st_uid, names.size(), here});
        if (text[0] == '/')
            while (chain.folders.size() > 1)
                chain.Drop();
        PutInFront(names, text);
        throughLink = true;
        // A target of no names at all ("/") is walked already.
        return Resolved(chain.folders.back().st.st_uid, chain.folders.back().path);
    }

    // Called after each name walked, with the owner of where the walk now stands: every link of
    // another user's whose target was walked to its end must have led to what that user owns.
    // missing: at is still to be made, in a folder of owner's.
    bool Resolved(uid_t owner, const std::string& at, bool missing = false)
    {
        while (!pending.empty() && pending.back().left == names.size())
        {
            const Pending link = pending.back();
            pending.pop_back();
            if (owner != link.owner)
                return Fail(link.link + " is a link another user placed (uid " + Uid(link.owner) +
                            "), leading to " + at +
                            (missing ? ", to be made in a folder of uid " : ", which belongs to uid ") +
                            Uid(owner));
        }
        return true;
    }

    // The last folder walked, handed to the caller, who closes it.
    int TakeLast()
    {
        const int fd = chain.folders.back().fd;
        chain.folders.pop_back();
        return fd;
    }
};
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

quorvOwnFolder quorvOwnFolder::Walked(const std::string& path, int fd, bool throughLink)
{
    quorvOwnFolder folder;
    folder.m_path = path;
    folder.m_fd = fd;
    folder.m_throughLink = throughLink;
    return folder;
}

quorvOwnFolder quorvOwnFolder::OpenPlace(const std::string& named, bool rootSticky)
{
    const std::string path = quorvTrimmedPath(named);
    Walk walk(Walk::kPlace, path);
    if (!walk.Start())
        return Refused(path, walk.refusal);
    while (!walk.names.empty())
    {
        const std::string name = walk.names.front();
        walk.names.pop_front();
        if (!walk.Step(name))
            return Refused(path, walk.refusal);
    }

    const Chain::Folder& end = walk.chain.folders.back();
    // Others may add names to root's sticky folder, but cannot remove or rename ours: only there
    // may the program make a folder of its own among theirs.
    const bool sharedSticky = rootSticky && end.st.st_uid == 0 && (end.st.st_mode & S_ISVTX);
    if (end.st.st_uid != geteuid() && !sharedSticky)
        return Refused(path, NotMine(end.path, "", end.st.st_uid));
    // Anybody who may add names to the place may put their own where ours are sought.
    if ((end.st.st_mode & (S_IWGRP | S_IWOTH)) && !sharedSticky)
        return Refused(path, OpenToOthers(end));
    return Walked(path, walk.TakeLast(), walk.throughLink);
}

quorvOwnFolder quorvOwnFolder::OpenChosenParent(const std::string& named, std::string& name, bool followLast)
{
    name.clear();
    const std::string path = quorvTrimmedPath(named);
    Walk walk(Walk::kChosen, path);
    if (!walk.Start())
        return Refused(path, walk.refusal);
    while (!walk.names.empty())
    {
        const std::string next = walk.names.front();
        walk.names.pop_front();
        if (!walk.names.empty())
        {
            if (!walk.Step(next))
                return Refused(path, walk.refusal);
            continue;
        }
        // The last name: not opened here, only looked at, so that a link there is followed by the
        // same rule and a name that is missing may still be made by the caller.
        if (next == "." || next == "..")
            return Refused(path, path + " names a folder, not a file");
        const Chain::Folder& in = walk.chain.folders.back();
        const std::string here = Joined(in.path, next);
        // Who placed a link is read from the link that was opened, which is the one then read.
        struct stat st;
        const int fd = openat(in.fd, next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const bool exists = fd >= 0;
        if (!exists && errno != ENOENT)
            return Refused(path, here + " cannot be opened: " + strerror(errno));
        if (exists && fstat(fd, &st) != 0)
        {
            const int error = errno;
            close(fd);
            return Refused(path, here + " cannot be checked: " + strerror(error));
        }
        if (exists && S_ISLNK(st.st_mode) && followLast)
        {
            if (!walk.FollowLink(fd, here, st))
                return Refused(path, walk.refusal);
            continue;
        }
        if (exists)
            close(fd);
        // What the last of the followed links of others leads to must be theirs: the file, or,
        // where it is still to be made, the folder that will hold it.
        if (!walk.Resolved(exists ? st.st_uid : in.st.st_uid, here, !exists))
            return Refused(path, walk.refusal);
        name = next;
    }
    if (name.empty())
        return Refused(path, path + " names a folder, not a file");
    return Walked(path, walk.TakeLast(), walk.throughLink);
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
    // Said as what it is: "Not a directory" from the open would not tell a FIFO from a file.
    if (!link && !S_ISDIR(st.st_mode))
        return Refused(path, path + " is " + quorvKindOf(st));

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
        {
            // The user keeps that folder open on purpose or by an old umask: say how to close it.
            const std::string real = RealPathOf(folder.m_fd);
            return Refused(
                path,
                path + " leads through a link to a folder other users may write into (mode " + Mode(mode) +
                    ")" +
                    (real.empty() ? ""
                                  : "; `" + ChmodCommand(rules.looseBits, real) + "` lets Quorvane use it"));
        }
        if (fchmod(folder.m_fd, mode & rules.createMode) == 0)
            folder.m_narrowedFrom = mode;
    }
    return folder;
}

quorvOwnFolder quorvOwnFolder::MakeFresh(const quorvOwnFolder& place, const std::string& prefix, mode_t mode)
{
    const std::string base = (place.m_path == "/" ? "" : place.m_path) + "/" + prefix;
    if (!place.IsOpen())
        return Refused(base, place.m_refusal.empty() ? place.m_path + " is not open" : place.m_refusal);
    std::string name;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
    {
        name = quorvFreshName(prefix);
        error = mkdirat(place.m_fd, name.c_str(), mode) == 0 ? 0 : errno;
    }
    if (error != 0)
        return Refused(base, base + ".* cannot be created: " + strerror(error));
    const std::string path = (place.m_path == "/" ? "" : place.m_path) + "/" + name;
    // Only its maker may rename the new name in a place of the user's or a sticky one of root's.
    quorvOwnFolder folder;
    folder.m_path = path;
    folder.m_throughLink = place.m_throughLink;
    folder.m_fd = openat(place.m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (folder.m_fd < 0)
        return Refused(path, path + " cannot be opened: " + strerror(errno));
    if (fstat(folder.m_fd, &st) != 0)
        return Refused(path, path + " cannot be checked: " + strerror(errno));
    if (st.st_uid != geteuid())
        return Refused(path, NotMine(path, "", st.st_uid));
    // The umask may have taken the owner's own bits.
    if ((st.st_mode & 07777) != mode)
        fchmod(folder.m_fd, mode);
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

std::string quorvKindOf(const struct stat& st)
{
    switch (st.st_mode & S_IFMT)
    {
    case S_IFREG:
        return "a file";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a link";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    default:
        return "of an unknown kind";
    }
}

std::string quorvFreshName(const std::string& prefix)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = prefix + ".";
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof(kLetters) - 1)];
    return name;
}
