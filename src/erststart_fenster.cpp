#include "erststart_fenster.hpp"

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster.hpp"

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
    auto* shell = app.shell();
    if (!shell) return CommandResult::success();
    if (shell->exists(kLabel)) {
        shell->show(kLabel);
        shell->focus(kLabel);
        return CommandResult::success();
    }
    const auto angabe = args.find("nachholen");
    const bool nachholen = angabe != args.end() && angabe->is_boolean() && angabe->get<bool>();
    if (!nachholen) fenster::setzen(app, kFaellig);
    auto config = window_config(nachholen, fenster::aktuelles_theme(app));
    config.on_destroyed = fenster::solange_kern_lebt(app, geschlossen);
    fenster::spaeter_bauen(app, std::move(config), [&app](app::Result<bool> gebaut) {
        if (!gebaut) {
            log::console_error("[ERSTSTART] Fenster nicht baubar: " + gebaut.error());
            fenster::loesen(app, kFaellig);
            return;
        }
        app.shell()->show(kLabel);
        app.shell()->focus(kLabel);
        log::console("[ERSTSTART] Fenster steht");
    });
    return CommandResult::success();
}

CommandResult erststart_fertig(CommandContext& context, const json&) {
    auto& app = context.app;
    fenster::loesen(app, kFaellig);
    fenster::einrichtung_vorbei_melden(app);
    if (auto* shell = app.shell(); shell && shell->exists(kLabel)) shell->close(kLabel);
    log::console("[ERSTSTART] Einrichtung abgeschlossen");
    return CommandResult::success();
}

}  // namespace

platform::WindowConfig window_config(bool nachholen, platform::Theme theme) {
    platform::WindowConfig config;
    config.label = kLabel;
    config.page = nachholen ? "erststart.html?nachholen=1" : "erststart.html";
    config.title = nachholen ? "WortFang – Konto" : "WortFang einrichten";
    config.width = 860;
    config.height = 620;
    config.min_width = 700;
    config.min_height = 520;
    config.centred = true;
    config.theme = theme;
    return config;
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("erststart_oeffnen", erststart_oeffnen);
    dispatcher.set_handler("erststart_fertig", erststart_fertig);
}

}  // namespace erststart_fenster
