#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// Folder of the running executable.
std::optional<std::filesystem::path> executable_dir();
// Files shipped with the program (models, samples, icons): "resources" beside the executable,
// or the installed data folder.
std::optional<std::filesystem::path> resource_dir();
// Per-user folders derived from the application identifier (not created here).
std::optional<std::filesystem::path> user_data_dir(std::string_view identifier);
std::optional<std::filesystem::path> user_log_dir(std::string_view identifier);
// The user's documents folder, always absolute; nothing only when not even a home folder is known.
std::optional<std::filesystem::path> documents_dir();

}  // namespace platform
