// Which temporary folder the log and the dump use, tried as another user would attack it: a run
// as root with a user's TMPDIR (sudo -E keeps it), an ordinary user given another user's, and the
// program's folder renamed and its name linked elsewhere while the program runs. Needs root; runs
// that fall back to /tmp get a private one, so the machine's /tmp is never touched.
#include "core/base/log.h"
#include "core/base/temp_folder.h"
#include "core/capture/autodump.h"
#include "core/settings/prefs_memory.h"
#include "core/settings/test_folder.h"
#include "core/settings/unreadable_file.h"
#include "core/run_as.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using quorvtest::MakeDir;
using quorvtest::MakeFile;
using quorvtest::ReadFile;
using quorvtest::TreeFingerprint;

namespace
{
const uid_t kUser = quorvtest::kTestUser;
const uid_t kOther = quorvtest::kForeignUid;

// A live frame handed to the dump as the capture thread does.
void DumpOneFrame(quorvPrefsMemory* memory)
{
    memory->m_autoDump = true;
    PcapUpdateAutoDump(memory);
    const uint8_t frame[60] = {0x42};
    struct pcap_pkthdr header = {};
    header.caplen = header.len = sizeof(frame);
    PcapWriteAutoDump(&header, frame);
}

// A run's start: the log, a line, and the dump at its default path. 0 when all of it went to
// folder (the log's path, its line, the dump path shown and the dump's file), else a bit per miss.
int RunLogAndDump(const std::string& folder)
{
    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "a line of this run");
    auto* memory = new quorvPrefsMemory(nullptr, quorvtest::SettingsFolder("/nonexistent/quorvane"));
    const std::string dumpPath(memory->m_dumpFile.mb_str());
    DumpOneFrame(memory);
    PcapReleaseAutoDump();
    memory->Release();
    LogRelease();
    int missed = 0;
    if (std::string(LogGetFilePath().mb_str()) != folder + "/log.txt")
        missed |= 1;
    if (ReadFile(folder + "/log.txt").find("a line of this run") == std::string::npos)
        missed |= 2;
    if (dumpPath != folder + "/dump.pcap")
        missed |= 4;
    if (ReadFile(folder + "/dump.pcap").size() <= 24)
        missed |= 8;
    return missed;
}

// The name quorvane-<uid> in /tmp taken by someone else before a run of uid: the log and the dump
// go to one fresh private folder beside it, and the log's first line says why and where. 0 when
// all of it holds, else a bit per miss (printed on stderr).
int RunWithTheNameTaken(const std::string& why)
{
    const std::string taken = "/tmp/quorvane-" + std::to_string(geteuid());
    const std::string fresh(quorvGetProgramTempDir().mb_str());
    const std::string notice(quorvGetProgramTempNotice().mb_str());
    int missed = RunLogAndDump(fresh);
    if (fresh.size() != taken.size() + 7 || fresh.compare(0, taken.size() + 1, taken + ".") != 0)
        missed |= 16;
    int beside = 0;
    for (const std::string& name : quorvtest::ListFolder("/tmp"))
        beside += name.compare(0, quorvNameOf(taken).size() + 1, quorvNameOf(taken) + ".") == 0;
    if (beside != 1)
        missed |= 32;
    struct stat st;
    if (lstat(fresh.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != 0700)
        missed |= 64;
    const std::string expected = "The log and the default automatic dump are kept in " + fresh +
                                 ", because " + taken + " " + why + ".";
    const std::vector<std::string> lines = quorvtest::ReadLines(fresh + "/log.txt");
    if (notice != expected || lines.empty() || lines[0].find("WARNING - " + expected) == std::string::npos)
        missed |= 128;
    if (missed)
        fprintf(stderr, "fresh folder %s, %d beside; notice \"%s\", expected \"%s\"; first line \"%s\"\n",
                fresh.c_str(), beside, notice.c_str(), expected.c_str(),
                lines.empty() ? "" : lines[0].c_str());
    return missed;
}

class TempFolderTest : public quorvtest::AsOtherUsersTest
{
};
} // namespace

