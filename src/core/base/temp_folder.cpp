#include "core/base/temp_folder.h"

#include <fcntl.h>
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
    else if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    {
        // A folder an older version left open to everybody is closed too; through a descriptor
        // of the folder itself, so that a name swapped meanwhile is never changed.
        const int dir = open(bytes.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir >= 0)
        {
            if (fstat(dir, &st) == 0 && st.st_uid == geteuid())
                fchmod(dir, st.st_mode & 0700);
            close(dir);
        }
    }
    if (own)
        *own = quorvIsOwnDirectory(bytes.data());
    return folder;
}
