// The program's own folder "quorvane-<uid>" (the effective user's id) in the shared temporary
// folder: it holds the diagnostic log and the default automatic dump file.
#pragma once

#include <sys/types.h>
#include <wx/string.h>

// Builds the folder's path from the toolkit's temporary folder and creates the folder (mode 0700)
// when nothing is there yet. Returns the path without a trailing "/", empty when the path cannot
// be expressed in the local encoding. own (when given) is set to whether the folder may be written
// into: the program often runs as root in a folder every user can write to, so only a real folder
// (not a link) that this user owns counts.
wxString quorvGetProgramTempDir(bool* own = nullptr);

// A real folder, not a link, owned by the effective user.
bool quorvIsOwnDirectory(const char* path);

// Creates the folder at path with mode 0700 when nothing is there (whatever the umask). A real
// folder of the effective user that grants other users any of looseBits is narrowed to the
// owner's own bits; true then, with the mode it had in *before when given. A link is neither
// followed nor changed.
bool quorvMakePrivateFolder(const char* path, mode_t looseBits, mode_t* before = nullptr);
