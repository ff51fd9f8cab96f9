// Opening a file where a person named it (a save chooser's answer) to write it whole: the capture
// save, the filtered save and the event log save; and removing one (the old automatic dump).
//
// The name may lie in a folder others can write into, and the program may run as root saving into
// a user's folder: whatever another user put at the name, or on the way to it, must not turn the
// save into a write somewhere else. The folder that holds the name is reached from "/" one name at
// a time (quorvOwnFolder::OpenChosenParent), where another user's link is followed only into what
// that user owns, and the file is made or emptied relative to that folder. A FIFO, a device or a
// socket is never written (a FIFO would block the save, a device would take the bytes), nor a
// file with a second name (a hard link), whose other name may be anywhere. What is there is left
// as it is.
#pragma once

#include <string>
#include <sys/types.h>

// Opens path for writing (created with mode, less the umask, when missing) and empties it once it
// is known to be a file that may be written. The open never waits (a FIFO's reader). Returns the
// descriptor, which blocks for writes, or -1: then refusal says why, naming what it is about
// ("/home/u/x.pcap is a FIFO", "/home/u/x.pcap cannot be opened: Permission denied"), and errno
// tells the system's error (EPERM for a refusal of the program's own).
int quorvOpenChosenFile(const char* path, mode_t mode, std::string& refusal);

// Removes the name path from the folder reached as above, the folders on the way walked as for a
// save; a link at the last name is removed itself, never what it leads to. Returns false with
// refusal saying why.
bool quorvRemoveChosenFile(const char* path, std::string& refusal);
