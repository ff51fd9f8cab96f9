// The preferences dialog driven as a user meets it: real clicks on its bitmaps, file dialogs and
// message boxes answered through the toolkit's test hook, settings checked in the files the
// settings write when they are released.
#include "dialogs/preferences_dialog.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "core/base/model.h"
#include "core/capture/autodump.h"
#include "core/key_reader.h"
#include "core/run_as.h"
#include "core/settings/prefs.h"
#include "core/settings/test_folder.h"
#include "core/settings/prefs_keys.h"
#include "core/settings/prefs_memory.h"
#include "gui_main.h"
#include "image_util.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <wx/choicebk.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

using quorvtest::InputReleaseCount;
using quorvtest::MovePointer;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;
using quorvtest::Settled;

namespace
{
// What a message box showed, copied because the dialog itself is gone by the time the test checks
// it.
struct BoxSeen
{
    wxString message;
    wxString caption;
    long style;
};

// A message box answered with `answer`, its text kept for the test to check.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox>
{
public:
    // The record goes through a pointer because OnInvoked is const; `seen` has to outlive the
    // expectation. Several expectations can share one vector, which then lists the boxes in the
    // order they appeared.
    ExpectBox(int answer, std::vector<BoxSeen>* seen) : m_answer(answer), m_seen(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        m_seen->push_back({dialog->GetMessage(), dialog->GetCaption(), dialog->GetMessageDialogStyle()});
        return m_answer;
    }

private:
    int m_answer;
    std::vector<BoxSeen>* m_seen;
};

// What the file dialog offered before it was answered. There is one record, so a later dialog
// overwrites an earlier one.
struct FileDialogSeen
{
    wxString message, directory, filename, wildcard, name;
    long style = 0;
};

// The import's file dialog, answered with `path` (or cancelled when empty).
class ExpectOpen : public wxExpectModalBase<wxFileDialog, ExpectOpen>
{
public:
    ExpectOpen(const wxString& path, FileDialogSeen* seen) : m_path(path), m_seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        // Read before SetPath below, which would replace the offered directory and name with those
        // of the answer.
        m_seen->message = dialog->GetMessage();
        m_seen->directory = dialog->GetDirectory();
        m_seen->filename = dialog->GetFilename();
        m_seen->wildcard = dialog->GetWildcard();
        m_seen->name = dialog->GetName();
        m_seen->style = dialog->GetWindowStyleFlag();
        if (m_path.empty())
            return wxID_CANCEL;
        // The code that opened the dialog reads the chosen file from it after wxID_OK, so the path
        // is set before returning.
        dialog->SetPath(m_path);
        return wxID_OK;
    }

private:
    wxString m_path;
    FileDialogSeen* m_seen;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing
// settings file shows up as a failed comparison.
std::string ReadText(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The stream closes on return, so the text is complete when the
// settings or the import read it.
void WriteText(const wxString& path, const std::string& text)
{
    std::ofstream out(path.fn_str(), std::ios::binary);
    out << text;
}

// A 64-digit key that counts up from `seed`: Hex64(3) starts with 3456 and wraps from f to 0.
// Seeds 16 apart give the same key, and a seed must not be negative, since it goes into the index.
std::string Hex64(int seed)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 64; ++i)
        text += digits[(seed + i) % 16];
    return text;
}

// Builds the 32 lines of the notification file, all 1 except entry 6. No row of the dialog stands
// for entry 6, so a value of its own there shows whether Apply leaves unlisted entries alone.
std::string NotifFile(int entry6)
{
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += std::to_string(i == 6 ? entry6 : 1) + "\n";
    return text;
}

