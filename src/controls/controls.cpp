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
