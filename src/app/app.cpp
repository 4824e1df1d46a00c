#include "app/app.hpp"

#include "platform/window_shell.hpp"

namespace app {

App::App(MainThread& main_thread) : dispatcher_(*this), runtime_(main_thread) {}

void App::attach_shell(platform::WindowShell* shell) {
    shell_ = shell;
    events_.attach(shell);
}

}  // namespace app
