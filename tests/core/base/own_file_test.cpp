#include "core/base/own_file.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using quorvtest::ScopedTempDir;

// What stands at a name, opened as the log, the dump and the settings open their files (no link
// followed, never waiting), judged by the one check.
TEST(OwnFile, OnlyARegularFileOfTheUsersWithOneNamePasses)
{
    ScopedTempDir tmp;
    const std::string path = tmp.File("file");
    struct Case
    {
        const char* name;
        std::function<void()> make;
        // Applied to what was opened: a file as another user would have it.
        uid_t owner;
        std::string refusal;
    };
    const uid_t self = geteuid();
    const uid_t other = self == 65534 ? 65533 : 65534;
    const Case cases[] = {
        {"regular file of the user's", [&] { quorvtest::WriteFile(path, "text"); }, self, ""},
        {"empty file made by the open", [] {}, self, ""},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, self, "not a regular file"},
        {"folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, self, "not a regular file"},
        {"second name of another file",
         [&]
         {
             quorvtest::WriteFile(tmp.File("other"), "text");
             ASSERT_EQ(link(tmp.File("other").c_str(), path.c_str()), 0);
         },
         self, "it has 2 names (hard links)"},
        {"file of another user", [&] { quorvtest::WriteFile(path, "text"); }, other,
         "owned by uid " + std::to_string(other) + ", not by this user"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make();
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        close(fd);
        st.st_uid = c.owner;
        EXPECT_EQ(quorvOwnFileRefusal(st), c.refusal);
        rmdir(path.c_str());
        unlink(path.c_str());
        unlink(tmp.File("other").c_str());
    }
}
