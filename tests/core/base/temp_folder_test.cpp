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

#include <pcap/pcap.h>
#include <sys/stat.h>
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
        const int result = quorvtest::RunWithPrivateTmp(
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
        ASSERT_NE(result, quorvtest::kNoPrivateTmp) << "no private /tmp could be made";
        EXPECT_EQ(result, 0);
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
