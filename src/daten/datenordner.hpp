#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/dispatcher.hpp"
#include "app/result.hpp"

namespace datenordner {

// The program's own folder when a probe file can be written there, else the per-user
// folder. Resolved afresh on every call.
app::Result<std::filesystem::path> datenordner();

// The rule itself, with the two candidate folders given.
app::Result<std::filesystem::path> datenordner_aus(const std::optional<std::filesystem::path>& programmordner,
                                                   const std::optional<std::filesystem::path>& nutzerordner);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace datenordner
