#include "core/settings/prefs_notif.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

namespace
{
// In a table of read entries: the entry keeps its default.
constexpr int32_t kDefault = -1000;

} // namespace

TEST(PrefsNotif, RoundTripKeepsAllThirtyTwoEntries)
{
    ScopedTempDir tmp;
    auto* notif = new quorvPrefsNotif(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    for (int i = 0; i < 32; ++i)
        notif->m_choices[i] = i % 3;
    notif->Release();
    auto* again = new quorvPrefsNotif(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(again->m_choices[i], i % 3) << "entry " << i;
    again->Release();
}

TEST(PrefsNotif, ReadingStopsAtTheFirstValueThatIsNoNumber)
{
    ScopedTempDir tmp;
    WriteFile(tmp.File("notifications.tvx"), "0\n0\nx\n0\n0\n");
    auto* notif = new quorvPrefsNotif(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    EXPECT_EQ(notif->m_choices[0], QUORV_NOTIF_ALWAYS);
    EXPECT_EQ(notif->m_choices[1], QUORV_NOTIF_ALWAYS);
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(notif->m_choices[i], QUORV_NOTIF_NEVER) << "entry " << i;
    notif->Release();

    // A short file replaces only the entries it has.
    WriteFile(tmp.File("notifications.tvx"), "2\n0\n");
    notif = new quorvPrefsNotif(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    EXPECT_EQ(notif->m_choices[0], QUORV_NOTIF_NEVER);
    EXPECT_EQ(notif->m_choices[1], QUORV_NOTIF_ALWAYS);
    EXPECT_EQ(notif->m_choices[2], QUORV_NOTIF_NEVER);
    notif->Release();
}

// A number that does not fit stops the reading like any other value that does not parse.
TEST(PrefsNotif, NumbersThatDoNotFitStopTheReading)
{
    ScopedTempDir tmp;
    struct Case
    {
        const char* text;
        std::vector<int32_t> read; // the entries taken from the file; the rest keep their defaults
    } cases[] = {
        {"0\n0\n99999999999999999999\n0\n", {0, 0}},
        {"-99999999999999999999\n0\n", {}},
        // The ends of the field parse but are no choice: each keeps its own default, and reading
        // goes on to the number that does not fit.
        {"2147483647\n-2147483648\n2147483648\n0\n", {kDefault, kDefault}},
        {"0\n-2147483649\n0\n", {0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        WriteFile(tmp.File("notifications.tvx"), c.text);
        auto* notif = new quorvPrefsNotif(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        for (int i = 0; i < 32; ++i)
        {
            int32_t fallback =
                i == QUORV_NET_MASTER_CHANGEOVER ? QUORV_NOTIF_IF_MINIMIZED : QUORV_NOTIF_NEVER;
            bool read = i < static_cast<int>(c.read.size()) && c.read[i] != kDefault;
            EXPECT_EQ(notif->m_choices[i], read ? c.read[i] : fallback) << "entry " << i;
        }
        notif->Release();
    }
}

// Every entry is a choice 0 (always) to 2 (never). A value outside that keeps the entry's default
// alone: the entries after it still read. A choice of -1 used to be taken as it was.
TEST(PrefsNotif, ValuesOutsideTheChoicesKeepTheirDefaults)
{
    ScopedTempDir tmp;
    std::string text;
    const int32_t values[] = {-1, 0, 3, 1, 2, 100, -2147483647, 1};
    for (int32_t v : values)
        text += std::to_string(v) + "\n";
    WriteFile(tmp.File("notifications.tvx"), text);
    auto* notif = new quorvPrefsNotif(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    const int32_t want[] = {QUORV_NOTIF_IF_MINIMIZED, 0, QUORV_NOTIF_NEVER, 1, 2, QUORV_NOTIF_NEVER,
                            QUORV_NOTIF_NEVER,        1};
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(notif->m_choices[i], want[i]) << "entry " << i;
    notif->Release();
    EXPECT_EQ(ReadFile(tmp.File("notifications.tvx")).substr(0, 16), "1\n0\n2\n1\n2\n2\n2\n1\n");
}
