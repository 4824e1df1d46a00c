#include "fenster/aufnahmeanzeige.hpp"

#include <exception>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster/fenster.hpp"

namespace aufnahmeanzeige {

namespace {

namespace log = app::log;
using app::CommandContext;
using app::CommandResult;
using app::json;

constexpr const char* kTarget = "wortfang::aufnahmeanzeige";

// Physical pixels are whole: scaled lengths are cut, never rounded.
int skaliert(int logisch, double faktor) { return static_cast<int>(logisch * faktor); }

// Main thread. Sizes the window, then moves it into place; without a primary monitor it
// keeps its place.
void einrichten(platform::WindowShell& shell, std::string_view position, platform::Size groesse) {
    shell.resize(kLabel, groesse);
    if (auto monitor = shell.primary_monitor()) shell.move(kLabel, platz(*monitor, position, groesse));
}

// Main thread. The toolkit may map a window that was moved while hidden at its old place,
// so the place is given once more when it is shown.
void zeigen_an_seinem_platz(platform::WindowShell& shell, std::string_view position, platform::Size groesse) {
    shell.show(kLabel);
    if (auto monitor = shell.primary_monitor()) shell.move(kLabel, platz(*monitor, position, groesse));
}

// Runs the window work on the main thread when the window exists. The only way it fails is
// the program ending before the main thread got to it.
CommandResult am_fenster(app::App& app, const std::function<void(platform::WindowShell&)>& arbeit) {
    try {
        app.runtime().wait_on_main([&] {
            auto* shell = app.shell();
            if (shell && shell->exists(kLabel)) arbeit(*shell);
        });
    } catch (const std::exception& e) {
        return CommandResult::failure(std::string("Aufnahmeanzeige nicht anzeigbar: ") + e.what());
    }
    return CommandResult::success();
}

CommandResult zeigen(CommandContext& context, const json& args) {
    const auto position = app::optional_string(args, "position").value_or("oben");
    if (position == "aus") return CommandResult::success();
    const auto groesse = app::optional_string(args, "groesse").value_or("normal");
    const auto stil = app::optional_string(args, "stil").value_or("voll");
    auto& events = context.app.events();
    return am_fenster(context.app, [&](platform::WindowShell& shell) {
        const auto masse = fenstergroesse(groesse, false);
        einrichten(shell, position, masse);
        // The names go on as given: the page falls back on its own, so an unknown one still shows.
        events.emit_to(kLabel, "anzeige-aussehen", json{{"groesse", groesse}, {"stil", stil}});
        events.emit_to(kLabel, "aufnahme-start");
        zeigen_an_seinem_platz(shell, position, masse);
    });
}

CommandResult arbeit(CommandContext& context, const json&) {
    context.app.events().emit_to(kLabel, "anzeige-arbeit");
    return CommandResult::success();
}

CommandResult ergebnis(CommandContext& context, const json& args) {
    const auto position = app::optional_string(args, "position").value_or("oben");
    if (position == "aus") return CommandResult::success();
    const auto groesse = app::optional_string(args, "groesse");
    const auto text = args.at("text").get<std::string>();
    // The text did not land: the page shows it waiting on the clipboard instead of the check mark.
    const bool zwischenablage = app::optional_bool(args, "zwischenablage").value_or(false);
    auto& events = context.app.events();
    return am_fenster(context.app, [&](platform::WindowShell& shell) {
        const auto masse = fenstergroesse(groesse, true);
        einrichten(shell, position, masse);
        json inhalt{{"text", text}};
        if (zwischenablage) inhalt["zwischenablage"] = true;
        events.emit_to(kLabel, "anzeige-ergebnis", inhalt);
        zeigen_an_seinem_platz(shell, position, masse);
    });
}

CommandResult verstecken(CommandContext& context, const json&) {
    context.app.runtime().wait_on_main([&] {
        if (auto* shell = context.app.shell()) shell->hide(kLabel);
    });
    // Sent even where nothing was shown ("aus"): the page's count must stop either way.
    context.app.events().emit_to(kLabel, "aufnahme-stop");
    return CommandResult::success();
}

}  // namespace

platform::WindowConfig fenster_konfiguration() {
    auto config = fenster::schwebendes_fenster(kLabel, "aufnahmeanzeige.html", "WortFang – Aufnahme", {210, 44});
    // Resizable by the program only: no user can reach a window that the window manager never
    // frames and that lets every click through. A toolkit window of fixed size would keep the
    // page's last size as its least and never shrink from the result back to the pill.
    config.resizable = true;
    config.click_through = true;
    return config;
}

platform::Size fenstergroesse(std::optional<std::string_view> groesse, bool ergebnis) {
    if (groesse == "mini") return ergebnis ? platform::Size{220, 40} : platform::Size{96, 30};
    if (groesse == "kompakt") return ergebnis ? platform::Size{300, 76} : platform::Size{150, 36};
    return ergebnis ? platform::Size{360, 92} : platform::Size{210, 44};
}

platform::Point platz(const platform::Monitor& monitor, std::string_view position, platform::Size logisch) {
    const double s = monitor.scale_factor;
    // Integer division truncates towards zero, also when the window is wider than the monitor.
    const int x = monitor.position.x + (monitor.size.width - skaliert(logisch.width, s)) / 2;
    const int rand = skaliert(8, s);
    const int y = position == "unten"
                      ? monitor.position.y + monitor.size.height - rand - skaliert(logisch.height, s)
                      : monitor.position.y + rand;
    return {x, y};
}

void erzeugen(app::App& app) {
    auto* shell = app.shell();
    if (!shell) {
        log::warn(kTarget, "[ANZEIGE] nicht erzeugbar: keine Fensteroberflaeche");
        return;
    }
    if (shell->exists(kLabel)) return;
    if (auto erzeugt = shell->create(fenster_konfiguration()); !erzeugt) {
        log::warn(kTarget, "[ANZEIGE] nicht erzeugbar: " + erzeugt.error());
        return;
    }
    einrichten(*shell, "oben", fenstergroesse("normal", false));
    log::info(kTarget, "[ANZEIGE] Aufnahmeanzeige bereit");
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("aufnahmeanzeige_zeigen", zeigen);
    dispatcher.set_handler("aufnahmeanzeige_arbeit", arbeit);
    dispatcher.set_handler("aufnahmeanzeige_ergebnis", ergebnis);
    dispatcher.set_handler("aufnahmeanzeige_verstecken", verstecken);
}

}  // namespace aufnahmeanzeige
