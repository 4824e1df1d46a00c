#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "app/result.hpp"
#include "platform/window_shell.hpp"

// The window commands of the views and the way back into the program.
//
//   view       invoke("einfuehrung_oeffnen")              dispatcher, main thread
//   module     sets the flag, asks for the window, returns null before it exists
//   loop turn  builds it in the current theme, shows and focuses it
//   tray       hauptfenster_holen: the introduction window while its flag is set
//   user       closes it: the flag goes, the main view hears "erststart-fertig"
//
// The settings window (einstellungsfenster) and the first-start and introduction windows
// (begleitfenster) have modules of their own; their commands are bound here with the other
// window commands.
// Colour theme of the views: "light" or "dark".
struct CurrentTheme {
    std::string theme = "light";
};

namespace fenster {

// What the window modules share beyond the shell's windows.
struct FensterState {
    // While set, the way back into the program leads to that window instead of the main window.
    std::atomic<bool> erststart_faellig{false};
    std::atomic<bool> einfuehrung_faellig{false};
    // The panel was always on top and stepped back for a settings, first-start or introduction
    // window; it goes back on top when the last of them is gone. Main thread.
    bool panel_zurueckgetreten = false;
};

// One of the two flags of a window that is due.
using Faellig = std::atomic<bool> FensterState::*;
void setzen(app::App& app, Faellig flagge);
// Clears the flag; true when it was set.
bool loesen(app::App& app, Faellig flagge);

// Tells the main view that the first start or the introduction is over, if the main window exists.
void einrichtung_vorbei_melden(app::App& app);

// Opens the first-start or the introduction window. One that exists is shown and focused.
// Otherwise the flag is set when `faellig`, and the window is built on a later loop turn,
// shown and focused ("<tag> Fenster steht"). A failed build writes "<tag> Fenster nicht
// baubar: …" to the error output, clears the flag and runs `misslungen`.
void begleitfenster_oeffnen(app::App& app, platform::WindowConfig config, Faellig flagge, bool faellig,
                            std::string tag, std::function<void(app::App&)> misslungen = {});

// The settings, first-start and introduction windows stand above the panel, which is always on
// top: the panel steps back from that while one of them is open. The config's on_destroyed
// gets the way back added (the panel's place on top again, shortcuts a field of the window
// held suspended). Main thread.
platform::WindowConfig als_begleitfenster(app::App& app, platform::WindowConfig config);
// Before one of them is built or brought up.
void panel_zuruecktreten(app::App& app);

// Finishes it: the flag goes, the main view hears "erststart-fertig", the window closes.
void begleitfenster_schliessen(app::App& app, std::string_view label, Faellig flagge);

// What a left click on the tray icon does: brings up the window the user must see now, the
// first-start window while it is due, else the introduction window while it is due, else the
// main window, remembering the window the user was in for a dictation from the panel. Main
// thread.
void hauptfenster_holen(app::App& app);

// Whether the desktop's window is one of the program's own (panel, settings, indicator, …),
// which a dictation never goes to; false without windows. Any thread: the shell answers on the
// main thread.
bool eigenes_fenster(app::App& app, platform::WindowHandle fenster);

// The one bring-up step of every window: shows it, restores it from minimised and gives it the
// focus; nothing when it does not exist. Main thread.
void hochholen(platform::WindowShell& shell, std::string_view label);

// Brought up and in front of all others, ending as an ordinary window: pinned on top for a
// moment so the window manager raises it over the program the user is in, then released.
// Main thread; returns before the window is released.
void nach_vorn_holen(app::App& app, std::string_view label);

// An ordinary window of the program, as the settings, first-start and introduction windows are:
// with the system's frame, resizable down to `mindestens`, centred, with a task-bar entry.
platform::WindowConfig gewoehnliches_fenster(std::string label, std::string page, std::string title,
                                             platform::Size groesse, platform::Size mindestens, platform::Theme theme);

// A window floating above the others, as the panel, the floating button, the recording
// indicator and the screenshot overlay are: hidden until shown, without frame, transparent,
// pinned on top, fixed in size, off the task bar, refusing the keyboard focus, and only hidden
// by a close request. Each changes what sets it apart.
platform::WindowConfig schwebendes_fenster(std::string label, std::string page, std::string title,
                                           platform::Size groesse);

// The native theme of new windows: dark when the views' theme is "dark", else light.
platform::Theme aktuelles_theme(app::App& app);

// Builds the window on a later turn of the main loop and returns at once: the commands that
// open windows run on that loop, and the window must be made there. `gebaut` then gets done,
// or the shell's error. A window of that label that exists by then (an earlier request built
// it) is only shown and focused, and `gebaut` is not called. Nothing happens once the core is gone.
void spaeter_bauen(app::App& app, platform::WindowConfig config, std::function<void(app::Result<app::Done>)> gebaut);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace fenster
