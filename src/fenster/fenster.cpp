#include "fenster/fenster.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "app/app.hpp"
#include "app/config.hpp"
#include "app/log.hpp"
#include "diktat/kuerzel.hpp"
#include "diktat/zielfenster.hpp"
#include "fenster/begleitfenster.hpp"
#include "fenster/einstellungsfenster.hpp"
#include "platform/opener.hpp"
#include "platform/paths.hpp"

namespace fenster {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

constexpr const char* kMain = config::kMainWindowLabel;

platform::WindowShell* hauptfenster(app::App& app) {
    auto* shell = app.shell();
    return shell && shell->exists(kMain) ? shell : nullptr;
}

// Window errors are ignored here: the toolkit's calls on a window that exists do not fail.
CommandResult show_main_window(CommandContext& context, const json& args) {
    auto* shell = hauptfenster(context.app);
    if (!shell) return CommandResult::success();
    if (args["minimized"].get<bool>()) {
        // Shown minimised: an entry in the task bar, no window in front of the user's work.
        shell->minimise(kMain);
        shell->show(kMain);
    } else {
        hochholen(*shell, kMain);
    }
    return CommandResult::success();
}

CommandResult focus_main_window(CommandContext& context, const json&) {
    if (auto* shell = hauptfenster(context.app)) hochholen(*shell, kMain);
    return CommandResult::success();
}

// Runs on a worker: the focus is handed over on the main thread and waited for.
CommandResult ensure_focus(CommandContext& context, const json&) {
    log::console("[CMD] ensure_focus");
    auto& app = context.app;
    const std::string label = context.window;
    enum class Ausgang { fehlt, verborgen, fokussiert };
    const Ausgang ausgang = app.runtime().wait_on_main([&app, &label] {
        auto* shell = app.shell();
        if (!shell || !shell->exists(label)) return Ausgang::fehlt;
        // The page asks when its window gained the focus; by the time the request is served the
        // user may have hidden or minimised the window again, and focusing would bring it back.
        if (!shell->is_visible(label) || shell->is_minimised(label)) return Ausgang::verborgen;
        shell->focus(label);
        return Ausgang::fokussiert;
    });
    if (ausgang == Ausgang::fehlt) return CommandResult::failure("Failed to set focus: Fenster nicht gefunden: " + label);
    if (ausgang == Ausgang::verborgen) {
        log::console("[CMD] ensure_focus: Fenster ist verborgen, bleibt es");
        return CommandResult::success();
    }
    log::console("[CMD] Focus set successfully");
    return CommandResult::success();
}

CommandResult set_window_bounds(CommandContext& context, const json& args) {
    auto* shell = context.app.shell();
    const auto& label = context.window;
    if (!shell || !shell->exists(label)) return CommandResult::success();
    const double scale = shell->scale_factor(label).value_or(1.0);
    auto pixel = [](double value) { return static_cast<int>(std::lround(value)); };
    shell->move(label, {pixel(args["x"].get<double>() * scale), pixel(args["y"].get<double>() * scale)});
    shell->resize(label, {pixel(args["width"].get<double>()), pixel(args["height"].get<double>())});
    return CommandResult::success();
}

CommandResult sync_theme(CommandContext& context, const json& args) {
    auto& app = context.app;
    context.app.state<CurrentTheme>().lock()->theme = args["theme"].get<std::string>();
    auto* shell = app.shell();
    if (shell && shell->exists(einstellungsfenster::kLabel))
        shell->set_theme(einstellungsfenster::kLabel, aktuelles_theme(app));
    return CommandResult::success();
}

CommandResult open_log_dir(CommandContext&, const json&) {
    const auto folder = platform::user_log_dir(config::kIdentifier);
    if (!folder) return CommandResult::failure("Failed to resolve log dir: kein Benutzerordner bekannt");
    log::info("wortfang", "[LOG] Opening log dir: " + folder->string());
    if (auto opened = platform::open_folder(*folder); !opened)
        return CommandResult::failure("Failed to open log dir: " + opened.error());
    return CommandResult::success();
}

// Only web addresses that are encrypted, with the scheme in lower case exactly: anything else
// a page hands over (a file, another scheme, a look-alike) never reaches the desktop.
CommandResult oeffne_extern(CommandContext&, const json& args) {
    const auto url = args["url"].get<std::string>();
    if (!url.starts_with("https://")) {
        log::warn("wortfang", "[EXTERN] abgelehnt: " + url);
        return CommandResult::failure("Nur https-Adressen");
    }
    log::info("wortfang", "[EXTERN] oeffne " + url);
    if (auto opened = platform::open_uri(url); !opened)
        return CommandResult::failure("Browser nicht geöffnet: " + opened.error());
    return CommandResult::success();
}

}  // namespace

