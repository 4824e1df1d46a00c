#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/result.hpp"

namespace audio {

// RIFF/WAVE header for 16-bit integer samples: the canonical 44 bytes for one or two
// channels, the 68-byte extensible form for more. Without a data length both length
// fields are 0, as written when a recording begins.
std::vector<std::uint8_t> wav_header(std::uint16_t channels, std::uint32_t sample_rate,
                                     std::optional<std::uint32_t> data_bytes);

// Writes 16-bit samples through an 8 KiB buffer; the length fields are filled in at the end.
// The lengths count only what reached the file. When a write fails (disk full, size limit),
// writing goes on behind the last whole frame that landed and the rest of the frame under
// way is dropped, so whatever gets written later still starts on a frame boundary; finalize
// cuts off what a torn write left past that point.
class WavWriter {
public:
    static app::Result<std::unique_ptr<WavWriter>> create(const std::filesystem::path& path, std::uint16_t channels,
                                                          std::uint32_t sample_rate);
    ~WavWriter();  // finalises a writer that was not finalised
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False when the sample is dropped: the buffer could not be written, or the sample belongs
    // to a frame that lost its first channels that way.
    bool write(std::int16_t sample) {
        const bool frame_start = channel_ == 0;
        if (++channel_ >= channels_) channel_ = 0;
        if (resync_) {
            if (!frame_start) return false;
            resync_ = false;
        }
        if (used_ + 2 > buffer_.size() && !flush_buffer()) return false;
        auto value = static_cast<std::uint16_t>(sample);
        buffer_[used_++] = static_cast<std::uint8_t>(value & 0xFF);
        buffer_[used_++] = static_cast<std::uint8_t>(value >> 8);
        return true;
    }

    // Writes both length fields and closes the file. A failure to write the last samples is
    // reported, after the header has been made to match what the file holds.
    app::Result<app::Done> finalize();

private:
    WavWriter(std::FILE* file, std::filesystem::path path, std::uint16_t channels, std::uint32_t sample_rate,
              std::uint32_t header_bytes);
    bool flush_buffer();
    std::uint64_t frame_bytes() const { return channels_ > 1 ? 2u * channels_ : 2u; }

    std::FILE* file_;  // unbuffered: the buffer below is the only one, so fwrite's count is what landed
    std::filesystem::path path_;
    std::uint16_t channels_;
    std::uint32_t sample_rate_;
    std::uint32_t header_bytes_;
    int write_errno_ = 0;           // of the last failed write
    std::uint64_t data_bytes_ = 0;  // sample bytes in the file, after the header
    std::uint16_t channel_ = 0;     // channel of the next sample offered
    bool resync_ = false;           // dropping samples until the next frame begins
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t used_ = 0;
};

}  // namespace audio
