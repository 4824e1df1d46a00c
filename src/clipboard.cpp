#include "clipboard.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "kuerzel.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/window_shell.hpp"

namespace clipboard {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

namespace {

constexpr const char* kTarget = "wortfang::clipboard";
constexpr int kVersuche = 10;

std::string_view getrimmt(std::string_view text) {
    const auto anfang = text.find_first_not_of(" \t\r\n\v\f");
    if (anfang == std::string_view::npos) return {};
    return text.substr(anfang, text.find_last_not_of(" \t\r\n\v\f") - anfang + 1);
}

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

}  // namespace

std::string programmname(std::string_view name) {
    const auto trenner = name.find_last_of("\\/");
    if (trenner != std::string_view::npos) name = name.substr(trenner + 1);
    std::string klein(getrimmt(name));
    std::transform(klein.begin(), klein.end(), klein.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (klein.ends_with(".exe")) klein.resize(klein.size() - 4);
    return klein;
}

std::optional<std::string> sperrlisten_treffer(const std::optional<std::string>& sperrliste,
                                               const platform::WindowProgram& programm) {
    if (!sperrliste || getrimmt(*sperrliste).empty()) return std::nullopt;
    std::vector<std::string> namen;
    if (programm.path) namen.push_back(programmname(*programm.path));
    for (const auto& klasse : programm.class_names) namen.push_back(programmname(klasse));
    std::erase(namen, std::string());
    if (namen.empty()) return std::nullopt;
    std::string_view rest = *sperrliste;
    while (true) {
        const auto komma = rest.find(',');
        const auto eintrag = getrimmt(rest.substr(0, komma));
        if (!eintrag.empty() && std::ranges::find(namen, programmname(eintrag)) != namen.end())
            return std::string(eintrag);
        if (komma == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(komma + 1);
    }
}

namespace {

CommandResult zwischenablage_sichern(CommandContext& context, const json&) {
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

void anderweitig_belegt() { log::info(kTarget, "[CLIPBOARD] inzwischen anderweitig belegt, bleibt unveraendert"); }

// Puts the saved text back, but only over the text this insertion put there (taken when it
// began): when something else has been copied since, that stays. No text and an empty text
// count as the same. Where this process serves the pasted text itself, it serves the saved
// text from then on, so nothing copied meanwhile is overwritten.
void zuruecklegen(app::App& app, const platform::clipboard::Reading& eingefuegt,
                  platform::clipboard::PasteWatch* lesend) {
    Gesichert gesichert = std::exchange(*app.state<Gesichert>().lock(), Gesichert{});
    if (gesichert.stand != Gesichert::Stand::Text) return;
    bool ok = false;
    if (lesend) {
        ok = lesend->put_back(gesichert.text);
        if (!ok) anderweitig_belegt();
    } else {
        ok = app.runtime().wait_on_main([&] {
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
    }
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

CommandResult text_einfuegen(CommandContext& context, const json& args) {
    auto& app = context.app;
    const bool wiederherstellen = args.contains("wiederherstellen") && args["wiederherstellen"].is_boolean() &&
                                  args["wiederherstellen"].get<bool>();
    const bool verstecken =
        !(args.contains("verstecken") && args["verstecken"].is_boolean() && !args["verstecken"].get<bool>());
    const auto sperrliste = app::optional_string(args, "sperrliste");

    log::console("[CMD] text_einfuegen - starting");
    // What this insertion pastes: served to the target, and the restore later only replaces that.
    const auto eingefuegt = app.runtime().wait_on_main(lesen);
    const auto gespeichert = kuerzel::vordergrund_zurueckgeben(app);
    // Nothing is typed before the window manager has handed over the focus: as soon as it says
    // so, or after the time it needs where it cannot tell.
    platform::wait_until_active(gespeichert.value_or(0), kFokusMs);

    if (sperrliste && !getrimmt(*sperrliste).empty()) {
        const auto programm = platform::window_program(platform::foreground_window());
        if (auto eintrag = sperrlisten_treffer(sperrliste, programm)) {
            const auto wer = programm.path       ? *programm.path
                             : programm.class_names.empty() ? std::string("?")
                                                            : "WM_CLASS " + programm.class_names.back();
            log::info(kTarget, "[SPERRLISTE] " + wer + " gesperrt durch '" + *eintrag + "'");
            return CommandResult::success({{"eingefuegt", false}, {"gesperrtDurch", *eintrag}});
        }
    }

    // The keys go to the window named active, else to the one handed back.
    auto ziel = platform::foreground_window();
    if (ziel == 0) ziel = gespeichert.value_or(0);
    auto lesend = eingefuegt.text ? platform::clipboard::watch_paste(*eingefuegt.text, ziel) : nullptr;

    log::console("[CMD] Simulating Ctrl+V");
    if (!strg_v_tippen()) {
        // Nothing was pasted: the text stays on the clipboard for the user to paste by hand.
        log::warn(kTarget, "[CMD] Strg+V konnte nicht getippt werden, Text bleibt in der Zwischenablage");
        return CommandResult::success({{"eingefuegt", false}, {"gesperrtDurch", nullptr}});
    }
    // The old text may come back only once the target has read the new one.
    const auto gelesen = lesend ? lesend->wait(kLesenMs) : (warten(kLesenMs), platform::clipboard::PasteOutcome::Received);
    if (gelesen == platform::clipboard::PasteOutcome::NotRead) {
        // Putting the old text back now would lose the dictation: the user pastes it by hand.
        log::info(kTarget, "[CLIPBOARD] Ziel hat nicht gelesen, Text bleibt in der Zwischenablage");
    } else if (wiederherstellen) {
        zuruecklegen(app, eingefuegt, lesend.get());
    }

    if (verstecken) {
        log::console("[CMD] Hiding window");
        auto fehler = app.runtime().wait_on_main([&]() -> std::optional<std::string> {
            auto* shell = app.shell();
            if (!shell) return std::nullopt;  // the headless driver has no windows to hide
            if (!shell->exists(context.window)) return "Fenster " + context.window + " gibt es nicht";
            shell->hide(context.window);
            return std::nullopt;
        });
        if (fehler) return CommandResult::failure("Failed to hide: " + *fehler);
    }
    log::console("[CMD] Einfuegen fertig");
    return CommandResult::success({{"eingefuegt", true}, {"gesperrtDurch", nullptr}});
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("zwischenablage_sichern", zwischenablage_sichern);
    dispatcher.set_handler("text_einfuegen", text_einfuegen);
}

}  // namespace clipboard
