// A program the user types in: one window with a text field that has the focus. Whatever the
// field holds is written to a file when the window gets the keyboard and on every change, so a
// test can see when it is ready and what arrived.
//   textfenster TITLE OUTPUT [--clipboard TEXT] [--answer-after MS] [--clipboard-image 1]
//                            [--copy-on-change TEXT] [--wm-class NAME] [--pid PID] [--machine NAME]
// --clipboard puts TEXT on the clipboard at start (the user's own copied text); with
// --answer-after every request for it is answered only after that many milliseconds (a busy
// program); --clipboard-image puts a picture there instead; --copy-on-change copies TEXT once
// the field first changes (the user copying something else). The window says who it is as
// other programs might: --wm-class names its window class, --pid gives another process id (a
// sandboxed program's), --machine another computer's name ("" for none at all).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string output;
std::string copy_on_change;
std::string clipboard;
int answer_after_ms = 0;

void serve_slowly(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
    g_usleep(static_cast<gulong>(answer_after_ms) * 1000);
    gtk_selection_data_set_text(data, clipboard.c_str(), -1);
}

void write_output(GtkEntry* entry) {
    if (FILE* file = std::fopen(output.c_str(), "w")) {
        std::fputs(gtk_entry_get_text(entry), file);
        std::fclose(file);
    }
}

// The file appears once the window has the keyboard: from then on it takes keys.
gboolean on_focus(GtkWidget*, GdkEvent*, gpointer entry) {
    write_output(GTK_ENTRY(entry));
    return FALSE;
}

void on_changed(GtkEditable* editable, gpointer) {
    write_output(GTK_ENTRY(editable));
    if (!copy_on_change.empty()) {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), copy_on_change.c_str(), -1);
        copy_on_change.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    output = argv[2];
    bool image = false;
    const char* pid = nullptr;
    const char* machine = nullptr;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clipboard") == 0) clipboard = argv[i + 1];
        if (std::strcmp(argv[i], "--answer-after") == 0) answer_after_ms = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--clipboard-image") == 0) image = true;
        if (std::strcmp(argv[i], "--copy-on-change") == 0) copy_on_change = argv[i + 1];
        if (std::strcmp(argv[i], "--wm-class") == 0) g_set_prgname(argv[i + 1]);
        if (std::strcmp(argv[i], "--pid") == 0) pid = argv[i + 1];
        if (std::strcmp(argv[i], "--machine") == 0) machine = argv[i + 1];
    }
    gtk_init(&argc, &argv);
    // Before the window shows: once a test sees the window, the clipboard is already ours.
    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (image) {
        GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
        gdk_pixbuf_fill(picture, 0xff0000ff);
        gtk_clipboard_set_image(board, picture);
        g_object_unref(picture);
    } else if (!clipboard.empty() && answer_after_ms > 0) {
        static const GtkTargetEntry kText[] = {{const_cast<gchar*>("UTF8_STRING"), 0, 0}};
        gtk_clipboard_set_with_data(board, kText, 1, serve_slowly, nullptr, nullptr);
    } else if (!clipboard.empty()) {
        gtk_clipboard_set_text(board, clipboard.c_str(), -1);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 80);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(entry, "changed", G_CALLBACK(on_changed), nullptr);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), entry);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // The toolkit writes both properties when the window is made; they are replaced before
    // the window manager sees the window.
    gtk_widget_realize(window);
    GdkWindow* own = gtk_widget_get_window(window);
    if (pid) {
        const long value = std::atol(pid);
        gdk_property_change(own, gdk_atom_intern_static_string("_NET_WM_PID"), gdk_atom_intern_static_string("CARDINAL"),
                            32, GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(&value), 1);
    }
    if (machine && *machine) {
        gdk_property_change(own, gdk_atom_intern_static_string("WM_CLIENT_MACHINE"),
                            gdk_atom_intern_static_string("STRING"), 8, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(machine), static_cast<gint>(std::strlen(machine)));
    } else if (machine) {
        gdk_property_delete(own, gdk_atom_intern_static_string("WM_CLIENT_MACHINE"));
    }
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_main();
    return 0;
}
