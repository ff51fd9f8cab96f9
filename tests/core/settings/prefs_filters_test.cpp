/*
 * Checks how the filter lists are read from filters.tvx, queried, edited in memory and written
 * back. A test typically writes a file into its own temporary folder, constructs a
 * quorvPrefsFilters there, compares the lists and calls Release. Construction does the reading and
 * Release does the writing, so a file has to be in place before Create and can be inspected only
 * after Release. Expected interface lists depend on the index passed to the constructor, because
 * with kFileIndex 3 the valid interfaces are 0, 1 and 2.
 */
#include "core/settings/prefs_filters.h"
#include "core/base/log.h"
#include "core/base/types.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

namespace
{
// Three live interfaces: indexes 0 to 2, the capture-file pseudo-interface is 3.
const int32_t kFileIndex = 3;

// The full domain list, 0 to 255, which the reader falls back to when the domain line cannot be
// read. The ascending order matters because the tests compare whole vectors.
std::vector<int32_t> AllDomains()
{
    std::vector<int32_t> d(256);
    std::iota(d.begin(), d.end(), 0);
    return d;
}

// The message types selected by default. The values 4, 5 and 14 are not among them, and the reader
// drops them from a list line.
const std::vector<int32_t> kAllTypes = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};

// Used to build an overlong list line: 512 copies of a four-character item give 2048 characters,
// while all 256 domains take 1024.
std::string Repeat(const std::string& text, size_t times)
{
    std::string all;
    for (size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

// Only the first clock byte varies, so identities with the same first byte name the same clock and
// differ at most in the port.
PtpPortIdentity Identity(uint8_t first, uint16_t port)
{
    PtpPortIdentity id;
    const uint8_t clock[8] = {first, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    memcpy(id.clockIdentity, clock, sizeof(clock));
    id.portNumber = port;
    return id;
}

// The members stand in the order of the braces in ReaderTable: four lists, the device switch, then
// the number of devices.
struct Lists
{
    std::vector<int32_t> interfaces, protocols, domains, types;
    int flag;
    size_t devices;
};

// Goes through the count and index getters, so these are checked along with the reader. Devices
// are only counted here; tests that care about their contents call GetDevice.
Lists Snapshot(const quorvPrefsFilters& f)
{
    Lists l;
    for (int32_t i = 0; i < f.GetInterfaceCount(); ++i)
        l.interfaces.push_back(f.GetInterface(static_cast<uint32_t>(i)));
    for (int32_t i = 0; i < f.GetProtocolCount(); ++i)
        l.protocols.push_back(f.GetProtocol(static_cast<uint32_t>(i)));
    for (int32_t i = 0; i < f.GetDomainCount(); ++i)
        l.domains.push_back(f.GetDomain(static_cast<uint32_t>(i)));
    for (int32_t i = 0; i < f.GetMessageTypeCount(); ++i)
        l.types.push_back(f.GetMessageType(static_cast<uint32_t>(i)));
    l.flag = f.m_deviceFilterOn;
    l.devices = f.m_devices.size();
    return l;
}

class PrefsFiltersTest : public ::testing::Test
{
protected:
    std::string Dir() const { return m_tmp.Path() + "/"; }
    std::string FilePath() const { return m_tmp.File("filters.tvx"); }
    // The caller has to call Release on the result, since that call is what puts the lists into
    // the file.
    quorvPrefsFilters* Create() { return new quorvPrefsFilters(nullptr, quorvtest::SettingsFolder(Dir()), kFileIndex); }
    ScopedTempDir m_tmp;
};
} // namespace

TEST_F(PrefsFiltersTest, RoundTripsListsAndDevices)
{
    quorvPrefsFilters* f = Create();
    f->m_interfaces = {2, 0};
    f->m_protocols = {3};
    f->m_domains = {127, 0, 4};
    f->m_messageTypes = {11, 0};
    f->m_deviceFilterOn = 1;
    f->AddDevice(Identity(0xAB, 7));
    f->AddDevice(Identity(0x01, 0xFFFE));
    f->Release();
    // List items are three digits followed by a blank, the last one included. The switch has a
    // line of its own, and each device prints its port as five decimal digits.
    EXPECT_EQ(
        ReadFile(FilePath()),
        "002 000 \n003 \n127 000 004 \n011 000 \n1\n0xAB11223344556677:00007\n0x0111223344556677:65534\n");

    // A second object reads what the first one saved. The lists keep the order chosen by the user:
    // 127, 0, 4 is not sorted.
    f = Create();
    Lists l = Snapshot(*f);
    EXPECT_EQ(l.interfaces, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(l.protocols, (std::vector<int32_t>{3}));
    EXPECT_EQ(l.domains, (std::vector<int32_t>{127, 0, 4}));
    EXPECT_EQ(l.types, (std::vector<int32_t>{11, 0}));
    EXPECT_EQ(l.flag, 1);
    ASSERT_EQ(l.devices, 2u);
    const PtpPortIdentity clock = Identity(0x01, 0xFFFE);
    EXPECT_EQ(memcmp(f->GetDevice(1), &clock, sizeof(clock)), 0);

    // Empty lists stay empty (nothing selected), and with the filter off its entries are dropped.
    f->m_interfaces.clear();
    f->m_protocols.clear();
    f->m_domains.clear();
    f->m_messageTypes.clear();
    f->m_deviceFilterOn = 0;
    f->Release();
    // m_devices was not cleared and still held two entries, yet no device line follows the 0.
    EXPECT_EQ(ReadFile(FilePath()), "\n\n\n\n0\n");
    f = Create();
    l = Snapshot(*f);
    EXPECT_TRUE(l.interfaces.empty() && l.protocols.empty() && l.domains.empty() && l.types.empty());
    EXPECT_EQ(l.devices, 0u);
    f->Release();
}

TEST_F(PrefsFiltersTest, ReaderTable)
{
    // all3 and prot3 are the interface and protocol defaults; none stands for a line that was read
    // and selects nothing. Keeping these two outcomes apart is the main point of the table.
    const std::vector<int32_t> all3 = {0, 1, 2}, prot3 = {1, 2, 3}, none = {};
    struct Case
    {
        const char* name;
        std::string text;
        Lists expected;
    };
    const std::string dev = "0xAB11223344556677:00007\n";
    // One line of five comma-separated numbers is the older form, with a single choice per list.
    // In "-1, 0, 300, 4, 0" the interface, protocol, domain and type are all outside their ranges,
    // so each list becomes its full default, and the last 0 leaves the switch off. A switch of 257
    // has a low byte of 1, so a read narrowed to eight bits would turn it on. In the case with
    // five device lines, the blank one and the one with ZZ are lost, the indented one counts, and
    // repeats are kept, which gives 3.
    const Case cases[] = {
        {"bad item ends the line", "\n001 abc 003 \n\n\n0\n", {none, {1}, none, none, 0, 0}},
        {"out-of-range values are dropped",
         "000 003 -01 002 \n000 004 002 \n000 300 007 \n004 005 011 014 \n0\n",
         {{0, 2}, {2}, {0, 7}, {11}, 0, 0}},
        {"switch above 1 stays off", "\n\n\n\n256\n" + dev, {none, none, none, none, 0, 0}},
        {"negative switch stays off", "\n\n\n\n-1\n" + dev, {none, none, none, none, 0, 0}},
        {"a device line that does not parse costs only itself",
         "\n\n\n\n1\n" + dev + "\n  " + dev + "0xZZ11223344556677:00001\n" + dev,
         {none, none, none, none, 1, 3}},
        {"short device line", "\n\n\n\n1\n0xAB112233:00007\n", {none, none, none, none, 1, 0}},
        {"older form, out of range means all",
         "-1, 0, 300, 4, 0\n",
         {all3, prot3, AllDomains(), kAllTypes, 0, 0}},
        {"older form, single choices", "1, 2, 7, 11, 1\n" + dev, {{1}, {2}, {7}, {11}, 1, 1}},
        {"older form, switch out of range", "1, 2, 7, 11, 257\n" + dev, {{1}, {2}, {7}, {11}, 0, 0}},
        {"older form, negative message type", "5, 9, 255, -3, 0\n", {all3, prot3, {255}, kAllTypes, 0, 0}},
        // A file or line that cannot be read gives the defaults, as a missing file does: an empty
        // list would hide every message until the user noticed.
        {"older form, malformed", "1, 2, x, 4, 0\n" + dev, {all3, prot3, AllDomains(), kAllTypes, 0, 0}},
        {"older form, overlong number",
         "1, 2, 3, 99999999999, 1\n",
         {all3, prot3, AllDomains(), kAllTypes, 0, 0}},
        {"zero-byte file", "", {all3, prot3, AllDomains(), kAllTypes, 0, 0}},
        {"garbage file",
         "\x7f"
         "ELF\x02\x01\x01\n\xff\xfe garbage\n",
         {all3, prot3, AllDomains(), kAllTypes, 0, 0}},
        {"truncated after two lines", "001 \n002 ", {{1}, {2}, AllDomains(), kAllTypes, 0, 0}},
        {"a garbage line keeps its default, the good lines theirs",
         "001 \nxyz\n\n011 \n0\n",
         {{1}, prot3, none, {11}, 0, 0}},
        {"a list line longer than any the writer prints keeps its default",
         "001 \n" + Repeat("001 ", 512) + "\n000 \n011 \n0\n",
         {{1}, prot3, {0}, {11}, 0, 0}},
        {"a line of blanks is an empty list", "   \n\n\n\n0\n", {none, none, none, none, 0, 0}},
        // Hand-edited items with single blanks, and a short line after a long one: only what the
        // line itself holds counts.
        {"hand-edited items",
         "1 2\n1 2 3\n000 001 002 003 004 005 006 007 \n7\n0\n",
         {{1}, {1, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, {7}, 0, 0}},
        {"short line after a long one", "000 001 002 \n3\n\n11\n0\n", {all3, {3}, none, {11}, 0, 0}},
        {"flag line not a number", "001 \n\n\n\nx\n" + dev, {{1}, none, none, none, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Replaces whatever the Release of the previous case saved, so each case starts from its
        // own text.
        WriteFile(FilePath(), c.text);
        quorvPrefsFilters* f = Create();
        Lists l = Snapshot(*f);
        EXPECT_EQ(l.interfaces, c.expected.interfaces);
        EXPECT_EQ(l.protocols, c.expected.protocols);
        EXPECT_EQ(l.domains, c.expected.domains);
        EXPECT_EQ(l.types, c.expected.types);
        EXPECT_EQ(l.flag, c.expected.flag);
        EXPECT_EQ(l.devices, c.expected.devices);
        f->Release();
    }
}

// Each line that cannot be read is named in the log, and what is saved at exit is the default it
// fell back to, so the next start shows the same filters without a complaint. A good line, empty
// or not, is neither logged nor changed.
TEST_F(PrefsFiltersTest, DamagedLinesAreLoggedAndSavedAsTheirDefaults)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<int> damagedLines;
        std::string saved;
    };
    // Builds the domain line as the writer prints it, padded to three digits: 7 becomes "007 " and
    // 42 becomes "042 ".
    const std::string domains = []
    {
        std::string all;
        for (int d = 0; d < 256; ++d)
            all += (d < 10 ? "00" : d < 100 ? "0" : "") + std::to_string(d) + " ";
        return all + "\n";
    }();
    const std::string types = "000 001 002 003 006 007 008 009 010 011 012 013 \n";
    const Case cases[] = {
        {"second line garbage, file ends after it",
         "001 \nxyz\n",
         {2, 3, 4, 5},
         "001 \n001 002 003 \n" + domains + types + "0\n"},
        {"older form that does not read",
         "1, x\n",
         {1},
         "000 001 002 \n001 002 003 \n" + domains + types + "0\n"},
        {"good file with empty lists", "\n\n\n\n0\n", {}, "\n\n\n\n0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(FilePath(), c.text);
        LogInit(QUORV_LOG_DEBUG, "log.txt");
        // Reading and saving with no change in between, so the file afterwards shows exactly what
        // the reader settled on.
        Create()->Release();
        const std::string logged = ReadFile(std::string(LogGetFilePath().mb_str()));
        LogRelease();
        for (int line = 1; line <= 5; ++line)
        {
            const std::string said = "WARNING - Settings file " + FilePath() + ": line " +
                                     std::to_string(line) + " could not be read";
            const bool damaged =
                std::find(c.damagedLines.begin(), c.damagedLines.end(), line) != c.damagedLines.end();
            // Works in both directions: a damaged line without its warning fails, and so does a
            // warning about a good line.
            EXPECT_EQ(logged.find(said) != std::string::npos, damaged) << "line " << line << "\n" << logged;
        }
        EXPECT_EQ(ReadFile(FilePath()), c.saved);
    }
}

// One device line that does not parse, or names a port number outside 0 to 65535, used to end
// the list: every entry after it was lost.
TEST_F(PrefsFiltersTest, DamagedDeviceLineCostsOnlyItself)
{
    // The first clock byte is the position plus one, so the checks below can tell which entries
    // survived and in what order. The ports include both ends of the range, 0 and 65535.
    const std::vector<std::string> good = {"0x0111223344556677:00001", "0x0211223344556677:65535",
                                           "0x0311223344556677:65534", "0x0411223344556677:00000"};
    // In turn: a negative port, one above the range, no port, a clock of seven bytes instead of
    // eight, plain text, and a port with a plus sign.
    const char* damaged[] = {"0x0511223344556677:-0001",
                             "0x0511223344556677:65536",
                             "0x0511223344556677",
                             "0x05112233445566:00001",
                             "garbage",
                             "0x0511223344556677:+0001"};
    for (const char* bad : damaged)
        for (size_t at = 0; at <= good.size(); ++at)
        {
            SCOPED_TRACE(testing::Message() << bad << " at " << at);
            // The switch must be 1 here, because device lines are ignored when the filter is off.
            std::string file = "000 \n001 \n000 \n000 \n1\n";
            // Runs one step past the last good entry, so that with at equal to 4 the bad line
            // lands at the end of the file.
            for (size_t i = 0; i <= good.size(); ++i)
            {
                if (i == at)
                    file += std::string(bad) + "\n";
                if (i < good.size())
                    file += good[i] + "\n";
            }
            WriteFile(FilePath(), file);
            quorvPrefsFilters* f = Create();
            ASSERT_EQ(f->m_devices.size(), good.size());
            for (size_t i = 0; i < good.size(); ++i)
            {
                EXPECT_EQ(f->GetDevice(static_cast<uint32_t>(i))->clockIdentity[0], i + 1);
                EXPECT_EQ(f->GetDevice(static_cast<uint32_t>(i))->portNumber,
                          (std::vector<int>{1, 65535, 65534, 0}[i]));
            }
            f->Release();
        }
}

TEST_F(PrefsFiltersTest, ListOperations)
{
    // The first three lists hold a value twice, to show what removal does with duplicates.
    WriteFile(FilePath(), "000 002 000 \n001 003 001 \n005 006 005 \n000 011 \n0\n");
    quorvPrefsFilters* f = Create();

    // The list has three entries, so index 3 is one past the end and gives -1; the device getter
    // gives a null pointer instead.
    EXPECT_EQ(f->GetInterface(3), -1);
    EXPECT_EQ(f->GetDevice(0), nullptr);

    f->RemoveInterface(-1);
    // Takes out only the first match: 0, 2, 0 becomes 2, 0. Removing a value that is not in the
    // list, such as interface -1 or message type 12, changes nothing.
    f->RemoveInterface(0);
    f->RemoveProtocol(1);
    f->RemoveDomain(5);
    f->RemoveMessageType(0);
    f->RemoveMessageType(12);
    Lists l = Snapshot(*f);
    EXPECT_EQ(l.interfaces, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(l.protocols, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(l.domains, (std::vector<int32_t>{6, 5}));
    EXPECT_EQ(l.types, (std::vector<int32_t>{11}));

    // Neither -1 nor the capture-file index is in the list, yet both pass; an ordinary index such
    // as 1 has to be selected.
    EXPECT_TRUE(f->IsInterfaceSelected(-1));
    EXPECT_TRUE(f->IsInterfaceSelected(kFileIndex));
    EXPECT_TRUE(f->IsInterfaceSelected(2));
    EXPECT_FALSE(f->IsInterfaceSelected(1));
    EXPECT_TRUE(f->IsProtocolSelected(QUORV_PROTOCOL_ALL));
    EXPECT_TRUE(f->IsProtocolSelected(3));
    EXPECT_FALSE(f->IsProtocolSelected(2));
    EXPECT_TRUE(f->IsDomainSelected(6));
    // 0x105 keeps 5 in its low eight bits, and 5 is still in the list.
    EXPECT_TRUE(f->IsDomainSelected(0x105)) << "only the low eight bits count";
    EXPECT_FALSE(f->IsDomainSelected(7));
    EXPECT_TRUE(f->IsMessageTypeSelected(QUORV_MSG_ALL));
    EXPECT_TRUE(f->IsMessageTypeSelected(11));
    EXPECT_FALSE(f->IsMessageTypeSelected(0));

    f->m_domains.clear();
    // The -1 has to be recognised before the low eight bits are taken, which would make it domain
    // 255 and fail on the empty list.
    EXPECT_TRUE(f->IsDomainSelected(-1)) << "a message without a domain always passes";
    EXPECT_FALSE(f->IsDomainSelected(0));
    f->Release();
}

TEST_F(PrefsFiltersTest, DeviceFilter)
{
    quorvPrefsFilters* f = Create();
    // x7 and x3 share a clock, x7 and y7 share a port, so a match on only one of the two parts
    // would show.
    const PtpPortIdentity x7 = Identity(0xA0, 7), x3 = Identity(0xA0, 3), y7 = Identity(0xB0, 7);

    EXPECT_TRUE(f->IsDeviceSelected(y7)) << "filter off passes every device";
    f->m_deviceFilterOn = 1;
    EXPECT_FALSE(f->IsDeviceSelected(x7)) << "filter on with an empty list passes none";

    // Port 0xFFFE in an entry stands for every port of that clock; 0xFFFF, tried next on its own,
    // does the same.
    f->AddDevice(Identity(0xA0, 0xFFFE));
    EXPECT_TRUE(f->IsDeviceSelected(x7));
    EXPECT_TRUE(f->IsDeviceSelected(x3));
    EXPECT_FALSE(f->IsDeviceSelected(y7));

    f->m_devices.clear();
    f->AddDevice(Identity(0xA0, 0xFFFF));
    EXPECT_TRUE(f->IsDeviceSelected(x3));
    EXPECT_FALSE(f->IsDeviceSelected(y7));

    f->m_devices.clear();
    f->AddDevice(x7);
    EXPECT_TRUE(f->IsDeviceSelected(x7));
    EXPECT_FALSE(f->IsDeviceSelected(x3));
    // The wildcard also works from the argument's side: 0xFFFF matches the stored port 7.
    EXPECT_TRUE(f->IsDeviceSelected(Identity(0xA0, 0xFFFF)));

    // RemoveDevice takes every entry its argument matches, the wildcard included.
    f->AddDevice(x3);
    f->AddDevice(y7);
    f->AddDevice(x7);
    // The list is x7, x3, y7, x7. Unlike the other Remove calls this one takes both x7 entries,
    // leaving x3 and y7; the wildcard then takes x3.
    f->RemoveDevice(x7);
    ASSERT_EQ(f->m_devices.size(), 2u);
    f->RemoveDevice(Identity(0xA0, 0xFFFF));
    ASSERT_EQ(f->m_devices.size(), 1u);
    EXPECT_EQ(f->GetDevice(0)->clockIdentity[0], 0xB0);
    f->Release();
}
