// An open pop-up menu as the user meets it (wxGTK): the GTK menu's entries in their shown order,
// with the text, the check mark as drawn and the place on screen, and a real click on one.
// A pop-up runs a loop of its own until it closes, so these are called from a timer started
// before the click that opens it.
#pragma once

#include "gui_main.h"

#include <functional>
#include <gtk/gtk.h>
#include <vector>
#include <wx/menu.h>
#include <wx/uiaction.h>

namespace quorvtest
{
struct PopupEntry
{
    int id = wxID_NONE; // of the wx item behind the GTK item
    wxString text;      // the label as drawn
    bool separator = false;
    bool checkItem = false; // drawn with a check box
    bool checked = false;   // the check box's mark as drawn
    wxRect screen;
};

// Whether `menu` is popped up, on screen and laid out.
inline bool PopupIsUp(const wxMenu* menu)
{
    if (!menu || !menu->m_menu || !gtk_widget_get_mapped(menu->m_menu))
        return false;
    GtkAllocation allocation;
    gtk_widget_get_allocation(menu->m_menu, &allocation);
    return allocation.width > 1 && allocation.height > 1;
}

// Runs GTK's main context until `done` holds or `timeoutMs` has passed. The pop-up's loop may
// have started inside a toolkit yield (the click that opened it was handled there), and a yield
// within a yield returns at once: PumpUntil would then only wait.
inline bool PumpGtkUntil(const std::function<bool()>& done, int timeoutMs)
{
    const gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    for (;;)
    {
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        if (done())
            return true;
        if (g_get_monotonic_time() >= end)
            return false;
        g_usleep(2000); // the poll step of this bounded wait
    }
}

// Waits until GTK has painted the open `menu` (a screenshot then shows it) and the X server has
// what was drawn. Mapped is not enough: the first paint comes on a later frame.
inline bool WaitUntilPopupDrawn(const wxMenu* menu, int timeoutMs = 2000)
{
    bool drawn = false;
    auto onDraw = +[](GtkWidget*, cairo_t*, gpointer seen) -> gboolean
    {
        *static_cast<bool*>(seen) = true;
        return FALSE;
    };
    const gulong handler = g_signal_connect_after(menu->m_menu, "draw", G_CALLBACK(onDraw), &drawn);
    gtk_widget_queue_draw(menu->m_menu);
    const bool done = PumpGtkUntil([&drawn] { return drawn; }, timeoutMs);
    g_signal_handler_disconnect(menu->m_menu, handler);
    gdk_display_sync(gdk_display_get_default());
    return done;
}

// The entries of the open `menu`, read from GTK: the menu shell's children, separators included.
inline std::vector<PopupEntry> PopupEntries(const wxMenu* menu)
{
    std::vector<PopupEntry> entries;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu->m_menu));
    for (GList* node = children; node; node = node->next)
    {
        GtkWidget* widget = GTK_WIDGET(node->data);
        if (!gtk_widget_get_visible(widget))
            continue;
        PopupEntry entry;
        for (const wxMenuItem* item : menu->GetMenuItems())
            if (item->GetMenuItem() == widget)
                entry.id = item->GetId();
        entry.separator = GTK_IS_SEPARATOR_MENU_ITEM(widget);
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_LABEL(label))
            entry.text = wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(label)));
        entry.checkItem = GTK_IS_CHECK_MENU_ITEM(widget);
        entry.checked = entry.checkItem && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
        // An item has no window of its own: its allocation is within the menu's item window.
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        gint x = 0, y = 0;
        if (GdkWindow* window = gtk_widget_get_window(widget))
            gdk_window_get_origin(window, &x, &y);
        entry.screen = wxRect(x + allocation.x, y + allocation.y, allocation.width, allocation.height);
        entries.push_back(entry);
    }
    g_list_free(children);
    return entries;
}

// Points at the entry `id` of the open `menu` until GTK highlights it, then clicks it. Returns
// false (and clicks nothing) when there is no such entry or GTK does not highlight it.
inline bool ClickPopupEntry(const wxMenu* menu, int id, wxUIActionSimulator& sim)
{
    GtkWidget* target = nullptr;
    for (const wxMenuItem* item : menu->GetMenuItems())
        if (item->GetId() == id && !item->IsSeparator())
            target = item->GetMenuItem();
    if (!target)
        return false;
    for (const PopupEntry& entry : PopupEntries(menu))
    {
        if (entry.id != id)
            continue;
        const wxPoint at(entry.screen.x + entry.screen.width / 2, entry.screen.y + entry.screen.height / 2);
        // Two positions: GTK takes a pointer that is already inside as no motion.
        if (!MovePointer(at + wxPoint(-3, 0)) || !MovePointer(at))
            return false;
        GtkMenuShell* shell = GTK_MENU_SHELL(menu->m_menu);
        if (!PumpGtkUntil([shell, target] { return gtk_menu_shell_get_selected_item(shell) == target; },
                          2000))
            return false;
        sim.MouseClick();
        return true;
    }
    return false;
}
} // namespace quorvtest
