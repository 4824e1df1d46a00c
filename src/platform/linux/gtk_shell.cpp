#include "platform/linux/gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/app.hpp"
#include "app/log.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"

extern "C" void wortfang_resources_register_resource(void);

namespace platform::gtk {

namespace {

constexpr const char* kScheme = "wortfang";
constexpr const char* kHost = "localhost";

std::string page_url(const std::string& page) { return std::string(kScheme) + "://" + kHost + "/" + page; }

bool is_own_url(const char* uri) {
    std::string prefix = std::string(kScheme) + "://" + kHost + "/";
    return uri && std::string_view(uri).substr(0, prefix.size()) == prefix;
}

std::string mime_type(std::string_view path) {
    auto dot = path.rfind('.');
    auto ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    if (ext == "html") return "text/html";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css") return "text/css";
    if (ext == "json") return "application/json";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "ico") return "image/x-icon";
    if (ext == "woff2") return "font/woff2";
    if (ext == "woff") return "font/woff";
    if (ext == "wasm") return "application/wasm";
    if (ext == "txt") return "text/plain";
    return "application/octet-stream";
}

std::optional<std::string> resource_text(const char* path) {
    GError* error = nullptr;
    GBytes* bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) {
        g_clear_error(&error);
        return std::nullopt;
    }
    gsize size = 0;
    auto data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data, size);
    g_bytes_unref(bytes);
    return text;
}

// Puts a value into the bridge script as JSON, which is a JavaScript literal; non-ASCII is
// escaped, so neither line separators nor broken text handed in can break the script.
void fill_marker(std::string& source, std::string_view marker, const app::json& value) {
    auto at = source.find(marker);
    if (at != std::string::npos)
        source.replace(at, marker.size(), value.dump(-1, ' ', true, app::json::error_handler_t::replace));
}

}  // namespace

bool init_toolkit() { return gtk_init_check(nullptr, nullptr); }

struct Window {
    GtkShell* shell = nullptr;
    WindowConfig config;
    // Known only to the bridge script in the window's own page (the top frame): every message
    // begins with it. The engine hands the channel to frames inside the page as well and does
    // not say which frame a message came from; a frame has no way to learn the key.
    std::string schluessel;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool minimised = false;
    bool above = false;  // meant to stay above others; the window manager forgets it while hidden
};

// A page's message waiting for its answer; given once, on the main thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    void send(const std::string& answer) {
        JSCValue* value = jsc_value_new_string(context, answer.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
        delete this;
    }
};

namespace {

void finish_not_found(WebKitURISchemeRequest* request, const std::string& path) {
    GError* missing = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Nicht gefunden: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, missing);
    g_error_free(missing);
}

void finish_with(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const std::string& content_type,
                 const ShellOptions& shell_options) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", shell_options.content_security_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// A file of a route, streamed from disk: a recording may be far larger than a page.
bool serve_route(WebKitURISchemeRequest* request, const std::string& path, const ShellOptions& shell_options) {
    for (const auto& route : shell_options.file_routes) {
        const std::string prefix = "/" + route.prefix + "/";
        if (path.rfind(prefix, 0) != 0) continue;
        const auto file_path = route.resolve(std::string_view(path).substr(prefix.size()));
        GFile* file = file_path ? g_file_new_for_path(file_path->c_str()) : nullptr;
        GFileInfo* info = file ? g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE,
                                                   nullptr, nullptr)
                               : nullptr;
        GFileInputStream* stream = info ? g_file_read(file, nullptr, nullptr) : nullptr;
        if (stream) {
            finish_with(request, G_INPUT_STREAM(stream), g_file_info_get_size(info), route.content_type,
                        shell_options);
            g_object_unref(stream);
        } else {
            finish_not_found(request, path);
        }
        if (info) g_object_unref(info);
        if (file) g_object_unref(file);
        return true;
    }
    return false;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell_options = static_cast<ShellOptions*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    if (serve_route(request, path, *shell_options)) return;
    std::string resource = "/wortfang/views" + path;
    GError* error = nullptr;
    GBytes* bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) {
        g_clear_error(&error);
        finish_not_found(request, path);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    finish_with(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), mime_type(path), *shell_options);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* window = static_cast<Window*>(data);
    // Only our own pages may talk to the core.
    if (!is_own_url(webkit_web_view_get_uri(window->view))) return FALSE;
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    char* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    // And only the window's page itself, not a frame inside it.
    if (!message.starts_with(window->schluessel)) {
        pending->send(PageBridge::rejection("Nur die Seite des Fensters selbst erreicht den Programmkern"));
        return TRUE;
    }
    window->shell->receive(*window, std::string_view(message).substr(window->schluessel.size()), pending);
    return TRUE;
}

