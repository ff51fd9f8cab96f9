// The domain filter dialog driven with real clicks on its entries, buttons and bitmaps; the
// result checked in the filter settings and in the file they write when released.
#include "dialogs/domain_filter_dialog.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "core/base/model.h"
#include "core/settings/prefs.h"
#include "core/settings/test_folder.h"
#include "core/settings/prefs_filters.h"
#include "dialog_driver.h"
#include "image_util.h"

#include <fstream>
#include <sstream>
#include <vector>
#include <wx/checklst.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

using quorvtest::ClickCheckEntry;
using quorvtest::ClickToEnd;
using quorvtest::ClickWindow;
using quorvtest::DestroyDialog;
using quorvtest::MovePointer;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;
using quorvtest::RunModal;

namespace
{
// Fixture that gives a test freshly created settings in an emptied folder and keeps track of the
// one open dialog. The tests share one path: SetDomains fills the filter, Open builds the dialog
// from it, clicks run inside RunModal, and Domains reads back what Apply left. Because a dialog
// holds a reference on the settings, it has to go before they are released.
class DomainFilterDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // File names are appended straight to this path later on, so it has to end in a separator.
        m_prefsDir = quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        wxArrayString files;
        // Files left by an earlier test would be read by CreatePreferences, so they are removed
        // first; the defaults, with all domains selected, depend on this.
        wxDir::GetAllFiles(m_prefsDir, &files, wxEmptyString, wxDIR_FILES);
        for (const wxString& file : files)
            wxRemoveFile(file);
        CreatePreferences(&m_lock, 0);
        m_live = true;
    }

    void TearDown() override
    {
        // The dialog goes first: its reference would otherwise outlast the release of the
        // settings.
        if (m_dialog)
            Close();
        Release();
    }

    // May be called twice. A test that needs the written file releases early, and TearDown then
    // finds m_live false and does nothing.
    void Release()
    {
        if (m_live)
            ReleasePreferences();
        m_live = false;
    }

    quorvPrefsFilters* Filters() const { return GetPreferences()->GetFilters(); }

    // Copies the filter under its lock and keeps the stored order, which the Apply tests compare.
    std::vector<int> Domains() const
    {
        quorvLocker locker(Filters()->GetLock());
        return std::vector<int>(Filters()->m_domains.begin(), Filters()->m_domains.end());
    }

    // Replaces the whole filter. Tests call it before Open, so that the dialog's checks start from
    // these domains.
    void SetDomains(const std::vector<int>& domains)
    {
        quorvLocker locker(Filters()->GetLock());
        Filters()->m_domains.assign(domains.begin(), domains.end());
    }

    // Overwrites m_dialog without destroying what it pointed to, so a test that opens several
    // dialogs calls Close between them.
    quorvDomainFilterDialog* Open(bool smallFont = false)
    {
        m_dialog = new quorvDomainFilterDialog(nullptr, smallFont);
        return m_dialog;
    }

    void Close()
    {
        DestroyDialog(m_dialog);
        // Cleared so that TearDown does not destroy the same dialog again.
        m_dialog = nullptr;
    }

    // A real click on the entry of a domain.
    void ClickDomain(int domain) { ClickCheckEntry(m_sim, m_dialog->m_lists[domain / 22], domain % 22); }

    // Handed to the settings by address, so it has to outlive them. Recursive, so a thread already
    // holding it can lock it again.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    wxString m_prefsDir;
    bool m_live = false;
    quorvDomainFilterDialog* m_dialog = nullptr;
    wxUIActionSimulator m_sim;
};
} // namespace

// Checks the fixed layout: 256 domains over twelve lists of 22 entries, where domain d is entry d
// % 22 of list d / 22.
TEST_F(DomainFilterDialogTest, WindowListsAndEntries)
{
    quorvDomainFilterDialog* dialog = Open();
    EXPECT_EQ(dialog->GetId(), ID_DOMAIN_FILTER_DIALOG);
    EXPECT_EQ(dialog->GetTitle(), "Domain Filter");
    EXPECT_EQ(dialog->m_headerTitle->GetLabel(), "Domain Filter");
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
    // A null result means the class cannot be created by name through the toolkit's runtime class
    // information.
    EXPECT_EQ(wxCreateDynamicObject("quorvDomainFilterDialog"), nullptr);
    EXPECT_EQ(dialog->m_allButton->GetId(), 25013);
    EXPECT_EQ(dialog->m_allButton->GetLabel(), "All");
    EXPECT_EQ(dialog->m_noneButton->GetId(), 25014);
    EXPECT_EQ(dialog->m_noneButton->GetLabel(), "None");
    EXPECT_EQ(dialog->m_allButton->GetMinSize(), wxSize(70, 25));
    EXPECT_EQ(dialog->m_prompt->GetLabel(), "Please select the PTP domains you want to be displayed:");
    for (int k = 0; k < 12; ++k)
    {
        wxCheckListBox* list = dialog->m_lists[k];
        EXPECT_EQ(list->GetId(), 25001 + k);
        EXPECT_TRUE(list->HasFlag(wxLB_SINGLE));
        // Eleven lists of 22 hold domains 0 to 241, which leaves 14 for the last one, 242 to 255.
        ASSERT_EQ(list->GetCount(), k < 11 ? 22u : 14u) << k;
        for (unsigned i = 0; i < list->GetCount(); ++i)
        {
            // The label is the domain itself: entry 3 of list 5 reads 22 * 5 + 3 = 113.
            EXPECT_EQ(list->GetString(i), wxString::Format("%d", 22 * k + static_cast<int>(i)));
            EXPECT_TRUE(list->IsChecked(i)) << "defaults select every domain";
        }
    }
    EXPECT_EQ(dialog->m_lists[0]->GetString(7), "7");
    EXPECT_EQ(dialog->m_lists[11]->GetString(13), "255");
    EXPECT_EQ(dialog->m_lists[0]->GetMinSize().x, 60);
    // Centred on the screen (no parent).
    const wxRect screen = wxGetClientDisplayRect();
    const wxRect r = dialog->GetScreenRect();
    // Only the horizontal centre is compared, with 40 pixels of room either way.
    EXPECT_NEAR(r.x + r.width / 2, screen.x + screen.width / 2, 40);
}