// Fixture for tests that choose the stored settings themselves. The usual round is Start with
// seeded files, Open, Run with a script of clicks, destroy the dialog, Release, and then Stored to
// compare what was written. A test may repeat this round, since Start and Release can alternate
// within it.
class PreferencesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_prefsDir = quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        wxArrayString files;
        // Start reads whatever lies in this folder, so files of an earlier test are removed; a
        // test seeds only what it needs.
        wxDir::GetAllFiles(m_prefsDir, &files, wxEmptyString, wxDIR_FILES);
        for (const wxString& file : files)
            wxRemoveFile(file);
        // The call reserves a unique name by creating a file. That file is removed so that a
        // folder can take its name.
        m_dir = wxFileName::CreateTempFileName("prefsdlg");
        wxRemoveFile(m_dir);
        wxFileName::Mkdir(m_dir);
    }

    void TearDown() override
    {
        if (m_dialog)
            m_dialog->Destroy();
        m_dialog = nullptr;
        // Destroy on a top-level window only schedules the deletion. Waiting lets the destructor
        // run while the settings still exist.
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        Release();
        wxFileName::Rmdir(m_dir, wxPATH_RMDIR_RECURSIVE);
    }

    // Writes the named settings files, then builds the settings from them.
    void Start(const std::map<std::string, std::string>& files)
    {
        // The files have to be in place before the settings are created from them. An empty map
        // writes nothing, so files left by an earlier Release in the same test are read again.
        for (const auto& file : files)
            WriteText(m_prefsDir + file.first, file.second);
        CreatePreferences(&m_lock, 0);
        m_live = true;
    }

    // Releases the settings, which writes their files, as at exit.
    void Release()
    {
        // Lets TearDown call this after a test that has already released the settings to look at
        // their files.
        if (!m_live)
            return;
        // Whether a dump is open is kept outside the fixture, and DumpApply expects it to match
        // the stored setting at the start of a round, so none may carry over.
        PcapReleaseAutoDump();
        ReleasePreferences();
        m_live = false;
    }

    // Shows the result of Apply only after Release, since that is when the files are written.
    std::string Stored(const char* name) const { return ReadText(m_prefsDir + name); }

    // Needs a Start before it. The old pointer is overwritten, so loops destroy their dialog
    // before opening the next.
    quorvPreferencesDialog* Open(bool smallFont = false)
    {
        m_dialog = new quorvPreferencesDialog(nullptr, smallFont);
        return m_dialog;
    }

    // Runs the dialog modally with `script` acting inside the modal loop; a script that stops
    // early (a failed assertion) still ends the loop.
    int Run(const std::function<void()>& script)
    {
        quorvPreferencesDialog* dialog = m_dialog;
        // Queued before ShowModal, so it runs once the modal loop handles pending events.
        // Capturing `script` by reference works because Run stays inside ShowModal until the loop
        // has ended.
        dialog->CallAfter(
            [dialog, &script]
            {
                // The script uses real pointer input, which reaches the dialog only when it is on
                // screen.
                EXPECT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }))
                    << "the dialog to show on screen";
                EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
                script();
                // A script that clicked Apply or Discard has already ended the loop. Otherwise
                // wxID_ABORT ends it, a result that tests expecting wxID_OK or wxID_CANCEL report
                // as a failure.
                if (dialog->IsModal())
                    dialog->EndModal(wxID_ABORT);
            });
        const int result = dialog->ShowModal();
        return result;
    }

    // Clicks the middle of the window, or a point counted from its top left corner when `offset`
    // is given. An assertion that fails in here returns only from this helper, and the calling
    // script goes on.
    void Click(wxWindow* window, const wxPoint& offset = wxDefaultPosition)
    {
        const wxRect r = window->GetScreenRect();
        const wxPoint at = offset == wxDefaultPosition ? r.GetPosition() + wxPoint(r.width / 2, r.height / 2)
                                                       : r.GetPosition() + offset;
        ASSERT_TRUE(MovePointer(at));
        // The pointer may still stand where the last click left it. Moving to one point and then
        // to its neighbour guarantees at least one real motion over the window.
        ASSERT_TRUE(MovePointer(at + wxPoint(1, 1)));
        // Read before the click, so a release that is handled quickly is still counted as new.
        const int releases = InputReleaseCount();
        m_sim.MouseClick();
        ASSERT_TRUE(PumpUntilInputHandled(releases, 1, 10000)) << "the click to be handled";
    }

    // Clicks a header bitmap and waits for the modal loop to end.
    void ClickToEnd(wxWindow* button)
    {
        Click(button);
        // Waits for the loop to be marked as ended, so the script returns with IsModal false and
        // Run does not abort it.
        EXPECT_TRUE(PumpUntil([this] { return !m_dialog->IsModal(); }));
    }

    void ShowPage(int page)
    {
        m_dialog->m_book->SetSelection(page);
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }

    // Clicks row `row` of the key list, with Ctrl held to add to the selection.
    void ClickRow(long row, bool add)
    {
        wxRect r;
        // The row must exist. Its rectangle is relative to the list, which is what Click takes as
        // an offset.
        ASSERT_TRUE(m_dialog->m_keyList->GetItemRect(row, r));
        if (add)
            m_sim.KeyDown(WXK_CONTROL);
        Click(m_dialog->m_keyList, r.GetPosition() + wxPoint(20, r.height / 2));
        // Reached even when an assertion inside Click fails, since that returns only from Click;
        // Ctrl is never left held down for later input.
        if (add)
            m_sim.KeyUp(WXK_CONTROL);
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }

    // Picks an entry of a choice by keys, as a user with the focus on it.
    void Choose(wxChoice* choice, const wxString& entry)
    {
        // The simulator's Select acts on the window that has the focus, so the choice needs it
        // first.
        choice->SetFocus();
        EXPECT_TRUE(PumpUntil([choice] { return choice->HasFocus() && Settled(); }))
            << "the focus on the choice";
        EXPECT_TRUE(m_sim.Select(entry)) << entry;
        // Waits for the text as well as for settled input, so handlers of the selection have run
        // before the script checks their effect.
        EXPECT_TRUE(
            PumpUntil([choice, &entry] { return choice->GetStringSelection() == entry && Settled(); }))
            << "\"" << entry << "\" chosen";
    }

    // The texts of one column from top to bottom: 0 for the SSP, 1 for the ID, 2 for the key.
    std::vector<wxString> Rows(int column) const
    {
        std::vector<wxString> texts;
        for (long row = 0; row < m_dialog->m_keyList->GetItemCount(); ++row)
            texts.push_back(m_dialog->m_keyList->GetItemText(row, column));
        return texts;
    }

    // Builds the memory settings file. MemoryFile(16, 900, false, p) has "2, 16, 100000, 900" as
    // its first line and "0, p" as its second; tests compare these two lines separately after
    // Apply.
    std::string MemoryFile(int blocks, int age, bool dump, const wxString& path) const
    {
        return wxString::Format("2, %d, 100000, %d\n%d, %s\n5000\n", blocks, age, dump ? 1 : 0, path)
            .ToStdString();
    }

    // Shared by the settings, the dump update and the key reader, so it has to outlive them all.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    // Used with file names appended directly, unlike m_dir, to which tests add a slash.
    wxString m_prefsDir;
    wxString m_dir;
    // True from Start to Release; it keeps the settings from being released twice.
    bool m_live = false;
    quorvPreferencesDialog* m_dialog = nullptr;
    wxUIActionSimulator m_sim;
};
} // namespace

