// The main window's View commands, splitters, layout bitmaps and wide and narrow looks, driven as
// a user drives them: menu items sent as the menu sends them (check items carry 1 or 0, plain ones
// -1), sashes dragged and bitmaps clicked with the pointer, the window resized.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/extension_frame.h"
#include "controls/label.h"
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "devices/device_list_panel.h"
#include "dialogs/domain_filter_dialog.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "image_util.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>
#include "messages/colour_rules_dialog.h"
#include "messages/message_list_ctrl.h"
#include "messages/message_list_panel.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/statbmp.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::kMainWindowSettleMs;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
// Counts the frame's update hooks.
class CountingFrame : public quorvMainFrame
{
public:
    using quorvMainFrame::quorvMainFrame;
    void BeginUpdate() override { ++m_begins; }
    void EndUpdate() override { ++m_ends; }
    int m_begins = 0;
    int m_ends = 0;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the modal dialogs: a file dialog with a path chosen as a user does (the chooser shown,
// the path selected, OK), any other dialog with Cancel after recording it.
class Answers : public wxModalDialogHook
{
public:
    Answers() { Register(); }
    ~Answers() override { Unregister(); }
    wxString m_path;
    std::vector<wxDialog*> m_seen;
    std::function<void(wxDialog*)> m_inspect;

protected:
    int Enter(wxDialog* dialog) override
    {
        m_seen.push_back(dialog);
        if (m_inspect)
            m_inspect(dialog);
        auto* file = dynamic_cast<wxFileDialog*>(dialog);
        if (!file)
            return wxID_CANCEL;
        // GTK's chooser takes a set path only while shown, once it has read the folder.
        file->Show();
        file->SetPath(m_path);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(file->m_widget);
        const auto selected = [chooser]
        {
            gchar* name = gtk_file_chooser_get_filename(chooser);
            const wxString text = name ? wxString::FromUTF8(name) : wxString();
            g_free(name);
            return text;
        };
        EXPECT_TRUE(PumpUntil([&] { return selected() == m_path; }, 3000)) << m_path << " / " << selected();
        gtk_dialog_response(GTK_DIALOG(file->m_widget), GTK_RESPONSE_ACCEPT);
        EXPECT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the chooser's answer to be handled";
        file->Hide();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class ViewTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Close();
        PcapSetApi(nullptr);
    }

    CountingFrame* Open(int width = 1280, int height = 900)
    {
        quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}});
        m_frame = new CountingFrame(nullptr, "", ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                                    wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        // No live capture: the start command ends here.
        m_frame->Bind(
            wxEVT_BUTTON, [](wxCommandEvent&) {}, ID_START_CAPTURE);
        m_frame->Show();
        EXPECT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); })) << "the main window to show on screen";
        // Width 0: as the frame starts, maximised under a window manager; the callers wait for that
        // (the window is busy until then).
        if (width > 0)
            Resize(width, height);
        return m_frame.get();
    }

    void Resize(int width, int height)
    {
        m_frame->SetSize(0, 0, width, height);
        EXPECT_TRUE(PumpUntil([&] { return m_frame->GetSize() == wxSize(width, height); }))
            << "the window to take the size " << width << "x" << height << ", has " << m_frame->GetSize().x << "x"
            << m_frame->GetSize().y;
        EXPECT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the resized window to be laid out";
    }

    // The one-line labels on screen under the window whose text is wider than width(label) gives.
    static std::vector<wxString> CutLabels(wxWindow* top, int (*width)(wxStaticText*))
    {
        std::vector<wxString> cut;
        std::function<void(wxWindow*)> check = [&](wxWindow* window)
        {
            for (wxWindow* child : window->GetChildren())
                if (!child->IsTopLevel())
                    check(child);
            auto* label = dynamic_cast<wxStaticText*>(window);
            if (!label || !label->IsShownOnScreen() || label->GetLabel().empty() ||
                label->GetLabel().Contains("\n") || label->HasFlag(wxST_NO_AUTORESIZE) ||
                label->HasFlag(wxST_ELLIPSIZE_END))
                return;
            if (width(label) < label->GetTextExtent(label->GetLabel()).x)
                cut.push_back(label->GetLabel());
        };
        check(top);
        return cut;
    }

    // The frame width that gives the main splitter this width.
    int FrameWidthFor(int splitterWidth) const
    {
        return m_frame->GetSize().x - m_frame->m_mainSplitter->GetSize().x + splitterWidth;
    }

    void SetSplitterWidth(int width)
    {
        quorvSplitter* splitter = m_frame->m_mainSplitter;
        if (splitter->GetSize().x != width)
            splitter->SetSize(width, splitter->GetSize().y);
        ASSERT_TRUE(PumpUntil([&] { return splitter->GetSize().x == width; }))
            << "the main splitter to take the width " << width;
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the resized splitter to be laid out";
    }

    void Close()
    {
        if (!m_frame)
            return;
        m_frame->Close(true);
        EXPECT_TRUE(PumpUntil([this] { return !m_frame; })) << "the main window to be deleted";
    }

    // As the menu sends it: check items carry their new state, plain items -1.
    void Menu(int id)
    {
        wxCommandEvent pick(wxEVT_MENU, id);
        wxMenuItem* item = m_frame->GetMenuBar()->FindItem(id);
        if (item && item->IsCheckable())
        {
            item->Check(!item->IsChecked());
            pick.SetInt(item->IsChecked() ? 1 : 0);
        }
        else
        {
            pick.SetInt(-1);
        }
        m_frame->ProcessWindowEvent(pick);
    }

    void Click(wxWindow* window)
    {
        wxUIActionSimulator sim;
        const wxRect rect = window->GetScreenRect();
        ASSERT_TRUE(quorvtest::MovePointer(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
        const int releases = quorvtest::InputReleaseCount();
        sim.MouseClick();
        ASSERT_TRUE(quorvtest::PumpUntilInputHandled(releases)) << "the click on the control to be handled";
    }

    quorvPrefsLayout* Layout() const { return GetPreferences()->GetLayout(); }
    double MainRatio() const
    {
        quorvLocker locker(Layout()->GetLock());
        return Layout()->m_mainSashRatio;
    }

    std::string PrefsFile(const char* name) const
    {
        wxArrayString found;
        wxDir::GetAllFiles(wxString::FromUTF8(m_temp.Path()), &found, name,
                           wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        return found.empty() ? std::string() : std::string(found[0].utf8_str());
    }
    // The line of the four splitter ratios.
    std::string RatioLine() const
    {
        const std::string text = ReadFile(PrefsFile("layout.tvx"));
        const size_t start = text.find('\n') + 1;
        return text.substr(start, text.find('\n', start) - start);
    }

    quorvtest::ScopedTempDir m_temp;
    wxWeakRef<CountingFrame> m_frame;
};

// ---- Splitters and layout bitmaps ---------------------------------------------------------------

// The main sash dragged with the pointer stores its ratio; a wider window keeps the proportion;
// the ratio survives the exit and places the sash at the next start.
TEST_F(ViewTest, DraggedSashKeepsItsProportion)
{
    CountingFrame* frame = Open();
    Resize(FrameWidthFor(1200), 900);
    quorvSplitter* splitter = frame->m_mainSplitter;
    ASSERT_EQ(splitter->GetSize().x, 1200);
    ASSERT_EQ(splitter->GetSashPosition(), 600);

    const wxPoint origin = splitter->GetScreenPosition();
    const int sashMiddle = splitter->GetSashSize() / 2;
    const int y = origin.y + splitter->GetSize().y / 2;
    // Each step waits for the splitter to see the pointer there, so that no motion is merged away.
    // Shared with the handler, which the splitter keeps while the test may have returned.
    const auto seenX = std::make_shared<int>(-1);
    splitter->Bind(wxEVT_MOTION,
                   [seenX](wxMouseEvent& event)
                   {
                       *seenX = event.GetX();
                       event.Skip();
                   });
    wxUIActionSimulator sim;
    ASSERT_TRUE(quorvtest::MovePointer(wxPoint(origin.x + 600 + sashMiddle, y)));
    const int beginsBefore = frame->m_begins;
    const int endsBefore = frame->m_ends;
    sim.MouseDown();
    ASSERT_TRUE(PumpUntil([&] { return splitter->HasCapture(); })) << "the pressed sash to take the pointer";
    for (int x = 580; x >= 480; x -= 20)
    {
        sim.MouseMove(origin.x + x + sashMiddle, y);
        ASSERT_TRUE(PumpUntil([&] { return *seenX == x + sashMiddle; }))
            << "the splitter to see the pointer at " << x + sashMiddle << ", last seen at " << *seenX;
    }
    sim.MouseUp();
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return splitter->GetSashPosition() == 480 && frame->m_ends > endsBefore &&
                   std::abs(MainRatio() - 0.4) < 1e-9;
        }))
        << "the dragged sash to rest at 480 with the ratio taken";
    EXPECT_EQ(splitter->GetSashPosition(), 480);
    EXPECT_DOUBLE_EQ(MainRatio(), 0.4);
    EXPECT_GT(frame->m_begins, beginsBefore);
    EXPECT_GT(frame->m_ends, endsBefore);

    Resize(FrameWidthFor(1600), 900);
    ASSERT_EQ(splitter->GetSize().x, 1600);
    EXPECT_EQ(splitter->GetSashPosition(), 640);

    Close();
    EXPECT_EQ(RatioLine().substr(0, 8), "0.4000, ");
    frame = Open();
    const int width = frame->m_mainSplitter->GetSize().x;
    EXPECT_EQ(frame->m_mainSplitter->GetSashPosition(), int(width * 0.4)) << width;
}

