#include "commands.hpp"

namespace commands {

void register_handlers(app::Dispatcher& dispatcher) {
    // Each feature binds its commands here as it arrives.
    (void)dispatcher;
}

}  // namespace commands
