#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Other programs' windows and the keyboard, as a dictation needs them: which window the user
// works in, handing the focus back to it, and pressing keys there.
namespace platform {

// 0 stands for "no window".
using WindowHandle = std::uint64_t;

// The window that has the keyboard focus; 0 when there is none or no display.
WindowHandle foreground_window();

// Shows the window and makes it the active one; false when it no longer exists.
bool activate_window(WindowHandle window);

// Full path of the executable of the process that owns the window; none when unknown.
std::optional<std::string> window_program_path(WindowHandle window);

enum class Key { Control, V };

// One key going down or up, as if typed; it reaches whatever window has the focus.
bool send_key(Key key, bool pressed);

}  // namespace platform