void setzen(app::App& app, Faellig flagge) {
    auto state = app.state<FensterState>().lock();
    ((*state).*flagge).store(true);
}

bool loesen(app::App& app, Faellig flagge) {
    auto state = app.state<FensterState>().lock();
    return ((*state).*flagge).exchange(false);
}

void einrichtung_vorbei_melden(app::App& app) {
    if (hauptfenster(app)) app.events().emit_all("erststart-fertig");
}

void panel_zuruecktreten(app::App& app) {
    auto* shell = hauptfenster(app);
    if (!shell || !shell->is_always_on_top(kMain)) return;
    shell->set_always_on_top(kMain, false);
    app.state<FensterState>().lock()->panel_zurueckgetreten = true;
}

namespace {

constexpr const char* kBegleitfenster[] = {einstellungsfenster::kLabel, begleitfenster::kErststart,
                                           begleitfenster::kEinfuehrung};

void begleitfenster_weg(app::App& app, std::string_view label) {
    kuerzel::fenster_weg(app, label);
    auto* shell = app.shell();
    if (!shell) return;
    for (const char* anderes : kBegleitfenster)
        if (shell->exists(anderes)) return;
    if (!std::exchange(app.state<FensterState>().lock()->panel_zurueckgetreten, false)) return;
    if (shell->exists(kMain)) shell->set_always_on_top(kMain, true);
}

}  // namespace

platform::WindowConfig als_begleitfenster(app::App& app, platform::WindowConfig config) {
    auto eigenes = std::move(config.on_destroyed);
    config.on_destroyed = app.while_alive([label = config.label, eigenes](app::App& kern) {
        begleitfenster_weg(kern, label);
        if (eigenes) eigenes();
    });
    return config;
}

void begleitfenster_oeffnen(app::App& app, platform::WindowConfig config, Faellig flagge, bool faellig,
                            std::string tag, std::function<void(app::App&)> misslungen) {
    auto* shell = app.shell();
    if (!shell) return;
    const std::string label = config.label;
    config = als_begleitfenster(app, std::move(config));
    panel_zuruecktreten(app);
    if (shell->exists(label)) return hochholen(*shell, label);
    if (faellig) setzen(app, flagge);
    spaeter_bauen(app, std::move(config), [&app, label, flagge, tag = std::move(tag),
                                           misslungen = std::move(misslungen)](app::Result<app::Done> gebaut) {
        if (!gebaut) {
            log::console_error(tag + " Fenster nicht baubar: " + gebaut.error());
            loesen(app, flagge);
            if (misslungen) misslungen(app);
            return;
        }
        hochholen(*app.shell(), label);
        log::console(tag + " Fenster steht");
    });
}

void begleitfenster_schliessen(app::App& app, std::string_view label, Faellig flagge) {
    loesen(app, flagge);
    einrichtung_vorbei_melden(app);
    if (auto* shell = app.shell(); shell && shell->exists(label)) shell->close(label);
}

bool eigenes_fenster(app::App& app, platform::WindowHandle fenster) {
    if (fenster == 0) return false;
    return app.runtime().wait_on_main([&] {
        auto* shell = app.shell();
        return shell && shell->owns(fenster);
    });
}

