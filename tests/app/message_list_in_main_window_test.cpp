// The message list in the main window as a user meets it: driven from the keyboard after a click
// on a row (real X key events move the selection and the view, and the details follow); its
// columns at the first display, after a restart with a narrow message side, after a border drag
// and after the window was made as small as it goes and maximised again; and the newest row in
// full view after a load that follows it.
#include "app/app_ids.h"
#include "app/main_frame.h"
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "details/message_details_panel.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "messages/list_layout.h"
#include "messages/message_list_panel.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::InputReleaseCount;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;

namespace
{
int NoDevices(pcap_if_t** devices, char*)
{
    *devices = nullptr;
    return 0;
}
const quorvPcapApi NO_INTERFACE_API = {
    NoDevices,    pcap_freealldevs, pcap_create,   pcap_set_promisc, pcap_set_timeout, pcap_activate,
    pcap_compile, pcap_setfilter,   pcap_freecode, pcap_geterr,      pcap_breakloop,   pcap_close,
};

// A key and the row it must select, from the row selected before, the rows a page shows and the
// row count.
struct KeyCase
{
    const char* name;
    int key;
    std::function<bool(long before, long selected, long page, long count)> lands;
};

const KeyCase KEYS[] = {
    {"Down", WXK_DOWN, [](long before, long selected, long, long) { return selected == before + 1; }},
    {"Up", WXK_UP, [](long before, long selected, long, long) { return selected == before - 1; }},
    // A page down or up moves by about a page, never more.
    {"Page Down", WXK_PAGEDOWN,
     [](long before, long selected, long page, long) { return selected > before + page / 2 && selected <= before + page; }},
    {"Page Up", WXK_PAGEUP,
     [](long before, long selected, long page, long) { return selected < before - page / 2 && selected >= before - page; }},
    {"End", WXK_END, [](long, long selected, long, long count) { return selected == count - 1; }},
    {"Home", WXK_HOME, [](long, long selected, long, long) { return selected == 0; }},
    {"Down from the top", WXK_DOWN, [](long before, long selected, long, long) { return selected == before + 1; }},
};

class MessageListWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { PcapSetApi(&NO_INTERFACE_API); }
    void TearDown() override
    {
        quorvtest::CloseMainFrame(m_frame);
        PcapSetApi(nullptr);
    }

    quorvMessageListPanel* Open(const char* capture, long rows)
    {
        m_frame = quorvtest::OpenMainFrame(wxString::FromUTF8(QUORV_CAPTURES) + "/" + capture);
        quorvMessageListPanel* panel = m_frame->m_messageListPanel;
        EXPECT_TRUE(PumpUntil([&] { return panel->m_listCtrl->GetItemCount() == rows; }, 15000))
            << "rows listed: " << panel->m_listCtrl->GetItemCount();
        return panel;
    }

