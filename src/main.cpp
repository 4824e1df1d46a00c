#include "main.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/config.hpp"
#include "app/log.hpp"
#include "daten/aufraeumen.hpp"
#include "daten/datenordner.hpp"
#include "daten/einstellungen.hpp"
#include "daten/sicherung.hpp"
#include "daten/verlauf.hpp"
#include "daten/werksreset.hpp"
#include "diktat/aufnahme.hpp"
#include "diktat/einfuegen.hpp"
#include "diktat/fernerkennung.hpp"
#include "diktat/kuerzel.hpp"
#include "diktat/sprachbefehle.hpp"
#include "diktat/zielfenster.hpp"
#include "fenster/aufnahmeanzeige.hpp"
#include "fenster/einstellungsfenster.hpp"
#include "fenster/fenster.hpp"
#include "fenster/schwebeknopf.hpp"
#include "fenster/screenshot.hpp"
#include "fenster/tray.hpp"
#include "net/backend.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/paths.hpp"
#include "platform/signals.hpp"
#include "platform/single_instance.hpp"
#include "stt/recognizer.hpp"

namespace wortfang {

namespace log = app::log;

platform::WindowConfig main_window_config() {
    auto config = fenster::schwebendes_fenster(config::kMainWindowLabel, "index.html", config::kMainWindowTitle,
                                               {config::kMainWindowWidth, config::kMainWindowHeight});
    // The panel is the program's window: in the task bar and taking the focus.
    config.min_width = config::kMainWindowWidth;
    config.min_height = config::kMainWindowMinHeight;
    config.max_width = config::kMainWindowWidth;
    config.taskbar_entry = true;
    config.focus_on_show = true;
    return config;
}

void register_state(app::StateRegistry& states) {
    states.manage<aufnahme::AufnahmeState>();
    states.manage<stt::SttState>();
    states.manage<screenshot::ScreenshotState>();
    states.manage<EinstellungsReiter>();
    states.manage<CurrentTheme>();
    states.manage<einfuegen::Gesichert>();
    states.manage<einfuegen::Nachlauf>();
    states.manage<kuerzel::KuerzelState>();
    states.manage<zielfenster::ZielfensterState>();
    states.manage<fenster::FensterState>();
    states.manage<tray::TrayState>();
    states.manage<backend::Konfiguration>(backend::bauwerte());
}

void build_core(app::App& app) {
    register_state(app.states());
    aufnahme::register_handlers(app.dispatcher());
    stt::register_handlers(app.dispatcher());
    fernerkennung::register_handlers(app.dispatcher());
    einstellungen::register_handlers(app.dispatcher());
    fenster::register_handlers(app.dispatcher());
    datenordner::register_handlers(app.dispatcher());
    aufraeumen::register_handlers(app.dispatcher());
    einfuegen::register_handlers(app.dispatcher());
    kuerzel::register_handlers(app.dispatcher());
    zielfenster::register_handlers(app.dispatcher());
    sicherung::register_handlers(app.dispatcher());
    werksreset::register_handlers(app.dispatcher());
    verlauf::register_handlers(app.dispatcher());
    tray::register_handlers(app.dispatcher());
    schwebeknopf::register_handlers(app.dispatcher());
    aufnahmeanzeige::register_handlers(app.dispatcher());
    screenshot::register_handlers(app.dispatcher());
    sprachbefehle::register_handlers(app.dispatcher());
}

void shut_down(app::App& app) {
    log::console("[QUIT] Programm wird beendet");
    app.runtime().begin_shutdown();
    aufnahme::finish_recording(app);
    stt::cancel_running(app);
    // A download ends at its next check and keeps its part for the next start.
    stt::cancel_downloads(app);
    // A paste still waiting for a late reader: the clipboard goes with the process anyway.
    einfuegen::nachlauf_beenden(app);
    app.runtime().finish_shutdown();
    log::console("[QUIT] beendet");
}

app::Result<app::Done> setup(app::App& app) {
    log::console("=== APP SETUP COMPLETE ===");
    // Recording indicator window: created here, hidden; a failure is logged and tolerated.
    aufnahmeanzeige::erzeugen(app);
    // Floating button window: created here, hidden; a failure is logged and tolerated.
    schwebeknopf::erzeugen(app);
    // Tray icon and menu: a failure to build them ends the start; a desktop without a tray
    // host does not (the icon waits for one, a second start still brings the window up).
    if (auto tray = tray::erstellen(app); !tray) return app::fail(tray.error());
    log::console("[SETUP] System tray created");
    return app::Done{};
}

namespace {

// Second start: bring the running copy's main window up and leave without touching anything else.
void hand_over_to_running_instance() {
    log::console("[SINGLE-INSTANCE] App is already running!");
    auto window = platform::find_window_by_title(config::kMainWindowTitle);
    if (!window) {
        log::console("[SINGLE-INSTANCE] Could not find existing window");
        return;
    }
    log::console("[SINGLE-INSTANCE] Found existing window, bringing to front...");
    platform::bring_to_front(*window);
    log::console("[SINGLE-INSTANCE] Window brought to front and focused successfully");
}

}  // namespace

int run(const RunOptions& options) {
    log::console("=== STARTING APP ===");
    switch (platform::claim_instance_lock(config::kInstanceLockName)) {
    case platform::InstanceLock::Failed:
        log::console("[SINGLE-INSTANCE] Failed to create mutex");
        return 0;
    case platform::InstanceLock::AlreadyRunning:
        hand_over_to_running_instance();
        return 0;
    case platform::InstanceLock::First:
        log::console("[SINGLE-INSTANCE] First instance, starting app...");
        break;
    }

    // Facilities in their order: logging, window shell (with the views' file dialogs and
    // clipboard), then the URL opener and global shortcuts once their features exist.
    if (auto folder = platform::user_log_dir(config::kIdentifier)) log::init(*folder, config::kPackageName);
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "Fensteroberflaeche nicht startbar: keine Anzeige verfuegbar\n");
        return 1;
    }
    platform::gtk::GlibMainThread main_thread;
    const auto konfiguration = backend::aufloesen(backend::bauwerte(), std::getenv);
    backend::melden(konfiguration);
    platform::gtk::ShellOptions shell_options;
    shell_options.content_security_policy = backend::inhaltsrichtlinie(konfiguration);
    shell_options.web_data_dir = platform::user_data_dir(config::kIdentifier).value_or(".") / "webview";
    shell_options.extra_scripts = options.extra_scripts;
    shell_options.early_scripts = options.early_scripts;
    // A recording of the history, by its entry's id: only files the history names.
    shell_options.file_routes.push_back({"aufnahme", "audio/wav", [](std::string_view id) -> std::optional<std::filesystem::path> {
                                             auto ordner = datenordner::datenordner();
                                             if (!ordner) return std::nullopt;
                                             return verlauf::aufnahme_datei(*ordner, id);
                                         }});
    platform::gtk::GtkShell shell(shell_options);

    // Termination signals take the same way out as the tray's "Beenden"; set up before the
    // windows, so a signal during the start is handled once the loop runs.
    platform::quit_on_termination_signal([&shell] { shell.quit(0); });

    app::App app(main_thread);
    build_core(app);
    *app.state<backend::Konfiguration>().lock() = konfiguration;
    app.attach_shell(&shell);
    shell.bind(app, backend::seitenwerte(konfiguration));

    if (auto created = shell.create(main_window_config()); !created) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    if (auto ready = setup(app); !ready) {
        std::fprintf(stderr, "%s\n", ready.error().c_str());
        return 1;
    }
    int status = shell.run();
    shut_down(app);
    log::shutdown();
    return status;
}

}  // namespace wortfang
