/*
 * Judges a file by the fstat of its open descriptor; quorvEmptyForWriting closes a refused one
 * with its content untouched.
 */
#include "core/base/own_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::string quorvOwnFileRefusal(const struct stat& file)
{
    if (!S_ISREG(file.st_mode))
        return "not a regular file";
    if (file.st_uid != geteuid())
        return "owned by uid " + std::to_string(file.st_uid) + ", not by this user";
    // A count of 0, a file already unlinked, is refused just like 2 or more.
    if (file.st_nlink != 1)
        return "it has " + std::to_string(file.st_nlink) + " names (hard links)";
    return std::string();
}

int quorvEmptyForWriting(int fd, std::string (*refusalOf)(const struct stat&), std::string& refusal)
{
    // A text left from an earlier call would pass for the reason when fstat fails.
    refusal.clear();
    struct stat opened;
    int error = 0;
    if (fstat(fd, &opened) != 0)
        error = errno;
    else if (!(refusal = refusalOf(opened)).empty())
        error = EPERM;
    else if (ftruncate(fd, 0) != 0)
        error = errno;
    if (error)
    {
        close(fd);
        // close may change errno, so the saved error is put back after it.
        errno = error;
        return -1;
    }
    // Non-blocking only for the open itself: the file is written in full.
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0)
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}