    // Clicks the middle of a row on screen and waits until the details show its message.
    void ClickRow(quorvMessageListPanel* panel, long row)
    {
        panel->m_listCtrl->EnsureVisible(row);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                const long top = panel->m_listCtrl->GetTopItem();
                return top <= row && row < top + panel->m_listCtrl->GetCountPerPage();
            }))
            << "row " << row << " in view";
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the scrolled list to be laid out";
        wxRect rect;
        ASSERT_TRUE(panel->m_listCtrl->GetItemRect(row, rect));
        ASSERT_TRUE(quorvtest::MovePointer(
            panel->m_listCtrl->ClientToScreen(wxPoint(rect.x + 40, rect.y + rect.height / 2))));
        wxUIActionSimulator().MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return panel->m_selectedRow == row; }))
            << "the clicked row " << row << " was not selected: " << panel->m_selectedRow;
        ExpectDetailsFollow(panel);
    }

    void ExpectDetailsFollow(quorvMessageListPanel* panel)
    {
        quorvMsg* message = panel->m_rowStore.m_rows[size_t(panel->m_selectedRow)].m_message;
        EXPECT_TRUE(PumpUntil([&] { return m_frame->m_selectedMessage == message; }))
            << "the main window was not told of row " << panel->m_selectedRow;
        EXPECT_TRUE(PumpUntil([&] { return m_frame->m_detailsPanel->m_message == message; }))
            << "the details do not show row " << panel->m_selectedRow;
    }

    // Presses each key of the table in turn and checks the selection, the view and the details.
    void PressKeys(quorvMessageListPanel* panel)
    {
        const long count = panel->m_listCtrl->GetItemCount();
        const long page = panel->m_listCtrl->GetCountPerPage();
        ASSERT_GT(count, 3 * page) << "the capture fills too few pages";
        wxUIActionSimulator sim;
        for (const KeyCase& key : KEYS)
        {
            SCOPED_TRACE(key.name);
            const long before = panel->m_selectedRow;
            const int releases = InputReleaseCount();
            sim.Char(key.key);
            EXPECT_TRUE(PumpUntil([&] { return panel->m_selectedRow != before; }))
                << "the selection stayed on row " << before;
            EXPECT_TRUE(PumpUntilInputHandled(releases, 1, quorvtest::kMainWindowSettleMs)) << "the key to be handled";
            const long selected = panel->m_selectedRow;
            EXPECT_TRUE(key.lands(before, selected, page, count))
                << "from row " << before << " to " << selected << ", " << page << " rows a page";
            EXPECT_TRUE(panel->m_listCtrl->GetItemState(selected, wxLIST_STATE_SELECTED));
            const long top = panel->m_listCtrl->GetTopItem();
            EXPECT_TRUE(selected >= top && selected < top + page)
                << "row " << selected << " out of view, which shows rows " << top << " to " << top + page - 1;
            ExpectDetailsFollow(panel);
        }
    }

    quorvtest::ScopedTempDir m_temp;
    wxWeakRef<quorvMainFrame> m_frame;
};

class MessageListKeysTest : public MessageListWindowTest
{
};
} // namespace

// The capture's 879 messages, auto scroll off, a row clicked in the middle: every key moves the
// selection and brings it into view, and the details show each message the keys reach.
TEST_F(MessageListKeysTest, KeysMoveSelectionViewAndDetails)
{
    quorvMessageListPanel* panel = Open("j5_g8275_1.pcap", 879);
    panel->m_autoScrollButton->SetValue(false);
    ClickRow(panel, 400);
    PressKeys(panel);
    if (HasFatalFailure())
        return;

    const char* dir = getenv("QUORV_SHOT_DIR");
    if (dir && *dir)
    {
        wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the window to be painted";
        EXPECT_EQ(system(("import -window root " + std::string(dir) + "/message_list_keys.png").c_str()), 0);
    }
}

// With the details panel hidden from the View menu the keys work the same.
TEST_F(MessageListKeysTest, KeysWithTheDetailsHidden)
{
    quorvMessageListPanel* panel = Open("j5_g8275_1.pcap", 879);
    panel->m_autoScrollButton->SetValue(false);
    wxCommandEvent hide(wxEVT_MENU, ID_MENU_DETAILS_SHOW_HIDE);
    hide.SetInt(-1);
    m_frame->ProcessWindowEvent(hide);
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->m_detailsSubPanel->IsShown(); }));
    ClickRow(panel, 300);
    PressKeys(panel);
}

