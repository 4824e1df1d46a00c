#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/result.hpp"
#include "platform/audio_input.hpp"

namespace audio {

struct DeviceEntry {
    std::string name;
    bool is_default = false;
};

// The default input first, then every other device with a readable name that differs from it.
app::Result<std::vector<DeviceEntry>> list_devices(platform::audio::AudioHost& host);

// By exact name, or the default input without one.
app::Result<std::unique_ptr<platform::audio::InputDevice>> select_device(platform::audio::AudioHost& host,
                                                                        const std::optional<std::string>& name);

// Documents folder + "Murmelwerk/Recordings"; an error when not even a home folder is known.
app::Result<std::filesystem::path> default_recordings_dir();

// The folder a recording goes to: the default one for "" and "./recordings", else as given.
app::Result<std::filesystem::path> recordings_dir_for(const std::string& output_dir);

}  // namespace audio
