/*
 * Turns system-wide key combinations into actions on the dictation and the main window.
 * registrieren reads the combinations from the command's arguments, claims them with the
 * platform's facility and attaches a handler to each. The main one runs through entscheiden, which
 * weighs key state, hold time, running recording and mode, and handeln then carries out the
 * decision through events or by raising the window; the others act directly on their first press.
 * KuerzelState holds the facility, the last arguments and the windows that have the shortcuts
 * suspended, so that they can be released and later claimed again. Registering, suspending and
 * resuming belong on the main thread.
 */
#include "diktat/kuerzel.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "app/app.hpp"
#include "app/config.hpp"
#include "app/log.hpp"
#include "app/text.hpp"
#include "diktat/aufnahme.hpp"
#include "diktat/zielfenster.hpp"
#include "fenster/fenster.hpp"
#include "platform/desktop.hpp"

namespace kuerzel {

using app::CommandContext;
using app::CommandResult;
using app::json;
using platform::KeyState;
namespace log = app::log;

std::string_view name(Modus modus) { return modus == Modus::Halten ? "Halten" : "Umschalten"; }

std::string_view name(Entscheidung entscheidung) {
    // Without a default branch a compiler can point out an enumerator that has no name yet; the
    // return below covers values outside the enumeration.
    switch (entscheidung) {
    case Entscheidung::Nichts: return "Nichts";
    case Entscheidung::Starten: return "Starten";
    case Entscheidung::StoppenUndTranskribieren: return "StoppenUndTranskribieren";
    case Entscheidung::FensterHolen: return "FensterHolen";
    }
    return "";
}

std::string_view name(KeyState zustand) { return zustand == KeyState::Gedrueckt ? "Gedrueckt" : "Losgelassen"; }

// A press decides at once, a release only counts in the mode Halten. Example in that mode: a press
// at 1000 with nothing recording and dictation mode on gives Starten. A release at 1500 was held
// for 500 ms and stops the recording if it runs by then; a release at 1200 gives Nichts, and the
// recording goes on until the next press.
Urteil entscheiden(Gedaechtnis& g, KeyState zustand, bool aufnahme_laeuft, bool diktiermodus, std::uint64_t jetzt_ms) {
    if (zustand == KeyState::Losgelassen) {
        const auto gedrueckt = g.druckzeit.load();
        // The times come from the wall clock, which may be set back during the hold. The unsigned
        // difference would then wrap to a huge value and count as a long hold; this way it is 0.
        const std::uint64_t gehalten = jetzt_ms > gedrueckt ? jetzt_ms - gedrueckt : 0;
        g.taste_unten = false;
        // The limit is inclusive: 300 ms stops, 299 ms does not.
        const bool stoppen = gehalten >= 300 && g.modus == Modus::Halten && aufnahme_laeuft;
        return {stoppen ? Entscheidung::StoppenUndTranskribieren : Entscheidung::Nichts, gehalten};
    }
    // Auto-repeat sends further presses while the key is down. They must not touch druckzeit, or
    // the hold would be measured from the last repeat instead of the first press.
    if (g.taste_unten.load()) return {Entscheidung::Nichts, 0};
    g.druckzeit = jetzt_ms;
    g.taste_unten = true;
    return {beim_druecken(aufnahme_laeuft, diktiermodus), 0};
}

// A running recording comes before the mode: a press stops it even when dictation mode is off.
Entscheidung beim_druecken(bool aufnahme_laeuft, bool diktiermodus) {
    if (aufnahme_laeuft) return Entscheidung::StoppenUndTranskribieren;
    return diktiermodus ? Entscheidung::Starten : Entscheidung::FensterHolen;
}

namespace {

// Wall-clock milliseconds, with a time before 1970 cut to 0 so that the unsigned result cannot
// wrap.
std::uint64_t jetzt_ms() {
    const auto seit_1970 = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(seit_1970).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// Null both without a window shell and without a main window, so callers need one check before
// they use the result.
platform::WindowShell* hauptfenster(app::App& app) {
    auto* shell = app.shell();
    return shell && shell->exists(config::kMainWindowLabel) ? shell : nullptr;
}

}  // namespace

// An empty result means the combination is accepted. A plain letter is refused, the same letter
// with Ctrl passes, and a modifier other than the three tested does not help. The text returned
// reaches the page as the reason in registrieren's error list.
std::optional<std::string> ablehnungsgrund(const platform::Shortcut& kuerzel) {
    using namespace platform::modifier;
    if ((kuerzel.modifiers & (Ctrl | Alt | Meta)) || platform::is_special_key(kuerzel.key)) return std::nullopt;
    return "„" + platform::shortcut_text(kuerzel) +
           "“ geht nur zusammen mit Ctrl, Alt oder Meta: allein würde die Taste in allen Programmen abgefangen "
           "und beim Tippen jedes Mal auslösen. Ohne sie gehen nur F1–F24 und Medien- oder Sondertasten.";
}

// The recorder's lock ends with the first read, so the dictation mode is asked for without holding
// it.
Lage lage(app::App& app) {
    Lage jetzt;
    jetzt.aufnahme_laeuft = app.state<aufnahme::AufnahmeState>().lock()->stream != nullptr;
    jetzt.diktiermodus = zielfenster::diktiermodus(app);
    return jetzt;
}

// Both branches that save the target window do so before anything else: once the panel is in
// front, the user's program no longer is. Starting and stopping are only announced as events here;
// the recorder itself is not touched.
void handeln(app::App& app, Entscheidung entscheidung, Hervorholen wie) {
    switch (entscheidung) {
    case Entscheidung::Nichts: break;
    case Entscheidung::Starten:
        // A press never takes the focus: the foreground window is the one the user writes in.
        zielfenster::sichern(app);
        app.events().emit_all("start-background-recording");
        break;
    case Entscheidung::StoppenUndTranskribieren: app.events().emit_all("global-shortcut-stop-recording"); break;
    case Entscheidung::FensterHolen:
        // A dictation started in the panel goes where the user was.
        zielfenster::sichern(app);
        app.runtime().wait_on_main([&] {
            if (wie == Hervorholen::NachVorn) return fenster::nach_vorn_holen(app, config::kMainWindowLabel);
            if (auto* shell = hauptfenster(app)) fenster::hochholen(*shell, config::kMainWindowLabel);
        });
        break;
    }
}

// Without a main window nothing happens, and the saved target stays as it was. Otherwise the view
// is switched before the window is raised.
void textansicht_holen(app::App& app) {
    auto* shell = hauptfenster(app);
    if (!shell) return;
    // Its answer is pasted where the user was.
    zielfenster::sichern(app);
    app.events().emit_all("navigate-view", "text");
    fenster::hochholen(*shell, config::kMainWindowLabel);
}

namespace {

void hauptkuerzel(app::App& app, Gedaechtnis& g, KeyState zustand) {
    // Taken before the window check and the locks in lage, so that waiting for them does not
    // lengthen the measured hold.
    const auto jetzt = jetzt_ms();
    if (!hauptfenster(app)) return;
    // Read anew for press and release alike: a recording that ended during the hold makes the
    // release do nothing.
    const auto jetzt_lage = lage(app);
    const auto urteil = entscheiden(g, zustand, jetzt_lage.aufnahme_laeuft, jetzt_lage.diktiermodus, jetzt);
    log::console("[GLOBAL-SHORTCUT] " + g.text + " " + std::string(name(zustand)) + " modus=" + std::string(name(g.modus)) +
                 " halte=" + std::to_string(urteil.gehalten_ms) + "ms -> " + std::string(name(urteil.entscheidung)));
    handeln(app, urteil.entscheidung, Hervorholen::NachVorn);
}

// Works as a toggle, but hides only a window that is both visible and focused; one that is merely
// covered by others is brought to the front.
void fokuskuerzel(app::App& app, const std::string& text) {
    log::console("[FOCUS-SHORTCUT] " + text + " pressed");
    auto* shell = hauptfenster(app);
    if (!shell) return;
    if (shell->is_visible(config::kMainWindowLabel) && shell->is_focused(config::kMainWindowLabel)) {
        log::console("[FOCUS-SHORTCUT] Window is in foreground - hiding");
        shell->hide(config::kMainWindowLabel);
        return;
    }
    log::console("[FOCUS-SHORTCUT] Window is in background - bringing to front");
    // Only on the way to the front: in the hiding branch the foreground window is the panel
    // itself, which is no target for a dictation.
    zielfenster::sichern(app);
    fenster::nach_vorn_holen(app, config::kMainWindowLabel);
    log::console("[FOCUS-SHORTCUT] Window brought to front");
}

void abbruchkuerzel(app::App& app, const std::string& text) {
    log::console("[CANCEL-SHORTCUT] " + text + " pressed");
    // Whether a recording runs is not checked here; the event goes out on each first press.
    if (hauptfenster(app)) app.events().emit_all("global-shortcut-cancel");
}

void bildschirmkuerzel(app::App& app) {
    log::console("[SCREENSHOT-SHORTCUT] Pressed (from settings)");
    // Queued as a command of its own, so the flow's waiting never holds up the key handling.
    app.dispatcher().invoke("start_screenshot_flow", json::object(), config::kMainWindowLabel,
                            [](app::CommandResult result) {
                                // Nobody waits for this result, so the log is the only place where
                                // a failure shows.
                                if (!result.ok) log::console_error("[SCREENSHOT] Failed: " + result.error);
                            });
}

void textkuerzel(app::App& app) {
    log::console("[TEXT-ANALYSE-SHORTCUT] Pressed (from settings)");
    textansicht_holen(app);
}

// Handlers that act on the first press only: the keyboard's auto-repeat of a held key
// arrives as further presses before the one release.
platform::ShortcutHandler beim_druecken(std::function<void()> tun) {
    // The flag lives behind a shared pointer because copies of the handler must share it and the
    // closure itself is constant. Press, press, release, press runs `tun` twice: exchange returns
    // the old value, so only the change from up to down counts.
    return [tun = std::move(tun), unten = std::make_shared<bool>(false)](KeyState zustand) {
        if (zustand == KeyState::Losgelassen) {
            *unten = false;
        } else if (!std::exchange(*unten, true)) {
            tun();
        }
    };
}

// Ties the name under which a failure is reported to the argument the combination is read from.
// The two differ only for the main shortcut.
struct Platz {
    const char* feld;
    const char* argument;
    const char* bezeichnung;  // in "[CMD] Registered … shortcut: "
};

// Claimed in this order, the main one first. The handler choice in registrieren ends in a plain
// else for the last entry, so a new entry needs a branch of its own there.
constexpr Platz kPlaetze[] = {
    {"globalShortcut", "shortcut", "main"},
    {"focusShortcut", "focusShortcut", "focus"},
    {"cancelShortcut", "cancelShortcut", "cancel"},
    {"screenshotShortcut", "screenshotShortcut", "screenshot"},
    {"textAnalyseShortcut", "textAnalyseShortcut", "text-analyse"},
};

// Runs on the main thread, where the facility lives.
CommandResult registrieren(app::App& app, const json& args) {
    // Held to the end of the function, so a caller must not hold this lock itself.
    auto state = app.state<KuerzelState>().lock();
    // Stored before anything can fail, so a later resume works with the newest request even if
    // this one does not get through.
    state->zuletzt = args;
    std::optional<std::string> ohne_facility;
    if (!state->facility) {
        auto made = platform::make_global_shortcuts();
        if (made) {
            state->facility = std::move(*made);
        } else {
            // Kept instead of returned: each combination that passes its own checks is then
            // reported with this reason, and the next call tries again to create the facility.
            ohne_facility = made.error();
        }
    }
    if (state->facility) {
        // The old combinations go first, or those no longer wanted would stay active beside the
        // new ones. If that fails, none of the new ones is registered.
        if (auto weg = state->facility->unregister_all(); !weg)
            return CommandResult::failure("Failed to unregister shortcuts: " + weg.error());
    }
    log::console("[CMD] Unregistered all shortcuts");

    // Only the exact word "halten" selects holding; a missing or different value means toggling.
    const auto modus = app::optional_string(args, "aufnahmeModus") == "halten" ? Modus::Halten : Modus::Umschalten;
    // A fresh memory for each registration, kept alive by the handler that shares it. Text and
    // mode are filled in before the handler exists.
    auto gedaechtnis = std::make_shared<Gedaechtnis>();
    gedaechtnis->text = args.at("shortcut").get<std::string>();
    gedaechtnis->modus = modus;

    json fehler = json::array();
    for (const auto& platz : kPlaetze) {
        const auto text = app::optional_string(args, platz.argument);
        const bool haupt = std::string_view(platz.feld) == "globalShortcut";
        // A blank optional slot means the shortcut is not wanted and is no failure. The main one
        // is never skipped; its text is certain to exist, because args.at above would have thrown
        // without it.
        if (!haupt && (!text || app::text::blank(*text))) continue;
        // A failure concerns its own slot only: the loop goes on, and the page learns field,
        // combination and reason for each.
        auto scheitern = [&](const std::string& grund) {
            fehler.push_back({{"feld", platz.feld}, {"kuerzel", *text}, {"grund", grund}});
        };
        auto kuerzel = platform::parse_shortcut(*text);
        if (!kuerzel) {
            scheitern(kuerzel.error());
            continue;
        }
        if (auto grund = ablehnungsgrund(*kuerzel)) {
            scheitern(*grund);
            continue;
        }
        platform::ShortcutHandler handler;
        const std::string feld = platz.feld;
        if (haupt) {
            handler = [&app, gedaechtnis](KeyState zustand) { hauptkuerzel(app, *gedaechtnis, zustand); };
        } else if (feld == "focusShortcut") {
            // The text is copied into the handler, since `text` ends with this pass of the loop
            // while the handler lives on.
            handler = beim_druecken([&app, t = *text] { fokuskuerzel(app, t); });
        } else if (feld == "cancelShortcut") {
            handler = beim_druecken([&app, t = *text] { abbruchkuerzel(app, t); });
        } else if (feld == "screenshotShortcut") {
            handler = beim_druecken([&app] { bildschirmkuerzel(app); });
        } else {
            handler = beim_druecken([&app] { textkuerzel(app); });
        }
        // Checked after the text, so a malformed or refused combination is reported with its own
        // reason even where the system offers no shortcuts. ohne_facility is set whenever the
        // facility is missing.
        if (!state->facility) {
            scheitern(*ohne_facility);
            continue;
        }
        if (auto ok = state->facility->register_shortcut(*kuerzel, std::move(handler)); !ok) {
            scheitern(ok.error());
            continue;
        }
        log::console(std::string("[CMD] Registered ") + platz.bezeichnung + " shortcut: " + *text);
    }
    for (const auto& f : fehler) {
        log::console("[KUERZEL] " + f["feld"].get<std::string>() + " (" + f["kuerzel"].get<std::string>() +
                     ") fehlgeschlagen: " + f["grund"].get<std::string>());
    }
    if (fehler.empty()) log::console("[CMD] alle Kuerzel registriert");
    // A shortcut field has the focus: its keys stay free for it. Registering still told which
    // combinations the system refuses; they are grabbed for good when the field lets go.
    if (!state->aussetzende.empty() && state->facility) {
        if (auto weg = state->facility->unregister_all(); !weg)
            log::console("[KUERZEL] nicht ausgesetzt: " + weg.error());
        else
            log::console("[KUERZEL] bleiben ausgesetzt, solange ein Kuerzelfeld den Fokus hat");
    }
    // Success even when single combinations failed: the array is the answer, and an empty one
    // means that all were accepted.
    return CommandResult::success(std::move(fehler));
}

// Main thread.
CommandResult aussetzen(app::App& app, const std::string& label) {
    auto state = app.state<KuerzelState>().lock();
    // Asked before the insert, after which the set is never empty. Only the first window has to
    // release the combinations.
    const bool schon = !state->aussetzende.empty();
    state->aussetzende.insert(label);
    // The label is recorded even without a facility, so a registration that creates one later
    // still finds the shortcuts suspended.
    if (schon || !state->facility) return CommandResult::success();
    // Kept suspended on failure too: resuming registers anew in any case.
    if (auto weg = state->facility->unregister_all(); !weg)
        return CommandResult::failure("Kuerzel nicht aussetzbar: " + weg.error());
    log::console("[KUERZEL] ausgesetzt fuer das Kuerzelfeld in " + label);
    return CommandResult::success();
}

// Main thread. Registers again what the last update_global_shortcut asked for, once no window
// holds the shortcuts suspended any more.
void fortsetzen(app::App& app, std::string_view label) {
    // With windows A and B both suspending, A's resume only removes its label; B's then empties
    // the set and registers again. The arguments are copied out because registrieren takes the
    // same lock, which must be free by then.
    std::optional<json> args;
    {
        auto state = app.state<KuerzelState>().lock();
        const auto eintrag = state->aussetzende.find(label);
        // A window that suspended nothing changes nothing, so the call may come for any window.
        if (eintrag == state->aussetzende.end()) return;
        state->aussetzende.erase(eintrag);
        if (!state->aussetzende.empty()) return;
        args = state->zuletzt;
    }
    log::console("[KUERZEL] fortgesetzt nach " + std::string(label));
    // Empty as long as no registration was ever asked for; then there is nothing to restore.
    if (args) registrieren(app, *args);
}

// The label is that of the calling window, so a window suspends and resumes only for itself.
CommandResult kuerzel_aussetzen(CommandContext& context, const json&) { return aussetzen(context.app, context.window); }

CommandResult kuerzel_fortsetzen(CommandContext& context, const json&) {
    fortsetzen(context.app, context.window);
    return CommandResult::success();
}

CommandResult update_global_shortcut(CommandContext& context, const json& args) {
    log::console("[CMD] update_global_shortcut: " + args.at("shortcut").get<std::string>());
    if (auto fokus = app::optional_string(args, "focusShortcut")) log::console("[CMD] focus_shortcut: " + *fokus);
    if (auto abbruch = app::optional_string(args, "cancelShortcut")) log::console("[CMD] cancel_shortcut: " + *abbruch);
    // The facility lives on the main thread.
    return context.app.runtime().wait_on_main([&] { return registrieren(context.app, args); });
}

}  // namespace

// Does for a window that is gone what it can no longer ask for by command; otherwise its label
// would keep the shortcuts released. Main thread, as for fortsetzen.
void fenster_weg(app::App& app, std::string_view label) { fortsetzen(app, label); }

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("update_global_shortcut", update_global_shortcut);
    dispatcher.set_handler("kuerzel_aussetzen", kuerzel_aussetzen);
    dispatcher.set_handler("kuerzel_fortsetzen", kuerzel_fortsetzen);
}

}  // namespace kuerzel
