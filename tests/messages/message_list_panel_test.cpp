#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msg.h"
#include "core/ptp_frame.h"
#include "gui_main.h"
#include "image_util.h"
#include "messages/message_list_panel.h"
#include "no_interface_api.h"
#include "resources/builtin_images.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using quorvtest::InputReleaseCount;
using quorvtest::MovePointer;
using quorvtest::NO_INTERFACE_API;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;
using quorvtest::SameImage;

namespace
{
const std::string CAPTURE = QUORV_TEST_DATA "/captures/b_udp4_e2e.pcap";

bool IsArial(const wxFont& font, int points, wxFontStyle style)
{
    return font.GetFaceName() == "Arial" && font.GetPointSize() == points && font.GetStyle() == style &&
           font.GetWeight() == wxFONTWEIGHT_NORMAL;
}

// A header button as the panel should build it: member, id, tool tip, images (normal, hover,
// pressed, toggled) in the normal and the small set, and the width from which it shows.
struct ButtonCase
{
    const char* name;
    int id;
    const char* toolTip;
    int large[4];
    int small[4];
    int minimumWidth;
};
const ButtonCase BUTTONS[] = {
    {"previous same type",
     13101,
     "Go to the previous message of the same type",
     {125, 127, 126, -1},
     {28, 30, 29, -1},
     475},
    {"next announce",
     13102,
     "Go to the first or next announce message",
     {112, 114, 113, -1},
     {15, 17, 16, -1},
     500},
    {"next sync", 13103, "Go to the first or next sync message", {177, 179, 178, -1}, {80, 82, 81, -1}, 525},
    {"next follow up",
     13104,
     "Go to the first or next follow up message",
     {134, 136, 135, -1},
     {37, 39, 38, -1},
     550},
    {"next request",
     13105,
     "Go to the first or next request message",
     {162, 164, 163, -1},
     {65, 67, 66, -1},
     575},
    {"next response",
     13106,
     "Go to the first or next response message",
     {131, 133, 132, -1},
     {34, 36, 35, -1},
     600},
    {"next same type",
     13107,
     "Go to the next message of the same type",
     {122, 124, 123, -1},
     {25, 27, 26, -1},
     450},
    {"auto scroll",
     13120,
     "Automatically scroll to the most recently captured message",
     {146, 148, 147, 149},
     {49, 51, 50, 52},
     0},
    {"auto jump",
     13121,
     "Automatically jump to the most recently captured message of the same type",
     {118, 120, 119, 121},
     {21, 23, 22, 24},
     0},
    {"slower", 13122, "Reduce list update rate (slow down)", {168, 170, 169, -1}, {71, 73, 72, -1}, 0},
    {"faster", 13123, "Increase list update rate (speed up)", {171, 173, 172, -1}, {74, 76, 75, -1}, 0},
    {"colourization",
     13124,
     "Define colorization rules for message types",
     {150, 152, 151, -1},
     {53, 55, 54, -1},
     0},
};

// The main window's arrangement: the outer splitter holds the messages splitter (messages above
// details) on the left and the devices splitter on the right; the message list panel lives in
// the "Messages" sub panel. The frame is the application's top window.
class MessageListTest : public quorvtest::FrameTest
{
protected:
    void SetUp() override
    {
        CreatePreferences(&m_lock);
        FrameTest::SetUp();
        wxTheApp->SetTopWindow(m_frame);
        m_frame->SetSize(40, 40, 1100, 700);
        m_outer = new quorvSplitter(m_frame, 10201, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_outer->SetMinimumPaneSize(1);
        m_inner = new quorvSplitter(m_outer, 10202, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_inner->SetMinimumPaneSize(1);
        m_devices = new quorvSplitter(m_outer, 10207, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_devices->SetMinimumPaneSize(1);
        m_outer->m_paneOne = m_inner;
        m_outer->m_paneTwo = m_devices;
        m_sub = NewSubPanel("Messages", m_inner, 0);
        m_details = NewSubPanel("Message Details", m_inner, 1);
        m_devicesSub = NewSubPanel("Devices", m_devices, 0);
        for (quorvSubPanel* other : {m_details, m_devicesSub})
        {
            auto* content = new quorvPanel(other, wxID_ANY);
            other->m_topSizer->Add(content, 1, wxEXPAND, 5);
            other->m_content = content;
        }
        m_inner->SplitHorizontally(m_sub, m_details, 300);
        m_devices->Initialize(m_devicesSub);
        m_outer->SplitVertically(m_inner, m_devices, 560);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_outer, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->Layout();
    }

    void TearDown() override
    {
        m_panel = nullptr;
        FrameTest::TearDown();
        EXPECT_TRUE(PumpUntil([] { return CountExtensionFrames() == 0; }));
        ReleasePreferences();
    }

    static quorvSubPanel* NewSubPanel(const char* title, quorvSplitter* splitter, int side)
    {
        auto* sub = new quorvSubPanel(title, splitter, side);
        sub->SetForegroundColour(*wxWHITE);
        sub->SetBackgroundColour(wxColour(0, 105, 180));
        return sub;
    }

    static int CountExtensionFrames()
    {
        int count = 0;
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<quorvExtensionFrame*>(window))
                ++count;
        return count;
    }

    // Shown columns 1 to 9 as given (column 0 always), then the panel, as the main window makes it.
    void CreatePanel(std::vector<int> columns = {1, 2, 3, 4, 5, 6, 7, 8, 9})
    {
        {
            quorvPrefsLayout* layout = GetPreferences()->GetLayout();
            quorvLocker locker(&m_lock);
            for (int i = 1; i < QUORV_MESSAGE_COLUMN_COUNT; ++i)
                layout->m_messageColumns[i] = std::find(columns.begin(), columns.end(), i) != columns.end();
        }
        m_panel = new quorvMessageListPanel(&m_lock, m_sub);
        // One update lists every new message, however slow the machine.
        m_panel->m_updateBudget = std::chrono::hours(1);
        m_sub->m_topSizer->Add(m_panel, 1, wxEXPAND, 5);
        m_sub->m_content = m_panel;
        m_sub->Layout();
        m_frame->Layout();
        ASSERT_TRUE(PumpUntil([this] { return m_panel->m_listCtrl->IsShownOnScreen(); }))
            << "the message list to show on screen";
        ASSERT_TRUE(PumpUntilSettled()) << "the shown panel to be laid out";
    }

    quorvBitmapButton* Button(int id) const
    {
        return dynamic_cast<quorvBitmapButton*>(m_sub->m_headerPanel->FindWindow(id));
    }

    void Click(wxWindow* window)
    {
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }))
            << window->GetName() << " to show on screen";
        ASSERT_TRUE(PumpUntilSettled()) << "the shown " << window->GetName() << " to be laid out";
        const wxRect r = window->GetScreenRect();
        ASSERT_TRUE(MovePointer(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        const int releases = InputReleaseCount();
        wxUIActionSimulator().MouseClick();
        ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the click on " << window->GetName() << " to be handled";
    }

    // Presses the left button where the pointer is, moves the pointer through `path` as a hand
    // would and lets go; `grabber` takes the pointer on the press. Waits until the release and all
    // it queued have been handled.
    static void DragThrough(wxWindow* grabber, const std::vector<wxPoint>& path)
    {
        wxUIActionSimulator sim;
        sim.MouseDown();
        const bool taken = PumpUntil([grabber] { return wxWindow::GetCapture() == grabber; });
        if (!taken)
            sim.MouseUp();
        ASSERT_TRUE(taken) << "the press to be taken by " << grabber->GetName();
        for (const wxPoint& at : path)
        {
            EXPECT_TRUE(MovePointer(at)) << "the pointer to reach " << at.x << ", " << at.y;
            EXPECT_TRUE(PumpUntilSettled()) << "the move to " << at.x << ", " << at.y << " to be handled";
        }
        const int releases = InputReleaseCount();
        sim.MouseUp();
        ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the release to be handled";
    }

    int32_t Rate()
    {
        quorvLocker locker(&m_lock);
        return GetPreferences()->GetLayout()->m_updateRate;
    }

    // Column widths and titles by position.
    std::vector<int> Widths() const
    {
        std::vector<int> widths;
        for (int p = 0; p < m_panel->m_listCtrl->GetColumnCount(); ++p)
            widths.push_back(m_panel->m_listCtrl->GetColumnWidth(p));
        return widths;
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (int p = 0; p < m_panel->m_listCtrl->GetColumnCount(); ++p)
        {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            m_panel->m_listCtrl->GetColumn(p, item);
            titles.push_back(item.GetText().ToStdString());
        }
        return titles;
    }
    int Available() const
    {
        return m_panel->m_listCtrl->GetSize().x - 2 -
               wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_panel->m_listCtrl);
    }

