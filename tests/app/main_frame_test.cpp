#include "app/app.h"
#include "app/app_ids.h"
#include "app/main_frame.h"

#include "controls/splitter.h"
#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "controls/tip_window.h"
#include "app/event_log.h"
#include "core/base/ids.h"
#include "core/base/log.h"
#include "core/base/result.h"
#include "core/base/root_environment.h"
#include "core/capture/autodump.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/store/msg.h"
#include "core/store/msg_event.h"
#include "core/store/msglist.h"
#include "details/message_details_panel.h"
#include "devices/device_list_panel.h"
#include "messages/message_list_panel.h"
#include "app/main_status.h"
#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "image_util.h"
#include "core/store_util.h"
#include "core/ptp_frame.h"
#include "messages/message_list_ctrl.h"
#include "messages/message_list_panel.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <wx/stdpaths.h>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/dcclient.h>
#include <wx/dir.h>
#include <wx/grid.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using quorvtest::kMainWindowSettleMs;
using quorvtest::PumpFor;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
const std::string CAPTURE = QUORV_TEST_DATA "/captures/b_udp4_e2e.pcap";

// libpcap as the start-up sees it: no interface at all, one made-up interface (never activated,
// so nothing is captured), or a failing device search.
enum class Pcap
{
    NoInterface,
    OneInterface,
    TwoInterfaces,
    Failing,
};

int NoDevices(pcap_if_t** devices, char*)
{
    *devices = nullptr;
    return 0;
}

int FailingSearch(pcap_if_t** devices, char* errorBuffer)
{
    *devices = nullptr;
    strcpy(errorBuffer, "no access to the device list");
    return -1;
}

const quorvPcapApi NO_INTERFACE_API = {
    NoDevices,    pcap_freealldevs, pcap_create,   pcap_set_promisc, pcap_set_timeout, pcap_activate,
    pcap_compile, pcap_setfilter,   pcap_freecode, pcap_geterr,      pcap_breakloop,   pcap_close,
};
const quorvPcapApi FAILING_API = {
    FailingSearch, pcap_freealldevs, pcap_create,   pcap_set_promisc, pcap_set_timeout, pcap_activate,
    pcap_compile,  pcap_setfilter,   pcap_freecode, pcap_geterr,      pcap_breakloop,   pcap_close,
};

void UsePcap(Pcap pcap)
{
    switch (pcap)
    {
    case Pcap::NoInterface:
        PcapSetApi(&NO_INTERFACE_API);
        break;
    case Pcap::OneInterface:
        quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}});
        break;
    case Pcap::TwoInterfaces:
        quorvtest::UseFakeDevices(
            {{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}, {"qfake1", 0, {{AF_INET, "10.240.0.2"}}}});
        break;
    case Pcap::Failing:
        PcapSetApi(&FAILING_API);
        break;
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LastLine(const std::string& text)
{
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Answers every modal dialog with OK without showing it, after writing what it says to stderr
// (tabs and line breaks spelled out), where a death test reads it.
class BoxReporter : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        wxString text = box ? box->GetMessage() : wxString("?");
        text.Replace("\t", "\\t");
        text.Replace("\n", "\\n");
        fprintf(stderr, "box caption=[%s] text=[%s] error-icon=%d\n",
                static_cast<const char*>((box ? box->GetTitle() : wxString()).utf8_str()),
                static_cast<const char*>(text.utf8_str()),
                box && (box->GetMessageDialogStyle() & wxICON_ERROR));
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class MainFrameTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CloseFrame();
        m_manager.reset();
        PcapSetApi(nullptr);
    }

    // The frame as the application builds it; records the commands it queues itself.
    quorvMainFrame* OpenFrame(Pcap pcap, const wxString& file)
    {
        UsePcap(pcap);
        m_commands.clear();
        m_frame = new quorvMainFrame(nullptr, file, ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                                     wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        m_frame->Bind(wxEVT_BUTTON, &MainFrameTest::OnCommand, this, ID_OPEN_CAPTURE_FILE);
        m_frame->Bind(wxEVT_BUTTON, &MainFrameTest::OnCommand, this, ID_START_CAPTURE);
        m_frame->Show();
        EXPECT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
        // The frame queues its first command (open the file or start capturing) as it is built.
        EXPECT_TRUE(PumpUntil([this] { return !m_commands.empty(); }, 3000)) << "the frame's first command";
        return m_frame.get();
    }

    // The frame on a capture file, maximised by a window manager of the test's own on a 1600 x 1000
    // screen; null, and the test skipped, when there is no window manager.
    quorvMainFrame* OpenMaximisedFrame(const char* capture)
    {
        m_manager = std::make_unique<quorvtest::WindowManager>(wxSize(1600, 1000));
        if (!m_manager->Running())
        {
            [] { GTEST_SKIP() << "no window manager (openbox) available"; }();
            return nullptr;
        }
        quorvMainFrame* frame = OpenFrame(Pcap::NoInterface, wxString::FromUTF8(capture));
        [&]
        {
            ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().x == 1600; }))
                << "the window to start maximised";
        }();
        return frame;
    }

    // The maximised frame with the management capture shown (ShowManagementCapture below); null
    // when the test was skipped or failed on the way.
    quorvMainFrame* OpenMaximisedManagementCapture();

    void CloseFrame()
    {
        if (!m_frame)
            return;
        m_frame->Close(true);
        EXPECT_TRUE(PumpUntil([this] { return !m_frame; }, 5000)) << "the frame was not destroyed";
    }

    void OnCommand(wxCommandEvent& event) { m_commands.push_back({event.GetId(), event.GetString()}); }

    std::string Log() const { return ReadFile(m_temp.File(quorvtest::ProgramTempName() + "/log.txt")); }
    std::string PrefsFile(const char* name) const
    {
        wxString dir = wxFileName::DirName(wxString::FromUTF8(m_temp.Path())).GetFullPath();
        // The per-user folder is ".<program name>" in the home folder.
        wxArrayString found;
        wxDir::GetAllFiles(dir, &found, name, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        return found.empty() ? std::string() : std::string(found[0].utf8_str());
    }

    struct Command
    {
        int id;
        wxString text;
    };

    quorvtest::ScopedTempDir m_temp;
    std::unique_ptr<quorvtest::WindowManager> m_manager;
    wxWeakRef<quorvMainFrame> m_frame;
    std::vector<Command> m_commands;
    std::vector<wxString> m_labels;
};

// The menu bar as the user sees it: every menu, item, id, label and kind, in order.
TEST_F(MainFrameTest, MenuBarHoldsEveryMenuAndItem)
{
    struct Row
    {
        int depth;
        int id;
        const char* label;
        wxItemKind kind; // wxITEM_MAX marks a submenu
    };
    const wxItemKind N = wxITEM_NORMAL, C = wxITEM_CHECK, S = wxITEM_MAX;
    const std::vector<std::vector<Row>> expected = {
        {{0, 10901, "Open...", N},
         {0, 10906, "Import Key File...", N},
         {0, 10902, "Save As...", N},
         {0, 10903, "Save Filtered As...", N},
         {0, 10904, "Save Event Log...", N},
         {0, 10905, "Exit", N}},
        {{0, 10921, "Pause/Resume", N}, {0, 10922, "Reset", N}, {0, 10923, "Preferences", N}},
        {{0, 10941, "Messages", S},
         {1, 10961, "Columns", S},
         {2, 10962, "Interface", C},
         {2, 10963, "Time", C},
         {2, 10964, "Msg. Type", C},
         {2, 10965, "Version", C},
         {2, 10966, "Domain", C},
         {2, 10967, "Seq. ID", C},
         {2, 10968, "Source", C},
         {2, 10969, "Destination", C},
         {2, 10970, "Device", C},
         {1, 10960, "Auto Scroll On/Off", N},
         {1, 10946, "Update Rate", S},
         {2, 10947, "200 ms", N},
         {2, 10948, "300 ms", N},
         {2, 10949, "400 ms", N},
         {2, 10950, "500 ms", N},
         {2, 10951, "600 ms", N},
         {2, 10952, "700 ms", N},
         {2, 10953, "800 ms", N},
         {2, 10954, "900 ms", N},
         {2, 10955, "1000 ms", N},
         {2, 10956, "2000 ms", N},
         {2, 10957, "3000 ms", N},
         {2, 10958, "4000 ms", N},
         {2, 10959, "5000 ms", N},
         {1, 10945, "Colorization", N},
         {1, 10944, "Presentation Mode", N},
         {1, 10943, "Embed/Detach", N},
         {1, 10942, "Show/Hide", N},
         {0, 10971, "Message Details", S},
         {1, 10974, "Presentation Mode", N},
         {1, 10973, "Embed/Detach", N},
         {1, 10972, "Show/Hide", N},
         {0, 10975, "Devices", S},
         {1, 10976, "Columns", S},
         {2, 10977, "Identity", C},
         {2, 10978, "Address", C},
         {2, 10979, "Interface", C},
         {2, 10980, "VLAN", C},
         {2, 10981, "Protocol", C},
         {2, 10982, "Profile", C},
         {2, 10983, "Dom.", C},
         {2, 10984, "ANN", C},
         {2, 10985, "SYN", C},
         {2, 10986, "FUP", C},
         {2, 10987, "REQ", C},
         {2, 10988, "RES", C},
         {2, 10989, "MNG", C},
         {2, 10990, "MON", C},
         {1, 10870, "Auto Delete On/Off", N},
         {1, 10871, "Inactivity Duration", S},
         {2, 10872, "15 sec.", N},
         {2, 10873, "30 sec.", N},
         {2, 10874, "60 sec.", N},
         {2, 10875, "90 sec.", N},
         {2, 10876, "120 sec.", N},
         {2, 10877, "180 sec.", N},
         {2, 10878, "300 sec.", N},
         {2, 10879, "600 sec.", N},
         {2, 10880, "900 sec.", N},
         {1, 10997, "Presentation Mode", N},
         {1, 10991, "Embed/Detach", N},
         {1, 10992, "Show/Hide", N},
         {0, 10993, "Events", S},
         {1, 10994, "Presentation Mode", N},
         {1, 10995, "Embed/Detach", N},
         {1, 10996, "Show/Hide", N}},
        {{0, 10890, "About Quorvane", N}},
    };
    const char* titles[] = {"File", "Control", "View", "Help"};

    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    EXPECT_EQ(bar->GetMenu(0), frame->m_fileMenu);
    EXPECT_EQ(bar->GetMenu(1), frame->m_controlMenu);
    EXPECT_EQ(bar->GetMenu(2), frame->m_viewMenu);
    EXPECT_EQ(bar->GetMenu(3), frame->m_helpMenu);
    for (size_t m = 0; m < 4; ++m)
    {
        EXPECT_EQ(bar->GetMenuLabel(m), titles[m]);
        std::vector<Row> rows;
        std::function<void(wxMenu*, int)> walk = [&](wxMenu* menu, int depth)
        {
            for (wxMenuItem* item : menu->GetMenuItems())
            {
                EXPECT_TRUE(item->IsEnabled()) << item->GetItemLabel();
                EXPECT_TRUE(item->GetHelp().empty()) << item->GetItemLabel();
                // The column items show the saved columns (ColumnItemsShowTheLayout).
                const int id = item->GetId();
                const bool column =
                    (id >= ID_MENU_MESSAGE_COLUMN_FIRST && id <= ID_MENU_MESSAGE_COLUMN_LAST) ||
                    (id >= ID_MENU_DEVICE_COLUMN_FIRST && id <= ID_MENU_DEVICE_COLUMN_LAST);
                if (item->IsCheckable() && !column)
                {
                    EXPECT_FALSE(item->IsChecked()) << item->GetItemLabel();
                }
                rows.push_back({depth, item->GetId(), nullptr, item->IsSubMenu() ? S : item->GetKind()});
                m_labels.push_back(item->GetItemLabel());
                if (item->IsSubMenu())
                    walk(item->GetSubMenu(), depth + 1);
            }
        };
        m_labels.clear();
        walk(bar->GetMenu(m), 0);
        ASSERT_EQ(rows.size(), expected[m].size()) << titles[m];
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const Row& want = expected[m][i];
            EXPECT_EQ(rows[i].depth, want.depth) << want.label;
            EXPECT_EQ(rows[i].id, want.id) << want.label;
            EXPECT_EQ(m_labels[i], want.label);
            EXPECT_EQ(rows[i].kind, want.kind) << want.label;
        }
    }
}

// A submenu's own id reaches no handler.
TEST_F(MainFrameTest, SubmenusSendNothing)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    for (int id : {10941, 10961, 10946, 10971, 10975, 10976, 10871, 10993})
    {
        wxCommandEvent pick(wxEVT_MENU, id);
        EXPECT_FALSE(frame->ProcessWindowEvent(pick)) << id;
    }
}

