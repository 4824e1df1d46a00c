#pragma once
// What the benchmarks on a display share: milliseconds, medians, a loop that turns while it
// waits, and the real core with its GTK shell in the benchmark's own process.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "main.hpp"
#include "platform/linux/gtk_shell.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_seit(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

// The windows and the pages are served while waiting; false when the limit passed first.
inline bool pumpen_bis(const std::function<bool()>& fertig, int grenze_ms = 5000) {
    const auto start = Clock::now();
    while (!fertig()) {
        if (ms_seit(start) > grenze_ms) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    }
    return true;
}

// The core with every command bound and the shell attached; its console lines are silenced
// so that only the figures are printed. Needs init_toolkit() first.
struct KernMitFenstern {
    explicit KernMitFenstern(const std::string& name, std::string policy = "default-src 'self'")
        : shell(optionen(name, std::move(policy))), core(main_thread) {
        app::log::set_console_stream(still);
        wortfang::build_core(core);
        core.attach_shell(&shell);
        shell.bind(core);
    }
    ~KernMitFenstern() {
        app::log::set_console_stream(stdout);
        std::fclose(still);
    }
    KernMitFenstern(const KernMitFenstern&) = delete;
    KernMitFenstern& operator=(const KernMitFenstern&) = delete;

    static platform::gtk::ShellOptions optionen(const std::string& name, std::string policy) {
        platform::gtk::ShellOptions options;
        options.content_security_policy = std::move(policy);
        options.web_data_dir = std::string(g_get_user_data_dir()) + "/" + name;
        return options;
    }

    std::FILE* still = std::fopen("/dev/null", "w");
    platform::gtk::GlibMainThread main_thread;
    platform::gtk::GtkShell shell;
    app::App core;
};

}  // namespace bench
