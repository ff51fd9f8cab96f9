// A desktop notification server that only records: it owns org.freedesktop.Notifications on the
// session bus its environment names, answers every Notify and appends the summary
// and body of each to a file, one line per notification, tabs and newlines in the texts shown as
// "\t" and "\n". Once it owns the name it writes "<its process id> <bus address>" to the ready
// file. It ends on SIGTERM or SIGINT, and by itself after the given number of seconds, so that
// a test that dies cannot leave it behind.
//
// Usage: notif_recorder RECORD_FILE READY_FILE SECONDS
#include <gio/gio.h>
#include <glib-unix.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char INTERFACE_XML[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

static const char* g_recordPath;
static const char* g_readyPath;
static GMainLoop* g_loop;
static guint32 g_lastId;

static void WriteEscaped(FILE* file, const char* text)
{
    for (; *text; ++text)
    {
        if (*text == '\n')
            fputs("\\n", file);
        else if (*text == '\t')
            fputs("\\t", file);
        else
            fputc(*text, file);
    }
}

static void OnMethod(GDBusConnection* connection, const gchar* sender, const gchar* path,
                     const gchar* interface, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data)
{
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    if (strcmp(method, "Notify") == 0)
    {
        const gchar *app = NULL, *icon = NULL, *summary = NULL, *body = NULL;
        guint32 replaces = 0;
        g_variant_get_child(parameters, 0, "&s", &app);
        g_variant_get_child(parameters, 1, "u", &replaces);
        g_variant_get_child(parameters, 2, "&s", &icon);
        g_variant_get_child(parameters, 3, "&s", &summary);
        g_variant_get_child(parameters, 4, "&s", &body);
        FILE* file = fopen(g_recordPath, "a");
        if (file)
        {
            WriteEscaped(file, summary);
            fputc('\t', file);
            WriteEscaped(file, body);
            fputc('\n', file);
            fclose(file);
        }
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u)", replaces ? replaces : ++g_lastId));
    }
    else if (strcmp(method, "CloseNotification") == 0)
    {
        g_dbus_method_invocation_return_value(invocation, NULL);
    }
    else if (strcmp(method, "GetCapabilities") == 0)
    {
        const gchar* caps[] = {"body", NULL};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    }
    else
    {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "notif_recorder", "test", "1", "1.2"));
    }
}

static void OnBus(GDBusConnection* connection, const gchar* name, gpointer data)
{
    (void)name;
    static const GDBusInterfaceVTable table = {OnMethod, NULL, NULL, {0}};
    GDBusInterfaceInfo* info = data;
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", info, &table, NULL, NULL,
                                      NULL);
}

static void OnName(GDBusConnection* connection, const gchar* name, gpointer data)
{
    (void)connection, (void)name, (void)data;
    // Written whole under another name and renamed, so the reader never sees half a line.
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.part", g_readyPath);
    FILE* file = fopen(temp, "w");
    if (!file)
        return;
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    fprintf(file, "%ld %s\n", (long)getpid(), address ? address : "");
    fclose(file);
    rename(temp, g_readyPath);
}

static void OnNameLost(GDBusConnection* connection, const gchar* name, gpointer data)
{
    (void)connection, (void)name, (void)data;
    g_main_loop_quit(g_loop);
}

static gboolean OnStop(gpointer data)
{
    (void)data;
    g_main_loop_quit(g_loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s RECORD_FILE READY_FILE SECONDS\n", argv[0]);
        return 2;
    }
    g_recordPath = argv[1];
    g_readyPath = argv[2];
    const int seconds = atoi(argv[3]);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTERFACE_XML, NULL);
    if (!node)
        return 1;
    g_loop = g_main_loop_new(NULL, FALSE);
    const guint owner =
        g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                       OnBus, OnName, OnNameLost, node->interfaces[0], NULL);
    g_unix_signal_add(SIGTERM, OnStop, NULL);
    g_unix_signal_add(SIGINT, OnStop, NULL);
    g_timeout_add_seconds(seconds > 0 ? (guint)seconds : 1, OnStop, NULL);
    g_main_loop_run(g_loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(g_loop);
    g_dbus_node_info_unref(node);
    return 0;
}
