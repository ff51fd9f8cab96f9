// A run as root starts from the environment plain sudo gives it. Run with a user's environment
// (sudo -E), the toolkit would load the modules, themes and input methods that environment names
// (GTK_MODULES, GIO_EXTRA_MODULES, XDG_CONFIG_DIRS) as root, keep its recent-files list, dconf
// database and settings in that user's home, as root's files the user could no longer change,
// and follow the user's links wherever they lead. So before the toolkit reads the environment, a
// run as root keeps only what names neither a place nor code, and only the places root placed
// itself: a list of what is kept, so a variable the toolkit learns to read tomorrow is dropped too.
// The display's credentials it keeps are checked, and what the run and the programs it starts (a
// browser) read is a private copy of what was checked.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct passwd;

// The environment, by name; a name absent is unset.
using quorvEnvironment = std::map<std::string, std::string>;

// What a run as root was moved from; both empty when it kept its home.
struct quorvRootHomeSwitch
{
    // The home the run was given.
    std::string formerHome;
    // Root's own home, which HOME names now.
    std::string rootHome;
};

// What a run as root starts from.
struct quorvRootEnvironment
{
    quorvEnvironment kept;
    quorvRootHomeSwitch moved;
    // Besides root, who may have placed the display's credentials that kept's XAUTHORITY names,
    // which are still to be checked (quorvOpenDisplayCredentials): the former home's owner and
    // the user sudo names (SUDO_UID).
    std::vector<uid_t> credentialPlacers;
    // The names given that are not kept and that plain sudo would not have passed either, in
    // order: said in the log and the event log, so that a user who set one learns why it did
    // nothing. What plain sudo passes or sets itself (quorvPlainSudoPasses) is no news.
    std::vector<std::string> dropped;
    // Why the TMPDIR given is not kept; empty when it is, or none was given. The program's
    // temporary folder says it, as for any TMPDIR it does not use.
    std::string tempDirRefusal;
};

// For a run as root (euid 0), the part of given that is kept:
// - DISPLAY, as given, and XAUTHORITY, as given or, when unset and HOME was replaced, the
//   former home's .Xauthority when there is one (still to be checked);
// - LANG, LANGUAGE, LC_* and TERM when the value holds no '/' (a path to locale data or a
//   terminal description) and no '%'; TZ when it names a zone of the system's own (sudo's rule);
// - HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR when
//   they are folders of root's by the walk from "/", TMPDIR also when it is a sticky folder of
//   root's such as /tmp;
// and set: HOME (when not kept), USER, LOGNAME and SHELL from root's entry in the password
// database (null when there is none: HOME "/", as login gives, the others unset), PATH the fixed
// list sudo's secure_path gives, GSETTINGS_BACKEND=memory, NO_AT_BRIDGE=1 and, when no runtime
// folder of root's is kept, DBUS_SESSION_BUS_ADDRESS=disabled: (no session bus, none launched).
// Any other run keeps given as it is.
quorvRootEnvironment quorvEnvironmentForRoot(uid_t euid, const struct passwd* root,
                                             const quorvEnvironment& given);

// Whether plain sudo (Debian's defaults: env_reset, with env_keep and env_check) passes the
// variable name to root, or sets it itself (SUDO_UID, HOME...).
bool quorvPlainSudoPasses(const std::string& name);

// The most display credentials used, in bytes: a real file holds a few hundred bytes per display,
// and the X library reads the whole file at every connection, a sparse file of gigabytes too.
constexpr off_t QUORV_DISPLAY_CREDENTIALS_MAX = 1 << 20;

// The display's credentials at path for a run as root, opened for reading when they are a
// regular file of at most QUORV_DISPLAY_CREDENTIALS_MAX bytes that root or one of placers placed;
// reached through the folder holding the last name (quorvOwnFolder::OpenChosenParent) and opened
// without following a link, and closed on exec. -1 otherwise, with why as a sentence part ("it is
// a FIFO").
int quorvOpenDisplayCredentials(const std::string& path, const std::vector<uid_t>& placers, std::string& why);

// A copy of the credentials open at fd, read from its start, in a new file of mode 0600 made
// beside no other name (O_EXCL) in the program's own temporary folder (quorvGetProgramTempFolder,
// as the environment now names it): a program the run starts (the browser) inherits no
// descriptor of the run's, and reads the credentials by that path. Removed at exit
// (quorvRemoveDisplayCredentialsCopy). Its path, or empty with why as a sentence part.
std::string quorvCopyDisplayCredentials(int fd, std::string& why);
// Removes the copy quorvCopyDisplayCredentials made, if any: registered to run at exit, and called
// before an exit that runs no exit handlers (_exit).
void quorvRemoveDisplayCredentialsCopy();

// quorvEnvironmentForRoot on the process's own environment: emptied, then given what is kept.
// The display's credentials are read only through the descriptor checked, so a name swapped later
// leads nowhere: XAUTHORITY names the private copy made of them. When they are not used, the
// display is still opened, and a display that asks for none still takes the run. Called first
// thing in main, before the toolkit, GLib or GTK read any of it.
void quorvStartRootFromPlainEnvironment();
// Sets the notices below for the start as quorvEnvironmentForRoot found it from given, as
// quorvStartRootFromPlainEnvironment does; the process's environment is left as it is.
void quorvNoteRootStart(const quorvRootEnvironment& start, const quorvEnvironment& given);
// What quorvStartRootFromPlainEnvironment did with the home.
const quorvRootHomeSwitch& quorvRootHome();
// The sentence for the log and the event log when the run was moved out of another user's home
// (the toolkit's folders went with it); empty for any other run.
std::string quorvRootHomeNotice();
// The sentence for the log and the event log naming what a run as root dropped of the
// environment it was given that plain sudo would have dropped too, count first (the event log's
// column shows the start of a long line, its tip the whole); empty for any other run, or when
// nothing of the kind was dropped.
std::string quorvRootEnvironmentNotice();
// The sentence for the log and the event log when the TMPDIR given was dropped; empty for any other
// run, or when none was given or it was kept.
std::string quorvRootTempDirNotice();
// The sentence for the log, and for stderr when the display cannot be opened, when the display's
// credentials the run was given are not used, and why; empty when they are, or none were given.
std::string quorvDisplayCredentialsNotice();