// Auto scroll or auto jump on, as a user following a capture has them: a navigation key hands the
// view over as the wheel does, so the update after it leaves the row the key reached in view.
TEST_F(MessageListKeysTest, KeysStopFollowingTheNewest)
{
    quorvMessageListPanel* panel = Open("j5_g8275_1.pcap", 879);
    for (quorvBitmapToggleButton* toggle : {panel->m_autoScrollButton, panel->m_autoJumpButton})
    {
        SCOPED_TRACE(toggle == panel->m_autoScrollButton ? "auto scroll" : "auto jump");
        panel->m_autoScrollButton->SetValue(false);
        ClickRow(panel, 300);
        toggle->SetValue(true);
        // The update a tick makes once the toggle is on, made here so that the key always comes
        // after it: auto jump selects the newest message of the selected row's type there, and a
        // tick between the toggle and a late key would otherwise decide which row the key leaves.
        panel->UpdateListWhenChanged();
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the toggle's update to be drawn";
        const long from = panel->m_selectedRow;
        ASSERT_GT(from, 0);
        const int releases = InputReleaseCount();
        wxUIActionSimulator().Char(WXK_UP);
        ASSERT_TRUE(PumpUntilInputHandled(releases, 1, quorvtest::kMainWindowSettleMs)) << "the key to be handled";
        EXPECT_EQ(panel->m_selectedRow, from - 1);
        EXPECT_FALSE(panel->m_autoScrollButton->m_value);
        EXPECT_FALSE(panel->m_autoJumpButton->m_value);
        // The update a tick makes after a change of selection.
        panel->UpdateListWhenChanged();
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the update to be drawn";
        EXPECT_EQ(panel->m_selectedRow, from - 1);
        const long top = panel->m_listCtrl->GetTopItem();
        EXPECT_TRUE(from - 1 >= top && from - 1 < top + panel->m_listCtrl->GetCountPerPage())
            << "row " << from - 1 << " out of view, which starts at row " << top;
    }
}


namespace
{
// The screen on which the columns were seen too narrow: a maximised window there has this size.
const wxSize WORK_AREA(1600, 1000);

class MessageListColumnsTest : public MessageListWindowTest
{
protected:
    static std::vector<int> Widths(const wxListCtrl* list)
    {
        std::vector<int> widths;
        for (int p = 0; p < list->GetColumnCount(); ++p)
            widths.push_back(list->GetColumnWidth(p));
        return widths;
    }

    // The list's window of rows, below its header.
    static wxWindow* RowsWindow(wxListCtrl* list)
    {
        wxWindow* rows = nullptr;
        for (wxWindow* child : list->GetChildren())
            if (child->GetPosition().y > 0 && (!rows || child->GetSize().y > rows->GetSize().y))
                rows = child;
        return rows;
    }

    static int Sum(const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); }

    // "No. 45, Interface 95, ...", for the messages.
    static std::string Describe(const quorvMessageListPanel* panel)
    {
        std::string text;
        const std::vector<int> widths = Widths(panel->m_listCtrl);
        for (size_t p = 0; p < widths.size(); ++p)
            text += std::string(p ? ", " : "") + QUORV_MESSAGE_COLUMNS[panel->m_rowStore.m_columnIndexes[p]].title +
                    " " + std::to_string(widths[p]);
        return text + " (list " + std::to_string(panel->m_listCtrl->GetClientSize().x) + " wide)";
    }

    // Every column but `except` (an index) has at least its minimum in the look in force at one
    // moment of a test; the widths go into the test's record (--gtest_output=xml) and, given a
    // name, a screenshot is taken.
    static void ExpectMinimumsAt(const quorvMessageListPanel* panel, const char* when,
                                 const char* shot = nullptr, int except = -1)
    {
        SCOPED_TRACE(when);
        const std::vector<int> widths = Widths(panel->m_listCtrl);
        for (size_t p = 0; p < widths.size(); ++p)
        {
            const int index = panel->m_rowStore.m_columnIndexes[p];
            const quorvMessageColumn& column = QUORV_MESSAGE_COLUMNS[index];
            if (index == except)
                continue;
            EXPECT_GE(widths[p], panel->m_smallFont ? column.smallMinimumWidth : column.minimumWidth)
                << column.title << ": " << Describe(panel);
        }
        ::testing::Test::RecordProperty(when, Describe(panel));
        if (shot)
            Shot(shot);
    }

