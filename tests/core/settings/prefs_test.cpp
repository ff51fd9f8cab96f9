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
#include "test_util.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <wx/stdpaths.h>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;

namespace
{
const std::vector<std::string> kFiles = {"colourization.tvx", "devices.tvx", "filters.tvx",      "keys.txt",
                                         "layout.tvx",        "memory.tvx",  "notifications.tvx"};
// Two live interfaces, so the filters' defaults differ from what a missing index would give.
const int32_t kFileInterfaceIndex = 2;

bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

std::map<std::string, std::string> ReadAll(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& name : kFiles)
        files[name] = ReadFile(dir + name);
    return files;
}

const uint8_t kKey[quorvPrefsKey::kKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const PtpPortIdentity kDeviceIdentity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}, 3};

// One change away from the defaults in every part, so each of the seven files differs from its
// default form.
void ChangeEveryPart(quorvPrefs* prefs, wxMutex* lock)
{
    prefs->GetFilters()->RemoveProtocol(QUORV_PROTOCOL_IPV6);
    prefs->GetLayout()->m_updateRate = 2000;
    prefs->GetColouring()->m_syncColour = 0x123456;
    auto* dev = new quorvPrefsDev(lock, kDeviceIdentity, "Vendor", "Grandmaster", "10.0.0.1", "", 0x112233,
                                  0x445566, QUORV_TYPE_ORDINARY_CLOCK, false);
    prefs->GetDevList()->AddDevice(dev);
    dev->Release();
    prefs->GetMemory()->m_maxBlocks = 64;
    prefs->GetNotif()->m_choices[QUORV_NET_DUPLICATES] = QUORV_NOTIF_ALWAYS;
    prefs->GetKeyList()->AddKey(5, 7, kKey);
}

class PrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_userDir = std::string(wxStandardPaths::Get().GetUserLocalDataDir().mb_str());
        // Everything below must stay inside the fresh folder.
        ASSERT_EQ(m_userDir.rfind(m_tmp.Path() + "/", 0), 0u) << m_userDir;
        m_prefsDir = m_userDir + "/preferences/";
    }
    void TearDown() override { ReleasePreferences(); }

    // What each part writes when it starts from nothing, made by the parts themselves.
    std::map<std::string, std::string> DefaultFiles()
    {
        std::string dir = m_tmp.File("reference/");
        mkdir(dir.c_str(), 0777);
        quorvClass* parts[] = {new quorvPrefsFilters(&m_lock, dir, kFileInterfaceIndex),
                               new quorvPrefsLayout(&m_lock, dir),
                               new quorvPrefsColouring(&m_lock, dir),
                               new quorvPrefsDevList(&m_lock, dir),
                               new quorvPrefsMemory(&m_lock, dir),
                               new quorvPrefsNotif(&m_lock, dir),
                               new quorvPrefsKeyList(&m_lock, dir)};
        for (quorvClass* part : parts)
            part->Release();
        EXPECT_EQ(ListFiles(dir), kFiles);
        return ReadAll(dir);
    }

    ScopedTempDir m_tmp;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    std::string m_userDir;
    std::string m_prefsDir;
};
} // namespace

TEST_F(PrefsTest, FirstStartCreatesFoldersAndWritesEveryDefault)
{
    ASSERT_FALSE(IsDir(m_userDir));
    CreatePreferences(&m_lock, kFileInterfaceIndex);
    quorvPrefs* prefs = GetPreferences();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->GetClassId(), QUORV_CLASS_PREFS);
    EXPECT_TRUE(IsDir(m_prefsDir));
    EXPECT_EQ(ListFiles(m_prefsDir), std::vector<std::string>{});

    wxString exe = wxStandardPaths::Get().GetExecutablePath();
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
        EXPECT_EQ(p.part->GetRefCount(), 1);
    }
    EXPECT_EQ(prefs->GetFilters()->GetInterfaceCount(), kFileInterfaceIndex);
    EXPECT_EQ(prefs->GetLayout()->m_path, wxString(m_prefsDir + "layout.tvx"));

    ReleasePreferences();
    EXPECT_EQ(GetPreferences(), nullptr);
    ASSERT_EQ(ListFiles(m_prefsDir), kFiles);
    auto defaults = DefaultFiles();
    for (const auto& name : kFiles)
        EXPECT_EQ(ReadFile(m_prefsDir + name), defaults[name]) << name;
}

TEST_F(PrefsTest, SecondStartReadsBackWhatTheFirstWrote)
{
    CreatePreferences(&m_lock, kFileInterfaceIndex);
    quorvPrefs* prefs = GetPreferences();
    ChangeEveryPart(prefs, &m_lock);
    ReleasePreferences();
    auto first = ReadAll(m_prefsDir);

    CreatePreferences(&m_lock, kFileInterfaceIndex);
    prefs = GetPreferences();
    EXPECT_EQ(prefs->GetFilters()->GetProtocolCount(), 2);
    EXPECT_FALSE(prefs->GetFilters()->IsProtocolSelected(QUORV_PROTOCOL_IPV6));
    EXPECT_EQ(prefs->GetLayout()->m_updateRate, 2000);
    EXPECT_EQ(prefs->GetColouring()->m_syncColour, 0x123456);
    quorvPrefsDev* found = FindDevicePrefs(kDeviceIdentity);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_deviceName, "Grandmaster");
    EXPECT_FALSE(found->m_illegalMasterCheck);
    EXPECT_EQ(prefs->GetMemory()->m_maxBlocks, 64u);
    EXPECT_EQ(prefs->GetNotif()->m_choices[QUORV_NET_DUPLICATES], QUORV_NOTIF_ALWAYS);
    const uint8_t* foundKey = prefs->GetKeyList()->FindKey(5, 7);
    ASSERT_NE(foundKey, nullptr);
    EXPECT_EQ(memcmp(foundKey, kKey, sizeof(kKey)), 0);
    ReleasePreferences();

    EXPECT_EQ(ReadAll(m_prefsDir), first);
}