// Start-up goes on when the capture layer works, or when merely no interface was found and a
// file was named; the first command opens that file (its path verbatim) or starts live capture.
TEST_F(MainFrameTest, StartUpOpensTheFileOrStartsCapture)
{
    struct Case
    {
        Pcap pcap;
        const char* file;
        int command;
    };
    const Case cases[] = {
        {Pcap::NoInterface, "/x.pcap", ID_OPEN_CAPTURE_FILE},
        {Pcap::OneInterface, "/x.pcap", ID_OPEN_CAPTURE_FILE},
        {Pcap::OneInterface, "", ID_START_CAPTURE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        quorvMainFrame* frame = OpenFrame(c.pcap, c.file);
        ASSERT_EQ(m_commands.size(), 1u);
        EXPECT_EQ(m_commands[0].id, c.command);
        EXPECT_EQ(m_commands[0].text, c.file);
        // Pausing means nothing for a file.
        EXPECT_EQ(frame->GetMenuBar()->IsEnabled(ID_MENU_PAUSE_RESUME), *c.file == 0);
        EXPECT_FALSE(frame->m_capturing);
        CloseFrame();
        EXPECT_EQ(LastLine(Log()).substr(25), "INFO - Quorvane stopped");
    }
    EXPECT_TRUE(quorvMainFrame::CanStart(QUORV_RESULT_SUCCESS, ""));
    EXPECT_FALSE(quorvMainFrame::CanStart(QUORV_RESULT_NO_INTERFACE, ""));
    EXPECT_FALSE(quorvMainFrame::CanStart(QUORV_RESULT_PCAP_ERROR, "/x.pcap"));
    EXPECT_FALSE(quorvMainFrame::CanStart(QUORV_RESULT_PCAP_ERROR, ""));
}

// Otherwise the error box names the reason, and the process ends with 1 once it is confirmed,
// without the shut-down: nothing is logged as stopped.
TEST_F(MainFrameTest, StartUpFailureShowsTheBoxAndExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        Pcap pcap;
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {Pcap::NoInterface, "", "No capture interface found"},
        {Pcap::Failing, "", "PCAP error - no access to the device list"},
        {Pcap::Failing, "/x.pcap", "PCAP error - no access to the device list"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string expected =
            std::string("box caption=\\[Quorvane\\] text=\\[Could not start Quorvane:\\\\t\\\\n") + c.reason +
            "\\] error-icon=1";
        EXPECT_EXIT(
            {
                BoxReporter reporter;
                reporter.Register();
                OpenFrame(c.pcap, c.file);
            },
            ::testing::ExitedWithCode(1), expected);
    }
    // Each child wrote its log below this test's temporary folder. (Code between the death tests
    // runs again in every child, so the logs are read only here.)
    wxArrayString logs;
    wxDir::GetAllFiles(wxString::FromUTF8(m_temp.Path()), &logs, "log.txt");
    EXPECT_EQ(logs.size(), std::size(cases));
    for (const wxString& log : logs)
    {
        const std::string text = ReadFile(std::string(log.utf8_str()));
        EXPECT_NE(text.find("INFO - Quorvane started"), std::string::npos);
        EXPECT_EQ(text.find("Quorvane stopped"), std::string::npos);
    }
}

// The window tree: the main splitter left | right, the two inner ones top / bottom, the four sub
// panels with their titles, sides and colours, and the remembered windows.
TEST_F(MainFrameTest, WindowTree)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    const wxColour darkBlue(0, 105, 180);
    EXPECT_EQ(frame->GetForegroundColour(), darkBlue);
    EXPECT_EQ(frame->GetBackgroundColour(), *wxWHITE);
    EXPECT_EQ(frame->GetFont().GetFaceName(), "Arial");
    // 1024 pixels wide: the narrow look's frame font.
    EXPECT_EQ(frame->GetFont().GetPointSize(), 7);
    EXPECT_EQ(frame->GetMinSize(), wxSize(1024, 730));
    EXPECT_TRUE(frame->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);

    struct SplitterCase
    {
        int id;
        wxWindow* parent;
        wxSplitMode mode;
        quorvSubPanel* one;
        quorvSubPanel* two;
    };
    const SplitterCase splitters[] = {
        {ID_MAIN_SPLITTER, frame, wxSPLIT_VERTICAL, nullptr, nullptr},
        {ID_MESSAGES_SPLITTER, frame->m_mainSplitter, wxSPLIT_HORIZONTAL, frame->m_messagesSubPanel,
         frame->m_detailsSubPanel},
        {ID_DEVICES_SPLITTER, frame->m_mainSplitter, wxSPLIT_HORIZONTAL, frame->m_devicesSubPanel,
         frame->m_eventsSubPanel},
    };
    for (const SplitterCase& s : splitters)
    {
        SCOPED_TRACE(s.id);
        auto* splitter = dynamic_cast<quorvSplitter*>(frame->FindWindow(s.id));
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(splitter->GetParent(), s.parent);
        EXPECT_TRUE(splitter->IsSplit());
        EXPECT_EQ(splitter->GetSplitMode(), s.mode);
        EXPECT_EQ(splitter->GetMinimumPaneSize(), 1);
        EXPECT_EQ(splitter->GetForegroundColour(), darkBlue);
        EXPECT_EQ(splitter->GetBackgroundColour(), *wxWHITE);
        if (s.one)
        {
            EXPECT_EQ(splitter->GetWindow1(), s.one);
            EXPECT_EQ(splitter->GetWindow2(), s.two);
            EXPECT_EQ(splitter->Slot(0), s.one);
            EXPECT_EQ(splitter->Slot(1), s.two);
        }
    }
    EXPECT_EQ(frame->m_mainSplitter->GetWindow1(), frame->m_messagesSplitter);
    EXPECT_EQ(frame->m_mainSplitter->GetWindow2(), frame->m_devicesSplitter);
    EXPECT_EQ(frame->m_mainSplitter->Slot(0), frame->m_messagesSplitter);
    EXPECT_EQ(frame->m_mainSplitter->Slot(1), frame->m_devicesSplitter);
    EXPECT_EQ(frame->m_mainSplitter->GetContainingSizer(), frame->m_middleRow);

    const std::pair<quorvSubPanel*, const char*> subPanels[] = {
        {frame->m_messagesSubPanel, "Messages"},
        {frame->m_detailsSubPanel, "Message Details"},
        {frame->m_devicesSubPanel, "Devices"},
        {frame->m_eventsSubPanel, "Events"},
    };
    for (const auto& [subPanel, title] : subPanels)
    {
        // The message list and device list panels add their counts to the title.
        EXPECT_TRUE(subPanel->m_titleLabel->GetLabel().StartsWith(title))
            << subPanel->m_titleLabel->GetLabel();
        EXPECT_EQ(subPanel->GetForegroundColour(), *wxWHITE);
        EXPECT_EQ(subPanel->GetBackgroundColour(), darkBlue);
        EXPECT_TRUE(subPanel->IsShownOnScreen()) << title;
    }
}

// The saved layout comes back: a hidden panel stays hidden (its splitter shows only the other
// one), and a detached rectangle waits in the sub panel for the next detach.
TEST_F(MainFrameTest, HiddenPanelsAndDetachedRectanglesComeBack)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    // Hidden as the user hides it: the panel stores its own flag at exit.
    wxMouseEvent blank(wxEVT_NULL);
    frame->m_detailsSubPanel->ToggleShown(blank);
    {
        quorvPrefsLayout* layout = frame->m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        const int32_t rect[4] = {10, 20, 300, 200};
        std::copy(rect, rect + 4, layout->m_panelRect[QUORV_PANEL_EVENTS]);
    }
    CloseFrame();

    frame = OpenFrame(Pcap::OneInterface, "");
    EXPECT_FALSE(frame->m_detailsSubPanel->IsShown());
    EXPECT_FALSE(frame->m_messagesSplitter->IsSplit());
    EXPECT_EQ(frame->m_messagesSplitter->GetWindow1(), frame->m_messagesSubPanel);
    EXPECT_TRUE(frame->m_messagesSubPanel->IsShownOnScreen());
    const std::vector<int32_t> rect(frame->m_eventsSubPanel->m_frameRect,
                                    frame->m_eventsSubPanel->m_frameRect + 4);
    EXPECT_EQ(rect, (std::vector<int32_t>{10, 20, 300, 200}));
    const std::vector<int32_t> none(frame->m_devicesSubPanel->m_frameRect,
                                    frame->m_devicesSubPanel->m_frameRect + 4);
    EXPECT_EQ(none, (std::vector<int32_t>{-1, -1, -1, -1}));
}

// A message event queued to the messages|details splitter climbs to the frame, which keeps one
// reference and shows the message in the details panel (which keeps one of its own). Selecting
// the same message twice changes nothing; clearing the selection gives both back.
TEST_F(MainFrameTest, MessageSelectionKeepsOneReference)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    quorvMsg* message = quorvtest::StoreMessage(*frame->m_messageList, 60);
    // The list keeps a reference of its own once the main timer has listed the message.
    ASSERT_TRUE(PumpUntil([&] { return quorvtest::EveryStoredMessageListed(frame); }))
        << "the stored message listed";
    wxWindow* splitter = frame->FindWindow(ID_MESSAGES_SPLITTER);
    ASSERT_NE(splitter, nullptr);

    int32_t selected = 0;
    for (int round = 0; round < 2; ++round)
    {
        splitter->GetEventHandler()->QueueEvent(new quorvMsgEvent(message));
        ASSERT_TRUE(PumpUntil([&] { return frame->m_detailsPanel->m_message == message; }));
        EXPECT_EQ(frame->m_selectedMessage, message);
        // The event's own reference goes once it has been handled.
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the selection's events to be handled";
        if (round == 0)
            selected = message->GetRefCount();
        else
            EXPECT_EQ(message->GetRefCount(), selected) << "the same selection again took a reference";
    }
    splitter->GetEventHandler()->QueueEvent(new quorvMsgEvent(nullptr));
    ASSERT_TRUE(PumpUntil([&] { return frame->m_selectedMessage == nullptr; }))
        << "the selection to be cleared";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the cleared selection's events to be handled";
    EXPECT_EQ(frame->m_detailsPanel->m_message, nullptr);
    EXPECT_EQ(message->GetRefCount(), selected - 2) << "the frame and the details panel keep none";

    // Kept at exit: the frame and the details give their references back before the store is
    // emptied.
    splitter->GetEventHandler()->QueueEvent(new quorvMsgEvent(message));
    ASSERT_TRUE(PumpUntil([&] { return frame->m_selectedMessage == message; }));
}

// A capture file read through the core into the frame's store is ended at exit, whether by the
// File menu's Exit or by closing the window: no capture thread is left, and the filter settings
// get their reference back, so "filters.tvx" is written.
TEST_F(MainFrameTest, ExitEndsAFileCapture)
{
    for (bool byMenu : {true, false})
    {
        SCOPED_TRACE(byMenu ? "Exit" : "close");
        quorvMainFrame* frame = OpenFrame(Pcap::NoInterface, wxString(CAPTURE));
        ASSERT_EQ(PcapOpenCaptureFile(CAPTURE, frame->m_messageList, frame->m_deviceList),
                  QUORV_RESULT_SUCCESS);
        ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000));
        EXPECT_GT(frame->m_messageList->GetSize(), 0u);
        const std::string filters = PrefsFile("filters.tvx");
        if (!filters.empty())
            wxRemoveFile(wxString::FromUTF8(filters));

        if (byMenu)
        {
            wxCommandEvent exit(wxEVT_MENU, ID_MENU_EXIT);
            frame->ProcessWindowEvent(exit);
        }
        else
        {
            frame->Close();
        }
        ASSERT_TRUE(PumpUntil([this] { return !m_frame; }, 5000));
        EXPECT_EQ(PcapCountCaptureThreads(), 0);
        EXPECT_FALSE(PrefsFile("filters.tvx").empty()) << "filters.tvx was not written";
        EXPECT_EQ(LastLine(Log()).substr(25), "INFO - Quorvane stopped");
    }
}

// The core converts paths with the C library, which follows LC_CTYPE; the toolkit leaves it at
// "C". With the character type of the environment a home folder named with "ü" gets its
// settings files.
// The event log tells the user, once each, that their settings are not kept (run as root with
// another user's home) and that the automatic dump file cannot be opened, however many frames try.
TEST_F(MainFrameTest, EventLogSaysWhySettingsAreNotKeptAndWhyThereIsNoDump)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the settings folder to another user";
    const std::string home = m_temp.Path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    setenv("HOME", home.c_str(), 1);
    const std::string userDir = std::string(wxStandardPaths::Get().GetUserLocalDataDir().mb_str());
    ASSERT_EQ(mkdir(userDir.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), 54321, 54321), 0);
    ASSERT_EQ(chown(userDir.c_str(), 54321, 54321), 0);

    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    auto linesStarting = [frame](const wxString& start)
    {
        std::vector<wxString> found;
        for (size_t i = 0; i < frame->m_eventLog->GetLineCount(); ++i)
            if (frame->m_eventLog->m_texts[i].StartsWith(start))
                found.push_back(frame->m_eventLog->m_texts[i]);
        return found;
    };
    const std::vector<wxString> settings = linesStarting("Settings are not kept: ");
    ASSERT_EQ(settings.size(), 1u);
    // The home is another user's, so nothing in it is used: the line names the home as the reason.
    EXPECT_NE(settings[0].Find(wxString(home) + " belongs to uid 54321"), wxNOT_FOUND) << settings[0];
    EXPECT_NE(settings[0].Find("setcap cap_net_raw+eip"), wxNOT_FOUND) << settings[0];
    EXPECT_NE(settings[0].Find("plain sudo"), wxNOT_FOUND) << settings[0];

    // Live frames as a capture thread hands them over, with the dump on and its folder missing.
    const std::string dump = m_temp.Path() + "/missing/dump.pcap";
    quorvPrefsMemory* memory = frame->m_prefs->GetMemory();
    auto liveFrame = [frame, memory]
    {
        quorvLocker locker(frame->m_lock);
        PcapUpdateAutoDump(memory);
    };
    {
        quorvLocker locker(frame->m_lock);
        memory->m_autoDump = true;
        memory->m_dumpFile = wxString(dump);
    }
    liveFrame();
    liveFrame();
    const wxString told = "Automatic dump file " + dump + " could not be opened: " + m_temp.Path() +
                          "/missing cannot be opened: No such file or directory";
    EXPECT_TRUE(PumpUntil([&] { return !linesStarting("Automatic dump file").empty(); }))
        << "the dump line in the event log";
    const uint64_t tick = frame->m_tickNumber;
    liveFrame();
    EXPECT_TRUE(PumpUntil([&] { return frame->m_tickNumber >= tick + 3; })) << "three more main ticks";
    EXPECT_EQ(linesStarting("Automatic dump file"), std::vector<wxString>{told});
    EXPECT_EQ(linesStarting("Settings are not kept: ").size(), 1u);
    {
        quorvLocker locker(frame->m_lock);
        memory->m_autoDump = false;
    }
    CloseFrame();
    // Nothing was written into the other user's folder.
    EXPECT_EQ(quorvtest::ListFolder(userDir), std::vector<std::string>());
}