// Sizes map to entries by the highest set bit, in integers; counts without an entry give -1, which
// applies as 2 blocks.
TEST(PreferencesMemoryEntries, BlocksToEntryAndBack)
{
    // The entry is the position of the highest set bit less 2: 5 is binary 101, highest bit 2, so
    // entry 0; 1023 has highest bit 9, so entry 7. At 1024 the result would be 8, past the last
    // entry, and below 4 it would be negative; both give -1.
    const struct
    {
        uint32_t blocks;
        int entry;
    } cases[] = {{0, -1}, {1, -1}, {3, -1},  {4, 0},    {5, 0},     {7, 0},           {8, 1},
                 {16, 2}, {17, 2}, {512, 7}, {1023, 7}, {1024, -1}, {0xFFFFFFFFu, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(MemoryEntryFromBlocks(c.blocks), c.entry) << c.blocks;
    // Going from entry to blocks and back must return the same entry, with blocks equal to 4
    // shifted left by the entry.
    for (int entry = 0; entry < 8; ++entry)
        EXPECT_EQ(MemoryEntryFromBlocks(BlocksFromMemoryEntry(entry)), entry);
    EXPECT_EQ(BlocksFromMemoryEntry(-1), 2u);
    EXPECT_EQ(BlocksFromMemoryEntry(0), 4u);
    EXPECT_EQ(BlocksFromMemoryEntry(7), 512u);
}

TEST_F(PreferencesDialogTest, WindowIdsTitlesAndPages)
{
    Start({});
    wxObject* byName = wxCreateDynamicObject("quorvPreferencesDialog");
    ASSERT_NE(byName, nullptr);
    EXPECT_NE(dynamic_cast<quorvPreferencesDialog*>(byName), nullptr);
    // This object was never created as a window on screen, so it is deleted directly instead of
    // through Destroy.
    delete byName;

    quorvPreferencesDialog* dialog = Open();
    EXPECT_EQ(dialog->GetId(), ID_PREFERENCES_DIALOG);
    EXPECT_EQ(dialog->GetTitle(), "Preferences");
    EXPECT_EQ(dialog->m_headerTitle->GetLabel(), "Preferences");
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
    // The loop below indexes four pages and four titles, so a different count stops the test here.
    ASSERT_EQ(dialog->m_book->GetPageCount(), 4u);
    const char* pages[] = {"Memory", "Dump", "Notifications", "Keys"};
    const char* titles[] = {"Memory Management", "Auto Dump", "System Notifications", "Key Management"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(dialog->m_book->GetPageText(i), pages[i]);
        EXPECT_EQ(dialog->m_pageTitles[i]->GetLabel(), titles[i]);
    }
    EXPECT_EQ(dialog->m_book->GetSelection(), 0);
    // Relies on the ids between these two being consecutive, with a window for every value in the
    // range.
    for (int id = ID_PREFS_MEMORY_MODE; id <= ID_PREFS_LIST_LIMIT; ++id)
        EXPECT_NE(dialog->FindWindow(id), nullptr) << id;
    // These bounds also decide what happens to stored values outside them, as the test with an age
    // of 30 shows.
    EXPECT_EQ(dialog->m_maxMessagesSpin->GetMin(), 10000);
    EXPECT_EQ(dialog->m_maxMessagesSpin->GetMax(), 1000000);
    EXPECT_EQ(dialog->m_maxAgeSpin->GetMin(), 60);
    EXPECT_EQ(dialog->m_maxAgeSpin->GetMax(), 18000);
    EXPECT_EQ(dialog->m_listLimitSpin->GetMin(), 1000);
    EXPECT_EQ(dialog->m_listLimitSpin->GetMax(), 1000000);
    EXPECT_EQ(dialog->m_keyList->GetColumnCount(), 3);
    const char* headings[] = {"SSP", "ID", "Key"};
    // At least these; wider where the column's widest text needs it.
    const int widths[] = {40, 40, 240};
    for (int i = 0; i < 3; ++i)
    {
        wxListItem column;
        // The mask says which part of the column is asked for, here only its heading text.
        column.SetMask(wxLIST_MASK_TEXT);
        dialog->m_keyList->GetColumn(i, column);
        EXPECT_EQ(column.GetText(), headings[i]);
        EXPECT_GE(dialog->m_keyList->GetColumnWidth(i), widths[i]);
    }
    // An empty list: no rows, the remove bitmap off.
    EXPECT_EQ(dialog->m_keyList->GetItemCount(), 0);
    EXPECT_FALSE(dialog->m_removeButton->IsEnabled());
}

// Fonts and images by the small-font flag.
TEST_F(PreferencesDialogTest, FontsAndImagesBySmallFontFlag)
{
    Start({});
    // The image columns hold the number of the normal image; the hover and pressed ones are
    // derived from it below by adding 2 and 1.
    const struct
    {
        bool small;
        int header, title, caption, imageSize, discard, apply, import;
    } cases[] = {{false, 10, 9, 8, 32, 128, 115, 143}, {true, 8, 7, 7, 24, 31, 18, 46}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.small ? "small" : "normal");
        quorvPreferencesDialog* dialog = Open(c.small);
        EXPECT_EQ(dialog->m_headerTitle->GetFont().GetPointSize(), c.header);
        EXPECT_EQ(dialog->m_headerTitle->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(dialog->m_headerTitle->GetFont().GetFaceName(), "Arial");
        EXPECT_EQ(dialog->m_pageTitles[2]->GetFont().GetPointSize(), c.title);
        EXPECT_EQ(dialog->m_listLimitCaption->GetFont().GetPointSize(), c.caption);
        EXPECT_EQ(dialog->GetFont().GetPointSize(), c.caption);
        EXPECT_EQ(dialog->m_applyButton->m_normalBitmap.GetWidth(), c.imageSize);
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_discardButton->m_normalBitmap, c.discard));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_discardButton->m_hoverBitmap, c.discard + 2));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_discardButton->m_pressedBitmap, c.discard + 1));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_applyButton->m_normalBitmap, c.apply));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_importButton->m_normalBitmap, c.import));
        // The remove button shows the same picture as the discard button, so there is no column of
        // its own for it.
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_removeButton->m_normalBitmap, c.discard));
        dialog->Destroy();
        m_dialog = nullptr;
        // Lets the scheduled deletion happen before the next dialog of the loop is built.
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }
}

