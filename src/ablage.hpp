#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/dispatcher.hpp"
#include "app/result.hpp"

namespace ablage {

// The program's own folder when a probe file can be written there, else the per-user
// folder. Resolved afresh on every call.
app::Result<std::filesystem::path> datenordner();

// The rule itself, with the two candidate folders given.
app::Result<std::filesystem::path> datenordner_aus(const std::optional<std::filesystem::path>& programmordner,
                                                   const std::optional<std::filesystem::path>& nutzerordner);

// Removes the recorder's files older than the given days from a recordings folder (direct
// entries only); with letzte_behalten the 20 newest stay whatever their age. The number removed.
std::uint64_t aufnahmen_aufraeumen(const std::filesystem::path& verzeichnis, std::uint32_t tage, bool letzte_behalten,
                                   std::filesystem::file_time_type jetzt);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace ablage
