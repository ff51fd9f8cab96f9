#include "app/event_log.h"

#include "controls/bitmap_button.h"
#include "controls/extension_frame.h"
#include "controls/label.h"
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/types.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/planted_names.h"
#include "core/store/msg.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "image_util.h"
#include "gui_main.h"
#include "resources/builtin_images.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

using quorvtest::InputReleaseCount;
using quorvtest::MovePointer;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;
using quorvtest::SameImage;

namespace
{
// 2021-03-04 17:05:09.042 UTC.
constexpr int64_t MARCH_4_2021 = 1614877509042LL;

// Answers every message box with OK without showing it, and remembers what it said.
class BoxCatcher : public wxModalDialogHook
{
public:
    BoxCatcher() { Register(); }
    ~BoxCatcher() override { Unregister(); }
    std::vector<wxString> m_texts;
    std::vector<wxString> m_captions;
    bool m_errorIcon = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        m_texts.push_back(box ? box->GetMessage() : wxString("?"));
        m_captions.push_back(box ? box->GetTitle() : wxString("?"));
        m_errorIcon = box && (box->GetMessageDialogStyle() & wxICON_ERROR);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tool tip window GTK shows on screen; null while none is shown.
GtkWidget* ShownToolTipWindow()
{
    GtkWidget* shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
    {
        GtkWidget* window = GTK_WIDGET(at->data);
        if (gtk_window_get_type_hint(GTK_WINDOW(window)) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
            gtk_widget_get_mapped(window))
            shown = window;
    }
    g_list_free(windows);
    return shown;
}

// Where a shown window lies on the screen, as the X server has it.
wxRect ScreenRectOf(GtkWidget* window)
{
    GdkWindow* gdk = gtk_widget_get_window(window);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return wxRect(x, y, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
}

// The first label inside a GTK widget, searched depth first; null when it holds none.
GtkLabel* FirstLabel(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget))
        return GTK_LABEL(widget);
    GtkLabel* label = nullptr;
    if (GTK_IS_CONTAINER(widget))
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* at = children; at && !label; at = at->next)
            label = FirstLabel(GTK_WIDGET(at->data));
        g_list_free(children);
    }
    return label;
}

// The text of the tool tip window shown on screen; empty while none is shown.
std::string ShownToolTip()
{
    GtkWidget* window = ShownToolTipWindow();
    GtkLabel* label = window ? FirstLabel(window) : nullptr;
    return label ? gtk_label_get_text(label) : "";
}

