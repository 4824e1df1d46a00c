#pragma once

#include <filesystem>
#include <string_view>

namespace audio {

// "recording_<local start time>.wav". A second recording started within the same second
// gets "_2", "_3", … so it never overwrites a finished one.
std::filesystem::path new_recording_path(const std::filesystem::path& folder);

// Whether a file name is one the recorder gives ("recording_20250307_090500.wav", with an
// optional "_2" …, the extension in any letter case). Clean-ups touch only these files.
bool is_own_recording(std::string_view file_name);

}  // namespace audio
