#pragma once

#include <functional>

// Termination requests from outside the program (a logout, `kill`, Ctrl+C in a terminal).
namespace platform {

// Runs `quit` on the main thread at the first SIGTERM or SIGINT; a second one ends the
// process at once, in case the orderly way hangs.
void quit_on_termination_signal(std::function<void()> quit);

}  // namespace platform