// The four layout bitmaps, clicked, put the main sash at 0.999, 0.5, 0.5 and 0.001 of the width,
// truncated: never at 0, which the toolkit takes for "centre".
TEST_F(ViewTest, LayoutBitmapsPlaceTheMainSash)
{
    CountingFrame* frame = Open(1600, 900);
    // The sash stops where either side's panel headers would be cut (the second pane is at least 1
    // pixel wide): a position beyond that shows there, the right side's stop taking precedence.
    const auto shown = [frame](int position, int width)
    {
        const int left = std::max(frame->m_messagesSplitter->GetMinSize().x, 1);
        const int right = std::max(frame->m_devicesSplitter->GetMinSize().x, 1);
        const int most = width - frame->m_mainSplitter->GetSashSize() - right;
        const int least = std::max(position, left);
        return most > 0 && least > most ? most : least;
    };
    struct Case
    {
        int width;
        wxStaticBitmap* CountingFrame::*bitmap;
        double ratio;
        int position;
    };
    const Case cases[] = {
        {1000, &CountingFrame::m_maximizeLeftBitmap, 0.999, 999},
        {1000, &CountingFrame::m_leftSplitEvenBitmap, 0.5, 500},
        {1000, &CountingFrame::m_maximizeRightBitmap, 0.001, 1},
        {1000, &CountingFrame::m_rightSplitEvenBitmap, 0.5, 500},
        {860, &CountingFrame::m_maximizeLeftBitmap, 0.999, 859},
        {860, &CountingFrame::m_rightSplitEvenBitmap, 0.5, 430},
        {860, &CountingFrame::m_maximizeRightBitmap, 0.001, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.ratio);
        // The frame's minimum width leaves the splitter wider than 860: that one is sized alone.
        Resize(std::max(FrameWidthFor(c.width), 1024), 900);
        SetSplitterWidth(c.width);
        Click(frame->*c.bitmap);
        EXPECT_DOUBLE_EQ(MainRatio(), c.ratio);
        EXPECT_EQ(frame->m_mainSplitter->GetSashPosition(), shown(c.position, c.width));
    }
    // A size event puts it back at the stored ratio, also at 0.001 (as far as the headers let it).
    Resize(1300, 900);
    EXPECT_EQ(frame->m_mainSplitter->GetSashPosition(), shown(1, frame->m_mainSplitter->GetSize().x));

    Click(frame->m_maximizeLeftBitmap);
    Close();
    EXPECT_EQ(RatioLine().substr(0, 8), "0.9990, ");
}