void hochholen(platform::WindowShell& shell, std::string_view label) {
    if (!shell.exists(label)) return;
    shell.show(label);
    shell.restore(label);
    shell.focus(label);
}

void nach_vorn_holen(app::App& app, std::string_view label) {
    auto* shell = app.shell();
    if (!shell) return;
    hochholen(*shell, label);
    shell->set_always_on_top(label, true);
    // The loop turns meanwhile: the pin has to reach the window manager before its release.
    app.runtime().main.post_after(std::chrono::milliseconds(50), app.while_alive([label = std::string(label)](app::App& kern) {
        if (auto* jetzt = kern.shell(); jetzt && jetzt->exists(label)) jetzt->set_always_on_top(label, false);
    }));
}

void hauptfenster_holen(app::App& app) {
    auto* shell = app.shell();
    if (!shell) return;
    bool erststart = false, einfuehrung = false;
    {
        auto state = app.state<FensterState>().lock();
        erststart = state->erststart_faellig.load();
        einfuehrung = state->einfuehrung_faellig.load();
    }
    // A due window still being built is not there yet; the main window stays away all the same.
    if (erststart) return hochholen(*shell, begleitfenster::kErststart);
    if (einfuehrung) return hochholen(*shell, begleitfenster::kEinfuehrung);
    // The tray takes no focus: the window in front is where a dictation from the panel goes.
    if (shell->exists(kMain)) zielfenster::sichern(app);
    hochholen(*shell, kMain);
}

namespace {

// What every window names: its label, page, title and size.
platform::WindowConfig fenster_mit(std::string label, std::string page, std::string title, platform::Size groesse) {
    platform::WindowConfig config;
    config.label = std::move(label);
    config.page = std::move(page);
    config.title = std::move(title);
    config.width = groesse.width;
    config.height = groesse.height;
    return config;
}

}  // namespace

platform::WindowConfig gewoehnliches_fenster(std::string label, std::string page, std::string title,
                                             platform::Size groesse, platform::Size mindestens, platform::Theme theme) {
    auto config = fenster_mit(std::move(label), std::move(page), std::move(title), groesse);
    config.min_width = mindestens.width;
    config.min_height = mindestens.height;
    config.centred = true;
    config.theme = theme;
    return config;
}

platform::WindowConfig schwebendes_fenster(std::string label, std::string page, std::string title,
                                           platform::Size groesse) {
    auto config = fenster_mit(std::move(label), std::move(page), std::move(title), groesse);
    config.visible = false;
    config.decorations = false;
    config.transparent = true;
    config.always_on_top = true;
    config.resizable = false;
    config.taskbar_entry = false;
    config.focus_on_show = false;
    config.hide_on_close = true;
    return config;
}

platform::Theme aktuelles_theme(app::App& app) {
    return app.state<CurrentTheme>().lock()->theme == "dark" ? platform::Theme::Dark : platform::Theme::Light;
}

void spaeter_bauen(app::App& app, platform::WindowConfig config, std::function<void(app::Result<app::Done>)> gebaut) {
    app.runtime().main.post(app.while_alive([config = std::move(config), gebaut = std::move(gebaut)](app::App& kern) {
        auto* shell = kern.shell();
        if (!shell) return gebaut(app::fail("keine Fensteroberflaeche"));
        if (shell->exists(config.label)) return hochholen(*shell, config.label);
        gebaut(shell->create(config));
    }));
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("show_main_window", show_main_window);
    dispatcher.set_handler("focus_main_window", focus_main_window);
    dispatcher.set_handler("ensure_focus", ensure_focus);
    dispatcher.set_handler("set_window_bounds", set_window_bounds);
    dispatcher.set_handler("sync_theme", sync_theme);
    dispatcher.set_handler("open_log_dir", open_log_dir);
    dispatcher.set_handler("oeffne_extern", oeffne_extern);
    einstellungsfenster::register_handlers(dispatcher);
    begleitfenster::register_handlers(dispatcher);
}

}  // namespace fenster
