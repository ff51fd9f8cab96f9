// What the window benchmarks share: an application object for the toolkit, pumping its pending
// work, and the median time of a piece of work.
#pragma once

#include "controls/x11_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>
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
