#pragma once

#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/window_shell.hpp"

namespace wortfang {

platform::WindowConfig main_window_config();

// The shared state objects of every module, in a fixed order.
void register_state(app::StateRegistry& states);

// Everything a running core needs besides windows: state and command handlers.
void build_core(app::App& app);

// The one way out, on the main thread once its event loop stopped: refuses new commands and
// the queued ones, finalises a recording still running, cancels recognition and waits for the
// work that is running.
void shut_down(app::App& app);

// Runs once after the main window exists and before events are processed.
app::Result<app::Done> setup(app::App& app);

struct RunOptions {
    // Scripts added to every page after the bridge; used by benchmarks and tests.
    std::vector<std::string> extra_scripts;
    // Scripts run before the bridge, so they see what the bridge sends; benchmarks only.
    std::vector<std::string> early_scripts;
};

// The process entry: single instance, log, windows, event loop. Returns the exit status.
int run(const RunOptions& options = {});

}  // namespace wortfang