// The event log in its "Events" sub panel below a "Devices" sub panel, as the main window has it.
class EventLogTest : public quorvtest::FrameTest
{
protected:
    void SetUp() override
    {
        CreatePreferences(&m_lock);
        FrameTest::SetUp();
        wxTheApp->SetTopWindow(m_frame);
        m_frame->SetSize(40, 40, 1100, 760);
        m_splitter = new quorvSplitter(m_frame, 10207, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_splitter->SetMinimumPaneSize(1);
        m_devices = new quorvSubPanel("Devices", m_splitter, 0);
        m_events = new quorvSubPanel("Events", m_splitter, 1);
        m_log = new quorvEventLogPanel(m_events);
        m_events->m_content = m_log;
        m_events->m_topSizer->Add(m_log, 1, wxEXPAND, 5);
        m_log->m_clock = [this] { return m_now; };
        m_splitter->SplitHorizontally(m_devices, m_events, 200);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_splitter, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->Layout();
        ASSERT_TRUE(PumpUntil([this] { return m_log->IsShownOnScreen() && m_list()->GetSize().x > 100; }))
            << "the event log to show on screen";
        ASSERT_TRUE(PumpUntilSettled()) << "the shown event log to be laid out";
    }

    void TearDown() override
    {
        ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
        FrameTest::TearDown();
        EXPECT_TRUE(PumpUntil(
            []
            {
                for (wxWindow* window : wxTopLevelWindows)
                    if (dynamic_cast<quorvExtensionFrame*>(window))
                        return false;
                return true;
            }));
        ReleasePreferences();
    }

    wxListCtrl* m_list() const { return m_log->m_list; }

    std::vector<std::string> Row(long row) const
    {
        std::vector<std::string> texts;
        for (int column = 0; column < 4; ++column)
            texts.push_back(m_list()->GetItemText(row, column).utf8_string());
        return texts;
    }

    // The number column from the top row down.
    std::string Numbers() const
    {
        std::string numbers;
        for (long row = 0; row < m_list()->GetItemCount(); ++row)
            numbers += (row ? " " : "") + m_list()->GetItemText(row, 0).utf8_string();
        return numbers;
    }

    void Add(const wxString& text) { m_log->AddEvent(text, nullptr, *wxWHITE); }

    void Type(const wxString& text)
    {
        m_log->m_filterText->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return m_log->m_filterText->HasFocus(); }));
        m_sim.Text(text.utf8_str());
        ASSERT_TRUE(PumpUntil([&] { return m_log->m_filterText->GetValue().EndsWith(text.Right(1)); }))
            << m_log->m_filterText->GetValue();
        ASSERT_TRUE(PumpUntilSettled()) << "the typed text's events to be handled";
    }

    void Click(wxWindow* window)
    {
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
        const wxRect r = window->GetScreenRect();
        ASSERT_TRUE(MovePointer(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        m_sim.MouseClick();
    }

    wxString TempPath(const char* name) const
    {
        return wxFileName(wxFileName::GetTempDir(), name).GetFullPath();
    }

    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvSplitter* m_splitter = nullptr;
    quorvSubPanel* m_devices = nullptr;
    quorvSubPanel* m_events = nullptr;
    quorvEventLogPanel* m_log = nullptr;
    int64_t m_now = MARCH_4_2021;
    wxUIActionSimulator m_sim;
};
} // namespace

TEST_F(EventLogTest, IdsTextsAndImages)
{
    EXPECT_EQ(m_log->GetId(), ID_EVENT_LOG_PANEL);
    EXPECT_EQ(m_list()->GetId(), ID_EVENT_LOG_LIST);
    EXPECT_EQ(m_log->m_filterText->GetId(), ID_EVENT_LOG_FILTER_TEXT);
    ASSERT_NE(m_log->m_saveButton, nullptr);
    EXPECT_EQ(m_log->m_saveButton->GetId(), ID_EVENT_LOG_SAVE);
    EXPECT_EQ(m_log->m_saveButton->GetParent(), m_events->m_headerPanel);
    EXPECT_NE(m_events->m_toolSizer3->GetItem(m_log->m_saveButton), nullptr);
    EXPECT_EQ(m_log->m_filterLabel->GetLabel(), "Filter:");
    EXPECT_EQ(m_log->m_resetBitmap->GetToolTipText(), "Reset Filter");
    EXPECT_EQ(m_log->m_saveButton->GetToolTipText(), "Save event log");
    EXPECT_TRUE(m_list()->HasFlag(wxLC_VIRTUAL));
    EXPECT_TRUE(m_list()->HasFlag(wxLC_NO_HEADER));
    EXPECT_EQ(m_list()->GetColumnCount(), 4);
    EXPECT_TRUE(SameImage(m_log->m_resetBitmap->GetBitmap(), 6));
    EXPECT_TRUE(SameImage(m_log->m_saveButton->m_normalBitmap, 180));
    EXPECT_TRUE(SameImage(m_log->m_saveButton->m_pressedBitmap, 181));
    EXPECT_TRUE(SameImage(m_log->m_saveButton->m_hoverBitmap, 182));

    // Small: 24-pixel images; back to 32 pixels.
    struct Case
    {
        bool small;
        int normal, pressed, hover, points;
    };
    for (const Case& c : {Case{true, 83, 84, 85, 7}, Case{false, 180, 181, 182, 8}})
    {
        SCOPED_TRACE(c.small);
        m_log->SetSmallFont(c.small);
        EXPECT_TRUE(SameImage(m_log->m_saveButton->m_normalBitmap, c.normal));
        EXPECT_TRUE(SameImage(m_log->m_saveButton->GetBitmap(), c.normal));
        EXPECT_TRUE(SameImage(m_log->m_saveButton->m_pressedBitmap, c.pressed));
        EXPECT_TRUE(SameImage(m_log->m_saveButton->m_hoverBitmap, c.hover));
        EXPECT_EQ(m_list()->GetFont().GetPointSize(), c.points);
        EXPECT_EQ(m_log->m_filterLabel->GetFont().GetPointSize(), c.points);
    }
}

