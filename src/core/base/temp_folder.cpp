#include "core/base/temp_folder.h"

#include "core/base/root_environment.h"

#include <cstdlib>
#include <mutex>
#include <sys/auxv.h>
#include <unistd.h>

namespace
{
const quorvOwnFolder::Rules kRules = {0700, 077};

// Never destroyed: a capture thread may open the dump while the process exits.
struct Held
{
    std::mutex lock;
    // The temporary folder's text and the user the folder was opened for.
    std::string base;
    uid_t uid = 0;
    quorvTempFolderRef folder;
    // Why the folder is not the usual one; empty when it is.
    std::string notice;
};

Held& HeldFolder()
{
    static Held* held = new Held;
    return *held;
}

// The temporary folder as the environment names it; empty when it cannot be expressed.
std::string NamedBase()
{
    // The C library drops TMPDIR itself for such a program; this holds even when it did not.
    if (getauxval(AT_SECURE))
        return "/tmp";
    // Read as it stands: the toolkit's own look-up passes over a TMPDIR that is no folder without a
    // word, and what is not used must be said.
    const char* named = getenv("TMPDIR");
    return quorvTrimmedPath(named && *named ? named : "/tmp");
}

quorvOwnFolder OpenProgramFolder(const std::string& base, std::string& notice)
{
    quorvOwnFolder place = quorvOwnFolder::OpenPlace(base, true);
    // A run as root drops a TMPDIR that is not root's before the toolkit starts: said here all the
    // same.
    std::string notUsed = quorvRootTempDirNotice();
    if (!place.IsOpen() && base != "/tmp")
    {
        // Said, or the log would be sought where the environment named it.
        notUsed = "The temporary folder " + base + " is not used, because " + place.Refusal() + ".";
        place = quorvOwnFolder::OpenPlace("/tmp", true);
    }
    notice = notUsed;
    // One folder per user: a folder of one name for all would be made by whoever ran first, and
    // every other user would find it not theirs, with no log and no dump. Only the owner may
    // enter it: anybody who can add names to it could put a FIFO where the log or the dump will
    // be opened.
    const std::string name = "quorvane-" + std::to_string(static_cast<unsigned long>(geteuid()));
    quorvOwnFolder folder = quorvOwnFolder::OpenInside(place, name, kRules);
    if (folder.IsOpen() || !place.IsOpen())
        return folder;
    // Another user who took the name first (in /tmp anybody may) must not silence the log.
    quorvOwnFolder fresh = quorvOwnFolder::MakeFresh(place, name, kRules.createMode);
    if (fresh.IsOpen())
        notice = (notUsed.empty() ? "" : notUsed + " ") +
                 "The log and the default automatic dump are kept in " + fresh.Path() + ", because " +
                 folder.Refusal() + ".";
    return fresh;
}
} // namespace

quorvTempFolderRef quorvGetProgramTempFolder()
{
    const std::string base = NamedBase();
    Held& held = HeldFolder();
    std::lock_guard<std::mutex> locker(held.lock);
    if (!held.folder || held.base != base || held.uid != geteuid())
    {
        held.base = base;
        held.uid = geteuid();
        held.notice.clear();
        held.folder = std::make_shared<const quorvOwnFolder>(
            base.empty() ? quorvOwnFolder() : OpenProgramFolder(base, held.notice));
    }
    return held.folder;
}

wxString quorvGetProgramTempNotice()
{
    quorvGetProgramTempFolder();
    Held& held = HeldFolder();
    std::lock_guard<std::mutex> locker(held.lock);
    return wxString(held.notice.c_str(), wxConvLibc);
}

wxString quorvGetProgramTempDir()
{
    const quorvTempFolderRef folder = quorvGetProgramTempFolder();
    return folder->Path().empty() ? wxString() : wxString(folder->Path().c_str(), wxConvLibc);
}