    // Moves the main splitter's sash and lets the windows settle.
    void SetSash(int position)
    {
        m_outer->SetSashPosition(position);
        EXPECT_TRUE(PumpUntil([&] { return m_sub->GetSize().x <= position; }))
            << "the sub panel to fit left of the sash at " << position;
        EXPECT_TRUE(PumpUntilSettled()) << "the panels to be laid out for the sash at " << position;
    }

    // Drags the outer sash with the pointer, in small steps as a hand would, to the position.
    void DragSash(int position)
    {
        const int from = m_outer->GetSashPosition();
        const int middle = m_outer->GetSashSize() / 2;
        const int y = m_outer->GetClientSize().y / 2;
        ASSERT_TRUE(MovePointer(m_outer->ClientToScreen(wxPoint(from + middle, y))));
        const int steps = 8;
        std::vector<wxPoint> path;
        for (int step = 1; step <= steps; ++step)
            path.push_back(m_outer->ClientToScreen(wxPoint(from + (position - from) * step / steps + middle, y)));
        DragThrough(m_outer, path);
        EXPECT_TRUE(PumpUntil([&] { return m_outer->GetSashPosition() == position; }))
            << "the dragged sash to rest at " << position;
        EXPECT_TRUE(PumpUntil([&] { return m_sub->GetSize().x <= position; }))
            << "the sub panel to fit left of the sash at " << position;
        EXPECT_TRUE(PumpUntilSettled()) << "the panels to be laid out for the sash at " << position;
    }

    std::vector<bool> NavigationShown() const
    {
        std::vector<bool> shown;
        for (int i = 0; i < 7; ++i)
            shown.push_back(Button(BUTTONS[i].id)->IsShown());
        return shown;
    }

