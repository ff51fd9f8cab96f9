#include "core/base/chosen_file.h"

#include "core/base/own_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string LinkRefusal(const struct stat& link)
{
    return "is a link another user placed (uid " + std::to_string(link.st_uid) + ")";
}

// Why the file at the name (or what the user's own link leads to) is not written; empty when it
// may be. A folder is left to the open, which says so itself.
std::string Unwritable(const struct stat& file)
{
    if (S_ISFIFO(file.st_mode))
        return "is a FIFO";
    if (S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode))
        return "is a device";
    if (S_ISSOCK(file.st_mode))
        return "is a socket";
    if (S_ISREG(file.st_mode) && file.st_nlink != 1)
        return "has " + std::to_string(file.st_nlink) + " names (hard links)";
    return std::string();
}
} // namespace

int quorvOpenChosenFile(const char* path, mode_t mode, std::string& refusal)
{
    refusal.clear();
    // Looked at before the open, so that a device is never opened at all and a FIFO without a
    // reader is named as what it is; what was opened is checked again below, in case the name was
    // swapped in between.
    struct stat named;
    bool follow = false;
    if (lstat(path, &named) == 0)
    {
        if (S_ISLNK(named.st_mode))
        {
            if (named.st_uid != geteuid())
            {
                refusal = LinkRefusal(named);
                return -1;
            }
            follow = true;
            if (stat(path, &named) != 0)
                named.st_mode = 0; // a link to nothing yet: the open makes its target
        }
        refusal = Unwritable(named);
        if (!refusal.empty())
            return -1;
    }
    else if (errno != ENOENT)
        return -1;

    // Not emptied by the open: only once it is known what was opened.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), mode);
    if (fd < 0)
    {
        const int error = errno;
        // A link placed after the look above.
        if (error == ELOOP && !follow && lstat(path, &named) == 0 && S_ISLNK(named.st_mode) &&
            named.st_uid != geteuid())
            refusal = LinkRefusal(named);
        errno = error;
        return -1;
    }
    return quorvEmptyForWriting(fd, Unwritable, refusal);
}
