// The program's own folder "quorvane" in the shared temporary folder: it holds the diagnostic log
// and the default automatic dump file.
#pragma once

#include <wx/string.h>

// Builds the folder's path from the toolkit's temporary folder and creates the folder (mode 0700)
// when nothing is there yet. Returns the path without a trailing "/", empty when the path cannot
// be expressed in the local encoding. own (when given) is set to whether the folder may be written
// into: the program often runs as root in a folder every user can write to, so only a real folder
// (not a link) that this user owns counts.
wxString quorvGetProgramTempDir(bool* own = nullptr);

// A real folder, not a link, owned by the effective user.
bool quorvIsOwnDirectory(const char* path);
