#pragma once
// What the benchmarks on a display share: a stopwatch, the median of runs, waiting while the
// main loop turns, and the real core with the GTK shell in the benchmark's process.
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

namespace messen {

using Clock = std::chrono::steady_clock;

inline double ms_seit(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

// Turns the main loop until `fertig` holds; false when the limit passed first.
inline bool pumpen_bis(const std::function<bool()>& fertig, int grenze_ms = 5000) {
    const auto start = Clock::now();
    while (!fertig()) {
        if (ms_seit(start) > grenze_ms) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    }
    return true;
}

// Opens the display for a benchmark on one: figures go to standard output, the core's lines
// to the error stream. False (and said why) when there is no display.
inline bool anzeige_oeffnen() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return false;
    }
    app::log::set_console_stream(stderr);
    return true;
}

// Built as the program builds it, without windows yet; pages get only `policy`.
struct KernMitFenstern {
    platform::gtk::GlibMainThread main_thread;
    platform::gtk::GtkShell shell;
    app::App core{main_thread};

    KernMitFenstern(const std::string& name, const std::string& policy) : shell(optionen(name, policy)) {
        wortfang::build_core(core);
        core.attach_shell(&shell);
        shell.bind(core);
    }

private:
    static platform::gtk::ShellOptions optionen(const std::string& name, const std::string& policy) {
        platform::gtk::ShellOptions options;
        options.content_security_policy = policy;
        options.web_data_dir = std::string(g_get_user_data_dir()) + "/" + name;
        return options;
    }
};

}  // namespace messen