TEST_F(EventLogTest, NewestFirstWithTimeAndSource)
{
    quorvtest::ScopedTimeZone zone("CET-1");
    Add("first");
    m_now += 1000;
    Add("second");
    ASSERT_EQ(m_list()->GetItemCount(), 2);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"2", "2021-03-04, 18:05:10.042", "Global", "second"}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "2021-03-04, 18:05:09.042", "Global", "first"}));

    // A device line carries the time its notice carries, not the device's last-seen time now,
    // and the device's name.
    quorvDev* device = new quorvDev(&m_lock, quorvtest::Identity(1, 1), nullptr, true);
    device->m_vendorName = wxString::FromUTF8("Müller");
    device->m_deviceName = "GM";
    const quorvCaptureTime heardSince{1614877508, 0};
    device->SetLastSeen(&heardSince);
    m_log->AddEvent("added", device, *wxGREEN, 1614877500007LL);
    device->Release();
    EXPECT_EQ(Row(0), (std::vector<std::string>{"3", "2021-03-04, 18:05:00.007", "Müller GM", "added"}));
}

// Typed for real into the filter field; each case starts from the same twelve lines.
TEST_F(EventLogTest, TypedFilter)
{
    for (int i = 1; i <= 12; ++i)
        Add(wxString::Format("event %s", i == 3 ? "seven" : i == 9 ? "port 107" : "x"));
    struct Case
    {
        const char* typed;
        const char* numbers;
    };
    const Case cases[] = {
        {"7", "9 7"}, // line 7 by number, line 9 by its text
        {"07", "9"},  // line 9 by its text, not line 7 by number
        {"global", "12 11 10 9 8 7 6 5 4 3 2 1"},
        {"SEVEN", "3"},     // case ignored
        {"2021-03-04", ""}, // the time stamp is never searched
        {"17:05", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        m_log->m_filterText->SetValue(wxEmptyString);
        Type(c.typed);
        EXPECT_EQ(m_log->m_filterText->GetValue(), c.typed);
        EXPECT_EQ(Numbers(), c.numbers);
    }

    // A line hidden by the filter is stored and shows in its place once the filter is emptied.
    m_log->m_filterText->SetValue(wxEmptyString);
    Type("seven");
    Add("hidden");
    Add("seven again");
    EXPECT_EQ(Numbers(), "14 3");
    m_log->m_filterText->SetValue(wxEmptyString);
    EXPECT_EQ(m_list()->GetItemCount(), 14);
    EXPECT_EQ(Row(1)[3], "hidden");
}

TEST_F(EventLogTest, EscapeResetBitmapAndLength)
{
    Add("alpha");
    Add("beta");
    Type("beta");
    EXPECT_EQ(Numbers(), "2");
    m_sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return m_log->m_filterText->GetValue().empty(); }));
    EXPECT_EQ(Numbers(), "2 1");

    Type("alpha");
    EXPECT_EQ(Numbers(), "1");
    Click(m_log->m_resetBitmap);
    ASSERT_TRUE(PumpUntil([&] { return m_log->m_filterText->GetValue().empty(); }));
    EXPECT_EQ(Numbers(), "2 1");

    // Thirty characters at most: the thirty-first typed is dropped.
    const wxString typed = "abcdefghijklmnopqrstuvwxyz01234";
    m_log->m_filterText->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return m_log->m_filterText->HasFocus(); }))
        << "the focus in the filter field";
    // Every key typed differs from the others, so each release counts.
    const int releases = InputReleaseCount();
    m_sim.Text(typed.utf8_str());
    ASSERT_TRUE(PumpUntilInputHandled(releases, int(typed.length()))) << "the 31 typed keys to be handled";
    EXPECT_EQ(m_log->m_filterText->GetValue(), typed.Left(30));
}

