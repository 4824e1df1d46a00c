/*
 * Lists the input devices, finds one by name and settles the folder for recordings. Names are the
 * only key: list_devices hands them out and select_device looks for an exact match. Both ask the
 * host afresh on each call and keep nothing in between.
 */
#include "audio/devices.hpp"

#include "app/log.hpp"
#include "platform/paths.hpp"

namespace audio {

app::Result<std::vector<DeviceEntry>> list_devices(platform::audio::AudioHost& host) {
    app::log::console("[CMD] get_audio_devices");
    auto fallback = host.default_input();
    if (!fallback) return app::fail("No default input device");
    const std::string default_name = fallback->name().value_or("Default");
    std::vector<DeviceEntry> entries{{default_name, true}};
    // A failed enumeration is no error here; the list then holds just the default device.
    if (auto devices = host.input_devices()) {
        for (const auto& device : *devices) {
            auto name = device->name();
            // Devices that share the default's name are left out, because select_device could not
            // tell them apart and would return the default.
            if (name && *name != default_name) entries.push_back({*name, false});
        }
    }
    app::log::console("[CMD] Found " + std::to_string(entries.size()) + " devices");
    return entries;
}

app::Result<std::unique_ptr<platform::audio::InputDevice>> select_device(platform::audio::AudioHost& host,
                                                                        const std::optional<std::string>& name) {
    auto fallback = host.default_input();
    if (!name) {
        if (!fallback) return app::fail("No input device");
        return fallback;
    }
    // The default is tried before the full list, so it wins among devices of the same name and is
    // found even when enumeration fails. A device without a readable name matches nothing.
    if (fallback && fallback->name() == *name) return fallback;
    if (auto devices = host.input_devices()) {
        for (auto& device : *devices) {
            if (device->name() == *name) return std::move(device);
        }
    }
    return app::fail("Device '" + *name + "' not found");
}

app::Result<std::filesystem::path> default_recordings_dir() {
    auto documents = platform::documents_dir();
    if (!documents) return app::fail("Dokumente-Ordner nicht ermittelbar: kein Benutzerordner bekannt");
    return *documents / "Murmelwerk" / "Recordings";
}

app::Result<std::filesystem::path> recordings_dir_for(const std::string& output_dir) {
    if (output_dir.empty() || output_dir == "./recordings") return default_recordings_dir();
    return std::filesystem::path(output_dir);
}

}  // namespace audio
