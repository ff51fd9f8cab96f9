#include "core/base/root_environment.h"
#include "core/base/own_folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace
{
const char* const kHome = "HOME";
const char* const kCredentials = "XAUTHORITY";
// sudo's secure_path on Debian: no folder a user may write into, none the caller named.
const char* const kPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
const char* const kZoneFolder = "/usr/share/zoneinfo/";

// How a kept name's value is judged.
enum class Rule
{
    // Names no place.
    AsGiven,
    // A name of the system's own data, not a path to other data, nor a format (sudo's env_check).
    SystemName,
    TimeZone,
    // A folder root placed, by the walk from "/".
    RootsFolder,
    // The same, or a sticky folder of root's where nobody can remove another's names (/tmp).
    RootsTemporaryFolder,
};

struct Kept
{
    const char* name;
    // The name is a prefix: LC_ALL, LC_CTYPE...
    bool prefix;
    Rule rule;
};

// HOME is decided apart; XAUTHORITY is kept to be checked by what it names.
const Kept kKept[] = {
    {"DISPLAY", false, Rule::AsGiven},
    {"LANG", false, Rule::SystemName},
    {"LANGUAGE", false, Rule::SystemName},
    {"LC_", true, Rule::SystemName},
    {"TERM", false, Rule::SystemName},
    {"TZ", false, Rule::TimeZone},
    {"XDG_CONFIG_HOME", false, Rule::RootsFolder},
    {"XDG_CACHE_HOME", false, Rule::RootsFolder},
    {"XDG_DATA_HOME", false, Rule::RootsFolder},
    {"XDG_STATE_HOME", false, Rule::RootsFolder},
    {"XDG_RUNTIME_DIR", false, Rule::RootsFolder},
    // The program's own temporary folder takes the same rule.
    {"TMPDIR", false, Rule::RootsTemporaryFolder},
};

quorvRootHomeSwitch g_switch;
std::string g_credentialsNotice;
std::string g_environmentNotice;
std::string g_tempDirNotice;

// Root may enter every folder: what counts is who could have placed each name on the way.
bool IsRootsOwn(const std::string& path, bool rootSticky = false)
{
    return !path.empty() && quorvOwnFolder::OpenPlace(path, rootSticky).IsOpen();
}

// sudo's tz_is_safe: glibc reads a zone named by a path, or relative to the zone folder, as a
// file, which another user's file could answer.
bool IsSystemZone(const std::string& value)
{
    const std::string zone = !value.empty() && value[0] == ':' ? value.substr(1) : value;
    if (!zone.empty() && zone[0] == '/' && zone.compare(0, strlen(kZoneFolder), kZoneFolder) != 0)
        return false;
    if (zone.size() >= PATH_MAX)
        return false;
    char last = '/';
    for (size_t at = 0; at < zone.size(); ++at)
    {
        const unsigned char c = static_cast<unsigned char>(zone[at]);
        if (c <= ' ' || c >= 0x7f)
            return false;
        if (last == '/' && zone.compare(at, 2, "..") == 0 && (at + 2 == zone.size() || zone[at + 2] == '/'))
            return false;
        last = static_cast<char>(c);
    }
    return true;
}

bool IsKept(Rule rule, const std::string& value)
{
    switch (rule)
    {
    case Rule::AsGiven:
        return true;
    case Rule::SystemName:
        return value.find_first_of("/%") == std::string::npos;
    case Rule::TimeZone:
        return IsSystemZone(value);
    case Rule::RootsFolder:
        return IsRootsOwn(value);
    case Rule::RootsTemporaryFolder:
        return IsRootsOwn(value, true);
    }
    return false;
}

const Kept* RuleFor(const std::string& name)
{
    for (const Kept& kept : kKept)
        if (kept.prefix ? name.compare(0, strlen(kept.name), kept.name) == 0 : name == kept.name)
            return &kept;
    return nullptr;
}

// The uid in SUDO_UID, which sudo sets to its caller's.
bool ParseUid(const std::string& text, uid_t& uid)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(text);
    uid = static_cast<uid_t>(value);
    return value == uid && uid != static_cast<uid_t>(-1);
}