// Only a temporary folder of the running user's own or a sticky one of root's is used; any other
// is left as it is and /tmp is used instead.
TEST_F(TempFolderTest, OnlyAnOwnOrRootStickyTemporaryFolderIsUsed)
{
    struct Case
    {
        const char* name;
        uid_t runner;
        uid_t owner;
        mode_t mode;
        bool used;
    };
    const Case cases[] = {
        {"root with the user's private TMPDIR", 0, kUser, 0700, false},
        {"root with the user's open TMPDIR", 0, kUser, 0777, false},
        {"root with a sticky TMPDIR of the user's", 0, kUser, 01777, false},
        {"root with a sticky TMPDIR of root's", 0, 0, 01777, true},
        {"a user with another user's open TMPDIR", kUser, kOther, 0777, false},
        {"a user with another user's sticky TMPDIR", kUser, kOther, 01777, false},
        {"a user with a TMPDIR of their own", kUser, kUser, 0700, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvtest::InPrivateTmp(
            [&c]
            {
                // Inside the private /tmp: the machine's is never reached.
                MakeDir("/tmp/case", 0, 0755);
                const std::string tmpdir = "/tmp/case/tmp";
                MakeDir(tmpdir, c.owner, c.mode);
                const std::string before = TreeFingerprint(tmpdir);
                const std::string name = "quorvane-" + std::to_string(c.runner);
                const std::string folder = c.used ? tmpdir + "/" + name : "/tmp/" + name;
                int missed = 0;
                if (c.runner == 0)
                {
                    setenv("TMPDIR", tmpdir.c_str(), 1);
                    missed = RunLogAndDump(folder);
                }
                else
                    missed = quorvtest::RunAs(c.runner, "/nonexistent", tmpdir,
                                              [&folder] { return RunLogAndDump(folder); });
                EXPECT_EQ(missed, 0) << "bits: 1 log path, 2 log line, 4 dump path, 8 dump file; in "
                                     << folder;
                if (!c.used)
                {
                    EXPECT_EQ(TreeFingerprint(tmpdir), before) << "the refused folder changed";
                }
            });
    }
}

// The program's folder renamed while it runs and its name made a link to a folder of root's: the
// log's next lines and a dump opened afterwards go on in the folder held since start, and nothing
// reaches root's folder.
TEST_F(TempFolderTest, RenamedAndLinkedWhileRunningReachesNothing)
{
    quorvtest::ScopedTempDir sandbox;
    const std::string tmpdir = sandbox.File("tmp");
    MakeDir(tmpdir, 0, 01777);
    const std::string target = sandbox.File("root");
    MakeDir(target, 0, 0700);
    MakeFile(target + "/root.txt", "root's own\n", 0, 0600);
    const std::string targetBefore = TreeFingerprint(target);
    const std::string folder = tmpdir + "/quorvane-0";
    const std::string moved = tmpdir + "/moved";

    setenv("TMPDIR", tmpdir.c_str(), 1);
    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "before the rename");
    auto* memory = new quorvPrefsMemory(nullptr, quorvtest::SettingsFolder("/nonexistent/quorvane"));
    EXPECT_EQ(memory->m_dumpFile, wxString(folder + "/dump.pcap")) << "the path shown stays the same";

    ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
    LogMessage(QUORV_LOG_INFO, "after the rename");
    DumpOneFrame(memory);
    const bool dumped = PcapIsAutoDumpOpen();
    PcapReleaseAutoDump();
    memory->Release();
    LogRelease();
    setenv("TMPDIR", sandbox.Path().c_str(), 1);

    EXPECT_EQ(TreeFingerprint(target), targetBefore) << "root's folder changed";
    const std::string log = ReadFile(moved + "/log.txt");
    EXPECT_NE(log.find("before the rename"), std::string::npos) << log;
    EXPECT_NE(log.find("after the rename"), std::string::npos) << log;
    EXPECT_TRUE(dumped);
    EXPECT_GT(ReadFile(moved + "/dump.pcap").size(), 24u) << "header and one frame";
}

