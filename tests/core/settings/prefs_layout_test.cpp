/*
 * Checks that the window layout survives its text file and that a damaged file falls back to
 * defaults without upsetting unrelated values. SampleLines saves a layout filled by SetSample and
 * returns the lines; the damage tests change a line or cut the file, write it back, load it with a
 * new object and look at the fields. Lines have no labels and are known by position alone, so a
 * value that moved to another line would be read as something else. As construction reads and
 * Release writes, each test releases one object before it creates the next.
 */
#include "core/settings/prefs_layout.h"
#include "core/settings/settings_defaults.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <wx/stdpaths.h>

using quorvtest::DocumentsDir;
using quorvtest::JoinLines;
using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

namespace
{
// A file where every field differs from its default.
void SetSample(quorvPrefsLayout& l)
{
    l.m_frameX = 10;
    l.m_frameY = -20;
    l.m_frameWidth = 800;
    l.m_frameHeight = 600;
    // Has five decimals on purpose: the file keeps four, so ExpectSample looks for 0.3333.
    l.m_mainSashRatio = 0.33333;
    l.m_messagesSashRatio = 0.25;
    l.m_detailsSashRatio = 1.0;
    l.m_devicesSashRatio = 0.0;
    for (int p = 0; p < QUORV_PANEL_COUNT; ++p)
    {
        l.m_panelHidden[p] = p % 2 == 0;
        // The value tells its place: 203 can only be the fourth number of panel 2, so swapped
        // panels or coordinates show.
        for (int i = 0; i < 4; ++i)
            l.m_panelRect[p][i] = p * 100 + i;
    }
    // Must be a rate that the reader accepts, or the round trip would give the default of 200.
    l.m_updateRate = 700;
    for (int i = 0; i < quorvPrefsLayout::kColumnCount; ++i)
    {
        // The two column sets follow different patterns, so reading one in place of the other
        // fails.
        l.m_messageColumns[i] = i % 3 != 0;
        l.m_deviceColumns[i] = i % 2 != 0;
    }
    l.m_autoDelete = false;
    l.m_inactivityDuration = 900;
    // The double blank checks that the reader takes the line as it is and does not merge or split
    // at blanks.
    l.m_openDir = "/home/u/my captures/ptp  run";
    l.m_saveDir = "/srv/saved";
}

// The counterpart of SetSample; a field added there needs its check here, with ratios rounded to
// four decimals.
void ExpectSample(const quorvPrefsLayout& l)
{
    EXPECT_EQ(l.m_frameX, 10);
    EXPECT_EQ(l.m_frameY, -20);
    EXPECT_EQ(l.m_frameWidth, 800);
    EXPECT_EQ(l.m_frameHeight, 600);
    EXPECT_DOUBLE_EQ(l.m_mainSashRatio, 0.3333) << "four decimals are kept";
    EXPECT_DOUBLE_EQ(l.m_messagesSashRatio, 0.25);
    EXPECT_DOUBLE_EQ(l.m_detailsSashRatio, 1.0);
    EXPECT_DOUBLE_EQ(l.m_devicesSashRatio, 0.0);
    for (int p = 0; p < QUORV_PANEL_COUNT; ++p)
    {
        EXPECT_EQ(l.m_panelHidden[p], p % 2 == 0) << p;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(l.m_panelRect[p][i], p * 100 + i) << p << "," << i;
    }
    EXPECT_EQ(l.m_updateRate, 700);
    for (int i = 0; i < quorvPrefsLayout::kColumnCount; ++i)
    {
        EXPECT_EQ(l.m_messageColumns[i], i % 3 != 0) << i;
        EXPECT_EQ(l.m_deviceColumns[i], i % 2 != 0) << i;
    }
    EXPECT_FALSE(l.m_autoDelete);
    EXPECT_EQ(l.m_inactivityDuration, 900);
    EXPECT_EQ(l.m_openDir, "/home/u/my captures/ptp  run");
    EXPECT_EQ(l.m_saveDir, "/srv/saved");
}

class PrefsLayoutTest : public ::testing::Test
{
protected:
    std::string Dir() const { return m_tmp.Path() + "/"; }
    std::string FilePath() const { return m_tmp.File("layout.tvx"); }
    quorvPrefsLayout* Create() { return new quorvPrefsLayout(nullptr, quorvtest::SettingsFolder(Dir())); }

    // Leaves the sample file in the folder as well as returning its lines, which
    // RoundTripsEveryField uses to load it again.
    std::vector<std::string> SampleLines()
    {
        quorvPrefsLayout* l = Create();
        SetSample(*l);
        l->Release();
        return quorvtest::ReadLines(FilePath());
    }

