// What every dialog of the main window shares: white on dark blue around a header band (the title
// and its bitmap buttons) and a bordered white content panel, Arial in the sizes the small-font
// flag chooses, and the bitmap buttons whose three images follow each other as built-in pictures.
#pragma once

#include <cstdint>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

class quorvBitmapButton;
class quorvLabel;
class quorvPanel;
class wxBoxSizer;
class wxSizer;
class wxWindow;

// Arial, swiss, normal style; smallPoints with the small-font flag, else points.
wxFont DialogFont(bool smallFont, bool bold, int smallPoints, int points);

// A bitmap button with the pictures of the small button run `smallRun` (see resources/image_ids.h)
// with the small-font flag, else of the matching large run.
quorvBitmapButton* CreateDialogBitmapButton(wxWindow* parent, wxWindowID id, bool smallFont, int32_t smallRun,
                                            const wxString& tip);

struct quorvDialogHeader
{
    quorvLabel* title = nullptr;
    wxBoxSizer* buttonSizer = nullptr;
    // The editing dialogs' two buttons; null when the header was asked for none.
    quorvBitmapButton* discard = nullptr;
    quorvBitmapButton* apply = nullptr;
};

// Adds the header band to the dialog's top sizer: the title label (empty, bold 10 pt, 8 pt
// small), a stretch, and the button sizer, which holds Discard and Apply when editButtons is set.
quorvDialogHeader AddDialogHeader(wxWindow* dialog, wxSizer* top, bool smallFont, bool editButtons);

// Adds the white content panel with a simple border, 10 pixels inside the dialog's edge, and
// gives it a vertical sizer.
quorvPanel* AddDialogContent(wxWindow* dialog, wxSizer* top);
