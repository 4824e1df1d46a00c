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
class WavWriter {
public:
    static app::Result<std::unique_ptr<WavWriter>> create(const std::filesystem::path& path, std::uint16_t channels,
                                                          std::uint32_t sample_rate);
    ~WavWriter();  // finalises a writer that was not finalised
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool write(std::int16_t sample) {
        if (used_ + 2 > buffer_.size() && !flush_buffer()) return false;
        auto value = static_cast<std::uint16_t>(sample);
        buffer_[used_++] = static_cast<std::uint8_t>(value & 0xFF);
        buffer_[used_++] = static_cast<std::uint8_t>(value >> 8);
        data_bytes_ += 2;
        return true;
    }

    // Writes both length fields and closes the file.
    app::Result<bool> finalize();

private:
    WavWriter(std::FILE* file, std::uint16_t channels, std::uint32_t sample_rate);
    bool flush_buffer();

    std::FILE* file_;
    std::uint16_t channels_;
    std::uint32_t sample_rate_;
    std::uint64_t data_bytes_ = 0;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t used_ = 0;
};

}  // namespace audio
