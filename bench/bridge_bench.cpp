// Figures of the core spine, each the median of several runs:
//  - a command's round trip page -> core -> page through the real bridge, beside the same
//    command dispatched directly in the core;
//  - the time from process start to "=== APP SETUP COMPLETE ===" of the real program.
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "main.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "stille_seite.hpp"

extern char** environ;

namespace {

using app::json;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

constexpr const char* kRoundTrips = R"JS(
(async () => {
  const w = window.__WORTFANG__;
  if (w.label !== 'main') return;
  const measure = async (command, calls) => {
    const start = performance.now();
    for (let i = 0; i < calls; i++) await w.invoke(command);
    return (performance.now() - start) / calls;
  };
  await measure('is_recording', 200);  // warm-up
  const main = [], worker = [];
  for (let run = 0; run < 7; run++) {
    main.push(await measure('is_recording', 500));
    worker.push(await measure('ensure_focus', 500));
  }
  await w.invoke('log_voice_cmd', { message: JSON.stringify({ main, worker }) });
})();
)JS";

json bridge_round_trips(double& direct_ms) {
    platform::gtk::GlibMainThread main_thread;
    platform::gtk::ShellOptions options;
    options.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'";
    options.web_data_dir = std::string(g_get_user_data_dir()) + "/bench";
    options.extra_scripts = {kRoundTrips};
    platform::gtk::GtkShell shell(options);
    app::App core(main_thread);
    wortfang::build_core(core);
    core.attach_shell(&shell);
    shell.bind(core);
    auto& dispatcher = core.dispatcher();
    dispatcher.set_handler("is_recording", [](app::CommandContext&, const json&) {
        return app::CommandResult::success(false);
    });
    dispatcher.set_handler("ensure_focus", [](app::CommandContext&, const json&) {
        return app::CommandResult::success();
    });
    json result;
    dispatcher.set_handler("log_voice_cmd", [&](app::CommandContext&, const json& args) {
        result = json::parse(args["message"].get<std::string>());
        return app::CommandResult::success();
    });

    // The same command without the page: dispatcher on the main thread.
    std::vector<double> direct;
    for (int run = 0; run < 7; ++run) {
        constexpr int calls = 20000;
        auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            dispatcher.invoke("is_recording", json::object(), "main", [](app::CommandResult) {});
        direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls);
    }
    direct_ms = median(direct);

    if (!shell.create(desktop_test::stilles_hauptfenster())) return nullptr;
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (result.is_null() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    return result;
}

// Milliseconds from spawning the program to its set-up line, or a negative value on failure.
double startup_ms() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(WORTFANG_BIN), nullptr};
    pid_t pid = -1;
    auto start = Clock::now();
    int spawned = posix_spawn(&pid, WORTFANG_BIN, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    double elapsed = -1;
    if (spawned == 0) {
        std::string output;
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
            if (output.find("=== APP SETUP COMPLETE ===") != std::string::npos) {
                elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    close(pipe_fds[0]);
    return elapsed;
}

}  // namespace

int main() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return 1;
    }
    app::log::set_console_stream(stderr);
    double direct_ms = 0;
    json trips = bridge_round_trips(direct_ms);
    if (trips.is_null()) {
        std::fprintf(stderr, "Die Seite hat nicht geantwortet\n");
        return 1;
    }
    double main_ms = median(trips["main"].get<std::vector<double>>());
    double worker_ms = median(trips["worker"].get<std::vector<double>>());

    std::vector<double> starts;
    for (int run = 0; run < 5; ++run) {
        double ms = startup_ms();
        if (ms >= 0) starts.push_back(ms);
    }

    std::printf("Kern-Rueckgrat (Median aus mehreren Laeufen)\n");
    std::printf("  Befehl direkt im Kern (M)         %9.4f ms\n", direct_ms);
    std::printf("  Befehl Seite->Kern->Seite (M)     %9.4f ms  = %6.0fx direkt, %.2fx des Ziels 1 ms\n", main_ms,
                main_ms / direct_ms, main_ms / 1.0);
    std::printf("  Befehl Seite->Kern->Seite (T)     %9.4f ms  = %6.2fx M-Befehl, %.2fx des Ziels 1 ms\n", worker_ms,
                worker_ms / main_ms, worker_ms / 1.0);
    if (starts.empty()) {
        std::printf("  Start bis Setup fertig             nicht gemessen (Programm startete nicht)\n");
        return 1;
    }
    double start_ms = median(starts);
    std::printf("  Start bis \"APP SETUP COMPLETE\"   %9.1f ms  = %.2fx des Ziels 1000 ms (%zu Starts)\n", start_ms,
                start_ms / 1000.0, starts.size());
    return 0;
}
