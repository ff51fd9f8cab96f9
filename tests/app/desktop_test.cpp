// The main window with a real desktop around it: a system tray (trayer) holding its icon, and a
// notification daemon (dunst, on a session bus of the test's own) showing its notification.
// Each helper program is started by the test and stopped by its process id; the tests skip where
// the program is not installed (tools/setup.sh installs both).
#include "app/app_ids.h"
#include "app/main_events.h"
#include "app/main_frame.h"
#include "app/main_status.h"

#include "core/base/ids.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "command_output.h"
#include "gui_main.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <utility>

#include <wx/filename.h>
#include <wx/process.h>
#include <wx/stream.h>
#include <wx/taskbar.h>
#include <wx/txtstrm.h>
#include <wx/utils.h>
#include <wx/weakref.h>

using quorvtest::PumpFor;
using quorvtest::PumpUntil;

// The toolkit's tray icon, watched where the window's toolkit asks GTK for it: the icon object it
// made and the tool tip it was last given. The calls go on to GTK unchanged.
namespace
{
void* g_statusIcon = nullptr;
std::string g_tooltip;

template <typename Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" void* gtk_status_icon_new_from_pixbuf(void* pixbuf)
{
    static auto real = Next<void* (*)(void*)>("gtk_status_icon_new_from_pixbuf");
    g_statusIcon = real(pixbuf);
    return g_statusIcon;
}

extern "C" void gtk_status_icon_set_tooltip_text(void* icon, const char* text)
{
    static auto real = Next<void (*)(void*, const char*)>("gtk_status_icon_set_tooltip_text");
    if (icon == g_statusIcon)
        g_tooltip = text ? text : "";
    real(icon, text);
}

namespace
{
struct Rectangle
{
    int x, y, width, height;
};

bool Installed(const char* program)
{
    return wxFileName::IsFileExecutable(wxString("/usr/bin/") + program);
}

// A process object that tells when the toolkit has taken the process's end, and is then deleted.
class EndNotice : public wxProcess
{
public:
    explicit EndNotice(std::shared_ptr<bool> ended) : m_ended(std::move(ended)) {}
    void OnTerminate(int pid, int status) override
    {
        *m_ended = true;
        wxProcess::OnTerminate(pid, status);
    }

private:
    std::shared_ptr<bool> m_ended;
};

// A helper program, stopped by its process id.
class Helper
{
public:
    Helper(const wxString& command, wxExecuteEnv* env = nullptr)
    {
        m_pid = wxExecute(command, wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, nullptr, env);
    }
    ~Helper()
    {
        if (m_pid <= 0)
            return;
        wxProcess::Kill(m_pid, wxSIGTERM, wxKILL_CHILDREN);
        EXPECT_TRUE(PumpUntil([this] { return !wxProcess::Exists(m_pid); }, 5000))
            << "helper process " << m_pid << " did not end within 5 s of SIGTERM";
    }
    bool Started() const { return m_pid > 0; }

private:
    long m_pid = 0;
};

// Whether a GTK tool tip window of this process is on screen. Looked up at run time, as the
// toolkit's own declarations would clash with the stand-ins above.
bool ToolTipShown()
{
    struct ListNode
    {
        void* data;
        ListNode* next;
        ListNode* prev;
    };
    const int tooltipHint = 10; // GDK_WINDOW_TYPE_HINT_TOOLTIP
    static auto toplevels = reinterpret_cast<ListNode* (*)()>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    static auto hint = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_window_get_type_hint"));
    static auto mapped = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    static auto freeList = reinterpret_cast<void (*)(ListNode*)>(dlsym(RTLD_DEFAULT, "g_list_free"));
    if (!toplevels || !hint || !mapped || !freeList)
        return false;
    ListNode* windows = toplevels();
    bool shown = false;
    for (ListNode* at = windows; at; at = at->next)
        shown = shown || (hint(at->data) == tooltipHint && mapped(at->data));
    freeList(windows);
    return shown;
}

void Screenshot(const char* name)
{
    const char* dir = getenv("QUORV_SHOT_DIR");
    if (dir && *dir)
    {
        EXPECT_EQ(system(("import -window root " + std::string(dir) + "/" + name).c_str()), 0);
    }
}

class DesktopTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_frame)
        {
            m_frame->Close(true);
            EXPECT_TRUE(PumpUntil([this] { return !m_frame; }, 5000));
        }
        PcapSetApi(nullptr);
    }

    quorvMainFrame* Open()
    {
        quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}});
        m_frame = new quorvMainFrame(nullptr, wxEmptyString, ID_MAIN_FRAME, "Quorvane", wxPoint(0, 0),
                                     wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        // Capture is not started: the desktop is what these tests look at.
        m_frame->Bind(
            wxEVT_BUTTON, [](wxCommandEvent&) {}, ID_START_CAPTURE);
        m_frame->Show();
        EXPECT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
        return m_frame.get();
    }

    quorvtest::ScopedTempDir m_temp;
    wxWeakRef<quorvMainFrame> m_frame;
};

