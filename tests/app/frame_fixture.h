// The main window as the program shows it, for the tests that drive its commands. The start
// command it queues without a capture file is swallowed: these tests capture on no interface.
#pragma once

#include "app/main_frame.h"
#include "core/base/ids.h"
#include "gui_main.h"

#include <gtest/gtest.h>

#include <wx/weakref.h>

namespace quorvtest
{
inline quorvMainFrame* OpenMainFrame(const wxString& captureFile = wxString())
{
    auto* frame = new quorvMainFrame(nullptr, captureFile, ID_MAIN_FRAME, "Quorvane", wxPoint(20, 20),
                                     wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    frame->Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) {}, ID_START_CAPTURE);
    frame->Show();
    EXPECT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); }));
    PumpFor(300);
    return frame;
}

// Closes the frame as the user does and waits until it is gone.
inline void CloseMainFrame(wxWeakRef<quorvMainFrame>& frame)
{
    if (!frame)
        return;
    frame->Close(true);
    EXPECT_TRUE(PumpUntil([&frame] { return !frame; }, 5000));
}
} // namespace quorvtest