TEST_F(PreferencesDialogTest, MemoryBlocksShownAndStored)
{
    // The choice shows four times the block count, so 16 blocks read "64". A count that is no
    // power of two drops to the one below: 5 shows "16" and is stored as 4, even though nothing
    // was chosen. Counts outside the range end at its bounds, 0 as 4 and 2048 as 512.
    const struct
    {
        int storedBlocks;
        const char* shown;
        int choose; // entry chosen before Apply, -1 for none
        const char* file;
    } cases[] = {
        {16, "64", -1, "2, 16, 100000, 900\n"},      {5, "16", -1, "2, 4, 100000, 900\n"},
        {4, "16", -1, "2, 4, 100000, 900\n"},        {512, "2048", -1, "2, 512, 100000, 900\n"},
        {16, "64", 7, "2, 512, 100000, 900\n"},      {16, "64", 0, "2, 4, 100000, 900\n"},
        {2048, "2048", -1, "2, 512, 100000, 900\n"}, {0, "16", -1, "2, 4, 100000, 900\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.storedBlocks);
        Start({{"memory.tvx", MemoryFile(c.storedBlocks, 900, false, m_dir + "/d.pcap")}});
        quorvPreferencesDialog* dialog = Open();
        EXPECT_EQ(dialog->m_maxMemoryChoice->GetStringSelection(), c.shown);
        // Setting the selection from code sends no event, so this case shows that Apply reads the
        // control itself.
        if (c.choose >= 0)
            dialog->m_maxMemoryChoice->SetSelection(c.choose);
        EXPECT_EQ(Run([&] { ClickToEnd(dialog->m_applyButton); }), wxID_OK);
        dialog->Destroy();
        m_dialog = nullptr;
        Release();
        // Only the first line is compared. The expected text includes the line break, so a longer
        // number at the end would not pass.
        EXPECT_EQ(Stored("memory.tvx").substr(0, strlen(c.file)), c.file);
    }
}

// An age of 30 lies below the spin control's minimum of 60. The control shows 60, and Apply writes
// what is shown even though the user changed nothing.
TEST_F(PreferencesDialogTest, OutOfRangeAgeShowsAtTheBoundAndIsStored)
{
    Start({{"memory.tvx", MemoryFile(16, 30, false, m_dir + "/d.pcap")}});
    quorvPreferencesDialog* dialog = Open();
    EXPECT_EQ(dialog->m_maxAgeSpin->GetValue(), 60);
    EXPECT_EQ(Run([&] { ClickToEnd(dialog->m_applyButton); }), wxID_OK);
    Release();
    // 18 characters are the whole first line with its line break.
    EXPECT_EQ(Stored("memory.tvx").substr(0, 18), "2, 16, 100000, 60\n");
}

// The dump settings on Apply: the stored path, whether the open dump is closed, and the question
// about the old file.
TEST_F(PreferencesDialogTest, DumpApply)
{
    // The question comes when the old file exists and either the path changes or the dump goes
    // from on to off. The suffix check is case-sensitive, so x.PCAP gets a second suffix, and
    // paths that differ only in case count as different. An empty field falls back to the old
    // path, which then counts as unchanged.
    const struct
    {
        const char* name;
        bool oldOn;
        const char* oldPath; // under the test folder; "" for none
        bool oldExists;
        bool newOn;
        const char* typed; // field text, "<dir>" for the test folder; nullptr leaves the field
        const char* stored;
        bool closes;
        int answer; // 0: no question
    } cases[] = {
        {"no suffix", false, "/old.pcap", false, false, "<dir>/trace", "<dir>/trace.pcap", false, 0},
        {"upper-case suffix", false, "/old.pcap", false, false, "<dir>/x.PCAP", "<dir>/x.PCAP.pcap", false,
         0},
        {"empty field keeps the old path", true, "/old.pcap", true, true, "", "<dir>/old.pcap", false, 0},
        {"off to on, same path", false, "/old.pcap", true, true, nullptr, "<dir>/old.pcap", false, 0},
        {"on and on, same path", true, "/old.pcap", true, true, nullptr, "<dir>/old.pcap", false, 0},
        {"on to off, Yes deletes", true, "/old.pcap", true, false, nullptr, "<dir>/old.pcap", true, wxID_YES},
        {"on, changed path, No keeps", true, "/old.pcap", true, true, "<dir>/new.pcap", "<dir>/new.pcap",
         true, wxID_NO},
        {"on, changed only in case", true, "/dump.pcap", true, true, "<dir>/Dump.pcap", "<dir>/Dump.pcap",
         true, wxID_YES},
        {"off and off, changed path still asks", false, "/old.pcap", true, false, "<dir>/new.pcap",
         "<dir>/new.pcap", true, wxID_NO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto expand = [this](wxString text)
        {
            text.Replace("<dir>", m_dir);
            return text;
        };
        const wxString oldPath = m_dir + c.oldPath;
        // Rounds share the name old.pcap, and one that answered No leaves the file behind; it
        // would falsify the next round's starting state.
        if (wxFileExists(oldPath))
            wxRemoveFile(oldPath);
        Start({{"memory.tvx", MemoryFile(16, 900, c.oldOn, oldPath)}});
        quorvPrefsMemory* memory = GetPreferences()->GetMemory();
        // Opens the dump from the stored settings, so that Apply meets one that is really in use.
        // The inner scope drops the lock before the dialog runs.
        if (c.oldOn)
        {
            quorvLocker locker(&m_lock);
            PcapUpdateAutoDump(memory);
        }
        // Written only when missing, so that a file already created for the open dump is not
        // overwritten.
        if (c.oldExists && !wxFileExists(oldPath))
            WriteText(oldPath, "old");
        // Checks the starting state; without it the expectation after Apply could hold for the
        // wrong reason.
        EXPECT_EQ(PcapIsAutoDumpOpen(), c.oldOn);

        quorvPreferencesDialog* dialog = Open();
        ShowPage(QUORV_PREFS_PAGE_DUMP);
        EXPECT_EQ(dialog->m_autoDumpCheck->GetValue(), c.oldOn);
        EXPECT_EQ(dialog->m_dumpFilePicker->GetPath(), oldPath);
        std::vector<BoxSeen> boxes;
        Run(
            [&]
            {
                // A click toggles the box, so it is made only when the wanted state differs. The
                // offset aims at the box near the left edge rather than the middle of the control.
                if (dialog->m_autoDumpCheck->GetValue() != c.newOn)
                    Click(dialog->m_autoDumpCheck, wxPoint(8, 12));
                EXPECT_EQ(dialog->m_autoDumpCheck->GetValue(), c.newOn);
                if (c.typed)
                    dialog->m_dumpFilePicker->SetPath(expand(c.typed));
                if (c.answer)
                {
                    // The macro expects exactly the listed dialogs while the click is handled, and
                    // fails the test if one is missing or another appears.
                    wxTEST_DIALOG(ClickToEnd(dialog->m_applyButton), ExpectBox(c.answer, &boxes));
                }
                else
                {
                    // Any box shown here fails the test.
                    wxTestingModalHook hook(__FILE__, __LINE__, __func__);
                    ClickToEnd(dialog->m_applyButton);
                }
            });
        // Apply puts the path it settled on back into the field: "trace" has become "trace.pcap",
        // and an emptied field shows the old path again.
        EXPECT_EQ(dialog->m_dumpFilePicker->GetPath(), expand(c.stored));
        // A dump that was off stays closed here even when the new setting is on, as in the case
        // "off to on, same path".
        EXPECT_EQ(PcapIsAutoDumpOpen(), c.oldOn && !c.closes);
        if (c.answer)
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].message,
                      "The old dump file '" + oldPath + "' still exists. Shall it be deleted?");
            EXPECT_EQ(boxes[0].caption, "Auto Dump");
            EXPECT_TRUE(boxes[0].style & wxICON_QUESTION);
            // The file remains exactly when the answer was No.
            EXPECT_EQ(wxFileExists(oldPath), c.answer == wxID_NO);
        }
        else
            EXPECT_EQ(wxFileExists(oldPath), c.oldExists);
        dialog->Destroy();
        m_dialog = nullptr;
        Release();
        // The dump flag and path are on the second line: the text after the first line break, cut
        // at the next one.
        const std::string second = Stored("memory.tvx").substr(Stored("memory.tvx").find('\n') + 1);
        EXPECT_EQ(second.substr(0, second.find('\n')),
                  wxString::Format("%d, %s", c.newOn ? 1 : 0, expand(c.stored)).ToStdString());
    }
}

