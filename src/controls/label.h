// A static text whose every change is bracketed by update hooks and shows its text literally.
#pragma once

#include <cstdint>

#include <wx/stattext.h>

class quorvLabel : public wxStaticText
{
public:
    using wxStaticText::wxStaticText;

    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

    // Texts come from the wire and from the user (device names, vendor names): an "&" in them
    // is shown as it stands and never becomes a mnemonic.
    void SetText(const wxString& text);
    // A narrow text in the current locale's multibyte encoding; one the locale cannot convert is
    // read as UTF-8, or else as Latin-1. Null shows nothing.
    void SetText(const char* text);
    // The placeholder of a value that is not known: "-".
    void ClearText();
    // Decimal, all digits, no separators.
    void SetNumber(uint32_t value);

private:
    wxDECLARE_EVENT_TABLE();
};