// With both message-side panels hidden the main splitter shows the device side alone: the bitmaps
// and the main sash handlers change nothing, and the stored ratio comes back with a panel.
TEST_F(ViewTest, UnsplitMainSplitterIgnoresBitmapsAndSash)
{
    CountingFrame* frame = Open(1400, 900);
    Click(frame->m_leftSplitEvenBitmap);
    ASSERT_DOUBLE_EQ(MainRatio(), 0.5);
    Menu(ID_MENU_MESSAGES_SHOW_HIDE);
    Menu(ID_MENU_DETAILS_SHOW_HIDE);
    EXPECT_TRUE(PumpUntil([&] { return !frame->m_mainSplitter->IsSplit(); })) << "both panes to hide";
    ASSERT_FALSE(frame->m_mainSplitter->IsSplit());

    for (wxStaticBitmap* bitmap : {frame->m_maximizeLeftBitmap, frame->m_maximizeRightBitmap})
        Click(bitmap);
    EXPECT_DOUBLE_EQ(MainRatio(), 0.5);
    const int ends = frame->m_ends;
    wxSplitterEvent changed(wxEVT_SPLITTER_SASH_POS_CHANGED, frame->m_mainSplitter);
    changed.SetSashPosition(10);
    frame->m_mainSplitter->ProcessWindowEvent(changed);
    EXPECT_EQ(frame->m_ends, ends + 1);
    EXPECT_DOUBLE_EQ(MainRatio(), 0.5);

    Menu(ID_MENU_DETAILS_SHOW_HIDE);
    EXPECT_TRUE(PumpUntil([&] { return frame->m_mainSplitter->IsSplit(); }))
        << "the details pane to show again";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the split window to be laid out";
    ASSERT_TRUE(frame->m_mainSplitter->IsSplit());
    EXPECT_EQ(frame->m_mainSplitter->GetSashPosition(), frame->m_mainSplitter->GetSize().x / 2);
}

// Sash-changing events call the frame's BeginUpdate only while it is not frozen and are never
// vetoed; every changed event calls EndUpdate and stores sash / height for the inner splitters.
TEST_F(ViewTest, SashEventsAndTheUpdateHooks)
{
    CountingFrame* frame = Open(1400, 900);
    for (quorvSplitter* splitter :
         {frame->m_mainSplitter, frame->m_messagesSplitter, frame->m_devicesSplitter})
    {
        SCOPED_TRACE(splitter->GetId());
        wxSplitterEvent changing(wxEVT_SPLITTER_SASH_POS_CHANGING, splitter);
        changing.SetSashPosition(100);
        int begins = frame->m_begins;
        splitter->ProcessWindowEvent(changing);
        EXPECT_EQ(frame->m_begins, begins + 1);
        EXPECT_TRUE(changing.IsAllowed());

        frame->Freeze();
        begins = frame->m_begins;
        const int ends = frame->m_ends;
        splitter->ProcessWindowEvent(changing);
        splitter->ProcessWindowEvent(changing);
        EXPECT_EQ(frame->m_begins, begins);
        EXPECT_TRUE(changing.IsAllowed());
        wxSplitterEvent changed(wxEVT_SPLITTER_SASH_POS_CHANGED, splitter);
        splitter->ProcessWindowEvent(changed);
        EXPECT_EQ(frame->m_ends, ends + 1);
        frame->Thaw();
    }

    // The inner splitters store sash over height.
    quorvSplitter* devices = frame->m_devicesSplitter;
    devices->SetSashPosition(devices->GetSize().y / 4, true);
    wxSplitterEvent changed(wxEVT_SPLITTER_SASH_POS_CHANGED, devices);
    devices->ProcessWindowEvent(changed);
    quorvLocker locker(Layout()->GetLock());
    EXPECT_DOUBLE_EQ(Layout()->m_devicesSashRatio,
                     double(devices->GetSashPosition()) / double(devices->GetSize().y));
}

// ---- Panels -------------------------------------------------------------------------------------