// 128 random bits as hex; empty only if the kernel has no randomness to give, and then no
// message is taken for the page's own.
std::string neuer_schluessel() {
    unsigned char zufall[16];
    if (getrandom(zufall, sizeof zufall, 0) != static_cast<ssize_t>(sizeof zufall)) return {};
    std::string text;
    for (unsigned char b : zufall) {
        text += "0123456789abcdef"[b >> 4];
        text += "0123456789abcdef"[b & 15];
    }
    return text;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_url(uri)) return FALSE;
    // The windows never leave the embedded pages.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Our pages may hear the microphone (the level meter of the introduction) and learn the inputs'
// names; no page may see a camera or the screen, and nothing outside our pages gets anything.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    bool erlaubt = false;
    if (is_own_url(webkit_web_view_get_uri(view))) {
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            auto* medien = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            erlaubt = webkit_user_media_permission_is_for_audio_device(medien) &&
                      !webkit_user_media_permission_is_for_video_device(medien) &&
                      !webkit_user_media_permission_is_for_display_device(medien);
        } else {
            erlaubt = WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
        }
    }
    if (erlaubt)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (window->config.hide_on_close) {
        gtk_widget_hide(widget);
        return TRUE;
    }
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->shell->forget(*window);
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->minimised = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // Someone else (a second start) took the window off always-on-top: keep it off, or the
    // toolkit would pin it again the next time it is shown.
    // Only while shown: a window manager drops the state of a window that is hidden.
    bool shown = gtk_widget_get_mapped(widget) && !(event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN);
    if (shown && (event->changed_mask & GDK_WINDOW_STATE_ABOVE) && !(event->new_window_state & GDK_WINDOW_STATE_ABOVE)) {
        gtk_window_set_keep_above(GTK_WINDOW(widget), FALSE);
        window->above = false;
    }
    return FALSE;
}

// Another process (a second start) may map our hidden window directly; follow it so the
// toolkit's idea of visibility stays true and later hide calls work. That sequence leaves
// the window an ordinary one, not pinned on top.
// A map we asked for ourselves and took back before its event arrived is stale: by the time
// the event is handled, the server has unmapped the window again, and it must stay hidden.
bool still_mapped(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !GDK_IS_X11_WINDOW(window)) return true;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes)) return false;
    return attributes.map_state != IsUnmapped;
}

gboolean on_map_event(GtkWidget* widget, GdkEvent*, gpointer data) {
    if (!gtk_widget_get_visible(widget) && still_mapped(widget)) {
        gtk_window_set_keep_above(GTK_WINDOW(widget), FALSE);
        static_cast<Window*>(data)->above = false;
        gtk_widget_show(widget);
    }
    return FALSE;
}

Monitor monitor_info(GdkMonitor* monitor) {
    Monitor info;
    GdkRectangle geometry{}, work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    info.scale_factor = scale;
    if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
    info.position = {geometry.x * scale, geometry.y * scale};
    info.size = {geometry.width * scale, geometry.height * scale};
    info.work_position = {work.x * scale, work.y * scale};
    info.work_size = {work.width * scale, work.height * scale};
    return info;
}

Size clamp_size(const WindowConfig& config, Size size) {
    if (config.min_width) size.width = std::max(size.width, *config.min_width);
    if (config.min_height) size.height = std::max(size.height, *config.min_height);
    if (config.max_width) size.width = std::min(size.width, *config.max_width);
    if (config.max_height) size.height = std::min(size.height, *config.max_height);
    return size;
}

// The frame: the window manager draws the variant the window's X property asks for. The
// toolkit writes that property from its process-wide dark preference on every map, so it is
// written again after each one.
void apply_frame_theme(Window& window) {
    GdkWindow* own = gtk_widget_get_window(window.window);
    if (own && GDK_IS_X11_WINDOW(own))
        gdk_x11_window_set_theme_variant(own, window.config.theme == Theme::Dark ? const_cast<char*>("dark") : nullptr);
}

