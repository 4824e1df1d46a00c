#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/event_bus.hpp"
#include "app/result.hpp"
#include "platform/desktop.hpp"

namespace platform {

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

struct Monitor {
    std::optional<std::string> name;
    Point position;    // physical pixels
    Size size;         // physical pixels
    Point work_position;
    Size work_size;
    double scale_factor = 1.0;
};

// The native colour variant of a window: its frame and the page's default colours.
enum class Theme { Light, Dark };

// Everything about a window that is fixed when it is made. Sizes in logical pixels.
struct WindowConfig {
    std::string label;
    std::string page;  // file of the embedded pages, e.g. "index.html"
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width, min_height, max_width, max_height;
    std::optional<Point> position;  // logical; none = the system's choice
    bool visible = false;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool taskbar_entry = true;
    bool focus_on_show = true;  // false: never takes the keyboard focus, not even on a click
    bool click_through = false;
    bool resizable = true;     // by the user; the program can always resize
    bool hide_on_close = false;
    bool centred = false;    // on the screen; else the system's place (or `position`)
    bool maximised = false;  // shown maximised; width and height are its size when restored
    // Full screen on that monitor (its index in the display's list, as the screen capture
    // counts them), panels included; width, height and position do not count then.
    std::optional<int> fullscreen_monitor;
    Theme theme = Theme::Light;
    // Runs on the main thread once the window is gone (closed by the program or the user),
    // not when the shell itself goes away.
    std::function<void()> on_destroyed;
};

// Windows with web views, identified by label, at most one per label.
// Window operations must run on the main thread; has_window and deliver may be called anywhere.
class WindowShell : public app::EventTarget {
public:
    virtual app::Result<app::Done> create(const WindowConfig& config) = 0;
    virtual bool exists(std::string_view label) const = 0;
    virtual void show(std::string_view label) = 0;
    virtual void hide(std::string_view label) = 0;
    virtual void focus(std::string_view label) = 0;
    virtual void minimise(std::string_view label) = 0;
    virtual void restore(std::string_view label) = 0;
    virtual void close(std::string_view label) = 0;
    virtual void move(std::string_view label, Point physical) = 0;
    virtual void resize(std::string_view label, Size logical) = 0;
    virtual void set_always_on_top(std::string_view label, bool on_top) = 0;
    // Whether the window is meant to stay above others: as made or last set, or taken off by
    // someone else. Kept while the window is hidden, when the window manager forgets it.
    virtual bool is_always_on_top(std::string_view label) const = 0;
    // For this window alone; the other windows keep theirs.
    virtual void set_theme(std::string_view label, Theme theme) = 0;
    virtual bool is_visible(std::string_view label) const = 0;
    // Has the keyboard focus.
    virtual bool is_focused(std::string_view label) const = 0;
    virtual bool is_minimised(std::string_view label) const = 0;
    // Whether the desktop's window (as foreground_window() names it) is one of this program's
    // own, whichever label it has and whatever its window properties claim.
    virtual bool owns(WindowHandle window) const = 0;
    virtual std::optional<Point> outer_position(std::string_view label) const = 0;
    virtual std::optional<Size> inner_size(std::string_view label) const = 0;
    virtual std::optional<double> scale_factor(std::string_view label) const = 0;
    virtual std::optional<Monitor> current_monitor(std::string_view label) const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;
    virtual void start_dragging(std::string_view label) = 0;

    // Runs the event loop until quit(); returns the exit status.
    virtual int run() = 0;
    virtual void quit(int status) = 0;

    bool has_window(std::string_view label) const override { return exists(label); }
};

}  // namespace platform
