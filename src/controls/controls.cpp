#include "controls/controls.h"

wxBEGIN_EVENT_TABLE(quorvButton, wxButton)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvCheckBox, wxCheckBox)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvChoice, wxChoice)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvComboBox, wxComboBox)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvDataView, wxDataViewCtrl)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvGauge, wxGauge)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvGrid, wxGrid)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvListCtrl, wxListCtrl)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvNotebook, wxNotebook)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvNotifWindow, wxNotificationMessage)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvSpinCtrl, wxSpinCtrl)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvTextCtrl, wxTextCtrl)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvChoicebook, wxChoicebook)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvBitmapComboBox, wxBitmapComboBox)
wxEND_EVENT_TABLE()