    quorvtest::ScopedTempDir m_home;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvSplitter* m_outer = nullptr;
    quorvSplitter* m_inner = nullptr;
    quorvSplitter* m_devices = nullptr;
    quorvSubPanel* m_sub = nullptr;
    quorvSubPanel* m_details = nullptr;
    quorvSubPanel* m_devicesSub = nullptr;
    quorvMessageListPanel* m_panel = nullptr;
};
} // namespace

// The panel as created: class, window, list, header tools with their tool tips and images in
// the header's sizers, the limit icon hidden, the toggles, the rate label and the columns.
TEST_F(MessageListTest, AsBuilt)
{
    const int32_t prefsReferences = GetPreferences()->GetRefCount();
    CreatePanel();
    EXPECT_EQ(GetPreferences()->GetRefCount(), prefsReferences + 1);

    EXPECT_STREQ(m_panel->GetClassInfo()->GetClassName(), L"quorvMessageListPanel");
    EXPECT_STREQ(m_panel->GetClassInfo()->GetBaseClassName1(), L"wxPanel");
    wxObject* made = wxCreateDynamicObject("quorvMessageListPanel");
    ASSERT_NE(made, nullptr);
    auto* madePanel = wxDynamicCast(made, quorvMessageListPanel);
    ASSERT_NE(madePanel, nullptr);
    EXPECT_EQ(madePanel->GetLock(), nullptr);
    EXPECT_EQ(madePanel->m_listCtrl, nullptr);
    delete made;

    EXPECT_EQ(m_panel->GetId(), ID_MESSAGE_LIST_PANEL);
    EXPECT_EQ(m_panel->GetName(), "panel");
    EXPECT_EQ(m_panel->GetParent(), m_sub);
    EXPECT_EQ(m_panel->GetLock(), &m_lock);
    EXPECT_EQ(m_panel->GetForegroundColour(), *wxWHITE);
    EXPECT_EQ(m_panel->GetBackgroundColour(), wxColour(0, 105, 180));
    EXPECT_TRUE(IsArial(m_panel->GetFont(), 8, wxFONTSTYLE_NORMAL));
    EXPECT_EQ(m_panel->m_selectedRow, -1);
    EXPECT_EQ(m_panel->m_releasedRows, 0);
    EXPECT_EQ(m_panel->m_nextMessageNumber, 0u);
    EXPECT_EQ(m_panel->m_memoryCheckCounter, 10);
    EXPECT_EQ(m_panel->m_memoryUsage, 0);
    EXPECT_FALSE(m_panel->m_updating);

    quorvMessageListCtrl* list = m_panel->m_listCtrl;
    EXPECT_EQ(list->GetId(), ID_MESSAGE_LIST_CTRL);
    EXPECT_EQ(list->GetName(), "listCtrl");
    const long style = list->GetWindowStyleFlag();
    for (long flag : {long(wxLC_REPORT), long(wxLC_VIRTUAL), long(wxLC_SINGLE_SEL), long(wxBORDER_SIMPLE)})
        EXPECT_TRUE(style & flag) << flag;
    EXPECT_EQ(list->GetBackgroundColour(), wxColour(237, 237, 237));
    EXPECT_EQ(list->GetItemCount(), 0);
    // A 10-pixel band of the panel's blue around the list.
    EXPECT_EQ(list->GetPosition(), wxPoint(10, 10));

    // The limit icon alone in the first tool sizer, hidden; then the navigation buttons, the
    // toggles, slower, the label, faster and colourization in the third.
    ASSERT_NE(m_panel->m_limitIcon, nullptr);
    EXPECT_EQ(m_panel->m_limitIcon->GetParent(), m_sub->m_headerPanel);
    EXPECT_EQ(m_panel->m_limitIcon->GetId(), wxID_STATIC);
    EXPECT_FALSE(m_panel->m_limitIcon->IsShown());
    EXPECT_TRUE(SameImage(m_panel->m_limitIcon->GetBitmap(), 9));
    ASSERT_EQ(m_sub->m_toolSizer1->GetItemCount(), 1u);
    EXPECT_EQ(m_sub->m_toolSizer1->GetItem(size_t(0))->GetWindow(), m_panel->m_limitIcon);
    EXPECT_EQ(m_sub->m_toolSizer2->GetItemCount(), 0u);
    std::vector<int> order;
    for (wxSizerItem* item : m_sub->m_toolSizer3->GetChildren())
        order.push_back(item->GetWindow() ? item->GetWindow()->GetId() : 0);
    EXPECT_EQ(order, (std::vector<int>{13101, 13102, 13103, 13104, 13105, 13106, 13107, 13120, 13121, 13122,
                                       wxID_STATIC, 13123, 13124}));
    EXPECT_EQ(m_sub->m_toolSizer3->GetItem(10)->GetWindow(), m_panel->m_updateRateLabel);

    const quorvBitmapButton* const members[] = {
        m_panel->m_previousSameTypeButton, m_panel->m_nextAnnounceButton, m_panel->m_nextSyncButton,
        m_panel->m_nextFollowUpButton,     m_panel->m_nextRequestButton,  m_panel->m_nextResponseButton,
        m_panel->m_nextSameTypeButton,     m_panel->m_autoScrollButton,   m_panel->m_autoJumpButton,
        m_panel->m_slowerRateButton,       m_panel->m_fasterRateButton,   m_panel->m_colourizationButton,
    };
    for (size_t i = 0; i < std::size(BUTTONS); ++i)
    {
        const ButtonCase& b = BUTTONS[i];
        SCOPED_TRACE(b.name);
        quorvBitmapButton* button = Button(b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button, members[i]);
        EXPECT_EQ(button->GetParent(), m_sub->m_headerPanel);
        EXPECT_EQ(button->GetName(), "staticBitmap");
        EXPECT_EQ(button->GetToolTipText(), b.toolTip);
        EXPECT_TRUE(SameImage(button->m_normalBitmap, b.large[0]));
        EXPECT_TRUE(SameImage(button->m_hoverBitmap, b.large[1]));
        EXPECT_TRUE(SameImage(button->m_pressedBitmap, b.large[2]));
        auto* toggle = dynamic_cast<quorvBitmapToggleButton*>(button);
        EXPECT_EQ(toggle != nullptr, b.large[3] >= 0);
        if (toggle)
        {
            EXPECT_TRUE(SameImage(toggle->m_toggledBitmap, b.large[3]));
            EXPECT_EQ(toggle->m_value, b.id == ID_AUTO_SCROLL);
            EXPECT_TRUE(SameImage(toggle->GetBitmap(), toggle->m_value ? b.large[3] : b.large[0]));
        }
        else
            EXPECT_TRUE(SameImage(button->GetBitmap(), b.large[0]));
    }

    EXPECT_EQ(m_panel->m_updateRateLabel->GetLabel(), "200 ms  ");
    EXPECT_EQ(m_panel->m_updateRateLabel->GetId(), wxID_STATIC);
    EXPECT_EQ(m_panel->m_updateRateLabel->GetName(), "staticText");
    EXPECT_TRUE(IsArial(m_panel->m_updateRateLabel->GetFont(), 8, wxFONTSTYLE_ITALIC));

    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"No.", "Interface", "Time", "Msg. Type", "Version", "SdoId/Dom.",
                                        "Seq. ID", "Source", "Destination", "Device"}));
    for (int p = 0; p < QUORV_MESSAGE_COLUMN_COUNT; ++p)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_FORMAT);
        list->GetColumn(p, item);
        const bool centred = p == 0 || p == 4 || p == 5 || p == 6;
        EXPECT_EQ(item.GetAlign(), centred ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT) << p;
    }
    // The list is narrower than the minimums together: every column at its minimum.
    EXPECT_EQ(Widths(), (std::vector<int>{45, 95, 115, 70, 55, 70, 55, 90, 90, 140}));
}