// Run as root with a desktop's whole environment (sudo -E), the names plain sudo would have
// dropped are told in the Events panel as in the log: the count shows in the text column, and the
// cut line's tip shows every name, wrapped on the screen.
TEST_F(MainFrameTest, EventLogNamesWhatARootRunDropped)
{
    const quorvEnvironment given = {
        {"BROWSER", "firefox"},
        {"CLUTTER_IM_MODULE", "ibus"},
        {"COLORTERM", "truecolor"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"DEBUGINFOD_URLS", "https://debuginfod.debian.net"},
        {"DESKTOP_SESSION", "gnome"},
        {"DISPLAY", ":0"},
        {"EDITOR", "vim"},
        {"GDK_DPI_SCALE", "1.25"},
        {"GDK_SCALE", "2"},
        {"GDMSESSION", "gnome"},
        {"GIO_LAUNCHED_DESKTOP_FILE", "/usr/share/applications/org.gnome.Terminal.desktop"},
        {"GIO_LAUNCHED_DESKTOP_FILE_PID", "2201"},
        {"GJS_DEBUG_OUTPUT", "stderr"},
        {"GJS_DEBUG_TOPICS", "JS ERROR;JS LOG"},
        {"GNOME_DESKTOP_SESSION_ID", "this-is-deprecated"},
        {"GNOME_SETUP_DISPLAY", ":1"},
        {"GNOME_SHELL_SESSION_MODE", "user"},
        {"GNOME_TERMINAL_SCREEN", "/org/gnome/Terminal/screen/1"},
        {"GNOME_TERMINAL_SERVICE", ":1.120"},
        {"GPG_AGENT_INFO", "/run/user/1000/gnupg/S.gpg-agent:0:1"},
        {"GTK2_RC_FILES", "/home/u/.gtkrc-2.0"},
        {"GTK_IM_MODULE", "ibus"},
        {"GTK_MODULES", "gail:atk-bridge"},
        {"GTK_THEME", "Adwaita:dark"},
        {"HOME", "/home/u"},
        {"IM_CONFIG_PHASE", "1"},
        {"INVOCATION_ID", "5d1e6f0c9b2a4d8e8f7a6b5c4d3e2f1a"},
        {"JOURNAL_STREAM", "8:41234"},
        {"LANG", "de_DE.UTF-8"},
        {"LESSCLOSE", "/usr/bin/lesspipe %s %s"},
        {"LESSOPEN", "| /usr/bin/lesspipe %s"},
        {"LOGNAME", "u"},
        {"LS_COLORS", "rs=0:di=01;34"},
        {"MAIL", "/var/mail/u"},
        {"MANAGERPID", "1801"},
        {"OLDPWD", "/home/u"},
        {"PATH", "/home/u/.local/bin:/usr/local/bin:/usr/bin:/bin"},
        {"PWD", "/home/u/captures"},
        {"QT_ACCESSIBILITY", "1"},
        {"QT_IM_MODULE", "ibus"},
        {"QT_SCALE_FACTOR", "2"},
        {"SESSION_MANAGER", "local/desk:@/tmp/.ICE-unix/1900,unix/desk:/tmp/.ICE-unix/1900"},
        {"SHELL", "/bin/bash"},
        {"SHLVL", "1"},
        {"SSH_AGENT_LAUNCHER", "gnome-keyring"},
        {"SSH_AUTH_SOCK", "/run/user/1000/keyring/ssh"},
        {"SUDO_COMMAND", "/usr/bin/quorvane"},
        {"SUDO_GID", "1000"},
        {"SUDO_UID", "1000"},
        {"SUDO_USER", "u"},
        {"SYSTEMD_EXEC_PID", "2099"},
        {"TERM", "xterm-256color"},
        {"USER", "u"},
        {"USERNAME", "u"},
        {"VTE_VERSION", "7006"},
        {"WINDOWPATH", "2"},
        {"XAUTHORITY", "/run/user/1000/gdm/Xauthority"},
        {"XCURSOR_SIZE", "48"},
        {"XCURSOR_THEME", "Adwaita"},
        {"XDG_CONFIG_DIRS", "/etc/xdg/xdg-gnome:/etc/xdg"},
        {"XDG_CURRENT_DESKTOP", "GNOME"},
        {"XDG_DATA_DIRS", "/usr/share/gnome:/usr/local/share/:/usr/share/"},
        {"XDG_MENU_PREFIX", "gnome-"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"XDG_SESSION_CLASS", "user"},
        {"XDG_SESSION_DESKTOP", "gnome"},
        {"XDG_SESSION_TYPE", "x11"},
        {"XMODIFIERS", "@im=ibus"},
        {"_", "/usr/bin/sudo"},
    };
    const quorvRootEnvironment start = quorvEnvironmentForRoot(0, getpwuid(0), given);
    quorvNoteRootStart(start, given);
    // The notices are the process's: the next test starts from none.
    struct Forget
    {
        ~Forget() { quorvNoteRootStart(quorvRootEnvironment(), quorvEnvironment()); }
    } forget;
    const wxString notice = wxString::FromUTF8(quorvRootEnvironmentNotice());
    const wxString count = wxString::Format("Run as root, %d variables given are not used",
                                            static_cast<int>(start.dropped.size()));
    ASSERT_TRUE(notice.StartsWith(count)) << notice;
    ASSERT_GT(notice.length(), 800u) << "a desktop's environment names this many";

    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    quorvEventLogPanel* log = frame->m_eventLog;
    wxListCtrl* list = log->m_list;
    long row = -1;
    for (long at = 0; at < list->GetItemCount(); ++at)
        if (list->GetItemText(at, 3) == notice)
            row = row < 0 ? at : -2;
    ASSERT_GE(row, 0) << "the line shows in the Events panel once";
    // The count reads in the column, whatever of the names it cuts.
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the shown main window to be laid out";
    EXPECT_LE(list->GetTextExtent(count).x + 2 * QUORV_EVENT_LOG_CELL_PADDING, list->GetColumnWidth(3));
    // The pointer over it shows the whole line, every name, wrapped inside the screen.
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect));
    int textLeft = 0;
    for (int column = 0; column < 3; ++column)
        textLeft += list->GetColumnWidth(column);
    ASSERT_TRUE(
        quorvtest::MovePointer(list->ClientToScreen(wxPoint(textLeft + 20, rect.y + rect.height / 2))));
    EXPECT_TRUE(
        PumpUntil([&] { return log->m_tipText == notice && log->m_tip && log->m_tip->IsShown(); }, 5000))
        << "waited for the tip of the line; its text: \"" << log->m_tipText << "\"";
    if (log->m_tip && log->m_tip->IsShown())
    {
        const wxRect tip = log->m_tip->GetScreenRect();
        const wxRect area = wxDisplay(0u).GetClientArea();
        EXPECT_TRUE(area.Contains(tip)) << tip.x << "," << tip.y << " " << tip.width << "x" << tip.height;
        EXPECT_GT(tip.height, 5 * list->GetCharHeight()) << "the names are wrapped onto lines";
    }
    for (const std::string& name : start.dropped)
        EXPECT_NE(log->m_tipText.Find(wxString::FromUTF8(name)), wxNOT_FOUND) << name;
    ASSERT_TRUE(quorvtest::MovePointer(wxPoint(5, 5)));
    // And the log has it whole.
    EXPECT_NE(Log().find(notice.utf8_string()), std::string::npos);
}

TEST_F(MainFrameTest, NonAsciiHomeGetsTheSettings)
{
    const std::string home = m_temp.Path() + "/h\xc3\xbcme";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    setenv("HOME", home.c_str(), 1);
    const std::string saved = setlocale(LC_CTYPE, nullptr);
    quorvUseEnvironmentCharacterType();
    OpenFrame(Pcap::OneInterface, "");
    CloseFrame();
    setlocale(LC_CTYPE, saved.c_str());

    wxArrayString files;
    wxDir::GetAllFiles(wxString::FromUTF8(home), &files, "*.tvx", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    EXPECT_EQ(files.size(), 6u);
}
} // namespace

namespace
{
// Where the X server has the frame: the window manager's frame's corner and the window's own size.
wxRect ServerPlace(wxFrame* frame)
{
    GdkWindow* window = gtk_widget_get_window(frame->GetHandle());
    if (!window)
        return wxRect();
    GdkRectangle outer;
    gdk_window_get_frame_extents(window, &outer);
    return wxRect(outer.x, outer.y, gdk_window_get_width(window), gdk_window_get_height(window));
}

// Places the frame as a user does, through the window manager: the frame's corner at the
// rectangle's corner and the window, without the window manager's frame, at its size. Openbox
// answers leaving maximised with the old size and new border widths a moment later, and an answer
// that arrives after the request overrides it, so the request is made again until the frame has
// kept the place for a while.
bool PlaceUntilSettled(wxFrame* frame, const wxRect& rect)
{
    wxStopWatch total;
    wxStopWatch held;
    bool holding = false;
    long lastRequest = -1000;
    while (total.Time() < 5000)
    {
        if (ServerPlace(frame) == rect)
        {
            if (!holding)
                held.Start();
            holding = true;
            if (held.Time() >= 300)
                return true;
        }
        else
        {
            holding = false;
            if (total.Time() - lastRequest >= 300)
            {
                gdk_window_move_resize(gtk_widget_get_window(frame->GetHandle()), rect.x, rect.y, rect.width,
                                       rect.height);
                lastRequest = total.Time();
            }
        }
        // The poll step of this bounded wait: the window manager's late answer, which the place must
        // outlast, has no sign of its own.
        PumpFor(20);
    }
    return false;
}

std::string RectText(const wxRect& rect)
{
    return wxString::Format("%d,%d %dx%d", rect.x, rect.y, rect.width, rect.height).ToStdString();
}

// The frame comes back where it was closed, maximised when it was closed maximised or when its
// place lies on no display, and it cannot be made smaller than 1024 x 730.
TEST_F(MainFrameTest, GeometryComesBack)
{
    quorvtest::WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    // No place saved yet.
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    EXPECT_TRUE(PumpUntil([&] { return frame->IsMaximized(); }));
    frame->Maximize(false);
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsMaximized(); }));
    const wxRect placed(100, 50, 1200, 800);
    ASSERT_TRUE(PlaceUntilSettled(frame, placed)) << RectText(ServerPlace(frame));
    CloseFrame();
    EXPECT_EQ(ReadFile(PrefsFile("layout.tvx")).substr(0, 19), "100, 50, 1200, 800\n");

    frame = OpenFrame(Pcap::OneInterface, "");
    EXPECT_TRUE(PumpUntil([&] { return ServerPlace(frame) == placed; })) << RectText(ServerPlace(frame));
    EXPECT_FALSE(frame->IsMaximized());
    // Left where it came back, it keeps its place at the next exit.
    CloseFrame();
    EXPECT_EQ(ReadFile(PrefsFile("layout.tvx")).substr(0, 19), "100, 50, 1200, 800\n");
    frame = OpenFrame(Pcap::OneInterface, "");
    ASSERT_TRUE(PumpUntil([&] { return ServerPlace(frame) == placed; }))
        << "the window back at " << RectText(placed) << ", is at " << RectText(ServerPlace(frame));
    frame->SetSize(wxSize(800, 600));
    EXPECT_TRUE(PumpUntil([&] { return ServerPlace(frame).GetSize() != placed.GetSize(); }))
        << "the window manager to answer the smaller size";
    EXPECT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the answered size to be laid out";
    EXPECT_GE(frame->GetSize().x, 1024);
    EXPECT_GE(frame->GetSize().y, 730);

    frame->Maximize(true);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized(); }));
    CloseFrame();
    EXPECT_EQ(ReadFile(PrefsFile("layout.tvx")).substr(0, 13), "0, 0, -1, -1\n");
    frame = OpenFrame(Pcap::OneInterface, "");
    EXPECT_TRUE(PumpUntil([&] { return frame->IsMaximized(); }));
    CloseFrame();

    // A place on a monitor that is gone.
    const std::string layoutFile = PrefsFile("layout.tvx");
    std::string text = ReadFile(layoutFile);
    text = "5000, 4000, 1200, 800" + text.substr(text.find('\n'));
    std::ofstream(layoutFile) << text;
    ASSERT_EQ(wxDisplay::GetFromPoint(wxPoint(5000, 4000)), wxNOT_FOUND);
    frame = OpenFrame(Pcap::OneInterface, "");
    EXPECT_TRUE(PumpUntil([&] { return frame->IsMaximized(); }));
}
} // namespace

// The top bar, filter bar and counter columns as the window shows them before capture starts.
TEST_F(MainFrameTest, StatusAreaControls)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    // Wide enough for the wide look, whose images the controls are created with.
    frame->SetSize(1400, 800);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize().x == 1400; })) << "the window 1400 wide";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the widened window to be laid out";
    EXPECT_EQ(frame->m_topBar->GetId(), ID_TOP_BAR);
    EXPECT_EQ(frame->m_messageCounterPanel->GetId(), 10101);
    EXPECT_EQ(frame->m_deviceCounterPanel->GetId(), 10301);
    EXPECT_EQ(frame->m_mainTimer.GetId(), 10998);
    EXPECT_TRUE(frame->m_mainTimer.IsRunning());
    EXPECT_EQ(frame->m_mainTimer.GetInterval(), 100);
    EXPECT_EQ(frame->m_versionLabel->GetLabel(), GetVersionText());
    EXPECT_EQ(GetVersionText(), "v0.1.0");
    EXPECT_EQ(frame->m_versionLabel->GetFont().GetFaceName(), "Arial");
    EXPECT_EQ(frame->m_memoryLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(frame->m_memoryGauge->GetRange(), 100);
    EXPECT_EQ(frame->m_memoryGauge->GetSize(), wxSize(250, 20));
    // No tray on a bare X server.
    EXPECT_EQ(frame->m_trayIcon, nullptr);

    struct Image
    {
        wxStaticBitmap* bitmap;
        int number;
    };
    const Image images[] = {
        {frame->m_bannerBitmap, 257},        {frame->m_memoryChipBitmap, 218},
        {frame->m_messagesBitmap, 217},      {frame->m_devicesBitmap, 219},
        {frame->m_maximizeRightBitmap, 12},  {frame->m_leftSplitEvenBitmap, 11},
        {frame->m_rightSplitEvenBitmap, 11}, {frame->m_maximizeLeftBitmap, 13},
    };
    for (const Image& image : images)
        EXPECT_TRUE(quorvtest::SameImage(image.bitmap->GetBitmap(), image.number)) << image.number;

    struct Button
    {
        quorvBitmapButton* button;
        int pressed, normal, hover;
        const char* tip;
    };
    const Button buttons[] = {
        {frame->m_filterButtons[0], 138, 137, 139, "Change Interface(s) Filter"},
        {frame->m_filterButtons[1], 138, 137, 139, "Change Protocol(s) Filter"},
        {frame->m_filterButtons[2], 138, 137, 139, "Change Domain(s) Filter"},
        {frame->m_filterButtons[3], 138, 137, 139, "Change Message(s) Filter"},
        {frame->m_filterButtons[4], 138, 137, 139, "Change Device(s) Filter"},
        {frame->m_pauseButton, 154, 153, 155, "Pause/Resume capturing"},
        {frame->m_resetButton, 175, 174, 176, "Clear current capture"},
        {frame->m_preferencesButton, 141, 140, 142, "Preferences"},
    };
    for (const Button& b : buttons)
    {
        SCOPED_TRACE(b.tip);
        EXPECT_EQ(b.button->GetToolTipText(), b.tip);
        EXPECT_TRUE(quorvtest::SameImage(b.button->GetBitmap(), b.normal));
        EXPECT_TRUE(quorvtest::SameImage(b.button->m_pressedBitmap, b.pressed));
        EXPECT_TRUE(quorvtest::SameImage(b.button->m_hoverBitmap, b.hover));
        EXPECT_TRUE(b.button->IsEnabled());
    }

    const char* const captions[] = {
        "Interface(s):", "Protocol(s):", "Domain(s):", "Message(s):", "Device(s):"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame->m_filterCaptions[i]->GetLabel(), captions[i]);
    EXPECT_EQ(frame->m_filtersCaption->GetLabel(), "Filters");
    EXPECT_EQ(frame->m_controlCaption->GetLabel(), "Control");

    struct Counter
    {
        quorvLabel* caption;
        quorvLabel* counter;
        const char* text;
        const char* tip;
    };
    const Counter counters[] = {
        {nullptr, frame->m_messageCounters[0], nullptr, "Number of received messages"},
        {frame->m_messageCaptions[1], frame->m_messageCounters[1], "ANN",
         "Number of received announce messages"},
        {frame->m_messageCaptions[4], frame->m_messageCounters[4], "REQ",
         "Number of received request messages"},
        {frame->m_messageCaptions[8], frame->m_messageCounters[8], "OTH",
         "Number of received other messages"},
        {nullptr, frame->m_deviceCounters[0], nullptr, "Number of discovered devices"},
        {frame->m_deviceCaptions[1], frame->m_deviceCounters[1], "GM", "Number of discovered grandmasters"},
        {frame->m_deviceCaptions[5], frame->m_deviceCounters[5], "SLA", "Number of discovered slaves"},
        {frame->m_deviceCaptions[7], frame->m_deviceCounters[7], "OTH", "Number of discovered other devices"},
    };
    for (const Counter& c : counters)
    {
        SCOPED_TRACE(c.tip);
        if (c.caption)
        {
            EXPECT_EQ(c.caption->GetLabel(), c.text);
            EXPECT_EQ(c.caption->GetToolTipText(), c.tip);
        }
        EXPECT_EQ(c.counter->GetToolTipText(), c.tip);
        EXPECT_EQ(c.counter->GetFont().GetPointSize(), 10);
        EXPECT_EQ(c.counter->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    }
    EXPECT_EQ(frame->m_messageCaptions[0], nullptr);
    for (quorvLabel* blank : frame->m_blankLabels)
    {
        EXPECT_TRUE(blank->GetLabel().empty());
        EXPECT_TRUE(blank->GetToolTipText().empty());
    }
    // Within a second the counters and the gauge have run on their ticks.
    EXPECT_TRUE(PumpUntil([&] { return frame->m_messageCounters[0]->GetLabel() == "0"; }, 2000));
    EXPECT_EQ(frame->m_deviceCounters[7]->GetLabel(), "0");
    EXPECT_TRUE(PumpUntil([&] { return frame->m_memoryLabel->GetLabel() == "0% (0/64 MB)"; }, 2000))
        << frame->m_memoryLabel->GetLabel();
}

// A capture file means nothing to pause.
TEST_F(MainFrameTest, PauseButtonOffForAFile)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, CAPTURE);
    EXPECT_FALSE(frame->m_pauseButton->IsEnabled());
}

