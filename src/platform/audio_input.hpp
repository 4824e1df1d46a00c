#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/result.hpp"

namespace platform::audio {

enum class SampleFormat { F32, I16, U16, Other };

struct InputConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::Other;
};

class InputDevice {
public:
    virtual ~InputDevice() = default;
    // The display name; none when it cannot be read.
    virtual std::optional<std::string> name() const = 0;
    virtual app::Result<InputConfig> default_config() const = 0;
};

// A capture stream. Destroying it stops the capture; no callback runs afterwards, and sound
// the device captured but not yet delivered is lost: call deliver_captured() first.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual app::Result<app::Done> play() = 0;
    // Returns once the data callback has had every sample the device had captured when this was
    // called, so a recording's last syllable is not cut off; waits no longer than that, and at
    // most `limit`. An error says what was still missing when it gave up; the stream keeps
    // running either way. Any thread but the capture thread.
    virtual app::Result<app::Done> deliver_captured(std::chrono::milliseconds limit) = 0;
};

// One buffer as delivered; `values` counts samples of all channels. Exactly one pointer is set.
struct CaptureBuffer {
    const float* f32 = nullptr;
    const std::int16_t* i16 = nullptr;
    const std::uint16_t* u16 = nullptr;
    std::size_t values = 0;
};

using DataCallback = std::function<void(const CaptureBuffer& buffer)>;
using ErrorCallback = std::function<void(const std::string& error)>;

// The system's shared-mode audio service.
class AudioHost {
public:
    virtual ~AudioHost() = default;
    // None when there is no default input device (or no audio service).
    virtual std::unique_ptr<InputDevice> default_input() = 0;
    virtual app::Result<std::vector<std::unique_ptr<InputDevice>>> input_devices() = 0;
    // Callbacks run on the service's capture thread.
    virtual app::Result<std::unique_ptr<InputStream>> build_input_stream(const InputDevice& device,
                                                                         const InputConfig& config,
                                                                         DataCallback on_data,
                                                                         ErrorCallback on_error) = 0;
};

AudioHost& default_host();

}  // namespace platform::audio