// Who placed the home's own name (a link is its owner's), found by the walk for a chosen name.
bool HomeOwner(const std::string& home, uid_t& owner)
{
    std::string name;
    const quorvOwnFolder folder = quorvOwnFolder::OpenChosenParent(quorvTrimmedPath(home), name);
    struct stat st;
    if (!folder.IsOpen() || name.empty() || fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    owner = st.st_uid;
    return true;
}

// Why what stands at the credentials' name is not read; empty when it may be.
std::string Unusable(const struct stat& st, const std::vector<uid_t>& placers)
{
    if (S_ISLNK(st.st_mode))
        return "it is a link that is not followed";
    if (S_ISFIFO(st.st_mode))
        return "it is a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "it is a device";
    if (S_ISSOCK(st.st_mode))
        return "it is a socket";
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_uid != 0 && std::find(placers.begin(), placers.end(), st.st_uid) == placers.end())
        return "it belongs to uid " + std::to_string(st.st_uid) +
               ", not to root, the former home's owner or the user sudo names";
    return std::string();
}
} // namespace

quorvRootEnvironment quorvEnvironmentForRoot(uid_t euid, const struct passwd* root,
                                             const quorvEnvironment& given)
{
    quorvRootEnvironment result;
    if (euid != 0)
    {
        result.kept = given;
        return result;
    }
    quorvEnvironment& kept = result.kept;
    for (const auto& entry : given)
        if (const Kept* rule = RuleFor(entry.first))
            if (IsKept(rule->rule, entry.second))
                kept.insert(entry);

    const std::string rootHome = root && root->pw_dir && *root->pw_dir ? root->pw_dir : "/";
    const auto home = given.find(kHome);
    const std::string givenHome = home == given.end() ? std::string() : home->second;
    if (IsRootsOwn(givenHome))
        kept[kHome] = givenHome;
    else
    {
        kept[kHome] = rootHome;
        // An unset or empty one is no news.
        if (!givenHome.empty())
            result.moved = {givenHome, rootHome};
    }
    if (root && root->pw_name)
    {
        kept["USER"] = root->pw_name;
        kept["LOGNAME"] = root->pw_name;
        kept["SHELL"] = root->pw_shell && *root->pw_shell ? root->pw_shell : "/bin/sh";
    }
    kept["PATH"] = kPath;
    // The toolkit's settings stay in memory: the dconf database is written through a session bus,
    // which a run as root has none of (a user's refuses root; one is launched for the display
    // where dbus-launch is installed, and outlives the run), so every change (a file chooser's
    // size) printed a warning and was lost all the same.
    kept["GSETTINGS_BACKEND"] = "memory";
    // The accessibility bridge finds its bus through the session bus too, and launches one for
    // the display where dbus-launch is installed. A root run is never the one a screen reader
    // reads: plain sudo does not keep that user's bus.
    kept["NO_AT_BRIDGE"] = "1";
    // Without an address GLib looks for the bus in the runtime folder, else launches one with
    // dbus-launch for the display (a file chooser's side bar asks), which then outlives the run
    // as root's daemon on the user's display. An address of no transport launches nothing. Root's
    // own runtime folder leads to root's own bus.
    if (kept.find("XDG_RUNTIME_DIR") == kept.end())
        kept["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";

    // The display's credentials are only read, and an X server that asks for them accepts no
    // client without them.
    const auto credentials = given.find(kCredentials);
    if (credentials != given.end() && !credentials->second.empty())
        kept[kCredentials] = credentials->second;
    else if (!result.moved.formerHome.empty())
    {
        const std::string trimmed = quorvTrimmedPath(result.moved.formerHome);
        const std::string inHome = (trimmed == "/" ? "" : trimmed) + "/.Xauthority";
        struct stat st;
        if (lstat(inHome.c_str(), &st) == 0)
            kept[kCredentials] = inHome;
    }
    uid_t placer = 0;
    if (!result.moved.formerHome.empty() && HomeOwner(result.moved.formerHome, placer) && placer != 0)
        result.credentialPlacers.push_back(placer);
    const auto sudoUid = given.find("SUDO_UID");
    if (sudoUid != given.end() && ParseUid(sudoUid->second, placer) && placer != 0 &&
        std::find(result.credentialPlacers.begin(), result.credentialPlacers.end(), placer) ==
            result.credentialPlacers.end())
        result.credentialPlacers.push_back(placer);
    for (const auto& entry : given)
        if (kept.find(entry.first) == kept.end())
            result.dropped.push_back(entry.first);
    const auto temp = given.find("TMPDIR");
    if (temp != given.end() && !temp->second.empty() && kept.find(temp->first) == kept.end())
        result.tempDirRefusal = quorvOwnFolder::OpenPlace(temp->second, true).Refusal();
    return result;
}

int quorvOpenDisplayCredentials(const std::string& path, const std::vector<uid_t>& placers, std::string& why)
{
    why.clear();
    std::string name;
    const quorvOwnFolder folder = quorvOwnFolder::OpenChosenParent(quorvTrimmedPath(path), name);
    if (!folder.IsOpen())
    {
        why = folder.Refusal();
        return -1;
    }
    // Looked at before the open, so that a device is never opened at all; what was opened is
    // checked again, in case the name was swapped in between.
    struct stat st;
    if (fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    {
        why = errno == ENOENT ? "it is not there" : "it cannot be looked at: " + std::string(strerror(errno));
        return -1;
    }
    why = Unusable(st, placers);
    if (!why.empty())
        return -1;
    // Not closed on exec: XAUTHORITY names the descriptor, for a program the run starts too. A FIFO
    // put there since does not hold the open.
    const int fd = openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        why = errno == ELOOP ? "it is a link that is not followed"
                             : "it cannot be opened: " + std::string(strerror(errno));
        return -1;
    }
    if (fstat(fd, &st) != 0)
        why = "it cannot be looked at: " + std::string(strerror(errno));
    else
        why = Unusable(st, placers);
    if (!why.empty())
    {
        close(fd);
        return -1;
    }
    return fd;
}

void quorvStartRootFromPlainEnvironment()
{
    const uid_t euid = geteuid();
    if (euid != 0)
        return;
    quorvEnvironment given;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const char* equals = strchr(*entry, '=');
        // The first of two entries of one name is the one getenv gives.
        if (equals)
            given.emplace(std::string(*entry, static_cast<size_t>(equals - *entry)), std::string(equals + 1));
    }
    quorvRootEnvironment start = quorvEnvironmentForRoot(euid, getpwuid(0), given);
    g_switch = start.moved;
    g_credentialsNotice.clear();
    g_environmentNotice.clear();
    g_tempDirNotice.clear();
    if (!start.tempDirRefusal.empty())
        g_tempDirNotice =
            "The temporary folder " + given["TMPDIR"] + " is not used, because " + start.tempDirRefusal + ".";
    for (const std::string& name : start.dropped)
        g_environmentNotice += (g_environmentNotice.empty() ? "" : ", ") + name;
    if (!g_environmentNotice.empty())
        g_environmentNotice =
            "Run as root, Quorvane starts from the environment plain sudo gives; not used: " +
            g_environmentNotice + ".";

    const auto credentials = start.kept.find(kCredentials);
    if (credentials != start.kept.end())
    {
        std::string why;
        const int fd = quorvOpenDisplayCredentials(credentials->second, start.credentialPlacers, why);
        if (fd >= 0)
            credentials->second = "/proc/self/fd/" + std::to_string(fd);
        else
        {
            g_credentialsNotice =
                "The display's credentials " + credentials->second + " are not used: " + why + ".";
            start.kept.erase(credentials);
        }
    }
    clearenv();
    for (const auto& entry : start.kept)
        setenv(entry.first.c_str(), entry.second.c_str(), 1);
}

const quorvRootHomeSwitch& quorvRootHome()
{
    return g_switch;
}

std::string quorvRootHomeNotice()
{
    if (g_switch.formerHome.empty())
        return std::string();
    return "Run as root with another user's home (" + g_switch.formerHome +
           "): settings are kept in root's own home (" + g_switch.rootHome + ").";
}

std::string quorvRootTempDirNotice()
{
    return g_tempDirNotice;
}

std::string quorvRootEnvironmentNotice()
{
    return g_environmentNotice;
}

std::string quorvDisplayCredentialsNotice()
{
    return g_credentialsNotice;
}
