// A label of the details view: given the text it shows already, it leaves itself alone.
#pragma once

#include "controls/label.h"

// The toolkit measures a label at every new text, and the details view sets some hundred of them
// for every message it shows, most of them to what they show already: the next message of a kind
// has the same addresses, version and flags, and an empty view is emptied again.
class quorvFieldLabel : public quorvLabel
{
public:
    using quorvLabel::quorvLabel;

    void SetLabel(const wxString& label) override { ChangeLabel(label); }
};