void on_map_frame_theme(GtkWidget*, gpointer data) { apply_frame_theme(*static_cast<Window*>(data)); }

// Per window, never through the toolkit's process-wide dark preference, which would turn every
// window at once. The page: its default colours, form controls and scroll bars follow
// `color-scheme` (a user-level sheet, so a page's own choice still wins), and the ground shown
// before the page paints matches.
void apply_theme(Window& window) {
    const bool dark = window.config.theme == Theme::Dark;
    apply_frame_theme(window);
    webkit_user_content_manager_remove_all_style_sheets(window.content);
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(dark ? ":root { color-scheme: dark }" : ":root { color-scheme: light }",
                                    WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr,
                                    nullptr);
    webkit_user_content_manager_add_style_sheet(window.content, sheet);
    webkit_user_style_sheet_unref(sheet);
    if (!window.config.transparent) {
        GdkRGBA ground{};
        gdk_rgba_parse(&ground, dark ? "#1f2933" : "#f2f5f8");
        webkit_web_view_set_background_color(window.view, &ground);
    }
}

void apply_size(Window& window, Size size) {
    size = clamp_size(window.config, size);
    if (!window.config.resizable) {
        // GTK sizes a window that is not resizable to its web view's natural size, which
        // only ever grows, so the program could not shrink it. Such windows stay resizable
        // for GTK, and equal minimum and maximum sizes keep the user from resizing them.
        GdkGeometry fest{};
        fest.min_width = fest.max_width = size.width;
        fest.min_height = fest.max_height = size.height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window.window), nullptr, &fest,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
        gtk_window_set_default_size(GTK_WINDOW(window.window), size.width, size.height);
    }
    gtk_window_resize(GTK_WINDOW(window.window), size.width, size.height);
}

// Placed and sized on the monitor first: without a window manager, or before it acts, the
// window covers it all the same.
void cover_monitor(Window& window, int index) {
    GdkDisplay* display = gtk_widget_get_display(window.window);
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    if (!monitor) return;
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    GtkWindow* gw = GTK_WINDOW(window.window);
    apply_size(window, {geometry.width, geometry.height});
    gtk_window_move(gw, geometry.x, geometry.y);
    gtk_window_fullscreen_on_monitor(gw, gtk_widget_get_screen(window.window), index);
}

// The pages' storage holds the account's refresh token: only its owner may enter the folder,
// also when an older version created it open to everyone.
void nur_fuer_eigentuemer(const std::filesystem::path& ordner) {
    if (g_mkdir_with_parents(ordner.c_str(), 0700) != 0) {
        app::log::warn("wortfang", "[WEBVIEW] Speicherordner " + ordner.string() + " nicht anlegbar");
        return;
    }
    std::error_code ec;
    std::filesystem::permissions(ordner, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    if (ec)
        app::log::warn("wortfang",
                       "[WEBVIEW] Speicherordner " + ordner.string() + " nicht abschliessbar: " + ec.message());
}

}  // namespace