TEST_F(MainFrameTest, ColumnItemsShowTheLayout)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    {
        quorvPrefsLayout* layout = frame->m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        for (int i = 0; i < 32; ++i)
        {
            layout->m_messageColumns[i] = i % 2 == 0;
            layout->m_deviceColumns[i] = i % 3 == 0;
        }
    }
    CloseFrame();
    frame = OpenFrame(Pcap::OneInterface, "");
    for (int id = ID_MENU_MESSAGE_COLUMN_FIRST; id <= ID_MENU_MESSAGE_COLUMN_LAST; ++id)
        EXPECT_EQ(frame->GetMenuBar()->IsChecked(id), (id - 10961) % 2 == 0) << id;
    for (int id = ID_MENU_DEVICE_COLUMN_FIRST; id <= ID_MENU_DEVICE_COLUMN_LAST; ++id)
        EXPECT_EQ(frame->GetMenuBar()->IsChecked(id), (id - 10974) % 3 == 0) << id;
}

// The five filter labels read from "filters.tvx" files (interfaces, protocols, domains, message
// types, device filter switch, devices), with two live interfaces.
TEST_F(MainFrameTest, FilterLabelsFromTheFiltersFile)
{
    OpenFrame(Pcap::TwoInterfaces, "");
    CloseFrame();
    const std::string path = PrefsFile("filters.tvx");
    ASSERT_FALSE(path.empty());
    const std::string allTypes = "000 001 002 003 006 007 008 009 010 011 012 013 \n";
    std::string allDomains;
    for (int d = 0; d < 256; ++d)
        allDomains += wxString::Format("%03d ", d).ToStdString();
    allDomains += "\n";
    const std::string allInterfaces = "000 001 \n";
    const std::string allProtocols = "001 002 003 \n";
    struct Case
    {
        std::string file;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {allInterfaces + allProtocols + allDomains + allTypes + "0\n", {"All", "All", "All", "All", "All"}},
        {"\n" + allProtocols + allDomains + allTypes + "0\n", {"None", "All", "All", "All", "All"}},
        {"001 \n001 \n000 \n" + allTypes + "1\n", {"qfake1", "IPv4", "0", "All", "None"}},
        {allInterfaces + "001 003 \n005 007 \n000 \n1\n0x0011223344556677:00001\n",
         {"All", "Selected", "Selected", "Sync", "Selected"}},
        // A file or a line that cannot be read gives that filter's default, not "None", which
        // would hide every message.
        {"", {"All", "All", "All", "All", "All"}},
        {"\xff\xfe garbage\n\x01\n", {"All", "All", "All", "All", "All"}},
        {"1, 2, x, 4, 0\n", {"All", "All", "All", "All", "All"}},
        {allInterfaces + "xyz\n\n" + allTypes + "0\n", {"All", "All", "None", "All", "All"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        {
            std::ofstream out(path, std::ios::trunc);
            out << c.file;
        }
        quorvMainFrame* frame = OpenFrame(Pcap::TwoInterfaces, "");
        std::vector<std::string> labels;
        for (quorvLabel* label : frame->m_filterLabels)
            labels.push_back(label->GetLabel().utf8_string());
        EXPECT_EQ(labels, c.labels);
        CloseFrame();
    }

    // With a single live interface, selecting it is every interface: "All" comes before its name.
    {
        std::ofstream out(path, std::ios::trunc);
        out << "000 \n" << allProtocols << allDomains << allTypes << "0\n";
    }
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    EXPECT_EQ(frame->m_filterLabels[0]->GetLabel(), "All");
}

namespace
{
// One row of tshark's summary of the shared captures: the file, its link type, the PTP frames and
// the counts by message type ("Announce=10 Delay_Req=6 ...").
struct Reference
{
    std::string file;
    std::string encapsulation;
    uint64_t ptpFrames = 0;
    std::map<std::string, uint64_t> types;
};

std::vector<Reference> ReadSummary()
{
    std::vector<Reference> rows;
    std::ifstream in(QUORV_CAPTURES "/reference/SUMMARY.tsv");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#' || line.rfind("capture\t", 0) == 0)
            continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() < 6)
            continue;
        Reference row;
        row.file = fields[0];
        row.encapsulation = fields[2];
        row.ptpFrames = std::stoull(fields[4]);
        std::stringstream types(fields[5]);
        std::string entry;
        while (types >> entry)
        {
            const size_t equals = entry.find('=');
            row.types[entry.substr(0, equals)] = std::stoull(entry.substr(equals + 1));
        }
        // tshark also dissects the PTP message quoted in an ICMP "port unreachable" reply; the
        // capture filter admits PTP over UDP only, so those three are not messages here.
        if (row.file == "i1_unicast_udp4.pcap")
        {
            for (const char* type : {"Announce", "Sync", "Follow_Up"})
                --row.types[type];
            row.ptpFrames -= 3;
        }
        rows.push_back(row);
    }
    return rows;
}
} // namespace

// Each shared Ethernet capture read through the core into the frame's store: once the file is
// read and an even tick has run, the counter column shows tshark's numbers.
TEST_F(MainFrameTest, MessageCountersMatchTshark)
{
    const std::vector<Reference> rows = ReadSummary();
    ASSERT_FALSE(rows.empty());
    int checked = 0;
    for (const Reference& row : rows)
    {
        if (row.encapsulation != "Ethernet")
            continue;
        SCOPED_TRACE(row.file);
        const wxString path = wxString::FromUTF8(QUORV_CAPTURES "/" + row.file);
        quorvMainFrame* frame = OpenFrame(Pcap::NoInterface, path);
        ASSERT_EQ(PcapOpenCaptureFile(path, frame->m_messageList, frame->m_deviceList), QUORV_RESULT_SUCCESS);
        ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000));
        frame->m_mainTimer.Stop();
        wxTimerEvent tick(frame->m_mainTimer);
        do
            frame->OnTimer(tick);
        while (frame->m_tickCounter % 2 != 0);

        auto count = [&](std::initializer_list<const char*> names)
        {
            uint64_t sum = 0;
            for (const char* name : names)
            {
                auto it = row.types.find(name);
                sum += it == row.types.end() ? 0 : it->second;
            }
            return std::to_string(sum);
        };
        const std::string known[] = {"Announce",   "Sync",        "Follow_Up", "Delay_Req", "Pdelay_Req",
                                     "Delay_Resp", "Pdelay_Resp", "Signaling", "Management"};
        uint64_t other = row.ptpFrames;
        for (const std::string& name : known)
            other -= row.types.count(name) ? row.types.at(name) : 0;
        const std::vector<std::string> expected = {std::to_string(row.ptpFrames),
                                                   count({"Announce"}),
                                                   count({"Sync"}),
                                                   count({"Follow_Up"}),
                                                   count({"Delay_Req", "Pdelay_Req"}),
                                                   count({"Delay_Resp", "Pdelay_Resp"}),
                                                   count({"Signaling"}),
                                                   count({"Management"}),
                                                   std::to_string(other)};
        std::vector<std::string> shown;
        for (quorvLabel* label : frame->m_messageCounters)
            shown.push_back(label->GetLabel().utf8_string());
        EXPECT_EQ(shown, expected);
        // The device total is the device list's size.
        EXPECT_EQ(frame->m_deviceCounters[0]->GetLabel(),
                  wxString::Format("%u", static_cast<unsigned>(frame->m_deviceList->m_devices.size())));
        CloseFrame();
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

// A message with a TLV shown in the details pane of the window at its first size and at a larger
// one: GTK's least size for the notebook with its tabs and pages fits in what the pane gives it
// (below that GTK complains at the next layout), and no such complaint comes.
TEST_F(MainFrameTest, DetailsNotebookFitsItsPaneWithATlvPage)
{
    const wxString path = wxString::FromUTF8(QUORV_CAPTURES "/g2_mgmt_l2.pcap");
    quorvMainFrame* frame = OpenFrame(Pcap::NoInterface, path);
    ASSERT_EQ(PcapOpenCaptureFile(path, frame->m_messageList, frame->m_deviceList), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000)) << "the capture to be read";
    quorvMsg* message = nullptr;
    {
        quorvLocker locker(frame->m_lock);
        for (size_t i = 0; i < frame->m_messageList->GetSize() && !message; ++i)
            if (frame->m_messageList->GetAt(uint32_t(i))->GetTlvCount() > 0)
                message = frame->m_messageList->GetAt(uint32_t(i));
        ASSERT_NE(message, nullptr) << "no message with a TLV";
        message->AddRef();
    }
    quorvMessageDetailsPanel* details = frame->m_detailsPanel;
    const int criticals = quorvtest::GlibCriticalCount();
    for (const wxSize& size : {wxSize(1024, 730), wxSize(1280, 800)})
    {
        SCOPED_TRACE(wxString::Format("%dx%d", size.x, size.y).ToStdString());
        frame->SetSize(size);
        EXPECT_TRUE(PumpUntil([&] { return frame->GetSize() == size; })) << "the window to take the size";
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the window's layout to be handled";
        details->SetMessage(nullptr, true);
        details->SetMessage(message, true);
        ASSERT_FALSE(details->m_tlvPanels.empty());
        GtkRequisition least;
        gtk_widget_get_preferred_size(details->m_notebook->GetHandle(), &least, nullptr);
        EXPECT_LE(least.height, details->m_notebook->GetSize().y);
        EXPECT_LE(least.width, details->m_notebook->GetSize().x);
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the details' layout to be handled";
    }
    EXPECT_EQ(quorvtest::GlibCriticalCount(), criticals);
    message->Release();
    CloseFrame();
}

namespace
{
// GTK's own least size of a widget: what its parts need, without the size request the toolkit keeps
// at the window's current size.
wxSize GtkLeastSize(wxWindow* window)
{
    GtkWidget* widget = window->GetHandle();
    gint width = 0, height = 0, natural = 0;
    GTK_WIDGET_GET_CLASS(widget)->get_preferred_width(widget, &width, &natural);
    GTK_WIDGET_GET_CLASS(widget)->get_preferred_height(widget, &height, &natural);
    return wxSize(width, height);
}
} // namespace

