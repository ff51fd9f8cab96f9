// The one check of a file the program opens for its own use: the settings files, the diagnostic
// log and the automatic dump.
//
// Such a file is opened by a fixed name in a folder others may reach (the dump path is the user's
// to choose; the program may run as root with a user's folders), so whatever stands at the name is
// judged on what was opened, never on the name: a FIFO would block the program or take its lines,
// a device would be written to, another user's file would be theirs to read or to fill, and a
// second name (hard link) would carry what is written into another file, or someone else's text
// into the program.
#pragma once

#include <string>
#include <sys/stat.h>

// Why the opened file (its fstat) must not be used, as a sentence part ("owned by uid 1000, not by
// this user"); empty when it is a regular file of the running user's with one name.
std::string quorvOwnFileRefusal(const struct stat& file);

// Empties fd, just opened for writing without emptying and without waiting, once refusalOf finds
// nothing against what it is (its fstat), and makes it block for writes again. Returns fd, or -1
// after closing it: then refusal says why what was opened is not written, or is empty and errno
// tells. The files written whole go through here: the automatic dump with quorvOwnFileRefusal,
// the saves with their own rule.
int quorvEmptyForWriting(int fd, std::string (*refusalOf)(const struct stat&), std::string& refusal);
