#include "controls/message_box_wrap.h"

#include <gtk/gtk.h>

namespace
{
// A label's lines break between words, and inside a word only where it is wider than a line,
// without the hyphen Pango would otherwise show there.
void BreakInsideLongWords(GtkLabel* label)
{
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    PangoAttrList* own = gtk_label_get_attributes(label);
    PangoAttrList* attributes = own ? pango_attr_list_copy(own) : pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
}

// The toolkit builds the box only inside its ShowModal, out of reach of its caller; a box is
// realized as it is shown, before it is given its size, so its labels are changed then.
gboolean OnRealize(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    GObject* widget = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
    if (widget && GTK_IS_MESSAGE_DIALOG(widget))
    {
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* at = children; at; at = at->next)
            if (GTK_IS_LABEL(at->data))
                BreakInsideLongWords(GTK_LABEL(at->data));
        g_list_free(children);
    }
    return TRUE; // stay hooked
}
} // namespace

void quorvWrapMessageBoxesWithinScreen()
{
    static bool hooked = false;
    if (hooked)
        return;
    hooked = true;
    gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, OnRealize, nullptr, nullptr);
    g_type_class_unref(widgetClass);
}
