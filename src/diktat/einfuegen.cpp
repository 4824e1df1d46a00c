#include "diktat/einfuegen.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "app/text.hpp"
#include "diktat/zielfenster.hpp"
#include "fenster/fenster.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/window_shell.hpp"

namespace einfuegen {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

namespace {

constexpr const char* kTarget = "wortfang::clipboard";
constexpr int kVersuche = 10;

void warten(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One attempt waits this long for the clipboard's owner to answer.
constexpr int kVersuchMs = 50;
constexpr int kPauseMs = 10;

// The longest the focus hand-back may take; how long a target may leave the clipboard unread
// after the keys (and between its requests) before it counts as not reading.
constexpr int kFokusMs = 400;
constexpr int kLesenMs = 300;

platform::clipboard::Reading lesen() {
    auto gelesen = platform::clipboard::read_text(kVersuche, kVersuchMs, kPauseMs);
    if (!gelesen.reached)
        log::warn(kTarget, "[CLIPBOARD] konnte nach " + std::to_string(kVersuche) + " Versuchen nicht geoeffnet werden");
    return gelesen;
}

// However late the target reads, the watch gives up 5 s after the keys.
constexpr int kNachlaufMs = 5000;

void anderweitig_belegt() { log::info(kTarget, "[CLIPBOARD] inzwischen anderweitig belegt, bleibt unveraendert"); }

// The saved text back through this process's own serving of the paste, from where the
// requests are answered on.
void ueber_die_ablage_zuruecklegen(platform::clipboard::PasteWatch& lesend, const Gesichert& gesichert) {
    if (gesichert.stand != Gesichert::Stand::Text) return;
    const bool ok = lesend.put_back(gesichert.text);
    if (!ok) anderweitig_belegt();
    log::info(kTarget, std::string("[CLIPBOARD] zurueckgelegt: ") + (ok ? "true" : "false"));
}

}  // namespace

std::string programmname(std::string_view name) {
    const auto trenner = name.find_last_of("\\/");
    if (trenner != std::string_view::npos) name = name.substr(trenner + 1);
    auto klein = app::text::lower(app::text::trimmed(name));
    if (klein.ends_with(".exe")) klein.resize(klein.size() - 4);
    return klein;
}

std::optional<std::string> sperrlisten_treffer(const std::optional<std::string>& sperrliste,
                                               const platform::WindowProgram& programm) {
    if (!sperrliste || app::text::trimmed(*sperrliste).empty()) return std::nullopt;
    std::vector<std::string> namen;
    if (programm.path) namen.push_back(programmname(*programm.path));
    for (const auto& klasse : programm.class_names) namen.push_back(programmname(klasse));
    std::erase(namen, std::string());
    if (namen.empty()) return std::nullopt;
    std::string_view rest = *sperrliste;
    while (true) {
        const auto komma = rest.find(',');
        const auto eintrag = app::text::trimmed(rest.substr(0, komma));
        if (!eintrag.empty() && std::ranges::find(namen, programmname(eintrag)) != namen.end())
            return std::string(eintrag);
        if (komma == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(komma + 1);
    }
}

void Nachlauf::starten(std::shared_ptr<platform::clipboard::PasteWatch> lesend, Gesichert gesichert,
                       app::EventBus& events, std::string fenster) {
    beenden();
    lesend_ = lesend;
    faden_ = std::thread([lesend = std::move(lesend), gesichert = std::move(gesichert), &events,
                          fenster = std::move(fenster)] {
        if (lesend->wait(kNachlaufMs) != platform::clipboard::PasteOutcome::Received) return;
        log::info(kTarget, "[CLIPBOARD] Ziel hat spaet gelesen");
        ueber_die_ablage_zuruecklegen(*lesend, gesichert);
        // The text is in after all: whoever said it waits on the clipboard takes that back.
        events.emit_to(fenster, "einfuegen-gelesen");
    });
}

void Nachlauf::beenden() {
    if (lesend_) lesend_->end();
    if (faden_.joinable()) faden_.join();
    lesend_.reset();
}

void nachlauf_beenden(app::App& app) { app.state<Nachlauf>().lock()->beenden(); }

namespace {

CommandResult zwischenablage_sichern(CommandContext& context, const json&) {
    // A new insertion begins: one still waiting for a late reader ends without touching anything.
    nachlauf_beenden(context.app);
    const auto gelesen = context.app.runtime().wait_on_main(lesen);
    Gesichert neu;
    if (gelesen.text) {
        neu.stand = Gesichert::Stand::Text;
        neu.text = *gelesen.text;
    } else {
        neu.stand = Gesichert::Stand::Leer;
    }
    log::info(kTarget, std::string("[CLIPBOARD] gesichert (") +
                           (neu.stand == Gesichert::Stand::Text ? "mit Inhalt" : "war leer") + ")");
    *context.app.state<Gesichert>().lock() = std::move(neu);
    return CommandResult::success();
}

// Puts the saved text back, but only over the text this insertion put there (taken when it
// began): when something else has been copied since, that stays. No text and an empty text
// count as the same. Where this process serves the pasted text itself, it serves the saved
// text from then on, so nothing copied meanwhile is overwritten.
void zuruecklegen(app::App& app, const platform::clipboard::Reading& eingefuegt,
                  platform::clipboard::PasteWatch* lesend) {
    Gesichert gesichert = std::exchange(*app.state<Gesichert>().lock(), Gesichert{});
    if (lesend) return ueber_die_ablage_zuruecklegen(*lesend, gesichert);
    if (gesichert.stand != Gesichert::Stand::Text) return;
    const bool ok = app.runtime().wait_on_main([&] {
        if (!eingefuegt.reached) {
            log::info(kTarget, "[CLIPBOARD] eingefuegter Text unbekannt, bleibt unveraendert");
            return false;
        }
        const auto jetzt = lesen();
        if (!jetzt.reached) return false;
        if (jetzt.text.value_or("") != eingefuegt.text.value_or("")) {
            anderweitig_belegt();
            return false;
        }
        return platform::clipboard::write_text(gesichert.text);
    });
    log::info(kTarget, std::string("[CLIPBOARD] zurueckgelegt: ") + (ok ? "true" : "false"));
}

// Ctrl+V with a typist's pauses. False when any key could not be typed; a Ctrl that went
// down is let go again in any case, so no key stays held.
bool strg_v_tippen() {
    const int pause = platform::key_pause_ms();
    if (!platform::send_key(platform::Key::Control, true)) return false;
    warten(pause);
    bool ok = platform::send_key(platform::Key::V, true);
    if (ok) {
        warten(pause);
        ok = platform::send_key(platform::Key::V, false);
    }
    warten(pause);
    return platform::send_key(platform::Key::Control, false) && ok;
}

// The window the keys go to: the saved one once the window manager has handed it the focus,
// else the one that comes to the front once the calling window is gone.
platform::WindowHandle zielfenster(app::App& app) {
    if (const auto gespeichert = zielfenster::zurueckgeben(app)) {
        // Nothing is typed before the window manager has handed over the focus: as soon as it
        // says so, or after the time it needs where it cannot tell.
        platform::wait_until_active(*gespeichert, kFokusMs);
        const auto vorn = platform::foreground_window();
        return vorn != 0 ? vorn : *gespeichert;
    }
    return platform::wait_for_active(
        [&](platform::WindowHandle vorn) { return vorn != 0 && !fenster::eigenes_fenster(app, vorn); }, kFokusMs);
}

CommandResult text_einfuegen(CommandContext& context, const json& args) {
    auto& app = context.app;
    const bool wiederherstellen = app::optional_bool(args, "wiederherstellen").value_or(false);
    const bool verstecken = app::optional_bool(args, "verstecken").value_or(true);
    const auto sperrliste = app::optional_string(args, "sperrliste");

    log::console("[CMD] text_einfuegen - starting");
    // This insertion takes the clipboard over from one still waiting for a late reader.
    nachlauf_beenden(app);
    // What this insertion pastes: served to the target, and the restore later only replaces that.
    const auto eingefuegt = app.runtime().wait_on_main(lesen);

    // The calling window goes first: while it is in front, the keys would land in it. A window
    // that cannot be hidden is reported once the text is in.
    bool versteckt = false;
    std::optional<std::string> versteckfehler;
    if (verstecken) {
        log::console("[CMD] Hiding window");
        versteckfehler = app.runtime().wait_on_main([&]() -> std::optional<std::string> {
            auto* shell = app.shell();
            if (!shell) return std::nullopt;  // the headless driver has no windows to hide
            if (!shell->exists(context.window)) return "Fenster " + context.window + " gibt es nicht";
            shell->hide(context.window);
            versteckt = true;
            return std::nullopt;
        });
    }
    // Nothing typed: the text stays on the clipboard to paste by hand, and the calling window
    // comes back to say so.
    auto nicht_eingefuegt = [&](json gesperrt_durch) {
        if (versteckt) {
            app.runtime().wait_on_main([&] {
                if (auto* shell = app.shell(); shell && shell->exists(context.window)) shell->show(context.window);
            });
        }
        return CommandResult::success(
            {{"eingefuegt", false}, {"gesperrtDurch", std::move(gesperrt_durch)}, {"gelesen", false}});
    };

    const auto ziel = zielfenster(app);
    if (fenster::eigenes_fenster(app, ziel)) {
        log::warn(kTarget, "[CMD] Eigenes Fenster vorn, Text bleibt in der Zwischenablage");
        return nicht_eingefuegt(nullptr);
    }

    if (sperrliste && !app::text::trimmed(*sperrliste).empty()) {
        const auto programm = platform::window_program(ziel);
        if (auto eintrag = sperrlisten_treffer(sperrliste, programm)) {
            const auto wer = programm.path       ? *programm.path
                             : programm.class_names.empty() ? std::string("?")
                                                            : "WM_CLASS " + programm.class_names.back();
            log::info(kTarget, "[SPERRLISTE] " + wer + " gesperrt durch '" + *eintrag + "'");
            return nicht_eingefuegt(*eintrag);
        }
    }

    std::shared_ptr<platform::clipboard::PasteWatch> lesend;
    if (eingefuegt.text) lesend = platform::clipboard::watch_paste(*eingefuegt.text, ziel);

    log::console("[CMD] Simulating Ctrl+V");
    if (!strg_v_tippen()) {
        log::warn(kTarget, "[CMD] Strg+V konnte nicht getippt werden, Text bleibt in der Zwischenablage");
        return nicht_eingefuegt(nullptr);
    }
    // The old text may come back only once the target has read the new one.
    using platform::clipboard::PasteOutcome;
    const auto ausgang = lesend ? lesend->wait(kLesenMs) : (warten(kLesenMs), PasteOutcome::Received);
    // Only a target seen not to read counts as not read; where the desktop cannot tell, it did.
    const bool gelesen = ausgang != PasteOutcome::NotRead;
    if (!gelesen) {
        // Putting the old text back now would lose the dictation: the user pastes it by hand.
        // A target that still reads within 5 s of the keys gets it, and the old text comes back.
        log::info(kTarget, "[CLIPBOARD] Ziel hat nicht gelesen, Text bleibt in der Zwischenablage");
        Gesichert zurueck;
        if (wiederherstellen) zurueck = std::exchange(*app.state<Gesichert>().lock(), Gesichert{});
        app.state<Nachlauf>().lock()->starten(lesend, std::move(zurueck), app.events(), context.window);
    } else if (wiederherstellen) {
        zuruecklegen(app, eingefuegt, lesend.get());
    }

    if (versteckfehler) return CommandResult::failure("Failed to hide: " + *versteckfehler);
    log::console("[CMD] Einfuegen fertig");
    return CommandResult::success({{"eingefuegt", true}, {"gesperrtDurch", nullptr}, {"gelesen", gelesen}});
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("zwischenablage_sichern", zwischenablage_sichern);
    dispatcher.set_handler("text_einfuegen", text_einfuegen);
}

}  // namespace einfuegen
