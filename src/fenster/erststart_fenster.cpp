#include "fenster/erststart_fenster.hpp"

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster/fenster.hpp"

namespace erststart_fenster {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

constexpr fenster::Faellig kFaellig = &fenster::FensterState::erststart_faellig;

// Closed by the user before the set-up was finished: the flag must not keep the way back into
// the program pointing at a window that is gone. The set-up stays open; nothing else changes.
void geschlossen(app::App& app) {
    if (fenster::loesen(app, kFaellig)) log::console("[ERSTSTART] Fenster geschlossen, Einrichtung offen");
}

CommandResult erststart_oeffnen(CommandContext& context, const json& args) {
    auto& app = context.app;
    const bool nachholen = app::optional_bool(args, "nachholen").value_or(false);
    auto config = window_config(nachholen, fenster::aktuelles_theme(app));
    config.on_destroyed = app.while_alive(geschlossen);
    fenster::begleitfenster_oeffnen(app, std::move(config), kFaellig, !nachholen, "[ERSTSTART]");
    return CommandResult::success();
}

CommandResult erststart_fertig(CommandContext& context, const json&) {
    fenster::begleitfenster_schliessen(context.app, kLabel, kFaellig);
    log::console("[ERSTSTART] Einrichtung abgeschlossen");
    return CommandResult::success();
}

}  // namespace

platform::WindowConfig window_config(bool nachholen, platform::Theme theme) {
    return fenster::gewoehnliches_fenster(kLabel, nachholen ? "erststart.html?nachholen=1" : "erststart.html",
                                          nachholen ? "WortFang – Konto" : "WortFang einrichten", {860, 620},
                                          {700, 520}, theme);
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("erststart_oeffnen", erststart_oeffnen);
    dispatcher.set_handler("erststart_fertig", erststart_fertig);
}

}  // namespace erststart_fenster