// The list is virtual: a million rows cost the control nothing of its own; it asks the row store
// for the texts of the rows it draws, by the column index at each position.
TEST_F(MessageListTest, HoldsAMillionRows)
{
    CreatePanel({1, 3, 9});
    constexpr size_t ROWS = 1000000;
    quorvtest::PtpFrame frame;
    frame.Ethernet(0x0800).Ipv4().Udp(319);
    frame.PtpHeader(0x00, 0x1234, 0x02, 0).Timestamp().EndPtp();
    frame.EndUdp();
    auto makeMessage = [&](uint64_t number)
    {
        quorvLocker locker(&m_lock);
        auto* message = new quorvMsg(&m_lock, number, nullptr, nullptr, m_panel->m_memoryManager,
                                     frame.Data().data(), uint32_t(frame.Size()), quorvCaptureTime{1700000000, 0});
        EXPECT_EQ(message->Dissect(), 1);
        return message;
    };
    // Every row but the last shows the first message; each row holds a reference of its own.
    quorvMsg* first = makeMessage(1);
    quorvMsg* newest = makeMessage(ROWS);
    const wxStopWatch watch;
    quorvMessageRow row;
    row.m_columns = uint16_t((1u << QUORV_MESSAGE_COLUMN_COUNT) - 1);
    row.m_deviceName = m_panel->m_rowStore.NameIndex("Device");
    row.m_type = 0;
    row.m_message = first;
    auto& rows = m_panel->m_rowStore.m_rows;
    {
        quorvLocker locker(&m_lock);
        for (size_t i = 0; i + 1 < ROWS; ++i)
        {
            first->AddRef();
            rows.push_back(row);
        }
        first->Release();
        row.m_message = newest;
        row.m_colour = 0x0000FF;
        rows.push_back(row);
    }
    m_panel->m_listCtrl->SetItemCount(long(ROWS));
    m_panel->m_listCtrl->EnsureVisible(long(ROWS - 1));
    m_panel->m_listCtrl->Refresh();
    ASSERT_TRUE(PumpUntilSettled(30000)) << "the million rows to be laid out and painted";
    const long elapsed = watch.Time();
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), long(ROWS));
    EXPECT_EQ(m_panel->m_listCtrl->GetItemText(long(ROWS - 1), 0), "1000000");
    EXPECT_EQ(m_panel->m_listCtrl->GetItemText(0, 0), "1");
    // No capture interface: an empty cell.
    EXPECT_EQ(m_panel->m_listCtrl->GetItemText(0, 1), "");
    EXPECT_EQ(m_panel->m_listCtrl->GetItemText(0, 2), "Sync");
    EXPECT_EQ(m_panel->m_listCtrl->GetItemText(0, 3), "Device");
    EXPECT_EQ(m_panel->m_listCtrl->GetItemBackgroundColour(long(ROWS - 1)), wxColour(255, 0, 0));
    std::cout << "[ info     ] " << ROWS << " rows stored and shown in " << elapsed << " ms\n";
    m_panel->Clear();
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), 0);
    EXPECT_TRUE(rows.empty());
}