GtkShell::GtkShell(ShellOptions options) : options_(std::move(options)) {
    wortfang_resources_register_resource();
    bridge_source_ = resource_text("/wortfang/internal/bridge.js").value_or("");

    nur_fuer_eigentuemer(options_.web_data_dir);
    auto data_dir = options_.web_data_dir.string();
    auto cache_dir = (options_.web_data_dir / "cache").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context_, kScheme, on_scheme_request, &options_, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

GtkShell::~GtkShell() {
    closing_ = true;
    while (!windows_.empty()) {
        auto* widget = windows_.begin()->second->window;
        gtk_widget_destroy(widget);  // on_destroy erases the entry
    }
    if (context_) g_object_unref(context_);
}

Window* GtkShell::find(std::string_view label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkShell::exists(std::string_view label) const {
    std::lock_guard lock(labels_mutex_);
    return labels_.count(label) != 0;
}

app::Result<app::Done> GtkShell::create(const WindowConfig& config) {
    if (find(config.label)) return app::fail("Fenster existiert bereits: " + config.label);
    auto entry = std::make_unique<Window>();
    Window& w = *entry;
    w.shell = this;
    w.config = config;
    w.schluessel = neuer_schluessel();
    if (w.schluessel.empty()) return app::fail("Fenster " + config.label + ": kein Zufall fuer den Seitenschluessel");

    w.content = webkit_user_content_manager_new();
    auto add_script = [&](const std::string& text, WebKitUserScriptInjectionTime when) {
        WebKitUserScript* script =
            webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
        webkit_user_content_manager_add_script(w.content, script);
        webkit_user_script_unref(script);
    };
    for (const auto& early : options_.early_scripts) add_script(early, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    std::string source = bridge_source_;
    // Without a core the page cannot talk to anyone; it gets the shape with empty texts then.
    const app::json konfiguration = bridge_ ? bridge_->page_configuration() : app::json::object();
    fill_marker(source, "__WORTFANG_SCHLUESSEL__", app::json(w.schluessel));
    fill_marker(source, "__WORTFANG_LABEL__", app::json(config.label));
    fill_marker(source, "__WORTFANG_KONFIGURATION__", konfiguration);
    add_script(source, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    for (const auto& extra : options_.extra_scripts) add_script(extra, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
    g_signal_connect(w.content, "script-message-with-reply-received::wortfang", G_CALLBACK(on_script_message), &w);
    webkit_user_content_manager_register_script_message_handler_with_reply(w.content, "wortfang", nullptr);

    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                          w.content, nullptr));
    g_object_unref(w.content);  // the view holds it now
    WebKitSettings* settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(w.view, "permission-request", G_CALLBACK(on_permission_request), nullptr);

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(w.window);
    gtk_window_set_title(gw, config.title.c_str());
    gtk_window_set_decorated(gw, config.decorations);
    // Windows the user may not resize are held by size hints (apply_size), not by GTK's flag.
    gtk_window_set_resizable(gw, TRUE);
    gtk_window_set_keep_above(gw, config.always_on_top);
    w.above = config.always_on_top;
    gtk_window_set_skip_taskbar_hint(gw, !config.taskbar_entry);
    gtk_window_set_skip_pager_hint(gw, !config.taskbar_entry);
    gtk_window_set_accept_focus(gw, config.focus_on_show);
    gtk_window_set_focus_on_map(gw, config.focus_on_show);
    if (config.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(w.window);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w.window, visual);
        gtk_widget_set_app_paintable(w.window, TRUE);
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(w.view, &clear);
    }
    GdkGeometry hints{};
    int mask = 0;
    if (config.min_width || config.min_height) {
        hints.min_width = config.min_width.value_or(1);
        hints.min_height = config.min_height.value_or(1);
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
        hints.max_width = config.max_width.value_or(G_MAXSHORT);
        hints.max_height = config.max_height.value_or(G_MAXSHORT);
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask) gtk_window_set_geometry_hints(gw, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    if (config.centred) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
    if (config.maximised) gtk_window_maximize(gw);
    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    gtk_widget_show(GTK_WIDGET(w.view));
    apply_size(w, {config.width, config.height});
    if (config.position) gtk_window_move(gw, config.position->x, config.position->y);
    if (config.fullscreen_monitor) cover_monitor(w, *config.fullscreen_monitor);

    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
    g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), &w);
    g_signal_connect(w.window, "window-state-event", G_CALLBACK(on_window_state), &w);
    g_signal_connect(w.window, "map-event", G_CALLBACK(on_map_event), &w);
    g_signal_connect(w.window, "map", G_CALLBACK(on_map_frame_theme), &w);

    // Realised even while hidden, so the window is findable by its title from outside.
    gtk_widget_realize(w.window);
    apply_theme(w);
    if (config.click_through) {
        cairo_region_t* empty = cairo_region_create();
        gdk_window_input_shape_combine_region(gtk_widget_get_window(w.window), empty, 0, 0);
        cairo_region_destroy(empty);
        // Kept out of the window manager's hands: many managers (openbox among them) do not give
        // their frame the window's input shape, and the frame would catch the clicks.
        gdk_window_set_override_redirect(gtk_widget_get_window(w.window), TRUE);
    }

    webkit_web_view_load_uri(w.view, page_url(config.page).c_str());
    {
        std::lock_guard lock(labels_mutex_);
        labels_.insert(config.label);
    }
    windows_.emplace(config.label, std::move(entry));
    if (config.visible) show(config.label);
    return app::Done{};
}

void GtkShell::forget(Window& window) {
    {
        std::lock_guard lock(labels_mutex_);
        labels_.erase(window.config.label);
    }
    auto it = windows_.find(window.config.label);
    if (it != windows_.end() && it->second.get() == &window) {
        auto on_destroyed = closing_ ? nullptr : window.config.on_destroyed;
        auto owned = std::move(it->second);
        windows_.erase(it);
        // Free after GTK is done with the destroy signal.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, owned.release(),
            [](gpointer data) { delete static_cast<Window*>(data); });
        if (on_destroyed) on_destroyed();
    }
}