// A message with as many pages as the details notebook gets, while the user shrinks the details
// pane down to the least the window allows, through its sashes and with a real drag: GTK draws the
// notebook only where its tabs and pages fit (below that it complains at every layout and draws
// tabs at negative sizes), so the notebook leaves while it does not fit and comes back whole when
// the pane grows again, and GTK never complains.
TEST_F(MainFrameTest, DetailsNotebookLeavesAPaneTooSmallAndComesBackWhole)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    quorvtest::PtpFrame signaling;
    signaling.Ethernet(0x0800).Ipv4().Udp(320).PtpHeader(0x0C).PortIdentity(1, 1);
    for (int i = 0; i < 20; ++i)
        signaling.Tlv(0x0003, {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01});
    signaling.EndPtp().EndUdp();
    auto* message =
        new quorvMsg(frame->m_lock, 1, nullptr, nullptr, frame->m_messageList->m_memoryManager,
                     signaling.Data().data(), uint32_t(signaling.Size()), quorvCaptureTime{1800000000, 0});
    ASSERT_EQ(message->Dissect(), 1);
    quorvMessageDetailsPanel* details = frame->m_detailsPanel;
    details->SetMessage(message, true);
    message->Release();
    quorvNotebook* notebook = details->m_notebook;
    ASSERT_EQ(notebook->GetPageCount(), 5 + QUORV_DETAILS_MAX_TLV_PAGES + 1);
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the message's pages to be laid out";

    // What GTK gave the notebook against what it needs, for the failure messages.
    auto sizes = [&]
    {
        GtkAllocation given;
        gtk_widget_get_allocation(notebook->GetHandle(), &given);
        const wxSize least = GtkLeastSize(notebook);
        const wxSize pane = frame->m_detailsSubPanel->GetSize();
        return wxString::Format("pane %dx%d, notebook given %dx%d, needs %dx%d", pane.x, pane.y, given.width,
                                given.height, least.x, least.y)
            .ToStdString();
    };
    auto drawnWhole = [&]
    {
        GtkAllocation given;
        gtk_widget_get_allocation(notebook->GetHandle(), &given);
        const wxSize least = GtkLeastSize(notebook);
        return gtk_widget_get_mapped(notebook->GetHandle()) && given.width >= least.x &&
               given.height >= least.y;
    };
    ASSERT_TRUE(drawnWhole()) << sizes();
    const int warnings = quorvtest::GtkWarningCount();
    int hidden = 0;
    auto checkAt = [&](quorvSplitter* splitter, int position)
    {
        SCOPED_TRACE(wxString::Format("%s sash at %d",
                                      splitter == frame->m_mainSplitter ? "main" : "messages", position)
                         .ToStdString());
        splitter->SetSashPosition(position);
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the pane's layout to be handled";
        EXPECT_TRUE(drawnWhole() || !gtk_widget_get_mapped(notebook->GetHandle())) << sizes();
        hidden += !notebook->IsShown();
    };

    // Lower and lower, down to the least height the splitter leaves the details, then narrower and
    // narrower down to one pixel.
    quorvSplitter* messages = frame->m_messagesSplitter;
    quorvSplitter* main = frame->m_mainSplitter;
    const int messagesSash = messages->GetSashPosition();
    const int mainSash = main->GetSashPosition();
    const int lowest = messages->GetSize().y - messages->GetSashSize() - 1;
    for (int position = messagesSash; position < lowest; position += 24)
        checkAt(messages, position);
    checkAt(messages, lowest);
    // The splitter keeps the details' header in view: it stops short of the one pixel asked for.
    const int lowestTaken = messages->GetSashPosition();
    checkAt(messages, messagesSash);
    for (int position = mainSash; position > 1; position -= 32)
        checkAt(main, position);
    checkAt(main, 1);
    EXPECT_GT(hidden, 0) << "no size was too small for the notebook";
    checkAt(main, mainSash);
    EXPECT_TRUE(drawnWhole()) << "grown back: " << sizes();

    // The user drags the sash between the message list and the details down to the window's edge.
    const wxPoint origin = messages->GetScreenPosition();
    const int x = origin.x + messages->GetSize().x / 2;
    const int sashMiddle = messages->GetSashSize() / 2;
    ASSERT_TRUE(quorvtest::MovePointer(wxPoint(x, origin.y + messagesSash + sashMiddle)));
    wxUIActionSimulator sim;
    sim.MouseDown();
    ASSERT_TRUE(PumpUntil([&] { return messages->HasCapture(); })) << "the pressed sash to take the pointer";
    for (int y = messagesSash + 20; y < messages->GetSize().y; y += 20)
        ASSERT_TRUE(quorvtest::MovePointer(wxPoint(x, origin.y + y)));
    const int releases = quorvtest::InputReleaseCount();
    sim.MouseUp();
    ASSERT_TRUE(quorvtest::PumpUntilInputHandled(releases)) << "the release to be handled";
    EXPECT_EQ(messages->GetSashPosition(), lowestTaken) << "the dragged sash to rest as low as it goes";
    EXPECT_TRUE(PumpUntil([&] { return !notebook->IsShown(); })) << sizes();
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the dragged pane's layout to be handled";
    // As narrow as it gets too, and the inner sash at the top of the details.
    main->SetSashPosition(1);
    details->m_splitter->SetSashPosition(1);
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the least pane's layout to be handled";
    EXPECT_FALSE(gtk_widget_get_mapped(notebook->GetHandle())) << sizes();
    const char* shots = getenv("QUORV_SHOT_DIR");
    if (shots && *shots)
        quorvtest::ShootScreen(frame->GetScreenRect(), wxString(shots) + "/details_notebook_least.png");

    // And back: a short pane first, then the sashes where they were, the notebook whole again.
    main->SetSashPosition(mainSash);
    messages->SetSashPosition(messagesSash + 80);
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the pane's layout to be handled";
    if (shots && *shots)
        quorvtest::ShootScreen(frame->GetScreenRect(), wxString(shots) + "/details_notebook_short.png");
    messages->SetSashPosition(messagesSash);
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the pane's layout to be handled";
    EXPECT_TRUE(drawnWhole()) << "grown back: " << sizes();
    if (shots && *shots)
        quorvtest::ShootScreen(frame->GetScreenRect(), wxString(shots) + "/details_notebook_grown.png");
    EXPECT_EQ(quorvtest::GtkWarningsSince(warnings), std::vector<std::string>());
    details->SetMessage(nullptr, true);
}

// A master announcing a leap second turns the version label into a blinking warning at the next
// check (ticks 25 and 50); a slave with the same flags does not count.
TEST_F(MainFrameTest, LeapSecondBanner)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    frame->m_mainTimer.Stop();
    wxTimerEvent tick(frame->m_mainTimer);
    auto runTo = [&](int32_t target)
    {
        while (frame->m_tickCounter != target)
            frame->OnTimer(tick);
    };
    auto addDevice = [&](uint8_t clock, int32_t state)
    {
        quorvDev* device = new quorvDev(frame->m_lock, quorvtest::Identity(clock, 1), nullptr, true);
        device->m_state = state;
        device->m_flagField[1] = 0x02;
        frame->m_deviceList->AddDevice(device);
        device->Release();
    };
    addDevice(1, QUORV_STATE_MASTER);
    addDevice(2, QUORV_STATE_SLAVE);
    runTo(24);
    EXPECT_EQ(frame->m_versionLabel->GetLabel(), GetVersionText());
    runTo(25);
    EXPECT_EQ(frame->m_versionLabel->GetLabel(), "LEAP SECOND ANNOUNCED BY 1 DEVICE!");
    EXPECT_TRUE(frame->m_versionLabel->IsShown());
    runTo(30);
    EXPECT_FALSE(frame->m_versionLabel->IsShown());
    runTo(40);
    EXPECT_TRUE(frame->m_versionLabel->IsShown());
    addDevice(3, QUORV_STATE_MASTER_INFERRED);
    runTo(0);
    EXPECT_EQ(frame->m_versionLabel->GetLabel(), "LEAP SECOND ANNOUNCED BY 2 DEVICES!");

    // Once no master announces it, the version comes back, shown.
    // One second shown, one hidden: hidden at 50, shown at 10, hidden at 20.
    EXPECT_FALSE(frame->m_versionLabel->IsShown());
    runTo(10);
    EXPECT_TRUE(frame->m_versionLabel->IsShown());
    runTo(20);
    EXPECT_FALSE(frame->m_versionLabel->IsShown());
    {
        quorvLocker locker(frame->m_lock);
        for (quorvDev* device : frame->m_deviceList->m_devices)
            device->m_flagField[1] = 0;
    }
    runTo(25);
    EXPECT_EQ(frame->m_versionLabel->GetLabel(), GetVersionText());
    EXPECT_TRUE(frame->m_versionLabel->IsShown());
    frame->m_deviceList->Clear();
}

// Closing the window while the event log is detached (or hidden) stores its layout before any
// window goes; the next start shows the same choices. Run under the sanitizers, the exit reads
// no freed window.
TEST_F(MainFrameTest, ExitWithTheEventLogDetachedOrHidden)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    ASSERT_NE(frame->m_eventLog, nullptr);
    EXPECT_EQ(frame->m_eventsSubPanel->m_content, frame->m_eventLog);
    frame->m_eventLog->AddEvent("line", nullptr, *wxWHITE);
    frame->m_eventsSubPanel->m_frameRect[0] = 150;
    frame->m_eventsSubPanel->m_frameRect[1] = 160;
    frame->m_eventsSubPanel->m_frameRect[2] = 500;
    frame->m_eventsSubPanel->m_frameRect[3] = 400;
    frame->m_eventsSubPanel->SetEmbedded(false);
    quorvExtensionFrame* detached = frame->m_eventsSubPanel->m_extensionFrame;
    ASSERT_NE(detached, nullptr);
    ASSERT_TRUE(
        PumpUntil([&] { return detached->IsShownOnScreen() && detached->GetSize() == wxSize(500, 400); }))
        << "the detached event log shown at 500x400";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the detached frame's place to be taken";
    const wxRect rect = detached->GetRect();
    CloseFrame();

    frame = OpenFrame(Pcap::OneInterface, "");
    const std::vector<int32_t> stored(frame->m_eventsSubPanel->m_frameRect,
                                      frame->m_eventsSubPanel->m_frameRect + 4);
    EXPECT_EQ(stored, (std::vector<int32_t>{rect.x, rect.y, 500, 400}));
    EXPECT_TRUE(frame->m_eventsSubPanel->IsShown());

    wxMouseEvent blank(wxEVT_NULL);
    frame->m_eventsSubPanel->ToggleShown(blank);
    CloseFrame();
    frame = OpenFrame(Pcap::OneInterface, "");
    EXPECT_FALSE(frame->m_eventsSubPanel->IsShown());
    EXPECT_FALSE(frame->m_devicesSplitter->IsSplit());
}

// The whole window at 1920 x 1080 with a shared capture read into the store, for a person to look
// at: written when QUORV_SHOT_DIR names a folder.
TEST_F(MainFrameTest, ScreenshotWithACapture)
{
    const char* dir = getenv("QUORV_SHOT_DIR");
    if (!dir || !*dir)
        GTEST_SKIP() << "QUORV_SHOT_DIR not set";
    const wxString path = wxString::FromUTF8(QUORV_CAPTURES "/f_multidomain_udp4.pcap");
    quorvMainFrame* frame = OpenFrame(Pcap::NoInterface, path);
    frame->SetSize(0, 0, 1920, 1080);
    ASSERT_EQ(PcapOpenCaptureFile(path, frame->m_messageList, frame->m_deviceList), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000));
    frame->m_eventLog->AddEvent("Capture file opened", nullptr, wxColour(210, 228, 246));
    {
        quorvLocker locker(frame->m_lock);
        for (quorvDev* device : frame->m_deviceList->m_devices)
            frame->m_eventLog->AddEvent("Device added", device, *wxWHITE, device->GetLastSeen());
    }
    ASSERT_TRUE(PumpUntil([&] { return quorvtest::EveryStoredMessageListed(frame); }))
        << "every stored message listed";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the filled window to be laid out and painted";
    const std::string shot = std::string(dir) + "/main_window.png";
    const std::string command = "import -window root " + shot;
    EXPECT_EQ(system(command.c_str()), 0);
}

// One tick has run when the frame is built, before it is first shown, and the timer runs.
TEST_F(MainFrameTest, FirstTickRunsBeforeTheFrameShows)
{
    UsePcap(Pcap::OneInterface);
    m_frame = new quorvMainFrame(nullptr, "", ID_MAIN_FRAME, "Quorvane", wxDefaultPosition, wxSize(1024, 730),
                                 wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_EQ(m_frame->m_tickCounter, 1);
    EXPECT_EQ(m_frame->m_tickNumber, 1u);
    EXPECT_TRUE(m_frame->m_mainTimer.IsRunning());
    EXPECT_EQ(m_frame->m_versionLabel->GetLabel(), GetVersionText());
    EXPECT_EQ(m_frame->m_messageCounters[0]->GetLabel(), "-"); // tick 1 is odd: no counters yet
}

// The user closes the main window (the window manager's close, as its title bar button sends it)
// while the "Reloading message list..." progress window is up over a large store: the rebuild
// stops where it is and the window goes at once, not after the rebuild nor only at a second close.
TEST_F(MainFrameTest, CloseDuringTheReloadIsHonoured)
{
    quorvtest::WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    quorvtest::ToleratedCritical decorations("distribute"); // see GeometryComesBack
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    constexpr size_t stored = 200000;
    {
        quorvtest::PtpFrame sync;
        sync.Ethernet(0x0800).Ipv4().Udp(319).PtpHeader(0x00).Timestamp().EndPtp().EndUdp();
        quorvMsgList* store = frame->m_messageList;
        quorvLocker locker(frame->m_lock);
        for (size_t i = 0; i < stored; ++i)
        {
            auto* message =
                new quorvMsg(frame->m_lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager,
                             sync.Data().data(), uint32_t(sync.Size()), quorvCaptureTime{1800000000, 0});
            ASSERT_EQ(message->Dissect(), 1);
            store->Add(message);
            message->Release();
        }
    }
    GtkWidget* widget = static_cast<GtkWidget*>(frame->GetHandle());
    const unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(widget));
    quorvMessageListPanel* panel = frame->m_messageListPanel;

    // The first close the frame hears, and how far the rebuild had come then.
    int closes = 0;
    bool closedWhileUpdating = false;
    size_t rowsAtLastClose = 0;
    frame->Bind(wxEVT_CLOSE_WINDOW,
                [&](wxCloseEvent& event)
                {
                    if (closes++ == 0)
                        closedWhileUpdating = panel->m_updating;
                    rowsAtLastClose = panel->m_rowStore.m_rows.size();
                    event.Skip();
                });
    // Once the progress window shows (this timer runs inside it), the window manager is asked to
    // close the main window.
    bool asked = false;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER,
                [&](wxTimerEvent&)
                {
                    if (asked || !panel->m_updating)
                        return;
                    for (wxWindow* window : wxTopLevelWindows)
                        if (dynamic_cast<wxProgressDialog*>(window) && window->IsShownOnScreen())
                        {
                            asked = true;
                            const wxString command = wxString::Format("wmctrl -i -c 0x%lx", xid);
                            EXPECT_EQ(wxExecute(command, wxEXEC_SYNC | wxEXEC_NOEVENTS), 0);
                            return;
                        }
                });
    closer.Start(5);
    // The main timer's next list update rebuilds the rows with the progress window.
    EXPECT_TRUE(PumpUntil([&] { return !m_frame; }, 20000)) << "the main window did not close";
    closer.Stop();
    ASSERT_TRUE(asked) << "no progress window was seen";
    EXPECT_TRUE(closedWhileUpdating) << "the close came after the rebuild: the test needs more messages";
    EXPECT_EQ(closes, 2) << "the close while updating, then the one once the rebuild had stopped";
    EXPECT_LT(rowsAtLastClose, stored) << "the rebuild went on to the end";
}

// A capture file read and nothing arriving: a whole cycle of the timer's ticks (counters, gauge,
// tray, leap-second check, list update, device title) repaints no window, while a message that
// arrives is still shown. Each repaint is an expose of the window's changed parts.
TEST_F(MainFrameTest, QuietTicksDrawNothing)
{
    class PaintCounter : public wxEventFilter
    {
    public:
        PaintCounter() { wxEvtHandler::AddFilter(this); }
        ~PaintCounter() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_PAINT)
                if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
                    m_painted.push_back(window->GetClassInfo()->GetClassName());
            return Event_Skip;
        }
        std::vector<wxString> m_painted;
    };

    const wxString path = wxString::FromUTF8(QUORV_CAPTURES "/j5_g8275_1.pcap");
    quorvMainFrame* frame = OpenFrame(Pcap::NoInterface, path);
    ASSERT_EQ(PcapOpenCaptureFile(path, frame->m_messageList, frame->m_deviceList), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000));
    quorvMessageListPanel* list = frame->m_messageListPanel;
    ASSERT_TRUE(PumpUntil([&] { return list->m_listCtrl->GetItemCount() == 879; }, 10000));
    // Two full cycles: everything the file brought is shown and laid out.
    uint64_t from = frame->m_tickNumber;
    ASSERT_TRUE(PumpUntil([&] { return frame->m_tickNumber >= from + 2 * QUORV_TICK_CYCLE; }, 20000));

    PaintCounter counter;
    from = frame->m_tickNumber;
    ASSERT_TRUE(PumpUntil([&] { return frame->m_tickNumber >= from + QUORV_TICK_CYCLE; }, 20000))
        << "the timer did not run a whole cycle";
    wxString painted;
    for (const wxString& name : counter.m_painted)
        painted += name + " ";
    EXPECT_TRUE(counter.m_painted.empty()) << "repainted: " << painted;

    // A message arrives: the list and the counters show it at the next ticks.
    quorvtest::StoreMessage(*frame->m_messageList, 60);
    EXPECT_TRUE(PumpUntil([&] { return list->m_listCtrl->GetItemCount() == 880; }))
        << "the new message got no row";
    EXPECT_TRUE(PumpUntil([&] { return frame->m_messageCounters[0]->GetLabel() == "880"; }))
        << "the counter did not follow";
    EXPECT_FALSE(counter.m_painted.empty());
}

