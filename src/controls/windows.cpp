/*
 * Defines the window bases' event tables, modal dialogs' Escape handling and the final sizing of
 * dialogs.
 */
#include "controls/windows.h"

#include <wx/sizer.h>

wxBEGIN_EVENT_TABLE(quorvPanel, wxPanel)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvScrolled, wxScrolledWindow)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvFrame, wxFrame)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvDialog, wxDialog)
    EVT_CHAR_HOOK(quorvDialog::OnEscapeKey)
wxEND_EVENT_TABLE()

void quorvDialog::OnEscapeKey(wxKeyEvent& event)
{
    const int escapeId = GetEscapeId();
    if (!IsEscapeKey(event) || escapeId == wxID_NONE || !IsModal())
    {
        event.Skip();
        return;
    }
    const int answer = escapeId == wxID_ANY ? wxID_CANCEL : escapeId;
    // EndModal answers only when no button with that id could be pressed.
    if (!EmulateButtonClickIfPresent(answer))
        EndModal(answer);
}

void FitAndCentreDialog(wxDialog* dialog)
{
    if (dialog->GetSizer())
        dialog->GetSizer()->SetSizeHints(dialog);
    // Centred last, because SetSizeHints has just changed the dialog's size.
    dialog->Centre(wxBOTH);
}