TEST_F(ViewTest, EmbedDetachAndShowHide)
{
    CountingFrame* frame = Open(1400, 900);
    struct Case
    {
        quorvSubPanel* CountingFrame::*panel;
        int showHide;
        int embedDetach;
    };
    const Case cases[] = {
        {&CountingFrame::m_messagesSubPanel, ID_MENU_MESSAGES_SHOW_HIDE, ID_MENU_MESSAGES_EMBED_DETACH},
        {&CountingFrame::m_detailsSubPanel, ID_MENU_DETAILS_SHOW_HIDE, ID_MENU_DETAILS_EMBED_DETACH},
        {&CountingFrame::m_devicesSubPanel, ID_MENU_DEVICES_SHOW_HIDE, ID_MENU_DEVICES_EMBED_DETACH},
        {&CountingFrame::m_eventsSubPanel, ID_MENU_EVENTS_SHOW_HIDE, ID_MENU_EVENTS_EMBED_DETACH},
    };
    for (const Case& c : cases)
    {
        quorvSubPanel* panel = frame->*c.panel;
        SCOPED_TRACE(panel->m_titleLabel->GetLabel().ToStdString());
        const auto detached = [panel]
        {
            return panel->m_extensionFrame && panel->GetParent() == panel->m_extensionFrame &&
                   panel->m_extensionFrame->IsShown();
        };

        Menu(c.embedDetach);
        EXPECT_TRUE(PumpUntil(detached)) << "the panel to detach";
        EXPECT_TRUE(detached());
        Menu(c.embedDetach);
        EXPECT_TRUE(PumpUntil([panel] { return panel->GetParent() == panel->m_splitter; }))
            << "the panel to embed";
        EXPECT_EQ(panel->GetParent(), panel->m_splitter);
        EXPECT_TRUE(panel->IsShown());
        EXPECT_FALSE(panel->m_extensionFrame->IsShown());

        // Its frame hidden: detached again.
        Menu(c.embedDetach);
        panel->m_extensionFrame->Hide();
        Menu(c.embedDetach);
        EXPECT_TRUE(PumpUntil(detached)) << "the panel to detach again";
        EXPECT_TRUE(detached());

        // Hidden while detached, shown again: embedded.
        Menu(c.showHide);
        EXPECT_TRUE(PumpUntil([panel] { return !panel->IsShown(); })) << "the panel to hide";
        EXPECT_FALSE(panel->IsShown());
        EXPECT_FALSE(panel->m_extensionFrame->IsShown());
        Menu(c.showHide);
        EXPECT_TRUE(PumpUntil([panel] { return panel->IsShown(); })) << "the panel to show again";
        EXPECT_TRUE(panel->IsShown());
        EXPECT_EQ(panel->GetParent(), panel->m_splitter);
    }
    EXPECT_TRUE(frame->m_mainSplitter->IsSplit());
    EXPECT_TRUE(frame->m_messagesSplitter->IsSplit());
    EXPECT_TRUE(frame->m_devicesSplitter->IsSplit());
}

// A panel hidden or embedded again before the X server has mapped its new frame: once the server's
// late map report has been handled the frame still counts as hidden, and the next command detaches
// the panel again.
TEST_F(ViewTest, CommandRightAfterDetachLeavesNoFrameShown)
{
    CountingFrame* frame = Open(1400, 900);
    struct Case
    {
        const char* name;
        quorvSubPanel* CountingFrame::*panel;
        int command;
        int detach;
    };
    const Case cases[] = {
        {"hidden", &CountingFrame::m_eventsSubPanel, ID_MENU_EVENTS_SHOW_HIDE, ID_MENU_EVENTS_EMBED_DETACH},
        {"embedded", &CountingFrame::m_devicesSubPanel, ID_MENU_DEVICES_EMBED_DETACH,
         ID_MENU_DEVICES_EMBED_DETACH},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvSubPanel* panel = frame->*c.panel;
        // The server's map reports of the frame as GTK hands them on.
        int maps = 0;
        gulong counter = 0;
        const auto count = [](GtkWidget*, GdkEvent*, gpointer maps) -> gboolean
        {
            ++*static_cast<int*>(maps);
            return FALSE;
        };
        // Twice: the frame is made and shown on the first detach, shown again on the second. No
        // events are handled between the detach and the command.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            Menu(c.detach);
            ASSERT_TRUE(panel->m_extensionFrame && panel->m_extensionFrame->IsShown());
            if (!counter)
                counter = g_signal_connect(panel->m_extensionFrame->GetHandle(), "map-event", G_CALLBACK(+count),
                                           &maps);
            const int before = maps;
            Menu(c.command);
            // Every report the server sends for the map and the unmap is queued here after the
            // round trip, and handled once nothing is pending.
            gdk_display_sync(gdk_display_get_default());
            EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the server's reports to be handled";
            EXPECT_GT(maps, before) << "no late map report came: the case did not happen";
            EXPECT_FALSE(panel->m_extensionFrame->IsShown());
            if (!panel->IsShown())
                Menu(c.command);
            EXPECT_TRUE(PumpUntil([panel] { return panel->IsShown() && panel->GetParent() == panel->m_splitter; }))
                << "the panel to be embedded";
        }
        const int before = maps;
        Menu(c.detach);
        EXPECT_TRUE(PumpUntil([&] { return maps > before; })) << "the frame to be mapped by the next detach";
        EXPECT_EQ(panel->GetParent(), panel->m_extensionFrame);
        Menu(c.detach);
        EXPECT_FALSE(panel->m_extensionFrame->IsShown());
        g_signal_handler_disconnect(panel->m_extensionFrame->GetHandle(), counter);
    }
}

