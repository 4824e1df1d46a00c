#include "platform/paths.hpp"

#include <glib.h>
#include <unistd.h>

#include <system_error>

namespace platform {

std::optional<std::filesystem::path> executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

// Beside the executable (build tree, portable copy), else the installed data folder
// (<prefix>/bin/wortfang -> <prefix>/share/wortfang).
std::optional<std::filesystem::path> resource_dir() {
    auto exe = executable_dir();
    if (!exe) return std::nullopt;
    std::error_code ec;
    for (auto folder : {*exe / "resources", exe->parent_path() / "share" / "wortfang"}) {
        if (std::filesystem::is_directory(folder, ec)) return folder;
    }
    return std::nullopt;
}

// XDG locations: data in $XDG_DATA_HOME (~/.local/share), logs in $XDG_STATE_HOME (~/.local/state).
std::optional<std::filesystem::path> user_data_dir(std::string_view identifier) {
    const char* base = g_get_user_data_dir();
    if (!base || !*base) return std::nullopt;
    return std::filesystem::path(base) / std::string(identifier);
}

std::optional<std::filesystem::path> user_log_dir(std::string_view identifier) {
    const char* base = g_get_user_state_dir();
    if (!base || !*base) return std::nullopt;
    return std::filesystem::path(base) / std::string(identifier) / "logs";
}

// The folder xdg-user-dirs names; without one (no user-dirs.dirs, as on many servers and
// minimal desktops) ~/Documents when it exists, else the home folder itself. A relative
// answer would put files under whatever folder the program was started from.
std::optional<std::filesystem::path> documents_dir() {
    if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
        if (std::filesystem::path folder(documents); folder.is_absolute()) return folder;
    }
    const char* home_text = g_get_home_dir();
    if (!home_text) return std::nullopt;
    const std::filesystem::path home(home_text);
    if (!home.is_absolute()) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(home / "Documents", ec)) return home / "Documents";
    return home;
}

}  // namespace platform
