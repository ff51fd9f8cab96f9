#include "controls/controls.h"

#include <gtk/gtk.h>

wxBEGIN_EVENT_TABLE(quorvButton, wxButton)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvCheckBox, wxCheckBox)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvChoice, wxChoice)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvComboBox, wxComboBox)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvDataView, wxDataViewCtrl)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvGauge, wxGauge)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvGrid, wxGrid)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvListCtrl, wxListCtrl)
    EVT_SCROLLWIN(quorvListCtrl::OnScrollWin)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvNotebook, wxNotebook)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvNotifWindow, wxNotificationMessage)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvSpinCtrl, wxSpinCtrl)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvTextCtrl, wxTextCtrl)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvChoicebook, wxChoicebook)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(quorvBitmapComboBox, wxBitmapComboBox)
wxEND_EVENT_TABLE()

namespace
{
// While a list adjusts its scrollbars, GUI thread only: the column header's band in the list's
// window, and whether the header itself asked to be drawn (a horizontal scroll).
GdkRectangle s_keptHeader;
bool s_headerInvalidated = false;

void NoteHeaderInvalidated(GdkWindow*, cairo_region_t*)
{
    s_headerInvalidated = true;
}

void KeepHeader(GdkWindow*, cairo_region_t* region)
{
    // The header's own request may come on here through its parent: it stays whole.
    if (!s_headerInvalidated)
        cairo_region_subtract_rectangle(region, &s_keptHeader);
    s_headerInvalidated = false;
}
} // namespace

void quorvListCtrl::PlaceScrollbarBeside()
{
    if (m_widget && GTK_IS_SCROLLED_WINDOW(m_widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(m_widget), FALSE);
}

void quorvListCtrl::AdjustScrollbars()
{
    GdkWindow* window = GTKGetDrawingWindow();
    wxWindow* headerWindow = ColumnHeader();
    GdkWindow* header = headerWindow ? headerWindow->GTKGetDrawingWindow() : nullptr;
    if (!window || !header || gdk_window_get_parent(header) != window)
    {
        wxListCtrl::AdjustScrollbars();
        return;
    }
    // The header's whole band, beyond the window's sides too: the toolkit draws every child window
    // that meets the bounds of what is to be drawn, and the area asked for is the control's with
    // its border, a sliver of which beside the header would keep the header in those bounds.
    int x, y;
    gdk_window_get_position(header, &x, &y);
    constexpr int WIDE = 1 << 20;
    s_keptHeader = {-WIDE, -WIDE, 2 * WIDE, WIDE + y + gdk_window_get_height(header)};
    s_headerInvalidated = false;
    gdk_window_set_invalidate_handler(header, NoteHeaderInvalidated);
    gdk_window_set_invalidate_handler(window, KeepHeader);
    wxListCtrl::AdjustScrollbars();
    gdk_window_set_invalidate_handler(window, nullptr);
    gdk_window_set_invalidate_handler(header, nullptr);
}

void quorvListCtrl::OnScrollWin(wxScrollWinEvent& event)
{
    event.Skip();
    // The toolkit draws the column header at once for a horizontal scroll, before the scroll
    // position moves: the header showed the position before the last step, and after quick wheel
    // steps stayed behind the rows. Drawn again once the step is taken, it lines up.
    if (event.GetOrientation() == wxHORIZONTAL)
        CallAfter(
            [this]
            {
                if (wxWindow* header = ColumnHeader())
                    header->Refresh();
            });
}

wxWindow* quorvListCtrl::ColumnHeader() const
{
    // The control's children are the rows' window and, shown in report view, the header.
    wxWindow* header = nullptr;
    for (wxWindow* child : GetChildren())
        if (child != GetTargetWindow() && child->IsShown())
            header = child;
    return header;
}

void quorvDataView::LoadExpanderIcons()
{
    GtkWidget* view = GtkGetTreeView();
    if (!view)
        return;
    GtkIconTheme* theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(view));
    GtkStyleContext* style = gtk_widget_get_style_context(view);
    // The names and the lookup GTK's theme uses for a tree view's expander, collapsed and open.
    for (const char* name : {"pan-end-symbolic", "pan-down-symbolic"})
    {
        GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, name, 16, GTK_ICON_LOOKUP_USE_BUILTIN);
        if (!info)
            continue;
        if (GdkPixbuf* picture = gtk_icon_info_load_symbolic_for_context(info, style, nullptr, nullptr))
            g_object_unref(picture);
        g_object_unref(info);
    }
}
