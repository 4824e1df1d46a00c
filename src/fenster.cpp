#include "fenster.hpp"

#include "app/app.hpp"
#include "app_config.hpp"
#include "platform/window_shell.hpp"

namespace fenster {

void hauptfenster_holen(app::App& app) {
    auto* shell = app.shell();
    if (!shell || !shell->exists(config::kMainWindowLabel)) return;
    shell->show(config::kMainWindowLabel);
    shell->restore(config::kMainWindowLabel);
    shell->focus(config::kMainWindowLabel);
}

void register_handlers(app::Dispatcher&) {}

}  // namespace fenster
