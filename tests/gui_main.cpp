// The main of every window test binary.
#include "gui_main.h"

#include "controls/x11_backend.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace
{
std::atomic<int> g_assertCount{0};
std::atomic<int> g_criticalCount{0};
// GTK's warnings and criticals, as printed; GTK may log from any thread.
std::mutex g_gtkWarningsLock;
std::vector<std::string> g_gtkWarnings;
// Failures that happened while no test was running; they fail the binary at the end.
std::atomic<int> g_failuresOutsideTests{0};
// Set by quorvtest::ToleratedCritical; read in the GUI thread only.
const char* g_toleratedCritical = nullptr;

bool InsideTest()
{
    return ::testing::UnitTest::GetInstance()->current_test_info() != nullptr;
}

void OnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg)
{
    ++g_assertCount;
    std::string text = "toolkit assert in " + std::string(func.utf8_str()) + ": \"" +
                       std::string(cond.utf8_str()) + "\" " + std::string(msg.utf8_str());
    if (InsideTest())
    {
        ADD_FAILURE_AT(file.utf8_str(), line) << text;
    }
    else
    {
        ++g_failuresOutsideTests;
        fprintf(stderr, "%s:%d: %s\n", static_cast<const char*>(file.utf8_str()), line, text.c_str());
    }
}

const char* FieldText(const GLogField* fields, gsize count, const char* key)
{
    for (gsize i = 0; i < count; ++i)
        if (g_strcmp0(fields[i].key, key) == 0 && fields[i].length < 0)
            return static_cast<const char*>(fields[i].value);
    return "";
}

// Sees every GLib log entry, structured or not (the default handler forwards to the writer).
GLogWriterOutput LogWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if ((level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) &&
        g_strcmp0(FieldText(fields, count, "GLIB_DOMAIN"), "Gtk") == 0)
    {
        std::lock_guard<std::mutex> hold(g_gtkWarningsLock);
        g_gtkWarnings.push_back(FieldText(fields, count, "MESSAGE"));
    }
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
    {
        ++g_criticalCount;
        std::string text = std::string("GLib critical [") + FieldText(fields, count, "GLIB_DOMAIN") +
                           "]: " + FieldText(fields, count, "MESSAGE");
        // GTK 3.24 asks every scroll bar for its least length before the first allocation of a
        // window whose panes start small, and reports the shortfall; the next allocation fits.
        // Nothing a test can do about it, so it fails none.
        static const char* const kAllocationNoise =
            "gtk_box_gadget_distribute: assertion 'size >= 0' failed in "
            "GtkScrollbar";
        const bool tolerated = (g_toleratedCritical && text.find(g_toleratedCritical) != std::string::npos) ||
                               text.find(kAllocationNoise) != std::string::npos;
        if (tolerated)
            return g_log_writer_default(level, fields, count, nullptr);
        if (InsideTest())
            ADD_FAILURE() << text;
        else
            ++g_failuresOutsideTests;
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

std::atomic<int> g_inputReleases{0};

// Sees each emission of the widgets' release signals. An event that a widget leaves unhandled is
// emitted again on its parents: only the first emission of an event counts.
gboolean CountRelease(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    static const GdkEvent* lastEvent = nullptr;
    static guint32 lastTime = 0;
    static guint lastDetail = 0;
    static GdkEventType lastType = GDK_NOTHING;
    const GdkEvent* event = count > 1 ? static_cast<const GdkEvent*>(g_value_get_boxed(&values[1])) : nullptr;
    if (!event)
        return TRUE;
    const guint detail =
        event->type == GDK_BUTTON_RELEASE ? event->button.button : event->key.hardware_keycode;
    const guint32 time = gdk_event_get_time(event);
    if (event == lastEvent && time == lastTime && detail == lastDetail && event->type == lastType)
        return TRUE;
    lastEvent = event;
    lastTime = time;
    lastDetail = detail;
    lastType = event->type;
    ++g_inputReleases;
    return TRUE; // stay hooked
}

void HookInputReleases()
{
    gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
    for (const char* signal : {"button-release-event", "key-release-event"})
        g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, CountRelease, nullptr,
                                   nullptr);
    g_type_class_unref(widgetClass);
}

// Fontconfig keeps its configuration and the font patterns Pango asked for where the leak checker
// cannot follow them, so each window test process would end with well over a thousand toolkit
// blocks reported as lost, and matching those against the suppressions loads the symbols and debug
// information of every library in the process: about a second at each exit. Letting Pango drop
// its font map, and then fontconfig its caches, leaves the leak check only what is really lost.
// Fontconfig ends itself with an assert while any of its fonts is still held, so it is only ended
// when the font map, which holds them, is gone.
void ReleaseFontCaches()
{
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    gpointer alive = fontMap;
    g_object_add_weak_pointer(G_OBJECT(fontMap), &alive);
    pango_cairo_font_map_set_default(nullptr);
    if (alive)
    {
        g_object_remove_weak_pointer(G_OBJECT(alive), &alive);
        return;
    }
    FcFini();
}

