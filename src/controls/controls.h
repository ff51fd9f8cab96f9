// The toolkit controls the windows use, each through a subclass with a static event table of its
// own (chained to the toolkit base's), so that every control of the program is one of ours and a
// window can chain its own table to it. They add nothing else (but the data view's early loading of
// its expander pictures and the list's drawing of its column header only when it changes): the
// toolkit's behaviour applies.
#pragma once

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/notifmsg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "controls/scroll_bar_fitter.h"
#include "controls/splitter.h"

class quorvButton : public wxButton
{
public:
    using wxButton::wxButton;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvCheckBox : public wxCheckBox
{
public:
    using wxCheckBox::wxCheckBox;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvChoice : public wxChoice
{
public:
    using wxChoice::wxChoice;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvComboBox : public wxComboBox
{
public:
    using wxComboBox::wxComboBox;

private:
    wxDECLARE_EVENT_TABLE();
};

// Its scroll bars leave a tree too small for them.
class quorvDataView : public quorvFittedBars<wxDataViewCtrl>
{
public:
    using quorvFittedBars<wxDataViewCtrl>::quorvFittedBars;

    // Loads the icon theme and the pictures of the expander arrows now. GTK reads the theme's
    // index files and decodes the arrows when it first draws a row that holds rows, tens of
    // milliseconds in which the window stands still; a tree that is empty at start would do so
    // in the middle of the first load.
    void LoadExpanderIcons();

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvGauge : public wxGauge
{
public:
    using wxGauge::wxGauge;

private:
    wxDECLARE_EVENT_TABLE();
};

// Its scroll bars leave a grid too small for them.
class quorvGrid : public quorvFittedBars<wxGrid>
{
public:
    using quorvFittedBars<wxGrid>::quorvFittedBars;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvListCtrl : public wxListCtrl
{
public:
    using wxListCtrl::wxListCtrl;

    // The toolkit asks for the rows' whole size on the control's own window whenever the row count
    // changes, which it takes for a resize and redraws the whole control, column header included:
    // a list that grows at every tick drew its header at every tick. The header shows no row, so
    // that redraw leaves it alone; the rows are redrawn as before.
    void AdjustScrollbars() override;

protected:
    // Puts the vertical scrollbar beside the rows and the column header rather than over them: an
    // overlaid scrollbar shows at every scroll and fades in frames of its own, and each frame
    // redraws every column of the header and the rows beneath it, so a list kept at its newest row
    // drew its header dozens of times a second. For a list whose columns leave the scrollbar's
    // width free; in others the scrollbar would hide the end of the last column.
    void PlaceScrollbarBeside();

private:
    void OnScrollWin(wxScrollWinEvent& event);
    wxWindow* ColumnHeader() const;

    wxDECLARE_EVENT_TABLE();
};

class quorvNotebook : public wxNotebook
{
public:
    using wxNotebook::wxNotebook;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvNotifWindow : public wxNotificationMessage
{
public:
    using wxNotificationMessage::wxNotificationMessage;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvSpinCtrl : public wxSpinCtrl
{
public:
    using wxSpinCtrl::wxSpinCtrl;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvTextCtrl : public wxTextCtrl
{
public:
    using wxTextCtrl::wxTextCtrl;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvChoicebook : public wxChoicebook
{
public:
    using wxChoicebook::wxChoicebook;

private:
    wxDECLARE_EVENT_TABLE();
};

class quorvBitmapComboBox : public wxBitmapComboBox
{
public:
    using wxBitmapComboBox::wxBitmapComboBox;

private:
    wxDECLARE_EVENT_TABLE();
};
