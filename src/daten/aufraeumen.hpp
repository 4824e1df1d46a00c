#pragma once

#include <cstdint>
#include <filesystem>

#include "app/dispatcher.hpp"

// Retention of recordings: old files of the recorder leave the recordings folder.
namespace aufraeumen {

// Removes the recorder's files older than the given days from a recordings folder (direct
// entries only); with letzte_behalten the 20 newest stay whatever their age. The number removed.
std::uint64_t aufnahmen_aufraeumen(const std::filesystem::path& verzeichnis, std::uint32_t tage, bool letzte_behalten,
                                   std::filesystem::file_time_type jetzt);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace aufraeumen
