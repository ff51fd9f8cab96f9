// A static text whose every change is bracketed by update hooks and shows its text literally.
#pragma once

#include <cstdint>

#include <wx/stattext.h>

class quorvLabel : public wxStaticText
{
public:
    using wxStaticText::wxStaticText;
    ~quorvLabel() override;

    // The toolkit measures a label in a new font only once it has restyled the label, and for a
    // label off the screen (a panel on its way into or out of a frame of its own, a window between
    // its narrow and wide looks) that comes after the change has been laid out: a label whose
    // text then stays the same (a capture file's counts) would keep the old font's size and be
    // cut. A label whose font was set is measured again after each restyle.
    bool SetFont(const wxFont& font) override;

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
    // As SetText, but only when the text differs from the one shown: a label given its own text
    // again is measured and drawn again. Returns whether it changed.
    bool ChangeText(const wxString& text);

protected:
    // The label as the toolkit keeps it (mnemonics escaped), set only when it differs.
    bool ChangeLabel(const wxString& label);

private:
    static void OnRestyled(void* widget, void* label);
    void Remeasure();

    bool m_watchesStyle = false;
    wxDECLARE_EVENT_TABLE();
};
