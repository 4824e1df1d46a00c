#pragma once

#include <functional>
#include <memory>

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

    // Wraps a step that runs later on the main loop (a timer, a window's on_destroyed), which
    // may outlive this core: once the core is gone, the step does nothing.
    std::function<void()> while_alive(std::function<void(App&)> step);

private:
    // Destroyed bottom-up: the pools are joined first, then the states (whose threads may
    // still send events) go, and the event bus last.
    EventBus events_;
    platform::WindowShell* shell_ = nullptr;
    Dispatcher dispatcher_;
    StateRegistry states_;
    Runtime runtime_;
    // Last member, so it goes first: steps held weakly see the core gone before any part of it is.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace app
