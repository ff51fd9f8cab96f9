#include "controls/tip_window.h"

#include <algorithm>
#include <cstring>

#include <gtk/gtk.h>

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/stattext.h>

namespace
{
// The text this many pixels inside the tip's edges, lines of at most this many characters, and the
// tip this far above the pointer when it does not fit below.
constexpr int PADDING = 6;
constexpr int LINE_CHARS = 70;
constexpr int GAP = 4;

// How the lines of the text may break: a command to type (between backquotes, "`chmod go-w
// /home/u`") stays on one line whenever it fits in one, and no line that breaks inside a word shows
// a hyphen the word does not have: either would change what a reader types. Measured with
// measure's font.
PangoAttrList* LineBreaks(PangoLayout* measure, const char* text, int lineWidth)
{
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    for (const char* open = strchr(text, '`'); open;)
    {
        const char* close = strchr(open + 1, '`');
        if (!close)
            break;
        const int length = static_cast<int>(close + 1 - open);
        pango_layout_set_text(measure, open, length);
        int width = 0;
        pango_layout_get_pixel_size(measure, &width, nullptr);
        if (width <= lineWidth)
        {
            PangoAttribute* whole = pango_attr_allow_breaks_new(FALSE);
            whole->start_index = static_cast<guint>(open - text);
            whole->end_index = whole->start_index + static_cast<guint>(length);
            pango_attr_list_insert(attributes, whole);
        }
        open = strchr(close + 1, '`');
    }
    return attributes;
}
} // namespace

quorvTipWindow::quorvTipWindow(wxWindow* owner) : wxPopupWindow(owner, wxBORDER_NONE)
{
    // Set before the window is first shown, so that the desktop treats it as a tool tip.
    gtk_window_set_type_hint(GTK_WINDOW(GetHandle()), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    // Sized here, to the measured text, and not to one line of it.
    m_label =
        new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    m_label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    // Lines break between words, and inside a word (a long path) only when it is wider than a
    // line, as in the toolkit's own tool tips.
    GtkLabel* label = GTK_LABEL(m_label->GetHandle());
    gtk_label_set_line_wrap(label, TRUE);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
}

void quorvTipWindow::ShowText(const wxString& text, const wxPoint& pointer)
{
    m_label->SetLabelText(text);

    // The work area of the display the pointer is on: the tip never reaches under a panel or past
    // the screen's edge.
    const int display = wxDisplay::GetFromPoint(pointer);
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    // Measured with the label's own font and wrapping, at the width the lines may take: at most
    // the characters a line holds, and never more than the work area leaves.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const int lineWidth =
        std::max(std::min(m_label->GetCharWidth() * LINE_CHARS, area.width - 2 * PADDING), 1);
    PangoLayout* layout = gtk_widget_create_pango_layout(m_label->GetHandle(), nullptr);
    PangoAttrList* breaks = LineBreaks(layout, utf8.data(), lineWidth);
    gtk_label_set_attributes(GTK_LABEL(m_label->GetHandle()), breaks);
    pango_layout_set_attributes(layout, breaks);
    pango_attr_list_unref(breaks);
    pango_layout_set_text(layout, utf8.data(), -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, lineWidth * PANGO_SCALE);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    const wxSize size(width + 2 * PADDING, std::min(height + 2 * PADDING, area.height));
    m_label->SetSize(PADDING, PADDING, width, size.y - 2 * PADDING);

    const int cursorHeight = std::max(wxSystemSettings::GetMetric(wxSYS_CURSOR_Y, GetParent()), 16);
    const int right = area.GetRight() + 1;
    const int bottom = area.GetBottom() + 1;
    const int x = std::max(std::min(pointer.x, right - size.x), area.x);
    int y = pointer.y + cursorHeight;
    if (y + size.y > bottom)
        y = pointer.y - GAP - size.y;
    y = std::max(std::min(y, bottom - size.y), area.y);
    SetSize(x, y, size.x, size.y);
    Show();
}