// Real clicks on the rate buttons: the stored rate steps and the label shows it in eight
// characters, also when the rate stays at an end.
TEST_F(MessageListTest, RateButtonsClicked)
{
    CreatePanel();
    Click(m_panel->m_fasterRateButton);
    EXPECT_EQ(Rate(), 200);
    EXPECT_EQ(m_panel->m_updateRateLabel->GetLabel(), "200 ms  ");
    Click(m_panel->m_slowerRateButton);
    EXPECT_EQ(Rate(), 300);
    EXPECT_EQ(m_panel->m_updateRateLabel->GetLabel(), "300 ms  ");
    EXPECT_EQ(m_panel->m_updateRateLabel->GetLabel().length(), 8u);
    // The label is rewritten even when the rate stays.
    {
        quorvLocker locker(&m_lock);
        GetPreferences()->GetLayout()->m_updateRate = 5000;
    }
    m_panel->m_updateRateLabel->SetLabel("x");
    Click(m_panel->m_slowerRateButton);
    EXPECT_EQ(Rate(), 5000);
    EXPECT_EQ(m_panel->m_updateRateLabel->GetLabel(), "5000 ms ");
    Click(m_panel->m_fasterRateButton);
    EXPECT_EQ(Rate(), 4000);
    // The button's own release handling ran after the panel's: not left pressed.
    EXPECT_FALSE(m_panel->m_fasterRateButton->m_pressed);
    ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
}

// A rate in "layout.tvx" that is not one of the steps reads as 200, so that both rate buttons
// work from there.
TEST_F(MessageListTest, StoredRateOffTheStepsReadsAs200)
{
    const wxString path = GetPreferences()->GetLayout()->m_path;
    ReleasePreferences();
    {
        std::ofstream out(path.ToStdString(), std::ios::trunc);
        out << "\n\n\n\n\n\n\n250\n";
    }
    CreatePreferences(&m_lock);
    // The layout reader already takes it as 200; the panel would too.
    EXPECT_EQ(Rate(), 200);
    CreatePanel();
    EXPECT_EQ(m_panel->m_updateRateLabel->GetLabel(), "200 ms  ");
    EXPECT_EQ(Rate(), 200);
    Click(m_panel->m_slowerRateButton);
    EXPECT_EQ(Rate(), 300);
    ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
}

