// The colour rules dialog as the user meets it: opened from the message list's colourization
// button by a real click or from the main window's menu call, run modally, ended by real clicks on
// its buttons or by a close, with the colouring settings checked before and after.
#include "core/settings/prefs_colouring.h"
#include "dialogs/dialog_driver.h"
#include "image_util.h"
#include "messages/colour_rules_dialog.h"
#include "panel_host.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <string>

#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

using quorvtest::DestroyDialog;
using quorvtest::MovePointer;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;
using quorvtest::SameImage;

namespace
{
using Dialog = quorvColourizationRulesDialog;
using Colouring = quorvPrefsColouring;

// The rows as the user reads them, top to bottom, with the setting each one edits.
struct RowCase
{
    const char* caption;
    wxColourPickerCtrl* Dialog::*picker;
    int64_t Colouring::*member;
};
const RowCase ROWS[] = {
    {"Announce:", &Dialog::m_announcePicker, &Colouring::m_announceColour},
    {"Sync:", &Dialog::m_syncPicker, &Colouring::m_syncColour},
    {"Follow Up:", &Dialog::m_followUpPicker, &Colouring::m_followUpColour},
    {"Delay Req.:", &Dialog::m_delayReqPicker, &Colouring::m_delayReqColour},
    {"Delay Resp.:", &Dialog::m_delayRespPicker, &Colouring::m_delayRespColour},
    {"Peer Delay Req.:", &Dialog::m_pdelayReqPicker, &Colouring::m_pdelayReqColour},
    {"Peer Delay Resp.:", &Dialog::m_pdelayRespPicker, &Colouring::m_pdelayRespColour},
    {"Peer Delay Resp. Follow Up:", &Dialog::m_pdelayRespFollowUpPicker,
     &Colouring::m_pdelayRespFollowUpColour},
    {"Signalling:", &Dialog::m_signallingPicker, &Colouring::m_signallingColour},
    {"Management:", &Dialog::m_managementPicker, &Colouring::m_managementColour},
    {"Monitoring Req.:", &Dialog::m_monitoringReqPicker, &Colouring::m_monitoringReqColour},
    {"Monitoring Resp.:", &Dialog::m_monitoringRespPicker, &Colouring::m_monitoringRespColour},
    {"Other:", &Dialog::m_otherPicker, &Colouring::m_otherColour},
};
constexpr size_t ROW_COUNT = std::size(ROWS);

// m_active and the thirteen colours, in the order of ROWS.
struct Stored
{
    int32_t active;
    std::array<int64_t, ROW_COUNT> colours;
    bool operator==(const Stored& other) const { return active == other.active && colours == other.colours; }
};

wxColour Shown(int64_t value)
{
    return wxColour((unsigned char)(value & 0xFF), (unsigned char)(value >> 8 & 0xFF),
                    (unsigned char)(value >> 16 & 0xFF));
}

bool IsArial(const wxFont& font, int points, wxFontWeight weight)
{
    return font.GetFaceName() == "Arial" && font.GetPointSize() == points && font.GetWeight() == weight &&
           font.GetStyle() == wxFONTSTYLE_NORMAL && !font.GetUnderlined();
}

// Acts once on the colour rules dialog from a timer inside its modal loop, as soon as the dialog
// is on screen, and records how it was opened and how it ended. A dialog still open 10 s after
// the act is ended with wxID_ABORT, and the test fails.
class ModalDriver : public wxModalDialogHook, public wxTimer
{
public:
    explicit ModalDriver(std::function<void(Dialog*)> act) : m_act(std::move(act))
    {
        wxModalDialogHook::Register();
        Start(30);
    }
    ~ModalDriver() override
    {
        Stop();
        wxModalDialogHook::Unregister();
    }

