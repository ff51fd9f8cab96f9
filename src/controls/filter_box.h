// The filter box above a list: a text field whose text narrows the list, and a picture beside it
// that resets the filter.
#pragma once

class wxTextCtrl;
class wxWindow;

// Escape in `text`, or a click on `reset`, empties the field, which sends the field's text event
// as typing does. Both handlers skip, so the controls' own handling runs after them.
void quorvBindFilterReset(wxTextCtrl* text, wxWindow* reset);