void GtkShell::show(std::string_view label) {
    if (auto* w = find(label)) gtk_widget_show(w->window);
}

void GtkShell::hide(std::string_view label) {
    if (auto* w = find(label)) gtk_widget_hide(w->window);
}

void GtkShell::focus(std::string_view label) {
    if (auto* w = find(label)) gtk_window_present_with_time(GTK_WINDOW(w->window), GDK_CURRENT_TIME);
}

void GtkShell::minimise(std::string_view label) {
    if (auto* w = find(label)) gtk_window_iconify(GTK_WINDOW(w->window));
}

void GtkShell::restore(std::string_view label) {
    if (auto* w = find(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
}

void GtkShell::close(std::string_view label) {
    if (auto* w = find(label)) gtk_widget_destroy(w->window);
}

void GtkShell::move(std::string_view label, Point physical) {
    if (auto* w = find(label)) {
        int scale = gtk_widget_get_scale_factor(w->window);
        gtk_window_move(GTK_WINDOW(w->window), physical.x / scale, physical.y / scale);
    }
}

void GtkShell::resize(std::string_view label, Size logical) {
    if (auto* w = find(label)) apply_size(*w, logical);
}

void GtkShell::set_always_on_top(std::string_view label, bool on_top) {
    if (auto* w = find(label)) {
        gtk_window_set_keep_above(GTK_WINDOW(w->window), on_top);
        w->above = on_top;
    }
}

bool GtkShell::is_always_on_top(std::string_view label) const {
    auto* w = find(label);
    return w && w->above;
}

void GtkShell::set_theme(std::string_view label, Theme theme) {
    if (auto* w = find(label)) {
        w->config.theme = theme;
        apply_theme(*w);
    }
}

bool GtkShell::is_visible(std::string_view label) const {
    auto* w = find(label);
    return w && gtk_widget_get_visible(w->window);
}

bool GtkShell::owns(WindowHandle window) const {
    // Every window the toolkit made for this process, menus and overlays included, is known
    // to its display.
    GdkDisplay* display = gdk_display_get_default();
    if (window == 0 || !display || !GDK_IS_X11_DISPLAY(display)) return false;
    return gdk_x11_window_lookup_for_display(display, static_cast<::Window>(window)) != nullptr;
}

bool GtkShell::is_focused(std::string_view label) const {
    auto* w = find(label);
    if (!w) return false;
    // The window manager's word: while a global shortcut's key is held, its grab takes the
    // keyboard and the toolkit calls the window inactive, though it is still the active one.
    GdkWindow* own = gtk_widget_get_window(w->window);
    if (own && GDK_IS_X11_WINDOW(own)) {
        if (const auto active = platform::foreground_window()) return active == GDK_WINDOW_XID(own);
    }
    return gtk_window_is_active(GTK_WINDOW(w->window));
}

bool GtkShell::is_minimised(std::string_view label) const {
    auto* w = find(label);
    return w && w->minimised;
}

std::optional<Point> GtkShell::outer_position(std::string_view label) const {
    auto* w = find(label);
    if (!w) return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
    int scale = gtk_widget_get_scale_factor(w->window);
    return Point{x * scale, y * scale};
}

std::optional<Size> GtkShell::inner_size(std::string_view label) const {
    auto* w = find(label);
    if (!w) return std::nullopt;
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
    int scale = gtk_widget_get_scale_factor(w->window);
    return Size{width * scale, height * scale};
}

std::optional<double> GtkShell::scale_factor(std::string_view label) const {
    auto* w = find(label);
    if (!w) return std::nullopt;
    return static_cast<double>(gtk_widget_get_scale_factor(w->window));
}

std::optional<Monitor> GtkShell::current_monitor(std::string_view label) const {
    auto* w = find(label);
    if (!w) return std::nullopt;
    GdkWindow* gdk_window = gtk_widget_get_window(w->window);
    GdkDisplay* display = gtk_widget_get_display(w->window);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
    if (!monitor) return primary_monitor();
    return monitor_info(monitor);
}

std::optional<Monitor> GtkShell::primary_monitor() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
}

void GtkShell::start_dragging(std::string_view label) {
    auto* w = find(label);
    if (!w) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w->window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    // Let go already (a quick flick): a move begun now would follow the pointer without a
    // button to end it, until the next click.
    GdkModifierType buttons{};
    gdk_device_get_state(pointer, gtk_widget_get_window(w->window), nullptr, &buttons);
    if (!(buttons & GDK_BUTTON1_MASK)) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // A quick hand is off a small window before the move begins: anchored at its middle, the
    // window comes under the pointer and follows it there, instead of trailing at a distance
    // with the pointer outside it when the move ends.
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(w->window), &frame);
    if (x < frame.x || y < frame.y || x >= frame.x + frame.width || y >= frame.y + frame.height) {
        x = frame.x + frame.width / 2;
        y = frame.y + frame.height / 2;
    }
    gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, GDK_CURRENT_TIME);
}