TEST_F(EventLogTest, ClearRestartsNumbersAndKeepsFilter)
{
    Add("keep me");
    Add("other");
    Type("keep");
    m_log->Clear();
    EXPECT_EQ(m_list()->GetItemCount(), 0);
    EXPECT_EQ(m_log->GetLineCount(), 0u);
    EXPECT_EQ(m_log->m_filterText->GetValue(), "keep");
    Add("other");
    Add("keep this");
    EXPECT_EQ(Numbers(), "2");
    EXPECT_EQ(Row(0)[3], "keep this");
}

TEST_F(EventLogTest, SaveWritesShownLinesOldestFirst)
{
    quorvtest::ScopedTimeZone zone("UTC0");
    for (int i = 1; i <= 12; ++i)
        Add(i % 2 ? "odd" : "text");
    m_log->m_filterText->SetValue("text");
    quorvDev* device = new quorvDev(&m_lock, quorvtest::Identity(2, 1), nullptr, true);
    device->m_vendorName = wxString::FromUTF8("Jürgen");
    device->m_deviceName = "Uhr";
    m_log->AddEvent(wxString::FromUTF8("text ü"), device, *wxRED, MARCH_4_2021);
    device->Release();

    // The locale's conversion cannot write "ü" under "C": the file is UTF-8 whatever the locale.
    const std::string oldLocale = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_CTYPE, "C");
    const wxString path = TempPath("events.txt");
    BoxCatcher boxes;
    const bool saved = m_log->SaveLogTo(path);
    setlocale(LC_CTYPE, oldLocale.c_str());
    EXPECT_TRUE(saved);
    EXPECT_TRUE(boxes.m_texts.empty());
    std::string expected;
    for (int i = 2; i <= 12; i += 2)
        expected += std::to_string(i) + ", 2021-03-04, 17:05:09.042, Global, text\n";
    expected += "13, 2021-03-04, 17:05:09.042, Jürgen Uhr, text ü\n";
    EXPECT_EQ(ReadFile(path), expected);

    // An empty list gives an empty file (an existing one is truncated).
    m_log->m_filterText->SetValue("nothing matches");
    EXPECT_TRUE(m_log->SaveLogTo(path));
    EXPECT_TRUE(wxFileName::FileExists(path));
    EXPECT_EQ(ReadFile(path), "");
    wxRemoveFile(path);
}

TEST_F(EventLogTest, SaveFailuresShowTheBox)
{
    for (int i = 0; i < 50; ++i)
        Add("a line long enough to fill the stream buffer now and then");
    struct Case
    {
        wxString path;
        // Files may grow to this size at most (0: no limit): the writes fail as on a full disk.
        rlim_t sizeLimit;
        // A failed open says why, since trying again cannot help; a failed write may pass.
        wxString text;
    };
    const wxString missing = wxFileName::GetTempDir() + "/no such folder";
    const Case cases[] = {
        {TempPath("full.txt"), 1024, "Event log could not be saved. Please try again."},
        {missing + "/events.txt", 0,
         "Event log could not be saved.\n" + missing + " cannot be opened: No such file or directory."},
        {"", 0, "Event log could not be saved. Please try again."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.utf8_string());
        BoxCatcher boxes;
        {
            std::unique_ptr<quorvtest::ScopedFileSizeLimit> limit;
            if (c.sizeLimit)
            {
                limit.reset(new quorvtest::ScopedFileSizeLimit(c.sizeLimit));
                ASSERT_TRUE(limit->Ok());
            }
            EXPECT_FALSE(m_log->SaveLogTo(c.path));
        }
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_EQ(boxes.m_texts[0], c.text);
        EXPECT_EQ(boxes.m_captions[0], "Error");
        EXPECT_TRUE(boxes.m_errorIcon);
    }
}

