#include "fenster/schwebeknopf.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "app/config.hpp"
#include "app/log.hpp"
#include "diktat/kuerzel.hpp"
#include "fenster/fenster.hpp"

namespace schwebeknopf {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

namespace {

constexpr const char* kTarget = "wortfang::schwebeknopf";
constexpr int kGroesse = 52;       // logical pixels, square
constexpr int kEckabstand = 28;    // physical pixels from the bottom edge
// The docked panel as the main view places it (the main window's size, the margin in from the
// work area's lower right corner). The button's own place keeps clear of it.
constexpr int kPanelBreite = config::kMainWindowWidth;
constexpr int kPanelHoehe = config::kMainWindowHeight;
constexpr int kPanelRand = config::kPanelMargin;
constexpr int kPanelAbstand = 16;  // logical pixels between the button and the panel

std::optional<int> koordinate(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) return std::nullopt;
    return it->get<int>();
}

// The shell when the button's window exists; null otherwise. Main thread.
platform::WindowShell* knopf(app::App& app) {
    auto* shell = app.shell();
    return shell && shell->exists(kLabel) ? shell : nullptr;
}

CommandResult zeigen(CommandContext& context, const json& args) {
    const auto x = koordinate(args, "x");
    const auto y = koordinate(args, "y");
    auto& app = context.app;
    return app.runtime().wait_on_main([&] {
        auto* shell = knopf(app);
        if (!shell) return CommandResult::success();
        // Without a monitor the button stays where it was.
        if (const auto monitor = shell->primary_monitor()) shell->move(kLabel, platz(*monitor, x, y));
        // Not focused on map and refusing the focus: set on the window when it was made, and
        // sent again by the toolkit with every map.
        shell->show(kLabel);
        return CommandResult::success();
    });
}

CommandResult verstecken(CommandContext& context, const json&) {
    auto& app = context.app;
    app.runtime().wait_on_main([&] {
        if (auto* shell = knopf(app)) shell->hide(kLabel);
    });
    return CommandResult::success();
}

CommandResult zustand(CommandContext& context, const json& args) {
    context.app.events().emit_to(kLabel, "knopf-zustand", json{{"nimmtAuf", args.at("nimmtAuf").get<bool>()}});
    return CommandResult::success();
}

CommandResult geklickt(CommandContext& context, const json&) {
    auto& app = context.app;
    auto* shell = app.shell();
    if (!shell || !shell->exists(config::kMainWindowLabel)) return CommandResult::success();
    const auto lage = kuerzel::lage(app);
    const auto entscheidung = kuerzel::beim_druecken(lage.aufnahme_laeuft, lage.diktiermodus);
    log::info(kTarget, "[KNOPF] geklickt -> " + std::string(kuerzel::name(entscheidung)));
    // The button never took the focus: the foreground window is the one the user writes in.
    kuerzel::handeln(app, entscheidung, kuerzel::Hervorholen::Zeigen);
    return CommandResult::success();
}

CommandResult abgelegt(CommandContext& context, const json& args) {
    context.app.events().emit_to(config::kMainWindowLabel, "knopf-verschoben",
                                 json{{"x", args.at("x").get<int>()}, {"y", args.at("y").get<int>()}});
    return CommandResult::success();
}

CommandResult position(CommandContext& context, const json&) {
    auto& app = context.app;
    return app.runtime().wait_on_main([&] {
        auto* shell = knopf(app);
        if (!shell) return CommandResult::failure("Knopf gibt es nicht");
        const auto ort = shell->outer_position(kLabel);
        if (!ort) return CommandResult::failure("Position nicht lesbar: Fenster ohne Platz");
        return CommandResult::success(json{{"x", ort->x}, {"y", ort->y}});
    });
}

}  // namespace

platform::WindowConfig fenster_config() {
    // Lives as long as the program; a close request only hides it.
    return fenster::schwebendes_fenster(std::string(kLabel), "schwebeknopf.html", "WortFang – Knopf", {kGroesse, kGroesse});
}

platform::Point platz(const platform::Monitor& monitor, std::optional<int> x, std::optional<int> y) {
    const int groesse = static_cast<int>(std::trunc(kGroesse * monitor.scale_factor));
    const int links = monitor.position.x, oben = monitor.position.y;
    const int rechts = links + monitor.size.width - groesse;
    const int unten = oben + monitor.size.height - groesse;
    if (x && y) {
        // Lower bound first: a monitor smaller than the button keeps it at its top-left corner.
        return {std::max(links, std::min(*x, rechts)), std::max(oben, std::min(*y, unten))};
    }
    // Beside the docked panel at the bottom, off the task bar: never over its buttons, however
    // tall the panel grows. Where the screen is too narrow for that, at the right edge above
    // the panel's greatest height.
    const bool arbeit_bekannt = monitor.work_size.width > 0 && monitor.work_size.height > 0;
    const platform::Point arbeit = arbeit_bekannt ? monitor.work_position : monitor.position;
    const platform::Size flaeche = arbeit_bekannt ? monitor.work_size : monitor.size;
    const auto physisch = [&](int logisch) { return static_cast<int>(std::trunc(logisch * monitor.scale_factor)); };
    const int arbeit_rechts = arbeit.x + flaeche.width;
    const int arbeit_unten = arbeit.y + flaeche.height;
    const int neben_panel = arbeit_rechts - physisch(kPanelRand + kPanelBreite + kPanelAbstand) - groesse;
    if (neben_panel >= links) return {neben_panel, std::max(oben, arbeit_unten - groesse - kEckabstand)};
    const int ueber_panel = arbeit_unten - physisch(kPanelRand + kPanelHoehe + kPanelAbstand) - groesse;
    return {std::max(links, arbeit_rechts - groesse - kEckabstand), std::max(oben, ueber_panel)};
}

void erzeugen(app::App& app) {
    auto* shell = app.shell();
    if (!shell) {
        log::warn(kTarget, "[KNOPF] nicht erzeugbar: kein Fenstersystem");
        return;
    }
    if (shell->exists(kLabel)) return;
    if (auto erzeugt = shell->create(fenster_config()); !erzeugt) {
        log::warn(kTarget, "[KNOPF] nicht erzeugbar: " + erzeugt.error());
        return;
    }
    log::info(kTarget, "[KNOPF] Schwebeknopf bereit");
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("schwebeknopf_zeigen", zeigen);
    dispatcher.set_handler("schwebeknopf_verstecken", verstecken);
    dispatcher.set_handler("schwebeknopf_zustand", zustand);
    dispatcher.set_handler("schwebeknopf_geklickt", geklickt);
    dispatcher.set_handler("schwebeknopf_abgelegt", abgelegt);
    dispatcher.set_handler("schwebeknopf_position", position);
}

}  // namespace schwebeknopf
