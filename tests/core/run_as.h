// Acting as other users, for tests run as root: a forked child that drops to a test uid, and
// folders, files and links made for a given owner.
#pragma once

#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvtest
{
// The user a test runs the program as; no account on a test machine has it.
constexpr uid_t kTestUser = 65534;
// The exit code of a child that could not become the user.
constexpr int kNotDropped = 100;

inline void MakeDir(const std::string& path, uid_t owner, mode_t mode)
{
    ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

inline void MakeFile(const std::string& path, const std::string& text, uid_t owner, mode_t mode)
{
    WriteFile(path, text);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A link made by owner (lchown: the link itself is theirs).
inline void MakeLink(const std::string& target, const std::string& path, uid_t owner)
{
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
}

// A test that acts as other users: skipped unless run as root.
class AsOtherUsersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as other users";
    }
};

// Runs body in a child process as uid (group the same number), with HOME and TMPDIR set and umask
// 000; the child's exit code, or -1 when it did not exit. The child only _exits: no destructor or
// leak check of the parent's objects runs twice. The child reads nothing of the test program's
// folders after the fork (a clone may lie in a folder only its owner can enter).
inline int RunAs(uid_t uid, const std::string& home, const std::string& tmp, const std::function<int()>& body)
{
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        int code = kNotDropped;
        if (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0 &&
            geteuid() == uid)
        {
            setenv("HOME", home.c_str(), 1);
            setenv("TMPDIR", tmp.c_str(), 1);
            umask(0);
            code = body();
        }
        fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The exit code of RunWithPrivateTmp's child when it could not make its /tmp.
constexpr int kNoPrivateTmp = 77;

// Runs body in a forked child, still root, whose /tmp is an empty folder of its own (a tmpfs in a
// mount namespace of its own): what falls back to /tmp never touches the machine's. The child's
// exit code: 0 when body added no failure (its failures are printed by the child), 1 otherwise,
// kNoPrivateTmp when the folder could not be made; -1 when it did not exit.
inline int RunWithPrivateTmp(const std::function<void()>& body)
{
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777,size=16m") != 0)
            _exit(kNoPrivateTmp);
        // The test program's TMPDIR lay in the /tmp now covered.
        setenv("TMPDIR", "/tmp", 1);
        // Only the failures body adds count: the child inherits those of the cases before it.
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int before = result->total_part_count();
        body();
        bool failed = false;
        for (int i = before; i < result->total_part_count(); ++i)
            failed = failed || result->GetTestPartResult(i).failed();
        fflush(nullptr);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// RunWithPrivateTmp, failing the test when body failed or the folder could not be made.
inline void InPrivateTmp(const std::function<void()>& body)
{
    const int result = RunWithPrivateTmp(body);
    ASSERT_NE(result, kNoPrivateTmp) << "no private /tmp could be made";
    EXPECT_EQ(result, 0);
}

// In a private /tmp: /tmp/case/root, a folder of root's (mode, holding root.txt), and the test
// user's link to it at /tmp/case/folder/name, in a folder of folderOwner's.
inline void PlantUsersLinkToRootFolder(uid_t folderOwner, mode_t mode, const std::string& name)
{
    MakeDir("/tmp/case", 0, 0755);
    MakeDir("/tmp/case/root", 0, mode);
    MakeFile("/tmp/case/root/root.txt", "root's own\n", 0, 0600);
    MakeDir("/tmp/case/folder", folderOwner, 0755);
    MakeLink("/tmp/case/root", "/tmp/case/folder/" + name, kTestUser);
}
} // namespace quorvtest