// With a system tray the window puts its icon there, with the tool tip "Quorvane", and the tick
// keeps the tool tip's counts current.
TEST_F(DesktopTest, TrayIconWithATrayHost)
{
    if (!Installed("trayer"))
        GTEST_SKIP() << "trayer is not installed (tools/setup.sh)";
    EXPECT_FALSE(wxTaskBarIcon::IsAvailable()) << "a bare X server has no tray";
    Helper tray("/usr/bin/trayer --edge top --align right --widthtype pixel --width 120 --height 32");
    ASSERT_TRUE(tray.Started());
    ASSERT_TRUE(PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, 5000)) << "the tray did not come up";

    quorvMainFrame* frame = Open();
    ASSERT_NE(frame->m_trayIcon, nullptr);
    EXPECT_TRUE(frame->m_trayIcon->IsIconInstalled());
    ASSERT_NE(g_statusIcon, nullptr);
    // The icon sits in the tray once the tray has taken it in.
    auto embedded = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_status_icon_is_embedded"));
    ASSERT_NE(embedded, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return embedded(g_statusIcon) != 0; }, 5000));
    // The first tick ran before the frame showed; the tool tip has its counts from the tenth on.
    wxTimerEvent tick(frame->m_mainTimer);
    frame->m_mainTimer.Stop();
    g_tooltip.clear();
    do
        frame->OnTimer(tick);
    while (frame->m_tickCounter % 10 != 0);
    EXPECT_EQ(g_tooltip, "Quorvane\n0 messages captured\n0 devices found");

    // The pointer on the icon shows the tool tip.
    auto geometry = reinterpret_cast<int (*)(void*, void**, Rectangle*, int*)>(
        dlsym(RTLD_DEFAULT, "gtk_status_icon_get_geometry"));
    Rectangle area = {};
    void* screen = nullptr;
    ASSERT_TRUE(geometry && geometry(g_statusIcon, &screen, &area, nullptr));
    EXPECT_GT(area.width, 0);
    ASSERT_TRUE(quorvtest::MovePointer(wxPoint(area.x + area.width / 2, area.y + area.height / 2)));
    EXPECT_TRUE(PumpUntil(ToolTipShown)) << "the icon's tool tip on screen";
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the tool tip to be painted";
    Screenshot("tray_icon_tooltip.png");
}

// A notification reaches a real notification daemon on the session bus as one bubble.
TEST_F(DesktopTest, NotificationBubbleFromADaemon)
{
    if (!Installed("dunst") || !Installed("dbus-daemon"))
        GTEST_SKIP() << "dunst or dbus-daemon is not installed (tools/setup.sh)";
    // A session bus of the test's own; its address is the first line the bus prints.
    // The toolkit deletes the process object once it has taken the process's end.
    auto busEnded = std::make_shared<bool>(false);
    wxProcess* bus = new EndNotice(busEnded);
    bus->Redirect();
    const long busPid = wxExecute("/usr/bin/dbus-daemon --session --nofork --print-address=1",
                                  wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, bus);
    ASSERT_GT(busPid, 0);
    wxString address;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (bus->IsInputAvailable())
                address += wxTextInputStream(*bus->GetInputStream()).ReadLine();
            return !address.empty();
        },
        5000));
    wxSetEnv("DBUS_SESSION_BUS_ADDRESS", address);
    {
        wxExecuteEnv env;
        wxGetEnvMap(&env.env);
        // dunst's own settings only: no user's configuration file.
        Helper daemon("/usr/bin/dunst -config /dev/null", &env);
        ASSERT_TRUE(daemon.Started());
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return quorvtest::CommandOutput(
                           "dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                           "/org/freedesktop/DBus "
                           "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications "
                           "2>/dev/null")
                           .find("boolean true") != std::string::npos;
            },
            5000))
            << "the daemon did not take the notifications' bus name";

        quorvMainFrame* frame = Open();
        frame->ShowNotification(
            NotificationText("Device", "Acme GM", "State changed from Unknown to Master"));
        EXPECT_TRUE(PumpUntil(
            [] { return quorvtest::CommandOutput("dunstctl count displayed 2>/dev/null") == "1\n"; }, 5000))
            << quorvtest::CommandOutput("dunstctl count displayed 2>&1");
        // The daemon paints the bubble in its own process, after it counts it as displayed:
        // nothing here can see that paint end.
        PumpFor(300);
        Screenshot("notification_bubble.png");
    }
    // GLib ends a process whose session bus goes away, unless told otherwise.
    auto getBus = reinterpret_cast<void* (*)(int, void*, void*)>(dlsym(RTLD_DEFAULT, "g_bus_get_sync"));
    auto keepOnClose =
        reinterpret_cast<void (*)(void*, int)>(dlsym(RTLD_DEFAULT, "g_dbus_connection_set_exit_on_close"));
    auto unref = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    ASSERT_TRUE(getBus && keepOnClose && unref);
    if (void* connection = getBus(2 /* G_BUS_TYPE_SESSION */, nullptr, nullptr))
    {
        keepOnClose(connection, 0);
        unref(connection);
    }
    wxProcess::Kill(busPid, wxSIGTERM, wxKILL_CHILDREN);
    EXPECT_TRUE(PumpUntil([&] { return !wxProcess::Exists(busPid); }, 5000))
        << "the session bus did not end within 5 s of SIGTERM";
    EXPECT_TRUE(PumpUntil([&] { return *busEnded; })) << "the toolkit to take the session bus's end";
    wxUnsetEnv("DBUS_SESSION_BUS_ADDRESS");
}
} // namespace
