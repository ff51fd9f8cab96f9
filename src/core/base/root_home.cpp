/*
 * Decides which home and base folders a run as root keeps, and applies that to the process
 * environment. quorvKeepRootInOwnHome copies the variables concerned into a map, lets
 * quorvLeaveOtherUsersHome edit the map, then writes back the differences. The outcome stays in
 * g_switch, which quorvRootHome and quorvRootHomeNotice read, so both have nothing to report until
 * that call is made.
 */
#include "core/base/root_home.h"
#include "core/base/own_folder.h"

#include <cstdlib>
#include <iterator>
#include <vector>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const kBaseFolders[] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                    "XDG_RUNTIME_DIR"};
const char* const kHome = "HOME";
const char* const kCredentials = "XAUTHORITY";

quorvRootHomeSwitch g_switch;

// Root may enter every folder: what counts is who could have placed each name on the way.
bool IsRootsOwn(const std::string& path)
{
    return quorvOwnFolder::OpenPlace(path).IsOpen();
}
} // namespace

quorvRootHomeSwitch quorvLeaveOtherUsersHome(uid_t euid, const char* rootHome, quorvHomeVariables& variables)
{
    quorvRootHomeSwitch moved;
    if (euid != 0)
        return moved;
    // An empty one is the toolkit's default, under the home decided below.
    for (const char* name : kBaseFolders)
    {
        const auto folder = variables.find(name);
        if (folder != variables.end() && !folder->second.empty() && !IsRootsOwn(folder->second))
            variables.erase(folder);
    }

    const auto home = variables.find(kHome);
    // A copy, because the assignment to HOME below overwrites the value in the map, while the
    // former home is still needed for the report and the credentials.
    const std::string given = home == variables.end() ? std::string() : home->second;
    // Base folders may already have been dropped here; with the home kept, moved stays empty and
    // no notice is given.
    if (!given.empty() && IsRootsOwn(given))
        return moved;
    const std::string own = rootHome && *rootHome ? rootHome : "/";
    variables[kHome] = own;
    if (given.empty())
        return moved;
    moved.formerHome = given;
    moved.rootHome = own;
    // The display's credentials are only read, and an X server that asks for them accepts no
    // client without them.
    if (variables.find(kCredentials) == variables.end())
    {
        const std::string trimmed = quorvTrimmedPath(given);
        // "/home/ann/" gives "/home/ann/.Xauthority"; "/" becomes empty first, so the result is
        // "/.Xauthority" without a doubled slash.
        const std::string credentials = (trimmed == "/" ? "" : trimmed) + "/.Xauthority";
        struct stat st;
        if (lstat(credentials.c_str(), &st) == 0)
            variables[kCredentials] = credentials;
    }
    return moved;
}

void quorvKeepRootInOwnHome()
{
    const uid_t euid = geteuid();
    if (euid != 0)
        return;
    quorvHomeVariables variables;
    std::vector<const char*> names(std::begin(kBaseFolders), std::end(kBaseFolders));
    names.push_back(kHome);
    names.push_back(kCredentials);
    // A variable set to an empty string is entered as empty, not left out, so an empty XAUTHORITY
    // counts as set and is not replaced.
    for (const char* name : names)
        if (const char* value = getenv(name))
            variables[name] = value;
    // Taken before the map is edited in place, to tell below which names were dropped, added or
    // changed.
    const quorvHomeVariables given = variables;
    const struct passwd* root = getpwuid(0);
    g_switch = quorvLeaveOtherUsersHome(euid, root ? root->pw_dir : nullptr, variables);
    for (const char* name : names)
    {
        const auto now = variables.find(name);
        const auto before = given.find(name);
        if (now == variables.end())
        {
            if (before != given.end())
                unsetenv(name);
        }
        else if (before == given.end() || before->second != now->second)
            setenv(name, now->second.c_str(), 1);
    }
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
