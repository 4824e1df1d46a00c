/*
 * Carries each delivered buffer from the audio layer into the open WAV file. on_buffer picks the
 * conversion for the sample format, and process then converts, amplifies, writes and measures the
 * samples while holding the slot's mutex. The totals it leaves in the shared counters are what the
 * guard judges length and silence by.
 */
#include "audio/capture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/log.hpp"

namespace audio {

Gain Gain::from_percent(std::optional<std::uint32_t> percent) {
    if (!percent) return Gain(1.0f);
    // 150 gives a factor of 1.5, 0 mutes, and anything above 300 is held at 3.0.
    return Gain(static_cast<float>(std::min<std::uint32_t>(*percent, 300)) / 100.0f);
}

template <class Sample, class Convert>
void CapturePath::process(const Sample* samples, std::size_t values, Convert convert, bool unsigned_variant) {
    const std::uint32_t n = callbacks_.fetch_add(1);
    const bool report = n % 100 == 0;
    if (report) {
        app::log::console(std::string(unsigned_variant ? "[STREAM-U16] Callback #" : "[STREAM] Callback #") +
                          std::to_string(n) + ", received " + std::to_string(values) + " samples");
    }
    // Held for the whole buffer, so code that takes the same mutex cannot remove the writer
    // between two samples.
    std::lock_guard lock(slot_->mutex);
    WavWriter* writer = slot_->writer.get();
    if (!writer) {
        if (n == 0 && !unsigned_variant) app::log::console("[STREAM] WARNING: Writer is None!");
        return;
    }
    std::uint32_t written = 0;
    std::uint32_t peak = 0;
    for (std::size_t i = 0; i < values; ++i) {
        const std::int16_t value = gain_.apply(convert(samples[i]));
        // A refused sample counts neither as written nor towards the peak.
        if (!writer->write(value)) continue;
        ++written;
        const auto magnitude = static_cast<std::uint32_t>(std::abs(static_cast<int>(value)));
        peak = std::max(peak, magnitude);
    }
    const std::uint64_t counted = unsigned_variant ? values : written;
    const std::uint64_t total = counters_->samples_total.fetch_add(counted) + counted;
    // Speech is dated to the end of its buffer, not to the loudest sample.
    if (peak >= kSpeechPeak) counters_->last_speech.store(total);
    if (unsigned_variant) return;
    const std::uint32_t so_far = written_.fetch_add(written) + written;
    if (report) app::log::console("[STREAM] Written " + std::to_string(so_far) + " samples total");
}

void CapturePath::on_buffer(const platform::audio::CaptureBuffer& buffer) {
    if (buffer.f32)
        process(buffer.f32, buffer.values, from_f32, false);
    else if (buffer.i16)
        process(buffer.i16, buffer.values, from_i16, false);
    else if (buffer.u16)
        process(buffer.u16, buffer.values, from_u16, true);
}

}  // namespace audio