    int m_openings = 0;
    int m_result = 0;
    wxWindow* m_parent = nullptr;
    bool m_closed = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* rules = dynamic_cast<Dialog*>(dialog))
        {
            m_dialog = rules;
            m_parent = rules->GetParent();
            ++m_openings;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog != m_dialog)
            return;
        m_result = dialog->GetReturnCode();
        m_dialog = nullptr;
        m_closed = true;
    }
    void Notify() override
    {
        if (!m_dialog || m_busy)
            return;
        if (!m_acted)
        {
            if (!m_dialog->IsShownOnScreen())
                return;
            m_busy = true;
            m_acted = true;
            m_actedAt = wxGetLocalTimeMillis();
            m_act(m_dialog);
            m_busy = false;
        }
        else if (wxGetLocalTimeMillis() - m_actedAt > 10000)
        {
            ADD_FAILURE() << "the dialog did not end";
            m_dialog->EndModal(wxID_ABORT);
        }
    }

private:
    std::function<void(Dialog*)> m_act;
    Dialog* m_dialog = nullptr;
    bool m_acted = false;
    bool m_busy = false;
    wxLongLong m_actedAt;
};

// A real click in the middle of a window, from inside the dialog's modal loop.
void RealClick(wxWindow* window)
{
    const wxRect r = window->GetScreenRect();
    ASSERT_TRUE(MovePointer(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    ASSERT_TRUE(PumpUntilSettled()) << "the pointer's move onto " << window->GetName() << " to be handled";
    wxUIActionSimulator().MouseClick();
}

class ColourRulesTest : public quorvtest::PanelHostTest
{
protected:
    Colouring* Prefs() const { return GetPreferences()->GetColouring(); }

    void Store(const Stored& values)
    {
        quorvLocker locker(&m_lock);
        Prefs()->m_active = values.active;
        for (size_t i = 0; i < ROW_COUNT; ++i)
            Prefs()->*ROWS[i].member = values.colours[i];
    }
    Stored Read()
    {
        quorvLocker locker(&m_lock);
        Stored values{Prefs()->m_active, {}};
        for (size_t i = 0; i < ROW_COUNT; ++i)
            values.colours[i] = Prefs()->*ROWS[i].member;
        return values;
    }

    // Opens the dialog as the user or the menu does, lets `act` work on it inside its modal loop,
    // and waits until it is gone.
    void Open(bool byButton, ModalDriver& driver)
    {
        if (byButton)
        {
            StartClick(m_panel->m_colourizationButton);
        }
        else
        {
            wxMouseEvent blank;
            m_panel->OpenColourizationRules(blank);
            // The menu's event is not passed on.
            EXPECT_FALSE(blank.GetSkipped());
        }
        ASSERT_TRUE(PumpUntil([&] { return driver.m_closed; }, 15000));
        EXPECT_EQ(driver.m_openings, 1);
        EXPECT_EQ(driver.m_parent, m_frame);
        // The opener destroys the dialog.
        EXPECT_TRUE(PumpUntil(
            []
            {
                for (wxWindow* window : wxTopLevelWindows)
                    if (dynamic_cast<Dialog*>(window))
                        return false;
                return true;
            }));
    }
};

// Values that tell every row apart; the sync value has bits above bit 23 that only its lowest 24
// bits are shown of.
const Stored BEFORE = {5,
                       {0xC6C6FF, 0x7F00CCFFBB, 0x030303, 0x040404, 0x050505, 0x060606, 0x070707, 0x080808,
                        0x090909, 0x0A0A0A, 0x0B0B0B, 0x0C0C0C, 0x0D0D0D}};
} // namespace

// The dialog as built, in both sizes: class record, window, header and body, rows in their order
// with their borders, fonts, images, size and place. A picture of each goes to the shot folder.
TEST_F(ColourRulesTest, AsBuilt)
{
    wxObject* made = wxCreateDynamicObject("quorvColourizationRulesDialog");
    ASSERT_NE(made, nullptr);
    auto* blank = dynamic_cast<Dialog*>(made);
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(blank->GetClassInfo()->GetClassName(), L"quorvColourizationRulesDialog");
    EXPECT_STREQ(blank->GetClassInfo()->GetBaseClassName1(), L"wxDialog");
    EXPECT_EQ(blank->m_titleLabel, nullptr);
    EXPECT_EQ(blank->m_otherPicker, nullptr);
    EXPECT_FALSE(blank->m_smallFont);
    EXPECT_EQ(blank->GetHandle(), nullptr);
    delete made;

    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    struct Look
    {
        bool small;
        int text;
        int title;
        int images; // pixels
        int cancel[3];
        int apply[3]; // pressed, normal, hover
        const char* shot;
    };
    const Look looks[] = {
        {true, 7, 8, 24, {32, 31, 33}, {19, 18, 20}, "colour_rules_small.png"},
        {false, 8, 10, 32, {129, 128, 130}, {116, 115, 117}, "colour_rules_normal.png"},
    };
    for (const Look& look : looks)
    {
        SCOPED_TRACE(look.shot);
        auto* dialog = new Dialog(m_frame, look.small);
        dialog->Show();
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); })) << "the dialog to show on screen";
        ASSERT_TRUE(PumpUntilSettled()) << "the shown dialog to be laid out and painted";

        EXPECT_EQ(dialog->m_smallFont, look.small);
        EXPECT_EQ(dialog->GetId(), 18000);
        EXPECT_EQ(dialog->GetName(), "dialog");
        EXPECT_EQ(dialog->GetTitle(), "Colorization Rules");
        const long style = dialog->GetWindowStyleFlag();
        for (long flag : {long(wxCAPTION), long(wxSYSTEM_MENU), long(wxCLOSE_BOX), long(wxCLIP_CHILDREN),
                          long(wxFULL_REPAINT_ON_RESIZE)})
            EXPECT_TRUE(style & flag) << flag;
        EXPECT_FALSE(style & (wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX));
        EXPECT_TRUE(IsArial(dialog->GetFont(), look.text, wxFONTWEIGHT_NORMAL));
        EXPECT_EQ(dialog->GetForegroundColour(), wxColour(255, 255, 255));
        EXPECT_EQ(dialog->GetBackgroundColour(), wxColour(0, 105, 180));

        // Header: title left, the two buttons right, cancel first.
        EXPECT_EQ(dialog->m_titleLabel->GetLabel(), "Colorization Rules");
        EXPECT_TRUE(IsArial(dialog->m_titleLabel->GetFont(), look.title, wxFONTWEIGHT_BOLD));
        wxWindow* header = dialog->m_titleLabel->GetParent();
        EXPECT_EQ(header->GetBackgroundColour(), wxColour(0, 71, 111));
        EXPECT_EQ(header->GetForegroundColour(), wxColour(255, 255, 255));
        wxSizerItem* headerItem = dialog->GetSizer()->GetItem(size_t(0));
        EXPECT_EQ(headerItem->GetWindow(), header);
        EXPECT_EQ(headerItem->GetFlag() & (wxEXPAND | wxALL), wxEXPAND);
        ASSERT_EQ(dialog->m_buttonSizer->GetItemCount(), 2u);
        EXPECT_EQ(dialog->m_buttonSizer->GetItem(size_t(0))->GetWindow(), dialog->m_cancelButton);
        EXPECT_EQ(dialog->m_buttonSizer->GetItem(size_t(1))->GetWindow(), dialog->m_applyButton);
        EXPECT_EQ(dialog->m_cancelButton->GetToolTipText(), "Discard changes");
        EXPECT_EQ(dialog->m_applyButton->GetToolTipText(), "Apply changes");
        const wxRect headerRect = header->GetScreenRect();
        EXPECT_LT(dialog->m_titleLabel->GetScreenPosition().x - headerRect.x, 20);
        EXPECT_GT(dialog->m_applyButton->GetScreenPosition().x,
                  dialog->m_cancelButton->GetScreenPosition().x);
        EXPECT_LT(headerRect.GetRight() - dialog->m_applyButton->GetScreenRect().GetRight(), 20);
        for (auto [button, images] :
             {std::pair{dialog->m_cancelButton, look.cancel}, std::pair{dialog->m_applyButton, look.apply}})
        {
            EXPECT_TRUE(SameImage(button->m_pressedBitmap, images[0]));
            EXPECT_TRUE(SameImage(button->m_normalBitmap, images[1]));
            EXPECT_TRUE(SameImage(button->m_hoverBitmap, images[2]));
            EXPECT_TRUE(SameImage(button->GetBitmap(), images[1]));
            EXPECT_EQ(button->GetBitmap().GetSize(), wxSize(look.images, look.images));
        }

        // Body: white, "Activate" with a border above, the rows in their order, only the last
        // with a border below.
        wxWindow* body = dialog->m_activeCheckBox->GetParent();
        EXPECT_EQ(body->GetBackgroundColour(), wxColour(255, 255, 255));
        EXPECT_EQ(body->GetForegroundColour(), wxColour(82, 82, 82));
        EXPECT_EQ(dialog->m_activeCheckBox->GetLabel(), "Activate");
        EXPECT_TRUE(IsArial(dialog->m_activeCheckBox->GetFont(), look.text, wxFONTWEIGHT_NORMAL));
        const wxSizerItemList& items = body->GetSizer()->GetChildren();
        ASSERT_EQ(items.size(), ROW_COUNT + 1);
        auto item = items.begin();
        EXPECT_EQ((*item)->GetFlag() & (wxTOP | wxBOTTOM | wxLEFT | wxRIGHT | wxEXPAND),
                  wxEXPAND | wxTOP | wxLEFT | wxRIGHT);
        EXPECT_EQ((*item)->GetBorder(), 10);
        EXPECT_EQ((*item)->GetSizer()->GetItem(size_t(0))->GetWindow(), dialog->m_activeCheckBox);
        int lastBottom = dialog->m_activeCheckBox->GetScreenRect().GetBottom();
        for (size_t i = 0; i < ROW_COUNT; ++i)
        {
            const RowCase& row = ROWS[i];
            SCOPED_TRACE(row.caption);
            wxSizer* rowSizer = (*++item)->GetSizer();
            ASSERT_NE(rowSizer, nullptr);
            const int sides = (*item)->GetFlag() & (wxTOP | wxBOTTOM | wxLEFT | wxRIGHT);
            EXPECT_EQ(sides, wxLEFT | wxRIGHT | (i + 1 == ROW_COUNT ? wxBOTTOM : 0));
            EXPECT_EQ((*item)->GetBorder(), 10);
            ASSERT_EQ(rowSizer->GetItemCount(), 2u);
            auto* caption = dynamic_cast<quorvLabel*>(rowSizer->GetItem(size_t(0))->GetWindow());
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->GetLabel(), row.caption);
            EXPECT_EQ(caption->GetSize().x, 150);
            EXPECT_TRUE(IsArial(caption->GetFont(), look.text, wxFONTWEIGHT_NORMAL));
            wxColourPickerCtrl* picker = dialog->*row.picker;
            EXPECT_EQ(rowSizer->GetItem(size_t(1))->GetWindow(), picker);
            EXPECT_EQ(picker->GetName(), "colourpicker");
            EXPECT_FALSE(picker->GetWindowStyleFlag() & (wxCLRP_USE_TEXTCTRL | wxCLRP_SHOW_LABEL));
            EXPECT_EQ(picker->GetSize().x, 150);
            EXPECT_GE(picker->GetSize().y, 25);
            EXPECT_GT(picker->GetScreenRect().GetTop(), lastBottom);
            lastBottom = picker->GetScreenRect().GetBottom();
        }

        // Sized to its contents and centred on its parent.
        EXPECT_EQ(dialog->GetClientSize(), dialog->GetSizer()->GetMinSize());
        const wxPoint centre = dialog->GetScreenRect().GetPosition() + dialog->GetSize() / 2;
        const wxPoint parentCentre = m_frame->GetScreenRect().GetPosition() + m_frame->GetSize() / 2;
        EXPECT_LE(std::abs(centre.x - parentCentre.x), 1);
        EXPECT_LE(std::abs(centre.y - parentCentre.y), 1);

        const wxRect area = dialog->GetScreenRect();
        const wxImage shot = quorvtest::ShootScreen(area, folder + "/" + look.shot);
        ASSERT_TRUE(shot.IsOk());
        EXPECT_TRUE(quorvtest::ShotShowsImage(shot, area, dialog->m_cancelButton, look.cancel[1]));
        EXPECT_TRUE(quorvtest::ShotShowsImage(shot, area, dialog->m_applyButton, look.apply[1]));
        std::cout << "[ info     ] " << look.shot << ": dialog " << area.width << " x " << area.height
                  << ", picker " << dialog->m_otherPicker->GetSize().x << " x "
                  << dialog->m_otherPicker->GetSize().y << " (wants "
                  << dialog->m_otherPicker->GetBestSize().y << " high)\n";
        DestroyDialog(dialog);
    }
}

