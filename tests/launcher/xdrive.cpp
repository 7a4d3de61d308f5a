// Test helper for the window tests (launcher and player) under a bare X
// server, where no window manager provides close boxes and no file manager
// provides drags.
//
//   launcher-xdrive close WINDOW
//       asks the window to close, as its close box would.
//   launcher-xdrive drag-source X Y URI...
//       shows a small window at X,Y that drags the URIs as text/uri-list;
//       prints "ready" once shown and exits when the drag ends: 0 if it
//       was dropped, 1 if not.
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <string>

static int close_window(const char *id_text)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "launcher-xdrive: cannot open display\n");
        return 2;
    }
    Window window = Window(strtoul(id_text, nullptr, 0));
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    Status ok = XSendEvent(display, window, False, NoEventMask, &ev);
    XSync(display, False);
    XCloseDisplay(display);
    return ok ? 0 : 1;
}

static std::string uri_list;
static int drag_failed = 0;

static void on_drag_data_get(GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint,
                             guint, gpointer)
{
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar *>(uri_list.data()),
                           gint(uri_list.size()));
}

static gboolean on_drag_failed(GtkWidget *, GdkDragContext *, GtkDragResult, gpointer)
{
    drag_failed = 1;
    return FALSE;
}

static void on_drag_end(GtkWidget *, GdkDragContext *, gpointer)
{
    gtk_main_quit();
}

static gboolean on_map(GtkWidget *, GdkEvent *, gpointer)
{
    printf("ready\n");
    fflush(stdout);
    return FALSE;
}

static int drag_source(int argc, char **argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "launcher-xdrive: cannot open display\n");
        return 2;
    }
    int x = atoi(argv[2]), y = atoi(argv[3]);
    for (int i = 4; i < argc; i++)
        uri_list += std::string(argv[i]) + "\r\n";

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    gtk_window_move(GTK_WINDOW(window), x, y);
    GtkWidget *area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    static const GtkTargetEntry targets[] = {{const_cast<gchar *>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
    g_signal_connect(area, "drag-failed", G_CALLBACK(on_drag_failed), nullptr);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return drag_failed ? 1 : 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "close") == 0)
        return close_window(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "drag-source") == 0)
        return drag_source(argc, argv);
    fprintf(stderr, "usage: launcher-xdrive close WINDOW | drag-source X Y URI...\n");
    return 2;
}
