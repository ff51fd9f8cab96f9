// The bases of every window of the program: panels, scrolled panels, frames and dialogs.
//
// Each wrapper has a static event table of its own, chained to the toolkit base's, so a derived
// window chains its table to ours. Panels and frames carry update hooks: code that refills a
// window's controls calls BeginUpdate before and EndUpdate after, always through virtual dispatch,
// so a subclass can bracket every refill (freeze, batch, measure) in one place.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include "controls/scroll_bar_fitter.h"

class quorvPanel : public wxPanel
{
public:
    using wxPanel::wxPanel;

    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // Panels with texts of their own override this to switch between Arial 7 pt (small) and
    // 8 pt; the base only remembers the choice.
    virtual void SetSmallFont(bool smallFont) { m_smallFont = smallFont; }

    // Read when controls are created or refilled to pick their font size.
    bool m_smallFont = false;

private:
    wxDECLARE_EVENT_TABLE();
};

// Its scroll bars leave a window too small for them.
class quorvScrolled : public quorvFittedBars<wxScrolledWindow>
{
public:
    using quorvFittedBars<wxScrolledWindow>::quorvFittedBars;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvFrame : public wxFrame
{
public:
    using wxFrame::wxFrame;

    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvDialog : public wxDialog
{
public:
    using wxDialog::wxDialog;

    // Escape ends a modal dialog with its escape id (wxID_ANY, the default, standing for
    // wxID_CANCEL), as on every desktop. The toolkit would only press a toolkit button of that
    // id, and the program's dialogs end from bitmap buttons, so it would do nothing. Escape never
    // stands for the affirmative answer here.
    void OnEscapeKey(wxKeyEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

// The end of every dialog's Create: the sizer's minimum becomes the dialog's size and minimum, and
// the dialog is centred on its parent.
void FitAndCentreDialog(wxDialog* dialog);