    ScopedTempDir m_tmp;
};

// Switches the process to a locale whose decimal separator is a comma, generating one with
// localedef into scratch when none is installed; restores the previous locale afterwards.
class ScopedCommaLocale
{
public:
    explicit ScopedCommaLocale(const std::string& scratch)
    {
        // With a null locale, setlocale only reports the current one. The text is copied because a
        // later setlocale call may overwrite it.
        const char* current = setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (setlocale(LC_ALL, name) && IsComma())
            {
                m_ok = true;
                return;
            }
        // No installed locale would do. A name tried above may still have changed the locale,
        // which the destructor puts right even when Ok is false.
        std::string folder = scratch + "/locales";
        mkdir(folder.c_str(), 0700);
        std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        // Catches only a command that could not be started. If localedef is absent or fails, the
        // setlocale call below finds no locale and m_ok stays false.
        if (system(command.c_str()) == -1)
            return;
        // Tells the C library to look for locales in the scratch folder; it has to be set before
        // setlocale is called.
        setenv("LOCPATH", folder.c_str(), 1);
        m_setPath = true;
        m_ok = setlocale(LC_ALL, "de_DE.UTF-8") && IsComma();
    }
    ~ScopedCommaLocale()
    {
        setlocale(LC_ALL, m_saved.c_str());
        if (m_setPath)
            unsetenv("LOCPATH");
    }
    bool Ok() const { return m_ok; }

private:
    // Asks for the separator actually in force, since a locale can be set successfully and still
    // use a point.
    static bool IsComma() { return localeconv()->decimal_point[0] == ','; }

    std::string m_saved;
    bool m_ok = false;
    bool m_setPath = false;
};
} // namespace

TEST_F(PrefsLayoutTest, RoundTripsEveryField)
{
    std::vector<std::string> lines = SampleLines();
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "10, -20, 800, 600");
    EXPECT_EQ(lines[1], "0.3333, 0.2500, 1.0000, 0.0000");
    EXPECT_EQ(lines[2], "1, 0, 1, 0");
    EXPECT_EQ(lines[4], "100, 101, 102, 103");
    EXPECT_EQ(lines[7], "700");
    EXPECT_EQ(lines[8], "0, 1, 1, 0");
    EXPECT_EQ(lines[16], "0, 1, 0, 1");
    EXPECT_EQ(lines[24], "0, 900");
    EXPECT_EQ(lines[25], "/home/u/my captures/ptp  run");

    quorvPrefsLayout* l = Create();
    ExpectSample(*l);
    l->Release();
}

