#pragma once
// A main window whose page does nothing by itself, for tests and benchmarks of the core's window
// commands: the real panel places, shows and registers on its own, which would race them.
#include "main.hpp"
#include "platform/window_shell.hpp"

// Generated from tests/desktop/seiten (library test_seiten).
extern "C" void test_seiten_register_resource(void);

namespace desktop_test {

inline platform::WindowConfig stilles_hauptfenster() {
    static const bool registriert = [] {
        test_seiten_register_resource();
        return true;
    }();
    (void)registriert;
    auto config = wortfang::main_window_config();
    config.page = "test/still.html";
    return config;
}

}  // namespace desktop_test
