// A recording as the capture path leaves it behind, for the recognition ahead of the stop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "audio/capture.hpp"
#include "audio/wav_writer.hpp"

namespace test_support {

// The file grows through the writer, and the guard's counters say where the last speech ended.
// Speech is noise loud enough to count as speech; the generated models ignore the content.
class WachsendeAufnahme {
public:
    explicit WachsendeAufnahme(std::filesystem::path path) : path_(std::move(path)) {
        auto writer = audio::WavWriter::create(path_, 1, 16000);
        if (!writer) throw std::runtime_error(writer.error());
        writer_ = std::move(*writer);
        counters->reset(16000);
    }
    void sprechen(double seconds) { schreiben(seconds, true); }
    void schweigen(double seconds) { schreiben(seconds, false); }
    void beenden() {
        if (auto done = writer_->finalize(); !done) throw std::runtime_error(done.error());
    }
    const std::filesystem::path& path() const { return path_; }

    std::shared_ptr<audio::GuardCounters> counters = std::make_shared<audio::GuardCounters>();

private:
    void schreiben(double seconds, bool speech) {
        const auto count = static_cast<std::uint64_t>(seconds * 16000);
        for (std::uint64_t i = 0; i < count; ++i) {
            state_ = state_ * 1664525u + 1013904223u;
            (void)writer_->write(speech ? static_cast<std::int16_t>(static_cast<int>(state_ >> 20) - 2048) : 0);
        }
        const auto total = counters->samples_total.fetch_add(count) + count;
        if (speech) counters->last_speech = total;
    }

    std::filesystem::path path_;
    std::unique_ptr<audio::WavWriter> writer_;
    std::uint32_t state_ = 12345;
};

}  // namespace test_support
