/*
 * Runs the settings through whole program lives, from CreatePreferences to ReleasePreferences,
 * inside a temporary folder. The parts read their files when they are created, changes stay in
 * memory, and the release that brings a part's count to 0 writes its file. DefaultFiles and
 * ChangeEveryPart supply two known states, so a test can tell a file that was written from one
 * that was left alone. On that base the tests cover failing writes, unreadable files, modes,
 * owners, extra references and the interface list. Rows that need root or a private mount are
 * skipped where these are not available.
 */
#include "core/base/log.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_colouring.h"
#include "core/settings/prefs_devices.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_keys.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/settings/prefs_notif.h"
#include "core/settings/prefs_oui.h"
#include "core/broken_folder.h"
#include "core/fake_devices.h"
#include "core/settings/settings_defaults.h"
#include "core/settings/settings_file.h"
#include "core/settings/unreadable_file.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <map>
#include <wx/stdpaths.h>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;

namespace
{
// Kept in sorted order, because ListFiles sorts its names and the tests compare the two vectors
// directly. A new settings file has to be entered at its sorted place.
const std::vector<std::string> kFiles = {"colourization.tvx", "devices.tvx", "filters.tvx",      "keys.txt",
                                         "layout.tvx",        "memory.tvx",  "notifications.tvx"};
// Two live interfaces, so the filters' defaults differ from what a missing index would give.
const int32_t kFileInterfaceIndex = 2;

// Uses stat, so a link to a folder counts as a folder. A path that does not exist gives false.
bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The order of readdir is unspecified, hence the sort at the end. A folder that cannot be opened
// gives an empty list just like an empty folder, so a test that must tell them apart calls IsDir
// as well.
std::vector<std::string> ListFiles(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Looks only at the names in kFiles and appends them directly, so dir must end in a slash. An
// extra file in the folder goes unnoticed here; ListFiles is what finds one.
std::map<std::string, std::string> ReadAll(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& name : kFiles)
        files[name] = ReadFile(dir + name);
    return files;
}

// The listed bytes all differ, so a shifted or shortened key would not compare equal. Elements
// beyond the listed ones are zero.
const uint8_t kKey[quorvPrefsKey::kKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const PtpPortIdentity kDeviceIdentity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}, 3};

// One change away from the defaults in every part, so each of the seven files differs from its
// default form.
void ChangeEveryPart(quorvPrefs* prefs, wxMutex* lock)
{
    // Leaves two of the three default protocols, the count that the second start is checked
    // against.
    prefs->GetFilters()->RemoveProtocol(QUORV_PROTOCOL_IPV6);
    prefs->GetLayout()->m_updateRate = 2000;
    prefs->GetColouring()->m_syncColour = 0x123456;
    auto* dev = new quorvPrefsDev(lock, kDeviceIdentity, "Vendor", "Grandmaster", "10.0.0.1", "", 0x112233,
                                  0x445566, QUORV_TYPE_ORDINARY_CLOCK, false);
    prefs->GetDevList()->AddDevice(dev);
    // The list holds a reference of its own, so the one from new is given up here. Kept, it would
    // let the device outlive the list.
    dev->Release();
    prefs->GetMemory()->m_maxBlocks = 64;
    prefs->GetNotif()->m_choices[QUORV_NET_DUPLICATES] = QUORV_NOTIF_ALWAYS;
    prefs->GetKeyList()->AddKey(5, 7, kKey);
}

// Gives each test its own user folder, lock and paths. As m_tmp is a member, it is set up before
// SetUp asks for the user folder and is still there when TearDown lets the settings write their
// files.
class PrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The user folder is checked with a fatal assertion, and gtest does not run the test body
        // after a fatal failure in SetUp. A path outside m_tmp thus stops the test before it
        // changes anything there.
        m_userDir = std::string(wxStandardPaths::Get().GetUserLocalDataDir().mb_str());
        // Everything below must stay inside the fresh folder.
        ASSERT_EQ(m_userDir.rfind(m_tmp.Path() + "/", 0), 0u) << m_userDir;
        // Ends in a slash so that file names can be appended directly. Tests that need the
        // folder's own name, as in log lines, cut the last character off.
        m_prefsDir = m_userDir + "/preferences/";
    }
    // Releases settings that a test left alive, as UnknownIdentitiesGiveNull does, while m_lock
    // and m_tmp still exist. After tests that released them already, the call finds no settings.
    void TearDown() override { ReleasePreferences(); }

    // What each part writes when it starts from nothing, made by the parts themselves.
    std::map<std::string, std::string> DefaultFiles()
    {
        std::string dir = m_tmp.File("reference/");
        mkdir(dir.c_str(), 0777);
        // Built directly rather than through CreatePreferences, so the reference does not depend
        // on the settings object under test. The filters get the same interface index as in the
        // tests, since their defaults depend on it.
        quorvClass* parts[] = {
            new quorvPrefsFilters(&m_lock, quorvtest::SettingsFolder(dir), kFileInterfaceIndex),
            new quorvPrefsLayout(&m_lock, quorvtest::SettingsFolder(dir)),
            new quorvPrefsColouring(&m_lock, quorvtest::SettingsFolder(dir)),
            new quorvPrefsDevList(&m_lock, quorvtest::SettingsFolder(dir)),
            new quorvPrefsMemory(&m_lock, quorvtest::SettingsFolder(dir)),
            new quorvPrefsNotif(&m_lock, quorvtest::SettingsFolder(dir)),
            new quorvPrefsKeyList(&m_lock, quorvtest::SettingsFolder(dir))};
        // Each part has only the reference from new, so this loop is what writes the files.
        for (quorvClass* part : parts)
            part->Release();
        // Checked before ReadAll, which would not notice a surplus file. It is a non-fatal check
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(ListFiles(dir), kFiles);
        return ReadAll(dir);
    }

    // What run wrote to the diagnostic log, which lives in the temporary folder.
    static std::string Logged(const std::function<void()>& run)
    {
        // The log has to be open before run starts, or its messages would be missed. It is read
        // before LogRelease, so the tests rely on messages being in the file as soon as they are
        // logged.
        LogInit(QUORV_LOG_DEBUG, "log.txt");
        run();
        std::string log = ReadFile(std::string(LogGetFilePath().mb_str()));
        LogRelease();
        return log;
    }

    // Declared first and therefore destroyed last, after the lock and the paths.
    ScopedTempDir m_tmp;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    std::string m_userDir;
    std::string m_prefsDir;
};

