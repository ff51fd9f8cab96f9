/*
 * Builds the parts the dialogs have in common: fonts, bitmap buttons, the header band and the
 * content panel. A dialog sets its own vertical sizer, then calls AddDialogHeader and
 * AddDialogContent in that order, as each appends to that sizer. The windows are children of the
 * dialog, and the returned pointers are there for filling in texts and binding handlers.
 */
#include "dialogs/dialog_look.h"

#include "controls/bitmap_button.h"
#include "controls/builtin_bitmap.h"
#include "controls/label.h"
#include "controls/palette.h"
#include "controls/windows.h"
#include "resources/image_ids.h"

#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/sizer.h>

wxFont DialogFont(bool smallFont, bool bold, int smallPoints, int points)
{
    return wxFont(smallFont ? smallPoints : points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                  bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false, "Arial");
}

// Creates the button without pictures and then sets them for the font size. The caller still has
// to put it into a sizer and bind its click.
quorvBitmapButton* CreateDialogBitmapButton(wxWindow* parent, wxWindowID id, bool smallFont, int32_t smallRun,
                                            const wxString& tip)
{
    auto* button = new quorvBitmapButton(parent, id, wxNullBitmap);
    quorvSetButtonImages(button, QuorvButtonImages(smallRun, smallFont));
    button->SetToolTip(tip);
    return button;
}

quorvDialogHeader AddDialogHeader(wxWindow* dialog, wxSizer* top, bool smallFont, bool editButtons)
{
    quorvDialogHeader made;
    auto* header = new quorvPanel(dialog, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    header->SetForegroundColour(*wxWHITE);
    header->SetBackgroundColour(QUORV_HEADER_BLUE);
    top->Add(header, 0, wxEXPAND, 0);
    auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    header->SetSizer(headerSizer);
    // Left empty; the dialog sets the text once its controls exist.
    made.title = new quorvLabel(header, wxID_STATIC, wxEmptyString);
    made.title->SetFont(DialogFont(smallFont, true, 8, 10));
    headerSizer->Add(made.title, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    // The only item with a proportion in this row: it takes the spare width and pushes the buttons
    // to the right edge.
    headerSizer->Add(5, 5, 1, wxEXPAND, 5);
    made.buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    headerSizer->Add(made.buttonSizer, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    if (editButtons)
    {
        // Both buttons share the id wxID_STATIC, so handlers must be bound through the returned
        // pointers, not by id.
        made.discard = CreateDialogBitmapButton(header, wxID_STATIC, smallFont, QUORV_IMAGE_DISCARD_BUTTON,
                                                wxGetTranslation("Discard changes"));
        made.buttonSizer->Add(made.discard, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);
        made.apply = CreateDialogBitmapButton(header, wxID_STATIC, smallFont, QUORV_IMAGE_APPLY_BUTTON,
                                              wxGetTranslation("Apply changes"));
        made.buttonSizer->Add(made.apply, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    }
    return made;
}

quorvPanel* AddDialogContent(wxWindow* dialog, wxSizer* top)
{
    auto* content = new quorvPanel(dialog, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                   wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    content->SetForegroundColour(QUORV_TEXT_GREY);
    content->SetBackgroundColour(*wxWHITE);
    // Proportion 1 against the header's 0: extra height goes to the content when the dialog grows.
    top->Add(content, 1, wxEXPAND | wxALL, 10);
    content->SetSizer(new wxBoxSizer(wxVERTICAL));
    return content;
}
