#pragma once
// The floating button: a small round window above all others that starts and stops a dictation
// with one click. It never takes the keyboard focus, so the program the user writes in stays
// the foreground window and receives the text. The main view shows, hides and places it; its
// page reports clicks and drops.
//
//   setup        erzeugen(app)                          hidden window, once
//   main view    schwebeknopf_zeigen {x, y}             placed on the primary monitor, shown
//   page click   schwebeknopf_geklickt                  decides as a press of the main shortcut
//   page drop    schwebeknopf_abgelegt {x, y}           "knopf-verschoben" to the main window

#include <optional>
#include <string_view>

#include "app/dispatcher.hpp"
#include "platform/window_shell.hpp"

namespace schwebeknopf {

inline constexpr std::string_view kLabel = "schwebeknopf";

// Hidden, framed by nothing, pinned on top, off the task bar and the window switcher, and
// refusing the keyboard focus (on X11: WM_HINTS input false, not focused when mapped).
platform::WindowConfig fenster_config();

// Where the button goes, in physical pixels: the given place pulled onto the monitor, or,
// when either coordinate is missing, at the bottom of the work area just left of where the
// docked panel stands (above it on a screen too narrow for that), clear of the panel's buttons.
platform::Point platz(const platform::Monitor& monitor, std::optional<int> x, std::optional<int> y);

// Builds the hidden window unless it exists. A failure is logged and the program runs
// without the button; its commands then find no window. Main thread.
void erzeugen(app::App& app);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace schwebeknopf
