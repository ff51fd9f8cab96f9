/*
 * Checks how quorvPrefsMemory reads memory.tvx and writes it back. Each test builds the object on
 * a folder inside a ScopedTempDir, so that the constructor reads the file, and drops the only
 * reference with Release, which writes the file again. The table test feeds file texts and
 * compares the resulting fields. The round-trip tests set fields, compare the written text and
 * then read it with a second object.
 */
#include "core/settings/prefs_memory.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

namespace
{
// The member order is the order in which the rows below fill the braces, so a new member in the
// middle would shift the values of the rows.
struct MemoryValues
{
    int32_t mode;
    uint32_t blocks, messages, age, listLimit;
    bool autoDump;
    std::string dumpFile; // empty: the default dump file
};

// An empty want.dumpFile stands for defaultDump. A caller that passes an empty defaultDump must
// therefore name a path in want, as the round-trip test does.
void ExpectValues(const quorvPrefsMemory& memory, const MemoryValues& want, const std::string& defaultDump)
{
    EXPECT_EQ(memory.m_mode, want.mode);
    EXPECT_EQ(memory.m_maxBlocks, want.blocks);
    EXPECT_EQ(memory.m_maxMessages, want.messages);
    EXPECT_EQ(memory.m_maxAge, want.age);
    EXPECT_EQ(memory.m_listLimit, want.listLimit);
    EXPECT_EQ(memory.m_autoDump, want.autoDump);
    EXPECT_EQ(memory.m_dumpFile, wxString(want.dumpFile.empty() ? defaultDump : want.dumpFile));
}
} // namespace