// What another user placed at the chosen name is refused, the box says what stands there (trying
// again would not help), and nothing is written through it.
TEST_F(EventLogTest, SaveRefusesWhatOthersPlacedAtTheName)
{
    Add("a line that must not reach the planted name");
    quorvtest::ScopedTempDir folder(false);
    for (const quorvtest::PlantCase& c : quorvtest::PlantCases())
    {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        quorvtest::PlantedName planted(folder.Path(), c.plant);
        BoxCatcher boxes;
        EXPECT_FALSE(m_log->SaveLogTo(wxString::FromUTF8(planted.Path())));
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_EQ(boxes.m_texts[0].utf8_string(),
                  "Event log could not be saved.\n" + planted.Refusal(c) + ".");
        EXPECT_EQ(boxes.m_captions[0], "Error");
        EXPECT_TRUE(boxes.m_errorIcon);
        EXPECT_TRUE(planted.LeftAsItWas());
    }
}

// The number, time stamp and source columns are as wide as their widest text needs (with a few
// pixels of air), each at most its share of the width; the text column takes what they leave, so
// a long line shows whole where the list is wide enough for it.
TEST_F(EventLogTest, TextColumnTakesTheWidthLeft)
{
    quorvtest::ScopedTimeZone zone("UTC0");
    const wxString longLine =
        "Capture file read, but 16 frames longer than the file's snapshot length of 70 bytes "
        "were cut to it";
    const wxString source = wxString::FromUTF8("Müller Grandmaster 0x020000FFFE050201");
    Add(longLine);
    quorvDev* device = new quorvDev(&m_lock, quorvtest::Identity(1, 1), nullptr, true);
    device->m_vendorName = wxString::FromUTF8("Müller");
    device->m_deviceName = "Grandmaster 0x020000FFFE050201";
    m_log->AddEvent("added", device, *wxGREEN, MARCH_4_2021);
    device->Release();
    ASSERT_EQ(Row(0)[2], source.utf8_string());

    const int height = m_list()->GetSize().y;
    auto extent = [&](const wxString& text) { return m_list()->GetTextExtent(text).x; };
    // Each column's widest text: a three-digit number, the time stamp, the device's name.
    const int needs[3] = {extent("000"), extent(Row(0)[1]), extent(source)};
    constexpr int pad = QUORV_EVENT_LOG_CELL_PADDING;
    struct Case
    {
        int width;
        bool fitted; // wide enough for the first three columns' texts
    };
    for (const Case& c :
         {Case{1600, true}, Case{1000, true}, Case{400, false}, Case{60, false}, Case{1600, true}})
    {
        SCOPED_TRACE(c.width);
        m_list()->SetSize(c.width, height);
        ASSERT_TRUE(PumpUntil([&] { return m_list()->GetSize().x == c.width; }))
            << "the list to be " << c.width << " wide";
        ASSERT_TRUE(PumpUntilSettled()) << "the list's new size to be handled";
        int used = 0;
        for (int column = 0; column < 3; ++column)
        {
            const int width = m_list()->GetColumnWidth(column);
            EXPECT_LE(width, int((c.width - 2) * QUORV_EVENT_LOG_SHARES[column])) << "column " << column;
            if (c.fitted)
            {
                EXPECT_GE(width, needs[column] + 2 * pad) << "column " << column << " cuts its text";
                EXPECT_LE(width, needs[column] + 4 * pad) << "column " << column << " wider than its text";
            }
            used += width;
        }
        EXPECT_EQ(m_list()->GetColumnWidth(3), std::max(c.width - 2 - used, 0));
    }
    // At 1000 pixels the long line shows whole, as it did not when the text column had its share.
    m_list()->SetSize(1000, height);
    ASSERT_TRUE(PumpUntil([&] { return m_list()->GetSize().x == 1000; })) << "the list to be 1000 wide";
    ASSERT_TRUE(PumpUntilSettled()) << "the list's new size to be handled";
    EXPECT_LE(extent(longLine) + 2 * pad, m_list()->GetColumnWidth(3));

    // A wider source that comes later widens its column at once; after Clear it narrows again.
    const int before = m_list()->GetColumnWidth(2);
    quorvDev* wider = new quorvDev(&m_lock, quorvtest::Identity(2, 1), nullptr, true);
    wider->m_vendorName = "Vendor";
    wider->m_deviceName = "with a much longer device name given in the device settings";
    m_log->AddEvent("added", wider, *wxGREEN, MARCH_4_2021);
    wider->Release();
    EXPECT_GT(m_list()->GetColumnWidth(2), before);
    EXPECT_EQ(m_list()->GetColumnWidth(3), 1000 - 2 - m_list()->GetColumnWidth(0) -
                                               m_list()->GetColumnWidth(1) - m_list()->GetColumnWidth(2));
    m_log->Clear();
    Add("again");
    EXPECT_LE(m_list()->GetColumnWidth(2), extent("Global") + 4 * pad);
}

