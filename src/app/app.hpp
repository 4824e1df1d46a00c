#pragma once

#include "app/dispatcher.hpp"
#include "app/event_bus.hpp"
#include "app/runtime.hpp"
#include "app/state.hpp"

namespace platform {
class WindowShell;
}

namespace app {

// The application handle every command and handler reaches the rest through.
class App {
public:
    explicit App(MainThread& main_thread);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    StateRegistry& states() { return states_; }
    template <class T>
    Shared<T>& state() {
        return states_.state<T>();
    }
    EventBus& events() { return events_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    Runtime& runtime() { return runtime_; }

    // Null when the core runs without windows (command-line driver, tests).
    platform::WindowShell* shell() const { return shell_; }
    void attach_shell(platform::WindowShell* shell);

private:
    // Destroyed bottom-up: the pools are joined first, then the states (whose threads may
    // still send events) go, and the event bus last.
    EventBus events_;
    platform::WindowShell* shell_ = nullptr;
    Dispatcher dispatcher_;
    StateRegistry states_;
    Runtime runtime_;
};

}  // namespace app