// The old dump's folder renamed by its owner and replaced by their link to a folder of root's, where
// a file of the same name lies: the removal is refused, the box says why, and root's file stays.
TEST_F(PreferencesDialogTest, OldDumpBehindAnotherUsersLinkIsNotRemoved)
{
    // Giving files to another user id takes root rights, so other runs skip the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string dir(m_dir.utf8_string());
    quorvtest::MakeDir(dir + "/theirs", quorvtest::kTestUser, 0755);
    quorvtest::MakeDir(dir + "/theirs/docs", quorvtest::kTestUser, 0755);
    quorvtest::MakeDir(dir + "/root", 0, 0755);
    const wxString oldPath = m_dir + "/theirs/docs/old.pcap";
    // The settings are read while the path still leads through the owner's real folder; the swap
    // comes afterwards.
    Start({{"memory.tvx", MemoryFile(16, 900, false, oldPath)}});
    quorvtest::MakeFile(dir + "/root/old.pcap", "root's own", 0, 0600);
    // From here on the same path text leads elsewhere: docs is moved aside and a link of that name
    // points to the root folder, so theirs/docs/old.pcap resolves to root/old.pcap.
    ASSERT_EQ(rename((dir + "/theirs/docs").c_str(), (dir + "/theirs/docs.old").c_str()), 0);
    quorvtest::MakeLink(dir + "/root", dir + "/theirs/docs", quorvtest::kTestUser);

    quorvPreferencesDialog* dialog = Open();
    ShowPage(QUORV_PREFS_PAGE_DUMP);
    std::vector<BoxSeen> boxes;
    Run(
        [&]
        {
            // A changed path is enough to bring the question about the old file, although the dump
            // is off.
            dialog->m_dumpFilePicker->SetPath(m_dir + "/new.pcap");
            // Two boxes in this order: Yes to the deletion, then the error that reports the
            // refusal.
            wxTEST_DIALOG(ClickToEnd(dialog->m_applyButton), ExpectBox(wxID_YES, &boxes),
                          ExpectBox(wxID_OK, &boxes));
        });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].message, "The old dump file could not be deleted.\n" + m_dir +
                                    "/theirs/docs is a link another user placed (uid 65534), leading to " +
                                    m_dir + "/root, which belongs to uid 0.");
    EXPECT_TRUE(boxes[1].style & wxICON_ERROR);
    // The content is compared, so a file that had been emptied or replaced would fail as well as
    // one that was removed.
    EXPECT_EQ(quorvtest::ReadFile(dir + "/root/old.pcap"), "root's own");
    dialog->Destroy();
    m_dialog = nullptr;
    Release();
}

// The old dump's name a link to a capture of the link's owner's: the runner's own (root's when run
// as root), and another user's in their folder. Yes removes the link; the capture stays.
TEST_F(PreferencesDialogTest, RemovingTheOldDumpKeepsWhatALinkThereLeadsTo)
{
    struct Case
    {
        const char* name;
        uid_t owner;
    };
    // The first case works for any user. The second needs root to create files in another user's
    // name, so it is added only then.
    std::vector<Case> cases = {{"the runner's own link", geteuid()}};
    if (geteuid() == 0)
        cases.push_back({"another user's link in their folder", quorvtest::kTestUser});
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The running number gives each case a folder of its own, untouched by the links and files
        // of the other.
        const std::string home = m_dir.utf8_string() + "/home" + std::to_string(index++);
        quorvtest::MakeDir(home, c.owner, 0755);
        quorvtest::MakeDir(home + "/caps", c.owner, 0755);
        quorvtest::MakeFile(home + "/caps/important.pcap", "the capture", c.owner, 0644);
        // The link's target is relative, so it is resolved from the folder that holds the link.
        quorvtest::MakeLink("caps/important.pcap", home + "/dump.pcap", c.owner);
        const wxString oldPath = wxString::FromUTF8(home + "/dump.pcap");
        Start({{"memory.tvx", MemoryFile(16, 900, false, oldPath)}});

        quorvPreferencesDialog* dialog = Open();
        ShowPage(QUORV_PREFS_PAGE_DUMP);
        std::vector<BoxSeen> boxes;
        Run(
            [&]
            {
                dialog->m_dumpFilePicker->SetPath(m_dir + "/new.pcap");
                // Only the question is expected. An error box after it, as in the refused case,
                // would fail the test.
                wxTEST_DIALOG(ClickToEnd(dialog->m_applyButton), ExpectBox(wxID_YES, &boxes));
            });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "The old dump file '" + oldPath + "' still exists. Shall it be deleted?");
        struct stat st;
        // lstat looks at the link itself. stat would follow it and so could not tell a removed
        // link from one whose target is gone.
        EXPECT_NE(lstat((home + "/dump.pcap").c_str(), &st), 0) << "the link is still there";
        EXPECT_EQ(quorvtest::ReadFile(home + "/caps/important.pcap"), "the capture");
        dialog->Destroy();
        m_dialog = nullptr;
        Release();
    }
}

TEST_F(PreferencesDialogTest, NotificationRowsMapToTheirEntries)
{
    // Entry 6 is 2 and all others are 1. Since no row may show entry 6, all seven rows must start
    // at selection 1.
    Start({{"notifications.tvx", NotifFile(2)}});
    quorvPreferencesDialog* dialog = Open();
    ShowPage(QUORV_PREFS_PAGE_NOTIFICATIONS);
    // Rows are not in file order: the first row stands for entry 4, the third for entry 0 and the
    // last for entry 7.
    const int entries[] = {4, 5, 0, 1, 2, 3, 7};
    for (int i = 0; i < quorvPreferencesDialog::kNotifRows; ++i)
    {
        EXPECT_EQ(dialog->m_notifChoices[i]->GetId(), ID_PREFS_NOTIF_TYPE + i);
        EXPECT_EQ(kPrefsNotifEntries[i], entries[i]);
        EXPECT_EQ(dialog->m_notifChoices[i]->GetSelection(), 1);
    }
    EXPECT_EQ(Run(
                  [&]
                  {
                      // "Always" on "Master Changeover:" and "Never" on "Master Quality Change:".
                      Choose(dialog->m_notifChoices[2], "Always");
                      Choose(dialog->m_notifChoices[6], "Never");
                      EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
                      ClickToEnd(dialog->m_applyButton);
                  }),
              wxID_OK);
    Release();
    std::string expected;
    // Row 2 changed entry 0 to 0 and row 6 changed entry 7 to 2. Entry 6 keeps the 2 it was seeded
    // with, which shows that Apply carries over entries without a row.
    for (int i = 0; i < 32; ++i)
        expected += std::to_string(i == 0 ? 0 : i == 6 ? 2 : i == 7 ? 2 : 1) + "\n";
    EXPECT_EQ(Stored("notifications.tvx"), expected);
}