// TMPDIR names the user's link to a folder of root's (as root, sudo -E): the walk from "/" meets
// the link, which the user placed, so /tmp is taken; the folder the link leads to stays as it is.
TEST_F(TempFolderTest, ATemporaryFolderThroughTheUsersLinkIsNotUsed)
{
    struct Case
    {
        const char* name;
        // Who owns the folder the link lies in.
        uid_t folderOwner;
        mode_t targetMode;
    };
    const Case cases[] = {
        {"in the user's folder, to a root folder 0755", kUser, 0755},
        {"in the user's folder, to a root folder 0700", kUser, 0700},
        {"in a root folder, to a root folder 0755", 0, 0755},
        {"in a root folder, to a sticky root folder 1777", 0, 01777},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvtest::InPrivateTmp(
            [&c]
            {
                quorvtest::PlantUsersLinkToRootFolder(c.folderOwner, c.targetMode, "tmp");
                const std::string before = TreeFingerprint("/tmp/case");
                setenv("TMPDIR", "/tmp/case/folder/tmp", 1);
                EXPECT_EQ(RunLogAndDump("/tmp/quorvane-0"), 0)
                    << "bits: 1 log path, 2 log line, 4 dump path, 8 dump file";
                EXPECT_EQ(TreeFingerprint("/tmp/case"), before) << "something was made through the link";
            });
    }
}