TEST_F(PrefsLayoutTest, DamagedLinesCostOnlyTheirOwnValues)
{
    const std::vector<std::string> sample = SampleLines();
    struct Case
    {
        const char* name;
        std::function<void(std::vector<std::string>&)> damage;
        std::function<void(quorvPrefsLayout&)> check;
    };
    auto defaultRatios = [](quorvPrefsLayout& l)
    {
        EXPECT_DOUBLE_EQ(l.m_mainSashRatio, 0.5);
        EXPECT_DOUBLE_EQ(l.m_messagesSashRatio, 0.5);
        EXPECT_DOUBLE_EQ(l.m_detailsSashRatio, 0.5);
        EXPECT_DOUBLE_EQ(l.m_devicesSashRatio, 0.6);
    };
    const Case cases[] = {
        {"ratio line with three numbers", [](auto& f) { f[1] = "0.1, 0.2, 0.3"; },
         [&](quorvPrefsLayout& l)
         {
             // With a number missing, the three good ones are not used either; all four ratios go
             // back to their defaults.
             defaultRatios(l);
             EXPECT_EQ(l.m_panelRect[3][0], 300);
             EXPECT_EQ(l.m_updateRate, 700);
             EXPECT_EQ(l.m_saveDir, "/srv/saved");
         }},
        {"ratios outside 0..1", [](auto& f) { f[1] = "1.5, -0.1, 0.25, nan"; },
         [](quorvPrefsLayout& l)
         {
             EXPECT_DOUBLE_EQ(l.m_mainSashRatio, 0.5);
             EXPECT_DOUBLE_EQ(l.m_messagesSashRatio, 0.5);
             // Here the line has its four numbers, so each is judged alone: 0.25 is kept while
             // 1.5, -0.1 and nan fall back.
             EXPECT_DOUBLE_EQ(l.m_detailsSashRatio, 0.25);
             EXPECT_DOUBLE_EQ(l.m_devicesSashRatio, 0.6);
         }},
        {"third message column line broken", [](auto& f) { f[10] = "1, x, 1, 1"; },
         [](quorvPrefsLayout& l)
         {
             for (int i = 0; i < 32; ++i)
             {
                 EXPECT_EQ(l.m_messageColumns[i], i < 8 ? i % 3 != 0 : true) << i;
                 EXPECT_EQ(l.m_deviceColumns[i], i % 2 != 0) << i;
             }
             EXPECT_FALSE(l.m_autoDelete);
         }},
        {"broken rectangle line does not spill into the folders", [](auto& f) { f[4] = "1, 2, x, 4"; },
         [](quorvPrefsLayout& l)
         {
             // The 1 and 2 before the x are not kept, so a panel never gets a rectangle that is
             // half from the file and half default.
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(l.m_panelRect[1][i], -1);
             EXPECT_EQ(l.m_panelRect[2][0], 200);
             EXPECT_EQ(l.m_openDir, "/home/u/my captures/ptp  run");
             EXPECT_EQ(l.m_saveDir, "/srv/saved");
         }},
        {"number too large for its field", [](auto& f) { f[7] = "99999999999"; },
         [](quorvPrefsLayout& l) { EXPECT_EQ(l.m_updateRate, 200); }},
        {"empty folder line", [](auto& f) { f[25] = ""; },
         [](quorvPrefsLayout& l)
         {
             EXPECT_EQ(l.m_openDir, wxString(DocumentsDir()));
             EXPECT_EQ(l.m_saveDir, "/srv/saved");
         }},
        {"one value on the deletion line", [](auto& f) { f[24] = "0"; },
         [](quorvPrefsLayout& l)
         {
             // The 0 alone would have switched deletion off; with the second value missing the
             // whole line is ignored.
             EXPECT_TRUE(l.m_autoDelete);
             EXPECT_EQ(l.m_inactivityDuration, 60);
         }},
        {"file cut after the update rate", [](auto& f) { f.resize(8); },
         [](quorvPrefsLayout& l)
         {
             EXPECT_EQ(l.m_updateRate, 700);
             EXPECT_TRUE(l.m_messageColumns[1] && l.m_messageColumns[3] && l.m_deviceColumns[0]);
             EXPECT_TRUE(l.m_autoDelete);
             EXPECT_EQ(l.m_openDir, wxString(DocumentsDir()));
         }},
        {"flags above 1 count as set, 0 and below as clear", [](auto& f) { f[2] = "5, -1, 0, 2"; },
         [](quorvPrefsLayout& l)
         {
             EXPECT_TRUE(l.m_panelHidden[0]);
             EXPECT_FALSE(l.m_panelHidden[1]);
             EXPECT_FALSE(l.m_panelHidden[2]);
             EXPECT_TRUE(l.m_panelHidden[3]);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy, so the damage of one case does not carry over to the next.
        std::vector<std::string> lines = sample;
        c.damage(lines);
        WriteFile(FilePath(), JoinLines(lines));
        quorvPrefsLayout* l = Create();
        c.check(*l);
        l->Release();
    }
}

// A folder name may hold a line feed. Written raw, it split its line, and the save folder read
// the rest of the open folder's name. Line breaks are written as blanks, as for the dump path.
TEST_F(PrefsLayoutTest, FolderNamesWithLineBreaksKeepTheirLines)
{
    quorvPrefsLayout* l = Create();
    SetSample(*l);
    l->m_openDir = "/home/u/odd\nname";
    l->m_saveDir = "/home/u/saved\r\nhere";
    l->Release();
    std::vector<std::string> lines = quorvtest::ReadLines(FilePath());
    // Still 27: neither name added a line, so the two folders keep positions 25 and 26.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[25], "/home/u/odd name");
    // Carriage return and line feed are replaced one for one, which gives two blanks.
    EXPECT_EQ(lines[26], "/home/u/saved  here");

    l = Create();
    EXPECT_EQ(l->m_openDir, "/home/u/odd name");
    EXPECT_EQ(l->m_saveDir, "/home/u/saved  here");
    EXPECT_EQ(l->m_updateRate, 700);
    l->Release();
}

// Each number against its range: window sizes are -1 (maximised, never detached) or at least 1
// with positions free, the update rate and the inactivity duration at least 1. A value outside
// its range keeps the default of its line's values; the other lines still read.
TEST_F(PrefsLayoutTest, ValuesOutsideTheirRangesKeepTheirDefaults)
{
    const std::vector<std::string> sample = SampleLines();
    struct Case
    {
        int line;
        const char* text;
        std::function<void(quorvPrefsLayout&)> check;
    };
    auto frame = [](int32_t x, int32_t y, int32_t w, int32_t h)
    {
        // Captures by copy, because the returned check runs long after frame has returned and its
        // parameters are gone. The two helpers below do the same.
        return [=](quorvPrefsLayout& l)
        {
            EXPECT_EQ(l.m_frameX, x);
            EXPECT_EQ(l.m_frameY, y);
            EXPECT_EQ(l.m_frameWidth, w);
            EXPECT_EQ(l.m_frameHeight, h);
        };
    };
    auto panel = [](int p, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        return [=](quorvPrefsLayout& l)
        {
            EXPECT_EQ(l.m_panelRect[p][0], x);
            EXPECT_EQ(l.m_panelRect[p][1], y);
            EXPECT_EQ(l.m_panelRect[p][2], w);
            EXPECT_EQ(l.m_panelRect[p][3], h);
        };
    };
    auto rate = [](int32_t want) { return [=](quorvPrefsLayout& l) { EXPECT_EQ(l.m_updateRate, want); }; };
    auto deletion = [](bool on, int32_t seconds)
    {
        return [=](quorvPrefsLayout& l)
        {
            EXPECT_EQ(l.m_autoDelete, on);
            EXPECT_EQ(l.m_inactivityDuration, seconds);
        };
    };
    // Frame and panel lines stand or fall as a whole: in "10, 20, 800, -2" the good position and
    // width are dropped with the bad height, and all four become -1. The deletion line differs:
    // "0, -1" keeps the switch off and replaces only the duration with 60. A rate between two menu
    // entries is not rounded; 250 gives 200 because that is the default.
    const Case cases[] = {
        {0, "-3000, -2000, 1, 1", frame(-3000, -2000, 1, 1)},
        {0, "0, 0, -1, -1", frame(0, 0, -1, -1)},
        {0, "10, 20, 0, 600", frame(-1, -1, -1, -1)},
        {0, "10, 20, 800, -2", frame(-1, -1, -1, -1)},
        {0, "10, 20, -2147483648, 600", frame(-1, -1, -1, -1)},
        {4, "5, 6, 7, 8", panel(1, 5, 6, 7, 8)},
        {4, "-1, -1, -1, -1", panel(1, -1, -1, -1, -1)},
        {4, "5, 6, 0, 8", panel(1, -1, -1, -1, -1)},
        {6, "5, 6, 7, -5", panel(3, -1, -1, -1, -1)},
        // Only the rates of the Update Rate menu: the timer runs the list every rate / 100 ticks.
        {7, "300", rate(300)},
        {7, "1000", rate(1000)},
        {7, "5000", rate(5000)},
        {7, "1", rate(200)},
        {7, "50", rate(200)},
        {7, "250", rate(200)},
        {7, "1500", rate(200)},
        {7, "6000", rate(200)},
        {7, "2147483647", rate(200)},
        {7, "0", rate(200)},
        {7, "-1", rate(200)},
        {24, "1, 1", deletion(true, 1)},
        {24, "1, 0", deletion(true, 60)},
        {24, "0, -1", deletion(false, 60)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.text);
        std::vector<std::string> lines = sample;
        lines[static_cast<size_t>(c.line)] = c.text;
        WriteFile(FilePath(), JoinLines(lines));
        quorvPrefsLayout* l = Create();
        c.check(*l);
        // One line's values never touch another's.
        if (c.line != 7)
        {
            EXPECT_EQ(l->m_updateRate, 700);
        }
        if (c.line != 0)
        {
            EXPECT_EQ(l->m_frameWidth, 800);
        }
        l->Release();
    }
}

TEST_F(PrefsLayoutTest, RatiosAreLocaleIndependent)
{
    // Set before the first Create, so that writing and reading both run under the decimal comma.
    ScopedCommaLocale comma(m_tmp.Path());
    if (!comma.Ok())
        GTEST_SKIP() << "no comma-decimal locale available and localedef could not make one";
    // printf formatting follows the process locale, so this confirms that the conditions of the
    // test really hold.
    char probe[8];
    snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the process locale must really use a decimal comma";

    quorvPrefsLayout* l = Create();
    l->m_mainSashRatio = 0.25;
    l->m_messagesSashRatio = 0.125;
    l->m_detailsSashRatio = 0.875;
    l->m_devicesSashRatio = 0.33333;
    l->Release();
    // A decimal comma here would look like the separator between values and turn four numbers into
    // eight.
    EXPECT_EQ(quorvtest::ReadLines(FilePath()).at(1), "0.2500, 0.1250, 0.8750, 0.3333");

    l = Create();
    // Reading is checked under the same locale, where a conversion that follows it would stop at
    // the point and take 0.2500 as 0.
    EXPECT_DOUBLE_EQ(l->m_mainSashRatio, 0.25);
    EXPECT_DOUBLE_EQ(l->m_messagesSashRatio, 0.125);
    EXPECT_DOUBLE_EQ(l->m_detailsSashRatio, 0.875);
    EXPECT_DOUBLE_EQ(l->m_devicesSashRatio, 0.3333);
    l->Release();
}
