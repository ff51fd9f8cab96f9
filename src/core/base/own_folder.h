// The one way the program opens a folder to make, write or look at a name in it. Two kinds: a
// place of the program's own, where it makes names of its own (the settings folder, its
// temporary folder, the images folder beside the executable: OpenPlace, OpenInside, MakeFresh),
// and the folder that holds a name a person or the environment chose (a save, the automatic
// dump's file, the display's credentials, the home whose owner is asked: OpenChosenParent).
//
// Whether a place of the program's own may be used is decided by who could have placed each name on
// the way to it, not by where the names lead: the program often runs as root with a user's home and
// temporary folder (sudo -E), and every root folder is "the running user's" to root. So a place
// counts only when root or the running user placed every name on its path (a link is its owner's),
// the program's own folders inside it only through links the running user made, and a folder
// reached through a link is never changed: when other users may write into it, it is not used at
// all. A chosen name may lie in any user's folder; only another user's link on the way is judged
// (see OpenChosenParent). Once opened, the folder is reached only through its descriptor, so a name
// swapped for a link later (the program runs for hours) leads nowhere.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class quorvOwnFolder
{
public:
    // What the folder must be to be used.
    struct Rules
    {
        // The mode of a folder made here, whatever the umask.
        mode_t createMode;
        // Bits no other user may have: a real folder of the user's own (an older version made
        // them 0777 less the umask) loses them; one reached through a link that has any is not used.
        mode_t looseBits;
    };

    // Not open; Refusal empty.
    quorvOwnFolder() = default;
    quorvOwnFolder(quorvOwnFolder&& other) noexcept;
    quorvOwnFolder& operator=(quorvOwnFolder&& other) noexcept;
    quorvOwnFolder(const quorvOwnFolder&) = delete;
    quorvOwnFolder& operator=(const quorvOwnFolder&) = delete;
    ~quorvOwnFolder();

    // The folder at path, as a place where names are made: a folder of the running user's, or,
    // with rootSticky, a sticky folder of root's such as /tmp, where nobody can remove or rename
    // the names of others. It is the running user's only when every name on the way was placed by
    // root or the running user: one walk from "/" (a relative path from the current folder), one
    // name at a time, each link counted as its owner's and followed from "/" or from the folder
    // it lies in; no folder on the way may be open to the writes of others unless it is a sticky
    // folder of root's. ".." goes back to the folder walked before, also after a link. Nothing is
    // created or changed.
    static quorvOwnFolder OpenPlace(const std::string& path, bool rootSticky = false);
    // The folder name inside place, made (rules.createMode) when nothing is there. A real folder
    // must be the running user's; a link must be the running user's own link and lead to a
    // folder of theirs that no other user may write into, and that folder is left as it is.
    static quorvOwnFolder OpenInside(const quorvOwnFolder& place, const std::string& name,
                                     const Rules& rules);
    // A new folder in place named prefix, "." and six random letters, of a name nobody had, made
    // private to the running user (mode, whatever the umask); for when prefix itself is taken.
    static quorvOwnFolder MakeFresh(const quorvOwnFolder& place, const std::string& prefix, mode_t mode);
    // The folder that holds the last name of path, a name a person chose (a save, the automatic
    // dump's file, the display's credentials), with that last name in name: the caller opens it
    // relative to the folder, without following a link (O_NOFOLLOW), and judges what it opened.
    // The walk goes from "/" one name at a time as OpenPlace's, but folders of any owner may be on
    // the way (a person may save into another user's folder); a link, the last name's included,
    // is followed only when root or the running user placed it, or when what it leads to belongs
    // to the link's owner: another user's link never leads into a folder or file that user does
    // not own. Not open, with Refusal saying why, when the walk fails. Without followLast, a link
    // at the last name is left for the caller's open to refuse.
    static quorvOwnFolder OpenChosenParent(const std::string& path, std::string& name,
                                           bool followLast = true);

    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor every file inside is opened relative to; -1 when not open.
    int Fd() const { return m_fd; }
    // The path as it was named, without a trailing "/": for texts only.
    const std::string& Path() const { return m_path; }
    // Why the folder is not used, as a sentence part ("/home/a/.quorvane belongs to uid 1000, not
    // to this user (uid 0)"); empty while it is open.
    const std::string& Refusal() const { return m_refusal; }
    // The mode the folder had before its loose bits were taken; 0 when nothing was narrowed.
    mode_t NarrowedFrom() const { return m_narrowedFrom; }
    // Whether a link was followed on the way, the place's own path included.
    bool ThroughLink() const { return m_throughLink; }
    // Hands the descriptor to the caller, who closes it; the folder is no longer open.
    int TakeFd();

private:
    static quorvOwnFolder Refused(const std::string& path, const std::string& why);
    static quorvOwnFolder Walked(const std::string& path, int fd, bool throughLink);

    int m_fd = -1;
    std::string m_path;
    std::string m_refusal;
    mode_t m_narrowedFrom = 0;
    bool m_throughLink = false;
};

// The folder part of a path, "." without one; "/" for a name at the top.
std::string quorvParentOf(const std::string& path);
// The last name of a path.
std::string quorvNameOf(const std::string& path);
// The path without trailing "/": with one, the last name would always be followed, even with
// O_NOFOLLOW.
std::string quorvTrimmedPath(std::string path);
// prefix, "." and six random letters: a name to make with O_EXCL (or mkdir), tried again while
// it is taken, where another user or run may make names too.
std::string quorvFreshName(const std::string& prefix);
// What a name is, as a sentence part after "is": "a FIFO", "a file", "a socket", "a device".
std::string quorvKindOf(const struct stat& st);
