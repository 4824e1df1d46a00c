#pragma once
// The window a dictation's text goes to, and whether a press of the recording shortcut starts a
// dictation there (dictation mode) rather than bringing up the main window.
//
//   press, tray, panel   sichern(app)         the window in front, unless it is one of ours
//   insertion            zurueckgeben(app)    the focus back to it before the paste

#include <optional>

#include "app/dispatcher.hpp"
#include "platform/desktop.hpp"

namespace zielfenster {

struct ZielfensterState {
    std::optional<platform::WindowHandle> gesichert;
    bool diktiermodus = false;
};

// The window the user works in when a dictation begins or the main window is brought up for
// one, kept until the next save; handing the focus back to it before a paste leaves it saved.
// One of the program's own windows in front saves none. Handing back names the saved window,
// none when there is none. Any thread.
void sichern(app::App& app);
std::optional<platform::WindowHandle> zurueckgeben(app::App& app);

bool diktiermodus(app::App& app);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace zielfenster
