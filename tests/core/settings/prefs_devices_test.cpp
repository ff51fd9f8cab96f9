/*
 * Checks how the device list is read from and written to devices.tvx. A record there is seven
 * lines: port identity, vendor, device, address, image, background colour, and a last line with
 * text colour, type and the master check flag. The tests either write such text and construct a
 * quorvPrefsDevList on its folder, which reads it, or add entries and Release the list, which
 * writes the file. They share helpers that build identities, entries and sample records. Much of
 * the care goes to bad input: a damaged value or record must not cost its neighbours.
 */
#include "core/settings/prefs_devices.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

namespace
{
// Identities made here differ in the last clock byte and the port alone, so a test can tell its
// records apart by these two.
PtpPortIdentity Identity(uint8_t last, uint16_t port)
{
    PtpPortIdentity id = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, last}, port};
    return id;
}

// Colours, type and flag all differ from what the reader falls back to (0xFFFFFF, 0x525252, -1,
// true), so a field lost on the way through the file cannot pass for a stored one. The caller owns
// the reference returned.
quorvPrefsDev* NewDev(const PtpPortIdentity& id, const wxString& vendor, const wxString& device = "Dev",
                      const wxString& address = "10.0.0.1", const wxString& image = "/img/dev.png")
{
    return new quorvPrefsDev(nullptr, id, vendor, device, address, image, 0x112233, 0x445566,
                             QUORV_TYPE_BOUNDARY_CLOCK, false);
}

// Adds an entry the way the device list panel does: the list keeps the only reference.
void Add(quorvPrefsDevList* list, quorvPrefsDev* dev)
{
    list->AddDevice(dev);
    // AddDevice took a reference of its own, so giving up this one leaves the entry alive until
    // the list lets go.
    dev->Release();
}
} // namespace

TEST(PrefsDevices, RecordsAmongGarbageAndTheLastLineVariants)
{
    ScopedTempDir tmp;
    struct Case
    {
        // The rows leave off one more value from the end each time: a missing flag reads as true
        // and a missing type as -1. A flag of 5 shows that a value other than 1 also counts as
        // set.
        const char* lastLine;
        int64_t textColour;
        int32_t type;
        bool illegalMasterCheck;
    } cases[] = {
        {"255, 2, 0", 255, 2, false},
        {"255, 2, 5", 255, 2, true},
        {"4096, 3", 4096, 3, true},
        {"777", 777, -1, true},
        // A colour that does not parse takes the device record's default.
        {"blue", 0x525252, -1, true},
    };
    std::string file = "garbage before the first record\n";
    int n = 0;
    for (const auto& c : cases)
    {
        char identity[64];
        // For n = 2 this gives 0x001B19FFFE000002:00102, sixteen hexadecimal digits and the port
        // padded to five.
        snprintf(identity, sizeof(identity), "0x001B19FFFE0000%02X:%05d\n", n, 100 + n);
        file += identity;
        // The empty line after the device name is the management address. It has to be there even
        // without a value, since a field is known by its place in the record.
        file += "Vendor " + std::to_string(n) + "\nDevice " + std::to_string(n) + "\n\n/img/" +
                std::to_string(n) + ".png\n";
        // Record 2 gets a background that does not parse; it must come back as 0xFFFFFF with the
        // record's other lines unaffected.
        file += n == 2 ? "not a colour\n" : std::to_string(1000 + n) + "\n";
        file += std::string(c.lastLine) + "\n";
        // Odd records are followed by a line that resembles an identity but is too short, and by a
        // blank one. The reader has to pass over both to find the next record.
        file += n % 2 ? "0x12:345 is no identity\n\n" : "";
        ++n;
    }
    WriteFile(tmp.File("devices.tvx"), file);

    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    EXPECT_EQ(list->GetClassId(), QUORV_CLASS_PREFS_DEV_LIST);
    // Stops the test on a wrong count, because the loop below indexes the list by row.
    ASSERT_EQ(list->m_devices.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].lastLine);
        const quorvPrefsDev* dev = list->m_devices[i];
        EXPECT_EQ(dev->GetClassId(), QUORV_CLASS_PREFS_DEV);
        EXPECT_EQ(dev->m_portIdentity.clockIdentity[7], i);
        EXPECT_EQ(dev->m_portIdentity.portNumber, 100 + i);
        EXPECT_EQ(dev->m_vendorName, wxString::Format("Vendor %d", static_cast<int>(i)));
        EXPECT_EQ(dev->m_deviceName, wxString::Format("Device %d", static_cast<int>(i)));
        EXPECT_EQ(dev->m_managementAddress, "");
        EXPECT_EQ(dev->m_imageFile, wxString::Format("/img/%d.png", static_cast<int>(i)));
        EXPECT_EQ(dev->m_backgroundColour, i == 2 ? 0xFFFFFF : static_cast<int64_t>(1000 + i));
        EXPECT_EQ(dev->m_textColour, cases[i].textColour);
        EXPECT_EQ(dev->m_deviceType, cases[i].type);
        EXPECT_EQ(dev->m_illegalMasterCheck, cases[i].illegalMasterCheck);
    }
    list->Release();
}

