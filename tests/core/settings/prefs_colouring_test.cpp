/*
 * Checks how the colour settings survive a trip through colourization.tvx, one line of fourteen
 * numbers: a switch, then thirteen colours. Each test points a quorvPrefsColouring at a temporary
 * folder; the constructor reads the file there and the final Release writes it back, so the file
 * is compared after Release. A line with too few numbers, or with one that does not parse, loses
 * all its values, while a number outside its range loses just itself.
 */
#include "core/settings/prefs_colouring.h"
#include "core/settings/settings_defaults.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

using quorvtest::kColouringDefaultFile;

TEST(PrefsColouring, RoundTripKeepsEveryValue)
{
    ScopedTempDir tmp;
    auto* colouring = new quorvPrefsColouring(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    colouring->m_active = 0;
    // In the order the file stores them after the switch; the expected text below depends on it.
    int64_t* fields[] = {&colouring->m_syncColour,
                         &colouring->m_delayReqColour,
                         &colouring->m_pdelayReqColour,
                         &colouring->m_pdelayRespColour,
                         &colouring->m_monitoringReqColour,
                         &colouring->m_monitoringRespColour,
                         &colouring->m_followUpColour,
                         &colouring->m_delayRespColour,
                         &colouring->m_pdelayRespFollowUpColour,
                         &colouring->m_announceColour,
                         &colouring->m_signallingColour,
                         &colouring->m_managementColour,
                         &colouring->m_otherColour};
    // Distinct multiples of 0x010203 = 66051 make two swapped fields show up; the largest, 13 *
    // 66051 = 858663, still fits in 24 bits.
    for (int i = 0; i < 13; ++i)
        *fields[i] = 0x010203 * (i + 1);
    colouring->Release();
    EXPECT_EQ(ReadFile(tmp.File("colourization.tvx")),
              "0, 66051, 132102, 198153, 264204, 330255, 396306, 462357, 528408, 594459, 660510, 726561, "
              "792612, 858663");

    // The second object has nothing but the file to take these values from.
    auto* again = new quorvPrefsColouring(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    EXPECT_EQ(again->m_active, 0);
    int64_t* read[] = {
        &again->m_syncColour,       &again->m_delayReqColour,      &again->m_pdelayReqColour,
        &again->m_pdelayRespColour, &again->m_monitoringReqColour, &again->m_monitoringRespColour,
        &again->m_followUpColour,   &again->m_delayRespColour,     &again->m_pdelayRespFollowUpColour,
        &again->m_announceColour,   &again->m_signallingColour,    &again->m_managementColour,
        &again->m_otherColour};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(*read[i], 0x010203 * (i + 1)) << "colour " << i;
    again->Release();
}

TEST(PrefsColouring, IncompleteFileKeepsEveryDefault)
{
    ScopedTempDir tmp;
    // Thirteen values, and fourteen with one that is not a number.
    for (const char* text :
         {"0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, red"})
    {
        WriteFile(tmp.File("colourization.tvx"), text);
        auto* colouring = new quorvPrefsColouring(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        colouring->Release();
        // The numbers that did parse are dropped too: the rewritten file holds the defaults, not
        // 0, 1, 2 and so on.
        EXPECT_EQ(ReadFile(tmp.File("colourization.tvx")), kColouringDefaultFile) << text;
    }
}

// A number that does not fit its field is as malformed as one that is no number at all.
TEST(PrefsColouring, NumbersThatDoNotFitKeepEveryDefault)
{
    ScopedTempDir tmp;
    // Twelve colours, so that with the two numbers added below each text has the full fourteen and
    // can fail only by the size of one of them. 2147483648 is one more than the 32-bit switch
    // holds, 9223372036854775808 one more than a 64-bit colour holds.
    const std::string colours = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12";
    for (const std::string& text :
         {"99999999999999999999, 0, " + colours, "-99999999999999999999, 0, " + colours,
          "2147483648, 0, " + colours, "0, 99999999999999999999, " + colours,
          "0, 9223372036854775808, " + colours, "0, " + colours + ", -99999999999999999999",
          "0, " + colours + ", -9223372036854775809"})
    {
        WriteFile(tmp.File("colourization.tvx"), text);
        auto* colouring = new quorvPrefsColouring(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        colouring->Release();
        EXPECT_EQ(ReadFile(tmp.File("colourization.tvx")), kColouringDefaultFile) << text;
    }

    // The limits of the fields themselves parse, but lie outside the ranges of a switch and a
    // colour: those keep their defaults, the rest of the line still reads.
    WriteFile(tmp.File("colourization.tvx"),
              "-2147483648, -9223372036854775808, 9223372036854775807, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13");
    auto* colouring = new quorvPrefsColouring(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
    EXPECT_EQ(colouring->m_active, 1);
    EXPECT_EQ(colouring->m_syncColour, 0xCCFFBB);
    EXPECT_EQ(colouring->m_delayReqColour, 0xFFFFBB);
    // The fourth number on the line is 3: the two refused colours before it did not shift the
    // rest.
    EXPECT_EQ(colouring->m_pdelayReqColour, 3);
    EXPECT_EQ(colouring->m_otherColour, 13);
    colouring->Release();
}

// The switch is 0 or 1 and each colour a 24-bit RGB value; a value outside keeps its default alone.
TEST(PrefsColouring, ValuesOutsideTheirRangesKeepTheirDefaults)
{
    ScopedTempDir tmp;
    struct Case
    {
        // The numbers between delayReq and other are 1 in each row, so one look at
        // m_pdelayReqColour tells whether the neighbours of a refused value still read.
        const char* text;
        int32_t active;
        int64_t sync, delayReq, other;
    } cases[] = {
        {"0, 0, 16777215, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0", 0, 0, 0xFFFFFF, 0},
        {"1, 16777216, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5", 1, 0xCCFFBB, 0xFFFFBB, 5},
        {"2, 5, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -16777215", 1, 5, 6, 0xFFFFFF},
        {"-1, 5, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4294967295", 1, 5, 6, 0xFFFFFF},
    };
    // 16777215 is the highest colour and 16777216 the first one refused; the switch falls back to
    // 1 for both 2 and -1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        WriteFile(tmp.File("colourization.tvx"), c.text);
        auto* colouring = new quorvPrefsColouring(nullptr, quorvtest::SettingsFolder(tmp.Folder()));
        EXPECT_EQ(colouring->m_active, c.active);
        EXPECT_EQ(colouring->m_syncColour, c.sync);
        EXPECT_EQ(colouring->m_delayReqColour, c.delayReq);
        EXPECT_EQ(colouring->m_pdelayReqColour, 1);
        EXPECT_EQ(colouring->m_otherColour, c.other);
        // Writes the file again, so it has to happen before the next row's text is stored.
        colouring->Release();
    }
}