// On the single display of the test server the detached frame is maximised there.
TEST_F(ViewTest, PresentationModeOnTheOnlyDisplay)
{
    quorvtest::WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    // The window manager's decorations re-allocate the frames ("gtk_distribute_natural_allocation").
    quorvtest::ToleratedCritical decorations("distribute");
    ASSERT_EQ(wxDisplay::GetCount(), 1u);
    CountingFrame* frame = Open(0, 0);
    ASSERT_TRUE(
        PumpUntil([&] { return frame->IsMaximized() && frame->m_messagesSubPanel->GetSize().x > 200; }))
        << "the window to be maximised";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the maximised window to be laid out";
    const int ids[] = {ID_MENU_MESSAGES_PRESENTATION, ID_MENU_DETAILS_PRESENTATION,
                       ID_MENU_DEVICES_PRESENTATION, ID_MENU_EVENTS_PRESENTATION};
    quorvSubPanel* const panels[] = {frame->m_messagesSubPanel, frame->m_detailsSubPanel,
                                     frame->m_devicesSubPanel, frame->m_eventsSubPanel};
    for (int i = 0; i < 4; ++i)
    {
        Menu(ids[i]);
        quorvExtensionFrame* extension = panels[i]->m_extensionFrame;
        ASSERT_TRUE(extension);
        EXPECT_TRUE(PumpUntil([&] { return extension->IsMaximized(); }));
        EXPECT_EQ(panels[i]->GetParent(), extension);
        EXPECT_EQ(wxDisplay::GetFromWindow(extension), 0);
    }
}

TEST_F(ViewTest, ColorizationOpensTheColourRules)
{
    Open(1280, 900);
    Answers answers;
    Menu(ID_MENU_COLOURIZATION);
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_TRUE(dynamic_cast<quorvColourizationRulesDialog*>(answers.m_seen[0]));
}

// The File menu's command asks for a file and writes there what the event log panel's save button
// writes once its own dialog is answered.
TEST_F(ViewTest, SaveEventLogFromTheMenu)
{
    CountingFrame* frame = Open(1400, 900);
    frame->m_eventLog->AddEvent("Capture file opened", nullptr, *wxWHITE);
    frame->m_eventLog->AddEvent("Quality changed & more", nullptr, *wxWHITE);
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the added lines to be shown";
    quorvtest::ToleratedChooserCriticals chooserGone;
    const std::string path = m_temp.File("events.txt");
    Answers answers;
    answers.m_path = wxString::FromUTF8(path);
    Menu(ID_MENU_SAVE_EVENT_LOG);
    EXPECT_EQ(answers.m_seen.size(), 1u);
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("Quality changed & more"), std::string::npos) << saved;
    ASSERT_TRUE(frame->m_eventLog->SaveLogTo(wxString::FromUTF8(m_temp.File("button.txt"))));
    EXPECT_EQ(saved, ReadFile(m_temp.File("button.txt")));
}

// ---- Columns and toggles ------------------------------------------------------------------------

TEST_F(ViewTest, MessageAndDeviceColumns)
{
    // Wide enough that the list is wider than the columns' minimum widths.
    CountingFrame* frame = Open(1920, 1000);
    quorvMessageListPanel* messages = frame->m_messageListPanel;
    wxListCtrl* list = messages->m_listCtrl;
    const auto totalWidth = [list]
    {
        int total = 0;
        for (int i = 0; i < list->GetColumnCount(); ++i)
            total += list->GetColumnWidth(i);
        return total;
    };
    const auto hasTitle = [list](const wxString& title)
    {
        for (int i = 0; i < list->GetColumnCount(); ++i)
        {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(i, item);
            if (item.GetText() == title)
                return true;
        }
        return false;
    };
    const int columns = list->GetColumnCount();
    const int filled = totalWidth();
    ASSERT_TRUE(hasTitle("Time"));
    Menu(ID_MENU_MESSAGE_COLUMN_FIRST + 1); // "Time", unchecked
    EXPECT_EQ(list->GetColumnCount(), columns - 1);
    EXPECT_FALSE(hasTitle("Time"));
    EXPECT_EQ(messages->m_rowStore.m_columnIndexes[2], 3);
    Menu(ID_MENU_MESSAGE_COLUMN_FIRST + 1); // checked again
    EXPECT_EQ(list->GetColumnCount(), columns);
    EXPECT_EQ(messages->m_rowStore.m_columnIndexes[2], 2);
    EXPECT_GT(list->GetColumnWidth(2), 0);
    // The widths are spread over the list at once: the others made room for the column.
    EXPECT_GE(totalWidth(), filled);
    EXPECT_LT(totalWidth(), filled + list->GetColumnWidth(2));

    quorvDataView* tree = frame->m_deviceListPanel->m_tree;
    const auto treeHas = [tree](const wxString& title)
    {
        for (unsigned i = 0; i < tree->GetColumnCount(); ++i)
            if (tree->GetColumn(i)->GetTitle() == title && !tree->GetColumn(i)->IsHidden())
                return true;
        return false;
    };
    ASSERT_TRUE(treeHas("MON"));
    Menu(ID_MENU_DEVICE_COLUMN_LAST); // "MON", unchecked
    {
        quorvLocker locker(Layout()->GetLock());
        EXPECT_FALSE(Layout()->m_deviceColumns[16]);
        EXPECT_TRUE(Layout()->m_deviceColumns[15]);
    }
    EXPECT_FALSE(treeHas("MON"));
    Menu(ID_MENU_DEVICE_COLUMN_LAST);
    EXPECT_TRUE(treeHas("MON"));
}