// Real clicks on the toggles keep at most one on; a real wheel turn over the list switches both
// off.
TEST_F(MessageListTest, TogglesAndWheel)
{
    CreatePanel();
    quorvBitmapToggleButton* scroll = m_panel->m_autoScrollButton;
    quorvBitmapToggleButton* jump = m_panel->m_autoJumpButton;
    struct Step
    {
        const char* what;
        quorvBitmapToggleButton* clicked;
        bool scrollOn;
        bool jumpOn;
    };
    const Step steps[] = {
        {"jump clicked while scroll is on", jump, false, true},
        {"jump clicked while it is on", jump, false, false},
        {"scroll clicked", scroll, true, false},
        {"scroll clicked while it is on", scroll, false, false},
        {"jump clicked", jump, false, true},
        {"scroll clicked while jump is on", scroll, true, false},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        Click(s.clicked);
        EXPECT_EQ(scroll->m_value, s.scrollOn);
        EXPECT_EQ(jump->m_value, s.jumpOn);
    }

    for (bool jumpOn : {false, true})
    {
        SCOPED_TRACE(jumpOn ? "jump on" : "scroll on");
        scroll->SetValue(!jumpOn);
        jump->SetValue(jumpOn);
        const wxRect r = m_panel->m_listCtrl->GetScreenRect();
        ASSERT_TRUE(MovePointer(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        // A real wheel turn down: X button 5 through XTest.
        EXPECT_EQ(wxExecute("xdotool click 5", wxEXEC_SYNC | wxEXEC_NODISABLE), 0);
        EXPECT_TRUE(PumpUntil([&] { return !scroll->m_value && !jump->m_value; }));
        // Both show their normal image once a hover left from the clicks has timed out.
        EXPECT_TRUE(PumpUntil([&] { return SameImage(scroll->GetBitmap(), 146); }));
        EXPECT_TRUE(PumpUntil([&] { return SameImage(jump->GetBitmap(), 118); }));
    }
    ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
}

// The navigation buttons go one by one as the main splitter's sash moves left; with the device
// side hidden the panel's own width counts (the unsplit splitter's sash reads 0).
TEST_F(MessageListTest, NavigationButtonsByWidth)
{
    CreatePanel();
    // The widths at which the buttons leave are those of the compact look, in which a header
    // with the buttons shown fits them.
    m_sub->SetCompactLayout(true);
    struct Case
    {
        int sash;
        std::vector<bool> shown; // 13101 .. 13107
    };
    const Case cases[] = {
        {449, {false, false, false, false, false, false, false}},
        {450, {false, false, false, false, false, false, true}},
        {525, {true, true, true, false, false, false, true}},
        {599, {true, true, true, true, true, false, true}},
        {600, {true, true, true, true, true, true, true}},
        {475, {true, false, false, false, false, false, true}},
        {449, {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sash);
        SetSash(c.sash);
        ASSERT_EQ(m_outer->GetSashPosition(), c.sash);
        EXPECT_EQ(NavigationShown(), c.shown);
        // The tools stay at every width.
        for (wxWindow* tool : std::initializer_list<wxWindow*>{
                 m_panel->m_autoScrollButton, m_panel->m_autoJumpButton, m_panel->m_slowerRateButton,
                 m_panel->m_updateRateLabel, m_panel->m_fasterRateButton, m_panel->m_colourizationButton})
            EXPECT_TRUE(tool->IsShown());
    }

    // The normal look's larger images leave less room: the buttons go further, in the same order,
    // so that the header shows whole at every width, down to the least one at which the main
    // window's sash stops (the title keeps room for the largest row count). That one is read last:
    // the header's labels are measured in the new font only once GTK has laid them out.
    m_sub->SetCompactLayout(false);
    for (int sash : {800, 600, 599, 525, 0})
    {
        if (sash == 0)
            sash = m_sub->GetMinSize().x;
        SCOPED_TRACE(testing::Message() << "normal look at " << sash);
        SetSash(sash);
        std::vector<bool> shown = NavigationShown();
        // Leaving from the response button's end: what is shown is a run from the first button,
        // and the next-same-type button goes last.
        const auto firstHidden = std::find(shown.begin(), shown.end() - 1, false);
        EXPECT_TRUE(std::find(firstHidden, shown.end() - 1, true) == shown.end() - 1);
        EXPECT_TRUE(shown.back() || firstHidden == shown.begin());
        EXPECT_LE(m_sub->m_headerSizer->CalcMin().x, sash);
    }
    m_sub->SetCompactLayout(true);

    // The same with the real pointer: the sash dragged across the four widths that change the
    // buttons.
    for (const Case& c : {cases[3], cases[4], cases[1], cases[0]})
    {
        SCOPED_TRACE(testing::Message() << "dragged to " << c.sash);
        DragSash(c.sash);
        ASSERT_EQ(m_outer->GetSashPosition(), c.sash);
        EXPECT_EQ(NavigationShown(), c.shown);
    }

    // The device side hidden: the messages splitter alone fills the outer splitter.
    m_frame->SetSize(1220, 700);
    m_outer->RemovePane(m_devices);
    ASSERT_FALSE(m_outer->IsSplit());
    EXPECT_TRUE(PumpUntil([&] { return m_panel->GetSize().x >= 1150; })) << "the panel to widen to the whole frame";
    EXPECT_TRUE(PumpUntilSettled()) << "the widened panel to be laid out";
    EXPECT_EQ(NavigationShown(), std::vector<bool>(7, true));
}

// Showing and hiding columns at their positions; the widths fill the list.
TEST_F(MessageListTest, ShowAndHideColumns)
{
    {
        SCOPED_TRACE("Device shown");
        CreatePanel({1, 2, 3});
        ASSERT_EQ(Titles(), (std::vector<std::string>{"No.", "Interface", "Time", "Msg. Type"}));
        std::vector<int> before = Widths();
        EXPECT_EQ(std::accumulate(before.begin(), before.end(), 0), Available());
        m_panel->ShowColumn(9, true);
        EXPECT_EQ(Titles(), (std::vector<std::string>{"No.", "Interface", "Time", "Msg. Type", "Device"}));
        const std::vector<int> after = Widths();
        EXPECT_EQ(after[4], 140);
        const int minimums[] = {45, 95, 115, 70};
        for (int p = 0; p < 4; ++p)
        {
            EXPECT_GE(after[p], minimums[p]) << p;
            EXPECT_LE(after[p], before[p]) << p;
        }
        quorvLocker locker(&m_lock);
        EXPECT_TRUE(GetPreferences()->GetLayout()->m_messageColumns[9]);
    }
    m_panel->Destroy();
    m_sub->m_content = nullptr;
    ASSERT_TRUE(PumpUntilSettled()) << "the panel's destruction to be handled";
    {
        SCOPED_TRACE("SdoId/Dom. hidden");
        CreatePanel({1, 2, 5});
        ASSERT_EQ(Titles(), (std::vector<std::string>{"No.", "Interface", "Time", "SdoId/Dom."}));
        m_panel->HideColumn(0);
        EXPECT_EQ(Titles().size(), 4u);
        m_panel->HideColumn(5);
        EXPECT_EQ(Titles(), (std::vector<std::string>{"No.", "Interface", "Time"}));
        const std::vector<int> widths = Widths();
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), Available());
        quorvLocker locker(&m_lock);
        EXPECT_FALSE(GetPreferences()->GetLayout()->m_messageColumns[5]);
    }
}

// A real drag of a column border in the header, 30 pixels to the left: the dragged column keeps
// its new width and the other three share the freed space.
TEST_F(MessageListTest, ColumnBorderDragged)
{
    CreatePanel({1, 2, 3});
    const std::vector<int> before = Widths();
    ASSERT_EQ(std::accumulate(before.begin(), before.end(), 0), Available());
    // The generic list's header is its shorter child, above the rows.
    wxWindow* header = nullptr;
    for (wxWindow* child : m_panel->m_listCtrl->GetChildren())
        if (child->IsShown() && (!header || child->GetSize().y < header->GetSize().y))
            header = child;
    ASSERT_NE(header, nullptr);
    ASSERT_LT(header->GetSize().y, 40);
    const wxRect h = header->GetScreenRect();
    const wxPoint border(h.x + before[0] + before[1], h.y + std::min(8, h.height / 2));
    ASSERT_TRUE(MovePointer(border));
    std::vector<wxPoint> path;
    for (int step = 1; step <= 6; ++step)
        path.push_back(border - wxPoint(5 * step, 0));
    DragThrough(header, path);
    ASSERT_TRUE(PumpUntil([&] { return Widths()[1] != before[1]; })) << "the dragged column's width to change";
    ASSERT_TRUE(PumpUntilSettled()) << "the other columns to share the freed space";
    const std::vector<int> after = Widths();
    EXPECT_EQ(after[1], before[1] - 30);
    EXPECT_EQ(after[0], before[0] + 10);
    EXPECT_EQ(after[2], before[2] + 10);
    EXPECT_EQ(after[3], before[3] + 10);
    ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
}

// The compact look: 24-pixel images in every state, Arial 7 for the panel, the list and the
// upright rate label; a second call leaves the same; back to normal restores the large set.
TEST_F(MessageListTest, CompactLook)
{
    CreatePanel();
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        m_sub->SetCompactLayout(true);
        EXPECT_TRUE(m_panel->m_smallFont);
        EXPECT_TRUE(IsArial(m_panel->GetFont(), 7, wxFONTSTYLE_NORMAL));
        EXPECT_TRUE(IsArial(m_panel->m_listCtrl->GetFont(), 7, wxFONTSTYLE_NORMAL));
        EXPECT_TRUE(IsArial(m_panel->m_updateRateLabel->GetFont(), 7, wxFONTSTYLE_NORMAL));
        for (const ButtonCase& b : BUTTONS)
        {
            SCOPED_TRACE(b.name);
            quorvBitmapButton* button = Button(b.id);
            EXPECT_TRUE(SameImage(button->m_normalBitmap, b.small[0]));
            EXPECT_TRUE(SameImage(button->m_hoverBitmap, b.small[1]));
            EXPECT_TRUE(SameImage(button->m_pressedBitmap, b.small[2]));
            if (auto* toggle = dynamic_cast<quorvBitmapToggleButton*>(button))
            {
                EXPECT_TRUE(SameImage(toggle->m_toggledBitmap, b.small[3]));
            }
            const bool on = b.id == ID_AUTO_SCROLL;
            EXPECT_TRUE(SameImage(button->GetBitmap(), on ? b.small[3] : b.small[0]));
        }
        EXPECT_TRUE(SameImage(m_panel->m_limitIcon->GetBitmap(), 9));
    }
    m_sub->SetCompactLayout(false);
    EXPECT_TRUE(IsArial(m_panel->GetFont(), 8, wxFONTSTYLE_NORMAL));
    EXPECT_TRUE(IsArial(m_panel->m_updateRateLabel->GetFont(), 8, wxFONTSTYLE_NORMAL));
    for (const ButtonCase& b : BUTTONS)
        EXPECT_TRUE(SameImage(Button(b.id)->m_normalBitmap, b.large[0])) << b.name;
}

