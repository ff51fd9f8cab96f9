// Driving a modal dialog as a user: the test's script runs inside the modal loop once the dialog
// is on screen, clicks go through the X server, and check lists are clicked on their entries.
#pragma once

#include "gui_main.h"

#include <functional>

#include <wx/app.h>
#include <wx/checklst.h>
#include <wx/ctrlsub.h>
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
            EXPECT_TRUE(PumpUntilSettled()) << "the shown dialog's first events to be handled";
            script();
            if (dialog->IsModal())
                dialog->EndModal(wxID_ABORT);
        });
    return dialog->ShowModal();
}

// Destroys a dialog and runs toolkit work until it is deleted: the toolkit deletes a destroyed
// top-level window only once it is idle.
inline void DestroyDialog(wxDialog* dialog)
{
    dialog->Destroy();
    EXPECT_TRUE(PumpUntil([dialog] { return !wxPendingDelete.Member(dialog); })) << "the dialog to be deleted";
}

// A real click where the pointer is, on `window`. `settle`: wait after the release for all it queued
// to be handled too; not for a click that ends the modal loop it runs in, whose leftovers are handled
// only once that loop has returned.
inline void ClickHere(wxUIActionSimulator& sim, const wxWindow* window, bool settle = true)
{
    const int releases = InputReleaseCount();
    sim.MouseClick();
    // Long: a click may open a modal dialog whose whole life runs inside this wait.
    if (settle)
        ASSERT_TRUE(PumpUntilInputHandled(releases, 1, 15000))
            << "the click on " << window->GetName() << " to be handled";
    else
        ASSERT_TRUE(PumpUntil([releases] { return InputReleaseCount() > releases; }))
            << "the click on " << window->GetName() << " to arrive";
}

// A real click on a window, at its centre or at an offset from its top-left corner; `settle` as
// for ClickHere.
inline void ClickWindow(wxUIActionSimulator& sim, wxWindow* window, const wxPoint& offset = wxDefaultPosition,
                        bool settle = true)
{
    const wxRect r = window->GetScreenRect();
    const wxPoint at = offset == wxDefaultPosition ? r.GetPosition() + wxPoint(r.width / 2, r.height / 2)
                                                   : r.GetPosition() + offset;
    ASSERT_TRUE(MovePointer(at));
    ASSERT_TRUE(MovePointer(at + wxPoint(1, 1)));
    ClickHere(sim, window, settle);
}

// Clicks a header bitmap and waits for the modal loop to end.
inline void ClickToEnd(wxUIActionSimulator& sim, wxDialog* dialog, wxWindow* button)
{
    ClickWindow(sim, button, wxDefaultPosition, false);
    EXPECT_TRUE(PumpUntil([dialog] { return !dialog->IsModal(); })) << "the click to end the modal loop";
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
    const bool inView = PumpUntil(
        [&]
        {
            int top2, bottom2;
            return rowsOf(top, bottom) && PumpUntilSettled() && rowsOf(top2, bottom2) && top2 == top &&
                   bottom2 == bottom;
        },
        5000);
    ASSERT_TRUE(inView) << "entry " << entry << " to be wholly in view and stay there";
    const wxPoint screen = list->ClientToScreen(wxPoint(0, 0));
    const wxPoint at = screen + wxPoint(12, (top + bottom) / 2);
    ASSERT_TRUE(MovePointer(at));
    ASSERT_TRUE(MovePointer(at + wxPoint(1, 0)));
    const int releases = InputReleaseCount();
    sim.MouseClick();
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the click on entry " << entry << " to be handled";
}

// Picks an entry of a choice by keys, as a user with the focus on it.
inline void ChooseEntry(wxUIActionSimulator& sim, wxWindow* choice, const wxString& entry)
{
    choice->SetFocus();
    EXPECT_TRUE(PumpUntilSettled()) << "the focus to move to " << choice->GetName();
    EXPECT_TRUE(sim.Select(entry)) << entry;
    EXPECT_TRUE(PumpUntil(
        [choice, &entry]
        {
            const auto* items = dynamic_cast<const wxItemContainer*>(choice);
            return items && items->GetStringSelection() == entry;
        },
        5000))
        << "the entry " << entry << " chosen";
    EXPECT_TRUE(PumpUntilSettled()) << "the choice's events to be handled";
}
} // namespace quorvtest