// Uses lstat, so a link shows its own mode and not its target's. The mask keeps the set-id and
// sticky bits too, and a missing path gives 0, which no expected folder or file mode equals.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask belongs to the whole process, so it has to be put back even when a test returns early
// from a failed assertion. umask sets the new mask and returns the old one in one call. Copying is
// deleted, since a second destructor would restore the mask again at the wrong time.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_saved(umask(mask)) {}
    ~ScopedUmask() { umask(m_saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_saved;
};
} // namespace

// Follows one first run in order: the folders appear at creation, the files only at release, and
// their contents equal what the parts write on their own.
TEST_F(PrefsTest, FirstStartCreatesFoldersAndWritesEveryDefault)
{
    // Without this the later IsDir check could pass on a folder that was there before the start.
    ASSERT_FALSE(IsDir(m_userDir));
    CreatePreferences(&m_lock, kFileInterfaceIndex);
    quorvPrefs* prefs = GetPreferences();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->GetClassId(), QUORV_CLASS_PREFS);
    EXPECT_TRUE(IsDir(m_prefsDir));
    // Creation only reads. An empty folder here shows that the defaults are not written until the
    // release.
    EXPECT_EQ(ListFiles(m_prefsDir), std::vector<std::string>{});

    wxString exe = wxStandardPaths::Get().GetExecutablePath();
    // BeforeLast cuts the program's name off, so "/x/bin/prog" gives "/x/bin/images/".
    EXPECT_EQ(prefs->GetImagesDir(), exe.BeforeLast('/') + "/images/");
    EXPECT_TRUE(IsDir(std::string(prefs->GetImagesDir().mb_str())));

    struct
    {
        quorvClass* part;
        int32_t classId;
    } parts[] = {
        {prefs->GetFilters(), QUORV_CLASS_PREFS_FILTERS},
        {prefs->GetLayout(), QUORV_CLASS_PREFS_LAYOUT},
        {prefs->GetColouring(), QUORV_CLASS_PREFS_COLOURING},
        {prefs->GetOuiList(), QUORV_CLASS_PREFS_OUI_LIST},
        {prefs->GetDevList(), QUORV_CLASS_PREFS_DEV_LIST},
        {prefs->GetMemory(), QUORV_CLASS_PREFS_MEMORY},
        {prefs->GetNotif(), QUORV_CLASS_PREFS_NOTIF},
        {prefs->GetKeyList(), QUORV_CLASS_PREFS_KEY_LIST},
    };
    for (const auto& p : parts)
    {
        ASSERT_NE(p.part, nullptr);
        EXPECT_EQ(p.part->GetClassId(), p.classId);
        EXPECT_EQ(p.part->GetLock(), &m_lock);
        // A count of 1 means that the settings object is the only holder. That is why
        // ReleasePreferences below ends every part and so writes every file.
        EXPECT_EQ(p.part->GetRefCount(), 1);
    }
    // Without a saved file every index below the given one is selected. An index of 2 selects 0
    // and 1, so the count equals the index itself.
    EXPECT_EQ(prefs->GetFilters()->GetInterfaceCount(), kFileInterfaceIndex);
    EXPECT_EQ(prefs->GetLayout()->m_file.m_path, wxString(m_prefsDir + "layout.tvx"));

    // The objects behind prefs and parts are gone after this call, so only the global pointer and
    // the files are looked at from here on.
    ReleasePreferences();
    EXPECT_EQ(GetPreferences(), nullptr);
    // Fatal, as comparing contents makes no sense when a file is missing. The equality also shows
    // that no temporary file stayed behind.
    ASSERT_EQ(ListFiles(m_prefsDir), kFiles);
    auto defaults = DefaultFiles();
    for (const auto& name : kFiles)
        EXPECT_EQ(ReadFile(m_prefsDir + name), defaults[name]) << name;
}

// Covers both directions: changed values must arrive in a second run, and a run that changes
// nothing must write back the same bytes.
TEST_F(PrefsTest, SecondStartReadsBackWhatTheFirstWrote)
{
    CreatePreferences(&m_lock, kFileInterfaceIndex);
    quorvPrefs* prefs = GetPreferences();
    ChangeEveryPart(prefs, &m_lock);
    ReleasePreferences();
    // Taken between the two runs, since the second release overwrites the files.
    auto first = ReadAll(m_prefsDir);

    CreatePreferences(&m_lock, kFileInterfaceIndex);
    prefs = GetPreferences();
    EXPECT_EQ(prefs->GetFilters()->GetProtocolCount(), 2);
    EXPECT_FALSE(prefs->GetFilters()->IsProtocolSelected(QUORV_PROTOCOL_IPV6));
    EXPECT_EQ(prefs->GetLayout()->m_updateRate, 2000);
    EXPECT_EQ(prefs->GetColouring()->m_syncColour, 0x123456);
    // Goes through the global lookup by identity, so it shows that the device was read back with
    // the same clock identity and port number 3 it was stored under.
    quorvPrefsDev* found = FindDevicePrefs(kDeviceIdentity);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_deviceName, "Grandmaster");
    EXPECT_FALSE(found->m_illegalMasterCheck);
    EXPECT_EQ(prefs->GetMemory()->m_maxBlocks, 64u);
    EXPECT_EQ(prefs->GetNotif()->m_choices[QUORV_NET_DUPLICATES], QUORV_NOTIF_ALWAYS);
    const uint8_t* foundKey = prefs->GetKeyList()->FindKey(5, 7);
    // Fatal, because memcmp would otherwise read through a null pointer.
    ASSERT_NE(foundKey, nullptr);
    EXPECT_EQ(memcmp(foundKey, kKey, sizeof(kKey)), 0);
    ReleasePreferences();

    // Nothing was changed in the second run, so any difference comes from reading and writing
    // alone, such as a number that is rounded anew each time.
    EXPECT_EQ(ReadAll(m_prefsDir), first);
}

