/*
 * Keeps one window handle and the dictation-mode flag in ZielfensterState, which the command
 * handlers share with callers inside the core. sichern overwrites the handle with the window in
 * front and zurueckgeben later activates it, so a save has to come before the handing back. The
 * state is locked for one read or write at a time, with the platform calls outside the lock.
 */
#include "diktat/zielfenster.hpp"

#include <cstdio>
#include <string>

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster/fenster.hpp"

namespace zielfenster {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

namespace {

std::string hwnd_text(platform::WindowHandle handle) {
    char text[32];
    // The widest 64-bit handle takes 18 characters plus the terminator, so 32 bytes suffice; 255
    // gives 0xff.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
    return text;
}

CommandResult set_dictation_mode(CommandContext& context, const json& args) {
    const bool an = args.at("enabled").get<bool>();
    log::console(std::string("[CMD] set_dictation_mode: ") + (an ? "true" : "false"));
    context.app.state<ZielfensterState>().lock()->diktiermodus = an;
    return CommandResult::success();
}

CommandResult get_dictation_mode(CommandContext& context, const json&) {
    return CommandResult::success(diktiermodus(context.app));
}

CommandResult save_foreground_window(CommandContext& context, const json&) {
    sichern(context.app);
    return CommandResult::success();
}

}  // namespace

void sichern(app::App& app) {
    const auto vorn = platform::foreground_window();
    // One of the program's own windows in front (the panel, say): the text goes wherever the
    // user is once the panel has hidden, never into the panel.
    const bool eigenes = fenster::eigenes_fenster(app, vorn);
    // Own window or none in front (0): the earlier handle is cleared, not kept, so a later
    // zurueckgeben cannot activate a stale target.
    app.state<ZielfensterState>().lock()->gesichert =
        eigenes || vorn == 0 ? std::nullopt : std::optional<platform::WindowHandle>(vorn);
    if (eigenes)
        log::console("[DICTATION] Eigenes Fenster im Vordergrund, kein Zielfenster gesichert");
    else
        log::console("[DICTATION] Saved foreground HWND: " + hwnd_text(vorn));
}

std::optional<platform::WindowHandle> zurueckgeben(app::App& app) {
    // Copied so that the lock ends with this statement; a save during the activation cannot change
    // which handle is returned.
    const auto gespeichert = app.state<ZielfensterState>().lock()->gesichert;
    if (!gespeichert) return std::nullopt;
    platform::activate_window(*gespeichert);  // a window closed meanwhile fails silently
    log::console("[DICTATION] Restored foreground window HWND: " + hwnd_text(*gespeichert));
    return gespeichert;
}

bool diktiermodus(app::App& app) { return app.state<ZielfensterState>().lock()->diktiermodus; }

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("set_dictation_mode", set_dictation_mode);
    dispatcher.set_handler("get_dictation_mode", get_dictation_mode);
    dispatcher.set_handler("save_foreground_window", save_foreground_window);
}

}  // namespace zielfenster