TEST_F(ViewTest, TogglesTwiceComeBack)
{
    CountingFrame* frame = Open(1400, 900);
    quorvBitmapToggleButton* scroll = frame->m_messageListPanel->m_autoScrollButton;
    quorvBitmapToggleButton* remove = frame->m_deviceListPanel->m_autoDeleteButton;
    const bool scrollBefore = scroll->m_value;
    const bool removeBefore = remove->m_value;
    bool stored;
    {
        quorvLocker locker(Layout()->GetLock());
        stored = Layout()->m_autoDelete;
    }
    Menu(ID_MENU_AUTO_SCROLL);
    Menu(ID_MENU_AUTO_DELETE);
    EXPECT_NE(scroll->m_value, scrollBefore);
    EXPECT_NE(remove->m_value, removeBefore);
    // The device list copies the toggle at its tick.
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            quorvLocker locker(Layout()->GetLock());
            return Layout()->m_autoDelete != stored;
        },
        2500));
    Menu(ID_MENU_AUTO_SCROLL);
    Menu(ID_MENU_AUTO_DELETE);
    EXPECT_EQ(scroll->m_value, scrollBefore);
    EXPECT_EQ(remove->m_value, removeBefore);
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            quorvLocker locker(Layout()->GetLock());
            return Layout()->m_autoDelete == stored;
        },
        2500));
}

// ---- Update rate and inactivity -----------------------------------------------------------------

TEST_F(ViewTest, RateItemsStoreAndShowTheirValue)
{
    CountingFrame* frame = Open(1400, 900);
    struct Case
    {
        int id;
        int32_t quorvPrefsLayout::*field;
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {ID_MENU_UPDATE_RATE_LAST, &quorvPrefsLayout::m_updateRate, 5000, "5000 ms "},
        {ID_MENU_UPDATE_RATE_FIRST, &quorvPrefsLayout::m_updateRate, 200, "200 ms  "},
        {ID_MENU_UPDATE_RATE_FIRST, &quorvPrefsLayout::m_updateRate, 200, "200 ms  "},
        {ID_MENU_UPDATE_RATE_FIRST + 8, &quorvPrefsLayout::m_updateRate, 1000, "1000 ms "},
        {ID_MENU_INACTIVITY_LAST, &quorvPrefsLayout::m_inactivityDuration, 900, "900 s "},
        {ID_MENU_INACTIVITY_FIRST, &quorvPrefsLayout::m_inactivityDuration, 15, "15 s  "},
        {ID_MENU_INACTIVITY_FIRST + 4, &quorvPrefsLayout::m_inactivityDuration, 120, "120 s "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Menu(c.id);
        quorvLabel* label = c.field == &quorvPrefsLayout::m_updateRate
                                ? frame->m_messageListPanel->m_updateRateLabel
                                : frame->m_deviceListPanel->m_inactivityLabel;
        EXPECT_EQ(label->GetLabel(), c.text);
        quorvLocker locker(Layout()->GetLock());
        EXPECT_EQ(Layout()->*c.field, c.value);
    }
    for (int id = ID_MENU_UPDATE_RATE_FIRST; id <= ID_MENU_INACTIVITY_LAST + 100; ++id)
        if (id <= ID_MENU_UPDATE_RATE_LAST ||
            (id >= ID_MENU_INACTIVITY_FIRST && id <= ID_MENU_INACTIVITY_LAST))
        {
            wxMenuItem* item = frame->GetMenuBar()->FindItem(id);
            ASSERT_TRUE(item);
            EXPECT_FALSE(item->IsCheckable());
        }
}

// ---- Wide and narrow looks ----------------------------------------------------------------------

bool FontIs(wxWindow* window, int points, wxFontWeight weight)
{
    const wxFont font = window->GetFont();
    return font.GetFaceName() == "Arial" && font.GetPointSize() == points && font.GetWeight() == weight;
}

bool ButtonIs(quorvBitmapButton* button, int normal, int hover, int pressed)
{
    return quorvtest::SameImage(button->m_normalBitmap, normal) &&
           quorvtest::SameImage(button->m_hoverBitmap, hover) &&
           quorvtest::SameImage(button->m_pressedBitmap, pressed);
}

// The controls of the top bar and of the counter columns have the look of the given column.
void ExpectLook(quorvMainFrame* frame, bool narrow)
{
    SCOPED_TRACE(narrow ? "narrow" : "wide");
    const int small = narrow ? 7 : 8;
    const int large = narrow ? 8 : 10;
    EXPECT_EQ(frame->m_smallFont, narrow);
    EXPECT_TRUE(FontIs(frame, small, wxFONTWEIGHT_NORMAL));
    EXPECT_TRUE(quorvtest::SameImage(frame->m_bannerBitmap->GetBitmap(), narrow ? 256 : 257));
    EXPECT_TRUE(FontIs(frame->m_versionLabel, large, wxFONTWEIGHT_BOLD));
    EXPECT_TRUE(FontIs(frame->m_memoryLabel, small, wxFONTWEIGHT_BOLD));
    EXPECT_TRUE(quorvtest::SameImage(frame->m_memoryChipBitmap->GetBitmap(), narrow ? 212 : 218));
    const wxSize gauge = narrow ? wxSize(150, 15) : wxSize(250, 20);
    EXPECT_EQ(frame->m_memoryGauge->GetMinSize(), gauge);
    EXPECT_EQ(frame->m_memoryGauge->GetSize(), gauge);
    EXPECT_TRUE(FontIs(frame->m_filtersCaption, large, wxFONTWEIGHT_NORMAL));
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(FontIs(frame->m_filterCaptions[i], small, wxFONTWEIGHT_NORMAL)) << i;
        EXPECT_TRUE(FontIs(frame->m_filterLabels[i], small, wxFONTWEIGHT_NORMAL)) << i;
        EXPECT_TRUE(narrow ? ButtonIs(frame->m_filterButtons[i], 40, 42, 41)
                           : ButtonIs(frame->m_filterButtons[i], 137, 139, 138))
            << i;
    }
    EXPECT_TRUE(FontIs(frame->m_controlCaption, large, wxFONTWEIGHT_NORMAL));
    if (PcapIsPaused())
    {
        EXPECT_TRUE(narrow ? ButtonIs(frame->m_pauseButton, 59, 61, 60)
                           : ButtonIs(frame->m_pauseButton, 156, 158, 157));
    }
    else
    {
        EXPECT_TRUE(narrow ? ButtonIs(frame->m_pauseButton, 56, 58, 57)
                           : ButtonIs(frame->m_pauseButton, 153, 155, 154));
    }
    EXPECT_TRUE(narrow ? ButtonIs(frame->m_resetButton, 77, 79, 78)
                       : ButtonIs(frame->m_resetButton, 174, 176, 175));
    EXPECT_TRUE(narrow ? ButtonIs(frame->m_preferencesButton, 43, 45, 44)
                       : ButtonIs(frame->m_preferencesButton, 140, 142, 141));
    EXPECT_TRUE(quorvtest::SameImage(frame->m_messagesBitmap->GetBitmap(), narrow ? 111 : 217));
    EXPECT_TRUE(quorvtest::SameImage(frame->m_devicesBitmap->GetBitmap(), narrow ? 213 : 219));
    std::vector<quorvLabel*> counters;
    for (int i = 0; i < 9; ++i)
        counters.insert(counters.end(), {frame->m_messageCaptions[i], frame->m_messageCounters[i]});
    for (int i = 0; i < 8; ++i)
        counters.insert(counters.end(), {frame->m_deviceCaptions[i], frame->m_deviceCounters[i]});
    counters.insert(counters.end(), std::begin(frame->m_blankLabels), std::end(frame->m_blankLabels));
    for (quorvLabel* label : counters)
    {
        if (label)
        {
            EXPECT_TRUE(FontIs(label, large, wxFONTWEIGHT_BOLD)) << label->GetLabel();
        }
    }
    // Embedded sub panels follow: their titles are 8 or 10 points.
    for (quorvSubPanel* panel : {frame->m_messagesSubPanel, frame->m_devicesSubPanel})
        EXPECT_EQ(panel->m_titleLabel->GetFont().GetPointSize(), narrow ? 8 : 10);
}

