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

bool quorvMakePrivateFolder(const char* path, mode_t looseBits, mode_t* before)
{
    // lstat, not stat: a link planted under this name is neither followed nor replaced.
    struct stat st;
    if (lstat(path, &st) != 0)
    {
        if (mkdir(path, 0700) != 0)
            return false;
        // The umask may have taken the owner's own bits too.
        const int made = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made >= 0)
        {
            if (fstat(made, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700)
                fchmod(made, 0700);
            close(made);
        }
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & looseBits) == 0)
        return false;
    // A folder an older version left open is closed too; through a descriptor of the folder
    // itself, so that a name swapped meanwhile is never changed.
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    bool narrowed = false;
    if (fstat(dir, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & looseBits) != 0)
    {
        narrowed = fchmod(dir, st.st_mode & 0700) == 0;
        if (narrowed && before)
            *before = st.st_mode & 07777;
    }
    close(dir);
    return narrowed;
}

wxString quorvGetProgramTempDir(bool* own)
{
    if (own)
        *own = false;
    wxString folder = wxStandardPaths::Get().GetTempDir();
    if (folder.empty() || (!folder.EndsWith("/") && !folder.EndsWith("\\")))
        folder += "/";
    // One folder per user: a folder of one name for all would be made by whoever ran first, and
    // every other user would find it not theirs, with no log and no dump.
    folder += wxString::Format("quorvane-%lu", static_cast<unsigned long>(geteuid()));
    wxCharBuffer bytes = folder.mb_str();
    if (!bytes.data())
        return wxString();

    // Only the owner may enter the folder: anybody who can add names to it could put a FIFO where
    // the log or the dump will be opened.
    quorvMakePrivateFolder(bytes.data(), 077);
    if (own)
        *own = quorvIsOwnDirectory(bytes.data());
    return folder;
}