    // The window maximised in the wide look, as it starts on a fresh home, and laid out.
    void WaitMaximised(quorvMessageListPanel* panel)
    {
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsMaximized() && !panel->m_smallFont; }))
            << "the window maximised in the wide look";
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the maximised window to be laid out";
        EXPECT_LE(m_frame->GetSize().x, WORK_AREA.x);
        EXPECT_GT(m_frame->GetSize().x, WORK_AREA.x - 50);
    }

    static void Shot(const char* name)
    {
        const char* dir = getenv("QUORV_SHOT_DIR");
        if (!dir || !*dir)
            return;
        wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the window to be painted";
        EXPECT_EQ(system(("import -window root " + std::string(dir) + "/" + name).c_str()), 0);
    }

    // Drags the right border of the column at position in the header with the pointer, as a user
    // does, until the column is width pixels wide.
    static void DragBorder(quorvMessageListPanel* panel, int position, int width)
    {
        wxListCtrl* list = panel->m_listCtrl;
        // The header lies above the rows' window, at the top of the list's client area.
        wxWindow* rows = RowsWindow(list);
        ASSERT_TRUE(rows);
        const int header = rows->GetPosition().y;
        ASSERT_GT(header, 0);
        int left = 0;
        for (int p = 0; p < position; ++p)
            left += list->GetColumnWidth(p);
        const int y = std::min(header / 2, 10);
        const wxPoint border = list->ClientToScreen(wxPoint(left + list->GetColumnWidth(position) - 1, y));
        const wxPoint target = list->ClientToScreen(wxPoint(left + width, y));
        ASSERT_TRUE(quorvtest::MovePointer(border));
        wxUIActionSimulator sim;
        const int releases = InputReleaseCount();
        sim.MouseDown();
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            ASSERT_TRUE(quorvtest::MovePointer(border + (target - border) * i / steps));
        sim.MouseUp();
        ASSERT_TRUE(PumpUntilInputHandled(releases, 1, quorvtest::kMainWindowSettleMs)) << "the drag to be handled";
        ASSERT_TRUE(PumpUntil([&] { return list->GetColumnWidth(position) == width; }))
            << "the dragged column is " << list->GetColumnWidth(position) << " wide: " << Describe(panel);
    }
};
} // namespace

// As the program first starts on a fresh home: made at 1024 pixels (the narrow look) and maximised
// by the window manager into the wide look. Every column has its minimum width, whatever the list
// went through on the way, and the list scrolls sideways where they do not fit.
TEST_F(MessageListColumnsTest, FirstDisplay)
{
    quorvtest::WindowManager manager(WORK_AREA);
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    quorvMessageListPanel* panel = Open("j5_g8275_1.pcap", 879);
    WaitMaximised(panel);
    ASSERT_EQ(panel->m_listCtrl->GetColumnCount(), QUORV_MESSAGE_COLUMN_COUNT);
    ExpectMinimumsAt(panel, "first_display", "message_list_first_display.png");
}