// Detached by a real click: Show records where the frame is. Maximised (needs a window manager):
// Show records nothing, StoreLayout records the maximised frame and the hidden flag.
TEST_F(MessageListTest, DetachedFrameRecorded)
{
    CreatePanel();
    auto layoutRect = [&]
    {
        quorvLocker locker(&m_lock);
        const int32_t* r = GetPreferences()->GetLayout()->m_panelRect[QUORV_PANEL_MESSAGES];
        return wxRect(r[0], r[1], r[2], r[3]);
    };
    auto hiddenFlag = [&]
    {
        quorvLocker locker(&m_lock);
        return GetPreferences()->GetLayout()->m_panelHidden[QUORV_PANEL_MESSAGES];
    };
    // Embedded, nothing is recorded.
    const wxRect never = layoutRect();
    m_panel->Show(true);
    m_panel->StoreLayout();
    EXPECT_EQ(layoutRect(), never);
    EXPECT_FALSE(hiddenFlag());

    Click(m_sub->m_detachButton);
    quorvExtensionFrame* frame = m_sub->m_extensionFrame;
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    frame->SetSize(200, 150, 900, 500);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == wxSize(900, 500); })) << "the frame to take its size";
    ASSERT_TRUE(PumpUntilSettled()) << "the frame's new place and size to be handled";
    const wxRect placed(frame->GetPosition(), frame->GetSize());
    // Embedding by a real click shows the panel while its frame is still on screen.
    Click(m_sub->m_embedButton);
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsShown(); }));
    EXPECT_EQ(layoutRect(), placed);
    EXPECT_EQ(
        wxRect(m_sub->m_frameRect[0], m_sub->m_frameRect[1], m_sub->m_frameRect[2], m_sub->m_frameRect[3]),
        placed);
    Click(m_sub->m_detachButton);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); })) << "the panel's frame to show again";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown frame to be laid out";

    quorvtest::WindowManager manager;
    if (!manager.Running())
    {
        ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
        GTEST_SKIP() << "no window manager (openbox) available";
    }
    frame->Maximize();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized() && frame->GetSize() != wxSize(900, 500); }))
        << "the frame to be maximized";
    ASSERT_TRUE(PumpUntilSettled()) << "the maximized frame to be laid out";
    m_panel->Show(true);
    EXPECT_EQ(layoutRect(), placed);
    m_panel->StoreLayout();
    EXPECT_EQ(layoutRect(), wxRect(frame->GetPosition(), frame->GetSize()));
    EXPECT_NE(layoutRect(), placed);
    EXPECT_FALSE(hiddenFlag());

    // Hidden by its own button: the hidden flag.
    Click(m_sub->m_hideButton);
    ASSERT_TRUE(PumpUntil([&] { return !m_sub->IsShown(); }));
    m_panel->StoreLayout();
    EXPECT_TRUE(hiddenFlag());
    ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
}