TEST_F(EventLogTest, StoreLayoutRecordsHiddenFlagAndDetachedFrame)
{
    quorvPrefsLayout* layout = GetPreferences()->GetLayout();
    m_log->StoreLayout();
    EXPECT_FALSE(layout->m_panelHidden[QUORV_PANEL_EVENTS]);

    wxMouseEvent blank(wxEVT_NULL);
    m_events->ToggleShown(blank);
    m_log->StoreLayout();
    EXPECT_TRUE(layout->m_panelHidden[QUORV_PANEL_EVENTS]);
    m_events->ToggleShown(blank);

    m_events->m_frameRect[0] = 120;
    m_events->m_frameRect[1] = 130;
    m_events->m_frameRect[2] = 640;
    m_events->m_frameRect[3] = 480;
    m_events->SetEmbedded(false);
    quorvExtensionFrame* frame = m_events->m_extensionFrame;
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && frame->GetSize() == wxSize(640, 480); }))
        << "the panel's frame on screen at its stored size";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown frame to be placed";
    const wxRect rect = frame->GetRect();
    m_log->StoreLayout();
    EXPECT_FALSE(layout->m_panelHidden[QUORV_PANEL_EVENTS]);
    EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_EVENTS][0], rect.x);
    EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_EVENTS][1], rect.y);
    EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_EVENTS][2], 640);
    EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_EVENTS][3], 480);

    // Show records the detached frame into the sub panel and the layout.
    frame->SetSize(200, 210, 700, 500);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == wxSize(700, 500); }));
    m_log->Show(true);
    EXPECT_EQ(m_events->m_frameRect[2], 700);
    EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_EVENTS][3], 500);
}

// Maximised, the detached frame's rectangle is still stored at exit, whereas Show skips it.
TEST_F(EventLogTest, StoreLayoutKeepsMaximisedRectangle)
{
    quorvtest::WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager";
    quorvPrefsLayout* layout = GetPreferences()->GetLayout();
    m_events->SetEmbedded(false);
    quorvExtensionFrame* frame = m_events->m_extensionFrame;
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    m_events->m_frameRect[2] = 333;
    frame->Maximize(true);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().x > 1000; }))
        << "the panel's frame to be maximized";
    ASSERT_TRUE(PumpUntilSettled()) << "the maximized frame to be laid out";
    m_log->Show(true);
    EXPECT_EQ(m_events->m_frameRect[2], 333);
    m_log->StoreLayout();
    EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_EVENTS][2], frame->GetSize().x);
}

