#include "controls/label.h"

wxBEGIN_EVENT_TABLE(quorvLabel, wxStaticText) wxEND_EVENT_TABLE()

    void quorvLabel::SetText(const wxString& text)
{
    BeginUpdate();
    SetLabel(wxControl::EscapeMnemonics(text));
    EndUpdate();
}

void quorvLabel::SetText(const char* text)
{
    if (!text)
        text = "";
    // The toolkit leaves the process in the C locale unless the program picks one, and there the
    // C library converts no byte above 0x7F: rather than show an empty label for a name from a
    // file, read such a text as UTF-8, or else byte for byte as Latin-1.
    wxString converted(text, wxConvLibc);
    if (converted.empty() && *text)
        converted = wxString::FromUTF8(text);
    if (converted.empty() && *text)
        converted = wxString(text, wxConvISO8859_1);
    SetText(converted);
}

void quorvLabel::ClearText()
{
    SetText(wxString("-"));
}

void quorvLabel::SetNumber(uint32_t value)
{
    SetText(wxString::Format("%u", static_cast<unsigned>(value)));
}
