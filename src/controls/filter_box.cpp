/*
 * Binds two lambdas that empty a filter field; the one on `reset` holds the bare `text` pointer,
 * so the field must live as long as `reset` takes clicks.
 */
#include "controls/filter_box.h"

#include <wx/textctrl.h>

void quorvBindFilterReset(wxTextCtrl* text, wxWindow* reset)
{
    text->Bind(wxEVT_KEY_UP,
               [text](wxKeyEvent& event)
               {
                   if (event.GetKeyCode() == WXK_ESCAPE)
                       text->SetValue(wxEmptyString);
                   event.Skip();
               });
    reset->Bind(wxEVT_LEFT_UP,
                [text](wxMouseEvent& event)
                {
                    text->SetValue(wxEmptyString);
                    event.Skip();
                });
}
