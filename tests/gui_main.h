// Helpers for the window tests. Every GUI test binary links tests/gui_main.cpp, whose main starts
// the toolkit once for the whole binary, fails the running test on any toolkit assert or GLib
// critical, and ends the toolkit after the last test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/splitter.h>
#include <wx/toplevel.h>

namespace quorvtest
{
// Runs pending toolkit work (queued events, GTK events, timers, idle) until `done` holds or
// `timeoutMs` has passed. Returns whether `done` held; a wait that ran out must fail the test and
// say what it waited for (EXPECT_TRUE(PumpUntil(...)) << "..."), so the result cannot be dropped.
// The default bound is long: a wait ends as soon as `done` holds, so the bound costs nothing where
// the program works, and a machine running many window tests on two cores needs it.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 15000);

// Runs pending toolkit work for `ms` milliseconds: only where nothing observable marks the end of
// what is waited for (say what in a comment); otherwise wait with PumpUntil.
void PumpFor(int ms);

// Whether the toolkit has nothing left to do now: no queued event in any handler and no GTK event
// or source ready. Input sent through the X server is not seen until it has arrived: after
// sending some, wait with PumpUntilInputHandled instead.
bool Settled();

// Runs pending toolkit work until Settled has held for a little longer than one frame of GTK's
// frame clock (whose layout and paint are not seen as pending before their frame), e.g. until the events that
// other threads or CallAfter queued have been handled, including any event those queued in turn.
[[nodiscard]] bool PumpUntilSettled(int timeoutMs = 15000);

// The distinct key and pointer-button releases the toolkit's widgets have received so far (also
// those taken by a GTK pop-up menu's grab). Read it before sending input, and pass it to
// PumpUntilInputHandled after.
int InputReleaseCount();

// Runs pending toolkit work until `releases` more key or button releases than `since` have reached
// the widgets and, after them, Settled holds as for PumpUntilSettled: the sent input (whose presses come
// before its releases) and all it queued have been handled.
[[nodiscard]] bool PumpUntilInputHandled(int since, int releases = 1, int timeoutMs = 15000);

// Whether a GTK pop-up menu (of a menu or a choice) is mapped on screen and so takes the keys: the
// toolkit tells only that one is about to open.
bool PopupMenuShown();

// Moves the real pointer (XTest) to a screen position and waits until the server reports it there.
bool MovePointer(const wxPoint& screen);

// Drags the splitter's sash with the real pointer, as a hand does: pressed in the sash's middle,
// moved in steps of 40 pixels to `position` (in the splitter's own coordinates; kept on the
// screen) and released there. Returns once the release has been handled; false when a step failed.
[[nodiscard]] bool DragSash(wxSplitterWindow* splitter, int position);

// Toolkit asserts and GLib criticals seen since the start; each one has also failed the test that
// was running (or the whole binary, when none was).
int ToolkitAssertCount();
int GlibCriticalCount();
// GTK's own warnings and criticals (log domain "Gtk") seen since the start, tolerated ones too,
// and the messages of those after the first `count`. They are printed as any other log entry; a
// warning fails no test by itself, so a test that must cause none reads the count before and the
// messages since after.
int GtkWarningCount();
std::vector<std::string> GtkWarningsSince(int count);

// While the object lives, GLib criticals whose message contains `text` are counted but fail no
// test: for the toolkit's own warnings that a test cannot avoid (say which where it is used).
class ToleratedCritical
{
public:
    explicit ToleratedCritical(const char* text);
    ~ToleratedCritical();
    ToleratedCritical(const ToleratedCritical&) = delete;
    ToleratedCritical& operator=(const ToleratedCritical&) = delete;
};

// GTK's file chooser, built for a dialog that a test answers without showing it, leaves idle
// callbacks behind that find its tree view gone (now and then, on a busy machine): while the
// object lives, the criticals they raise fail no test.
class ToleratedChooserCriticals : public ToleratedCritical
{
public:
    ToleratedChooserCriticals() : ToleratedCritical("GTK_IS_TREE_") {}
};

// A window manager (openbox) for the tests that need maximising (without one, Maximize does
// nothing); started by the object and stopped by its process id.
class WindowManager
{
public:
    WindowManager();
    // One that maximises windows to workArea (from the screen's top left corner) instead of the
    // whole screen, as on a smaller screen.
    explicit WindowManager(const wxSize& workArea);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool Running() const { return m_running; }
    // Whether the window manager itself names `window` active (the root's _NET_ACTIVE_WINDOW). Its
    // own key bindings (Alt+F4) act on that window, and GTK can report the focus before the
    // window manager has taken it over, so wait for this before sending them.
    bool Activated(const wxTopLevelWindow* window) const;
    // Asks the window manager to close `window` as its close button or a task bar does (an EWMH
    // _NET_CLOSE_WINDOW request): it then sends the window WM_DELETE_WINDOW. Unlike its Alt+F4
    // binding, this does not depend on where the server routes a synthetic key.
    bool RequestClose(const wxTopLevelWindow* window) const;

private:
    void Start(const wxString& command);
    // The configuration file written for a work area, removed with the window manager.
    wxString m_config;
    long m_pid = 0;
    bool m_running = false;
};

// A fixture with a plain top-level frame, shown on screen at a fixed position, destroyed after the
// test. Controls under test go on m_frame (or on a panel of their own inside it).
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    wxFrame* m_frame = nullptr;
};
} // namespace quorvtest
