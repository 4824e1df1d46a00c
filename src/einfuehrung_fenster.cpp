/*
 * Opens the introduction window on request and reports the setup as over when it ends. A due flag
 * in the shared FensterState ties the paths together: opening sets it, while finishing, closing
 * and a failed build clear it. The window is shown only once its build has succeeded.
 */
#include "einfuehrung_fenster.hpp"

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster.hpp"

namespace einfuehrung_fenster {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

constexpr fenster::Faellig kFaellig = &fenster::FensterState::einfuehrung_faellig;

// Closed by the user while due: the main view comes up as after a finished introduction.
void geschlossen(app::App& app) {
    // The close that einfuehrung_fertig triggers finds the flag already cleared and stops here, so
    // the end is not reported twice.
    if (!fenster::loesen(app, kFaellig)) return;
    log::console("[EINFUEHRUNG] Fenster geschlossen — Panel kommt hoch");
    fenster::einrichtung_vorbei_melden(app);
}

CommandResult einfuehrung_oeffnen(CommandContext& context, const json&) {
    auto& app = context.app;
    auto* shell = app.shell();
    if (!shell) return CommandResult::success();
    if (shell->exists(kLabel)) {
        shell->show(kLabel);
        shell->focus(kLabel);
        return CommandResult::success();
    }
    // Set before the build is requested, so that a failure or an early close finds the
    // introduction due.
    fenster::setzen(app, kFaellig);
    auto config = window_config(fenster::aktuelles_theme(app));
    // Has to be in place before config is moved into the build below.
    config.on_destroyed = fenster::solange_kern_lebt(app, geschlossen);
    fenster::spaeter_bauen(app, std::move(config), [&app](app::Result<bool> gebaut) {
        // Without a window no close can end the introduction, so a failed build does it here. The
        // command answers success either way; the failure shows only in the log.
        if (!gebaut) {
            log::console_error("[EINFUEHRUNG] Fenster nicht baubar: " + gebaut.error());
            fenster::loesen(app, kFaellig);
            fenster::einrichtung_vorbei_melden(app);
            return;
        }
        app.shell()->show(kLabel);
        app.shell()->focus(kLabel);
        log::console("[EINFUEHRUNG] Fenster steht");
    });
    return CommandResult::success();
}

CommandResult einfuehrung_fertig(CommandContext& context, const json&) {
    auto& app = context.app;
    // Cleared before close, or geschlossen would take the closing for the user's own. The report
    // goes out even without a shell or window.
    fenster::loesen(app, kFaellig);
    fenster::einrichtung_vorbei_melden(app);
    if (auto* shell = app.shell(); shell && shell->exists(kLabel)) shell->close(kLabel);
    log::console("[EINFUEHRUNG] abgeschlossen");
    return CommandResult::success();
}

}  // namespace

// Leaves on_destroyed to the caller. The user can shrink the window from 780x600 by at most 120 in
// width and 80 in height.
platform::WindowConfig window_config(platform::Theme theme) {
    platform::WindowConfig config;
    config.label = kLabel;
    config.page = "einfuehrung.html";
    config.title = "WortFang einrichten";
    config.width = 780;
    config.height = 600;
    config.min_width = 660;
    config.min_height = 520;
    config.centred = true;
    config.theme = theme;
    return config;
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("einfuehrung_oeffnen", einfuehrung_oeffnen);
    dispatcher.set_handler("einfuehrung_fertig", einfuehrung_fertig);
}

}  // namespace einfuehrung_fenster
