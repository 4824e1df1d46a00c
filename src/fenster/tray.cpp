/*
 * Puts the program's icon into the tray and turns clicks on it into actions. A chosen menu item
 * arrives by its id in menue_gewaehlt, which either queues a dispatcher command, as for the
 * settings tabs and the screenshot, or calls other modules directly. The icon lives in TrayState:
 * erstellen stores it there, and symbol_setzen, also reached through the set_tray_icon command,
 * changes it from then on. Until erstellen has succeeded, such a change has no effect.
 */
#include "fenster/tray.hpp"

#include <string>

#include "app/app.hpp"
#include "app/log.hpp"
#include "diktat/kuerzel.hpp"
#include "fenster/fenster.hpp"
#include "platform/window_shell.hpp"

namespace tray {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

const std::vector<platform::TrayMenuItem>& menue() {
    static const std::vector<platform::TrayMenuItem> items{
        {"settings_general", "⚙  Einstellungen"},
        {"settings_hotkeys", "⌨  Hotkeys"},
        {"settings_voicecommands", "🎙  Voice Commands"},
        {"", ""},
        {"settings_statistics", "📊  Statistiken"},
        {"settings_history", "🕐  Historie"},
        {"screenshot", "📷  Screenshot analysieren"},
        {"text_analyse", "✏️  Text analysieren"},
        {"", ""},
        {"show", "Fenster anzeigen"},
        {"", ""},
        {"quit", "Beenden"},
    };
    return items;
}

namespace {

struct Reiter {
    std::string_view id;
    const char* tab;
};

// An id here must match its entry in menue() letter for letter; tab is the text
// open_settings_window receives. Choosing settings_hotkeys thus queues that command with tab set
// to "hotkeys".
constexpr Reiter kReiter[] = {
    {"settings_general", "settings"},     {"settings_hotkeys", "hotkeys"}, {"settings_voicecommands", "voicecommands"},
    {"settings_statistics", "statistics"}, {"settings_history", "history"},
};

// Menu items act through the same commands the views call, queued behind the click.
void befehl(app::App& app, const char* name, json args, std::string fehler_vorsatz) {
    // The callback owns the prefix, because the result may come after this function has returned.
    app.dispatcher().invoke(name, std::move(args), "", [fehler_vorsatz = std::move(fehler_vorsatz)](CommandResult r) {
        if (!r.ok) log::console_error(fehler_vorsatz + r.error);
    });
}

}  // namespace

void menue_gewaehlt(app::App& app, std::string_view id) {
    log::console("[TRAY] Menue: " + std::string(id));
    for (const auto& reiter : kReiter) {
        if (reiter.id == id) {
            befehl(app, "open_settings_window", {{"tab", reiter.tab}}, "[TRAY] Einstellungen nicht geoeffnet: ");
            return;
        }
    }
    if (id == "screenshot") {
        // The flow is a command of its own: its waiting never holds up the menu.
        befehl(app, "start_screenshot_flow", json::object(), "[SCREENSHOT] Failed to start flow: ");
    } else if (id == "text_analyse") {
        kuerzel::textansicht_holen(app);
    } else if (id == "show") {
        fenster::hauptfenster_holen(app);
    } else if (id == "quit") {
        // The event loop stops; run() then takes the one safe way out.
        if (auto* shell = app.shell()) shell->quit(0);
    }
}

void symbol_setzen(app::App& app, bool aufnahme) {
    auto state = app.state<TrayState>().lock();
    // Without an icon the request is dropped quietly, and set_tray_icon still reports success.
    if (!state->symbol) return;
    state->symbol->set_picture(aufnahme ? platform::TrayPicture::Recording : platform::TrayPicture::Idle);
    state->symbol->set_tooltip(aufnahme ? kTooltipAufnahme : kTooltipRuhe);
}

app::Result<app::Done> erstellen(app::App& app) {
    platform::TrayConfig config;
    config.id = kId;
    config.tooltip = kTooltipRuhe;
    config.picture = platform::TrayPicture::Idle;
    config.menu = menue();
    // Both callbacks hold app by reference, so it has to outlive the icon.
    config.on_left_click = [&app] { fenster::hauptfenster_holen(app); };
    config.on_menu_item = [&app](std::string_view id) { menue_gewaehlt(app, id); };
    auto symbol = platform::make_tray(std::move(config));
    if (!symbol) return app::fail(symbol.error());
    // Reached only with a finished icon: a failure returns above and leaves TrayState as it was.
    app.state<TrayState>().lock()->symbol = std::move(*symbol);
    return app::Done{};
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("set_tray_icon", [](CommandContext& context, const json& args) {
        // A missing or non-boolean "recording" throws here, before the icon is touched.
        symbol_setzen(context.app, args.at("recording").get<bool>());
        return CommandResult::success();
    });
}

}  // namespace tray
