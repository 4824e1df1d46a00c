#pragma once

#include <cstdint>
#include <optional>

#include "app/dispatcher.hpp"

namespace commands {

// The recorder plus what belongs to a dictation's start: the window that had the focus
// and whether dictation mode is on.
struct RecorderState {
    std::optional<std::uint64_t> saved_foreground_window;
    bool dictation_mode = false;
};

// Binds the handlers that exist in this build; every other command keeps answering
// that it is not available yet.
void register_handlers(app::Dispatcher& dispatcher);

}  // namespace commands
