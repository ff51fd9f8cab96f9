// The main window as the program shows it, for the tests that drive its commands. The start
// command it queues without a capture file is swallowed: these tests capture on no interface.
#pragma once

#include "app/main_frame.h"
#include "core/base/ids.h"
#include "core/store/msglist.h"
#include "gui_main.h"
#include "messages/message_list_ctrl.h"
#include "messages/message_list_panel.h"

#include <gtest/gtest.h>

#include <wx/weakref.h>

namespace quorvtest
{
// How long a wait for the main window to settle may take: its timer ticks ten times a second and
// a tick may queue work, so on a busy machine a quiet moment between ticks can take long to come.
constexpr int kMainWindowSettleMs = 15000;

inline quorvMainFrame* OpenMainFrame(const wxString& captureFile = wxString())
{
    auto* frame = new quorvMainFrame(nullptr, captureFile, ID_MAIN_FRAME, "Quorvane", wxPoint(20, 20),
                                     wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    frame->Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) {}, ID_START_CAPTURE);
    frame->Show();
    EXPECT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); })) << "the main window to show on screen";
    // A named capture file is read meanwhile, which keeps the window busy: the callers wait for
    // the read.
    if (captureFile.empty())
    {
        EXPECT_TRUE(PumpUntilSettled(kMainWindowSettleMs)) << "the shown main window to be laid out";
    }
    return frame;
}

// Whether the message list shows every stored message: the main timer lists them at its next update.
inline bool EveryStoredMessageListed(quorvMainFrame* frame)
{
    size_t stored;
    {
        quorvLocker locker(frame->m_lock);
        stored = frame->m_messageList->GetSize();
    }
    return frame->m_messageListPanel->m_listCtrl->GetItemCount() == long(stored);
}

// Closes the frame as the user does and waits until it is gone.
inline void CloseMainFrame(wxWeakRef<quorvMainFrame>& frame)
{
    if (!frame)
        return;
    frame->Close(true);
    EXPECT_TRUE(PumpUntil([&frame] { return !frame; })) << "the main window to be deleted";
}
} // namespace quorvtest