TEST(PrefsDevices, EmptyOrIdentityLessFileGivesEmptyList)
{
    ScopedTempDir tmp;
    // The last text has the right length and a valid port, but ZZ is not hexadecimal, so the lines
    // after it belong to no record.
    for (const char* text : {"", "no record here\n0x0011:1\n", "0x00112233445566ZZ:00001\nV\nD\n"})
    {
        WriteFile(tmp.File("devices.tvx"), text);
        auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        EXPECT_TRUE(list->m_devices.empty()) << text;
        list->Release();
        // Release writes the records of the list and nothing else, so text that was not recognised
        // is gone from the file afterwards.
        EXPECT_EQ(ReadFile(tmp.File("devices.tvx")), "");
    }
}

TEST(PrefsDevices, TruncatedLastRecordTakesDefaults)
{
    ScopedTempDir tmp;
    // The file ends after the vendor, with five of the seven lines absent. The record still
    // counts, and the fields it lacks take their defaults.
    WriteFile(tmp.File("devices.tvx"), "0x0011223344556677:00009\nOnly a vendor\n");
    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    ASSERT_EQ(list->m_devices.size(), 1u);
    const quorvPrefsDev* dev = list->m_devices[0];
    EXPECT_EQ(dev->m_vendorName, "Only a vendor");
    EXPECT_EQ(dev->m_deviceName, "");
    EXPECT_EQ(dev->m_backgroundColour, quorvPrefsDev::kDefaultBackgroundColour);
    EXPECT_EQ(dev->m_textColour, quorvPrefsDev::kDefaultTextColour);
    EXPECT_EQ(dev->m_deviceType, QUORV_TYPE_UNKNOWN);
    EXPECT_TRUE(dev->m_illegalMasterCheck);
    list->Release();
}

