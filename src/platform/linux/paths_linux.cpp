#include "platform/paths.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

std::optional<std::filesystem::path> executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

// Beside the executable (build tree, portable copy), else the installed data folder
// (<prefix>/bin/wortfang -> <prefix>/share/wortfang). The package keeps the program with its
// libraries in <prefix>/lib/wortfang (the link in <prefix>/bin leads there), whose data folder
// is the same <prefix>/share/wortfang.
std::optional<std::filesystem::path> resource_dir() {
    auto exe = executable_dir();
    if (!exe) return std::nullopt;
    std::vector<std::filesystem::path> folders{*exe / "resources", exe->parent_path() / "share" / "wortfang"};
    if (exe->filename() == "wortfang" && exe->parent_path().filename() == "lib")
        folders.push_back(exe->parent_path().parent_path() / "share" / "wortfang");
    std::error_code ec;
    for (const auto& folder : folders) {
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

std::filesystem::path admin_config_dir() { return "/etc/wortfang"; }

namespace {

std::optional<std::string> fremd_aenderbar(const std::filesystem::path& pfad, const struct stat& angaben) {
    if (angaben.st_uid != 0) return pfad.string() + " gehoert nicht root";
    const bool klebrig = S_ISDIR(angaben.st_mode) && (angaben.st_mode & S_ISVTX);
    if ((angaben.st_mode & (S_IWGRP | S_IWOTH)) && !klebrig) return pfad.string() + " ist fuer andere beschreibbar";
    return std::nullopt;
}

}  // namespace

// Resolves the path one name at a time, as the system does, and judges every folder and the
// file it reaches. A link itself cannot be changed, only replaced through its folder (judged
// before it); the names its target adds are walked like the rest.
std::optional<std::string> changeable_by_others(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    if (!path.is_absolute()) return path.string() + " ist kein absoluter Pfad";
    std::vector<std::string> offen;  // the names still to walk, the next one last
    const auto vormerken = [&](const fs::path& teil) {
        std::vector<std::string> namen;
        for (const auto& name : teil.relative_path()) namen.push_back(name.string());
        offen.insert(offen.end(), namen.rbegin(), namen.rend());
    };
    vormerken(path);
    fs::path ort = "/";
    struct stat angaben {};
    if (::lstat("/", &angaben) != 0) return std::string("/: ") + std::strerror(errno);
    if (auto grund = fremd_aenderbar(ort, angaben)) return grund;
    int verweise = 0;
    while (!offen.empty()) {
        const auto name = std::move(offen.back());
        offen.pop_back();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            ort = ort.parent_path();  // every step so far is a real folder, so the parent is too
            continue;
        }
        const auto naechster = ort / name;
        if (::lstat(naechster.c_str(), &angaben) != 0) return naechster.string() + ": " + std::strerror(errno);
        if (S_ISLNK(angaben.st_mode)) {
            if (++verweise > 40) return path.string() + ": " + std::strerror(ELOOP);
            std::error_code ec;
            const auto ziel = fs::read_symlink(naechster, ec);
            if (ec) return naechster.string() + ": " + ec.message();
            if (ziel.is_absolute()) ort = "/";
            vormerken(ziel);
            continue;
        }
        if (auto grund = fremd_aenderbar(naechster, angaben)) return grund;
        ort = naechster;
    }
    return std::nullopt;
}

bool files_creatable_in(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return false;
    std::string probe = (folder / ".schreibprobe-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());  // a probe left behind does no harm
    return true;
}

}  // namespace platform
