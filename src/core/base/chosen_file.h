// Opening a file where a person named it (a save chooser's answer) to write it whole: the capture
// save, the filtered save and the event log save.
//
// The name may lie in a folder others can write into, and the program may run as root saving into
// a user's folder: whatever another user put at the name must not turn the save into a write
// somewhere else. A link is followed only when the running user placed it (the link itself is
// theirs: root follows no link of a user's); a FIFO, a device or a socket is never written (a FIFO
// would block the save, a device would take the bytes), nor a file with a second name (a hard
// link), whose other name may be anywhere. What is there is left as it is.
#pragma once

#include <string>
#include <sys/types.h>

// Opens path for writing (created with mode, less the umask, when missing) and empties it once it
// is known to be a file that may be written. The open never waits (a FIFO's reader). Returns the
// descriptor, which blocks for writes, or -1: then refusal says why the thing at the name is not
// written, as a sentence part after the path ("is a FIFO"), or is empty and errno tells.
int quorvOpenChosenFile(const char* path, mode_t mode, std::string& refusal);
