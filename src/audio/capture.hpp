#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/wav_writer.hpp"
#include "platform/audio_input.hpp"

namespace audio {

// Conversions of one delivered sample to 16-bit signed.
inline std::int16_t clamp_to_i16(float value) {
    if (!(value > -32768.0f)) return value != value ? 0 : -32768;  // NaN counts as silence
    if (value >= 32767.0f) return 32767;
    return static_cast<std::int16_t>(value);  // truncates toward zero
}
inline std::int16_t from_f32(float sample) { return clamp_to_i16(sample * 32768.0f); }
inline std::int16_t from_i16(std::int16_t sample) { return sample; }
inline std::int16_t from_u16(std::uint16_t sample) { return static_cast<std::int16_t>(static_cast<int>(sample) - 32768); }

// Input gain in percent; 100 (or none) leaves every sample untouched.
class Gain {
public:
    static Gain from_percent(std::optional<std::uint32_t> percent);
    float factor() const { return factor_; }
    bool is_identity() const { return factor_ == 1.0f; }
    std::int16_t apply(std::int16_t sample) const {
        if (is_identity()) return sample;
        return clamp_to_i16(static_cast<float>(sample) * factor_);
    }

private:
    explicit Gain(float factor) : factor_(factor) {}
    float factor_;
};

inline constexpr std::uint64_t kNoSpeech = std::numeric_limits<std::uint64_t>::max();
// A buffer counts as speech when its peak reaches 2 % of full scale.
inline constexpr std::uint32_t kSpeechPeak = 656;

// Progress of the running recording: written on the capture thread, read by the guard.
struct GuardCounters {
    std::atomic<std::uint64_t> samples_total{0};
    std::atomic<std::uint64_t> last_speech{kNoSpeech};
    std::atomic<std::uint64_t> samples_per_second{1};

    void reset(std::uint64_t per_second) {
        samples_total = 0;
        last_speech = kNoSpeech;
        samples_per_second = per_second == 0 ? 1 : per_second;
    }
};

// The open WAV file, shared by the commands and the capture thread.
struct WriterSlot {
    std::mutex mutex;
    std::unique_ptr<WavWriter> writer;
};

// What happens to each delivered buffer of one stream: convert, amplify, write, measure.
class CapturePath {
public:
    CapturePath(std::shared_ptr<WriterSlot> slot, std::shared_ptr<GuardCounters> counters, Gain gain)
        : slot_(std::move(slot)), counters_(std::move(counters)), gain_(gain) {}

    void on_buffer(const platform::audio::CaptureBuffer& buffer);

private:
    template <class Sample, class Convert>
    void process(const Sample* samples, std::size_t values, Convert convert, bool unsigned_variant);

    std::shared_ptr<WriterSlot> slot_;
    std::shared_ptr<GuardCounters> counters_;
    Gain gain_;
    std::atomic<std::uint32_t> callbacks_{0};
    std::atomic<std::uint32_t> written_{0};
};

}  // namespace audio