// Opened by a real click on the colourization button and by the menu call: with the check box
// and two pickers changed, the cancel button and a close leave all fourteen values as they were;
// the apply button writes them, colours cut to their 24 bits.
TEST_F(ColourRulesTest, OnlyApplyWrites)
{
    enum End
    {
        CANCEL_CLICKED,
        CLOSED,
        APPLY_CLICKED
    };
    const struct
    {
        const char* what;
        End end;
        int result;
    } cases[] = {
        {"cancel clicked", CANCEL_CLICKED, wxID_CANCEL},
        {"closed", CLOSED, wxID_CANCEL},
        {"apply clicked", APPLY_CLICKED, wxID_OK},
    };
    for (bool byButton : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) +
                         (byButton ? ", opened by the button" : ", opened by the menu"));
            Store(BEFORE);
            ModalDriver driver(
                [&](Dialog* dialog)
                {
                    EXPECT_TRUE(dialog->m_activeCheckBox->GetValue());
                    for (size_t i = 0; i < ROW_COUNT; ++i)
                        EXPECT_EQ((dialog->*ROWS[i].picker)->GetColour().GetRGB(),
                                  Shown(BEFORE.colours[i]).GetRGB())
                            << ROWS[i].caption;
                    EXPECT_EQ(dialog->m_syncPicker->GetColour().GetRGB(),
                              wxColour(0xBB, 0xFF, 0xCC).GetRGB());
                    RealClick(dialog->m_activeCheckBox);
                    EXPECT_TRUE(PumpUntil([&] { return !dialog->m_activeCheckBox->GetValue(); }));
                    dialog->m_signallingPicker->SetColour(wxColour(1, 2, 3));
                    dialog->m_managementPicker->SetColour(wxColour(4, 5, 6));
                    if (c.end == CANCEL_CLICKED)
                        RealClick(dialog->m_cancelButton);
                    else if (c.end == APPLY_CLICKED)
                        RealClick(dialog->m_applyButton);
                    else
                        dialog->Close();
                });
            Open(byButton, driver);
            EXPECT_EQ(driver.m_result, c.result);
            Stored expected = BEFORE;
            if (c.end == APPLY_CLICKED)
            {
                expected.active = 0;
                for (int64_t& colour : expected.colours)
                    colour &= 0xFFFFFF;
                expected.colours[8] = 0x030201;
                expected.colours[9] = 0x060504;
            }
            const Stored after = Read();
            EXPECT_EQ(after.active, expected.active);
            for (size_t i = 0; i < ROW_COUNT; ++i)
                EXPECT_EQ(after.colours[i], expected.colours[i]) << ROWS[i].caption;
            if (byButton)
            {
                // Once the pointer has left it, the button rests again.
                EXPECT_TRUE(
                    PumpUntil([&] { return SameImage(m_panel->m_colourizationButton->GetBitmap(), 150); }));
                EXPECT_FALSE(m_panel->m_colourizationButton->m_pressed);
            }
        }
}

