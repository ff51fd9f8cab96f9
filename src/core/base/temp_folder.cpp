#include "core/base/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/stdpaths.h>

bool quorvIsOwnDirectory(const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

wxString quorvGetProgramTempDir(bool* own)
{
    if (own)
        *own = false;
    wxString folder = wxStandardPaths::Get().GetTempDir();
    if (folder.empty() || (!folder.EndsWith("/") && !folder.EndsWith("\\")))
        folder += "/";
    folder += "quorvane";
    wxCharBuffer bytes = folder.mb_str();
    if (!bytes.data())
        return wxString();

    // lstat, not stat: a link planted under this name is neither followed nor replaced. Only the
    // owner may enter the folder: anybody who can add names to it could put a FIFO where the log
    // or the dump will be opened.
    struct stat st;
    if (lstat(bytes.data(), &st) != 0)
        mkdir(bytes.data(), 0700);
    if (own)
        *own = quorvIsOwnDirectory(bytes.data());
    return folder;
}
