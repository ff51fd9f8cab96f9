#include "core/base/root_environment.h"
#include "core/base/own_folder.h"
#include "core/base/temp_folder.h"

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

// What plain sudo passes (env_keep, and env_check when the value is safe) or sets itself, as
// Debian's sudo has them ("sudo -V" as root); a name ending in '*' is a prefix.
const char* const kPlainSudo[] = {
    "XDG_CURRENT_DESKTOP",
    "XAUTHORIZATION",
    "XAUTHORITY",
    "PS1",
    "PS2",
    "PATH",
    "LS_COLORS",
    "KRB5CCNAME",
    "HOSTNAME",
    "DPKG_COLORS",
    "DISPLAY",
    "COLORS",
    "TZ",
    "TERM",
    "LINGUAS",
    "LC_*",
    "LANGUAGE",
    "LANG",
    "COLORTERM",
    "MAIL",
    "HOME",
    "SHELL",
    "LOGNAME",
    "USER",
    "SUDO_COMMAND",
    "SUDO_USER",
    "SUDO_UID",
    "SUDO_GID",
    "SUDO_HOME",
};

// The copy of the display's credentials, by its name in the folder held.
struct CredentialsCopy
{
    quorvTempFolderRef folder;
    std::string name;
};
CredentialsCopy g_credentialsCopy;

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
    // Not read at all: the X library would read every byte at every connection.
    if (st.st_size > QUORV_DISPLAY_CREDENTIALS_MAX)
        return "it holds " + std::to_string(static_cast<long long>(st.st_size)) +
               " bytes, more than any display's credentials (at most " +
               std::to_string(static_cast<long long>(QUORV_DISPLAY_CREDENTIALS_MAX)) + ")";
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
        if (kept.find(entry.first) == kept.end() && !quorvPlainSudoPasses(entry.first))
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
    // A FIFO put there since does not hold the open.
    const int fd =
        openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

bool quorvPlainSudoPasses(const std::string& name)
{
    for (const char* passed : kPlainSudo)
    {
        const size_t length = strlen(passed);
        if (passed[length - 1] == '*' ? name.compare(0, length - 1, passed, length - 1) == 0 : name == passed)
            return true;
    }
    return false;
}

std::string quorvCopyDisplayCredentials(int fd, std::string& why)
{
    why.clear();
    quorvRemoveDisplayCredentialsCopy();
    // One byte more than is used, to see that the file grew past it since it was checked.
    std::string bytes(static_cast<size_t>(QUORV_DISPLAY_CREDENTIALS_MAX) + 1, '\0');
    size_t length = 0;
    while (length < bytes.size())
    {
        const ssize_t got = pread(fd, &bytes[length], bytes.size() - length, static_cast<off_t>(length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            why = "they cannot be read: " + std::string(strerror(errno));
            return std::string();
        }
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    if (length > static_cast<size_t>(QUORV_DISPLAY_CREDENTIALS_MAX))
    {
        why = "they grew past " + std::to_string(static_cast<long long>(QUORV_DISPLAY_CREDENTIALS_MAX)) +
              " bytes while they were read";
        return std::string();
    }
    const quorvTempFolderRef folder = quorvGetProgramTempFolder();
    if (!folder->IsOpen())
    {
        why = "the program's temporary folder cannot be had: " + folder->Refusal();
        return std::string();
    }
    // Another run as root at the same time shares the folder: a name of this run's alone, never one
    // found there.
    std::string name;
    int copy = -1;
    for (int attempt = 0; attempt < 100 && copy < 0; ++attempt)
    {
        name = quorvFreshName("display-credentials");
        copy = openat(folder->Fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (copy < 0 && errno != EEXIST)
            break;
    }
    if (copy < 0)
    {
        why = "no copy can be made in " + folder->Path() + ": " + strerror(errno);
        return std::string();
    }
    g_credentialsCopy = {folder, name};
    // The umask may have taken the owner's own bits.
    int error = fchmod(copy, 0600) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < length;)
    {
        const ssize_t put = write(copy, bytes.data() + done, length - done);
        if (put > 0)
            done += static_cast<size_t>(put);
        else if (put == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (close(copy) != 0 && error == 0)
        error = errno;
    if (error != 0)
    {
        quorvRemoveDisplayCredentialsCopy();
        why = "no copy can be made in " + folder->Path() + ": " + strerror(error);
        return std::string();
    }
    return folder->Path() + "/" + name;
}

void quorvRemoveDisplayCredentialsCopy()
{
    if (g_credentialsCopy.folder && !g_credentialsCopy.name.empty())
        unlinkat(g_credentialsCopy.folder->Fd(), g_credentialsCopy.name.c_str(), 0);
    g_credentialsCopy = CredentialsCopy();
}

void quorvNoteRootStart(const quorvRootEnvironment& start, const quorvEnvironment& given)
{
    g_switch = start.moved;
    g_credentialsNotice.clear();
    g_environmentNotice.clear();
    g_tempDirNotice.clear();
    if (!start.tempDirRefusal.empty())
    {
        const auto temp = given.find("TMPDIR");
        g_tempDirNotice = "The temporary folder " + (temp == given.end() ? std::string() : temp->second) +
                          " is not used, because " + start.tempDirRefusal + ".";
    }
    if (start.dropped.empty())
        return;
    // The count first: the event log's column shows the start of a long line, its tip the whole.
    const bool one = start.dropped.size() == 1;
    g_environmentNotice = "Run as root, " + std::to_string(start.dropped.size()) +
                          (one ? " variable given is not used, as plain sudo would drop it: "
                               : " variables given are not used, as plain sudo would drop them: ");
    for (size_t at = 0; at < start.dropped.size(); ++at)
        g_environmentNotice += (at ? ", " : "") + start.dropped[at];
    g_environmentNotice += ".";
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
    quorvNoteRootStart(start, given);

    std::string credentials;
    const auto named = start.kept.find(kCredentials);
    if (named != start.kept.end())
    {
        credentials = named->second;
        start.kept.erase(named);
    }
    clearenv();
    for (const auto& entry : start.kept)
        setenv(entry.first.c_str(), entry.second.c_str(), 1);
    if (credentials.empty())
        return;
    // After the environment is set: the copy goes into the temporary folder the run uses from now
    // on, which the TMPDIR kept decides.
    std::string why;
    const int fd = quorvOpenDisplayCredentials(credentials, start.credentialPlacers, why);
    if (fd < 0)
    {
        g_credentialsNotice = "The display's credentials " + credentials + " are not used: " + why + ".";
        return;
    }
    const std::string copy = quorvCopyDisplayCredentials(fd, why);
    if (copy.empty())
    {
        // The window still opens through the descriptor checked, left open for the life of the
        // run; a program the run starts inherits no descriptor and cannot read them.
        g_credentialsNotice = "The display's credentials " + credentials +
                              " are not given to the programs Quorvane starts: " + why + ".";
        setenv(kCredentials, ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
        return;
    }
    close(fd);
    setenv(kCredentials, copy.c_str(), 1);
    static bool removalRegistered = false;
    if (!removalRegistered)
        removalRegistered = atexit(quorvRemoveDisplayCredentialsCopy) == 0;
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
