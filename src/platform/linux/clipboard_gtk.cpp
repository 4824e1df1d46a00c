#include "platform/clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace platform::clipboard {

namespace {

struct Request {
    bool answered = false;
    std::optional<std::string> text;
};

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
    // The request may have been given up already; it is only freed here.
    std::unique_ptr<std::shared_ptr<Request>> holder(static_cast<std::shared_ptr<Request>*>(data));
    (*holder)->answered = true;
    if (text) (*holder)->text = text;
}

// Runs the main loop until the request is answered or the time is up.
void pump_until(const std::shared_ptr<Request>& request, int milliseconds) {
    const gint64 deadline = g_get_monotonic_time() + gint64{milliseconds} * 1000;
    while ((!request || !request->answered) && g_get_monotonic_time() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
}

}  // namespace

Reading read_text(int attempts, int attempt_ms, int pause_ms) {
    if (!gdk_display_get_default()) return {};
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // One request only: the toolkit refuses a second one while the first is unanswered, so
    // later attempts keep waiting for the same answer.
    auto request = std::make_shared<Request>();
    gtk_clipboard_request_text(clipboard, on_text, new std::shared_ptr<Request>(request));
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        pump_until(request, attempt_ms);
        if (request->answered) return {true, request->text};
        if (attempt < attempts) pump_until(nullptr, pause_ms);
    }
    return {};
}

bool write_text(const std::string& text) {
    if (!gdk_display_get_default()) return false;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // Handed to a clipboard manager when one runs, so the text outlives the program.
    gtk_clipboard_store(clipboard);
    return true;
}

}  // namespace platform::clipboard
