/*
 * Exercises a list of 32-byte keys that are looked up by SPP and key id, from the text of keys.txt
 * to lookups during a replacement. ParseKeyLine judges one line, ReadKeyFile gathers the accepted
 * lines and, on request, those refused for their numbers, and a quorvPrefsKeyList built on the
 * folder holds the converted bytes. Release writes the list back in sorted order, so file contents
 * are compared only after it. The list and the reader thread of the last test share the fixture's
 * lock.
 */
#include "core/base/log.h"
#include "core/settings/prefs_keys.h"
#include "core/key_reader.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <sys/stat.h>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

namespace
{
// Each byte is one more than the one before and wraps at 256. Key(0x10) runs from 0x10 to 0x2F, so
// a shifted or shortened copy does not compare equal.
std::vector<uint8_t> Key(uint8_t fill)
{
    std::vector<uint8_t> key(quorvPrefsKey::kKeySize);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(fill + i);
    return key;
}

// Gives 64 lower-case digits for a full key, the same form in which the list writes it.
std::string HexOf(const std::vector<uint8_t>& key)
{
    std::string text;
    for (uint8_t b : key)
    {
        // Two digits and the terminating zero.
        char pair[3];
        snprintf(pair, sizeof(pair), "%02x", b);
        text += pair;
    }
    return text;
}

class PrefsKeysTest : public ::testing::Test
{
protected:
    std::string Dir() const { return m_dir + "/"; }
    std::string FilePath() const { return m_dir + "/keys.txt"; }
    quorvPrefsKeyList* Create() { return new quorvPrefsKeyList(&m_lock, quorvtest::SettingsFolder(Dir())); }

    // Reads m_keys directly and takes no lock, so call it only while no other thread changes the
    // list.
    std::vector<std::pair<int, uint32_t>> Pairs(const quorvPrefsKeyList& list)
    {
        std::vector<std::pair<int, uint32_t>> pairs;
        for (const quorvPrefsKey* key : list.m_keys)
            pairs.emplace_back(key->m_spp, key->m_keyId);
        return pairs;
    }

    // Has to be declared before m_dir, whose initialiser asks it for the path; members are
    // initialised in the order of declaration.
    ScopedTempDir m_tmp;
    std::string m_dir = m_tmp.Path();
    // Recursive, so a thread that already holds it can lock it again without blocking itself.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
};
} // namespace

TEST_F(PrefsKeysTest, OrderedByPairAndStable)
{
    quorvPrefsKeyList* list = Create();
    EXPECT_EQ(list->GetClassId(), QUORV_CLASS_PREFS_KEY_LIST);
    EXPECT_EQ(list->m_file.m_path, wxString(FilePath()));
    const auto a = Key(0xA0), b = Key(0xB0), c = Key(0xC0), d = Key(0xD0);
    // Added out of order on purpose, with the pair 1, 9 twice, so that sorting and the order among
    // equal pairs both show.
    list->AddKey(2, 5, c.data());
    list->AddKey(1, 9, a.data());
    list->AddKey(2, 3, d.data());
    list->AddKey(1, 9, b.data());
    using P = std::vector<std::pair<int, uint32_t>>;
    EXPECT_EQ(Pairs(*list), (P{{1, 9}, {1, 9}, {2, 3}, {2, 5}}));
    EXPECT_EQ(memcmp(list->m_keys[0]->m_key, a.data(), a.size()), 0);
    EXPECT_EQ(memcmp(list->m_keys[1]->m_key, b.data(), b.size()), 0);
    EXPECT_EQ(list->m_keys[0]->GetClassId(), QUORV_CLASS_PREFS_KEY);
    EXPECT_EQ(list->m_keys[0]->GetLock(), &m_lock);

    const uint8_t* found = list->FindKey(1, 9);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(memcmp(found, a.data(), a.size()), 0) << "the earliest added key of an equal pair";
    // Both halves must match: key id 5 exists only under SPP 2, and no entry has SPP 3.
    EXPECT_EQ(list->FindKey(1, 5), nullptr);
    EXPECT_EQ(list->FindKey(3, 9), nullptr);

    // Unsigned order: SPP 200 after 100, key id 3000000000 after 1.
    list->Clear();
    EXPECT_TRUE(list->m_keys.empty());
    // As signed numbers 200 would be -56 in eight bits and 3000000000 would be -1294967296 in 32,
    // and both would sort to the front.
    list->AddKey(200, 1, a.data());
    list->AddKey(100, 3000000000u, b.data());
    list->AddKey(100, 1, c.data());
    EXPECT_EQ(Pairs(*list), (P{{100, 1}, {100, 3000000000u}, {200, 1}}));
    list->Release();

    // Numbers are written in decimal and separated by a semicolon and a blank, one key per line,
    // in list order rather than in the order of the AddKey calls.
    EXPECT_EQ(ReadFile(FilePath()),
              "100; 1; " + HexOf(c) + "\n100; 3000000000; " + HexOf(b) + "\n200; 1; " + HexOf(a) + "\n");
    list = Create();
    EXPECT_EQ(Pairs(*list), (P{{100, 1}, {100, 3000000000u}, {200, 1}}));
    ASSERT_NE(list->FindKey(100, 3000000000u), nullptr);
    EXPECT_EQ(memcmp(list->FindKey(100, 3000000000u), b.data(), b.size()), 0);
    list->Release();
}