// The message side narrowed to about a third (a ratio kept in the layout settings from the last
// run) at a restart: the list is narrower than the columns' minimums, so they keep them and the
// list scrolls sideways.
TEST_F(MessageListColumnsTest, RestartWithANarrowMessageSide)
{
    quorvtest::WindowManager manager(WORK_AREA);
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    quorvMessageListPanel* panel = Open("j5_g8275_1.pcap", 879);
    WaitMaximised(panel);
    {
        quorvPrefsLayout* layout = GetPreferences()->GetLayout();
        quorvLocker locker(layout->GetLock());
        layout->m_mainSashRatio = 0.3585;
    }
    quorvtest::CloseMainFrame(m_frame);
    // The per-user folder is named after the program, here the test binary.
    wxArrayString found;
    wxDir::GetAllFiles(wxString::FromUTF8(m_temp.Path()), &found, "layout.tvx", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    ASSERT_EQ(found.size(), 1u);
    const std::string saved = quorvtest::ReadFile(std::string(found[0].utf8_str()));
    ASSERT_NE(saved.find("0.3585"), std::string::npos) << saved;

    panel = Open("j5_g8275_1.pcap", 879);
    WaitMaximised(panel);
    const int splitter = m_frame->m_mainSplitter->GetSize().x;
    EXPECT_NEAR(m_frame->m_mainSplitter->GetSashPosition(), 0.3585 * splitter, 1.0);
    EXPECT_GT(Sum(Widths(panel->m_listCtrl)), panel->m_listCtrl->GetClientSize().x)
        << "the list does not scroll sideways: " << Describe(panel);
    ExpectMinimumsAt(panel, "restart_at_0.3585", "message_list_narrow_side.png");
}

// A column dragged narrower than its minimum with the pointer, then the window made as small as it
// goes (the narrow look, with its smaller minimums) and maximised again: every other column has
// its minimum back, the dragged one is still there to be seen and grabbed, and the "No." column
// shows the numbers whole.
TEST_F(MessageListColumnsTest, ColumnsAfterShrinkAndMaximise)
{
    quorvtest::WindowManager manager(WORK_AREA);
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    // A window this small leaves GTK's notebooks, scroll bars and the window manager's decorations
    // less room than they ask for, which GTK reports while it still lays them out.
    quorvtest::ToleratedCritical decorations("distribute");
    quorvMessageListPanel* panel = Open("j5_g8275_1.pcap", 879);
    wxListCtrl* list = panel->m_listCtrl;
    WaitMaximised(panel);
    ASSERT_EQ(list->GetColumnCount(), QUORV_MESSAGE_COLUMN_COUNT);
    const int source = 7;
    DragBorder(panel, source, 48);
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the drag's spread to be drawn";
    EXPECT_EQ(list->GetColumnWidth(source), 48) << Describe(panel);
    ExpectMinimumsAt(panel, "dragged", nullptr, source);

    m_frame->Maximize(false);
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->IsMaximized(); }));
    // As small as the window lets itself be made.
    m_frame->SetSize(640, 480);
    ASSERT_TRUE(PumpUntil([&] { return panel->m_smallFont && m_frame->GetSize().x < 1400; }))
        << "the narrow look did not come";
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the narrow window to be laid out";
    const int narrow = list->GetSize().x;
    ASSERT_GT(Sum(Widths(list)), narrow) << "the list was not narrower than its columns";
    EXPECT_GE(list->GetColumnWidth(source), QUORV_MIN_VISIBLE_COLUMN_WIDTH) << Describe(panel);
    ExpectMinimumsAt(panel, "least_size", "message_list_least_size.png", source);

    m_frame->Maximize(true);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsMaximized() && !panel->m_smallFont; }, 5000))
        << "not maximised in the wide look";
    ASSERT_TRUE(PumpUntil([&] { return list->GetSize().x > narrow + 200; })) << list->GetSize().x;
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the maximised window to be laid out";
    EXPECT_GE(list->GetColumnWidth(source), QUORV_MIN_VISIBLE_COLUMN_WIDTH) << Describe(panel);
    EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent("879").x + 8);
    ExpectMinimumsAt(panel, "shrunk_and_maximised", "message_list_maximised.png", source);
}

