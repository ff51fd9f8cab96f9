/* A drag source for the window tests, standing in for a desktop's file manager: a small window
 * whose one label offers the files named on the command line as a text/uri-list when it is
 * dragged. Once the label is on screen, the tool prints the root position of its centre
 * ("x y\n") so that the test knows where to press; after a drop has taken the data it prints
 * "sent\n". It runs until it is killed.
 *
 *   quorv_drag_source X Y FILE...
 */
#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>

static char** g_uris;

static void OnDragDataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info,
                          guint time, gpointer user)
{
    (void)widget;
    (void)context;
    (void)info;
    (void)time;
    (void)user;
    gtk_selection_data_set_uris(data, g_uris);
    printf("sent\n");
    fflush(stdout);
}

static gboolean ReportPosition(gpointer user)
{
    GtkWidget* box = GTK_WIDGET(user);
    GdkWindow* window = gtk_widget_get_window(box);
    if (!window || !gtk_widget_get_mapped(box))
        return G_SOURCE_CONTINUE;
    GtkAllocation area;
    gtk_widget_get_allocation(box, &area);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    printf("%d %d\n", x + area.x + area.width / 2, y + area.y + area.height / 2);
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 4)
    {
        fprintf(stderr, "usage: %s X Y FILE...\n", argv[0]);
        return 2;
    }
    const int count = argc - 3;
    g_uris = g_new0(char*, count + 1);
    for (int i = 0; i < count; ++i)
    {
        GError* error = NULL;
        g_uris[i] = g_filename_to_uri(argv[3 + i], NULL, &error);
        if (!g_uris[i])
        {
            fprintf(stderr, "%s: %s\n", argv[3 + i], error->message);
            return 2;
        }
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 80);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    /* An event box: a plain label has no window of its own to take the press. */
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDragDataGet), NULL);

    gtk_widget_show_all(window);
    g_timeout_add(50, ReportPosition, box);
    gtk_main();
    g_strfreev(g_uris);
    return 0;
}