TEST(PrefsMemory, ReadsEachLineOnItsOwn)
{
    ScopedTempDir tmp;
    // The default dump path lies under tmp although the constructor only gets the settings folder,
    // so tmp has to exist before this path is built and the objects are made.
    std::string dump = tmp.File(quorvtest::ProgramTempName() + "/dump.pcap");
    struct Case
    {
        const char* name;
        std::string file;
        // Where a line is missing or malformed, a row expects that line's defaults: 2, 16, 100000,
        // 900 for the first, no dump and the default path for the second, 1000000 for the third.
        // For example "1, 32, 50000" lacks its fourth value, so the mode 1 and the 32 before the
        // gap are dropped too.
        MemoryValues want;
    } cases[] = {
        {"only the first line", "0, 32, 50000, 120\n", {0, 32, 50000, 120, 1000000, false, ""}},
        {"a blank in the path",
         "1, 16, 100000, 900\n1, /data/my dumps/a b.pcap\n5000\n",
         {1, 16, 100000, 900, 5000, true, "/data/my dumps/a b.pcap"}},
        {"flag 0 keeps the path",
         "2, 16, 100000, 900\n0,/data/x.pcap\n2000\n",
         {2, 16, 100000, 900, 2000, false, "/data/x.pcap"}},
        // The next line must not become the path.
        {"an empty path", "2, 16, 100000, 900\n1, \n20000\n", {2, 16, 100000, 900, 20000, false, ""}},
        {"three values on line 1",
         "1, 32, 50000\n1, /data/x.pcap\nlots\n",
         {2, 16, 100000, 900, 1000000, true, "/data/x.pcap"}},
        {"a flag without a comma",
         "2, 16, 100000, 900\n1 /data/x.pcap\n",
         {2, 16, 100000, 900, 1000000, false, ""}},
        // A number outside the preferences dialog's range takes the nearest end of it.
        {"limits below their ranges", "0, 0, -1, 5\n0, /x\n0\n", {0, 4, 10000, 60, 1000, false, "/x"}},
        {"limits above their ranges",
         "1, 4294967296, 4000000000, 99999\n0, /x\n4294967295\n",
         {1, 512, 1000000, 18000, 1000000, false, "/x"}},
        {"limits one past their ranges",
         "1, 3, 9999, 59\n0, /x\n999\n",
         {1, 4, 10000, 60, 1000, false, "/x"}},
        {"limits one past the other ends",
         "1, 513, 1000001, 18001\n0, /x\n1000001\n",
         {1, 512, 1000000, 18000, 1000000, false, "/x"}},
        {"limits at the ends of their ranges",
         "0, 4, 10000, 60\n0, /x\n1000\n",
         {0, 4, 10000, 60, 1000, false, "/x"}},
        {"limits at the other ends",
         "1, 512, 1000000, 18000\n0, /x\n1000000\n",
         {1, 512, 1000000, 18000, 1000000, false, "/x"}},
        {"an unknown mode", "7, 64, 20000, 600\n", {2, 64, 20000, 600, 1000000, false, ""}},
        {"a negative mode", "-1, 64, 20000, 600\n", {2, 64, 20000, 600, 1000000, false, ""}},
        {"CR LF line ends",
         "0, 8, 20000, 600\r\n1, /x y\r\n3000\r\n",
         {0, 8, 20000, 600, 3000, true, "/x y"}},
        // A number that does not fit is malformed: its line keeps its values, the others still read.
        {"an over-long limit",
         "1, 99999999999999999999, 50000, 120\n1, /x\n3000\n",
         {2, 16, 100000, 900, 3000, true, "/x"}},
        {"an over-long negative limit",
         "1, 32, -99999999999999999999, 120\n0, /x\n3000\n",
         {2, 16, 100000, 900, 3000, false, "/x"}},
        {"an over-long mode",
         "99999999999999999999, 32, 50000, 120\n",
         {2, 16, 100000, 900, 1000000, false, ""}},
        {"an over-long flag and list limit",
         "0, 32, 50000, 120\n99999999999999999999, /x\n-99999999999999999999\n",
         {0, 32, 50000, 120, 1000000, false, ""}},
        {"limits at the ends of their fields",
         "1, 9223372036854775807, -9223372036854775808, 600\n-2147483648, /x\n9223372036854775807\n",
         {1, 512, 10000, 600, 1000000, false, "/x"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Has to come before the constructor, which reads the file. It also replaces what the
        // Release of the previous round wrote there.
        WriteFile(tmp.File("memory.tvx"), c.file);
        auto* memory = new quorvPrefsMemory(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        ExpectValues(*memory, c.want, dump);
        memory->Release();
    }
}

// The values lie inside the ranges the table above shows, such as 128 between 4 and 512, so none
// is clamped. They also differ from the defaults, so a field that was not saved would show.
TEST(PrefsMemory, RoundTripKeepsBlanksAndTheListLimit)
{
    ScopedTempDir tmp;
    auto* memory = new quorvPrefsMemory(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    memory->m_mode = QUORV_MEMORY_MODE_AGE;
    memory->m_maxBlocks = 128;
    memory->m_maxMessages = 250000;
    memory->m_maxAge = 3600;
    memory->m_listLimit = 42000;
    memory->m_autoDump = true;
    memory->m_dumpFile = "/home/user/PTP dumps/run 1.pcap";
    memory->Release();
    // The text is compared before a second object reads it: a mistake made alike by writer and
    // reader would cancel out in a round trip alone.
    EXPECT_EQ(ReadFile(tmp.File("memory.tvx")),
              "1, 128, 250000, 3600\n1, /home/user/PTP dumps/run 1.pcap\n42000\n");

    auto* again = new quorvPrefsMemory(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    ExpectValues(*again, {1, 128, 250000, 3600, 42000, true, "/home/user/PTP dumps/run 1.pcap"}, "");
    again->Release();
}

// A dump path outside ASCII, in the user's locale, keeps both the path and the dump switch.
TEST(PrefsMemory, NonAsciiDumpPathRoundTrips)
{
    // Has to stay in force for the whole test, since the path is turned into bytes at the first
    // Release and back into characters by the second constructor.
    quorvtest::ScopedLocale utf8("C.UTF-8");
    if (!utf8.Ok())
        GTEST_SKIP() << "no UTF-8 locale";
    ScopedTempDir tmp;
    const wxString path(L"/home/j\u00FCrgen/Mitschnitte/dump.pcap");
    auto* memory = new quorvPrefsMemory(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    memory->m_autoDump = true;
    memory->m_dumpFile = path;
    memory->Release();
    // Index 1 is the second line, with flag and path. The character U+00FC becomes the two bytes
    // C3 BC in UTF-8.
    EXPECT_EQ(quorvtest::ReadLines(tmp.File("memory.tvx")).at(1),
              "1, /home/j\xC3\xBCrgen/Mitschnitte/dump.pcap");

    auto* again = new quorvPrefsMemory(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    EXPECT_TRUE(again->m_autoDump);
    EXPECT_EQ(again->m_dumpFile, path);
    again->Release();
}
