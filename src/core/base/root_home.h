// Root never lives in another user's home. Run as root with a user's environment (sudo -E), the
// toolkit would keep its recent-files list, dconf database and GTK settings in that user's home,
// as root's files the user could no longer change, and follow the user's links wherever they lead.
// So before the toolkit reads the environment, such a run is given what plain sudo gives it:
// root's own home, and none of the user's base folders.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

// The variables that name a place for the toolkit, by name; a name absent is unset.
using quorvHomeVariables = std::map<std::string, std::string>;

// What a run as root was moved from; both empty when it was left as it was.
struct quorvRootHomeSwitch
{
    // The home the run was given.
    std::string formerHome;
    // Root's own home, which HOME names now.
    std::string rootHome;
};

// For a run as root (euid 0): each XDG base folder (config, cache, data, state, runtime) that is
// not a folder of root's is dropped, and a HOME that is not root's is replaced by rootHome, the
// password database's home for uid 0 (null when it has none: "/" then, as login gives). When
// XAUTHORITY is unset, it names the credentials file the former home holds, so the display the run
// was given still opens. An unset or empty HOME becomes rootHome, with nothing to report. Any
// other run is left as it is.
quorvRootHomeSwitch quorvLeaveOtherUsersHome(uid_t euid, const char* rootHome, quorvHomeVariables& variables);

// The same on the process's own environment; called first thing in main, before the toolkit, GLib
// or GTK read any of it.
void quorvKeepRootInOwnHome();
// What quorvKeepRootInOwnHome did.
const quorvRootHomeSwitch& quorvRootHome();
// The sentence for the log and the event log when the run was moved out of another user's home
// (the toolkit's folders went with it); empty for any other run.
std::string quorvRootHomeNotice();
