#include "core/base/chosen_file.h"

#include "core/base/own_file.h"
#include "core/base/own_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Why the file that was opened is not written; empty when it may be. A folder is left to the
// open, which says so itself.
std::string Unwritable(const struct stat& file)
{
    if (S_ISFIFO(file.st_mode) || S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode) || S_ISSOCK(file.st_mode))
        return "is " + quorvKindOf(file);
    if (S_ISREG(file.st_mode) && file.st_nlink != 1)
        return "has " + std::to_string(file.st_nlink) + " names (hard links)";
    return std::string();
}

int Fail(std::string& refusal, const std::string& text, int error)
{
    refusal = text;
    errno = error;
    return -1;
}
} // namespace

int quorvOpenChosenFile(const char* path, mode_t mode, std::string& refusal)
{
    refusal.clear();
    std::string name;
    const quorvOwnFolder folder = quorvOwnFolder::OpenChosenParent(path, name);
    if (!folder.IsOpen())
        return Fail(refusal, folder.Refusal(), EPERM);

    // Looked at before the open, so that a device is never opened at all and a FIFO without a
    // reader is named as what it is; what was opened is checked again below, in case the name was
    // swapped in between.
    struct stat named;
    if (fstatat(folder.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)
    {
        const std::string why = Unwritable(named);
        if (!why.empty())
            return Fail(refusal, std::string(path) + " " + why, EPERM);
    }
    // Not emptied by the open: only once it is known what was opened. A link placed since the walk
    // is not followed.
    const int fd =
        openat(folder.Fd(), name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
    {
        const int error = errno;
        return Fail(refusal, std::string(path) + " cannot be opened: " + strerror(error), error);
    }
    std::string why;
    const int written = quorvEmptyForWriting(fd, Unwritable, why);
    if (written < 0)
    {
        const int error = errno;
        return Fail(refusal,
                    std::string(path) +
                        (why.empty() ? " cannot be emptied: " + std::string(strerror(error)) : " " + why),
                    error);
    }
    return written;
}

bool quorvRemoveChosenFile(const char* path, std::string& refusal)
{
    refusal.clear();
    std::string name;
    // The name itself is what goes: followed, a link there would take the file it leads to with it.
    const quorvOwnFolder folder = quorvOwnFolder::OpenChosenParent(path, name, false);
    if (!folder.IsOpen())
    {
        refusal = folder.Refusal();
        return false;
    }
    if (unlinkat(folder.Fd(), name.c_str(), 0) != 0)
    {
        refusal = std::string(path) + " cannot be removed: " + strerror(errno);
        return false;
    }
    return true;
}