TEST(PrefsDevices, WriterFormatAndRoundTrip)
{
    ScopedTempDir tmp;
    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    // The last byte 0xAB and port 1 show the written form: upper-case hexadecimal digits and the
    // port padded to 00001.
    PtpPortIdentity id = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xAB}, 1};
    Add(list, new quorvPrefsDev(nullptr, id, "Hirschmann", "Grandmaster 1", "192.168.0.10", "/opt/img/gm.png",
                                0xFFFFFF, 0x525252, QUORV_TYPE_UNKNOWN, true));
    Add(list, NewDev(Identity(2, 65535), "Second"));
    list->Release();
    // Colours are written in decimal: 0xFFFFFF is 16777215, 0x525252 is 5395026, and NewDev's
    // 0x112233 and 0x445566 are 1122867 and 4478310. An unknown type is written as -1 and the flag
    // as 1 or 0.
    EXPECT_EQ(ReadFile(tmp.File("devices.tvx")),
              "0x00112233445566AB:00001\nHirschmann\nGrandmaster 1\n192.168.0.10\n/opt/img/gm.png\n16777215\n"
              "5395026, -1, 1\n"
              "0x001B19FFFE000002:65535\nSecond\nDev\n10.0.0.1\n/img/dev.png\n1122867\n4478310, 2, 0\n");

    auto* again = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    ASSERT_EQ(again->m_devices.size(), 2u);
    const quorvPrefsDev* second = again->m_devices[1];
    // Compares the eight clock bytes alone; the port 0 given to Identity here plays no part.
    EXPECT_EQ(memcmp(second->m_portIdentity.clockIdentity, Identity(2, 0).clockIdentity, 8), 0);
    EXPECT_EQ(second->m_portIdentity.portNumber, 65535);
    EXPECT_EQ(second->m_vendorName, "Second");
    EXPECT_EQ(second->m_backgroundColour, 0x112233);
    EXPECT_EQ(second->m_textColour, 0x445566);
    EXPECT_EQ(second->m_deviceType, QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_FALSE(second->m_illegalMasterCheck);
    again->Release();
}

TEST(PrefsDevices, LongTextsAreCutWithoutShiftingTheRecord)
{
    ScopedTempDir tmp;
    const std::string vendor32(32, 'V');
    const std::string address256(256, 'A');
    // The slash and 4094 letters make 4095 characters, the longest image path expected back whole.
    const std::string image4095 = "/" + std::string(4094, 'i');
    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    // Exactly at the limits the dialog accepts (32, 32, 256 characters), then past them, then a text with a
    // line break in it.
    Add(list, NewDev(Identity(1, 1), vendor32, std::string(32, 'D'), address256, image4095));
    // Each text is past its limit: 35 and 40 characters for the names, 257 for the address, 4097
    // for the image. Cut to the limit they equal the texts of the first entry, which is why one
    // loop below checks both.
    Add(list,
        NewDev(Identity(2, 1), vendor32 + "xyz", std::string(40, 'D'), address256 + "b", image4095 + "/x"));
    // Written as it stands, the line break would add an eighth line to the record and move the
    // fields after it. It comes back as a space.
    Add(list, NewDev(Identity(3, 1), "Two\nLines", "Dev"));
    list->Release();

    auto* again = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    ASSERT_EQ(again->m_devices.size(), 3u);
    for (const quorvPrefsDev* dev : {again->m_devices[0], again->m_devices[1]})
    {
        EXPECT_EQ(dev->m_vendorName, wxString(vendor32));
        EXPECT_EQ(dev->m_deviceName, wxString(std::string(32, 'D')));
        EXPECT_EQ(dev->m_managementAddress, wxString(address256));
        EXPECT_EQ(dev->m_imageFile, wxString(image4095));
        EXPECT_EQ(dev->m_backgroundColour, 0x112233);
        EXPECT_EQ(dev->m_textColour, 0x445566);
        EXPECT_EQ(dev->m_deviceType, QUORV_TYPE_BOUNDARY_CLOCK);
        EXPECT_FALSE(dev->m_illegalMasterCheck);
    }
    EXPECT_EQ(again->m_devices[2]->m_vendorName, "Two Lines");
    EXPECT_EQ(again->m_devices[2]->m_deviceName, "Dev");
    EXPECT_EQ(again->m_devices[2]->m_portIdentity.clockIdentity[7], 3);
    again->Release();
}

