// A tool tip of the program's own, for a text the owner decides and shows where it wants: the
// toolkit's own tool tip is placed at the size of the tip it showed before, and so runs off the
// screen from a place near the screen's edge. This one is measured first, then placed.
#pragma once

#include <wx/gdicmn.h>
#include <wx/popupwin.h>

class wxStaticText;

class quorvTipWindow : public wxPopupWindow
{
public:
    // The owner is the window whose parts the tips explain; the tip goes with it.
    explicit quorvTipWindow(wxWindow* owner);

    // Shows `text` beside the pointer at screen position `pointer`: wrapped (a command between
    // backquotes kept on one line where it fits in one), measured with the label's own font, and
    // placed whole inside the work area of the display the pointer is on,
    // below the pointer's image when it fits there, else above the pointer, as far left as the
    // right edge needs; never over the pointer, which would leave the owner's part.
    void ShowText(const wxString& text, const wxPoint& pointer);

private:
    wxStaticText* m_label;
};
