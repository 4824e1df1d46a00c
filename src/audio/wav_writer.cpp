/*
 * Writes 16-bit PCM samples to a WAV file whose length is unknown until the end. create opens the
 * file and writes a header with zero sizes, flush_buffer appends the collected samples, and
 * finalize goes back to put the real sizes in. data_bytes_ ties these together: it counts the
 * bytes that are known to be on file, and both the place of the next write after a failure and the
 * final header follow from it.
 */
#include "audio/wav_writer.hpp"

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace audio {

namespace {

// The byte order is written out by shifts because WAV is little-endian whatever the machine:
// 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

void put_tag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Size fields have 32 bits; a larger size is held at the maximum instead of wrapping to a small,
// misleading one.
std::uint32_t clamp32(std::uint64_t v) {
    return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(v);
}

}  // namespace

// Without data_bytes both size fields are 0, as a placeholder. The header's length depends on the
// channel count alone, so the final header fits exactly over the first one. For stereo with 960
// data bytes the RIFF size is 44 - 8 + 960 = 996, since it leaves out the tag and the field
// itself.
std::vector<std::uint8_t> wav_header(std::uint16_t channels, std::uint32_t sample_rate,
                                     std::optional<std::uint32_t> data_bytes) {
    const bool extensible = channels > 2;
    const std::uint32_t header_size = extensible ? 68 : 44;
    std::vector<std::uint8_t> out;
    out.reserve(header_size);
    put_tag(out, "RIFF");
    put32(out, data_bytes ? clamp32(std::uint64_t{header_size} - 8 + *data_bytes) : 0);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, extensible ? 40 : 16);
    put16(out, extensible ? 0xFFFE : 1);
    put16(out, channels);
    put32(out, sample_rate);
    put32(out, sample_rate * channels * 2u);
    put16(out, static_cast<std::uint16_t>(channels * 2));
    put16(out, 16);
    if (extensible) {
        put16(out, 22);
        put16(out, 16);
        // One speaker bit per channel from the lowest up, so 4 channels give 0xF. The mask stops
        // at the 18 defined positions; further channels have no bit.
        const unsigned bits = channels < 18 ? channels : 18;
        put32(out, bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1));
        // KSDATAFORMAT_SUBTYPE_PCM 00000001-0000-0010-8000-00AA00389B71
        static constexpr std::uint8_t kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.insert(out.end(), kPcm, kPcm + 16);
    }
    put_tag(out, "data");
    put32(out, data_bytes.value_or(0));
    return out;
}

WavWriter::WavWriter(std::FILE* file, std::filesystem::path path, std::uint16_t channels, std::uint32_t sample_rate,
                     std::uint32_t header_bytes)
    : file_(file), path_(std::move(path)), channels_(channels), sample_rate_(sample_rate), header_bytes_(header_bytes) {}

app::Result<std::unique_ptr<WavWriter>> WavWriter::create(const std::filesystem::path& path, std::uint16_t channels,
                                                          std::uint32_t sample_rate) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return app::fail(std::strerror(errno));
    // With stdio's own buffer off, the count fwrite returns is what the system accepted, and
    // flush_buffer relies on that. buffer_ does the collecting instead.
    std::setvbuf(file, nullptr, _IONBF, 0);
    auto header = wav_header(channels, sample_rate, std::nullopt);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        // Copied before fclose, which may change errno.
        std::string error = std::strerror(errno);
        std::fclose(file);
        return app::fail(error);
    }
    return std::unique_ptr<WavWriter>(
        new WavWriter(file, path, channels, sample_rate, static_cast<std::uint32_t>(header.size())));
}

WavWriter::~WavWriter() {
    // An error is lost here, so whoever needs to know whether the file is complete must call
    // finalize first.
    if (file_) (void)finalize();
}

bool WavWriter::flush_buffer() {
    if (used_ == 0) return true;
    const std::size_t landed = std::fwrite(buffer_.data(), 1, used_, file_);
    const bool complete = landed == used_;
    // The buffer is emptied even on failure: samples that did not land are dropped, not tried
    // again.
    used_ = 0;
    if (complete) {
        data_bytes_ += landed;
        return true;
    }
    write_errno_ = errno;
    // Keep the whole frames that landed; the next write goes right behind them, so a torn
    // frame is overwritten instead of shifting everything after it.
    data_bytes_ = (data_bytes_ + landed) / frame_bytes() * frame_bytes();
    std::clearerr(file_);
    (void)fseeko(file_, static_cast<off_t>(header_bytes_ + data_bytes_), SEEK_SET);
    resync_ = channel_ != 0;
    return false;
}

app::Result<app::Done> WavWriter::finalize() {
    // A null file_ marks the writer as closed, so a second call succeeds without doing anything,
    // even if the first reported an error.
    if (!file_) return app::Done{};
    std::string error;
    // A failure does not end the function: the first error is kept for the result, while the later
    // steps still make the header match what landed and close the file.
    if (!flush_buffer()) error = std::strerror(write_errno_);
    data_bytes_ -= data_bytes_ % frame_bytes();  // a stop between two channels leaves half a frame
    auto header = wav_header(channels_, sample_rate_, clamp32(data_bytes_));
    if ((std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size()) &&
        error.empty())
        error = std::strerror(errno);
    if (std::fclose(file_) != 0 && error.empty()) error = std::strerror(errno);
    file_ = nullptr;
    // Bytes of a torn last write lie past the data the header names.
    const std::uint64_t expected = header_bytes_ + data_bytes_;
    std::error_code ec;
    // Runs after the close and only ever shortens the file, since resize_file would pad a shorter
    // one with zeros.
    if (const auto size = std::filesystem::file_size(path_, ec); !ec && size > expected)
        std::filesystem::resize_file(path_, expected, ec);
    if (ec && error.empty()) error = ec.message();
    if (!error.empty()) return app::fail(error);
    return app::Done{};
}

}  // namespace audio