// The program runs in the user's locale; names outside ASCII are stored in its encoding and must
// come back whole.
TEST(PrefsDevices, NonAsciiTextsRoundTrip)
{
    // Stays in scope for the whole test, as the names are both written and read in the encoding of
    // the current locale.
    quorvtest::ScopedLocale utf8("C.UTF-8");
    if (!utf8.Ok())
        GTEST_SKIP() << "no UTF-8 locale";
    ScopedTempDir tmp;
    const wxString vendor(L"M\u00FCller"), device(L"Gr\u00F6\u00DFe Uhr"), image(L"/img/\u00E9t\u00E9.png");
    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    Add(list, NewDev(Identity(1, 1), vendor, device, "10.0.0.1", image));
    list->Release();
    // The identity line takes 2 + 16 + 1 + 5 characters and a line break, so the vendor starts at
    // byte 25. The eight bytes are its six letters, of which U+00FC takes two in UTF-8, and the
    // line break.
    EXPECT_EQ(ReadFile(tmp.File("devices.tvx")).substr(25, 8), "M\xC3\xBCller\n");

    auto* again = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    ASSERT_EQ(again->m_devices.size(), 1u);
    EXPECT_EQ(again->m_devices[0]->m_vendorName, vendor);
    EXPECT_EQ(again->m_devices[0]->m_deviceName, device);
    EXPECT_EQ(again->m_devices[0]->m_imageFile, image);
    EXPECT_EQ(again->m_devices[0]->m_textColour, 0x445566);
    again->Release();
}

// Names of 32 letters outside ASCII take 64 bytes or more and must still come back whole, and a
// longer line is cut by characters, never inside one.
TEST(PrefsDevices, NonAsciiNamesAtTheFieldLimitsRoundTrip)
{
    quorvtest::ScopedLocale utf8("C.UTF-8");
    if (!utf8.Ok())
        GTEST_SKIP() << "no UTF-8 locale";
    ScopedTempDir tmp;
    wxString vendor, device, address;
    // In UTF-8 U+00FC takes two bytes and U+20AC three, so 32 letters come to 64 and 96 bytes; the
    // 256 letters of the address below come to 512. A limit counted in bytes would cut them short.
    for (int i = 0; i < 32; ++i)
    {
        vendor += wxUniChar(0x00FC);
        device += wxUniChar(0x20AC);
    }
    for (int i = 0; i < 256; ++i)
        address += wxUniChar(0x00E9);
    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    Add(list, NewDev(Identity(1, 1), vendor, device, address));
    // One character past each limit. The cut has to drop exactly that character, so both entries
    // read back the same.
    Add(list, NewDev(Identity(2, 1), vendor + wxUniChar(0x00E4), device + "x", address + wxUniChar(0x20AC)));
    list->Release();

    auto* again = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    ASSERT_EQ(again->m_devices.size(), 2u);
    for (const quorvPrefsDev* dev : again->m_devices)
    {
        EXPECT_EQ(dev->m_vendorName, vendor);
        EXPECT_EQ(dev->m_deviceName, device);
        EXPECT_EQ(dev->m_managementAddress, address);
        EXPECT_EQ(dev->m_textColour, 0x445566);
    }
    again->Release();
}

TEST(PrefsDevices, FindDeviceMatchesExactly)
{
    ScopedTempDir tmp;
    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    Add(list, NewDev(Identity(7, 1), "Port one"));
    Add(list, NewDev(Identity(7, 2), "Port two"));
    // Same identity as the first entry. The list accepts the duplicate, and FindDevice answers
    // with the one added first.
    Add(list, NewDev(Identity(7, 1), "Shadowed"));

    ASSERT_NE(list->FindDevice(Identity(7, 1)), nullptr);
    EXPECT_EQ(list->FindDevice(Identity(7, 1))->m_vendorName, "Port one");
    EXPECT_EQ(list->FindDevice(Identity(7, 2))->m_vendorName, "Port two");
    // 0xFFFF is "all ports" on the wire, but not for the stored settings.
    EXPECT_EQ(list->FindDevice(Identity(7, 0xFFFF)), nullptr);
    EXPECT_EQ(list->FindDevice(Identity(7, 0xFFFE)), nullptr);
    EXPECT_EQ(list->FindDevice(Identity(8, 1)), nullptr);

    // The list holds one reference of its own; null is ignored.
    quorvPrefsDev* dev = NewDev(Identity(9, 1), "Held");
    // Not passed through Add, so that the test's own reference is still there to be counted: one
    // for the test and one for the list make 2.
    list->AddDevice(dev);
    EXPECT_EQ(dev->GetRefCount(), 2);
    dev->Release();
    list->AddDevice(nullptr);
    // Three entries from the start of the test and the held one; the null added nothing.
    EXPECT_EQ(list->m_devices.size(), 4u);
    list->Release();
}