namespace
{
// The order is that of layout.tvx: index 0 is the frame, 1 the sash ratios, 2 the hidden flags, 3
// to 6 the panel rectangles, 7 the update rate, 8 to 23 the column flags, 24 the automatic
// deletion with its duration, 25 and 26 the two folders. FailedWriteKeepsTheOldFile replaces index
// 7, so a line added before it moves that index.
std::vector<std::string> LayoutDefaultLines()
{
    std::vector<std::string> lines = {"-1, -1, -1, -1", "0.5000, 0.5000, 0.5000, 0.6000", "0, 0, 0, 0"};
    for (int p = 0; p < 4; ++p)
        lines.push_back("-1, -1, -1, -1");
    lines.push_back("200");
    for (int i = 0; i < 16; ++i)
        lines.push_back("1, 1, 1, 1");
    lines.push_back("1, 60");
    lines.push_back(quorvtest::DocumentsDir());
    lines.push_back(quorvtest::DocumentsDir());
    return lines;
}

// A choice a line: "if minimised" for a master changeover, "never" for everything else.
std::string NotifDefaultFile()
{
    std::string text = "1\n";
    // Starts at 1 because the master changeover is entry 0 and has its own line above.
    for (int i = 1; i < quorvPrefsNotif::kChoiceCount; ++i)
        text += "2\n";
    return text;
}

std::string HexOf(const uint8_t* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        // Two digits and the terminating null.
        char pair[3];
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}
} // namespace