TEST_F(PreferencesDialogTest, CaptionEmphasisFollowsTheMode)
{
    Start({});
    quorvPreferencesDialog* dialog = Open();
    // Listed in the order of the modes, so the index of the bold caption equals the selected mode.
    quorvLabel* captions[] = {dialog->m_maxMessagesCaption, dialog->m_maxAgeCaption,
                              dialog->m_maxMemoryCaption};
    const char* modes[] = {"Message Count", "Message Age", "Memory Usage"};
    Run(
        [&]
        {
            // Visits all three modes and comes back to the first one chosen, so a caption that
            // stayed bold after its mode was left would be noticed.
            for (int mode : {1, 0, 2, 1})
            {
                Choose(dialog->m_memoryModeChoice, modes[mode]);
                EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
                EXPECT_EQ(dialog->m_memoryModeChoice->GetSelection(), mode);
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(captions[i]->GetFont().GetWeight(),
                              i == mode ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL)
                        << mode << " " << i;
                // The list limit applies in no particular mode, so its caption is never
                // emphasised.
                EXPECT_EQ(dialog->m_listLimitCaption->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
            }
            ShowPage(QUORV_PREFS_PAGE_DUMP);
            // The box starts unchecked by default, so the first click turns it on and the second
            // off.
            for (bool on : {true, false})
            {
                Click(dialog->m_autoDumpCheck, wxPoint(8, 12));
                EXPECT_EQ(dialog->m_autoDumpCheck->GetValue(), on);
                EXPECT_EQ(dialog->m_dumpFileCaption->GetFont().GetWeight(),
                          on ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
            }
            ClickToEnd(dialog->m_discardButton);
        });
}

TEST_F(PreferencesDialogTest, RemovingSelectedRows)
{
    std::string keys;
    // The SSP column counts 0 to 4, so the rows left after the removal can be told apart by it.
    for (int i = 0; i < 5; ++i)
        keys += std::to_string(i) + "; 7; " + Hex64(i) + "\n";
    Start({{"keys.txt", keys}});
    quorvPreferencesDialog* dialog = Open();
    EXPECT_EQ(Rows(2)[0], Hex64(0));
    Run(
        [&]
        {
            ShowPage(QUORV_PREFS_PAGE_KEYS);
            EXPECT_FALSE(dialog->m_removeButton->IsEnabled());
            ClickRow(1, false);
            EXPECT_TRUE(dialog->m_removeButton->IsEnabled());
            // Rows 1 and 3 are not neighbours on purpose. Taking row 1 out moves row 3 up to 2, so
            // a removal that kept the old numbers would take away the key with SSP 4 instead.
            ClickRow(3, true);
            EXPECT_EQ(dialog->m_keyList->GetSelectedItemCount(), 2);
            Click(dialog->m_removeButton);
            EXPECT_EQ(Rows(0), (std::vector<wxString>{"0", "2", "4"}));
            EXPECT_EQ(dialog->m_keyList->GetSelectedItemCount(), 0);
            // The rows that moved up must not inherit the selection, and with nothing selected
            // there is nothing to remove.
            EXPECT_FALSE(dialog->m_removeButton->IsEnabled());
            ClickToEnd(dialog->m_applyButton);
        });
    Release();
    EXPECT_EQ(Stored("keys.txt"), "0; 7; " + Hex64(0) + "\n2; 7; " + Hex64(2) + "\n4; 7; " + Hex64(4) + "\n");
    struct stat info;
    ASSERT_EQ(stat((m_prefsDir + "keys.txt").fn_str(), &info), 0);
    // Only the owner may read or write the key file; no bit is set for the group or for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The SSP and ID columns show their widest texts whole at the dialog's own size (the largest SSP
// and key id), every heading shows whole and the key keeps its width, with more rows than fit, so
// that the scroll bar takes its room, in both font sizes. The generic list draws a cell's text in
// the column's width less 8 pixels and a heading with 6 pixels either side.
TEST_F(PreferencesDialogTest, KeyColumnsShowTheirWidestTextsWhole)
{
    // In a proportional font the digits differ in width. Sixteen keys counting down from the
    // largest SSP and ID bring different digits into the columns.
    const std::string digits = "0123456789abcdef";
    std::string keys;
    for (size_t i = 0; i < digits.size(); ++i)
        keys += std::to_string(255 - i) + "; " + std::to_string(4294967295u - i) + "; " +
                std::string(64, digits[i]) + "\n";
    Start({{"keys.txt", keys}});
    for (bool small : {false, true})
    {
        SCOPED_TRACE(small ? "small font" : "normal font");
        quorvPreferencesDialog* dialog = Open(small);
        Run(
            [&]
            {
                ShowPage(QUORV_PREFS_PAGE_KEYS);
                quorvListCtrl* list = dialog->m_keyList;
                // Six more rows go straight into the list, not into the settings. With the sixteen
                // stored keys they make 22 rows, enough to need the scroll bar.
                for (char digit : std::string("ABCDEF"))
                {
                    const long row = list->InsertItem(list->GetItemCount(), "208");
                    list->SetItem(row, 1, "3000000000");
                    list->SetItem(row, 2, wxString(digit, 64));
                }
                EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
                // The list's two windows: the heading, and the rows under it.
                const wxWindowList& children = list->GetChildren();
                ASSERT_EQ(children.size(), 2u);
                wxWindow* heading = children.front();
                wxWindow* rows = children.back();
                // The order of the two children is not relied on; the heading is the lower of the
                // two.
                if (heading->GetSize().y > rows->GetSize().y)
                    std::swap(heading, rows);
                wxRect row;
                ASSERT_TRUE(list->GetItemRect(0, row));
                // Without the scroll bar the final width check would be too easy, so its presence
                // is made certain first.
                ASSERT_GT(list->GetItemCount() * row.height, rows->GetClientSize().y) << "more rows than fit";
                int columnsWidth = 0;
                for (int column = 0; column < 3; ++column)
                {
                    SCOPED_TRACE(column);
                    const int width = list->GetColumnWidth(column);
                    // Added before the key column leaves the loop body early, so that the sum
                    // covers all three.
                    columnsWidth += width;
                    wxListItem item;
                    item.SetMask(wxLIST_MASK_TEXT);
                    ASSERT_TRUE(list->GetColumn(column, item));
                    // 6 pixels on either side of the heading make the 12 added here.
                    EXPECT_LE(heading->GetTextExtent(item.GetText()).x + 12, width) << item.GetText();
                    if (column == 2)
                    {
                        // The key column has a fixed width and its texts are not required to fit.
                        EXPECT_EQ(width, 240);
                        continue;
                    }
                    for (const wxString& text : Rows(column))
                        EXPECT_LE(rows->GetTextExtent(text).x + 8, width) << text;
                }
                // The client width leaves out the scroll bar, so the columns have to fit in what
                // remains beside it.
                EXPECT_LE(columnsWidth, rows->GetClientSize().x) << "every column in view";
                // Discarding keeps the inserted rows out of the settings, which the second font
                // size uses again without a new Start.
                ClickToEnd(dialog->m_discardButton);
            });
        dialog->Destroy();
        m_dialog = nullptr;
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }
}

TEST_F(PreferencesDialogTest, ImportKeyFile)
{
    quorvtest::ToleratedChooserCriticals chooserGone;
    Start({{"keys.txt", "1; 2; " + Hex64(9) + "\n"}});
    const std::string hex64 = Hex64(3);
    // A null third field means that the line must give no row. Values out of range are refused and
    // reported, while comments, empty lines and lines with too few fields are passed over. A key
    // ID of -1 is taken as its unsigned 32-bit value, 4294967295, and keys are cut to 64
    // characters.
    const struct
    {
        const char* name;
        std::string line;
        const char* spp; // nullptr: no row
        const char* id;
        std::string key;
    } lines[] = {
        {"written form", "1; 3; " + hex64, "1", "3", hex64},
        {"negative key id", "7; -1; abc", "7", "4294967295", "abc"},
        {"SPP above 255", "300; 5; " + hex64, nullptr, nullptr, ""},
        {"negative SPP", "-1; 5; " + hex64, nullptr, nullptr, ""},
        {"key id above 32 bits", "1; 4294967296; " + hex64, nullptr, nullptr, ""},
        {"70 characters", "2; 2; " + hex64 + "abcdef", "2", "2", hex64},
        {"two fields", "3; 3", nullptr, nullptr, ""},
        {"comment", "# 4; 4; ab", nullptr, nullptr, ""},
        {"empty line", "", nullptr, nullptr, ""},
        {"5000 characters", "5; 5; " + std::string(4994, 'b'), "5", "5", std::string(64, 'b')},
    };
    // The last line is 6 + 4994 = 5000 characters. The text inserted into it starts 2047
    // characters after its beginning, found through the line break that ends the empty line before
    // it. As the key is cut at 64 characters, the expected row stays the same.
    std::string file;
    for (const auto& line : lines)
        file += line.line + "\n";
    // The tail of the long line reads like a key line of its own if cut at 2047 characters.
    file.insert(file.rfind('\n', file.size() - 2) + 1 + 2047, "6; 6; cc ");
    const wxString path = m_dir + "/keys.txt";
    WriteText(path, file);

    quorvPreferencesDialog* dialog = Open();
    std::vector<BoxSeen> boxes;
    FileDialogSeen seen;
    Run(
        [&]
        {
            ShowPage(QUORV_PREFS_PAGE_KEYS);
            // The first import meets no key it already has, so only the box with the refused lines
            // appears.
            wxTEST_DIALOG(Click(dialog->m_importButton), ExpectOpen(path, &seen), ExpectBox(wxID_OK, &boxes));
            // The same file again asks once per imported line: Yes on the first, No on the rest.
            wxTEST_DIALOG(Click(dialog->m_importButton), ExpectOpen(path, &seen), ExpectBox(wxID_YES, &boxes),
                          ExpectBox(wxID_NO, &boxes), ExpectBox(wxID_NO, &boxes), ExpectBox(wxID_NO, &boxes),
                          ExpectBox(wxID_OK, &boxes));
            // Cancelling the file dialog changes nothing.
            wxTEST_DIALOG(Click(dialog->m_importButton), ExpectOpen("", &seen));
            ClickToEnd(dialog->m_discardButton);
        });
    // The record is that of the last dialog, the cancelled one, which offered the same as the two
    // before.
    EXPECT_EQ(seen.message, "Open capture file");
    EXPECT_EQ(seen.wildcard, "Standard Text File (*.txt)|*.txt");
    EXPECT_EQ(seen.name, "filedlg");
    EXPECT_EQ(seen.filename, "keys");
    EXPECT_EQ(seen.directory, wxStandardPaths::Get().GetDocumentsDir());

    // The expected rows start with the stored key, followed by the accepted lines in file order.
    // The second import must add nothing: Yes puts the same key in place, and No leaves the row
    // alone.
    std::vector<wxString> spp{"1"}, id{"2"}, key{Hex64(9)};
    for (const auto& line : lines)
        if (line.spp)
        {
            spp.push_back(line.spp);
            id.push_back(line.id);
            key.push_back(line.key);
        }
    EXPECT_EQ(Rows(0), spp);
    EXPECT_EQ(Rows(1), id);
    EXPECT_EQ(Rows(2), key);

    // The refused lines are named once after each import; the second import asks for each of its
    // four lines.
    ASSERT_EQ(boxes.size(), 6u);
    // Box 0 ends the first import and box 5 the second; boxes 1 to 4 between them are the
    // questions about existing keys.
    for (size_t i : {0u, 5u})
    {
        EXPECT_EQ(boxes[i].caption, "Error");
        EXPECT_NE(boxes[i].message.Find("SSP 300, ID 5"), wxNOT_FOUND) << boxes[i].message;
        EXPECT_NE(boxes[i].message.Find("SSP -1, ID 5"), wxNOT_FOUND);
        // The refused number is shown as it stands in the file, not reduced to 32 bits.
        EXPECT_NE(boxes[i].message.Find("SSP 1, ID 4294967296"), wxNOT_FOUND);
    }
    EXPECT_EQ(boxes[1].message, "Key with ID 3 (SSP 1) already exists! Do you want to overwrite it?");
    EXPECT_EQ(boxes[1].caption, "Attention");
    EXPECT_TRUE(boxes[1].style & wxICON_EXCLAMATION);
    EXPECT_EQ(boxes[2].message,
              "Key with ID 4294967295 (SSP 7) already exists! Do you want to overwrite it?");

    // Discarded: the stored keys stay as they were.
    m_dialog->Destroy();
    m_dialog = nullptr;
    Release();
    EXPECT_EQ(Stored("keys.txt"), "1; 2; " + Hex64(9) + "\n");
}

TEST_F(PreferencesDialogTest, ImportedKeysStoredOnApply)
{
    quorvtest::ToleratedChooserCriticals chooserGone;
    Start({{"keys.txt", "1; 2; " + Hex64(9) + "\n"}});
    const wxString path = m_dir + "/import.txt";
    // The first line meets the stored key with the same SSP and ID, which brings the question; the
    // second is new and is added without one.
    WriteText(path, "1; 2; ABCDEF\n7; -1; abc\n");
    quorvPreferencesDialog* dialog = Open();
    std::vector<BoxSeen> boxes;
    FileDialogSeen seen;
    Run(
        [&]
        {
            ShowPage(QUORV_PREFS_PAGE_KEYS);
            wxTEST_DIALOG(Click(dialog->m_importButton), ExpectOpen(path, &seen),
                          ExpectBox(wxID_YES, &boxes));
            // The overwritten key keeps its row, and the list shows the text as imported, in upper
            // case and unpadded.
            EXPECT_EQ(Rows(2), (std::vector<wxString>{"ABCDEF", "abc"}));
            ClickToEnd(dialog->m_applyButton);
        });
    Release();
    // Stored keys are lower case and filled with zeros to 64 digits. With an odd number of digits
    // the last one makes a byte of its own, so "abc" becomes ab 0c and then 60 zeros.
    EXPECT_EQ(Stored("keys.txt"),
              "1; 2; abcdef" + std::string(58, '0') + "\n7; 4294967295; ab0c" + std::string(60, '0') + "\n");
}

// A capture thread verifying messages while Apply rebuilds the list finds every key that is in
// the old and the new list.
TEST_F(PreferencesDialogTest, ApplyNeverShowsAHalfBuiltKeyList)
{
    std::string keys;
    // The SSP wraps after 255 but the ID does not, so all 400 keys are distinct; the last one has
    // SSP 399 - 256 = 143 and ID 399.
    for (int i = 0; i < 400; ++i)
        keys += std::to_string(i % 256) + "; " + std::to_string(i) + "; " + Hex64(i) + "\n";
    Start({{"keys.txt", keys}});
    quorvPrefsKeyList* list = GetPreferences()->GetKeyList();
    quorvPreferencesDialog* dialog = Open();
    // Looks for the last and the first key of the list. Both are in the old and the new list, so a
    // single miss means that the reader saw a state in between.
    quorvtest::KeyReader reader(list, &m_lock, {143, 399}, {0, 0});
    EXPECT_EQ(Run([&] { ClickToEnd(dialog->m_applyButton); }), wxID_OK);
    // More rounds, each the full step the click runs, to give the reader many chances.
    for (int i = 0; i < 30; ++i)
    {
        // Queued before ShowModal, so that OnApply runs inside the modal loop and ends it, as a
        // click would. The same dialog is shown again in the next round.
        dialog->CallAfter(
            [dialog]
            {
                wxMouseEvent e;
                dialog->OnApply(e);
            });
        dialog->ShowModal();
    }
    // The reader is stopped before its counts are read, so that they are final.
    reader.Stop();
    // Without at least one lookup, zero misses would prove nothing.
    EXPECT_GT(reader.Lookups(), 0);
    EXPECT_EQ(reader.Misses(), 0);
    EXPECT_EQ(list->m_keys.size(), 400u);
}

// Discard after changing every page writes nothing new: every settings file stays byte-identical.
TEST_F(PreferencesDialogTest, DiscardLeavesEverySettingsFile)
{
    quorvtest::ToleratedChooserCriticals chooserGone;
    Start({{"memory.tvx", MemoryFile(16, 900, false, m_dir + "/d.pcap")},
           {"notifications.tvx", NotifFile(2)},
           {"keys.txt", "1; 2; " + Hex64(1) + "\n3; 4; " + Hex64(2) + "\n"}});
    // Releasing at once makes the settings write the seeded files in their own form. The later
    // comparison then sees only changes made by the dialog, not differences in formatting.
    Release();
    std::map<wxString, std::string> before;
    wxArrayString files;
    wxDir::GetAllFiles(m_prefsDir, &files, wxEmptyString, wxDIR_FILES);
    for (const wxString& file : files)
        before[file] = ReadText(file);
    // Guards against an empty comparison: the three seeded files must have been found.
    ASSERT_GE(before.size(), 3u);

    // Seeds nothing, so the settings are read back from the files just recorded.
    Start({});
    quorvPreferencesDialog* dialog = Open();
    const wxString path = m_dir + "/import.txt";
    WriteText(path, "9; 9; 99\n");
    FileDialogSeen seen;
    EXPECT_EQ(Run(
                  [&]
                  {
                      // From here on each page gets at least one change, so that a page which
                      // stored its values at once would be found out.
                      Choose(dialog->m_memoryModeChoice, "Message Count");
                      dialog->m_maxMemoryChoice->SetSelection(7);
                      dialog->m_maxAgeSpin->SetValue(1234);
                      ShowPage(QUORV_PREFS_PAGE_DUMP);
                      Click(dialog->m_autoDumpCheck, wxPoint(8, 12));
                      dialog->m_dumpFilePicker->SetPath(m_dir + "/other");
                      ShowPage(QUORV_PREFS_PAGE_NOTIFICATIONS);
                      Choose(dialog->m_notifChoices[0], "Never");
                      ShowPage(QUORV_PREFS_PAGE_KEYS);
                      ClickRow(0, false);
                      Click(dialog->m_removeButton);
                      // The imported key is new and in range, so the file dialog is the only one
                      // expected.
                      wxTEST_DIALOG(Click(dialog->m_importButton), ExpectOpen(path, &seen));
                      // The removal took the key with SSP 1 and the import added SSP 9, which
                      // proves that the list had really changed before the discard.
                      EXPECT_EQ(Rows(0), (std::vector<wxString>{"3", "9"}));
                      ClickToEnd(dialog->m_discardButton);
                  }),
              wxID_CANCEL);
    dialog->Destroy();
    m_dialog = nullptr;
    Release();
    for (const auto& file : before)
        EXPECT_EQ(ReadText(file.first), file.second) << file.first;
}

// Pictures of the four pages, normal and small, for a human look.
TEST_F(PreferencesDialogTest, PageScreenshots)
{
    // Short and long numbers are mixed, and the last key repeats one wide letter, so the pictures
    // show how full columns look.
    Start({{"keys.txt", "1; 2; " + Hex64(1) + "\n3; 3000000000; " + Hex64(2) + "\n255; 4294967295; " +
                            std::string(64, 'd') + "\n"}});
    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const char* names[] = {"memory", "dump", "notifications", "keys"};
    for (bool small : {false, true})
    {
        quorvPreferencesDialog* dialog = Open(small);
        Run(
            [&]
            {
                // Away from the bitmaps, so no tool tip covers the header.
                ASSERT_TRUE(MovePointer(dialog->GetScreenRect().GetBottomRight() + wxPoint(40, 40)));
                EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
                for (int page = 0; page < 4; ++page)
                {
                    ShowPage(page);
                    // Refresh only marks the window for repainting; Update paints it now, so the
                    // picture shows the page just chosen.
                    dialog->Refresh();
                    dialog->Update();
                    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
                    // Page and size are both in the name, as in prefs_keys_small.png, so the eight
                    // pictures do not overwrite one another.
                    const wxString path = folder + wxString::Format("/prefs_%s_%s.png", names[page],
                                                                    small ? "small" : "normal");
                    const wxImage image = quorvtest::ShootScreen(dialog->GetScreenRect(), path);
                    EXPECT_TRUE(image.IsOk()) << path;
                }
                ClickToEnd(dialog->m_discardButton);
            });
        dialog->Destroy();
        m_dialog = nullptr;
        // The old dialog has to be off the screen before the next one is shown and photographed.
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }
}
