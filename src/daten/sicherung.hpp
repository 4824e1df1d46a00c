#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/result.hpp"

// Rolling backups of the settings file: three slots, each renewed at most once per its minimum age.
namespace sicherung {

struct Platz {
    std::string_view endung;
    std::chrono::seconds mindestalter;
};
inline constexpr Platz kPlaetze[] = {
    {"sicherung-kurz", std::chrono::seconds(900)},
    {"sicherung-tag", std::chrono::seconds(86400)},
    {"sicherung-woche", std::chrono::seconds(604800)},
};

std::filesystem::path datei(const std::filesystem::path& datenordner, std::string_view endung);

// Every file the backups keep in the data folder: the slots, the state set aside before the last
// restore and the slots' renewal times.
std::vector<std::filesystem::path> alle_dateien(const std::filesystem::path& datenordner);

// Whole seconds since the file was last modified; none when it is missing or dated in the future.
std::optional<std::int64_t> alter_s(const std::filesystem::path& pfad, std::filesystem::file_time_type jetzt);

// Copies the current settings file onto every slot that is due: one that holds nothing yet, or
// whose minimum age has passed since it was last renewed and the current state has stood for
// at least the shortest minimum age. Failures are only logged.
void erneuern(const std::filesystem::path& datenordner, std::filesystem::file_time_type jetzt);

struct Eintrag {
    std::string endung;
    std::int64_t alter_s;
    std::uintmax_t bytes;
};
std::vector<Eintrag> auflisten(const std::filesystem::path& datenordner, std::filesystem::file_time_type jetzt);

// Puts a slot's text back as the settings file, after setting the current file aside.
app::Result<std::string> wiederherstellen(std::string_view endung,
                                          const std::function<app::Result<std::filesystem::path>()>& datenordner);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace sicherung