TEST_F(DomainFilterDialogTest, ChecksFollowTheFilter)
{
    // The three fall in different lists: 3 is entry 3 of list 0, 200 is entry 2 of list 9, and 255
    // is entry 13 of list 11.
    SetDomains({3, 200, 255});
    quorvDomainFilterDialog* dialog = Open();
    int checked = 0;
    for (int d = 0; d < 256; ++d)
        if (dialog->m_lists[d / 22]->IsChecked(d % 22))
        {
            ++checked;
            EXPECT_TRUE(d == 3 || d == 200 || d == 255) << d;
        }
    // The loop catches a wrong check and the count a missing one; together they prove the exact
    // set.
    EXPECT_EQ(checked, 3);
}

// Apply writes the checked domains entry by entry across the lists (0, 22, 44, ..., 1, 23, ...).
TEST_F(DomainFilterDialogTest, ApplyWritesEntryMajorOrder)
{
    struct Case
    {
        const char* name;
        bool none;               // "None" clicked first
        std::vector<int> clicks; // entries clicked, in this order
        std::vector<int> expected;
    };
    // The order Apply is expected to write when all are checked: entry 0 of the twelve lists, then
    // entry 1, and so on. From entry 14 the last list has nothing left, since 22 * 11 + 14 is
    // already 256.
    std::vector<int> everything;
    for (int i = 0; i < 22; ++i)
        for (int k = 0; k < 12; ++k)
            if (22 * k + i < 256)
                everything.push_back(22 * k + i);
    // Click order must not matter. Clicking 1, 0, 22 gives 0, 22, 1, because 0 and 22 are both
    // entry 0 of their lists while 1 is entry 1. In the last case 242 and 255 are entries 0 and 13
    // of the same list.
    const Case cases[] = {
        {"defaults", false, {}, everything},
        {"none", true, {}, {}},
        {"only 5", true, {5}, {5}},
        {"1, 0, 22", true, {1, 0, 22}, {0, 22, 1}},
        {"last entry", true, {255, 242}, {242, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case before has applied its own selection to the shared settings, so the full set is
        // put back.
        SetDomains(everything);
        quorvDomainFilterDialog* dialog = Open();
        const int result = RunModal(dialog,
                                    [&]
                                    {
                                        if (c.none)
                                            ClickWindow(m_sim, dialog->m_noneButton);
                                        for (int domain : c.clicks)
                                            ClickDomain(domain);
                                        ClickToEnd(m_sim, dialog, dialog->m_applyButton);
                                    });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(Domains(), c.expected);
        Close();
    }
    EXPECT_EQ(everything.size(), 256u);
    // Pins the expected order itself: twelve first entries, then the wrap to entry 1 of list 0.
    EXPECT_EQ(std::vector<int>(everything.begin(), everything.begin() + 13),
              (std::vector<int>{0, 22, 44, 66, 88, 110, 132, 154, 176, 198, 220, 242, 1}));
}

TEST_F(DomainFilterDialogTest, DiscardChangesNothing)
{
    for (const bool all : {true, false})
    {
        // Neither all nor none, so a write after either button would show in the final comparison.
        SetDomains({7, 9});
        quorvDomainFilterDialog* dialog = Open();
        const int result = RunModal(dialog,
                                    [&]
                                    {
                                        ClickWindow(m_sim, all ? dialog->m_allButton : dialog->m_noneButton);
                                        // Domain 113 is not in the filter, so its check after All
                                        // shows that the click reached the lists before the
                                        // discard.
                                        EXPECT_EQ(dialog->m_lists[5]->IsChecked(3), all);
                                        ClickDomain(0);
                                        ClickToEnd(m_sim, dialog, dialog->m_discardButton);
                                    });
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(Domains(), (std::vector<int>{7, 9}));
        Close();
    }
}

// The dialog holds one reference on the settings object while it lives.
TEST_F(DomainFilterDialogTest, SettingsReferenceHeldUntilDestroyed)
{
    // The count is compared with its value before opening, so the test does not depend on how many
    // references the settings start with.
    const int32_t before = GetPreferences()->GetRefCount();
    quorvDomainFilterDialog* dialog = Open();
    EXPECT_EQ(GetPreferences()->GetRefCount(), before + 1);
    DestroyDialog(dialog);
    // The dialog is already gone; a pointer left here would make TearDown destroy it twice.
    m_dialog = nullptr;
    EXPECT_EQ(GetPreferences()->GetRefCount(), before);
}

TEST_F(DomainFilterDialogTest, WideningSharesTheWidthEqually)
{
    quorvDomainFilterDialog* dialog = Open();
    dialog->Show();
    // Sizes are read only once the window is on screen and laid out; earlier values could still
    // change.
    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); })) << "the dialog to show on screen";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown dialog to be laid out";
    int before[12];
    for (int k = 0; k < 12; ++k)
        before[k] = dialog->m_lists[k]->GetSize().x;
    const int height = dialog->m_lists[3]->GetSize().y;
    // The 240 extra pixels over twelve lists make 20 for each, while the 60 extra in height go to
    // all of them in full. One pixel of tolerance allows for rounding.
    dialog->SetSize(dialog->GetSize() + wxSize(240, 60));
    dialog->Layout();
    ASSERT_TRUE(PumpUntilSettled()) << "the widened dialog to be laid out";
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_NEAR(dialog->m_lists[k]->GetSize().x - before[k], 20, 1) << k;
        EXPECT_NEAR(dialog->m_lists[k]->GetSize().y - height, 60, 1) << k;
    }
}

