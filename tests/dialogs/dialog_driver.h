// Driving a modal dialog as a user: the test's script runs inside the modal loop once the dialog
// is on screen, clicks go through the X server, and check lists are clicked on their entries.
#pragma once

#include "gui_main.h"

#include <functional>

#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

namespace quorvtest
{
// Shows the dialog modally and runs `script` inside its loop; a script that stops early (a
// failed assertion) still ends the loop, with wxID_ABORT.
inline int RunModal(wxDialog* dialog, const std::function<void()>& script)
{
    dialog->CallAfter(
        [dialog, &script]
        {
            EXPECT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }))
                << "the dialog to show on screen";
            PumpFor(50);
            script();
            if (dialog->IsModal())
                dialog->EndModal(wxID_ABORT);
        });
    return dialog->ShowModal();
}

// A real click on a window, at its centre or at an offset from its top-left corner.
inline void ClickWindow(wxUIActionSimulator& sim, wxWindow* window, const wxPoint& offset = wxDefaultPosition)
{
    const wxRect r = window->GetScreenRect();
    const wxPoint at = offset == wxDefaultPosition ? r.GetPosition() + wxPoint(r.width / 2, r.height / 2)
                                                   : r.GetPosition() + offset;
    ASSERT_TRUE(MovePointer(at));
    ASSERT_TRUE(MovePointer(at + wxPoint(1, 1)));
    sim.MouseClick();
    PumpFor(60);
}

// Clicks a header bitmap and waits for the modal loop to end.
inline void ClickToEnd(wxUIActionSimulator& sim, wxDialog* dialog, wxWindow* button)
{
    ClickWindow(sim, button);
    EXPECT_TRUE(PumpUntil([dialog] { return !dialog->IsModal(); }));
}

// Clicks the check box of a check list's entry (which must be in view).
inline void ClickCheckEntry(wxUIActionSimulator& sim, wxCheckListBox* list, int entry)
{
    // Scrolling happens later, when GTK next lays the list out: wait until the entry's rows are
    // wholly in view and stay where they are.
    list->EnsureVisible(entry);
    auto rowsOf = [list, entry](int& top, int& bottom)
    {
        top = bottom = -1;
        const wxSize size = list->GetClientSize();
        for (int y = 0; y < size.y; ++y)
            if (list->HitTest(wxPoint(size.x / 2, y)) == entry)
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        return top >= 0 && (top > 0 || entry == 0) && bottom < size.y - 1;
    };
    int top = -1, bottom = -1;
    bool settled = false;
    for (int tries = 0; tries < 40 && !settled; ++tries)
    {
        PumpFor(50);
        int top2, bottom2;
        settled =
            rowsOf(top, bottom) && (PumpFor(50), rowsOf(top2, bottom2)) && top2 == top && bottom2 == bottom;
    }
    ASSERT_TRUE(settled) << "entry " << entry << " not in view";
    const wxPoint screen = list->ClientToScreen(wxPoint(0, 0));
    const wxPoint at = screen + wxPoint(12, (top + bottom) / 2);
    ASSERT_TRUE(MovePointer(at));
    ASSERT_TRUE(MovePointer(at + wxPoint(1, 0)));
    sim.MouseClick();
    PumpFor(60);
}

// Picks an entry of a choice by keys, as a user with the focus on it.
inline void ChooseEntry(wxUIActionSimulator& sim, wxWindow* choice, const wxString& entry)
{
    choice->SetFocus();
    PumpFor(50);
    EXPECT_TRUE(sim.Select(entry)) << entry;
    PumpFor(100);
}
} // namespace quorvtest