// ---- A narrow message side ----------------------------------------------------------------------

namespace
{
// How far the window's right edge on screen lies beyond `pane`'s (0 when inside).
int RightBeyond(const wxWindow* window, const wxWindow* pane)
{
    return std::max(0, window->GetScreenRect().GetRight() - pane->GetScreenRect().GetRight());
}

// The generic list's window of rows (the tallest of its two children: the other is its header).
wxWindow* RowsWindow(wxWindow* list)
{
    wxWindow* rows = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (!rows || child->GetSize().y > rows->GetSize().y)
            rows = child;
    return rows;
}

// Whether GTK shows the window's vertical scroll bar.
bool VerticalBarShown(wxWindow* window)
{
    GtkRange* bar = window->m_scrollBar[wxWindow::ScrollDir_Vert];
    return bar && gtk_widget_get_mapped(GTK_WIDGET(bar));
}

// The byte grid's columns whose width is less than their first row's text needs.
std::vector<std::string> SqueezedGridColumns(wxGrid* grid)
{
    std::vector<std::string> squeezed;
    for (int col = 0; col < grid->GetNumberCols() && grid->GetNumberRows() > 0; ++col)
    {
        const wxString text = grid->GetCellValue(0, col);
        if (text.empty())
            continue;
        const wxFont font = grid->GetCellFont(0, col);
        int width = 0;
        grid->GetTextExtent(text, &width, nullptr, nullptr, nullptr, &font);
        if (grid->GetColSize(col) < width + 2)
            squeezed.push_back(
                wxString::Format("%s in %d px (needs %d)", text, grid->GetColSize(col), width + 2)
                    .ToStdString());
    }
    return squeezed;
}
// The management capture read into the window's list (129 messages) and row 60, a management
// message with its TLV (the details notebook has its most pages), shown in the details.
void ShowManagementCapture(quorvMainFrame* frame)
{
    const wxString path = wxString::FromUTF8(QUORV_CAPTURES "/g1_mgmt_udp4.pcap");
    ASSERT_EQ(PcapOpenCaptureFile(path, frame->m_messageList, frame->m_deviceList), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 10000)) << "the capture to be read";
    quorvMessageListPanel* panel = frame->m_messageListPanel;
    ASSERT_TRUE(PumpUntil([&] { return panel->m_listCtrl->GetItemCount() == 129; }, 10000))
        << "the list to show the capture's 129 messages";
    panel->SelectRow(60, true);
    quorvMessageDetailsPanel* details = frame->m_detailsPanel;
    ASSERT_TRUE(PumpUntil([&] { return details->m_message != nullptr; })) << "the selected message's details";
    ASSERT_FALSE(details->m_tlvPanels.empty());
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the window's layout to be handled";
}
} // namespace

quorvMainFrame* MainFrameTest::OpenMaximisedManagementCapture()
{
    quorvMainFrame* frame = OpenMaximisedFrame(QUORV_CAPTURES "/g1_mgmt_udp4.pcap");
    if (!frame || HasFatalFailure())
        return nullptr;
    ShowManagementCapture(frame);
    return HasFatalFailure() ? nullptr : frame;
}

// A capture shown maximised at 1600 x 1000 while the user narrows the message side, with the main
// sash put at 700, 450 and 1 and dragged with the pointer to the window's left edge: the sash
// stops where the messages' header would be cut; the list keeps its vertical scroll bar inside the
// pane and scrolls its last column whole into view; the byte grid's cells hold their whole text;
// GTK never complains.
TEST_F(MainFrameTest, NarrowMessageSideKeepsItsContentInsideThePane)
{
    const wxString path = wxString::FromUTF8(QUORV_CAPTURES "/g1_mgmt_udp4.pcap");
    quorvMainFrame* frame = OpenFrame(Pcap::NoInterface, path);
    const wxSize screen(1600, 1000);
    frame->SetSize(wxRect(wxPoint(0, 0), screen));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == screen; })) << "the window to take 1600x1000";
    ShowManagementCapture(frame);
    if (HasFatalFailure())
        return;
    quorvMessageListPanel* panel = frame->m_messageListPanel;
    quorvMessageDetailsPanel* details = frame->m_detailsPanel;

    quorvSplitter* main = frame->m_mainSplitter;
    quorvSubPanel* messages = frame->m_messagesSubPanel;
    quorvMessageListCtrl* list = panel->m_listCtrl;
    wxWindow* rows = RowsWindow(list);
    ASSERT_NE(rows, nullptr);
    wxGrid* grid = details->m_rawDataGrid;
    const int least = frame->m_messagesSplitter->GetMinSize().x;
    const int warnings = quorvtest::GtkWarningCount();
    const char* shots = getenv("QUORV_SHOT_DIR");
    auto check = [&](const std::string& where)
    {
        SCOPED_TRACE(where);
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the pane's layout to be handled";
        const int sash = main->GetSashPosition();
        EXPECT_GE(sash, least) << "the sash let the pane be narrower than its header";
        EXPECT_EQ(RightBeyond(list, messages), 0)
            << "list " << list->GetSize().x << " px in a pane of " << messages->GetSize().x;
        EXPECT_TRUE(VerticalBarShown(list)) << "129 rows and no vertical scroll bar";
        EXPECT_EQ(RightBeyond(rows, messages), 0);
        for (wxWindow* tool : messages->m_headerPanel->GetChildren())
        {
            if (tool->IsShown())
            {
                EXPECT_EQ(RightBeyond(tool, messages), 0) << "a header tool is cut: " << tool->GetName();
            }
        }
        // Scrolled fully right (as the scroll bar's end does), the list's view reaches the last
        // column's right edge.
        const auto scrollTo = [list](wxEventType end)
        {
            wxScrollWinEvent scroll(end, 0, wxHORIZONTAL);
            scroll.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(scroll);
        };
        scrollTo(wxEVT_SCROLLWIN_BOTTOM);
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the scrolled list to be drawn";
        int unit = 0, unitY = 0, start = 0, startY = 0, columns = 0;
        list->GetScrollPixelsPerUnit(&unit, &unitY);
        list->GetViewStart(&start, &startY);
        for (int c = 0; c < list->GetColumnCount(); ++c)
            columns += list->GetColumnWidth(c);
        EXPECT_GE(start * unit + rows->GetClientSize().x, columns)
            << "the last column ends beyond the list's view";
        if (shots && *shots)
            quorvtest::ShootScreen(frame->GetScreenRect(),
                                   wxString(shots) + "/narrow_" + where + "_scrolled_right.png");
        scrollTo(wxEVT_SCROLLWIN_TOP);
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the list scrolled back to be drawn";
        EXPECT_EQ(SqueezedGridColumns(grid), std::vector<std::string>());
        // The figures the change is judged by.
        std::printf(
            "[figures] %s: sash %d, message pane %d px, list %d px, details pane %d px, byte grid %d px "
            "(its cells %d px: offset %d, byte %d)\n",
            where.c_str(), sash, messages->GetSize().x, list->GetSize().x,
            frame->m_detailsSubPanel->GetSize().x, grid->GetSize().x,
            [&]
            {
                int sum = 0;
                for (int c = 0; c < grid->GetNumberCols(); ++c)
                    sum += grid->GetColSize(c);
                return sum;
            }(),
            grid->GetColSize(0), grid->GetColSize(1));
        if (shots && *shots)
            quorvtest::ShootScreen(frame->GetScreenRect(), wxString(shots) + "/narrow_" + where + ".png");
    };
    for (int position : {700, 450, 1})
    {
        main->SetSashPosition(position);
        check(wxString::Format("sash_set_%d", position).ToStdString());
    }

    // The user drags the sash from the middle to the window's left edge.
    main->SetSashPosition(800);
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the sash at 800 to be laid out";
    const wxPoint origin = main->GetScreenPosition();
    const int y = origin.y + main->GetSize().y / 2;
    const int sashMiddle = main->GetSashSize() / 2;
    ASSERT_TRUE(quorvtest::MovePointer(wxPoint(origin.x + 800 + sashMiddle, y)));
    wxUIActionSimulator sim;
    sim.MouseDown();
    ASSERT_TRUE(PumpUntil([&] { return main->HasCapture(); })) << "the pressed sash to take the pointer";
    for (int x = 780; x > -20; x -= 40)
        ASSERT_TRUE(quorvtest::MovePointer(wxPoint(origin.x + x, y)));
    const int releases = quorvtest::InputReleaseCount();
    sim.MouseUp();
    ASSERT_TRUE(quorvtest::PumpUntilInputHandled(releases)) << "the release to be handled";
    EXPECT_EQ(main->GetSashPosition(), least) << "the dragged sash to stop at the header's least width";
    check("sash_dragged_to_the_edge");
    EXPECT_EQ(quorvtest::GtkWarningsSince(warnings), std::vector<std::string>());
    CloseFrame();
}

// The maximised window with a management message shown, each sash of the two sides dragged with
// the pointer to its top end, to its bottom end and back to where it was: the devices|events sash
// (on the way up the device tree is squeezed below its scroll bar's least length), the
// messages|details sash and the details' own sash. A pane too small for its content shows what
// fits; GTK never complains.
TEST_F(MainFrameTest, SashesDraggedToEachEndQuietly)
{
    quorvMainFrame* frame = OpenMaximisedFrame(QUORV_CAPTURES "/g1_mgmt_udp4.pcap");
    if (!frame || HasFatalFailure())
        return;
    ShowManagementCapture(frame);
    if (HasFatalFailure())
        return;
    const struct
    {
        const char* name;
        quorvSplitter* splitter;
    } sashes[] = {
        {"devices_events", frame->m_devicesSplitter},
        {"messages_details", frame->m_messagesSplitter},
        {"details", frame->m_detailsPanel->m_splitter},
    };
    const char* shots = getenv("QUORV_SHOT_DIR");
    for (const auto& sash : sashes)
    {
        quorvSplitter* splitter = sash.splitter;
        const int start = splitter->GetSashPosition();
        const int height = splitter->GetClientSize().y;
        const struct
        {
            const char* name;
            int position;
        } ends[] = {{"top", -10}, {"bottom", height + 10}, {"back", start}};
        for (const auto& end : ends)
        {
            SCOPED_TRACE(std::string(sash.name) + " sash to " + end.name);
            const int warnings = quorvtest::GtkWarningCount();
            ASSERT_TRUE(quorvtest::DragSash(splitter, end.position)) << "the drag to be handled";
            ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the panes' layout to be handled";
            const std::vector<std::string> seen = quorvtest::GtkWarningsSince(warnings);
            std::printf("[figures] %s sash from %d to %s: at %d of %d, %zu GTK lines\n", sash.name, start,
                        end.name, splitter->GetSashPosition(), height, seen.size());
            EXPECT_EQ(seen, std::vector<std::string>());
            if (shots && *shots)
                quorvtest::ShootScreen(frame->GetScreenRect(),
                                       wxString::Format("%s/sash_%s_%s.png", shots, sash.name, end.name));
        }
    }
    CloseFrame();
}

// The un-maximised window (1024 x 730) with the Devices pane dragged short, its tree a few rows
// high, widened by the window manager past the compact look and narrowed again, as a user drags
// the window's border: the normal look's higher headers squeeze the tree below its scroll bar's
// least length inside GTK's layout of the window, where the tree is laid out before its size
// event. GTK never complains.
TEST_F(MainFrameTest, ShortDevicesPaneThroughTheChangeOfLookQuietly)
{
    quorvMainFrame* frame = OpenMaximisedManagementCapture();
    if (!frame)
        return;
    frame->Maximize(false);
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsMaximized() && frame->GetSize().x < 1600; }))
        << "the window to leave maximised";
    frame->Move(0, 0);
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the smaller window to be laid out";
    ASSERT_TRUE(frame->m_smallFont);

    // Both bars fit a tree this high in the compact look; the normal look takes more than the
    // difference to the vertical bar's least length for its headers.
    constexpr int kTreeHeight = 80;
    quorvDataView* tree = frame->m_deviceListPanel->m_tree;
    quorvSplitter* splitter = frame->m_devicesSplitter;
    ASSERT_TRUE(
        quorvtest::DragSash(splitter, splitter->GetSashPosition() - (tree->GetSize().y - kTreeHeight)))
        << "the drag to be handled";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the short pane's layout to be handled";
    ASSERT_NEAR(tree->GetSize().y, kTreeHeight, 2) << "the tree's height in the compact look";
    gint barLength = 0, natural = 0;
    gtk_widget_get_preferred_height(
        gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(tree->GetHandle())), &barLength, &natural);

    // Asked of the X server, as a window manager's resize is, so that the size events are sent from
    // inside GTK's layout of the window (SetSize sends them at once).
    GtkWindow* window = GTK_WINDOW(frame->GetHandle());
    const int height = frame->GetClientSize().y;
    const char* shots = getenv("QUORV_SHOT_DIR");
    for (int width : {1200, 1380, 1420, 1560, 1420, 1380, 1024})
    {
        SCOPED_TRACE(width);
        const bool compact = width <= QUORV_COMPACT_MAX_WIDTH;
        const int warnings = quorvtest::GtkWarningCount();
        gtk_window_resize(window, width, height);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                gint shownWidth = 0, shownHeight = 0;
                gtk_window_get_size(window, &shownWidth, &shownHeight);
                return shownWidth == width && frame->m_smallFont == compact;
            }))
            << "the window's size and the look to follow the width";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the window's layout to be handled";
        const std::vector<std::string> seen = quorvtest::GtkWarningsSince(warnings);
        std::printf("[figures] window %d px wide: tree %d px high (its bar at least %d), %zu GTK lines\n",
                    width, tree->GetSize().y, barLength, seen.size());
        EXPECT_EQ(seen, std::vector<std::string>());
        if (!compact)
        {
            EXPECT_LT(tree->GetSize().y, barLength) << "the normal look to squeeze the tree below its bar";
        }
        if (shots && *shots)
            quorvtest::ShootScreen(frame->GetScreenRect(),
                                   wxString::Format("%s/short_devices_%d.png", shots, width));
    }
    CloseFrame();
}