TEST_F(ViewTest, WidthChoosesTheLook)
{
    CountingFrame* frame = Open(1400, 900);
    ExpectLook(frame, false);
    Resize(1399, 900);
    ExpectLook(frame, true);
    Resize(1400, 900);
    ExpectLook(frame, false);

    // A height-only resize applies the same look again.
    frame->m_versionLabel->SetFont(wxFont(20, wxFONTFAMILY_ROMAN, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_NORMAL));
    Resize(1400, 850);
    ExpectLook(frame, false);

    // The whole run sits between the frame's hooks.
    const int begins = frame->m_begins;
    const int ends = frame->m_ends;
    wxSizeEvent size(wxSize(1399, 800));
    frame->OnSize(size);
    EXPECT_EQ(frame->m_begins, begins + 1);
    EXPECT_EQ(frame->m_ends, ends + 1);
    ExpectLook(frame, true);
}

// Widened from the narrow look at start, every label takes its text's new size: the top bar's captions,
// the counters and the sub panels' titles are not left cut at the narrow font's width.
TEST_F(ViewTest, WidenedLabelsShowTheirWholeText)
{
    // As the program starts: made at 1024 pixels (narrow), then maximised by the window manager.
    quorvtest::WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    quorvtest::ToleratedCritical decorations("distribute");
    CountingFrame* frame = Open(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().x > 1400; }))
        << "the window to be maximised";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the maximised window to be laid out";
    ExpectLook(frame, false);
    const std::vector<wxString> cut = CutLabels(frame, [](wxStaticText* label) { return label->GetSize().x; });
    EXPECT_TRUE(cut.empty()) << cut.size() << " cut, first: " << (cut.empty() ? "" : cut[0]);
    for (const char* caption : {"Interface(s):", "Protocol(s):"})
        EXPECT_NE(std::find_if(frame->m_filterCaptions, frame->m_filterCaptions + 5,
                               [&](quorvLabel* label) { return label->GetLabel() == caption; }),
                  frame->m_filterCaptions + 5)
            << caption;
}

