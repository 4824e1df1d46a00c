#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "platform/page_bridge.hpp"
#include "platform/window_shell.hpp"

namespace app {
class App;
}

struct _WebKitWebContext;

namespace platform::gtk {

struct ShellOptions {
    std::string content_security_policy;
    // Where the web views keep local storage, shared by every window of the program.
    std::filesystem::path web_data_dir;
    // Extra scripts run in every page after the bridge (benchmarks, tests).
    std::vector<std::string> extra_scripts;
    // Run before the bridge takes its channel, so they can watch it (benchmarks).
    std::vector<std::string> early_scripts;
    // The user's own files that pages load by address ("/{prefix}/{name}"), such as a recording
    // to play: the resolver names the file, or nothing for "not found". Served from the pages'
    // own origin, so their policy needs no other source.
    struct FileRoute {
        std::string prefix;
        std::string content_type;
        std::function<std::optional<std::filesystem::path>(std::string_view name)> resolve;
    };
    std::vector<FileRoute> file_routes;
};

// Opens the display; false when there is none.
bool init_toolkit();

struct Window;
struct PendingReply;

// GTK3 windows, each holding one WebKitGTK view on the embedded pages. The shell carries the
// pages' messages to the page bridge and its answers back; the protocol lives in the bridge.
class GtkShell : public WindowShell, public PageFacilities {
public:
    explicit GtkShell(ShellOptions options);
    ~GtkShell() override;

    // Messages and events coming from pages go to this application. Until then pages are refused.
    void bind(app::App& app, app::json page_configuration = app::json::object());

    app::Result<app::Done> create(const WindowConfig& config) override;
    bool exists(std::string_view label) const override;
    void show(std::string_view label) override;
    void hide(std::string_view label) override;
    void focus(std::string_view label) override;
    void minimise(std::string_view label) override;
    void restore(std::string_view label) override;
    void close(std::string_view label) override;
    void move(std::string_view label, Point physical) override;
    void resize(std::string_view label, Size logical) override;
    void set_always_on_top(std::string_view label, bool on_top) override;
    bool is_always_on_top(std::string_view label) const override;
    void set_theme(std::string_view label, Theme theme) override;
    bool is_visible(std::string_view label) const override;
    bool is_focused(std::string_view label) const override;
    bool owns(WindowHandle window) const override;
    bool is_minimised(std::string_view label) const override;
    std::optional<Point> outer_position(std::string_view label) const override;
    std::optional<Size> inner_size(std::string_view label) const override;
    std::optional<double> scale_factor(std::string_view label) const override;
    std::optional<Monitor> current_monitor(std::string_view label) const override;
    std::optional<Monitor> primary_monitor() const override;
    void start_dragging(std::string_view label) override;
    int run() override;
    void quit(int status) override;

    void deliver(std::optional<std::string_view> label, std::string_view event,
                 const app::json& payload) override;

    app::Result<app::Done> write_clipboard_text(const std::string& text) override;
    void read_clipboard_text(PageValueDone done) override;
    void choose_file(std::string_view label, const FileDialogRequest& request, PageValueDone done) override;

    // Internal: called from the toolkit's callbacks.
    void receive(Window& window, std::string_view text, PendingReply* reply);
    void forget(Window& window);

private:
    Window* find(std::string_view label) const;

    ShellOptions options_;
    app::App* app_ = nullptr;
    std::unique_ptr<PageBridge> bridge_;
    ::_WebKitWebContext* context_ = nullptr;
    std::string bridge_source_;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    mutable std::mutex labels_mutex_;
    std::set<std::string, std::less<>> labels_;
    int exit_status_ = 0;
    bool closing_ = false;  // the shell itself is going: windows go without telling anyone
};

}  // namespace platform::gtk
