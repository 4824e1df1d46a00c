/*
 * Wires the core together: a single attach_shell call serves both direct shell access and event
 * delivery, and deferred steps hold only a weak token.
 */
#include "app/app.hpp"

#include "platform/window_shell.hpp"

namespace app {

App::App(MainThread& main_thread) : dispatcher_(*this), runtime_(main_thread) {}

void App::attach_shell(platform::WindowShell* shell) {
    shell_ = shell;
    events_.attach(shell);
}

std::function<void()> App::while_alive(std::function<void(App&)> step) {
    return [this, alive = std::weak_ptr<const bool>(alive_), step = std::move(step)] {
        if (!alive.expired()) step(*this);
    };
}

}  // namespace app
