#include "core/settings/prefs_oui.h"
#include "core/settings/settings_file.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

TEST(PrefsOui, FixtureLinesAndLookups)
{
    auto* list = new quorvPrefsOuiList(nullptr, QUORV_TEST_DATA "/oui_fixture.txt");
    EXPECT_EQ(list->GetClassId(), QUORV_CLASS_PREFS_OUI_LIST);
    struct Entry
    {
        uint8_t oui[3];
        const char* vendor;
    } want[] = {
        {{0x00, 0x1B, 0x19}, "IEEE"},                            // lower-case hexadecimal
        {{0x00, 0x80, 0x63}, "Hirschmann"},                      // first word only
        {{0x08, 0x00, 0x06}, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"}, // 40 characters cut to 31
        {{0x00, 0x80, 0x63}, "Second"},                          // duplicates stay in the list
        {{0x00, 0x1D, 0xC1}, "Audinate"},                        // no blanks around "(hex)"
    };
    // Skipped: the header, the "(base 16)" and address lines, a line without "(hex)" and one
    // without a name.
    ASSERT_EQ(list->m_entries.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i)
    {
        const quorvPrefsOui* entry = list->m_entries[i];
        EXPECT_EQ(entry->GetClassId(), QUORV_CLASS_PREFS_OUI);
        EXPECT_EQ(entry->m_oui[0], want[i].oui[0]) << i;
        EXPECT_EQ(entry->m_oui[1], want[i].oui[1]) << i;
        EXPECT_EQ(entry->m_oui[2], want[i].oui[2]) << i;
        EXPECT_EQ(entry->m_vendor, want[i].vendor) << i;
    }

    // A clock identity: the OUI is its first three bytes.
    const uint8_t hirschmann[8] = {0x00, 0x80, 0x63, 0xFF, 0xFE, 0x01, 0x02, 0x03};
    ASSERT_NE(list->FindByMac(hirschmann), nullptr);
    EXPECT_EQ(list->FindByMac(hirschmann)->m_vendor, "Hirschmann");
    const uint8_t noHexLine[6] = {0xAC, 0xDE, 0x48, 0x00, 0x00, 0x01};
    EXPECT_EQ(list->FindByMac(noHexLine), nullptr);
    const uint8_t noName[6] = {0x00, 0x00, 0x5E, 0x00, 0x01, 0x01};
    EXPECT_EQ(list->FindByMac(noName), nullptr);
    EXPECT_EQ(list->FindByMac(nullptr), nullptr);
    list->Release();

    auto* missing = new quorvPrefsOuiList(nullptr, QUORV_TEST_DATA "/no_such_oui.txt");
    EXPECT_TRUE(missing->m_entries.empty());
    missing->Release();
}

// The copy of the registry listing that the build places beside the program gives exactly what
// the line pattern "%02X-%02X-%02X\t(hex)\t%31s" reads from each line.
TEST(PrefsOui, RegistryListingBesideTheProgram)
{
    const std::string path = QUORV_RUNTIME_DIR "/oui.txt";
    std::vector<std::string> lines;
    // The listing is larger than a settings file may be: it is read with the list's own bound.
    quorvSettingsSource source = quorvLoadOutsideFileLines(path, lines, quorvPrefsOuiList::kMaxFileBytes);
    if (source == quorvSettingsSource::Missing)
        GTEST_SKIP() << path << " is missing (package ieee-data)";
    ASSERT_EQ(source, quorvSettingsSource::Read);

    auto start = std::chrono::steady_clock::now();
    auto* list = new quorvPrefsOuiList(nullptr, path);
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    struct Entry
    {
        unsigned b[3];
        char word[32];
    };
    std::vector<Entry> expected;
    for (const auto& line : lines)
    {
        Entry e = {};
        if (sscanf(line.c_str(), "%02X-%02X-%02X\t(hex)\t%31s", &e.b[0], &e.b[1], &e.b[2], e.word) == 4)
            expected.push_back(e);
    }
    // Read at every start: the time is printed for whoever watches it (about 12 ms in a release
    // build), not asserted, since a loaded test machine says nothing about the program.
    printf("oui.txt: %zu entries read in %lld ms\n", list->m_entries.size(),
           static_cast<long long>(took.count()));
    EXPECT_GT(expected.size(), 30000u);
    ASSERT_EQ(list->m_entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const quorvPrefsOui* entry = list->m_entries[i];
        ASSERT_TRUE(entry->m_oui[0] == expected[i].b[0] && entry->m_oui[1] == expected[i].b[1] &&
                    entry->m_oui[2] == expected[i].b[2])
            << "entry " << i;
        ASSERT_EQ(entry->m_vendor, quorvFromLocal(expected[i].word)) << "entry " << i;
    }
    list->Release();
}