int GtkShell::run() {
    gtk_main();
    return exit_status_;
}

void GtkShell::quit(int status) {
    exit_status_ = status;
    gtk_main_quit();
}

void GtkShell::deliver(std::optional<std::string_view> label, std::string_view event, const app::json& payload) {
    std::string script = "window.__WORTFANG__&&window.__WORTFANG__.__deliver(" + app::json(event).dump() + "," +
                         payload.dump(-1, ' ', false, app::json::error_handler_t::replace) + ");";
    std::optional<std::string> target = label ? std::optional<std::string>(std::string(*label)) : std::nullopt;
    auto send = [this, target, script = std::move(script)] {
        for (auto& [name, window] : windows_) {
            if (target && name != *target) continue;
            webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    };
    if (app_)
        app_->runtime().on_main(std::move(send));
    else
        send();
}

void GtkShell::bind(app::App& app, app::json page_configuration) {
    app_ = &app;
    bridge_ = std::make_unique<PageBridge>(app, *this, *this, std::move(page_configuration));
}

void GtkShell::receive(Window& window, std::string_view text, PendingReply* reply) {
    auto send_back = [reply](std::string answer) { reply->send(answer); };
    if (!bridge_) return send_back(PageBridge::rejection("Keine Verbindung zum Programmkern"));
    bridge_->receive(window.config.label, text, std::move(send_back));
}

namespace {

// A page's request for the clipboard or a dialog, waiting for the toolkit's answer.
struct ValueRequest {
    PageValueDone done;
    GtkFileChooserNative* dialog = nullptr;
};

void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<ValueRequest> request(static_cast<ValueRequest*>(data));
    request->done(text ? std::optional<std::string>(text) : std::nullopt);
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<ValueRequest> request(static_cast<ValueRequest*>(data));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    request->done(std::move(chosen));
    g_object_unref(request->dialog);
}

}  // namespace

app::Result<app::Done> GtkShell::write_clipboard_text(const std::string& text) {
    if (!platform::clipboard::write_text(text)) return app::fail("Zwischenablage nicht erreichbar: keine Anzeige");
    return app::Done{};
}

void GtkShell::read_clipboard_text(PageValueDone done) {
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_clipboard_text,
                               new ValueRequest{std::move(done)});
}

void GtkShell::choose_file(std::string_view label, const FileDialogRequest& request, PageValueDone done) {
    const bool save = request.save;
    GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* parent = find(label);
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), parent ? GTK_WINDOW(parent->window) : nullptr, action,
                                    save ? "_Speichern" : "_Öffnen", "_Abbrechen");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& entry : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        for (const auto& extension : entry.extensions)
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (const auto& path = request.default_path) {
        if (save) {
            auto slash = path->rfind('/');
            if (slash != std::string::npos) {
                gtk_file_chooser_set_current_folder(chooser, path->substr(0, slash).c_str());
                gtk_file_chooser_set_current_name(chooser, path->substr(slash + 1).c_str());
            } else {
                gtk_file_chooser_set_current_name(chooser, path->c_str());
            }
        } else {
            gtk_file_chooser_set_filename(chooser, path->c_str());
        }
    }
    auto* pending = new ValueRequest{std::move(done), dialog};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace platform::gtk
