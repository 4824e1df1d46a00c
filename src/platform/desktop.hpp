#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Other programs' windows and the keyboard, as a dictation needs them: which window the user
// works in, handing the focus back to it, and pressing keys there.
namespace platform {

// 0 stands for "no window".
using WindowHandle = std::uint64_t;

// The window that has the keyboard focus as the window manager sees it; 0 when there is
// none or no display.
WindowHandle foreground_window();

// Shows the window and makes it the active one; false when it no longer exists.
bool activate_window(WindowHandle window);

// Whether insertion follows what the desktop reports (the default) or only waits fixed times,
// as on a desktop that reports nothing; the benchmark sets both side by side.
void follow_desktop(bool on);
bool follows_desktop();

// Waits until the window manager names the window as the active one, at most `limit_ms`.
// Where that cannot be seen (no window given, no window manager, a desktop that does not
// announce it) the whole time passes. True when it was seen.
bool wait_until_active(WindowHandle window, int limit_ms);

// Waits until the window manager names a window that `accept` takes as the active one, at
// most `limit_ms`, and returns it; `accept` runs on the calling thread. Where that cannot be
// seen (no window manager, a desktop that does not announce it) the whole time passes; then,
// or when the time ran out, the window active by then (0 for none).
WindowHandle wait_for_active(const std::function<bool(WindowHandle)>& accept, int limit_ms);

// What names the program behind a window.
struct WindowProgram {
    // Full path of the executable; none when unknown or when the window's process runs on
    // another machine, whose process ids mean nothing here.
    std::optional<std::string> path;
    // The names the program gives its windows' class (instance and class name), as it
    // reports them whatever process id it has.
    std::vector<std::string> class_names;
};

WindowProgram window_program(WindowHandle window);

enum class Key { Control, V };

// One key going down or up, as if typed; it reaches whatever window has the focus. False when
// it was not typed: no display, a display that cannot simulate keys (checked once when the
// connection opens), no such key in the keymap, or the server refused it.
bool send_key(Key key, bool pressed);

// How long a typed key needs before the next one may follow; 0 where the display takes the
// keys in the order they are sent.
int key_pause_ms();

}  // namespace platform
