// Figures of the core spine, each the median of several runs:
//  - a command's round trip page -> core -> page through the real bridge, beside the same
//    command dispatched directly in the core;
//  - the time from process start to "=== APP SETUP COMPLETE ===" of the real program, and on to
//    the main page's "[MAIN] Hauptansicht geladen". Each start begins on a quiet machine: the
//    previous one's web processes are ended with it, or they would still be starting up on the
//    same processors.
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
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

// Milliseconds from spawning the program to its set-up line and to its main page's first line;
// negative when a line did not come. The processor time the program had used by its set-up line
// tells its own cost apart from waiting for processors others use.
struct Start {
    double setup_ms = -1;
    double setup_cpu_ms = -1;
    double page_ms = -1;
};

// User and system time of a process so far, in milliseconds; negative when unreadable.
double cpu_ms(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto after_name = text.rfind(')');
    if (after_name == std::string::npos) return -1;
    std::istringstream fields(text.substr(after_name + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stoull(field);
        if (number == 15) stime = std::stoull(field);
    }
    return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Start start_once() {
    Start start;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return start;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, which its web processes join, so they can be ended together.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    char* argv[] = {const_cast<char*>(WORTFANG_BIN), nullptr};
    pid_t pid = -1;
    const auto spawned_at = Clock::now();
    int spawned = posix_spawn(&pid, WORTFANG_BIN, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_fds[1]);
    if (spawned == 0) {
        auto since_spawn = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - spawned_at).count(); };
        std::string output;
        char buffer[4096];
        const auto deadline = spawned_at + std::chrono::seconds(30);
        while (start.page_ms < 0 && Clock::now() < deadline) {
            pollfd readable{pipe_fds[0], POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0) continue;
            ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, static_cast<std::size_t>(n));
            if (start.setup_ms < 0 && output.find("=== APP SETUP COMPLETE ===") != std::string::npos) {
                start.setup_ms = since_spawn();
                start.setup_cpu_ms = cpu_ms(pid);
            }
            if (output.find("[MAIN] Hauptansicht geladen") != std::string::npos) start.page_ms = since_spawn();
        }
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(pipe_fds[0]);
    return start;
}

}  // namespace

int main() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return 1;
    }
    app::log::set_console_stream(stderr);
    // The starts first: the round trips' web process stays busy for a while after them.
    std::vector<double> starts, cpu, pages;
    for (int run = 0; run < 5; ++run) {
        const auto start = start_once();
        if (start.setup_ms >= 0) starts.push_back(start.setup_ms);
        if (start.setup_cpu_ms >= 0) cpu.push_back(start.setup_cpu_ms);
        if (start.page_ms >= 0) pages.push_back(start.page_ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the X server clears the windows away
    }

    double direct_ms = 0;
    json trips = bridge_round_trips(direct_ms);
    if (trips.is_null()) {
        std::fprintf(stderr, "Die Seite hat nicht geantwortet\n");
        return 1;
    }
    double main_ms = median(trips["main"].get<std::vector<double>>());
    double worker_ms = median(trips["worker"].get<std::vector<double>>());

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
    std::printf("  Start bis \"APP SETUP COMPLETE\"   %9.1f ms  = %.2fx des Ziels 500 ms (%zu Starts)\n", start_ms,
                start_ms / 500.0, starts.size());
    if (!cpu.empty())
        std::printf("    davon Rechenzeit des Programms  %9.1f ms  (der Rest: Warten auf Prozessoren und Kindprozesse)\n",
                    median(cpu));
    if (pages.empty())
        std::printf("  Start bis Hauptansicht geladen     nicht gemessen (die Seite meldete sich nicht)\n");
    else
        std::printf("  Start bis Hauptansicht geladen    %9.1f ms  (%zu Starts)\n", median(pages), pages.size());
    return 0;
}