// The panel's own destruction with its sub panel still there stores the layout; the sub panel's
// destruction (which drops the frame first) stores nothing and touches nothing that is gone.
TEST_F(MessageListTest, DestroyedWithItsSubPanel)
{
    CreatePanel();
    m_sub->SetEmbedded(false);
    ASSERT_TRUE(
        PumpUntil([&] { return m_sub->m_extensionFrame && m_sub->m_extensionFrame->IsShownOnScreen(); }))
        << "the panel's frame to show on screen";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown frame to be placed";
    const wxRect placed(m_sub->m_extensionFrame->GetPosition(), m_sub->m_extensionFrame->GetSize());
    m_panel->Destroy();
    m_panel = nullptr;
    // The main window forgets its content panel the same way before the sub panel goes on.
    m_sub->m_content = nullptr;
    {
        quorvLocker locker(&m_lock);
        const int32_t* r = GetPreferences()->GetLayout()->m_panelRect[QUORV_PANEL_MESSAGES];
        EXPECT_EQ(wxRect(r[0], r[1], r[2], r[3]), placed);
    }
    m_sub->SetEmbedded(true);
    // Now the sub panel with a fresh panel goes as the main window lets it go.
    CreatePanel();
    m_sub->SetEmbedded(false);
    ASSERT_TRUE(
        PumpUntil([&] { return m_sub->m_extensionFrame && m_sub->m_extensionFrame->IsShownOnScreen(); }))
        << "the panel's frame to show on screen";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown frame to be placed";
    m_inner->RemovePane(m_sub);
    m_inner->Slot(0) = nullptr;
    m_sub->Destroy();
    m_sub = nullptr;
    m_panel = nullptr;
    EXPECT_TRUE(PumpUntil([] { return CountExtensionFrames() == 0; })) << "the panel's frame to be deleted";
    EXPECT_TRUE(PumpUntilSettled()) << "the destruction's events to be handled";
}

// A capture file read into the panel as the store, the capture stopped, then the panel destroyed
// by the toolkit with its window: every message goes once (the sanitizers watch).
TEST_F(MessageListTest, DestroyedAfterAFileCapture)
{
    ReleasePreferences();
    PcapSetApi(&NO_INTERFACE_API);
    ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_NO_INTERFACE);
    CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
    CreatePanel();
    auto* devices = new quorvDevList(&m_lock);
    ASSERT_EQ(PcapOpenCaptureFile(wxString(CAPTURE), m_panel, devices), QUORV_RESULT_SUCCESS);
    EXPECT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000));
    PcapStopCapture();
    EXPECT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }, 3000));
    {
        quorvLocker locker(&m_lock);
        EXPECT_GT(m_panel->quorvMsgList::GetSize(), 0u);
    }
    wxFrame* frame = m_frame;
    m_frame->Destroy();
    m_frame = nullptr;
    m_panel = nullptr;
    EXPECT_TRUE(PumpUntil([frame] { return !wxTopLevelWindows.Find(frame); })) << "the frame to be deleted";
    devices->Clear();
    devices->Release();
    ReleasePreferences();
    PcapTerminate();
    PcapSetApi(nullptr);
}

// Pictures of the header for a human eye: normal, compact, and at three sash positions; each
// shows the images of the buttons that should be there, undimmed, and not the hidden ones.
TEST_F(MessageListTest, HeaderScreenshots)
{
    CreatePanel();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(MovePointer(wxPoint(5, 5)));

    auto shoot = [&](const wxString& name, bool compact)
    {
        m_sub->Refresh();
        m_sub->Update();
        ASSERT_TRUE(PumpUntilSettled()) << "the sub panel to be painted";
        const wxRect r = m_sub->m_headerPanel->GetScreenRect();
        const wxString path = folder + "/" + name;
        const wxImage image = quorvtest::ShootScreen(r, path);
        ASSERT_TRUE(image.IsOk()) << path;
        for (const ButtonCase& b : BUTTONS)
        {
            quorvBitmapButton* button = Button(b.id);
            if (!button->IsShown())
                continue;
            const bool on = b.id == ID_AUTO_SCROLL;
            const int* set = compact ? b.small : b.large;
            EXPECT_TRUE(quorvtest::ShotShowsImage(image, r, button, on ? set[3] : set[0]))
                << name << ": " << b.name;
        }
    };
    shoot("messages_header_normal.png", false);
    m_sub->SetCompactLayout(true);
    shoot("messages_header_compact.png", true);
    m_sub->SetCompactLayout(false);
    for (int sash : {449, 525, 600})
    {
        SetSash(sash);
        shoot(wxString::Format("messages_header_%d.png", sash), false);
    }
}