// The narrow message side users reported (the main sash at 0.2559 of the width) through two rounds
// of un-maximising (1024 x 730) and maximising again under a window manager, a management message
// shown: GTK never complains (it did at each round, of the details notebook's tabs).
TEST_F(MainFrameTest, NarrowMessageSideThroughUnmaximiseAndMaximise)
{
    quorvMainFrame* frame = OpenMaximisedFrame(QUORV_CAPTURES "/g1_mgmt_udp4.pcap");
    if (!frame || HasFatalFailure())
        return;
    {
        quorvPrefsLayout* layout = frame->m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        layout->m_mainSashRatio = 0.2559;
    }
    // The splitter's size handler puts the sash at the stored ratio.
    frame->m_mainSplitter->SendSizeEvent();
    ShowManagementCapture(frame);
    if (HasFatalFailure())
        return;

    const int warnings = quorvtest::GtkWarningCount();
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        frame->Maximize(false);
        ASSERT_TRUE(PumpUntil([&] { return !frame->IsMaximized() && frame->GetSize().x < 1600; }))
            << "the window to leave maximised";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the smaller window to be laid out";
        EXPECT_GE(frame->m_mainSplitter->GetSashPosition(), frame->m_messagesSplitter->GetMinSize().x);
        frame->Maximize(true);
        ASSERT_TRUE(PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().x == 1600; }))
            << "the window to be maximised again";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the maximised window to be laid out";
    }
    // At 1024 x 730 the device tree is laid out 40 pixels high, shorter than its scroll bar's least
    // length: the bar leaves it rather than being squeezed.
    EXPECT_EQ(quorvtest::GtkWarningsSince(warnings), std::vector<std::string>());
    CloseFrame();
}

// "Message Details" floated in its own window with its detach button, and signalling messages with
// twenty TLVs each selected in the list one after another: no page is laid
// out while hidden (GTK complained some 85 times for each message shown), and GTK never complains.
TEST_F(MainFrameTest, FloatingDetailsThroughManyTlvMessages)
{
    quorvMainFrame* frame = OpenFrame(Pcap::OneInterface, "");
    frame->SetSize(wxRect(0, 0, 1024, 730));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == wxSize(1024, 730); })) << "the window's size";
    constexpr int kMessages = 8;
    {
        quorvMsgList* store = frame->m_messageList;
        quorvLocker locker(frame->m_lock);
        for (int i = 0; i < kMessages; ++i)
        {
            quorvtest::PtpFrame signaling;
            signaling.Ethernet(0x0800).Ipv4().Udp(320).PtpHeader(0x0C).PortIdentity(1, 1);
            // Every other message a TLV fewer, so that each one changes the pages.
            for (int t = 0; t < 20 - i % 2; ++t)
                signaling.Tlv(0x0003, {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01});
            signaling.EndPtp().EndUdp();
            auto* message = new quorvMsg(frame->m_lock, store->m_count + 1, nullptr, nullptr,
                                         store->m_memoryManager, signaling.Data().data(),
                                         uint32_t(signaling.Size()), quorvCaptureTime{1800000000, 0});
            ASSERT_EQ(message->Dissect(), 1);
            store->Add(message);
            message->Release();
        }
    }
    quorvMessageListPanel* panel = frame->m_messageListPanel;
    quorvMessageListCtrl* list = panel->m_listCtrl;
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == kMessages; }, 10000)) << "the list's rows";

    // Floated with its own button, beside the main window.
    quorvSubPanel* host = frame->m_detailsSubPanel;
    wxUIActionSimulator sim;
    auto click = [&](const wxPoint& screen)
    {
        ASSERT_TRUE(quorvtest::MovePointer(screen));
        const int releases = quorvtest::InputReleaseCount();
        sim.MouseClick();
        ASSERT_TRUE(quorvtest::PumpUntilInputHandled(releases)) << "the click to be handled";
    };
    click(host->m_detachButton->GetScreenRect().GetPosition() + wxPoint(5, 5));
    ASSERT_TRUE(
        PumpUntil([&] { return host->m_extensionFrame && host->m_extensionFrame->IsShownOnScreen(); }))
        << "the details' own window to show";
    // Small, as a user may leave it: too small for the notebook's tabs and pages, which then hide.
    host->m_extensionFrame->SetSize(wxRect(1100, 50, 330, 260));
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the details' window to be laid out";

    quorvMessageDetailsPanel* details = frame->m_detailsPanel;
    const int criticals = quorvtest::GlibCriticalCount();
    const int warnings = quorvtest::GtkWarningCount();
    for (int row = 0; row < kMessages; ++row)
    {
        SCOPED_TRACE(row);
        // As the list selects a row clicked or reached with the arrow keys.
        panel->SelectRow(row, true);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return panel->m_selectedRow == row && details->m_message &&
                       details->m_message == panel->m_rowStore.m_rows[size_t(row)].m_message;
            }))
            << "row " << row << " to be shown in the details";
        EXPECT_EQ(details->m_tlvPanels.size(), size_t(QUORV_DETAILS_MAX_TLV_PAGES));
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the shown message's layout to be handled";
    }
    EXPECT_EQ(quorvtest::GlibCriticalCount(), criticals);
    EXPECT_EQ(quorvtest::GtkWarningsSince(warnings), std::vector<std::string>());

    // Widened past the compact look, narrowed again and made too small for the notebook, the last
    // message shown: each change of look makes the message's twenty tabs again in the other font,
    // and the notebook leaves the small window before it is squeezed. The size is asked of the X
    // server, as a window manager's resize is, so that it comes back as GTK lays the window out
    // and the size events are sent from inside that layout (SetSize sends them at once). Whatever
    // the order of sizes, the tabs are there at every size that holds them: after the wide window,
    // the too small one and then the default one, they stayed away for good.
    host->m_extensionFrame->Move(50, 50);
    quorvNotebook* notebook = details->m_notebook;
    const wxSize wide(QUORV_COMPACT_MAX_WIDTH + 101, 400), standard(719, 391), tooSmall(330, 260);
    // The order users met last: the panel is put back from there.
    const std::vector<std::vector<wxSize>> orders = {
        {wide, standard, tooSmall},
        {tooSmall, wide, standard},
        {standard, wide, tooSmall, standard},
        {tooSmall, standard, wide},
        {wide, tooSmall, wxSize(1000, 300), tooSmall, wxSize(QUORV_COMPACT_MAX_WIDTH, 391)},
        {tooSmall, wxSize(719, 816), wide, tooSmall},
        {wide, tooSmall, standard},
    };
    const int criticalsBeforeResizing = quorvtest::GlibCriticalCount();
    const int warningsBeforeResizing = quorvtest::GtkWarningCount();
    int row = 0;
    for (const std::vector<wxSize>& order : orders)
    {
        std::string named;
        for (const wxSize& size : order)
            named += wxString::Format(" %dx%d", size.x, size.y).ToStdString();
        SCOPED_TRACE("order" + named);
        const int warningsOfOrder = quorvtest::GtkWarningCount();
        std::string tabs;
        for (const wxSize& size : order)
        {
            SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
            gtk_window_resize(GTK_WINDOW(host->m_extensionFrame->GetHandle()), size.x, size.y);
            const bool compact = size.x <= QUORV_COMPACT_MAX_WIDTH;
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return details->m_smallFont == compact && host->m_extensionFrame->GetClientSize() == size;
                }))
                << "the window's size and the look to follow the width";
            ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the window's layout to be handled";
            EXPECT_EQ(details->m_tlvPanels.size(), size_t(QUORV_DETAILS_MAX_TLV_PAGES));
            if (size != tooSmall)
            {
                EXPECT_TRUE(notebook->IsShownOnScreen()) << "the tabs to be there, " << notebook->GetSize().x
                                                         << "x" << notebook->GetSize().y << " given";
            }
            tabs += notebook->IsShownOnScreen() ? " tabs" : " none";
        }
        std::printf("[figures] order%s:%s, %zu GTK lines\n", named.c_str(), tabs.c_str(),
                    quorvtest::GtkWarningsSince(warningsOfOrder).size());
        // Another message clicked in the list shows its tabs as well.
        row = (row + 1) % kMessages;
        panel->SelectRow(row, true);
        ASSERT_TRUE(
            PumpUntil([&] { return details->m_message == panel->m_rowStore.m_rows[size_t(row)].m_message; }))
            << "row " << row << " to be shown in the details";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the shown message's layout to be handled";
        if (order.back() != tooSmall)
        {
            EXPECT_TRUE(notebook->IsShownOnScreen()) << "the tabs of another message";
        }
    }
    // Put back with its embed button, the panel is laid out for the main window at once.
    // Without a window manager nothing raises the window the user clicks: it is brought to the front.
    host->m_extensionFrame->Raise();
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the raised window's events to be handled";
    click(host->m_embedButton->GetScreenRect().GetPosition() + wxPoint(5, 5));
    ASSERT_TRUE(PumpUntil(
        [&] { return host->GetParent() == host->m_splitter && !host->m_extensionFrame->IsShown(); }))
        << "the panel back in the main window";
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the embedded panel's layout to be handled";
    EXPECT_TRUE(notebook->IsShownOnScreen()) << "the tabs in the main window, " << notebook->GetSize().x
                                             << "x" << notebook->GetSize().y << " given";
    EXPECT_EQ(quorvtest::GlibCriticalCount(), criticalsBeforeResizing);
    EXPECT_EQ(quorvtest::GtkWarningsSince(warningsBeforeResizing), std::vector<std::string>());
    CloseFrame();
}

namespace
{
// The main window's four sub panels, each with a name for the failure messages and figures.
struct NamedPanel
{
    const char* name;
    quorvSubPanel* host;
};
std::vector<NamedPanel> NamedPanels(quorvMainFrame* frame)
{
    return {
        {"messages", frame->m_messagesSubPanel},
        {"details", frame->m_detailsSubPanel},
        {"devices", frame->m_devicesSubPanel},
        {"events", frame->m_eventsSubPanel},
    };
}
} // namespace

// Each panel detached with its header's detach button and embedded again with its embed button,
// twice (the second detach reuses the panel's window), a management message shown in the details,
// the main window maximised and then at 1024 x 730: GTK never complains, and a panel put back takes
// the main window's look, its header as high as the docked ones' and the main sash's stops where
// they were. Detaching the details gave six criticals each time, of its notebook's tabs and scroll
// bars laid out before the new window had the panel's size; a panel put back kept the look of its
// own window's width (compact beside wide headers, and the sash stopping short of the wide look's
// headers).
TEST_F(MainFrameTest, DetachAndEmbedEveryPanel)
{
    quorvMainFrame* frame = OpenMaximisedManagementCapture();
    if (!frame)
        return;

    wxUIActionSimulator sim;
    auto click = [&](wxWindow* button)
    {
        ASSERT_TRUE(PumpUntil([&] { return button->IsShownOnScreen(); })) << "the button to show";
        ASSERT_TRUE(quorvtest::MovePointer(button->GetScreenRect().GetPosition() + wxPoint(5, 5)));
        const int releases = quorvtest::InputReleaseCount();
        sim.MouseClick();
        ASSERT_TRUE(quorvtest::PumpUntilInputHandled(releases)) << "the click to be handled";
    };
    const char* shots = getenv("QUORV_SHOT_DIR");
    const std::vector<NamedPanel> panels = NamedPanels(frame);
    // The compact look's title is 8 points, the normal one's 10.
    auto compactLook = [](quorvSubPanel* host) { return host->m_titleLabel->GetFont().GetPointSize() == 8; };
    // Where the main sash stops on either side: the splitter clamps it at each side's least width.
    auto stops = [&]
    {
        return std::make_pair(frame->m_messagesSplitter->GetMinSize().x,
                              frame->m_devicesSplitter->GetMinSize().x);
    };
    // At 1600 pixels the detached window opens at the panel's size, narrower than 1400 (compact);
    // at 1024 it is widened to 1500 (normal), the other look each time.
    const struct
    {
        bool maximised;
        int floatingWidth;
    } widths[] = {{true, 0}, {false, QUORV_COMPACT_MAX_WIDTH + 101}};
    for (const auto& width : widths)
    {
        if (!width.maximised)
        {
            frame->Maximize(false);
            ASSERT_TRUE(PumpUntil([&] { return !frame->IsMaximized() && frame->GetSize().x < 1600; }))
                << "the window to leave maximised";
            ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the smaller window to be laid out";
        }
        const int mainWidth = frame->GetSize().x;
        const bool narrow = mainWidth <= QUORV_COMPACT_MAX_WIDTH;
        const int docked = frame->m_devicesSubPanel->m_headerPanel->GetSize().y;
        const auto stopsDocked = stops();
        for (const auto& panel : panels)
        {
            EXPECT_EQ(panel.host->m_headerPanel->GetSize().y, docked)
                << panel.name << " docked at " << mainWidth;
        }
        std::printf(
            "[figures] main window %d px: headers %d px high, main sash stops %d and %d (right side)\n",
            mainWidth, docked, stopsDocked.first, stopsDocked.second);
        for (const auto& panel : panels)
        {
            quorvSubPanel* host = panel.host;
            for (int round = 1; round <= 2; ++round)
            {
                SCOPED_TRACE(std::string(panel.name) + ", round " + std::to_string(round) + ", main window " +
                             std::to_string(mainWidth));
                int warnings = quorvtest::GtkWarningCount();
                click(host->m_detachButton);
                if (HasFatalFailure())
                    return;
                ASSERT_TRUE(PumpUntil(
                    [&] {
                        return host->m_extensionFrame && host->m_extensionFrame->IsShownOnScreen() &&
                               host->IsShownOnScreen();
                    }))
                    << "the panel's own window to show";
                ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the detached panel to be laid out";
                if (width.floatingWidth > 0)
                {
                    host->m_extensionFrame->SetSize(wxRect(20, 20, width.floatingWidth, 500));
                    ASSERT_TRUE(PumpUntil([&] { return host->GetSize().x > QUORV_COMPACT_MAX_WIDTH; }))
                        << "the detached panel to be widened";
                    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the widened panel to be laid out";
                }
                ASSERT_EQ(compactLook(host), host->GetSize().x <= QUORV_COMPACT_MAX_WIDTH)
                    << "the detached panel in its own width's look";
                ASSERT_NE(compactLook(host), narrow)
                    << "the detached panel in the other look than the main window's";
                EXPECT_EQ(quorvtest::GtkWarningsSince(warnings), std::vector<std::string>()) << "detaching";
                if (shots && *shots && round == 1 && width.maximised)
                    quorvtest::ShootScreen(wxRect(0, 0, 1600, 1000),
                                           wxString(shots) + "/detached_" + panel.name + ".png");

                warnings = quorvtest::GtkWarningCount();
                click(host->m_embedButton);
                if (HasFatalFailure())
                    return;
                ASSERT_TRUE(
                    PumpUntil([&] { return !host->m_extensionFrame->IsShown() && host->IsShownOnScreen(); }))
                    << "the panel back in the main window";
                ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the embedded panel to be laid out";
                EXPECT_EQ(host->GetParent(), host->m_splitter);
                EXPECT_EQ(quorvtest::GtkWarningsSince(warnings), std::vector<std::string>()) << "embedding";
                EXPECT_EQ(compactLook(host), narrow) << "the main window's look";
                EXPECT_EQ(host->m_headerPanel->GetSize().y, docked)
                    << "the header as high as the docked ones'";
                EXPECT_EQ(stops(), stopsDocked) << "the main sash's stops";
                if (round == 2)
                    std::printf(
                        "[figures] main window %d px, %s put back: header %d px high, main sash stops %d "
                        "and %d\n",
                        mainWidth, panel.name, host->m_headerPanel->GetSize().y, stops().first,
                        stops().second);
            }
        }
        // The sash dragged as far left as it goes stops where it did before any panel left.
        frame->m_mainSplitter->SetSashPosition(1);
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the sash's layout to be handled";
        EXPECT_EQ(frame->m_mainSplitter->GetSashPosition(), stopsDocked.first);
        frame->m_mainSplitter->SendSizeEvent();
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the sash back at its ratio";
    }
    CloseFrame();
}