// A TMPDIR that is not used is named, with why, in the log's first line: the log is then in /tmp,
// where nobody would look for it without a word.
TEST_F(TempFolderTest, ARefusedTemporaryFolderIsNamedInTheLog)
{
    struct Case
    {
        const char* name;
        uid_t runner;
        const char* tmpdir;
        std::string why;
    };
    const std::string user = std::to_string(kUser);
    const Case cases[] = {
        {"root, through the user's link", 0, "/tmp/case/folder/tmp",
         "/tmp/case/folder belongs to uid " + user + ", not to this user (uid 0)"},
        {"the user's own folder open to all", kUser, "/tmp/case/own",
         "/tmp/case/own may be written by other users (mode 0777); `chmod go-w /tmp/case/own` lets "
         "Quorvane use it"},
        {"below a folder others may write into", kUser, "/tmp/case/open/tmp",
         "/tmp/case/open may be written by other users (mode 0777)"},
        {"a file", kUser, "/tmp/case/file", "/tmp/case/file is not a folder"},
        {"a loop of links", kUser, "/tmp/case/loop",
         "/tmp/case/loop cannot be opened: Too many levels of symbolic links"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvtest::InPrivateTmp(
            [&c]
            {
                quorvtest::PlantUsersLinkToRootFolder(kUser, 0755, "tmp");
                MakeDir("/tmp/case/own", kUser, 0777);
                MakeDir("/tmp/case/open", 0, 0777);
                MakeDir("/tmp/case/open/tmp", kUser, 0700);
                MakeFile("/tmp/case/file", "", kUser, 0600);
                quorvtest::MakeLink("loop2", "/tmp/case/loop", 0);
                quorvtest::MakeLink("loop", "/tmp/case/loop2", 0);
                auto run = [&c]
                {
                    const std::string folder = "/tmp/quorvane-" + std::to_string(geteuid());
                    const std::string notice(quorvGetProgramTempNotice().mb_str());
                    int missed = RunLogAndDump(folder);
                    const std::string expected = "The temporary folder " + std::string(c.tmpdir) +
                                                 " is not used, because " + c.why + ".";
                    const std::vector<std::string> lines = quorvtest::ReadLines(folder + "/log.txt");
                    if (notice != expected || lines.empty() ||
                        lines[0].find("WARNING - " + expected) == std::string::npos)
                    {
                        fprintf(stderr, "notice \"%s\", expected \"%s\"; first line \"%s\"\n", notice.c_str(),
                                expected.c_str(), lines.empty() ? "" : lines[0].c_str());
                        missed |= 16;
                    }
                    return missed;
                };
                int missed = 0;
                if (c.runner == 0)
                {
                    setenv("TMPDIR", c.tmpdir, 1);
                    missed = run();
                }
                else
                    missed = quorvtest::RunAs(c.runner, "/nonexistent", c.tmpdir, run);
                EXPECT_EQ(missed, 0) << "bits: 1 log path, 2 log line, 4 dump path, 8 dump file, 16 notice";
            });
    }
}

// Another user took the program's folder name in /tmp first: the log and the dump go to a fresh
// folder beside it, the log says why and where, and nothing is written through the taken name.
TEST_F(TempFolderTest, ATakenNameGivesAFreshFolderBesideIt)
{
    struct Case
    {
        const char* name;
        uid_t runner;
        uid_t taker;
        // Places the name (and what it leads to under /tmp/theirs).
        std::function<void(const std::string& taken, uid_t taker)> plant;
        // The refusal after the taken name.
        std::string why;
    };
    const std::string notMine = ", not to this user (uid 0)";
    const Case cases[] = {
        {"another user's folder", 0, kUser,
         [](const std::string& taken, uid_t taker) { MakeDir(taken, taker, 0777); },
         "belongs to uid " + std::to_string(kUser) + notMine},
        {"another user's link to a root folder", 0, kUser,
         [](const std::string& taken, uid_t taker)
         {
             MakeDir("/tmp/theirs", 0, 0700);
             quorvtest::MakeLink("/tmp/theirs", taken, taker);
         },
         "is a link that belongs to uid " + std::to_string(kUser) + notMine},
        {"another user's FIFO", 0, kUser,
         [](const std::string& taken, uid_t taker)
         {
             ASSERT_EQ(mkfifo(taken.c_str(), 0666), 0);
             ASSERT_EQ(lchown(taken.c_str(), taker, taker), 0);
         },
         "is a FIFO"},
        {"another user's file", 0, kUser,
         [](const std::string& taken, uid_t taker) { MakeFile(taken, "theirs\n", taker, 0666); },
         "is a file"},
        {"another user's socket", 0, kUser,
         [](const std::string& taken, uid_t taker)
         {
             const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             ASSERT_GE(listener, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             snprintf(address.sun_path, sizeof(address.sun_path), "%s", taken.c_str());
             ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
             close(listener);
             ASSERT_EQ(lchown(taken.c_str(), taker, taker), 0);
         },
         "is a socket"},
        {"root's folder, run by a user", kUser, 0,
         [](const std::string& taken, uid_t taker) { MakeDir(taken, taker, 0755); },
         "belongs to uid 0, not to this user (uid " + std::to_string(kUser) + ")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvtest::InPrivateTmp(
            [&c]
            {
                const std::string taken = "/tmp/quorvane-" + std::to_string(c.runner);
                c.plant(taken, c.taker);
                const std::string before = TreeFingerprint(taken);
                const std::string theirs = TreeFingerprint("/tmp/theirs");
                const int missed = c.runner == 0
                                       ? RunWithTheNameTaken(c.why)
                                       : quorvtest::RunAs(c.runner, "/nonexistent", "/tmp",
                                                          [&c] { return RunWithTheNameTaken(c.why); });
                EXPECT_EQ(missed, 0) << "bits: 1 log path, 2 log line, 4 dump path, 8 dump file, 16 fresh "
                                        "name, 32 one folder beside, 64 private, 128 notice";
                EXPECT_EQ(TreeFingerprint(taken), before) << "the taken name changed";
                EXPECT_EQ(TreeFingerprint("/tmp/theirs"), theirs) << "written through the taken name";
            });
    }
}