// A part started without its file takes its defaults and writes them as its file at the end.
TEST_F(PrefsTest, MissingFileGivesDefaultsAndWritesTheDefaultFile)
{
    std::string domains;
    for (int d = 0; d < 256; ++d)
    {
        // Numbers up to 255 take three digits and a blank, so four characters and the null fit.
        // The blank after the last number stays, as the expected line ends in one.
        char item[8];
        snprintf(item, sizeof(item), "%03d ", d);
        domains += item;
    }
    std::vector<int32_t> allDomains(256);
    std::iota(allDomains.begin(), allDomains.end(), 0);
    const std::string dump = m_tmp.File(quorvtest::ProgramTempName() + "/dump.pcap");

    struct Case
    {
        const char* file;
        std::function<quorvClass*(const std::string& dir)> create;
        int32_t classId;
        // Receives the base class and casts it to the type that create in the same row returns.
        // The two have to be changed together, since the cast itself checks nothing.
        std::function<void(quorvClass*)> check;
        std::string written;
    };
    const Case cases[] = {
        {"colourization.tvx",
         [&](const std::string& dir)
         { return new quorvPrefsColouring(&m_lock, quorvtest::SettingsFolder(dir)); },
         QUORV_CLASS_PREFS_COLOURING,
         [](quorvClass* part)
         {
             auto* c = static_cast<quorvPrefsColouring*>(part);
             EXPECT_EQ(c->m_active, 1);
             EXPECT_EQ(c->m_syncColour, 0xCCFFBB);
             EXPECT_EQ(c->m_otherColour, 0xFFFFFF);
         },
         quorvtest::kColouringDefaultFile},
        // Three live interfaces: indexes 0 to 2, the capture-file pseudo-interface is 3.
        {"filters.tvx",
         [&](const std::string& dir)
         { return new quorvPrefsFilters(&m_lock, quorvtest::SettingsFolder(dir), 3); },
         QUORV_CLASS_PREFS_FILTERS,
         [&](quorvClass* part)
         {
             auto* f = static_cast<quorvPrefsFilters*>(part);
             // The index 3 passed to the constructor is the upper bound and not a member of the
             // selection.
             EXPECT_EQ(f->m_interfaces, (std::vector<int32_t>{0, 1, 2}));
             EXPECT_EQ(f->m_protocols, (std::vector<int32_t>{1, 2, 3}));
             EXPECT_EQ(std::vector<int32_t>(f->m_domains.begin(), f->m_domains.end()), allDomains);
             // Types 4 and 5 are left out of the default, and the expected text of the file skips
             // them in the same way.
             EXPECT_EQ(f->m_messageTypes, (std::vector<int32_t>{0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13}));
             EXPECT_EQ(f->m_deviceFilterOn, 0);
         },
         "000 001 002 \n001 002 003 \n" + domains +
             "\n000 001 002 003 006 007 008 009 010 011 012 013 \n0\n"},
        {"layout.tvx",
         [&](const std::string& dir)
         { return new quorvPrefsLayout(&m_lock, quorvtest::SettingsFolder(dir)); },
         QUORV_CLASS_PREFS_LAYOUT,
         [](quorvClass* part)
         {
             auto* l = static_cast<quorvPrefsLayout*>(part);
             EXPECT_EQ(l->m_frameX, -1);
             EXPECT_EQ(l->m_frameHeight, -1);
             EXPECT_DOUBLE_EQ(l->m_mainSashRatio, 0.5);
             EXPECT_DOUBLE_EQ(l->m_devicesSashRatio, 0.6);
             EXPECT_FALSE(l->m_panelHidden[QUORV_PANEL_EVENTS]);
             EXPECT_EQ(l->m_panelRect[QUORV_PANEL_DETAILS][2], -1);
             EXPECT_EQ(l->m_updateRate, 200);
             // Samples one flag from each of the two column arrays; the comparison of the whole
             // file covers the other flags.
             EXPECT_TRUE(l->m_messageColumns[31] && l->m_deviceColumns[0]);
             EXPECT_TRUE(l->m_autoDelete);
             EXPECT_EQ(l->m_inactivityDuration, 60);
             EXPECT_EQ(l->m_openDir, wxString(quorvtest::DocumentsDir()));
             EXPECT_EQ(l->m_saveDir, wxString(quorvtest::DocumentsDir()));
         },
         quorvtest::JoinLines(LayoutDefaultLines())},
        // The default dump file lies in the program's temporary folder, made for it.
        {"memory.tvx",
         [&](const std::string& dir)
         { return new quorvPrefsMemory(&m_lock, quorvtest::SettingsFolder(dir)); },
         QUORV_CLASS_PREFS_MEMORY,
         [&](quorvClass* part)
         {
             auto* m = static_cast<quorvPrefsMemory*>(part);
             EXPECT_EQ(m->m_mode, 2);
             EXPECT_EQ(m->m_maxBlocks, 16u);
             EXPECT_EQ(m->m_maxMessages, 100000u);
             EXPECT_EQ(m->m_maxAge, 900u);
             EXPECT_EQ(m->m_listLimit, 1000000u);
             EXPECT_FALSE(m->m_autoDump);
             EXPECT_EQ(m->m_dumpFile, wxString(dump));
             EXPECT_TRUE(IsDir(m_tmp.File(quorvtest::ProgramTempName())));
         },
         "2, 16, 100000, 900\n0, " + dump + "\n1000000\n"},
        {"notifications.tvx",
         [&](const std::string& dir) { return new quorvPrefsNotif(&m_lock, quorvtest::SettingsFolder(dir)); },
         QUORV_CLASS_PREFS_NOTIF,
         [](quorvClass* part)
         {
             auto* n = static_cast<quorvPrefsNotif*>(part);
             EXPECT_EQ(n->m_choices[QUORV_NET_MASTER_CHANGEOVER], QUORV_NOTIF_IF_MINIMIZED);
             for (int i = 1; i < quorvPrefsNotif::kChoiceCount; ++i)
                 EXPECT_EQ(n->m_choices[i], QUORV_NOTIF_NEVER) << i;
         },
         NotifDefaultFile()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // One folder a row, such as "memory.tvx.d/", so that the listing below can only show what
        // this one part wrote.
        const std::string dir = m_tmp.File(std::string(c.file) + ".d/");
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        quorvClass* part = c.create(dir);
        EXPECT_EQ(part->GetClassId(), c.classId);
        c.check(part);
        // Drops the only reference, which writes the file. The part may not be used after this, so
        // check has to run before it.
        part->Release();
        EXPECT_EQ(ListFiles(dir), std::vector<std::string>{c.file});
        EXPECT_EQ(ReadFile(dir + c.file), c.written);
    }
}

// Every part writes through the same atomic writer. When the write cannot complete (a missing
// folder, or a full or read-only file system) the old file stays as it was, no temporary file is
// left behind, the failure is logged, and a key never reaches the log.
TEST_F(PrefsTest, FailedWriteKeepsTheOldFile)
{
    // Made before any folder is broken, since the parts have to be able to write their files for
    // it.
    const auto defaults = DefaultFiles();
    uint8_t key[quorvPrefsKey::kKeySize];
    for (size_t i = 0; i < sizeof(key); ++i)
        key[i] = static_cast<uint8_t>(0x5A + i);
    // The key's bytes count up from 0x5A, so its text begins with "5a5b5c5d". The log is searched
    // for these first eight digits, which catches a key that was logged only in part.
    const std::string keyHex = HexOf(key, sizeof(key));
    std::vector<std::string> layoutLines = LayoutDefaultLines();
    // Index 7 is the update rate. 500 differs from the default 200, so the check can tell that the
    // old file was really read.
    layoutLines[7] = "500";
    const std::string oldLayout = quorvtest::JoinLines(layoutLines);
    // Selects one value a line, so the full list of protocols set later would change the second
    // line if the write went through.
    const std::string oldFilters = "001 \n002 \n003 \n011 \n0\n";
    const std::string oldKeys = "1; 1; " + keyHex + "\n";
    const std::string dir = m_tmp.File("part/");
    const std::string folder = m_prefsDir.substr(0, m_prefsDir.size() - 1);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The last row breaks this folder, which has to exist before a file system can be mounted on
    // it.
    quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());

    struct Case
    {
        const char* name;
        std::string folder; // the folder that breaks; empty: none, the target's folder is missing
        std::function<void()> seed;
        // Reports through its return value, which RunInBrokenFolder turns into a result; seed runs
        // before it and puts the old file in place.
        std::function<bool()> check;
    };
    const Case cases[] = {
        {"writer, missing folder", "", [&] { quorvtest::WriteFile(dir + "keep.tvx", "old\n"); },
         [&]
         {
             // The folder "missing" does not exist, so Commit has to return false. The file with
             // the same name one level up must not be touched instead.
             quorvSettingsWriter writer;
             writer.Printf("new\n");
             return !writer.Commit(*quorvtest::SettingsFolder(dir + "missing"), "keep.tvx",
                                   quorvSettingsSource::Missing) &&
                    ReadFile(dir + "keep.tvx") == "old\n";
         }},
        {"filters", dir, [&] { quorvtest::WriteFile(dir + "filters.tvx", oldFilters); },
         [&]
         {
             auto* f = new quorvPrefsFilters(&m_lock, quorvtest::SettingsFolder(dir), kFileInterfaceIndex);
             f->m_protocols = {1, 2, 3};
             f->Release();
             return ReadFile(dir + "filters.tvx") == oldFilters;
         }},
        {"layout", dir, [&] { quorvtest::WriteFile(dir + "layout.tvx", oldLayout); },
         [&]
         {
             auto* l = new quorvPrefsLayout(&m_lock, quorvtest::SettingsFolder(dir));
             // Noted before the fields are changed. Without it the row would also pass if the part
             // had ignored the file and used its defaults.
             bool readOld = l->m_updateRate == 500;
             l->m_updateRate = 700;
             l->m_saveDir = "/srv/saved";
             l->Release();
             return readOld && ReadFile(dir + "layout.tvx") == oldLayout;
         }},
        {"keys", dir, [&] { quorvtest::WriteFile(dir + "keys.txt", oldKeys); },
         [&]
         {
             std::string log = Logged(
                 [&]
                 {
                     auto* list = new quorvPrefsKeyList(&m_lock, quorvtest::SettingsFolder(dir));
                     // A second key makes the list differ from the file, so an unchanged file
                     // means that the write failed cleanly and not that there was nothing new to
                     // write.
                     list->AddKey(2, 2, key);
                     list->Release();
                 });
             // Three things have to hold at once: the old file is intact, the log names keys.txt,
             // and the start of the new key is not in the log.
             return ReadFile(dir + "keys.txt") == oldKeys && log.find("keys.txt") != std::string::npos &&
                    log.find(keyHex.substr(0, 8)) == std::string::npos;
         }},
        {"every part through the settings object", folder,
         [&]
         {
             for (const auto& file : defaults)
                 quorvtest::WriteFile(m_prefsDir + file.first, file.second);
         },
         [&]
         {
             std::string log = Logged(
                 [&]
                 {
                     CreatePreferences(&m_lock, kFileInterfaceIndex);
                     // Moves every part away from its default, so that a file equal to its default
                     // afterwards was not replaced.
                     ChangeEveryPart(GetPreferences(), &m_lock);
                     ReleasePreferences();
                 });
             std::vector<std::string> left = ListFiles(m_prefsDir);
             // A file called filler may lie beside the settings and is no leftover of a write.
             // Once it is taken out, the list has to equal kFiles exactly, which rules out
             // temporary files.
             left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
             bool ok = left == kFiles && ReadAll(m_prefsDir) == defaults;
             // Every file needs its own message, so one failed write may neither stop the later
             // ones nor hide them in the log.
             for (const auto& name : kFiles)
                 ok = ok && log.find(m_prefsDir + name + " could not be written") != std::string::npos;
             return ok;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the first row has no folder to break. It runs directly and so is checked even where
        // mounting is impossible.
        if (c.folder.empty())
        {
            c.seed();
            EXPECT_TRUE(c.check());
            continue;
        }
        for (auto kind : {quorvtest::BrokenFolder::Full, quorvtest::BrokenFolder::ReadOnly})
        {
            auto result = quorvtest::RunInBrokenFolder(c.folder, kind, c.seed, c.check);
            // GTEST_SKIP leaves the whole test and not just this round. The mounts are needed by
            // all the remaining rows, so nothing that could run is lost.
            if (result == quorvtest::BrokenFolderResult::Unsupported)
                GTEST_SKIP() << "cannot mount a " << quorvtest::BrokenFolderName(kind)
                             << " tmpfs here (needs a private mount namespace)";
            EXPECT_EQ(result, quorvtest::BrokenFolderResult::Passed) << quorvtest::BrokenFolderName(kind);
        }
    }
}

// Files are written by whichever release brings a part's count to 0, never earlier.
// A settings file that is there but cannot be read (no permission, not a regular file, too large,
// another user's) leaves its part with the defaults, is said in the log, and is left as it is at exit instead
// of being replaced by those defaults; every other part reads and writes its file as usual. Reading never
// waits: a FIFO is not opened for a writer, a device is not read on.
TEST_F(PrefsTest, UnreadableFileIsKeptAndTheRestWritten)
{
    using quorvtest::UnreadableKind;
    const auto defaults = DefaultFiles();
    // Two records of seven lines each, starting with the identity and the port. The file differs
    // from both the default and the changed state, so replacing it by either would show.
    const std::string twoDevices = "0x001B19FFFE000001:00001\nA\nOne\n\n\n0\n0, 2, 1\n"
                                   "0x001B19FFFE000002:00001\nB\nTwo\n\n\n0\n0, 2, 1\n";
    const std::string twoKeys =
        "1; 1; " + HexOf(kKey, sizeof(kKey)) + "\n2; 9; " + HexOf(kKey, sizeof(kKey)) + "\n";
    struct Case
    {
        const char* file;
        UnreadableKind kind;
        // Empty in the rows whose kind is not about text that could have been read, such as the
        // FIFO or the folder.
        std::string content;
    };
    const Case cases[] = {
        {"devices.tvx", UnreadableKind::NoPermission, twoDevices},
        {"keys.txt", UnreadableKind::NoPermission, twoKeys},
        {"layout.tvx", UnreadableKind::Fifo, ""},
        {"devices.tvx", UnreadableKind::EndlessDevice, ""},
        {"filters.tvx", UnreadableKind::Folder, ""},
        {"colourization.tvx", UnreadableKind::TooLarge, ""},
        {"notifications.tvx", UnreadableKind::TooLarge, ""},
        {"memory.tvx", UnreadableKind::NoPermission, "0, 4, 1000, 60\n"},
        // Last, so that without root only these are skipped.
        {"devices.tvx", UnreadableKind::ForeignOwner, twoDevices},
        {"layout.tvx", UnreadableKind::ForeignOwner, "-1, -1, -1, -1\n0.2000, 0.2000, 0.2000, 0.2000\n"},
    };
    // ChangeEveryPart changes every part, so a file written at exit differs from its default.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + quorvtest::UnreadableKindName(c.kind));
        // Skipping ends the test, which is why these rows stand last in the table.
        if (c.kind == UnreadableKind::ForeignOwner && geteuid() != 0)
            GTEST_SKIP() << "needs root to give a settings file to another user";
        // FTW_DEPTH visits the contents before their folder, as remove fails on a folder that is
        // not empty. FTW_PHYS keeps the walk from following links out of the tree. The removal
        // clears away the special files of the previous round, which could not simply be
        // overwritten.
        nftw(
            m_prefsDir.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
        quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        const std::string path = m_prefsDir + c.file;
        // The other files start with their default contents, so that a later difference proves
        // they were written in this round. The file under test is made separately below.
        for (const auto& file : defaults)
            if (file.first != c.file)
                quorvtest::WriteFile(m_prefsDir + file.first, file.second);
        // One byte over the limit is the smallest size that has to be refused as too large.
        ASSERT_TRUE(quorvtest::MakeUnreadable(path, c.kind, c.content, kMaxSettingsFileBytes + 1));
        // Taken after the file is complete and before the settings see it, so any later difference
        // comes from the run.
        const std::string before = quorvtest::Fingerprint(path);

        LogInit(QUORV_LOG_DEBUG, "log.txt");
        // Reading a FIFO without a writer or an endless device could block for good. The time
        // limit of 5000 ms turns that into a failure with a message.
        ASSERT_TRUE(quorvtest::FinishesWithin(
            [&]
            {
                // Root reads files whatever their mode bits say, so the rows without permission
                // would prove nothing in a run as root. The object lives to the end of the lambda
                // and so covers the writing at release as well.
                quorvtest::ScopedNoPermissionOverride asUser;
                CreatePreferences(&m_lock, kFileInterfaceIndex);
                ChangeEveryPart(GetPreferences(), &m_lock);
                ReleasePreferences();
            },
            5000, path))
            << "the settings were not read and written within 5 s";
        const std::string log = ReadFile(std::string(LogGetFilePath().mb_str()));
        LogRelease();

        EXPECT_EQ(quorvtest::Fingerprint(path), before) << c.file << " was not left as it was";
        for (const auto& name : kFiles)
        {
            if (name == c.file)
                continue;
            // A file still equal to its default was not written, because ChangeEveryPart altered
            // something in each part.
            EXPECT_NE(ReadFile(m_prefsDir + name), defaults.at(name)) << name << " was not written";
        }
        // The first message belongs to the read at start, the second below to the release. Both
        // are required: one says why defaults are in use, the other why changes were not saved.
        EXPECT_NE(log.find("WARNING - Settings file " + path + " could not be read: "), std::string::npos)
            << log;
        EXPECT_NE(
            log.find("WARNING - Settings file " + path + " was left as it is: it could not be read at start"),
            std::string::npos)
            << log;
    }
}

// Under umask 000 a folder made with 0777 would let any local user replace the keys. The folders
// are made for the owner alone and every file is written 0600, also over a file that was 0666.
TEST_F(PrefsTest, FoldersAndFilesAreTheOwnersAloneUnderAnOpenUmask)
{
    // With a umask of 0 a file or folder gets exactly the mode that was asked for. Under the
    // common 022 a request for 0777 would end up as 0755 and hide the wide mode.
    ScopedUmask open(0);
    // The order matters: the second round opens up the files that the first one wrote.
    for (const bool existingFiles : {false, true})
    {
        SCOPED_TRACE(existingFiles ? "files left 0666 by an older version" : "first start");
        if (existingFiles)
        {
            for (const auto& name : kFiles)
                ASSERT_EQ(chmod((m_prefsDir + name).c_str(), 0666), 0) << name;
        }
        CreatePreferences(&m_lock, kFileInterfaceIndex);
        // Checked while the settings are alive, since the folders have to be closed before a key
        // is written into them.
        EXPECT_EQ(ModeOf(m_userDir), 0700u);
        EXPECT_EQ(ModeOf(m_prefsDir), 0700u);
        ChangeEveryPart(GetPreferences(), &m_lock);
        ReleasePreferences();
        // Comes before the modes so that a missing file is reported as such and not as mode 0.
        ASSERT_EQ(ListFiles(m_prefsDir), kFiles);
        for (const auto& name : kFiles)
            EXPECT_EQ(ModeOf(m_prefsDir + name), 0600u) << name;
    }
}

// A folder of the user's own that others may write into is closed at start, and the log says so;
// one that others may only read is left as it is.
TEST_F(PrefsTest, FoldersOthersCanWriteAreNarrowedAndLogged)
{
    struct Case
    {
        const char* name;
        mode_t user;
        mode_t prefs;
        mode_t wantUser;
        mode_t wantPrefs;
    };
    const Case cases[] = {
        {"settings folder open to all", 0777, 0700, 0700, 0700},
        {"preferences folder open to its group", 0700, 0770, 0700, 0700},
        {"both writable by others only", 0703, 0702, 0700, 0700},
        {"readable by others", 0755, 0750, 0755, 0750},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        // The wide modes are set after the folders are made and just before the start, and chmod
        // is not subject to the umask. The settings thus meet exactly the modes of the row.
        ASSERT_EQ(chmod(m_userDir.c_str(), c.user), 0);
        ASSERT_EQ(chmod(m_prefsDir.c_str(), c.prefs), 0);
        const std::string log = Logged(
            [&]
            {
                CreatePreferences(&m_lock, kFileInterfaceIndex);
                ReleasePreferences();
            });
        EXPECT_EQ(ModeOf(m_userDir), c.wantUser);
        EXPECT_EQ(ModeOf(m_prefsDir), c.wantPrefs);
        const std::string prefsFolder = m_prefsDir.substr(0, m_prefsDir.size() - 1);
        // Pairs each folder with the mode it had before the start, as that is the one the log
        // names.
        for (const auto& folder : {std::make_pair(m_userDir, c.user), std::make_pair(prefsFolder, c.prefs)})
        {
            char line[256];
            snprintf(
                line, sizeof(line),
                "WARNING - Settings folder %s could be written by other users (mode %04o): narrowed to 0700",
                folder.first.c_str(), static_cast<unsigned>(folder.second));
            // 022 covers the write bits of group and others. For 0770 the result is 020, so the
            // line must be there; for 0750 it is 0, so it must be absent. Folders that are fine
            // are thus checked for false warnings too.
            EXPECT_EQ(log.find(line) != std::string::npos, (folder.second & 022) != 0) << line << "\n" << log;
        }
    }
}

// Another user who could once write into the folder may have put a keys.txt of their own there:
// its keys would make their authentication TLVs show as valid. Such a file is not read and is left
// as it is (content, owner and time); a file of the settings folder's owner is read also by root
// (sudo -E), and what root writes back stays that user's.
TEST_F(PrefsTest, KeysOfAnotherUserAreNeitherLoadedNorRewritten)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files to other users";
    const uid_t other = quorvtest::kForeignUid;
    // Entered under the numbers 0 and 9, which FindKey is asked for below. ChangeEveryPart adds
    // the same key bytes under 5 and 7, so it cannot be mistaken for this one.
    const std::string theirKey = "0; 9; " + HexOf(kKey, sizeof(kKey)) + "\n";
    // Run as root, a settings folder of another user is not root's: not used at all.
    struct Case
    {
        const char* name;
        uid_t folderOwner;
        uid_t fileOwner;
        std::string logged;
    };
    const Case cases[] = {
        {"keys.txt of another user", 0, other, "could not be read: owned by uid " + std::to_string(other)},
        {"keys.txt of the settings folder's owner, run by root", other, other, "is not used"},
        {"keys.txt of a third user in another user's folder", other, other + 1, "is not used"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the whole user folder, not only the preferences, because the previous round may
        // have given it to another owner.
        nftw(
            m_userDir.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
        quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        const std::string path = m_prefsDir + "keys.txt";
        quorvtest::WriteFile(path, theirKey);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        ASSERT_EQ(chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
        // chown is not recursive: only the top folder changes hands, and the file keeps the owner
        // set just above.
        ASSERT_EQ(chown(m_userDir.c_str(), c.folderOwner, c.folderOwner), 0);
        // Taken after both changes of owner, since the owner is among the things that must stay
        // the same.
        const std::string before = quorvtest::Fingerprint(path);

        bool loaded = false;
        const std::string log = Logged(
            [&]
            {
                CreatePreferences(&m_lock, kFileInterfaceIndex);
                // Asked before ChangeEveryPart and the release, while the list holds just what was
                // read at start.
                loaded = GetPreferences()->GetKeyList()->FindKey(0, 9) != nullptr;
                ChangeEveryPart(GetPreferences(), &m_lock);
                ReleasePreferences();
            });

        EXPECT_FALSE(loaded);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(quorvtest::Fingerprint(path), before) << "keys.txt was not left as it was";
        // A folder of another owner is not used at all, so no part may write into it and keys.txt
        // stays the only file. The warning about a file left as it is belongs to folders that are
        // in use and is not expected here.
        if (c.folderOwner != 0)
        {
            EXPECT_EQ(quorvtest::ListFolder(m_prefsDir), std::vector<std::string>{"keys.txt"});
            continue;
        }
        EXPECT_NE(
            log.find("WARNING - Settings file " + path + " was left as it is: it could not be read at start"),
            std::string::npos)
            << log;
    }
}

// Separates the end of the global settings from the end of the objects: a file is written when its
// part's last holder lets go, even if that is long after ReleasePreferences.
TEST_F(PrefsTest, NothingIsWrittenWhileAnotherHolderKeepsAReference)
{
    struct Case
    {
        const char* name;
        quorvClass* (*hold)(quorvPrefs*);
        // Holding the settings object keeps all its parts alive, so nothing is written yet.
        // Holding only the filters delays filters.tvx alone, and the other six files appear at
        // once.
        std::vector<std::string> writtenMeanwhile;
    } cases[] = {
        {"a window holds the settings", [](quorvPrefs* p) -> quorvClass* { return p; }, {}},
        {"a capture holds the filters",
         [](quorvPrefs* p) -> quorvClass* { return p->GetFilters(); },
         {"colourization.tvx", "devices.tvx", "keys.txt", "layout.tvx", "memory.tvx", "notifications.tvx"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the files of the previous round, which would hide what this one writes. In the
        // first round there are none, and the failing calls do no harm.
        for (const auto& name : kFiles)
            remove((m_prefsDir + name).c_str());
        CreatePreferences(&m_lock, kFileInterfaceIndex);
        quorvClass* holder = c.hold(GetPreferences());
        // Has to come before ReleasePreferences, which would otherwise destroy the object that
        // holder points to.
        holder->AddRef();
        ReleasePreferences();
        // The holder's object is still alive, but the global no longer leads to it.
        EXPECT_EQ(GetPreferences(), nullptr);
        EXPECT_EQ(ListFiles(m_prefsDir), c.writtenMeanwhile);
        // Drops the last reference, so the delayed files are written here. holder may not be used
        // afterwards.
        holder->Release();
        EXPECT_EQ(ListFiles(m_prefsDir), kFiles);
    }
}

TEST_F(PrefsTest, UnknownIdentitiesGiveNull)
{
    const PtpPortIdentity unknown = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x02}, 1};
    // A group address: never assigned as an OUI.
    const uint8_t noVendor[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x01};

    // Before the settings exist (device records built in tests, or after shut-down).
    EXPECT_EQ(FindDevicePrefs(unknown), nullptr);
    EXPECT_EQ(FindVendorByMac(noVendor), nullptr);

    CreatePreferences(&m_lock, kFileInterfaceIndex);
    // Differs from unknown only in the port number, 2 instead of 1. The lookup must compare the
    // port as well, or it would find this device for both.
    const PtpPortIdentity known = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x02}, 2};
    auto* dev = new quorvPrefsDev(&m_lock, known, "", "", "", "", 0, 0, -1, true);
    GetPreferences()->GetDevList()->AddDevice(dev);
    dev->Release();
    // The caller's reference is already gone, so the list's own keeps dev valid. The same pointer
    // comes back, not a copy.
    EXPECT_EQ(FindDevicePrefs(known), dev);
    EXPECT_EQ(FindDevicePrefs(unknown), nullptr);
    EXPECT_EQ(FindVendorByMac(noVendor), nullptr);
}

// Without an explicit index the filters take the interface list's: the saved interfaces are the
// live ones below the capture-file pseudo-interface, and only that one is always selected.
TEST_F(PrefsTest, FiltersFollowTheInterfaceList)
{
    // The four lines after the interfaces: protocols, domains, message types and the device filter
    // switch. They complete the file so that only its first line varies.
    const std::string rest = "001 \n000 \n000 \n0\n";
    struct Case
    {
        const char* name;
        bool interfaceList; // three live interfaces and the pseudo-interface at index 3
        const char* file;   // null: no filters.tvx
        std::vector<int32_t> interfaces;
        // The last value belongs to the pseudo-interface. With an interface list it is true in
        // every row although 3 is in no interfaces vector; without a list it is false like the
        // rest.
        std::vector<bool> selected; // IsInterfaceSelected for indexes 0 to 3
    } cases[] = {
        {"saved interfaces", true, "001 002 ", {1, 2}, {false, true, true, true}},
        {"no file selects every live interface", true, nullptr, {0, 1, 2}, {true, true, true, true}},
        {"the pseudo-interface is never saved", true, "003 000 ", {0}, {true, false, false, true}},
        {"no interface list", false, "000 001 ", {}, {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.interfaceList)
        {
            // The fake devices have to be in place before PcapInitialize builds its list from
            // them. Three devices take the indexes 0 to 2, which puts the pseudo-interface at 3.
            quorvtest::UseFakeDevices({{"qf0", 0, {{AF_INET6, "2001:db8::1"}}},
                                       {"qf1", 0, {{AF_INET6, "2001:db8::2"}}},
                                       {"qf2", 0, {{AF_INET6, "2001:db8::3"}}}});
            ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_SUCCESS);
            ASSERT_EQ(PcapGetFileInterfaceIndex(), 3);
        }
        quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        // The release of the previous round wrote this file, so the row without one has to remove
        // it first.
        remove((m_prefsDir + "filters.tvx").c_str());
        if (c.file)
            quorvtest::WriteFile(m_prefsDir + "filters.tvx", std::string(c.file) + "\n" + rest);

        CreatePreferences(&m_lock);
        quorvPrefsFilters* filters = GetPreferences()->GetFilters();
        // In the row "003 000 " the saved 3 is the pseudo-interface and is dropped, which leaves
        // {0}. Without an interface list no index counts as live, so "000 001 " leaves nothing.
        EXPECT_EQ(filters->m_interfaces, c.interfaces);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(filters->IsInterfaceSelected(i), c.selected[size_t(i)]) << "interface " << i;
        ReleasePreferences();
        // The list and the fake devices are taken down after the settings are gone. The next row
        // may expect no interface list, so nothing of this one may remain.
        PcapTerminate();
        PcapSetApi(nullptr);
    }
}

TEST(PrefsFolders, SettingsFolderGetsOneSlash)
{
    ScopedTempDir tmp;
    for (const char* user : {"user", "slash/"})
    {
        SCOPED_TRACE(user);
        // strcspn counts up to the first slash, or to the end if there is none. "user" gives 4
        // characters and "slash/" gives 5, so both names come out without a slash and the expected
        // path has exactly one.
        std::string name = std::string(user, strcspn(user, "/"));
        EXPECT_EQ(quorvtest::MakePrefsFolder(tmp.File(user)), wxString(tmp.File(name + "/preferences/")));
        EXPECT_TRUE(IsDir(tmp.File(name + "/preferences")));
    }
}

TEST(PrefsFolders, ImagesFolderBesideTheExecutable)
{
    // The device preferences dialog loads pictures from it: nobody else may put any there, and a
    // run as root never writes into a folder of another user's.
    const uid_t other = quorvtest::kForeignUid;
    // In the owner members 0 means the user who runs the test. In the modes 0 means that there is
    // no folder, before the call for mode and after it for wantMode.
    struct Case
    {
        const char* name;
        // The executable's folder's owner, the images folder's owner and mode (0: none there).
        uid_t exeOwner;
        uid_t owner;
        mode_t mode;
        mode_t wantMode;
        bool writable;
        bool needsRoot;
    };
    const Case cases[] = {
        {"made when missing", 0, 0, 0, 0755, true, false},
        {"an own folder others may write into is narrowed", 0, 0, 0777, 0755, true, false},
        {"an own folder that is fine is kept", 0, 0, 0700, 0700, true, false},
        {"another user's folder is only read", 0, other, 0777, 0777, false, true},
        {"not made in another user's folder", other, 0, 0, 0, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Goes on with the next row instead of skipping the test, so the rows that need no root
        // are still checked.
        if (c.needsRoot && geteuid() != 0)
            continue;
        ScopedTempDir tmp;
        // Keeps mkdir from taking bits away, so the 0777 rows really start at 0777. It also shows
        // that the 0755 of a new folder is asked for by the function and does not come from the
        // umask.
        ScopedUmask open(0);
        const std::string exeDir = tmp.File("bin");
        ASSERT_EQ(mkdir(exeDir.c_str(), 0755), 0);
        const std::string images = exeDir + "/images";
        if (c.mode)
        {
            ASSERT_EQ(mkdir(images.c_str(), c.mode), 0);
            // An owner of 0 is replaced by the running user's own ids, which chown accepts without
            // root. Passing the 0 on would fail for an ordinary user.
            ASSERT_EQ(
                chown(images.c_str(), c.owner == 0 ? geteuid() : c.owner, c.owner == 0 ? getegid() : c.owner),
                0);
        }
        if (c.exeOwner)
        {
            ASSERT_EQ(chown(exeDir.c_str(), c.exeOwner, c.exeOwner), 0);
        }
        // Starts as the opposite of the expected value, so a call that leaves it unset fails the
        // comparison.
        bool writable = !c.writable;
        // Only the path counts: no file "quorvane" is made in the folder. The images path is
        // returned in every row, also when the folder could not be made, so writable is what tells
        // the cases apart.
        EXPECT_EQ(MakeImagesFolder(wxString(exeDir + "/quorvane"), &writable), wxString(images + "/"));
        EXPECT_EQ(writable, c.writable);
        if (c.wantMode)
        {
            // An unsuitable own folder goes from 0777 to 0755, whereas 0700 stays: modes are
            // narrowed and not widened to a fixed value.
            EXPECT_EQ(ModeOf(images), c.wantMode);
        }
        else
        {
            // The row with the executable's folder in another user's hands: nothing may have been
            // created there, although a run as root would have been able to.
            EXPECT_FALSE(IsDir(images));
        }
    }
}
