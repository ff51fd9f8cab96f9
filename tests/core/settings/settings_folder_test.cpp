// Whose settings folder is used, tried as another user would attack it: as an ordinary user under
// an open umask, as root run with a user's home (sudo -E), and two users on one temporary folder.
// An ordinary user is a forked child that drops to a test uid; the parent, root, makes the
// folders of the "other" user and checks the disk afterwards.
#include "core/base/log.h"
#include "core/capture/autodump.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_keys.h"
#include "core/settings/prefs_memory.h"
#include "core/settings/test_folder.h"
#include "core/settings/unreadable_file.h"
#include "core/run_as.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

using quorvtest::kNotDropped;
using quorvtest::MakeDir;
using quorvtest::MakeFile;
using quorvtest::MakeLink;
using quorvtest::ReadFile;
using quorvtest::RunAs;
using quorvtest::ScopedTempDir;
using quorvtest::TreeFingerprint;
using quorvtest::WriteFile;

namespace
{
// The user the program runs as, and another one; no account on a test machine has either.
const uid_t kUser = quorvtest::kTestUser;
const uid_t kOther = quorvtest::kForeignUid;

const uint8_t kKey[32] = {0xAB, 0xCD, 0x01};
// A key line of keys.txt, and what a run writes for the key (5, 7) it adds.
const std::string kKeyLine = "0; 9; abcd01" + std::string(58, '0') + "\n";
const std::string kWrittenLine = "5; 7; abcd01" + std::string(58, '0') + "\n";

// Bits of a child's exit code.
const int kReadKey = 1;
const int kNotice = 2;

struct Owned
{
    uid_t uid;
    mode_t mode;
};

Owned StatOf(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return {static_cast<uid_t>(-1), 0};
    return {st.st_uid, st.st_mode & 07777};
}

// A per-user folder with its preferences folder (both of mode) and a keys.txt holding the key
// (0, 9), all the owner's.
void MakeSettingsFolder(const std::string& path, uid_t owner, mode_t mode)
{
    MakeDir(path, owner, mode);
    MakeDir(path + "/preferences", owner, mode);
    MakeFile(path + "/preferences/keys.txt", kKeyLine, owner, 0600);
}

// What a run of the program does with its settings: start, note whether the key (0, 9) was read
// and whether the user is told settings are not kept, add the key (5, 7), exit.
int RunProgram()
{
    LogInit(QUORV_LOG_INFO, "log.txt");
    wxMutex lock(wxMUTEX_RECURSIVE);
    CreatePreferences(&lock, 1);
    int result = 0;
    if (GetPreferences()->GetKeyList()->FindKey(0, 9))
        result |= kReadKey;
    if (!GetPreferences()->GetSettingsNotice().empty())
        result |= kNotice;
    GetPreferences()->GetKeyList()->AddKey(5, 7, kKey);
    ReleasePreferences();
    LogRelease();
    return result;
}

// The per-user folder's name in a home: "." and the program's name.
std::string UserFolderName()
{
    return std::string(wxFileName(wxStandardPaths::Get().GetUserLocalDataDir()).GetFullName().mb_str());
}

// Every name below path (not following links) that uid 0 owns.
std::vector<std::string> RootOwned(const std::string& path)
{
    std::vector<std::string> found;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return found;
    if (st.st_uid == 0)
        found.push_back(path);
    if (S_ISDIR(st.st_mode))
        for (const std::string& name : quorvtest::ListFolder(path))
            for (const std::string& below : RootOwned(path + "/" + name))
                found.push_back(below);
    return found;
}

// Whether any regular file below path (not following links) holds text.
bool AnyFileHolds(const std::string& path, const std::string& text)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return ReadFile(path).find(text) != std::string::npos;
    if (S_ISDIR(st.st_mode))
        for (const std::string& name : quorvtest::ListFolder(path))
            if (AnyFileHolds(path + "/" + name, text))
                return true;
    return false;
}

// The log lines that name something below path.
std::string LinesAbout(const std::string& log, const std::string& path)
{
    std::string found;
    for (size_t start = 0; start < log.size();)
    {
        const size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        if (line.find(path + "/") != std::string::npos)
            found += line + "\n";
        start = end + 1;
    }
    return found;
}