// The switch is shown ticked only above 0 and written as 0 or 1; applying without changes writes
// the colours back as they were.
TEST_F(ColourRulesTest, ActiveShownAndWritten)
{
    const struct
    {
        int32_t stored;
        bool ticked;
        int32_t written;
    } cases[] = {{5, true, 1}, {1, true, 1}, {0, false, 0}, {-3, false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Stored before = BEFORE;
        before.colours[1] = 0xCCFFBB;
        before.active = c.stored;
        Store(before);
        bool ticked = !c.ticked;
        ModalDriver driver(
            [&](Dialog* dialog)
            {
                ticked = dialog->m_activeCheckBox->GetValue();
                RealClick(dialog->m_applyButton);
            });
        Open(false, driver);
        EXPECT_EQ(ticked, c.ticked);
        Stored expected = before;
        expected.active = c.written;
        EXPECT_TRUE(Read() == expected);
    }
}

// Each picker is bound to its own setting: a changed "Signalling:" lands in m_signallingColour
// and nowhere else.
TEST_F(ColourRulesTest, SignallingPickerWritesItsOwnSetting)
{
    Stored before = BEFORE;
    before.colours[1] = 0xCCFFBB;
    before.active = 1;
    Store(before);
    ModalDriver driver(
        [&](Dialog* dialog)
        {
            dialog->m_signallingPicker->SetColour(wxColour(0x12, 0x34, 0x56));
            RealClick(dialog->m_applyButton);
        });
    Open(true, driver);
    Stored expected = before;
    expected.colours[8] = 0x563412;
    const Stored after = Read();
    EXPECT_EQ(after.active, 1);
    for (size_t i = 0; i < ROW_COUNT; ++i)
        EXPECT_EQ(after.colours[i], expected.colours[i]) << ROWS[i].caption;
    {
        quorvLocker locker(&m_lock);
        EXPECT_EQ(Prefs()->m_signallingColour, 0x563412);
    }
}

// The dialog takes the panel's font size, from the button and from the menu alike, and is
// parented to the application's top window.
TEST_F(ColourRulesTest, OpensInThePanelsFontSize)
{
    for (bool compact : {true, false})
        for (bool byButton : {true, false})
        {
            SCOPED_TRACE(std::string(compact ? "compact" : "normal") + (byButton ? ", button" : ", menu"));
            m_sub->SetCompactLayout(compact);
            ASSERT_TRUE(PumpUntilSettled()) << "the layout switch to be handled";
            bool small = !compact;
            int points = 0;
            ModalDriver driver(
                [&](Dialog* dialog)
                {
                    small = dialog->m_smallFont;
                    points = dialog->GetFont().GetPointSize();
                    RealClick(dialog->m_cancelButton);
                });
            Open(byButton, driver);
            EXPECT_EQ(small, compact);
            EXPECT_EQ(points, compact ? 7 : 8);
        }
}

// Rows listed before an Apply keep their colours; rows made after it and a rebuild take the new
// ones; with colouring switched off new rows have none, the older ones keep theirs.
TEST_F(ColourRulesTest, ApplyReachesNewRowsAndRebuilds)
{
    Stored before = BEFORE;
    before.active = 1;
    before.colours[1] = 0x0000FF; // Sync
    Store(before);
    auto storeSync = [&]
    {
        quorvtest::PtpFrame frame;
        frame.Ethernet(0x88F7).PtpHeader(0x00).Timestamp().EndPtp();
        quorvtest::StoreFrame(m_panel, frame);
        m_panel->UpdateList();
    };
    auto colours = [&]
    {
        std::vector<uint32_t> shown;
        for (long r = 0; r < long(m_panel->m_rowStore.m_rows.size()); ++r)
        {
            const uint32_t stored = m_panel->m_rowStore.m_rows[size_t(r)].m_colour;
            const wxColour drawn = m_panel->m_listCtrl->GetItemBackgroundColour(r);
            if (stored != quorvMessageRow::NO_COLOUR)
            {
                EXPECT_EQ(drawn, wxColour(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF)) << r;
            }
            shown.push_back(stored);
        }
        return shown;
    };
    storeSync();
    ASSERT_EQ(colours(), std::vector<uint32_t>({0x0000FF}));

    ModalDriver green(
        [&](Dialog* dialog)
        {
            dialog->m_syncPicker->SetColour(wxColour(0, 0x80, 0));
            RealClick(dialog->m_applyButton);
        });
    Open(true, green);
    storeSync();
    EXPECT_EQ(colours(), std::vector<uint32_t>({0x0000FF, 0x008000}));
    m_panel->ReloadList();
    EXPECT_EQ(colours(), std::vector<uint32_t>({0x008000, 0x008000}));

    ModalDriver off(
        [&](Dialog* dialog)
        {
            dialog->m_activeCheckBox->SetValue(false);
            RealClick(dialog->m_applyButton);
        });
    Open(false, off);
    storeSync();
    EXPECT_EQ(colours(), std::vector<uint32_t>({0x008000, 0x008000, quorvMessageRow::NO_COLOUR}));
    m_panel->ReloadList();
    EXPECT_EQ(colours(), std::vector<uint32_t>(3, quorvMessageRow::NO_COLOUR));
}
