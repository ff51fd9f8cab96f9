// The program's own folder "quorvane-<uid>" (the effective user's id) in the temporary folder: it
// holds the diagnostic log and the default automatic dump file.
#pragma once

#include "core/base/own_folder.h"

#include <memory>
#include <wx/string.h>

using quorvTempFolderRef = std::shared_ptr<const quorvOwnFolder>;

// The folder, opened (made 0700 when missing, an own one open to others narrowed to 0700) the
// first time it is asked for and from then on kept by its descriptor: the log and the dump open
// their files relative to it, so a name renamed or replaced by a link later reaches nothing. It is
// opened again only when the temporary folder or the user changed (a test's fresh folder).
//
// The temporary folder is TMPDIR, read from the environment each time the folder is asked for
// (the toolkit's own look-up passes over a TMPDIR that is no folder without a word), when it is a
// folder of the running user's or a sticky folder of root's; any other is not used, and /tmp is
// taken instead: run as root with a user's TMPDIR (sudo -E), that user could rename our folder and
// link its name anywhere. A run as root sets its environment anew before it first asks (for the
// copy of the display's credentials), so the folder it uses before the toolkit starts is the one
// it uses after. A program run with capabilities from its file (AT_SECURE) takes /tmp whatever
// TMPDIR says, as the C library does. When the name is taken (another user's folder, a link, a
// FIFO, a file), a fresh private folder of a unique name beside it is made instead. Not open
// (Refusal says why) when no folder of this user's could be had.
quorvTempFolderRef quorvGetProgramTempFolder();

// The sentences saying why the temporary folder the environment named is not used, and why the
// folder is not quorvane-<uid> and where the log and the default dump are kept instead; empty
// when the folder is the usual one in the folder named (or none could be had at all).
wxString quorvGetProgramTempNotice();

// The folder's path without a trailing "/", whether or not it could be opened; empty when the
// path cannot be expressed in the local encoding.
wxString quorvGetProgramTempDir();
