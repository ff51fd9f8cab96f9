#include "core/settings/settings_file.h"
#include "core/settings/test_folder.h"
#include "core/settings/unreadable_file.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <sys/stat.h>

using quorvtest::ReadFile;
using quorvtest::ScopedTempDir;

// Whatever the umask, and whatever mode the file had before: settings hold keys.
TEST(SettingsFile, CommitWritesWholeFileForItsOwnerAlone)
{
    ScopedTempDir tmp;
    quorvSettingsWriter writer;
    writer.Printf("%d;%s\n", 42, "text");
    writer.Printf("%.4f\n", 0.5);
    const mode_t saved = umask(0);
    // Whatever an earlier run or another program left at a temporary name blocks no save.
    ASSERT_EQ(mkdir(tmp.File("new.tvx.tmp").c_str(), 0700), 0);
    quorvtest::WriteFile(tmp.File("open.tvx.tmp"), "left\n");
    for (const char* name : {"new.tvx", "open.tvx"})
    {
        SCOPED_TRACE(name);
        const std::string path = tmp.File(name);
        if (std::string(name) == "open.tvx")
        {
            quorvtest::WriteFile(path, "old\n");
            ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        }
        ASSERT_TRUE(
            writer.Commit(*quorvtest::SettingsFolder(tmp.Path()), name, quorvSettingsSource::Missing));
        EXPECT_EQ(ReadFile(path), "42;text\n0.5000\n");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // No temporary file is left behind.
    EXPECT_EQ(quorvtest::ListFolder(tmp.Path()),
              (std::vector<std::string>{"new.tvx", "new.tvx.tmp", "open.tvx", "open.tvx.tmp"}));
    umask(saved);
}

// A part's file is read only when it is the running user's and has no other name, whoever owns
// the folder; the OUI list and the key files a user imports may be anybody's.
TEST(SettingsFile, FolderFilesAreTheUsersOwnOnly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";
    const uid_t other = quorvtest::kForeignUid;
    struct Case
    {
        const char* name;
        uid_t fileOwner;
        bool secondName;
        quorvSettingsSource want;
    };
    const Case cases[] = {
        {"this user's file", 0, false, quorvSettingsSource::Read},
        {"another user's file", other, false, quorvSettingsSource::Unreadable},
        {"this user's file with a second name", 0, true, quorvSettingsSource::Unreadable},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTempDir tmp;
        const std::string folder = tmp.File("preferences");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/keys.txt";
        quorvtest::WriteFile(path, "1; 2; 00\n");
        ASSERT_EQ(chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
        if (c.secondName)
        {
            ASSERT_EQ(link(path.c_str(), tmp.File("second").c_str()), 0);
        }
        const std::string before = quorvtest::Fingerprint(path);

        quorvSettingsFolderRef settings = quorvtest::SettingsFolder(folder);
        std::string text;
        EXPECT_EQ(settings->LoadText("keys.txt", text), c.want);
        EXPECT_EQ(text, c.want == quorvSettingsSource::Read ? "1; 2; 00\n" : "");
        std::vector<std::string> lines;
        EXPECT_EQ(settings->LoadLines("keys.txt", lines), c.want);
        EXPECT_EQ(quorvLoadOutsideFileText(path, text), quorvSettingsSource::Read);
        EXPECT_EQ(quorvtest::Fingerprint(path), before);
    }
}

TEST(SettingsFile, LinesOfAnyLengthAndLocaleIndependentNumbers)
{
    ScopedTempDir tmp;
    std::string longLine(10000, 'x');
    quorvtest::WriteFile(tmp.File("l.txt"), "a\r\n" + longLine + "\n\nlast");
    std::vector<std::string> lines;
    ASSERT_EQ(quorvLoadOutsideFileLines(tmp.File("l.txt"), lines), quorvSettingsSource::Read);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], longLine);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(quorvLoadOutsideFileLines(tmp.File("none.txt"), lines), quorvSettingsSource::Missing);

    // A comma-decimal locale, when the machine has one, must not change what is written.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    {
        quorvSettingsWriter writer;
        writer.Printf("%.4f", 0.3333);
        EXPECT_EQ(writer.Text(), "0.3333");
    }
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SettingsFile, CutTextsNeverEndInHalfACharacter)
{
    // Needs a UTF-8 locale, which C.UTF-8 gives on every current glibc.
    const char* old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    if (!setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no UTF-8 locale";
    const std::string umlauts = "M\xC3\xBCller"; // "Müller": the u-umlaut takes bytes 1 and 2
    struct Case
    {
        size_t limit;
        const wchar_t* want;
    } cases[] = {
        {100, L"M\u00FCller"}, {7, L"M\u00FCller"}, {6, L"M\u00FClle"}, {2, L"M"}, {1, L"M"}, {0, L""}};
    for (const auto& c : cases)
        EXPECT_EQ(quorvFromLocalCut(umlauts, c.limit), wxString(c.want)) << c.limit;
    setlocale(LC_CTYPE, saved.c_str());

    EXPECT_EQ(quorvToLocalLine("one\ntwo\r\nthree"), "one two  three");
}

// Only a regular file within the bound is read. Anything else that stands at the path is refused
// at once, without waiting or reading on: a missing file is told apart, since the parts create it
// at exit but must leave everything else as it is.
TEST(SettingsFile, ReadsOnlyRegularFilesWithinTheBound)
{
    using quorvtest::UnreadableKind;
    ScopedTempDir tmp;
    const size_t bound = 64;
    const std::string fits(bound, '7');
    struct Case
    {
        const char* name;
        std::function<bool(const std::string& path)> make;
        quorvSettingsSource want;
        std::string text;
    };
    auto unreadable = [&](UnreadableKind kind) {
        return [=](const std::string& path)
        { return quorvtest::MakeUnreadable(path, kind, fits, bound + 1); };
    };
    const Case cases[] = {
        {"regular file at the bound",
         [&](const std::string& path)
         {
             quorvtest::WriteFile(path, fits);
             return true;
         },
         quorvSettingsSource::Read, fits},
        {"empty regular file",
         [&](const std::string& path)
         {
             quorvtest::WriteFile(path, "");
             return true;
         },
         quorvSettingsSource::Read, ""},
        {"nothing", [](const std::string&) { return true; }, quorvSettingsSource::Missing, ""},
        {"dangling link", [](const std::string& path) { return symlink("gone", path.c_str()) == 0; },
         quorvSettingsSource::Missing, ""},
        {"mode 000", unreadable(UnreadableKind::NoPermission), quorvSettingsSource::Unreadable, ""},
        {"folder", unreadable(UnreadableKind::Folder), quorvSettingsSource::Unreadable, ""},
        {"FIFO", unreadable(UnreadableKind::Fifo), quorvSettingsSource::Unreadable, ""},
        {"link to /dev/zero", unreadable(UnreadableKind::EndlessDevice), quorvSettingsSource::Unreadable, ""},
        {"one byte past the bound", unreadable(UnreadableKind::TooLarge), quorvSettingsSource::Unreadable,
         ""},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.File("file" + std::to_string(n++));
        ASSERT_TRUE(c.make(path));
        const std::string before = quorvtest::Fingerprint(path);
        quorvSettingsSource got = quorvSettingsSource::Read;
        std::string text = "left over";
        ASSERT_TRUE(quorvtest::FinishesWithin(
            [&]
            {
                quorvtest::ScopedNoPermissionOverride asUser;
                got = quorvLoadOutsideFileText(path, text, bound);
            },
            3000, path))
            << "the read did not end within 3 s";
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(quorvtest::Fingerprint(path), before);
    }
}