// The messages' title counts the list's rows, up to the largest list limit the settings allow. The
// main sash, dragged to the left, stops where the messages' header is whole: that stop holds the
// title at the largest count too, so a live count growing while the sash rests there cuts nothing
// (the stop followed the title's width: 550 at 129 rows, 561 at 396,624, at 1600 pixels).
TEST_F(MainFrameTest, MainSashStopHoldsTheLargestMessageCount)
{
    quorvMainFrame* frame = OpenMaximisedManagementCapture();
    if (!frame)
        return;
    // The list's updates would put the count back over the title the test shows.
    frame->m_mainTimer.Stop();
    quorvSplitter* main = frame->m_mainSplitter;
    quorvSubPanel* messages = frame->m_messagesSubPanel;
    quorvLabel* title = messages->m_titleLabel;
    const wxString shown = title->GetLabelText();
    ASSERT_EQ(wxString(shown).Trim(), "Messages (129)");
    const wxString largest = wxString::Format(
        "%-25s", wxString::Format("Messages (%u)", unsigned(quorvPrefsMemory::kMaxListLimit)));
    auto showTitle = [&](const wxString& text)
    {
        title->ChangeText(text);
        // As the next size event lays the header out.
        messages->Layout();
        main->SetSashPosition(1);
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the header's layout to be handled";
    };
    for (const bool maximised : {true, false})
    {
        if (!maximised)
        {
            frame->Maximize(false);
            ASSERT_TRUE(PumpUntil([&] { return !frame->IsMaximized() && frame->GetSize().x < 1600; }))
                << "the window to leave maximised";
        }
        SCOPED_TRACE(::testing::Message() << "main window " << frame->GetSize().x << " px");
        showTitle(shown);
        if (HasFatalFailure())
            return;
        const int stop = main->GetSashPosition();
        EXPECT_EQ(stop, frame->m_messagesSplitter->GetMinSize().x);
        showTitle(largest);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(main->GetSashPosition(), stop) << "the stop followed the count";
        std::printf("[figures] main window %d px: sash stop %d at 129 rows, %d at %u rows\n",
                    frame->GetSize().x, stop, main->GetSashPosition(),
                    unsigned(quorvPrefsMemory::kMaxListLimit));
        // The largest count's title whole, and every tool beside it, in the narrowest pane.
        wxClientDC dc(title);
        dc.SetFont(title->GetFont());
        EXPECT_GE(title->GetSize().x, dc.GetTextExtent(wxString(largest).Trim()).x) << "the title is cut";
        for (wxWindow* tool : messages->m_headerPanel->GetChildren())
        {
            if (tool == title || !tool->IsShown())
                continue;
            EXPECT_EQ(RightBeyond(tool, messages), 0) << "a header tool is cut: " << tool->GetName();
            EXPECT_GE(tool->GetScreenPosition().x, title->GetScreenRect().GetRight())
                << "a header tool over the title: " << tool->GetName();
        }
    }
    showTitle(shown);
    CloseFrame();
}

namespace
{
// Resizes a top-level window as a window manager does, through the X server, so that the size
// events come from inside GTK's layout of the window (SetSize sends them at once); false when the
// window did not take the size.
// Whether the X server has reported the window mapped: a detached panel's window is given the size
// the program gave it again then, so a resize asked before would be undone.
bool ReportedMapped(wxTopLevelWindow* window)
{
    GdkWindow* shown = gtk_widget_get_window(window->GetHandle());
    return shown && !(gdk_window_get_state(shown) & GDK_WINDOW_STATE_WITHDRAWN);
}

bool ResizeAsTheWindowManager(wxTopLevelWindow* window, const wxSize& size)
{
    GtkWindow* gtkWindow = GTK_WINDOW(window->GetHandle());
    if (!PumpUntil([&] { return ReportedMapped(window); }))
        return false;
    // Asked again while the window has not taken it: on a busy machine the size the program last
    // gave the window can still arrive after the request, as a configure the window manager
    // answered late.
    const auto taken = [&]
    {
        gint width = 0, height = 0;
        gtk_window_get_size(gtkWindow, &width, &height);
        return wxSize(width, height) == size && window->GetClientSize() == size;
    };
    bool done = false;
    for (int attempt = 0; attempt < 5 && !done; ++attempt)
    {
        gtk_window_resize(gtkWindow, size.x, size.y);
        done = PumpUntil(taken, 3000);
    }
    return done && PumpUntilSettled(kMainWindowSettleMs);
}

// Resizes a top-level window as the user's own tools do (xdotool windowsize, wmctrl -e): a request
// to the X server behind GTK's back, which the window manager grants with one configure, so the
// window gets a single size event. false when the window and its panel did not take the size.
bool ResizeFromOutside(wxTopLevelWindow* window, const wxSize& size)
{
    if (!PumpUntil([&] { return ReportedMapped(window); }))
        return false;
    gdk_window_resize(gtk_widget_get_window(window->GetHandle()), size.x, size.y);
    const auto taken = [&]
    {
        const wxWindowList& children = window->GetChildren();
        return window->GetClientSize() == size && !children.empty() &&
               children.front()->GetSize().x == size.x;
    };
    return PumpUntil(taken, 5000) && PumpUntilSettled(kMainWindowSettleMs);
}

// The window's size as GTK and as the toolkit have it, for the failure messages.
std::string SizesOf(wxTopLevelWindow* window)
{
    gint width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window->GetHandle()), &width, &height);
    const wxSize client = window->GetClientSize();
    return wxString::Format("GTK %dx%d, client %dx%d", width, height, client.x, client.y).ToStdString();
}
} // namespace

// The details floated and made small, as users leave them: sized by the window manager to
// 330x200, 330x160 and 250x150, and with the window's bottom border dragged up by the pointer to
// about 150 pixels. What does not fit hides or loses its scroll bars and GTK never complains (it
// did once or twice at each size, of a scroll bar squeezed below its least length); grown back to
// 719x391 the tabs are there.
TEST_F(MainFrameTest, SmallFloatingDetailsLayOutQuietly)
{
    quorvMainFrame* frame = OpenMaximisedManagementCapture();
    if (!frame)
        return;
    quorvSubPanel* host = frame->m_detailsSubPanel;
    quorvMessageDetailsPanel* details = frame->m_detailsPanel;
    host->SetEmbedded(false);
    quorvExtensionFrame* window = host->m_extensionFrame;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen() && host->IsShownOnScreen(); }))
        << "the details' own window to show";
    window->Move(100, 100);
    const wxSize standard(719, 391);
    const char* shots = getenv("QUORV_SHOT_DIR");
    auto growBack = [&](const std::string& from)
    {
        ASSERT_TRUE(ResizeAsTheWindowManager(window, standard)) << "the window to grow back from " << from;
        EXPECT_TRUE(details->m_notebook->IsShownOnScreen())
            << "the tabs after " << from << ", " << details->m_notebook->GetSize().x << "x"
            << details->m_notebook->GetSize().y << " given";
    };
    growBack("detaching");
    if (HasFatalFailure())
        return;

    for (const wxSize& size : {wxSize(330, 200), wxSize(330, 160), wxSize(250, 150)})
    {
        const std::string named = wxString::Format("%dx%d", size.x, size.y).ToStdString();
        SCOPED_TRACE(named);
        const int warnings = quorvtest::GtkWarningCount();
        ASSERT_TRUE(ResizeAsTheWindowManager(window, size))
            << "the window to take the size: " << SizesOf(window);
        const std::vector<std::string> seen = quorvtest::GtkWarningsSince(warnings);
        std::printf("[figures] floating details %s: %zu GTK lines\n", named.c_str(), seen.size());
        EXPECT_EQ(seen, std::vector<std::string>());
        if (shots && *shots)
            quorvtest::ShootScreen(window->GetScreenRect(),
                                   wxString(shots) + "/floating_details_" + named + ".png");
        growBack(named);
        if (HasFatalFailure())
            return;
    }

    // The bottom border dragged up by the pointer, as a hand does, in steps of 20 pixels.
    const int warnings = quorvtest::GtkWarningCount();
    const wxRect outer = window->GetScreenRect();
    const int x = outer.x + outer.width / 2;
    const int border = outer.GetBottom() - 1;
    const int target = border - (window->GetClientSize().y - 150);
    ASSERT_TRUE(quorvtest::MovePointer(wxPoint(x, border)));
    wxUIActionSimulator sim;
    sim.MouseDown();
    for (int y = border - 20; y > target; y -= 20)
        ASSERT_TRUE(quorvtest::MovePointer(wxPoint(x, y)));
    ASSERT_TRUE(quorvtest::MovePointer(wxPoint(x, target)));
    const int releases = quorvtest::InputReleaseCount();
    sim.MouseUp();
    // The window manager takes the release, not the program: what ends the drag is the size.
    ASSERT_TRUE(PumpUntil([&] { return window->GetClientSize().y <= 170; }))
        << "the dragged border to make the window low, it is " << window->GetClientSize().y << " px high";
    (void)releases;
    ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the low window's layout to be handled";
    const std::vector<std::string> seen = quorvtest::GtkWarningsSince(warnings);
    std::printf("[figures] floating details, bottom border dragged to %d px high: %zu GTK lines\n",
                window->GetClientSize().y, seen.size());
    EXPECT_EQ(seen, std::vector<std::string>());
    if (shots && *shots)
        quorvtest::ShootScreen(window->GetScreenRect(), wxString(shots) + "/floating_details_dragged.png");
    growBack("the border drag");
    CloseFrame();
}

// Messages, details, devices and events floated from the maximised main window, widened to 1500
// pixels (the normal look) and narrowed by the window manager to 900: the header takes the compact
// look at once, as high as the next resize leaves it. It kept the normal title's height (36
// pixels, the compact header is 34) until the window's next resize. Widened and narrowed again,
// also as the user's own tools resize a window (one size event), the header on screen is the
// compact one at once: once the title had had the compact font, GTK applied it only after the
// header was laid out.
TEST_F(MainFrameTest, NarrowedFloatingPanelTakesTheCompactHeaderAtOnce)
{
    quorvMainFrame* frame = OpenMaximisedManagementCapture();
    if (!frame)
        return;
    const std::vector<NamedPanel> panels = NamedPanels(frame);
    for (const auto& panel : panels)
    {
        SCOPED_TRACE(panel.name);
        quorvSubPanel* host = panel.host;
        // Where the user left the panel's window last time.
        const int32_t left[4] = {20, 20, QUORV_COMPACT_MAX_WIDTH + 101, 500};
        std::copy(left, left + 4, host->m_frameRect);
        host->SetEmbedded(false);
        quorvExtensionFrame* window = host->m_extensionFrame;
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen() && host->IsShownOnScreen(); }))
            << "the panel's own window to show";
        ASSERT_TRUE(PumpUntil([&] { return host->GetSize().x > QUORV_COMPACT_MAX_WIDTH; }))
            << "the panel's window to open at 1500 pixels";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the detached panel to be laid out";
        ASSERT_TRUE(host->ShowsLook(false)) << "the normal look at 1500 pixels";
        const int normalHeader = host->m_headerPanel->GetSize().y;
        ASSERT_TRUE(ResizeAsTheWindowManager(window, wxSize(900, 500)))
            << "the window to take 900 pixels: " << SizesOf(window);
        ASSERT_TRUE(host->ShowsLook(true)) << "the compact look at 900 pixels";
        const int narrowedHeader = host->m_headerPanel->GetSize().y;
        // The height the header had after the next resize, whatever the look's sizes.
        ASSERT_TRUE(ResizeAsTheWindowManager(window, window->GetClientSize() + wxSize(1, 0)))
            << "the window to take one pixel more: " << SizesOf(window);
        const int compactHeader = host->m_headerPanel->GetSize().y;
        std::printf("[figures] floating %s: header %d px at 1500, %d px once narrowed to 900, %d px after "
                    "the next resize\n",
                    panel.name, normalHeader, narrowedHeader, compactHeader);
        EXPECT_LT(compactHeader, normalHeader);
        EXPECT_EQ(narrowedHeader, compactHeader) << "the header's height once narrowed";
        using Resize = bool (*)(wxTopLevelWindow*, const wxSize&);
        const std::pair<const char*, Resize> ways[] = {
            {"by the window manager", ResizeAsTheWindowManager},
            {"from outside", ResizeFromOutside},
        };
        for (const auto& [way, resize] : ways)
        {
            SCOPED_TRACE(way);
            ASSERT_TRUE(ResizeAsTheWindowManager(window, wxSize(1500, 500)))
                << "the window to take 1500 pixels again: " << SizesOf(window);
            ASSERT_TRUE(host->ShowsLook(false)) << "the normal look at 1500 pixels again";
            EXPECT_EQ(host->m_headerPanel->GetSize().y, normalHeader) << "the header's height widened again";
            ASSERT_TRUE(resize(window, wxSize(900, 500)))
                << "the window to take 900 pixels again: " << SizesOf(window);
            ASSERT_TRUE(host->ShowsLook(true)) << "the compact look at 900 pixels again";
            const int again = host->m_headerPanel->GetSize().y;
            const int shown = gtk_widget_get_allocated_height(host->m_headerPanel->GetHandle());
            std::printf("[figures] floating %s narrowed again %s: header %d px (%d px on screen)\n",
                        panel.name, way, again, shown);
            EXPECT_EQ(again, compactHeader) << "the header's height narrowed again";
            EXPECT_EQ(shown, compactHeader) << "the header's height on screen narrowed again";
        }
        host->SetEmbedded(true);
        ASSERT_TRUE(PumpUntil([&] { return !window->IsShown() && host->IsShownOnScreen(); }))
            << "the panel back in the main window";
        ASSERT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the embedded panel to be laid out";
    }
    CloseFrame();
}