TEST_F(DomainFilterDialogTest, FontsAndImagesBySmallFontFlag)
{
    for (const bool small : {false, true})
    {
        quorvDomainFilterDialog* dialog = Open(small);
        const wxFont title = dialog->m_headerTitle->GetFont();
        EXPECT_EQ(title.GetPointSize(), small ? 8 : 10);
        EXPECT_EQ(title.GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(title.GetFaceName(), "Arial");
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        for (wxWindow* window :
             {static_cast<wxWindow*>(dialog->m_prompt), static_cast<wxWindow*>(dialog->m_allButton),
              static_cast<wxWindow*>(dialog->m_lists[0]), static_cast<wxWindow*>(dialog->m_lists[11])})
        {
            EXPECT_EQ(window->GetFont().GetPointSize(), small ? 7 : 8);
            EXPECT_EQ(window->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
        }
        // In both sizes the pressed image has the number after the normal one and the hover image
        // the number after that: 128, 129, 130 for the normal discard button.
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_discardButton->m_normalBitmap, small ? 31 : 128));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_discardButton->m_hoverBitmap, small ? 33 : 130));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_discardButton->m_pressedBitmap, small ? 32 : 129));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_applyButton->m_normalBitmap, small ? 18 : 115));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_applyButton->m_hoverBitmap, small ? 20 : 117));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_applyButton->m_pressedBitmap, small ? 19 : 116));
        EXPECT_EQ(dialog->m_applyButton->m_normalBitmap.GetWidth(), small ? 24 : 32);
        Close();
    }
}

// The filter settings write the applied order to their file when released, as at exit.
TEST_F(DomainFilterDialogTest, AppliedOrderReachesTheFiltersFile)
{
    quorvDomainFilterDialog* dialog = Open();
    RunModal(dialog,
             [&]
             {
                 ClickWindow(m_sim, dialog->m_noneButton);
                 for (int domain : {23, 1, 44})
                     ClickDomain(domain);
                 ClickToEnd(m_sim, dialog, dialog->m_applyButton);
             });
    // Closed before the release, so that the dialog's reference is gone when the settings are to
    // write their file.
    Close();
    Release();
    std::ifstream in((m_prefsDir + "filters.tvx").fn_str());
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // Stops here if the file is missing or short, as the next line reads the third entry.
    ASSERT_GE(lines.size(), 3u);
    // 44 is entry 0 of list 2, while 1 and 23 are entry 1 of lists 0 and 1, so 44 comes first.
    // Domains are padded to three digits and followed by a space, the last one too.
    EXPECT_EQ(lines[2], "044 001 023 ");
}

TEST_F(DomainFilterDialogTest, Screenshots)
{
    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    SetDomains({0, 5, 24, 100, 255});
    for (const bool small : {false, true})
    {
        quorvDomainFilterDialog* dialog = Open(small);
        RunModal(dialog,
                 [&]
                 {
                     // With the pointer outside the dialog no button is drawn in its hover state.
                     ASSERT_TRUE(MovePointer(dialog->GetScreenRect().GetBottomRight() + wxPoint(40, 40)));
                     ASSERT_TRUE(PumpUntilSettled()) << "the pointer's leaving to be handled";
                     const wxString path =
                         folder + wxString::Format("/domain_filter_%s.png", small ? "small" : "normal");
                     EXPECT_TRUE(quorvtest::ShootScreen(dialog->GetScreenRect(), path).IsOk());
                     ClickToEnd(m_sim, dialog, dialog->m_discardButton);
                 });
        Close();
    }
}
