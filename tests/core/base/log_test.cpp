#include "core/base/log.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sys/stat.h>
#include <thread>

using quorvtest::ReadFile;
using quorvtest::ReadLines;
using quorvtest::ScopedTempDir;

TEST(Log, LineFormatAndLevels)
{
    ScopedTempDir tmp;
    LogInit(QUORV_LOG_INFO, "log.txt");
    std::string path = tmp.File("quorvane/log.txt");
    EXPECT_EQ(LogGetFilePath(), wxString(path));

    LogMessage(QUORV_LOG_VERBOSE, "below the minimum");
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0) << "a line below INFO must not create the file";

    LogMessage(QUORV_LOG_INFO, "text");
    LogMessage(9, "%s", "odd level");
    LogMessage(QUORV_LOG_ERROR, "%s", "100% literal %s %n");
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}, INFO - text$)")))
        << lines[0];
    EXPECT_TRUE(std::regex_search(lines[1], std::regex(", UNKNOWN - odd level$"))) << lines[1];
    EXPECT_TRUE(std::regex_search(lines[2], std::regex(", ERROR - 100% literal %s %n$"))) << lines[2];
    LogRelease();
}

TEST(Log, LevelTexts)
{
    const char* texts[] = {"DEBUG", "VERBOSE", "INFO", "WARNING", "ERROR", "CRITICAL"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(LogLevelToText(i), wxString(texts[i]));
    EXPECT_EQ(LogLevelToText(6), "UNKNOWN");
    EXPECT_EQ(LogLevelToText(-1), "UNKNOWN");
}

TEST(Log, SecondInitEmptiesTheFileAndSeparatorIsNormalised)
{
    ScopedTempDir tmp;
    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "first run");
    wxString first = LogGetFilePath();
    // A temporary folder given with a trailing separator leads to the same file.
    setenv("TMPDIR", (tmp.Path() + "/").c_str(), 1);
    LogInit(QUORV_LOG_INFO, "log.txt");
    EXPECT_EQ(LogGetFilePath(), first);
    struct stat st;
    EXPECT_NE(stat(tmp.File("quorvane/log.txt").c_str(), &st), 0);
    LogMessage(QUORV_LOG_INFO, "second run");
    auto lines = ReadLines(tmp.File("quorvane/log.txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("second run"), std::string::npos);
    LogRelease();
}

TEST(Log, ConcurrentWritersGiveWholeLines)
{
    ScopedTempDir tmp;
    LogInit(QUORV_LOG_INFO, "log.txt");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 500; ++i)
                    LogMessage(QUORV_LOG_INFO, "thread %d line %d end", t, i);
            });
    for (auto& t : threads)
        t.join();
    auto lines = ReadLines(tmp.File("quorvane/log.txt"));
    ASSERT_EQ(lines.size(), 4000u);
    std::regex whole(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}, INFO - thread \d line \d+ end$)");
    for (const auto& line : lines)
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
    LogRelease();
}

// A capture thread can still log for a moment after the frame's shut-down released the log: it
// must find a valid mutex (the sanitizer reports a freed one) and write nothing once released.
TEST(Log, ThreadsStillLoggingWhileTheLogIsReleased)
{
    ScopedTempDir tmp;
    LogInit(QUORV_LOG_INFO, "log.txt");
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                ++started;
                for (int i = 0; i < 200000 && !stop; ++i)
                    LogMessage(QUORV_LOG_INFO, "late line %d", i);
                ++ended;
            });
    while (started < 4)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LogRelease();
    const size_t released = ReadLines(tmp.File("quorvane/log.txt")).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    // A freed mutex can leave the writers blocked for good; they cannot be joined then.
    for (int i = 0; i < 10000 && ended < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended < 4)
    {
        fprintf(stderr, "writers still blocked in the log 10 s after its release\n");
        abort();
    }
    for (auto& t : threads)
        t.join();
    EXPECT_GT(released, 0u);
    EXPECT_EQ(ReadLines(tmp.File("quorvane/log.txt")).size(), released) << "a line was written after release";
}

TEST(Log, PlantedLinksAreNotFollowed)
{
    ScopedTempDir tmp;
    std::string victim = tmp.File("victim.txt");
    quorvtest::WriteFile(victim, "precious\n");

    // A link in place of the log file: LogInit removes the link itself; a link planted after
    // LogInit is refused when the line is written.
    mkdir(tmp.File("quorvane").c_str(), 0777);
    ASSERT_EQ(symlink(victim.c_str(), tmp.File("quorvane/log.txt").c_str()), 0);
    LogInit(QUORV_LOG_INFO, "log.txt");
    ASSERT_EQ(symlink(victim.c_str(), tmp.File("quorvane/log.txt").c_str()), 0);
    LogMessage(QUORV_LOG_INFO, "must not reach the victim");
    EXPECT_EQ(ReadFile(victim), "precious\n");
    LogRelease();

    // A link in place of the folder: the log writes nothing at all.
    ScopedTempDir tmp2;
    std::string elsewhere = tmp2.File("elsewhere");
    mkdir(elsewhere.c_str(), 0777);
    ASSERT_EQ(symlink(elsewhere.c_str(), tmp2.File("quorvane").c_str()), 0);
    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "nothing");
    struct stat st;
    EXPECT_NE(stat((elsewhere + "/log.txt").c_str(), &st), 0);
    EXPECT_TRUE(LogGetFilePath().empty());
    LogRelease();
}

TEST(Log, FolderOwnedByAnotherUserIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    ScopedTempDir tmp;
    std::string folder = tmp.File("quorvane");
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "nothing");
    struct stat st;
    EXPECT_NE(stat((folder + "/log.txt").c_str(), &st), 0);
    LogRelease();
}