// A number that does not fit its field is as malformed as one that is no number at all: the
// colour takes its default, and a type or flag counts as missing along with what follows it. One
// that fits but lies outside its range keeps the default too.
TEST(PrefsDevices, NumbersThatDoNotFitOrLieOutsideTheirRangesKeepTheirDefaults)
{
    ScopedTempDir tmp;
    const int64_t kBackground = quorvPrefsDev::kDefaultBackgroundColour;
    const int64_t kText = quorvPrefsDev::kDefaultTextColour;
    struct Case
    {
        // The two texts go into the sixth and seventh line of a single record; the want fields say
        // what must be read from them.
        const char* background;
        const char* lastLine;
        int64_t wantBackground, wantText;
        int32_t wantType;
        bool wantCheck;
    } cases[] = {
        {"99999999999999999999", "99999999999999999999, 2, 0", kBackground, kText, -1, true},
        {"-99999999999999999999", "-99999999999999999999", kBackground, kText, -1, true},
        {"9223372036854775808", "255, 99999999999999999999, 0", kBackground, 255, -1, true},
        {"-9223372036854775809", "255, 2, -99999999999999999999", kBackground, 255, 2, true},
        // The ends of the fields parse, but lie outside the ranges of a colour and a type.
        {"-9223372036854775808", "9223372036854775807, -2147483648, 2147483648", kBackground, kText, -1,
         true},
        {"1", "2, 2147483647, 0", 1, 2, -1, false},
        // Colours are 24-bit RGB values and the type a device type or -1: a value outside its
        // range keeps the default, and the values after it still read.
        {"0", "0, -1, 1", 0, 0, -1, true},
        {"16777215", "16777215, 5, 0", 0xFFFFFF, 0xFFFFFF, 5, false},
        {"16777216", "16777216, 6, 0", kBackground, kText, -1, false},
        {"-1", "-1, -2, 0", kBackground, kText, -1, false},
        {"-16777215", "4, 3, 0", kBackground, 4, 3, false},
    };
    // The flag shows how a bad type was judged. In "255, 99999999999999999999, 0" the type does
    // not fit, so the 0 after it is not read and the flag stays true; in "2, 2147483647, 0" it
    // fits but is out of range, so the 0 still reads as false. Types run from -1 to 5, with 6 the
    // first one refused.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lastLine);
        // V and D are the names; the two empty lines after them are the address and the image,
        // which puts the background on the sixth line.
        WriteFile(tmp.File("devices.tvx"), std::string("0x0011223344556677:00009\nV\nD\n\n\n") +
                                               c.background + "\n" + c.lastLine + "\n");
        auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        ASSERT_EQ(list->m_devices.size(), 1u);
        const quorvPrefsDev* dev = list->m_devices[0];
        EXPECT_EQ(dev->m_backgroundColour, c.wantBackground);
        EXPECT_EQ(dev->m_textColour, c.wantText);
        EXPECT_EQ(dev->m_deviceType, c.wantType);
        EXPECT_EQ(dev->m_illegalMasterCheck, c.wantCheck);
        list->Release();
    }
}