// A file of many messages loaded while the list follows the newest (auto scroll, on at start):
// the newest row shows whole, above the horizontal scroll bar, also when that bar comes only after
// the newest row was brought into view (here columns shown again from the menu; a number column
// grown for the numbers listed does the same).
TEST_F(MessageListColumnsTest, NewestRowWhollyInViewAfterALoad)
{
    quorvtest::WindowManager manager(WORK_AREA);
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    const int copies = 20;
    const std::string large = m_temp.Path() + "/large.pcap";
    {
        const std::string bytes = quorvtest::ReadFile(std::string(QUORV_CAPTURES) + "/j5_g8275_1.pcap");
        std::string repeated = bytes;
        for (int i = 1; i < copies; ++i)
            repeated += bytes.substr(24);
        quorvtest::WriteFile(large, repeated);
    }
    const long rows = 879L * copies;
    // Started without a file, on an interface it does not capture on.
    quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}});
    m_frame = quorvtest::OpenMainFrame();
    quorvMessageListPanel* panel = m_frame->m_messageListPanel;
    wxListCtrl* list = panel->m_listCtrl;
    ASSERT_TRUE(panel->m_autoScrollButton->m_value);
    WaitMaximised(panel);
    GtkWidget* outer = static_cast<GtkWidget*>(list->GetHandle());
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(outer));
    GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(outer));
    ASSERT_TRUE(bar);
    // Destination and Device unchecked in the Columns menu: the others fit the list.
    const auto column = [&](int index, bool shown)
    {
        const int id = ID_MENU_MESSAGE_COLUMN_FIRST + index - 1;
        m_frame->GetMenuBar()->FindItem(id)->Check(shown);
        wxCommandEvent pick(wxEVT_MENU, id);
        pick.SetInt(shown ? 1 : 0);
        m_frame->ProcessWindowEvent(pick);
    };
    column(9, false);
    column(8, false);

    // The whole file read before the list looks, then listed by one update, with time enough for
    // all of it: the ticks held meanwhile.
    m_frame->m_mainTimer.Stop();
    panel->m_updateBudget = std::chrono::seconds(60);
    wxCommandEvent open(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
    open.SetString(wxString::FromUTF8(large));
    m_frame->ProcessWindowEvent(open);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 60000)) << "the file to be read";
    panel->UpdateListWhenChanged();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == rows && !panel->m_updating; }, 60000))
        << "rows listed: " << list->GetItemCount();
    m_frame->m_mainTimer.Start(100);
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the listed rows to be drawn";
    ASSERT_FALSE(gtk_widget_get_mapped(bar)) << Describe(panel);

    // How much of the bar's height the row had spare below it depends on the list's height: the
    // list scrolls by whole rows. So the list is tried at a row's worth of heights.
    wxWindow* area = RowsWindow(list);
    ASSERT_TRUE(area);
    wxSplitterWindow* splitter = m_frame->m_messagesSplitter;
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(rows - 1, row));
    const int first = splitter->GetSashPosition();
    for (int sash = first; sash <= first + row.height; ++sash)
    {
        SCOPED_TRACE("messages above details at " + std::to_string(sash));
        splitter->SetSashPosition(sash);
        column(9, false);
        column(8, false);
        ASSERT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(bar); })) << Describe(panel);
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the narrower columns to be drawn";
        // The update of a tick: the newest row is followed.
        panel->UpdateList();
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the followed row to be drawn";

        // Shown again, the columns no longer fit: the scroll bar comes, over the bottom of the rows.
        column(8, true);
        column(9, true);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(bar); })) << "no horizontal scroll bar: " << Describe(panel);
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the list to be laid out";

        // The scroll bar as GTK shows it, and the newest row, both in the rows' window.
        int barX = 0;
        int barTop = 0;
        ASSERT_TRUE(
            gtk_widget_translate_coordinates(bar, static_cast<GtkWidget*>(area->GetHandle()), 0, 0, &barX, &barTop));
        ASSERT_TRUE(list->GetItemRect(rows - 1, row));
        // Where the rows' window shows the newest row: rows of equal height from the top one.
        const int rowTop = int(rows - 1 - list->GetTopItem()) * row.height;
        const int rowBottom = rowTop + row.height;
        EXPECT_GE(rowTop, 0);
        EXPECT_LE(rowBottom, barTop) << "the newest row reaches " << rowBottom - barTop
                                     << " pixels under the scroll bar";
        EXPECT_LE(rowBottom, area->GetClientSize().y) << "the newest row is cut by the rows' window";
        if (sash == first)
            Shot("message_list_followed_load.png");
    }
}
