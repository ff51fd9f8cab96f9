// Runs a settings write against a folder whose file system refuses it: a tiny tmpfs that is full,
// or one remounted read-only. The mount lives in a private mount namespace of a forked child, so
// nothing outside the test sees it; where namespaces or mounts are not permitted the test skips.
#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvtest
{
enum class BrokenFolder
{
    Full,
    ReadOnly,
};

inline const char* BrokenFolderName(BrokenFolder kind)
{
    return kind == BrokenFolder::Full ? "full" : "read-only";
}

// Result of RunInBrokenFolder: the check's verdict, or that the machine cannot set it up.
enum class BrokenFolderResult
{
    Passed,
    Failed,
    Unsupported,
};

namespace detail
{
inline void FillFileSystem(const std::string& folder)
{
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    static char block[4096];
    // Large writes first, then single bytes, until not one more byte fits.
    while (write(fd, block, sizeof(block)) > 0)
    {
    }
    while (write(fd, block, 1) > 0)
    {
    }
    close(fd);
}
} // namespace detail

// In a child: mounts a small tmpfs on folder, runs seed (which writes the old files), breaks the
// file system as asked, then runs check, whose result is the verdict.
inline BrokenFolderResult RunInBrokenFolder(const std::string& folder, BrokenFolder kind,
                                            const std::function<void()>& seed,
                                            const std::function<bool()>& check)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return BrokenFolderResult::Unsupported;
    if (child == 0)
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        seed();
        if (kind == BrokenFolder::Full)
            detail::FillFileSystem(folder);
        else if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(77);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return BrokenFolderResult::Unsupported;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? BrokenFolderResult::Passed
                                                         : BrokenFolderResult::Failed;
}
} // namespace quorvtest
