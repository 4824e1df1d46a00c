#include "fenster/einfuehrung_fenster.hpp"

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster/fenster.hpp"

namespace einfuehrung_fenster {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

constexpr fenster::Faellig kFaellig = &fenster::FensterState::einfuehrung_faellig;

// Closed by the user while due: the main view comes up as after a finished introduction.
void geschlossen(app::App& app) {
    if (!fenster::loesen(app, kFaellig)) return;
    log::console("[EINFUEHRUNG] Fenster geschlossen — Panel kommt hoch");
    fenster::einrichtung_vorbei_melden(app);
}

CommandResult einfuehrung_oeffnen(CommandContext& context, const json&) {
    auto& app = context.app;
    auto config = window_config(fenster::aktuelles_theme(app));
    config.on_destroyed = app.while_alive(geschlossen);
    // Without the window the main view comes up as after a finished introduction.
    fenster::begleitfenster_oeffnen(app, std::move(config), kFaellig, true, "[EINFUEHRUNG]",
                                    fenster::einrichtung_vorbei_melden);
    return CommandResult::success();
}

CommandResult einfuehrung_fertig(CommandContext& context, const json&) {
    fenster::begleitfenster_schliessen(context.app, kLabel, kFaellig);
    log::console("[EINFUEHRUNG] abgeschlossen");
    return CommandResult::success();
}

}  // namespace

platform::WindowConfig window_config(platform::Theme theme) {
    return fenster::gewoehnliches_fenster(kLabel, "einfuehrung.html", "WortFang einrichten", {780, 600}, {660, 520},
                                          theme);
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("einfuehrung_oeffnen", einfuehrung_oeffnen);
    dispatcher.set_handler("einfuehrung_fertig", einfuehrung_fertig);
}

}  // namespace einfuehrung_fenster
