// What the window benchmarks share: an application object for the toolkit, pumping its pending
// work, and the median time of a piece of work.
#pragma once

#include "controls/x11_backend.h"
#include "core/settings/prefs.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <vector>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

// Points HOME and TMPDIR at a fresh temporary folder, so that settings and the log go there;
// returns the folder, empty when none could be made.
inline std::string BenchUseFreshHome()
{
    char folder[] = "/tmp/quorvbench.XXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    setenv("HOME", folder, 1);
    setenv("TMPDIR", folder, 1);
    return folder;
}

class quorvBenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

// Starts the toolkit on the X11 backend with a bench application; false (and why, on stderr)
// without a display.
inline bool BenchStartToolkit(int argc, char** argv)
{
    quorvForceX11Backend();
    wxApp::SetInstance(new quorvBenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return false;
    }
    return true;
}

inline void BenchPump(wxWindow* window)
{
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    window->Update();
}

// Handles what is queued until nothing is left (at most 20 s). The window may go meanwhile (the
// frame destroyed before): it is drawn only while it is there.
inline void BenchDrain(wxWindow* window)
{
    wxWeakRef<wxWindow> alive(window);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        if (alive)
            alive->Update();
    } while ((wxTheApp->HasPendingEvents() || wxTheApp->Pending()) && std::chrono::steady_clock::now() < end);
}

// With withPaint, the toolkit's own work after the call (queued events, the repaint) is timed as
// well.
inline double BenchMedianMs(int runs, wxWindow* window, bool withPaint, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
    {
        window->Refresh();
        const auto start = std::chrono::steady_clock::now();
        work();
        if (withPaint)
            BenchPump(window);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        BenchPump(window);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A shown frame on a running event loop, with the settings, a model lock and a message store, for
// benchmarks of the message views; messages dissected through it live until it goes. Start the
// toolkit first and clean it up (BenchStopToolkit) after this is gone.
class quorvBenchViewSession
{
public:
    quorvBenchViewSession(const char* title, wxSize size) : m_activate(&m_loop)
    {
        CreatePreferences(&m_lock);
        m_frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(40, 40), size);
        m_frame->Show();
    }

    ~quorvBenchViewSession()
    {
        for (quorvMsg* message : m_messages)
            message->Release();
        m_frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        ReleasePreferences();
    }

    quorvBenchViewSession(const quorvBenchViewSession&) = delete;
    quorvBenchViewSession& operator=(const quorvBenchViewSession&) = delete;

    // Lets the toolkit map and size the frame and what it holds.
    void Settle(int rounds = 50)
    {
        for (int i = 0; i < rounds; ++i)
        {
            BenchPump(m_frame);
            wxMilliSleep(2);
        }
    }

    quorvMsg* Dissected(const std::vector<uint8_t>& frame)
    {
        auto* message = new quorvMsg(&m_lock, m_messages.size() + 1, nullptr, nullptr,
                                     m_store.m_memoryManager, frame.data(), uint32_t(frame.size()), {0, 0});
        message->Dissect();
        m_messages.push_back(message);
        return message;
    }

    wxGUIEventLoop m_loop;
    wxEventLoopActivator m_activate;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock};
    wxFrame* m_frame = nullptr;
    std::vector<quorvMsg*> m_messages;
};

inline void BenchStopToolkit()
{
    wxTheApp->OnExit();
    wxEntryCleanup();
}
