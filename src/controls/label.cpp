#include "controls/label.h"

#include <glib-object.h>

wxBEGIN_EVENT_TABLE(quorvLabel, wxStaticText)
wxEND_EVENT_TABLE()

void quorvLabel::SetText(const wxString& text)
{
    BeginUpdate();
    SetLabel(wxControl::EscapeMnemonics(text));
    EndUpdate();
}

bool quorvLabel::ChangeText(const wxString& text)
{
    BeginUpdate();
    const bool changed = ChangeLabel(wxControl::EscapeMnemonics(text));
    EndUpdate();
    return changed;
}

bool quorvLabel::ChangeLabel(const wxString& label)
{
    if (label == GetLabel())
        return false;
    wxStaticText::SetLabel(label);
    return true;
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

quorvLabel::~quorvLabel()
{
    if (m_watchesStyle && GetHandle())
        g_signal_handlers_disconnect_by_data(GetHandle(), this);
}

bool quorvLabel::SetFont(const wxFont& font)
{
    const bool changed = wxStaticText::SetFont(font);
    if (!m_watchesStyle && GetHandle())
    {
        g_signal_connect(GetHandle(), "style-updated", G_CALLBACK(OnRestyled), this);
        m_watchesStyle = true;
    }
    return changed;
}

void quorvLabel::OnRestyled(void*, void* label)
{
    auto* self = static_cast<quorvLabel*>(label);
    if (!self->IsBeingDeleted())
        self->CallAfter(&quorvLabel::Remeasure);
}

void quorvLabel::Remeasure()
{
    const wxSize before = GetBestSize();
    InvalidateBestSize();
    wxWindow* parent = GetParent();
    if (GetBestSize() != before && parent && !parent->IsBeingDeleted())
        parent->Layout();
}
