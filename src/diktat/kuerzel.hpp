#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "platform/desktop.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/window_shell.hpp"

// The system-wide shortcuts and what a press of the recording shortcut means.
namespace kuerzel {

enum class Modus { Umschalten, Halten };
enum class Entscheidung { Nichts, Starten, StoppenUndTranskribieren, FensterHolen };

std::string_view name(Modus modus);
std::string_view name(Entscheidung entscheidung);
std::string_view name(platform::KeyState zustand);

// What the recording shortcut remembers between its key events; new with every registration.
struct Gedaechtnis {
    std::string text;
    Modus modus = Modus::Umschalten;
    std::atomic<bool> taste_unten{false};     // a further press while down is the keyboard's auto-repeat
    std::atomic<std::uint64_t> druckzeit{0};  // ms since 1970 of the last press acted on
};

struct Urteil {
    Entscheidung entscheidung;
    std::uint64_t gehalten_ms;
};

// The decision for one key event; updates the memory. A short tap in hold mode leaves the
// recording running, so that the next press stops it as in toggle mode.
Urteil entscheiden(Gedaechtnis& gedaechtnis, platform::KeyState zustand, bool aufnahme_laeuft, bool diktiermodus,
                   std::uint64_t jetzt_ms);

// What a press acted on decides, with no key to remember: a running recording stops, else
// dictation mode records in the background, else the main window comes up. The floating
// button's click is such a press.
Entscheidung beim_druecken(bool aufnahme_laeuft, bool diktiermodus);

// What a press finds: whether a recording runs and whether dictation mode is on. Any thread.
struct Lage {
    bool aufnahme_laeuft = false;
    bool diktiermodus = false;
};
Lage lage(app::App& app);

// How a press that neither starts nor stops brings up the main window. The shortcut, pressed
// in another program, pins it on top for a moment so the window manager raises it, and leaves
// it an ordinary window; the button's click only shows and focuses it.
enum class Hervorholen { NachVorn, Zeigen };

// Carries out a press's decision for the shortcut and the floating button alike: a start or a
// raised main window first saves the window the user works in, where the text goes. Any
// thread; the window is brought up on the main thread.
void handeln(app::App& app, Entscheidung entscheidung, Hervorholen wie);

// Why a shortcut may not be registered although it parses: a key that types, edits or moves
// the cursor, grabbed without Ctrl, Alt or Meta, would fire on every ordinary keystroke.
// F1–F24, media and other special keys may stand alone. None when it may be registered.
std::optional<std::string> ablehnungsgrund(const platform::Shortcut& kuerzel);

// Owns the registrations; they go when the program ends.
struct KuerzelState {
    std::unique_ptr<platform::GlobalShortcuts> facility;
    // The arguments of the last update_global_shortcut: what resuming registers again.
    std::optional<app::json> zuletzt;
    // Windows whose shortcut field has the focus; while any does, no shortcut is grabbed.
    std::set<std::string, std::less<>> aussetzende;
};

// The main window on its text view, shown and focused, remembering the window the user was
// in; nothing without a main window.
// Main thread. The text-analysis shortcut and the tray both lead here.
void textansicht_holen(app::App& app);

// A window that suspended the shortcuts is gone (closed while its field had the focus): the
// shortcuts come back once no other window holds them suspended. Main thread.
void fenster_weg(app::App& app, std::string_view label);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace kuerzel