class SettingsFolderTest : public quorvtest::AsOtherUsersTest
{
protected:
    void SetUp() override
    {
        AsOtherUsersTest::SetUp();
        if (IsSkipped())
            return;
        // The other users must reach their folders, and the test's own temporary folder may lie
        // in one only its owner can enter: these folders live in /tmp itself.
        const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("TMPDIR", "/tmp", 1);
        m_tmp.reset(new ScopedTempDir(false));
        setenv("TMPDIR", saved.c_str(), 1);
        ASSERT_FALSE(m_tmp->Path().empty());
        // Everybody may pass through to the folders of their own below.
        ASSERT_EQ(chmod(m_tmp->Path().c_str(), 0755), 0);
        m_app = UserFolderName();
        ASSERT_FALSE(m_app.empty());
    }

    std::unique_ptr<ScopedTempDir> m_tmp;
    std::string m_app;
};
} // namespace

// As an ordinary user under umask 000: what is read, what is written, what is logged, and that a
// folder of another user is left exactly as it was.
TEST_F(SettingsFolderTest, OnlyTheUsersOwnFolderIsUsed)
{
    struct Case
    {
        const char* name;
        mode_t homeMode;
        // Makes the case in the home; returns the folder of another user that must stay as it
        // is, or "".
        std::function<std::string(const std::string& home, const std::string& base)> plant;
        bool readKey;
        // Where keys.txt is written, relative to the home; "" when nothing may be written.
        std::string written;
        bool notice;
        std::vector<std::string> logged;
    };
    const std::string app = m_app;
    const Case cases[] = {
        {"fresh",
         0755,
         [](const std::string&, const std::string&) { return std::string(); },
         false,
         app + "/preferences",
         false,
         {}},
        {"own folders 0777 are narrowed",
         0755,
         [app](const std::string& home, const std::string&)
         {
             MakeSettingsFolder(home + "/" + app, kUser, 0777);
             return std::string();
         },
         true,
         app + "/preferences",
         false,
         {"narrowed to 0700"}},
        {"another user made the folder first in a home open to all",
         0777,
         [app](const std::string& home, const std::string&)
         {
             MakeSettingsFolder(home + "/" + app, kOther, 0777);
             return home + "/" + app;
         },
         false,
         "",
         true,
         // A home anybody may add names to is refused before its folders are looked at, with the
         // command that mends it.
         {"is not used", "/home may be written by other users (mode 0777); `chmod go-w ",
          "/home` lets Quorvane use it"}},
        {"a link to another user's folder",
         0755,
         [app](const std::string& home, const std::string& base)
         {
             MakeSettingsFolder(base + "/theirs", kOther, 0777);
             MakeLink(base + "/theirs", home + "/" + app, kUser);
             return base + "/theirs";
         },
         false,
         "",
         true,
         {"is not used", "belongs to uid " + std::to_string(kOther)}},
        {"another user's preferences in an own open folder",
         0755,
         [app](const std::string& home, const std::string&)
         {
             MakeDir(home + "/" + app, kUser, 0777);
             MakeDir(home + "/" + app + "/preferences", kOther, 0777);
             MakeFile(home + "/" + app + "/preferences/keys.txt", kKeyLine, kOther, 0644);
             return home + "/" + app + "/preferences";
         },
         false,
         "",
         true,
         {"narrowed to 0700", "is not used"}},
        // A name the user did not place is not followed, even to a folder of theirs.
        {"a link of another user's to an own folder",
         0755,
         [app](const std::string& home, const std::string& base)
         {
             MakeSettingsFolder(base + "/mine", kUser, 0700);
             MakeLink(base + "/mine", home + "/" + app, kOther);
             return base + "/mine";
         },
         false,
         "",
         true,
         {"is not used", "is a link that belongs to uid " + std::to_string(kOther)}},
        // What a link leads to is never changed: open to others, it is not used.
        {"a link to an own folder others may write into",
         0755,
         [app](const std::string& home, const std::string& base)
         {
             MakeSettingsFolder(base + "/open", kUser, 0777);
             MakeLink(base + "/open", home + "/" + app, kUser);
             return base + "/open";
         },
         false,
         "",
         true,
         {"is not used", "leads through a link to a folder other users may write into (mode 0777)"}},
        {"a link to an own folder elsewhere",
         0755,
         [app](const std::string& home, const std::string& base)
         {
             MakeSettingsFolder(base + "/dotfiles", kUser, 0700);
             MakeLink(base + "/dotfiles", home + "/" + app, kUser);
             return std::string();
         },
         true,
         "../dotfiles/preferences",
         false,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string base = m_tmp->File(std::to_string(&c - cases));
        MakeDir(base, 0, 0755);
        const std::string home = base + "/home";
        const std::string tmp = base + "/tmp";
        MakeDir(home, kUser, c.homeMode);
        MakeDir(tmp, kUser, 0700);
        const std::string foreign = c.plant(home, base);
        const std::string before = foreign.empty() ? "" : TreeFingerprint(foreign);

        const int result = RunAs(kUser, home, tmp, RunProgram);
        ASSERT_GE(result, 0);
        ASSERT_NE(result, kNotDropped);

        EXPECT_EQ((result & kReadKey) != 0, c.readKey) << "read the key";
        EXPECT_EQ((result & kNotice) != 0, c.notice) << "told settings are not kept";
        const std::string log = ReadFile(tmp + "/quorvane-" + std::to_string(kUser) + "/log.txt");
        for (const std::string& line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
        // Only lines about the case's own folders count: the child may not be able to enter the
        // test program's folder (a clone in a folder only its owner can enter), whose OUI list
        // it then cannot read.
        if (c.logged.empty())
        {
            EXPECT_EQ(LinesAbout(log, base), "") << log;
        }
        if (!foreign.empty())
        {
            EXPECT_EQ(TreeFingerprint(foreign), before) << "the other user's folder changed";
        }
        if (!c.written.empty())
        {
            const std::string folder = home + "/" + c.written;
            const std::string keys = ReadFile(folder + "/keys.txt");
            EXPECT_NE(keys.find(kWrittenLine), std::string::npos) << keys;
            EXPECT_EQ(keys.find(kKeyLine) != std::string::npos, c.readKey) << keys;
            for (const std::string& path : {folder, folder + "/..", folder + "/keys.txt"})
            {
                const Owned owned = StatOf(path);
                EXPECT_EQ(owned.uid, kUser) << path;
                EXPECT_EQ(owned.mode, path == folder + "/keys.txt" ? 0600u : 0700u) << path;
            }
            EXPECT_EQ(quorvtest::ListFolder(folder).size(), 7u) << "every settings file, nothing else";
        }
        else
            EXPECT_FALSE(AnyFileHolds(base, kWrittenLine)) << "settings were written";
    }
}

// Run as root with a user's home (sudo -E), after the user planted links to root's files and a
// root file as the dump: root's files stay as they are, no secret of root's lands where the user
// can read it, and root leaves nothing of its own in the user's home. The user is told how to keep
// settings.
TEST_F(SettingsFolderTest, RootWithTheUsersHomeReachesNothingOutsideItsOwn)
{
    const std::string secretKey = "1; 1; " + std::string(64, 'e') + "\n";
    const std::string rootLayout = "root's own layout\n";
    const std::string rootDumpText = "root's file, 24 bytes.\n";
    struct Case
    {
        const char* name;
        std::function<void(const std::string& prefs, const std::string& rootDir)> plant;
        bool dumpOn;
    };
    const Case cases[] = {
        {"preferences/ a link to a root folder",
         [](const std::string& prefs, const std::string& rootDir) { MakeLink(rootDir, prefs, kUser); },
         false},
        {"keys.txt a link to a root-only file",
         [](const std::string& prefs, const std::string& rootDir)
         {
             MakeDir(prefs, kUser, 0700);
             MakeLink(rootDir + "/secret.txt", prefs + "/keys.txt", kUser);
         },
         false},
        {"memory.tvx names a root file as the dump",
         [](const std::string& prefs, const std::string& rootDir)
         {
             MakeDir(prefs, kUser, 0700);
             MakeFile(prefs + "/memory.tvx", "0, 16, 100000, 900\n1, " + rootDir + "/dump.pcap\n1000000\n",
                      kUser, 0600);
         },
         true},
        {"a fresh home", [](const std::string&, const std::string&) {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string base = m_tmp->File(std::to_string(&c - cases));
        MakeDir(base, 0, 0755);
        const std::string rootDir = base + "/root";
        MakeDir(rootDir, 0, 0700);
        MakeFile(rootDir + "/layout.tvx", rootLayout, 0, 0600);
        MakeFile(rootDir + "/secret.txt", secretKey, 0, 0600);
        MakeFile(rootDir + "/dump.pcap", rootDumpText, 0, 0644);
        const std::string home = base + "/home";
        MakeDir(home, kUser, 0755);
        if (std::string(c.name) != "a fresh home")
            MakeDir(home + "/" + m_app, kUser, 0700);
        c.plant(home + "/" + m_app + "/preferences", rootDir);
        const std::string rootBefore = TreeFingerprint(rootDir);
        const std::string tmp = base + "/tmp";
        MakeDir(tmp, 0, 0700);

        const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
        const std::string savedTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        wxMutex lock(wxMUTEX_RECURSIVE);
        CreatePreferences(&lock, 1);
        const wxString notice = GetPreferences()->GetSettingsNotice();
        GetPreferences()->GetKeyList()->AddKey(5, 7, kKey);
        quorvPrefsMemory* memory = GetPreferences()->GetMemory();
        // A live frame, as the capture thread hands it over.
        {
            quorvLocker locker(&lock);
            memory->m_autoDump = c.dumpOn;
            PcapUpdateAutoDump(memory);
            const uint8_t frame[60] = {};
            struct pcap_pkthdr header = {};
            header.caplen = header.len = sizeof(frame);
            PcapWriteAutoDump(&header, frame);
        }
        // Forgets the lock too, which goes with this loop.
        PcapReleaseAutoDump();
        ReleasePreferences();
        setenv("HOME", savedHome.c_str(), 1);
        setenv("TMPDIR", savedTmp.c_str(), 1);

        EXPECT_EQ(TreeFingerprint(rootDir), rootBefore) << "root's folder or files changed";
        EXPECT_FALSE(AnyFileHolds(home, std::string(64, 'e'))) << "root's secret is in the user's home";
        EXPECT_EQ(RootOwned(home), std::vector<std::string>()) << "root left something in the user's home";
        EXPECT_NE(notice.Find("Settings are not kept"), wxNOT_FOUND) << notice;
        EXPECT_NE(notice.Find("setcap cap_net_raw+eip"), wxNOT_FOUND) << notice;
        EXPECT_NE(notice.Find("plain sudo"), wxNOT_FOUND) << notice;
    }
}

// Run as root with a user's home, the user having made the per-user folder a link to a folder of
// root's (one standing for /tmp, a shared group folder, an ordinary one): the folder keeps its mode
// and listing, nothing is written there and the user is told settings are not kept; so too when
// the home is a sticky folder of root's that the user could add the link to. Root's own link to a
// private folder of its own still keeps settings.
TEST_F(SettingsFolderTest, RootFollowsNoLinkOfTheUsersIntoItsOwnFolders)
{
    struct Case
    {
        const char* name;
        uid_t homeOwner;
        mode_t homeMode;
        uid_t linkOwner;
        mode_t targetMode;
        bool kept;
    };
    const Case cases[] = {
        {"the user's home, a root folder 1777", kUser, 0755, kUser, 01777, false},
        {"the user's home, a root folder 2775", kUser, 0755, kUser, 02775, false},
        {"the user's home, a root folder 0755", kUser, 0755, kUser, 0755, false},
        {"a sticky home of root's, a root folder 1777", 0, 01777, kUser, 01777, false},
        {"a sticky home of root's, a root folder 2775", 0, 01777, kUser, 02775, false},
        {"a sticky home of root's, a root folder 0755", 0, 01777, kUser, 0755, false},
        {"root's own link to a private folder of its own", 0, 0755, 0, 0700, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string base = m_tmp->File("link" + std::to_string(&c - cases));
        MakeDir(base, 0, 0755);
        const std::string target = base + "/root";
        MakeDir(target, 0, c.targetMode);
        MakeFile(target + "/root.txt", "root's own\n", 0, 0644);
        const std::string home = base + "/home";
        MakeDir(home, c.homeOwner, c.homeMode);
        MakeLink(target, home + "/" + m_app, c.linkOwner);
        const std::string tmp = base + "/tmp";
        MakeDir(tmp, 0, 0700);
        const std::string targetBefore = TreeFingerprint(target);
        const std::string homeBefore = TreeFingerprint(home);

        const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
        const std::string savedTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        LogInit(QUORV_LOG_INFO, "log.txt");
        wxMutex lock(wxMUTEX_RECURSIVE);
        CreatePreferences(&lock, 1);
        const wxString notice = GetPreferences()->GetSettingsNotice();
        GetPreferences()->GetKeyList()->AddKey(5, 7, kKey);
        ReleasePreferences();
        LogRelease();
        setenv("HOME", savedHome.c_str(), 1);
        setenv("TMPDIR", savedTmp.c_str(), 1);

        const std::string log = ReadFile(tmp + "/quorvane-0/log.txt");
        EXPECT_EQ(StatOf(target).mode, c.targetMode) << "root's folder changed its mode";
        if (c.kept)
        {
            EXPECT_TRUE(notice.empty()) << notice;
            EXPECT_NE(ReadFile(target + "/preferences/keys.txt").find(kWrittenLine), std::string::npos);
            EXPECT_EQ(log.find("narrowed"), std::string::npos) << log;
            continue;
        }
        EXPECT_EQ(TreeFingerprint(target), targetBefore) << "root's folder changed";
        EXPECT_EQ(TreeFingerprint(home), homeBefore) << "the home changed";
        EXPECT_FALSE(AnyFileHolds(base, kWrittenLine)) << "settings were written";
        EXPECT_NE(notice.Find("Settings are not kept"), wxNOT_FOUND) << notice;
        EXPECT_NE(log.find("is not used, settings are not kept"), std::string::npos) << log;
        EXPECT_EQ(log.find("narrowed"), std::string::npos) << log;
    }
}

// One temporary folder, two users one after the other: each has a log and a dump of their own.
TEST_F(SettingsFolderTest, TwoUsersOnOneTemporaryFolderEachHaveTheirLogAndDump)
{
    const std::string shared = m_tmp->File("tmp");
    MakeDir(shared, 0, 01777);
    const uid_t users[] = {kUser, kOther};
    for (uid_t uid : users)
    {
        SCOPED_TRACE(uid);
        const int result = RunAs(uid, m_tmp->File("nohome"), shared,
                                 [uid]
                                 {
                                     LogInit(QUORV_LOG_INFO, "log.txt");
                                     LogMessage(QUORV_LOG_INFO, "run by %u", static_cast<unsigned>(uid));
                                     // No settings folder: the memory part has its defaults.
                                     auto* memory = new quorvPrefsMemory(
                                         nullptr, quorvtest::SettingsFolder("/nonexistent/quorvane"));
                                     memory->m_autoDump = true;
                                     PcapUpdateAutoDump(memory);
                                     const uint8_t frame[60] = {};
                                     struct pcap_pkthdr header = {};
                                     header.caplen = header.len = sizeof(frame);
                                     PcapWriteAutoDump(&header, frame);
                                     const bool open = PcapIsAutoDumpOpen();
                                     PcapCloseAutoDump();
                                     LogRelease();
                                     return open ? 0 : 1;
                                 });
        EXPECT_EQ(result, 0) << "the dump was not opened";
    }
    for (uid_t uid : users)
    {
        SCOPED_TRACE(uid);
        const std::string folder = shared + "/quorvane-" + std::to_string(uid);
        EXPECT_NE(ReadFile(folder + "/log.txt").find("run by " + std::to_string(uid)), std::string::npos);
        EXPECT_EQ(StatOf(folder + "/log.txt").uid, uid);
        EXPECT_EQ(StatOf(folder + "/dump.pcap").uid, uid);
        EXPECT_GT(ReadFile(folder + "/dump.pcap").size(), 24u) << "header and one frame";
        EXPECT_EQ(StatOf(folder).mode, 0700u);
    }
}

// Run as root with HOME naming the user's link to a folder of root's: the walk from "/" meets the
// link the user placed, so settings are not kept and nothing is made where the link leads.
TEST_F(SettingsFolderTest, RootWithAHomeThroughTheUsersLinkMakesNothingThere)
{
    struct Case
    {
        const char* name;
        // Who owns the folder the link lies in.
        uid_t folderOwner;
        mode_t targetMode;
        // The first name the walk refuses.
        std::string refused;
    };
    const std::string user = std::to_string(kUser);
    const Case cases[] = {
        {"in the user's folder, to a root folder 0755", kUser, 0755,
         "/tmp/case/folder belongs to uid " + user},
        {"in the user's folder, to a root folder 0700", kUser, 0700,
         "/tmp/case/folder belongs to uid " + user},
        {"in a root folder, to a root folder 0755", 0, 0755,
         "/tmp/case/folder/home is a link that belongs to uid " + user},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvtest::InPrivateTmp(
            [&c]
            {
                quorvtest::PlantUsersLinkToRootFolder(c.folderOwner, c.targetMode, "home");
                const std::string before = TreeFingerprint("/tmp/case");
                setenv("HOME", "/tmp/case/folder/home", 1);
                setenv("TMPDIR", "/tmp", 1);
                wxMutex lock(wxMUTEX_RECURSIVE);
                CreatePreferences(&lock, 1);
                const wxString notice = GetPreferences()->GetSettingsNotice();
                GetPreferences()->GetKeyList()->AddKey(5, 7, kKey);
                ReleasePreferences();
                EXPECT_NE(notice.Find("Settings are not kept"), wxNOT_FOUND) << notice;
                EXPECT_NE(notice.Find(c.refused), wxNOT_FOUND) << notice;
                EXPECT_EQ(TreeFingerprint("/tmp/case"), before) << "something was made through the link";
            });
    }
}