// The test binary's application object: no command line of its own (gtest took its flags).
class TestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};
} // namespace

namespace quorvtest
{
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    for (;;)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        if (done())
            return true;
        if (wxGetLocalTimeMillis() >= end)
            return false;
        wxMilliSleep(2);
    }
}

bool Settled()
{
    return !wxTheApp->HasPendingEvents() && !gtk_events_pending();
}

namespace
{
// GTK lays out and paints at the ticks of its frame clock, whose source only turns ready at the
// next frame: so Settled must hold for longer than a frame (60 per second) before it is trusted.
constexpr int kQuietMs = 25;

bool PumpUntilQuiet(const std::function<bool()>& done, int timeoutMs)
{
    wxLongLong quietSince = -1;
    return PumpUntil(
        [&]
        {
            if (!done() || !Settled())
            {
                quietSince = -1;
                return false;
            }
            const wxLongLong now = wxGetLocalTimeMillis();
            if (quietSince < 0)
                quietSince = now;
            return now - quietSince >= kQuietMs;
        },
        timeoutMs);
}
} // namespace

bool PumpUntilSettled(int timeoutMs)
{
    return PumpUntilQuiet([] { return true; }, timeoutMs);
}

int InputReleaseCount()
{
    return g_inputReleases;
}

bool PumpUntilInputHandled(int since, int releases, int timeoutMs)
{
    return PumpUntilQuiet([since, releases] { return g_inputReleases - since >= releases; }, timeoutMs);
}

bool PopupMenuShown()
{
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* at = windows; at; at = at->next)
    {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
        shown = shown || (gtk_window_get_window_type(GTK_WINDOW(at->data)) == GTK_WINDOW_POPUP && child &&
                          GTK_IS_MENU(child) && gtk_widget_get_mapped(child));
    }
    g_list_free(windows);
    return shown;
}

void PumpFor(int ms)
{
    static_cast<void>(PumpUntil([] { return false; }, ms));
}

bool MovePointer(const wxPoint& screen)
{
    // The simulator's motion has reached the server when MouseMove returns, yet under heavy load
    // a pointer was once seen not to move in 15 s. A move is sent again at most twice, each time
    // said on stderr, so that a lost move shows in the log and cannot hide a fault for long.
    const int kMoves = 3;
    for (int move = 1; move <= kMoves; ++move)
    {
        if (move > 1)
            fprintf(
                stderr,
                "MovePointer: the pointer is at %d,%d, not %d,%d, after 5 s; moving it again (%d of %d)\n",
                wxGetMousePosition().x, wxGetMousePosition().y, screen.x, screen.y, move - 1, kMoves - 1);
        {
            wxUIActionSimulator sim;
            if (!sim.MouseMove(screen))
                fprintf(stderr, "MovePointer: the simulator could not send the move to %d,%d\n", screen.x,
                        screen.y);
        }
        if (PumpUntil([&] { return wxGetMousePosition() == screen; }, 5000))
            return true;
    }
    return false;
}

bool DragSash(wxSplitterWindow* splitter, int position)
{
    const bool sideBySide = splitter->GetSplitMode() == wxSPLIT_VERTICAL;
    const wxSize size = splitter->GetClientSize();
    const int across = (sideBySide ? size.y : size.x) / 2;
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const auto at = [&](int along)
    {
        const wxPoint point =
            splitter->ClientToScreen(sideBySide ? wxPoint(along, across) : wxPoint(across, along));
        return wxPoint(std::clamp(point.x, screen.GetLeft(), screen.GetRight()),
                       std::clamp(point.y, screen.GetTop(), screen.GetBottom()));
    };
    const int start = splitter->GetSashPosition() + splitter->GetSashSize() / 2;
    if (!MovePointer(at(start)))
        return false;
    wxUIActionSimulator sim;
    sim.MouseDown();
    const bool pressed = PumpUntil([&] { return splitter->HasCapture(); });
    const int step = position > start ? 40 : -40;
    bool moved = pressed;
    for (int along = start + step; moved && (step > 0 ? along < position : along > position); along += step)
        moved = MovePointer(at(along));
    moved = moved && MovePointer(at(position));
    const int releases = InputReleaseCount();
    sim.MouseUp();
    return PumpUntilInputHandled(releases) && moved;
}

int ToolkitAssertCount()
{
    return g_assertCount;
}
int GlibCriticalCount()
{
    return g_criticalCount;
}
int GtkWarningCount()
{
    std::lock_guard<std::mutex> hold(g_gtkWarningsLock);
    return int(g_gtkWarnings.size());
}
std::vector<std::string> GtkWarningsSince(int count)
{
    std::lock_guard<std::mutex> hold(g_gtkWarningsLock);
    return {g_gtkWarnings.begin() + std::clamp(count, 0, int(g_gtkWarnings.size())), g_gtkWarnings.end()};
}

ToleratedCritical::ToleratedCritical(const char* text)
{
    g_toleratedCritical = text;
}

ToleratedCritical::~ToleratedCritical()
{
    g_toleratedCritical = nullptr;
}

