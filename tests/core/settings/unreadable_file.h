// Settings files that are there but cannot be read, for the tests of the reader and the parts:
// no permission, a folder, a FIFO, a link to a device that never ends, a file past the size
// bound, and a file of another user (which a part does not read). Reading each must end at once
// and leave the thing as it is.
#pragma once

#include "test_util.h"

#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvtest
{
// Takes the calling thread's rights to pass over file permissions out of its effective set while
// the object lives, so that a mode-000 file cannot be opened even by root. Capabilities belong to
// the thread: other threads keep theirs.
class ScopedNoPermissionOverride
{
public:
    ScopedNoPermissionOverride()
    {
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_ok = syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~ScopedNoPermissionOverride()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    ScopedNoPermissionOverride(const ScopedNoPermissionOverride&) = delete;
    ScopedNoPermissionOverride& operator=(const ScopedNoPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

enum class UnreadableKind
{
    NoPermission,
    Folder,
    Fifo,
    EndlessDevice,
    TooLarge,
    ForeignOwner,
};

// A user id that no account on a test machine has.
constexpr uid_t kForeignUid = 54321;

inline const char* UnreadableKindName(UnreadableKind kind)
{
    switch (kind)
    {
    case UnreadableKind::NoPermission:
        return "mode 000";
    case UnreadableKind::Folder:
        return "a folder";
    case UnreadableKind::Fifo:
        return "a FIFO";
    case UnreadableKind::EndlessDevice:
        return "a link to /dev/zero";
    case UnreadableKind::TooLarge:
        return "past the size bound";
    case UnreadableKind::ForeignOwner:
        return "another user's";
    }
    return "?";
}

// Puts the kind at path. content is what a mode-000 file and another user's file hold; a file past
// the bound holds tooLargeBytes bytes. Another user's file needs root (chown).
inline bool MakeUnreadable(const std::string& path, UnreadableKind kind, const std::string& content,
                           size_t tooLargeBytes)
{
    switch (kind)
    {
    case UnreadableKind::NoPermission:
        WriteFile(path, content);
        return chmod(path.c_str(), 0) == 0;
    case UnreadableKind::Folder:
        return mkdir(path.c_str(), 0700) == 0;
    case UnreadableKind::Fifo:
        return mkfifo(path.c_str(), 0600) == 0;
    case UnreadableKind::EndlessDevice:
        return symlink("/dev/zero", path.c_str()) == 0;
    case UnreadableKind::TooLarge:
        WriteFile(path, std::string(tooLargeBytes, '1'));
        return true;
    case UnreadableKind::ForeignOwner:
        WriteFile(path, content);
        return chown(path.c_str(), kForeignUid, kForeignUid) == 0;
    }
    return false;
}

// What is at path, seen without following a link: type, permissions, owner, modification time,
// size, link target and content.
inline std::string Fingerprint(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    std::string print = std::to_string(st.st_mode) + ":" + std::to_string(st.st_uid) + ":" +
                        std::to_string(st.st_gid) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size) + ":";
    if (S_ISLNK(st.st_mode))
    {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof(target));
        return print + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // A hash keeps a failure's message short for a file past the bound.
    return S_ISREG(st.st_mode) ? print + std::to_string(std::hash<std::string>{}(ReadFile(path))) : print;
}

// Fingerprint of path and, for a folder (not followed when it is a link), of everything below it,
// one line per name: a listing that shows any name, owner, mode or content that changed.
inline std::string TreeFingerprint(const std::string& path)
{
    std::string print = path + " " + Fingerprint(path) + "\n";
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        for (const std::string& name : ListFolder(path))
            print += TreeFingerprint(path + "/" + name);
    return print;
}

// Runs work in a thread of its own and waits for it until the deadline. A reader that opens a
// FIFO blocking would wait for a writer forever: on time-out the FIFO at fifoPath, if any, gets
// one that closes at once, and a thread still busy after that (reading a device that never ends)
// ends the test program, since nothing can stop it. False when the deadline passed.
inline bool FinishesWithin(const std::function<void()>& work, int milliseconds, const std::string& fifoPath)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker(
        [&]
        {
            work();
            done.set_value();
        });
    const bool inTime =
        finished.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready;
    if (!inTime)
    {
        if (!fifoPath.empty())
        {
            int fd = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
        }
        if (finished.wait_for(std::chrono::milliseconds(milliseconds)) != std::future_status::ready)
        {
            fprintf(stderr, "the reader was still busy %d ms after its deadline; ending the tests\n",
                    milliseconds);
            fflush(stderr);
            _exit(1);
        }
    }
    worker.join();
    return inTime;
}
} // namespace quorvtest
