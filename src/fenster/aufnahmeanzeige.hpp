#pragma once

// The recording indicator: a small pill over all windows at the top or bottom edge of the
// primary monitor, showing that the microphone is open and for how long, then that the
// recording is transcribed, then the text with a check mark, or that it waits on the
// clipboard when it did not land. Clicks pass through it to the window below and it
// never takes the focus. The main view decides the phase; this module sizes, places, shows
// and hides the window and tells its page what to show:
//   setup step:   erzeugen(app)                      window built hidden, placed for "oben"
//   per dictation: aufnahmeanzeige_zeigen -> "anzeige-aussehen", "aufnahme-start", shown
//                  aufnahmeanzeige_arbeit -> "anzeige-arbeit"
//                  aufnahmeanzeige_ergebnis -> result size, "anzeige-ergebnis", shown
//                  aufnahmeanzeige_verstecken -> hidden, "aufnahme-stop"

#include <optional>
#include <string_view>

#include "app/dispatcher.hpp"
#include "platform/window_shell.hpp"

namespace aufnahmeanzeige {

inline constexpr const char* kLabel = "aufnahmeanzeige";

platform::WindowConfig fenster_konfiguration();

// Logical window size for a `groesse`; none and unknown names take the size of "normal".
// The result phase is larger than the recording and working phases.
platform::Size fenstergroesse(std::optional<std::string_view> groesse, bool ergebnis);

// Physical top-left corner of a window of logical size `logisch` on the monitor: centred
// horizontally, 8 logical pixels below the top edge, or above the bottom edge for "unten".
// Uses the monitor's full area, so "unten" may cover a task bar.
platform::Point platz(const platform::Monitor& monitor, std::string_view position, platform::Size logisch);

// Setup step, main thread: builds the hidden window. A failure is logged and tolerated; the
// commands then find no window and do nothing.
void erzeugen(app::App& app);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace aufnahmeanzeige