// Narrowed and widened again and again, the last size arriving just after a first one in the new
// look (a window manager maximising gives 1922, then 1920): what GTK allocates each label is its
// whole text. The allocation could stay at the narrow font's width while the label's own size
// was right.
TEST_F(ViewTest, LabelsAllocatedTheirWholeTextAfterEachChangeOfLook)
{
    quorvtest::WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    quorvtest::ToleratedCritical decorations("distribute");
    // Made wide but not maximised, as a window the user has sized.
    CountingFrame* frame = Open(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized(); })) << "the window maximised as it starts";
    frame->Maximize(false);
    frame->SetSize(0, 0, 1920, 1000);
    // The window manager adds its borders to the size asked for.
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsMaximized() && frame->GetSize().x >= 1920 && !frame->m_smallFont; }))
        << "the window wide in the wide look, not maximised; is " << frame->GetSize().x << " wide";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the resized window to be laid out";
    for (int round = 0; round < 8; ++round)
    {
        frame->Maximize(false);
        frame->SetSize(0, 0, 1200, 800);
        ASSERT_TRUE(PumpUntil([&] { return !frame->IsMaximized() && frame->GetSize().x < 1300; }))
            << "round " << round << ": the window to be narrowed, is " << frame->GetSize().x << " wide";
        // Widened again only once the narrow look is laid out.
        ASSERT_TRUE(PumpUntil([&] { return frame->m_smallFont; })) << "round " << round << ": the narrow look";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "round " << round << ": the narrowed window laid out";
        frame->Maximize(true);
        ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().x > 1400; }));
        // The fault leaves labels cut for good; on a loaded machine GTK's allocation after the
        // window manager's last size comes later than a moment. Judged below, after the wait.
        std::vector<wxString> cut;
        static_cast<void>(PumpUntil(
            [&]
            {
                cut = CutLabels(frame, [](wxStaticText* label)
                                { return gtk_widget_get_allocated_width(label->GetHandle()); });
                return cut.empty();
            },
            20000));
        EXPECT_TRUE(cut.empty()) << "round " << round << ": " << cut.size() << " cut, first: "
                                 << (cut.empty() ? "" : cut[0]);
    }
}

// Paused in the narrow look, then widened: the wide "paused" images.
TEST_F(ViewTest, PausedThenWidened)
{
    CountingFrame* frame = Open(1280, 900);
    ExpectLook(frame, true);
    PcapTogglePause();
    ASSERT_TRUE(PcapIsPaused());
    Resize(1500, 900);
    EXPECT_TRUE(ButtonIs(frame->m_pauseButton, 156, 158, 157));
    ExpectLook(frame, false);
    PcapTogglePause();
}

// Before the controls exist a size event changes nothing but runs the hooks.
TEST_F(ViewTest, SizeBeforeTheControlsChangesNothing)
{
    CountingFrame* frame = Open(1400, 900);
    quorvBitmap* banner = frame->m_bannerBitmap;
    frame->m_bannerBitmap = nullptr;
    const int begins = frame->m_begins;
    wxSizeEvent size(wxSize(1024, 800));
    frame->OnSize(size);
    frame->m_bannerBitmap = banner;
    EXPECT_EQ(frame->m_begins, begins + 1);
    ExpectLook(frame, false);
}

// A detached panel keeps the look of its own width; embedded again it takes the main window's.
TEST_F(ViewTest, DetachedPanelKeepsItsOwnLook)
{
    CountingFrame* frame = Open(1280, 900);
    quorvSubPanel* events = frame->m_eventsSubPanel;
    Menu(ID_MENU_EVENTS_EMBED_DETACH);
    ASSERT_TRUE(events->m_extensionFrame);
    events->m_extensionFrame->SetSize(0, 0, 1500, 600);
    ASSERT_TRUE(PumpUntil([&] { return events->GetSize().x >= 1400; })) << "the detached panel to be widened";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the widened panel to be laid out";
    EXPECT_EQ(events->m_titleLabel->GetFont().GetPointSize(), 10);
    Resize(1300, 900);
    ExpectLook(frame, true);
    EXPECT_EQ(events->m_titleLabel->GetFont().GetPointSize(), 10);

    Menu(ID_MENU_EVENTS_EMBED_DETACH);
    ASSERT_TRUE(PumpUntil([&] { return events->GetParent() == events->m_splitter; })) << "the panel embedded again";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the embedded panel to be laid out";
    ASSERT_EQ(events->GetParent(), events->m_splitter);
    EXPECT_EQ(events->m_titleLabel->GetFont().GetPointSize(), 8);
}

// A dialog opened in the narrow look gets the small images.
TEST_F(ViewTest, DialogOpenedNarrowIsSmall)
{
    CountingFrame* frame = Open(1399, 900);
    ASSERT_TRUE(frame->m_smallFont);
    Answers answers;
    wxSize image;
    answers.m_inspect = [&](wxDialog* dialog)
    {
        if (auto* domains = dynamic_cast<quorvDomainFilterDialog*>(dialog))
            image = domains->m_applyButton->m_normalBitmap.GetSize();
    };
    Click(frame->m_filterButtons[2]);
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(image, wxSize(24, 24));
}

// The whole window in both looks with a capture, for a person to look at: written when
// QUORV_SHOT_DIR names a folder.
TEST_F(ViewTest, ScreenshotsOfBothLooks)
{
    const char* dir = getenv("QUORV_SHOT_DIR");
    if (!dir || !*dir)
        GTEST_SKIP() << "QUORV_SHOT_DIR not set";
    CountingFrame* frame = Open(1280, 1024);
    const wxString path = wxString::FromUTF8(QUORV_CAPTURES "/f_multidomain_udp4.pcap");
    ASSERT_EQ(PcapOpenCaptureFile(path, frame->m_messageList, frame->m_deviceList), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000));
    for (const auto& [width, height, name] :
         {std::make_tuple(1280, 1024, "view_narrow.png"), std::make_tuple(1920, 1080, "view_wide.png")})
    {
        Resize(width, height);
        ASSERT_TRUE(PumpUntil([&] { return quorvtest::EveryStoredMessageListed(frame); }))
            << "every stored message listed";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the filled window to be laid out and painted";
        const std::string command = "import -window root -crop " + std::to_string(width) + "x" +
                                    std::to_string(height) + "+0+0 " + std::string(dir) + "/" + name;
        EXPECT_EQ(system(command.c_str()), 0);
    }
}
} // namespace