namespace
{
// Four intact records with distinct values in every line.
std::vector<std::vector<std::string>> SampleRecords()
{
    // One inner vector per record and one string per line without its line break, so a test can
    // remove, change or insert a line before FileOf joins them.
    std::vector<std::vector<std::string>> records;
    for (int n = 0; n < 4; ++n)
    {
        char identity[32];
        snprintf(identity, sizeof(identity), "0x001B19FFFE0000%02X:%05d", n, 10 + n);
        // Seven strings in file order. The numbers differ between lines as well as records (ports
        // from 10, backgrounds from 1000, text colours from 2000), so a field read from a
        // neighbouring line or record does not match.
        records.push_back({identity, "Vendor " + std::to_string(n), "Device " + std::to_string(n),
                           "10.0.0." + std::to_string(n), "/img/" + std::to_string(n) + ".png",
                           std::to_string(1000 + n),
                           std::to_string(2000 + n) + ", " + std::to_string(n) + ", 0"});
    }
    return records;
}

std::string FileOf(const std::vector<std::vector<std::string>>& records)
{
    // Ends each line, the last one included, with a line break, as the list's own writer does.
    std::string file;
    for (const auto& record : records)
        for (const auto& line : record)
            file += line + "\n";
    return file;
}

// The record at index n of SampleRecords, as read.
void ExpectSampleRecord(const quorvPrefsDev& dev, int n)
{
    // n is the number the record was made with, which need not be its place in the list once
    // another record has been damaged.
    EXPECT_EQ(dev.m_portIdentity.clockIdentity[7], n);
    EXPECT_EQ(dev.m_portIdentity.portNumber, 10 + n);
    EXPECT_EQ(dev.m_vendorName, wxString::Format("Vendor %d", n));
    EXPECT_EQ(dev.m_deviceName, wxString::Format("Device %d", n));
    EXPECT_EQ(dev.m_managementAddress, wxString::Format("10.0.0.%d", n));
    EXPECT_EQ(dev.m_imageFile, wxString::Format("/img/%d.png", n));
    EXPECT_EQ(dev.m_backgroundColour, 1000 + n);
    EXPECT_EQ(dev.m_textColour, 2000 + n);
    EXPECT_EQ(dev.m_deviceType, n);
    EXPECT_FALSE(dev.m_illegalMasterCheck);
}

const quorvPrefsDev* FindByLastByte(const quorvPrefsDevList& list, int n)
{
    // Searches by clock byte and port instead of by index, since a lost record would shift those
    // behind it. Gives null when there is no match, which the caller has to check; the pointer
    // found belongs to the list and is good until that is released.
    const quorvPrefsDev* found = nullptr;
    for (const quorvPrefsDev* dev : list.m_devices)
        if (dev->m_portIdentity.clockIdentity[7] == n && dev->m_portIdentity.portNumber == 10 + n)
        {
            // A record found twice would mean the reader went over the same lines again after the
            // damage. The failure is noted and the search goes on.
            EXPECT_EQ(found, nullptr) << "record " << n << " read twice";
            found = dev;
        }
    return found;
}
} // namespace

// A record that lost a line used to take the next record's identity line as its own last line,
// so the next record vanished with it. Every line of every record is lost or damaged in turn;
// every other record must still read whole.
TEST(PrefsDevices, DamagedRecordCostsOnlyItself)
{
    ScopedTempDir tmp;
    enum Damage
    {
        // Missing leaves the record with six lines and Inserted with eight, so the lines after the
        // damage move; Garbage keeps seven and spoils one value in place.
        Missing,
        Garbage,
        Inserted
    };
    for (Damage damage : {Missing, Garbage, Inserted})
        for (int k = 0; k < 4; ++k)
            for (size_t line = 1; line < 7; ++line)
            {
                SCOPED_TRACE(testing::Message()
                             << "damage " << damage << " in line " << line << " of record " << k);
                // A fresh set each time, so that damage does not add up from one case to the next.
                auto records = SampleRecords();
                auto& record = records[static_cast<size_t>(k)];
                if (damage == Missing)
                    record.erase(record.begin() + static_cast<long>(line));
                else if (damage == Garbage)
                    record[line] = "@@ damaged @@";
                else
                    record.insert(record.begin() + static_cast<long>(line), "an extra line");
                WriteFile(tmp.File("devices.tvx"), FileOf(records));

                auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
                // The damaged record may be kept or dropped, but its remains must not turn into a
                // fifth one.
                EXPECT_LE(list->m_devices.size(), 4u);
                for (int n = 0; n < 4; ++n)
                {
                    if (n == k)
                        continue;
                    const quorvPrefsDev* dev = FindByLastByte(*list, n);
                    // Stops the test here, as the next line dereferences the pointer.
                    ASSERT_NE(dev, nullptr) << "record " << n << " lost";
                    ExpectSampleRecord(*dev, n);
                }
                // A record that only lost its value keeps its place and its other fields.
                if (damage == Garbage)
                {
                    ASSERT_EQ(list->m_devices.size(), 4u);
                    EXPECT_EQ(list->m_devices[static_cast<size_t>(k)]->m_portIdentity.clockIdentity[7], k);
                }
                list->Release();
            }
}