WindowManager::WindowManager()
{
    Start("/usr/bin/openbox --sm-disable");
}

WindowManager::WindowManager(const wxSize& workArea)
{
    // The screen's margins, which no maximised window covers.
    const wxSize screen = wxGetDisplaySize();
    m_config = wxFileName::CreateTempFileName("openbox-rc");
    wxFile file(m_config, wxFile::write);
    file.Write(
        wxString::Format("<?xml version=\"1.0\"?>\n"
                         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                         "<margins><top>0</top><left>0</left><right>%d</right><bottom>%d</bottom></margins>\n"
                         "</openbox_config>\n",
                         std::max(screen.x - workArea.x, 0), std::max(screen.y - workArea.y, 0)));
    file.Close();
    Start("/usr/bin/openbox --sm-disable --config-file " + m_config);
}

void WindowManager::Start(const wxString& command)
{
    if (!wxFileName::IsFileExecutable("/usr/bin/openbox"))
        return;
    m_pid = wxExecute(command, wxEXEC_ASYNC);
    if (m_pid <= 0)
        return;
    // Running once a probe window can be maximised.
    auto* probe = new wxFrame(nullptr, wxID_ANY, "probe", wxPoint(0, 0), wxSize(100, 80));
    probe->Show();
    m_running = PumpUntil(
        [probe]
        {
            probe->Maximize(true);
            return probe->IsMaximized();
        },
        10000);
    probe->Destroy();
    PumpFor(50);
}

namespace
{
// Gone, or ended and not yet reaped: the toolkit reaps its children at an idle time, which a busy
// machine puts off, and a process that has ended but is not reaped still exists.
bool ProcessEnded(long pid)
{
    if (!wxProcess::Exists(int(pid)))
        return true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return true;
    char text[512] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // The state follows the command name, which is in parentheses and may hold any character.
    const char* close = std::strrchr(text, ')');
    return close && size_t(close - text) + 2 < length && close[2] == 'Z';
}
} // namespace

WindowManager::~WindowManager()
{
    if (!m_config.empty())
        wxRemoveFile(m_config);
    if (m_pid <= 0)
        return;
    wxProcess::Kill(m_pid, wxSIGTERM);
    // Bounded as every other wait: with eight window tests and the e2e scripts starting at once,
    // 5 s was once too short.
    EXPECT_TRUE(PumpUntil([this] { return ProcessEnded(m_pid); }))
        << "openbox (process " << m_pid << ") did not end within 15 s of SIGTERM";
    // The toolkit reaps the ended child and deletes its process object at a later idle time;
    // nothing tells the test when that has happened.
    PumpFor(100);
}

bool WindowManager::Activated(const wxTopLevelWindow* window) const
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!m_running || !own || !GDK_IS_X11_WINDOW(own))
        return false;
    // Deprecated for applications, but it is exactly the window manager's property, read afresh.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkWindow* active = gdk_screen_get_active_window(gdk_screen_get_default());
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!active)
        return false;
    const bool same = gdk_x11_window_get_xid(active) == gdk_x11_window_get_xid(own);
    g_object_unref(active);
    return same;
}

bool WindowManager::RequestClose(const wxTopLevelWindow* window) const
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!m_running || !own || !GDK_IS_X11_WINDOW(own))
        return false;
    Display* display = GDK_WINDOW_XDISPLAY(own);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = gdk_x11_window_get_xid(own);
    request.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = 2; // from a pager or task bar: the user's own request
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    return sent != 0;
}

void FrameTest::SetUp()
{
    m_frame = new wxFrame(nullptr, wxID_ANY, "test frame", wxPoint(40, 40), wxSize(480, 360));
    m_frame->Show();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
    PumpFor(20);
}

void FrameTest::TearDown()
{
    if (m_frame)
        m_frame->Destroy();
    m_frame = nullptr;
    PumpFor(10);
}
} // namespace quorvtest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists names; it needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    g_log_set_writer_func(LogWriter, nullptr, nullptr);
    wxSetAssertHandler(OnToolkitAssert);
    quorvForceX11Backend();

    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv))
    {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    HookInputReleases();
    // GTK animates a scroll to a row over several frames, each a step of its own, and a machine
    // busy enough to hold back one frame shows a list that seems to stand still mid-way: a click
    // aimed there lands on another row once the rest of the scroll comes. Without animations a
    // scroll is done at once, as every wait here assumes.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    int result = 2;
    if (wxTheApp->CallOnInit())
    {
        // Yield and the toolkit's modal helpers expect an active loop, as in a running program.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        result = RUN_ALL_TESTS();
        for (wxWindow* win : wxTopLevelWindows)
            win->Destroy();
        quorvtest::PumpFor(10);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    ReleaseFontCaches();
    if (g_failuresOutsideTests > 0)
    {
        fprintf(stderr, "%d toolkit assert(s) or GLib critical(s) outside any test\n",
                static_cast<int>(g_failuresOutsideTests));
        result = result ? result : 1;
    }
    return result;
}