TEST(KeyLine, ParseTable)
{
    const std::string hex64 = HexOf(Key(0x10));
    // For a refused line only ok counts; the zeros and the empty text after it are never compared.
    struct Case
    {
        const char* name;
        std::string line;
        bool ok;
        int spp;
        uint32_t keyId;
        std::string text;
    };
    // The key text ends at the first blank or after 64 characters. A negative key id has 2^32
    // added: -3 becomes 4294967293, and -2147483648 is the lowest accepted. If "300; 4294967301"
    // were wrapped instead of refused, it would land on the pair 44, 5 and could hide a real key.
    const Case cases[] = {
        {"written form", "7; 300; " + hex64, true, 7, 300, hex64},
        {"two values", "7; 300", false, 0, 0, ""},
        {"two values and a separator", "7; 300; ", false, 0, 0, ""},
        {"non-numeric key id", "7; abc; " + hex64, false, 0, 0, ""},
        {"blank before a separator", "7 ; 300; ab", false, 0, 0, ""},
        {"no blanks needed after separators", "  7;300;ab cd", true, 7, 300, "ab"},
        {"text longer than 64 characters", "1; 2; " + hex64 + "abcdef", true, 1, 2, hex64},
        {"key id above 2^31", "1; 3000000000; ab", true, 1, 3000000000u, "ab"},
        // Numbers outside their fields are refused rather than wrapped onto another pair.
        {"largest pair", "255; 4294967295; ab", true, 255, 4294967295u, "ab"},
        {"negative SPP", "-1; 1; ab", false, 0, 0, ""},
        // A negative key id is its 32-bit two's complement, as key files write 4294967295.
        {"negative key id", "1; -1; ab", true, 1, 4294967295u, "ab"},
        {"signed", "+5; -3; ab", true, 5, 4294967293u, "ab"},
        {"lowest key id", "1; -2147483648; ab", true, 1, 2147483648u, "ab"},
        {"key id below -2^31", "1; -2147483649; ab", false, 0, 0, ""},
        {"plus sign", "+5; +3; ab", true, 5, 3, "ab"},
        {"SPP above 255", "256; 1; ab", false, 0, 0, ""},
        {"key id above 2^32 - 1", "1; 4294967296; ab", false, 0, 0, ""},
        {"large numbers", "300; 4294967301; ab", false, 0, 0, ""},
        {"number beyond 64 bits", "1; 99999999999999999999999; ab", false, 0, 0, ""},
        {"sign without digits", "-; 1; ab", false, 0, 0, ""},
        {"empty line", "", false, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvKeyLine key{0, 0, ""};
        ASSERT_EQ(ParseKeyLine(c.line, key), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(key.spp, c.spp);
        EXPECT_EQ(key.keyId, c.keyId);
        EXPECT_EQ(key.keyText, c.text);
    }
}

TEST_F(PrefsKeysTest, ReaderSkipsBadLinesAndConvertsShortTexts)
{
    const std::string hex64 = HexOf(Key(0x10));
    // Four lines are usable: 3/4, 5/6, 7/8 and 9/10. The one with two values, the one with x as
    // key id and the empty one are skipped without stopping the reader.
    WriteFile(FilePath(), "1; 2\n"
                          "1; x; " +
                              hex64 +
                              "\n"
                              "3; 4; 0a1B2c3D4e\n"
                              "5; 6; " +
                              hex64 +
                              "ffff\n"
                              "\n"
                              "7; 8; 0g12\n"
                              "9; 10; " +
                              std::string(5000, 'a') + "\n");
    std::vector<quorvKeyLine> lines;
    ASSERT_TRUE(ReadKeyFile(FilePath(), lines));
    EXPECT_EQ(lines.size(), 4u);
    // A file that cannot be opened is reported by the result, unlike bad lines inside a file.
    EXPECT_FALSE(ReadKeyFile(m_tmp.File("none.txt"), lines));

    quorvPrefsKeyList* list = Create();
    ASSERT_EQ(list->m_keys.size(), 4u);
    // The remaining 27 elements are zero by the rules of aggregate initialisation, which is the
    // padding expected for a short text.
    uint8_t expected[32] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
    ASSERT_NE(list->FindKey(3, 4), nullptr);
    EXPECT_EQ(memcmp(list->FindKey(3, 4), expected, sizeof(expected)), 0) << "5 bytes, then 27 zeros";
    const auto key = Key(0x10);
    EXPECT_EQ(memcmp(list->FindKey(5, 6), key.data(), key.size()), 0) << "only the first 64 characters count";
    // "0g12" is converted in pairs: "0g" gives 0 and "12" gives 0x12, so a bad pair neither shifts
    // the later ones nor rejects the line.
    const uint8_t* odd = list->FindKey(7, 8);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd[0], 0x00) << "a pair without hexadecimal digit gives 0";
    EXPECT_EQ(odd[1], 0x12);
    // The last of the 32 bytes, to show that the text of 5000 characters filled the whole key.
    EXPECT_EQ(list->FindKey(9, 10)[31], 0xAA);
    list->Release();
}

// Lines refused only for a number outside its field come back with the numbers as written, so an
// import can name them; lines that are no key line at all are not reported.
TEST_F(PrefsKeysTest, ReaderReportsNumbersOutsideTheirFields)
{
    WriteFile(FilePath(), "300; 5; ab\n"
                          "-1; 5; ab\n"
                          "1; 4294967296; ab\n"
                          "1; 2\n"
                          "# 1; 2; ab\n"
                          "7; -1; abc\n");
    std::vector<quorvKeyLine> keys;
    std::vector<quorvKeyLine> refused;
    ASSERT_TRUE(ReadKeyFile(FilePath(), keys, &refused));
    // Only "7; -1; abc" is accepted. The first three lines go to refused in file order; "1; 2" and
    // the line with # appear in neither list.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keyId, 4294967295u);
    EXPECT_EQ(keys[0].keyText, "abc");
    ASSERT_EQ(refused.size(), 3u);
    // 64 bits wide, because 4294967296 does not fit in the key id's own 32 bits.
    const int64_t written[3][2] = {{300, 5}, {-1, 5}, {1, 4294967296LL}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(refused[i].writtenSpp, written[i][0]) << i;
        EXPECT_EQ(refused[i].writtenKeyId, written[i][1]) << i;
    }
    // Starts as true so that the false below can only come from ParseKeyLine setting it.
    bool outOfRange = true;
    quorvKeyLine key;
    EXPECT_FALSE(ParseKeyLine("1; 2", key, &outOfRange));
    EXPECT_FALSE(outOfRange);
}

TEST_F(PrefsKeysTest, FileIsPrivateAndEmptyListWritesEmptyFile)
{
    WriteFile(FilePath(), "garbage\n");
    // Widens the mode of the existing file first, so the check for 0600 shows that saving tightens
    // it and not merely that new files are created private.
    chmod(FilePath().c_str(), 0644);
    quorvPrefsKeyList* list = Create();
    EXPECT_TRUE(list->m_keys.empty());
    list->Release();
    EXPECT_EQ(ReadFile(FilePath()), "");
    struct stat st;
    ASSERT_EQ(stat(FilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Replace sorts like AddKey (pairs ascending, equal pairs in the order given) and drops the old
// keys; a capture thread looking keys up meanwhile finds every key that both lists hold.
TEST_F(PrefsKeysTest, ReplaceSwapsWholeListsUnderReaders)
{
    quorvPrefsKeyList* list = Create();
    // Builds count entries in descending key id, with the SPP as the key id modulo 256. For 400
    // entries the first has the pair 143, 399 and the last 0, 0. The fill changes the key bytes
    // but not the pairs.
    auto entries = [](int count, uint8_t fill)
    {
        std::vector<quorvKeyEntry> out(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            // Reverse order, so the list has to sort them.
            out[size_t(i)].spp = uint8_t((count - 1 - i) % 256);
            out[size_t(i)].keyId = uint32_t(count - 1 - i);
            const std::vector<uint8_t> key = Key(uint8_t(fill + i));
            std::memcpy(out[size_t(i)].key, key.data(), key.size());
        }
        return out;
    };
    std::vector<quorvKeyEntry> twins(2);
    twins[0] = {7, 1, {}};
    twins[1] = {7, 1, {}};
    twins[0].key[0] = 0xA;
    twins[1].key[0] = 0xB;
    list->Replace(twins);
    ASSERT_EQ(list->m_keys.size(), 2u);
    EXPECT_EQ(list->m_keys[0]->m_key[0], 0xA);
    EXPECT_EQ(list->m_keys[1]->m_key[0], 0xB);

    // Both lists hold the same 400 pairs with different bytes, so at no moment of a swap may a
    // lookup come back empty.
    const std::vector<quorvKeyEntry> first = entries(400, 1), second = entries(400, 2);
    list->Replace(first);
    EXPECT_EQ(Pairs(*list).front(), std::make_pair(0, uint32_t(0)));
    // SPP 255 occurs only with key id 255, as the next one, 511, is beyond the 400 entries.
    EXPECT_EQ(Pairs(*list).back(), std::make_pair(255, uint32_t(255)));
    quorvtest::KeyReader reader(list, &m_lock, {143, 399}, {0, 0});
    for (int round = 0; round < 200; ++round)
        list->Replace(round % 2 ? first : second);
    // Stop the reader before its counts are read and before m_keys is touched without the lock.
    reader.Stop();
    // Without this, zero misses would also be the result of a reader that never ran.
    EXPECT_GT(reader.Lookups(), 0);
    EXPECT_EQ(reader.Misses(), 0);
    EXPECT_EQ(list->m_keys.size(), 400u);
    // Round 199 is odd, so first was the last list put in. Its entry 399 has the pair 0, 0 and
    // sorts to the front; its first byte is 1 + 399 modulo 256, which is 144.
    EXPECT_EQ(list->m_keys.front()->m_key[0], first[399].key[0]);
    list->Release();
}
