#include "controls/windows.h"

wxBEGIN_EVENT_TABLE(quorvPanel, wxPanel) wxEND_EVENT_TABLE()

    wxBEGIN_EVENT_TABLE(quorvScrolled, wxScrolledWindow) wxEND_EVENT_TABLE()

        wxBEGIN_EVENT_TABLE(quorvFrame, wxFrame) wxEND_EVENT_TABLE()

            wxBEGIN_EVENT_TABLE(quorvDialog, wxDialog) wxEND_EVENT_TABLE()
