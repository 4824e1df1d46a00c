/*
 * Makes the names of new recordings and recognises them again later. Both functions must keep to
 * one pattern: a change to the stamp or the suffix in new_recording_path has to be matched in
 * is_own_recording, or clean-ups will pass over the new files.
 */
#include "audio/recording_name.hpp"

#include <cctype>
#include <ctime>
#include <string>
#include <system_error>

#include "app/text.hpp"

namespace audio {

namespace fs = std::filesystem;

fs::path new_recording_path(const fs::path& folder) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    const std::string base = std::string("recording_") + stamp;
    fs::path path = folder / (base + ".wav");
    std::error_code ec;
    // Nothing is created here, so a name counts as taken only once its file exists. If the check
    // itself fails, exists returns false and the current candidate is used.
    for (int n = 2; fs::exists(path, ec); ++n) path = folder / (base + "_" + std::to_string(n) + ".wav");
    return path;
}

namespace {

bool digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

bool is_own_recording(std::string_view name) {
    constexpr std::string_view prefix = "recording_";
    constexpr std::string_view extension = ".wav";
    // The length check comes first so that prefix and extension cannot overlap and the subtraction
    // below cannot wrap.
    if (name.size() < prefix.size() + extension.size() || !name.starts_with(prefix)) return false;
    if (!app::text::equal_ignoring_case(name.substr(name.size() - extension.size()), extension)) return false;
    auto stamp = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    // date "_" time, then possibly "_" and the number of a same-second recording
    if (stamp.size() < 15 || !digits(stamp.substr(0, 8)) || stamp[8] != '_' || !digits(stamp.substr(9, 6))) return false;
    // For "20250307_090500_2" this is "_2"; a lone "_" is refused. Only digits are checked, not
    // whether the date is real.
    auto rest = stamp.substr(15);
    return rest.empty() || (rest.size() >= 2 && rest[0] == '_' && digits(rest.substr(1)));
}

}  // namespace audio