// Every part writes through the same atomic writer: on a full or read-only file system all seven
// old files stay as they were, no temporary file is left behind, and each failure is logged.
TEST_F(PrefsTest, FailedWritesKeepEveryOldFile)
{
    const auto defaults = DefaultFiles();
    MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
    const std::string folder = m_prefsDir.substr(0, m_prefsDir.size() - 1);
    for (auto kind : {quorvtest::BrokenFolder::Full, quorvtest::BrokenFolder::ReadOnly})
    {
        auto result = quorvtest::RunInBrokenFolder(
            folder, kind,
            [&]
            {
                for (const auto& file : defaults)
                    quorvtest::WriteFile(m_prefsDir + file.first, file.second);
            },
            [&]
            {
                // The log lives in the temporary folder, which stays writable.
                LogInit(QUORV_LOG_DEBUG, "log.txt");
                CreatePreferences(&m_lock, kFileInterfaceIndex);
                ChangeEveryPart(GetPreferences(), &m_lock);
                ReleasePreferences();
                std::string log = ReadFile(std::string(LogGetFilePath().mb_str()));
                LogRelease();
                std::vector<std::string> left = ListFiles(m_prefsDir);
                left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
                bool ok = left == kFiles && ReadAll(m_prefsDir) == defaults;
                for (const auto& name : kFiles)
                    ok = ok && log.find(m_prefsDir + name + " could not be written") != std::string::npos;
                return ok;
            });
        if (result == quorvtest::BrokenFolderResult::Unsupported)
            GTEST_SKIP() << "cannot mount a " << quorvtest::BrokenFolderName(kind)
                         << " tmpfs here (needs a private mount namespace)";
        EXPECT_EQ(result, quorvtest::BrokenFolderResult::Passed) << quorvtest::BrokenFolderName(kind);
    }
}

// Files are written by whichever release brings a part's count to 0, never earlier.
TEST_F(PrefsTest, NothingIsWrittenWhileAnotherHolderKeepsAReference)
{
    struct Case
    {
        const char* name;
        quorvClass* (*hold)(quorvPrefs*);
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
        for (const auto& name : kFiles)
            remove((m_prefsDir + name).c_str());
        CreatePreferences(&m_lock, kFileInterfaceIndex);
        quorvClass* holder = c.hold(GetPreferences());
        holder->AddRef();
        ReleasePreferences();
        // The holder's object is still alive, but the global no longer leads to it.
        EXPECT_EQ(GetPreferences(), nullptr);
        EXPECT_EQ(ListFiles(m_prefsDir), c.writtenMeanwhile);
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
    const PtpPortIdentity known = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x02}, 2};
    auto* dev = new quorvPrefsDev(&m_lock, known, "", "", "", "", 0, 0, -1, true);
    GetPreferences()->GetDevList()->AddDevice(dev);
    dev->Release();
    EXPECT_EQ(FindDevicePrefs(known), dev);
    EXPECT_EQ(FindDevicePrefs(unknown), nullptr);
    EXPECT_EQ(FindVendorByMac(noVendor), nullptr);
}

// Without an explicit index the filters take the interface list's: the saved interfaces are the
// live ones below the capture-file pseudo-interface, and only that one is always selected.
TEST_F(PrefsTest, FiltersFollowTheInterfaceList)
{
    const std::string rest = "001 \n000 \n000 \n0\n";
    struct Case
    {
        const char* name;
        bool interfaceList; // three live interfaces and the pseudo-interface at index 3
        const char* file;   // null: no filters.tvx
        std::vector<int32_t> interfaces;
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
            quorvtest::UseFakeDevices({{"qf0", 0, {{AF_INET6, "2001:db8::1"}}},
                                       {"qf1", 0, {{AF_INET6, "2001:db8::2"}}},
                                       {"qf2", 0, {{AF_INET6, "2001:db8::3"}}}});
            ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_SUCCESS);
            ASSERT_EQ(PcapGetFileInterfaceIndex(), 3);
        }
        MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        remove((m_prefsDir + "filters.tvx").c_str());
        if (c.file)
            quorvtest::WriteFile(m_prefsDir + "filters.tvx", std::string(c.file) + "\n" + rest);

        CreatePreferences(&m_lock);
        quorvPrefsFilters* filters = GetPreferences()->GetFilters();
        EXPECT_EQ(filters->m_interfaces, c.interfaces);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(filters->IsInterfaceSelected(i), c.selected[size_t(i)]) << "interface " << i;
        ReleasePreferences();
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
        std::string name = std::string(user, strcspn(user, "/"));
        EXPECT_EQ(MakePrefsFolder(tmp.File(user)), wxString(tmp.File(name + "/preferences/")));
        EXPECT_TRUE(IsDir(tmp.File(name + "/preferences")));
    }
}

TEST(PrefsFolders, ImagesFolderBesideTheExecutable)
{
    ScopedTempDir tmp;
    EXPECT_EQ(MakeImagesFolder(tmp.File("quorvane")), wxString(tmp.File("images/")));
    EXPECT_TRUE(IsDir(tmp.File("images")));
}
