#include "fenster/einstellungsfenster.hpp"

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster/fenster.hpp"

namespace einstellungsfenster {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

std::string als_option(const std::optional<std::string>& text) {
    return text ? "Some(\"" + *text + "\")" : std::string("None");
}

CommandResult open_settings_window(CommandContext& context, const json& args) {
    oeffnen(context.app, app::optional_string(args, "tab"));
    return CommandResult::success();
}

CommandResult close_settings_window(CommandContext& context, const json&) {
    log::console("[SETTINGS] close_settings_window called");
    auto* shell = context.app.shell();
    if (!shell || !shell->exists(kLabel)) return CommandResult::failure("Settings window not found");
    shell->close(kLabel);
    return CommandResult::success();
}

// Handed out once: the view's next start, not every later one, opens on the tab.
CommandResult get_pending_settings_tab(CommandContext& context, const json&) {
    auto pending = context.app.state<EinstellungsReiter>().lock();
    auto tab = std::exchange(pending->tab, std::nullopt);
    return CommandResult::success(tab ? json(*tab) : json(nullptr));
}

}  // namespace

platform::WindowConfig window_config(platform::Theme theme) {
    auto config = fenster::gewoehnliches_fenster(kLabel, "settings.html", "Einstellungen – WortFang", {860, 620},
                                                 {700, 500}, theme);
    config.maximised = true;
    return config;
}

void oeffnen(app::App& app, const std::optional<std::string>& tab) {
    log::console("[SETTINGS] open_settings_window called, tab=" + als_option(tab));
    const auto theme = fenster::aktuelles_theme(app);
    if (tab) app.state<EinstellungsReiter>().lock()->tab = *tab;
    auto* shell = app.shell();
    if (!shell) return;
    fenster::panel_zuruecktreten(app);
    if (!shell->exists(kLabel)) {
        // The "thread" of these lines is the main loop's next turn: windows are made there.
        log::console("[SETTINGS] spawning build thread...");
        log::console("[SETTINGS] [thread] creating NEW window with URL=settings.html");
        fenster::spaeter_bauen(app, fenster::als_begleitfenster(app, window_config(theme)), [&app](app::Result<app::Done> gebaut) {
            if (!gebaut) return log::console("[SETTINGS] [thread] BUILD FAILED: " + gebaut.error());
            log::console("[SETTINGS] [thread] window built OK, showing...");
            fenster::hochholen(*app.shell(), kLabel);
            log::console("[SETTINGS] [thread] window shown");
        });
        log::console("[SETTINGS] returned from command (thread running)");
        return;
    }
    log::console("[SETTINGS] existing window found, focusing...");
    if (tab) app.events().emit_all("navigate-tab", *tab);
    fenster::nach_vorn_holen(app, kLabel);
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("open_settings_window", open_settings_window);
    dispatcher.set_handler("close_settings_window", close_settings_window);
    dispatcher.set_handler("get_pending_settings_tab", get_pending_settings_tab);
}

}  // namespace einstellungsfenster