// A line whose text its column cuts shows the whole text as the list's tool tip while the real
// pointer rests on its row; a line that fits, and the space below the rows, show none.
TEST_F(EventLogTest, CutTextShowsWholeAsToolTip)
{
    const wxString reason = "Capture on qfake0 failed: You don't have permission to capture on that device "
                            "(socket: Operation not permitted)";
    Add("fits");
    Add(reason);
    Add("fits too");
    ASSERT_EQ(m_list()->GetItemCount(), 3);
    m_frame->SetSize(40, 40, 700, 760);
    ASSERT_TRUE(PumpUntil([&] { return m_list()->GetSize().x < 700; }))
        << "the list to narrow with the window";
    ASSERT_TRUE(PumpUntilSettled()) << "the narrower list to be laid out";
    ASSERT_GT(m_list()->GetTextExtent(reason).x, m_list()->GetColumnWidth(3)) << "the column shows it all";
    int textLeft = 0;
    for (int column = 0; column < 3; ++column)
        textLeft += m_list()->GetColumnWidth(column);
    auto pointAtRow = [&](long row)
    {
        wxRect rect;
        EXPECT_TRUE(m_list()->GetItemRect(row == 3 ? 2 : row, rect));
        const int y = row == 3 ? rect.GetBottom() + 2 * rect.height : rect.y + rect.height / 2;
        return m_list()->ClientToScreen(wxPoint(textLeft + 20, y));
    };
    struct Case
    {
        long row; // 3: below the last row
        wxString tip;
    };
    const Case cases[] = {{1, reason}, {0, ""}, {1, reason}, {2, ""}, {3, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(MovePointer(pointAtRow(c.row)));
        EXPECT_TRUE(PumpUntil([&] { return m_log->m_tipText == c.tip; }, 2000))
            << "waited for the tip \"" << c.tip << "\", shown: \"" << m_log->m_tipText << "\"";
        // And GTK shows it on screen over the cell, or none.
        EXPECT_TRUE(PumpUntil([&] { return ShownToolTip() == c.tip.utf8_string(); }, 5000))
            << "waited for the tool tip window to show \"" << c.tip << "\"; it shows \"" << ShownToolTip()
            << "\"";
        if (c.row == 1 && getenv("QUORV_SHOT_DIR"))
        {
            const std::string command =
                std::string("import -window root ") + getenv("QUORV_SHOT_DIR") + "/event_log_tool_tip.png";
            EXPECT_EQ(system(command.c_str()), 0);
        }
    }

    // Wide enough for the whole text, the column needs no tip.
    m_frame->SetSize(40, 40, 1900, 760);
    ASSERT_TRUE(
        PumpUntil([&] { return m_list()->GetColumnWidth(3) > m_list()->GetTextExtent(reason).x + 20; }))
        << "the text column never grew";
    ASSERT_TRUE(MovePointer(pointAtRow(2)));
    ASSERT_TRUE(MovePointer(pointAtRow(1)));
    // A tip would be set while the move is handled: once that is done, none may have come.
    ASSERT_TRUE(PumpUntilSettled()) << "the pointer's move onto row 1 to be handled";
    EXPECT_EQ(m_log->m_tipText, "");
}

// The tip of a long cut line in the bottom row, the pointer near the list's right edge, with the
// window in the screen's bottom right corner, after a short tool tip (the save button's) was
// shown: the tip lies wholly on the screen, and its label gets the room its whole text needs, so
// no part of the text is cut by the screen's edges.
TEST_F(EventLogTest, ToolTipOfTheBottomRightLineStaysOnScreen)
{
    const wxString reason =
        "Automatic dump file /tmp/quorvane-1000/captures/site-north/rack-07/switch-boundary-clock-2/"
        "grandmaster-changeover-investigation/2021-03-04/dump-after-the-firmware-update.pcap could not be "
        "opened: Permission denied. The dump stays off until the settings are applied again or a new capture "
        "starts; frames are captured, dissected and stored as before, only the file is not written. Check "
        "the folder's owner and mode, or choose another dump file in the preferences.";
    // Newest first: the long line, added first, is the bottom row.
    Add(reason);
    for (int line = 1; line < 4; ++line)
        Add(wxString::Format("line %d", line));
    const long bottom = m_list()->GetItemCount() - 1;
    ASSERT_EQ(m_list()->GetItemText(bottom, 3), reason);

    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxSize size(640, 330);
    const wxPoint corner(screen.GetRight() + 1 - size.x, screen.GetBottom() + 1 - size.y);
    m_frame->SetSize(wxRect(corner, size));
    ASSERT_TRUE(
        PumpUntil([&] { return m_frame->GetScreenPosition() == corner && m_list()->GetSize().x < 640; }))
        << "the window to move to the screen's bottom right corner, at " << m_frame->GetScreenPosition().x
        << "," << m_frame->GetScreenPosition().y;
    // The devices above take little, so that every row shows.
    m_splitter->SetSashPosition(60);
    ASSERT_TRUE(PumpUntilSettled()) << "the moved window to be laid out";
    ASSERT_GT(m_list()->GetTextExtent(reason).x, m_list()->GetColumnWidth(3)) << "the column shows it all";

    wxRect row;
    ASSERT_TRUE(m_list()->GetItemRect(bottom, row));
    ASSERT_LE(row.GetBottom(), m_list()->GetClientSize().y) << "the bottom row is out of sight";
    const wxPoint point =
        m_list()->ClientToScreen(wxPoint(m_list()->GetClientSize().x - 12, row.y + row.height / 2));
    // The pointer near the screen's bottom right corner, as a user reaches that row there.
    ASSERT_GT(point.x, screen.GetRight() - 40);
    ASSERT_GT(point.y, screen.GetBottom() - 260);
    // The toolkit keeps one tool tip window, and a short tip shown first leaves it small.
    const wxRect save = m_log->m_saveButton->GetScreenRect();
    ASSERT_TRUE(MovePointer(wxPoint(save.x + save.width / 2, save.y + save.height / 2)));
    ASSERT_TRUE(PumpUntil([&] { return ShownToolTip() == "Save event log"; }, 5000))
        << "waited for the save button's tool tip; shown: \"" << ShownToolTip() << "\"";
    ASSERT_TRUE(MovePointer(point));
    ASSERT_TRUE(PumpUntil([&] { return ShownToolTip() == reason.utf8_string(); }, 5000))
        << "waited for the tool tip window to show the text; it shows \"" << ShownToolTip() << "\"";
    ASSERT_TRUE(PumpUntilSettled()) << "the shown tool tip to be placed";
    GtkWidget* tip = ShownToolTipWindow();
    ASSERT_NE(tip, nullptr);
    const wxRect rect = ScreenRectOf(tip);
    if (getenv("QUORV_SHOT_DIR"))
    {
        const std::string command =
            std::string("import -window root ") + getenv("QUORV_SHOT_DIR") + "/event_log_tool_tip_corner.png";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    EXPECT_TRUE(screen.Contains(rect))
        << "the tip lies at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
        << " on a screen of " << screen.width << "x" << screen.height;
    // The label has what its whole text needs at the width it was given: nothing cut off below.
    GtkLabel* label = FirstLabel(tip);
    ASSERT_NE(label, nullptr);
    GtkAllocation given;
    gtk_widget_get_allocation(GTK_WIDGET(label), &given);
    int needed = 0;
    gtk_widget_get_preferred_height_for_width(GTK_WIDGET(label), given.width, &needed, nullptr);
    EXPECT_GE(given.height, needed) << "the label is " << given.width << "x" << given.height;
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(label), &textWidth, &textHeight);
    EXPECT_LE(textWidth, given.width);
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(label)));
}