// Only a record whose numbers no longer read is taken for a damaged one: a name that looks like a
// record's first line does not split an intact record.
TEST(PrefsDevices, NameThatLooksLikeAnIdentityStaysAName)
{
    ScopedTempDir tmp;
    auto records = SampleRecords();
    // Record 1 gets the whole identity line of record 2 as its device name, and the real identity
    // follows five lines later. Its number lines are still in their places, so the reader must
    // stay with record 1.
    records[1][2] = records[2][0];
    records[2][1] = "0x0000000000000000:00001";
    WriteFile(tmp.File("devices.tvx"), FileOf(records));
    auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    ASSERT_EQ(list->m_devices.size(), 4u);
    EXPECT_EQ(list->m_devices[1]->m_deviceName, wxString(records[2][0]));
    EXPECT_EQ(list->m_devices[2]->m_vendorName, "0x0000000000000000:00001");
    // The record after the two odd ones reads whole only if the reader kept in step through both
    // of them.
    ExpectSampleRecord(*list->m_devices[3], 3);
    list->Release();
}

// The port number is 0 to 65535 in at most five digits, the clock identity sixteen hexadecimal
// digits, neither signed: "-0001" used to wrap to 65535, the port number meaning every port.
TEST(PrefsDevices, IdentityOutsideItsRangeStartsNoRecord)
{
    ScopedTempDir tmp;
    struct IdentityCase
    {
        // One whole first line of a record, whether it may start one, and the port expected if so;
        // port is not looked at where read is false.
        const char* line;
        bool read;
        uint16_t port;
    } identities[] = {
        {"0x0011223344556677:00000", true, 0},  {"0x0011223344556677:65535", true, 65535},
        {"0x0011223344556677:7", true, 7},      {"0x0011223344556677:-0001", false, 0},
        {"0x0011223344556677:+0001", false, 0}, {"0x0011223344556677:65536", false, 0},
        {"0x0011223344556677:99999", false, 0}, {"0x0011223344556677:000001", false, 0},
        {"0x0011223344556677: 0001", false, 0}, {"0x-111223344556677:00001", false, 0},
        {"0x 011223344556677:00001", false, 0}, {"0x0011223344556677:99999999999999999999", false, 0},
    };
    // The refusals come in near pairs with what is accepted: 65535 reads and 65536 does not; a
    // single digit 7 reads, while 000001 has one digit too many although its value is small. A
    // sign or a space is refused in either half.
    for (const auto& c : identities)
    {
        SCOPED_TRACE(c.line);
        // The other six lines are complete and within range, so the identity line alone decides
        // whether there is a record.
        WriteFile(tmp.File("devices.tvx"), std::string(c.line) + "\nV\nD\n\n\n1\n2, 3, 0\n");
        auto* list = new quorvPrefsDevList(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        ASSERT_EQ(list->m_devices.size(), c.read ? 1u : 0u);
        if (c.read)
        {
            EXPECT_EQ(list->m_devices[0]->m_portIdentity.portNumber, c.port);
            // The last clock byte shows that the digits were read up to the colon, also with a
            // port of fewer than five digits.
            EXPECT_EQ(list->m_devices[0]->m_portIdentity.clockIdentity[7], 0x77);
        }
        list->Release();
    }
}
