#include "core/base/log.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using quorvtest::ReadFile;
using quorvtest::ReadLines;
using quorvtest::ScopedTempDir;

TEST(Log, LineFormatAndLevels)
{
    ScopedTempDir tmp;
    LogInit(QUORV_LOG_INFO, "log.txt");
    std::string path = tmp.File(quorvtest::ProgramTempName() + "/log.txt");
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
    EXPECT_NE(stat(tmp.File(quorvtest::ProgramTempName() + "/log.txt").c_str(), &st), 0);
    LogMessage(QUORV_LOG_INFO, "second run");
    auto lines = ReadLines(tmp.File(quorvtest::ProgramTempName() + "/log.txt"));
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
    auto lines = ReadLines(tmp.File(quorvtest::ProgramTempName() + "/log.txt"));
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
    const size_t released = ReadLines(tmp.File(quorvtest::ProgramTempName() + "/log.txt")).size();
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
    EXPECT_EQ(ReadLines(tmp.File(quorvtest::ProgramTempName() + "/log.txt")).size(), released)
        << "a line was written after release";
}

TEST(Log, PlantedLinksAreNotFollowed)
{
    ScopedTempDir tmp;
    std::string victim = tmp.File("victim.txt");
    quorvtest::WriteFile(victim, "precious\n");

    // A link in place of the log file: LogInit removes the link itself; a link planted after
    // LogInit is refused when the line is written.
    mkdir(tmp.File(quorvtest::ProgramTempName()).c_str(), 0777);
    ASSERT_EQ(symlink(victim.c_str(), tmp.File(quorvtest::ProgramTempName() + "/log.txt").c_str()), 0);
    LogInit(QUORV_LOG_INFO, "log.txt");
    ASSERT_EQ(symlink(victim.c_str(), tmp.File(quorvtest::ProgramTempName() + "/log.txt").c_str()), 0);
    LogMessage(QUORV_LOG_INFO, "must not reach the victim");
    EXPECT_EQ(ReadFile(victim), "precious\n");
    LogRelease();

    // A link in place of the folder, to one others may read: nothing reaches it, the log is kept
    // in a fresh folder beside the name.
    ScopedTempDir tmp2;
    std::string elsewhere = tmp2.File("elsewhere");
    mkdir(elsewhere.c_str(), 0777);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0777), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), tmp2.File(quorvtest::ProgramTempName()).c_str()), 0);
    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "nothing");
    EXPECT_EQ(quorvtest::ListFolder(elsewhere), std::vector<std::string>());
    const std::string kept(LogGetFilePath().mb_str());
    EXPECT_EQ(kept.compare(0, tmp2.File(quorvtest::ProgramTempName() + ".").size(),
                           tmp2.File(quorvtest::ProgramTempName() + ".")),
              0)
        << kept;
    EXPECT_NE(ReadFile(kept).find("nothing"), std::string::npos);
    LogRelease();
}

TEST(Log, FolderOwnedByAnotherUserIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    ScopedTempDir tmp;
    std::string folder = tmp.File(quorvtest::ProgramTempName());
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "nothing");
    struct stat st;
    EXPECT_NE(stat((folder + "/log.txt").c_str(), &st), 0);
    LogRelease();
}

// Under umask 000 a folder made with 0777 lets any local user put names into it.
TEST(Log, FolderIsTheOwnersAloneUnderAnOpenUmask)
{
    // A fresh folder, and one an older version made open to everybody.
    for (const bool existing : {false, true})
    {
        SCOPED_TRACE(existing ? "existing 0777 folder" : "fresh folder");
        ScopedTempDir tmp;
        const mode_t saved = umask(0);
        if (existing)
        {
            ASSERT_EQ(mkdir(tmp.File(quorvtest::ProgramTempName()).c_str(), 0777), 0);
        }
        LogInit(QUORV_LOG_INFO, "log.txt");
        umask(saved);
        struct stat st;
        ASSERT_EQ(lstat(tmp.File(quorvtest::ProgramTempName()).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        LogRelease();
    }
}

// Something planted at the log's path after LogInit: the line is dropped at once, nothing reaches
// the planted file, and the next line after the plant is gone lands in a fresh log.
TEST(Log, OnlyOurOwnRegularFileIsWritten)
{
    ScopedTempDir tmp;
    LogInit(QUORV_LOG_INFO, "log.txt");
    const std::string path = tmp.File(quorvtest::ProgramTempName() + "/log.txt");
    const std::string victim = tmp.File("victim.txt");

    struct Case
    {
        const char* name;
        std::function<void()> plant;
        // What the planted file received, read back after the line.
        std::function<std::string()> received;
    };
    int reader = -1;
    const Case cases[] = {
        {"FIFO nobody reads", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); },
         [] { return std::string(); }},
        {"FIFO with a reader",
         [&]
         {
             ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
             reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         },
         [&]
         {
             char bytes[256];
             const ssize_t got = read(reader, bytes, sizeof(bytes));
             return got > 0 ? std::string(bytes, size_t(got)) : std::string();
         }},
        {"hard link to another file",
         [&]
         {
             quorvtest::WriteFile(victim, "precious\n");
             ASSERT_EQ(link(victim.c_str(), path.c_str()), 0);
         },
         [&] { return ReadFile(victim) == "precious\n" ? std::string() : ReadFile(victim); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.plant();
        std::atomic<bool> written{false};
        std::thread writer(
            [&]
            {
                LogMessage(QUORV_LOG_ERROR, "must not reach the plant");
                written = true;
            });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!written && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const bool blocked = !written;
        if (blocked)
        {
            // Opening the read end releases the writer's open, so the test can end.
            const int release = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            writer.join();
            if (release >= 0)
                close(release);
        }
        else
            writer.join();
        EXPECT_FALSE(blocked) << "the line was not written within 5 s: the log waited at the planted file";
        EXPECT_EQ(c.received(), "");
        if (reader >= 0)
            close(reader);
        reader = -1;
        unlink(path.c_str());

        LogMessage(QUORV_LOG_INFO, "after the plant");
        const auto lines = ReadLines(path);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("after the plant"), std::string::npos);
        unlink(path.c_str());
    }
    LogRelease();
}
