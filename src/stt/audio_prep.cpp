#include "stt/audio_prep.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>

#include "app/log.hpp"

namespace stt {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kLengthUnknown = 0xFFFFFFFF;

// Tail of the sub-format GUID shared by PCM and float; the first two bytes carry the tag.
constexpr std::uint8_t kGuidTail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

app::Error unreadable(const std::string& why) { return app::fail("WAV-Datei nicht lesbar: " + why); }
app::Error broken_data(const std::string& why) { return app::fail("WAV-Daten fehlerhaft: " + why); }

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool read_at(std::FILE* f, std::uint64_t offset, void* into, std::size_t bytes) {
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, bytes, f) == bytes;
}

enum class Encoding { U8, S16, S24, S32, F32 };

struct Format {
    Encoding encoding;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint32_t sample_bytes;
};

std::string hex_tag(std::uint16_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", tag);
    return text;
}

app::Result<Format> parse_fmt(const std::uint8_t* body, std::uint32_t length) {
    std::uint16_t tag = u16(body);
    std::uint16_t channels = u16(body + 2);
    std::uint32_t rate = u32(body + 4);
    std::uint16_t bits = u16(body + 14);
    if (tag == kFormatExtensible) {
        if (length < 40) return unreadable("fmt-Block zu kurz");
        if (std::memcmp(body + 26, kGuidTail, sizeof kGuidTail) != 0) return unreadable("Unterformat nicht unterstützt");
        tag = u16(body + 24);
    }
    if (channels == 0) return unreadable("keine Kanäle");
    if (rate < kLowestRate || rate > kHighestRate)
        return unreadable("Abtastrate " + std::to_string(rate) + " Hz liegt nicht zwischen " +
                          std::to_string(kLowestRate) + " und " + std::to_string(kHighestRate) + " Hz");
    if (tag == kFormatPcm) {
        switch (bits) {
            case 8: return Format{Encoding::U8, channels, rate, 1};
            case 16: return Format{Encoding::S16, channels, rate, 2};
            case 24: return Format{Encoding::S24, channels, rate, 3};
            case 32: return Format{Encoding::S32, channels, rate, 4};
            default: return unreadable("PCM mit " + std::to_string(bits) + " Bit nicht unterstützt");
        }
    }
    if (tag == kFormatFloat) {
        if (bits == 32) return Format{Encoding::F32, channels, rate, 4};
        return unreadable("Gleitkomma mit " + std::to_string(bits) + " Bit nicht unterstützt");
    }
    return unreadable("Format " + hex_tag(tag) + " nicht unterstützt");
}

// Decodes whole samples; the switch stays outside the per-sample loops.
void decode(Encoding encoding, const std::uint8_t* p, std::size_t count, float* out) {
    switch (encoding) {
        case Encoding::U8:
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(static_cast<int>(p[i]) - 128) / 128.0f;
            break;
        case Encoding::S16:
            for (std::size_t i = 0; i < count; ++i, p += 2)
                out[i] = static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
            break;
        case Encoding::S24:
            for (std::size_t i = 0; i < count; ++i, p += 3) {
                // Placed in the top bytes so the shift back carries the sign.
                auto raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                                     static_cast<std::uint32_t>(p[2]) << 24);
                out[i] = static_cast<float>(raw >> 8) / 8388608.0f;
            }
            break;
        case Encoding::S32:
            for (std::size_t i = 0; i < count; ++i, p += 4)
                out[i] = static_cast<float>(static_cast<std::int32_t>(u32(p)) / 2147483648.0);
            break;
        case Encoding::F32:
            for (std::size_t i = 0; i < count; ++i, p += 4) {
                std::uint32_t bits = u32(p);
                std::memcpy(&out[i], &bits, 4);
            }
            break;
    }
}

constexpr int kTaps = 65;
constexpr int kHalf = 32;

std::array<float, kTaps> low_pass_taps(std::uint32_t rate) {
    const double fc = 7200.0 / rate;
    std::array<double, kTaps> taps{};
    double sum = 0.0;
    for (int i = 0; i < kTaps; ++i) {
        const int m = i - kHalf;
        const double ideal = m == 0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * m) / (std::numbers::pi * m);
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kTaps - 1));
        taps[i] = ideal * hann;
        sum += taps[i];
    }
    if (std::abs(sum) > 1.1920929e-7) {
        for (auto& t : taps) t /= sum;
    }
    std::array<float, kTaps> result{};
    for (int i = 0; i < kTaps; ++i) result[i] = static_cast<float>(taps[i]);
    return result;
}

}  // namespace

app::Result<WavAudio> read_wav(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    if (ec) return unreadable("Datei fehlt oder ist keine reguläre Datei");
    File f(std::fopen(file.c_str(), "rb"));
    if (!f) return unreadable("Datei lässt sich nicht öffnen");
    if (size == 0) return unreadable("Datei ist leer");

    std::uint8_t head[12];
    if (size < sizeof head) return unreadable("Kopf unvollständig");
    if (!read_at(f.get(), 0, head, sizeof head)) return unreadable("Lesefehler");
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return unreadable("keine RIFF/WAVE-Datei");

    // The RIFF length is ignored: unfinalised recordings leave it at 0.
    std::optional<Format> format;
    bool have_data = false;
    bool data_open_ended = false;
    std::uint64_t data_at = 0, data_bytes = 0;
    std::uint64_t at = sizeof head;
    while (at + 8 <= size) {
        std::uint8_t chunk[8];
        if (!read_at(f.get(), at, chunk, sizeof chunk)) return unreadable("Lesefehler");
        const std::uint32_t length = u32(chunk + 4);
        const std::uint64_t body = at + 8;
        const std::uint64_t left = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !format) {
            if (length < 16) return unreadable("fmt-Block zu kurz");
            if (length > left) return unreadable("fmt-Block unvollständig");
            std::uint8_t fmt[40] = {};
            if (!read_at(f.get(), body, fmt, std::min<std::uint32_t>(length, sizeof fmt))) return unreadable("Lesefehler");
            auto parsed = parse_fmt(fmt, length);
            if (!parsed) return app::fail(parsed.error());
            format = *parsed;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !have_data) {
            have_data = true;
            data_at = body;
            if (length == 0 || length == kLengthUnknown || length > left) {
                // Length never written: everything after this header is sample data.
                data_open_ended = true;
                data_bytes = left;
                break;
            }
            data_bytes = length;
        }
        at = body + length + (length & 1u);
    }

    if (!format) return unreadable("fmt-Block fehlt");
    if (!have_data) return broken_data("data-Block fehlt");

    const std::uint32_t sample_bytes = format->sample_bytes;
    if (data_bytes % sample_bytes != 0) {
        if (!data_open_ended) return broken_data("unvollständiger Abtastwert am Ende");
        data_bytes -= data_bytes % sample_bytes;
    }

    const std::uint64_t count = data_bytes / sample_bytes;
    // Frames as the down-mix counts them; their duration is what the recogniser would get.
    const std::uint64_t frames = (count + format->channels - 1) / format->channels;
    if (frames > std::uint64_t{format->rate} * kLongestAudioHours * 3600)
        return unreadable("Aufnahme länger als " + std::to_string(kLongestAudioHours) + " Stunden");

    WavAudio audio;
    audio.sample_rate = format->rate;
    audio.channels = format->channels;
    try {
        audio.samples.resize(count);
    } catch (const std::bad_alloc&) {
        return broken_data("zu groß für den Speicher");
    } catch (const std::length_error&) {
        return broken_data("zu groß für den Speicher");
    }

    if (count > 0 && fseeko(f.get(), static_cast<off_t>(data_at), SEEK_SET) != 0) return broken_data("Lesefehler");
    // A multiple of 1, 2, 3 and 4 so no sample straddles two reads.
    std::array<std::uint8_t, 3 * 4 * 4096> buffer;
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.size() / sample_bytes));
        if (std::fread(buffer.data(), sample_bytes, take, f.get()) != take) return broken_data("Lesefehler");
        decode(format->encoding, buffer.data(), take, audio.samples.data() + done);
        done += take;
    }
    return audio;
}

std::vector<float> downmix(std::vector<float> interleaved, std::uint16_t channels) {
    if (channels <= 1 || interleaved.empty()) return interleaved;
    // In place: frame f is written to index f, never ahead of the values still to be read.
    const std::size_t total = interleaved.size();
    const std::size_t frames = (total + channels - 1) / channels;
    float* data = interleaved.data();
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t start = f * channels;
        const std::size_t end = std::min(start + channels, total);
        float sum = 0.0f;
        for (std::size_t i = start; i < end; ++i) sum += data[i];
        data[f] = sum / static_cast<float>(end - start);
    }
    interleaved.resize(frames);
    return interleaved;
}

std::vector<float> low_pass(std::span<const float> samples, std::uint32_t rate) {
    const auto taps = low_pass_taps(rate);
    const std::size_t n = samples.size();
    std::vector<float> out(n);
    const float* in = samples.data();

    auto edge = [&](std::size_t pos) {
        float acc = 0.0f;
        for (int i = 0; i < kTaps; ++i) {
            const auto src = static_cast<std::ptrdiff_t>(pos) - kHalf + i;
            if (src >= 0 && static_cast<std::size_t>(src) < n) acc += in[src] * taps[i];
        }
        out[pos] = acc;
    };

    if (n <= 2 * kHalf) {
        for (std::size_t pos = 0; pos < n; ++pos) edge(pos);
        return out;
    }
    for (std::size_t pos = 0; pos < kHalf; ++pos) edge(pos);

    // Middle in fixed blocks with the tap loop outside: the inner loop has no bounds
    // checks and a constant trip count the compiler can vectorise. Each output still
    // sums its taps in order, exactly as at the edges.
    constexpr std::size_t kBlock = 256;
    const std::size_t middle_end = n - kHalf;
    std::size_t pos = kHalf;
    std::array<float, kBlock> acc;
    for (; pos + kBlock <= middle_end; pos += kBlock) {
        acc.fill(0.0f);
        const float* base = in + pos - kHalf;
        for (int i = 0; i < kTaps; ++i) {
            const float t = taps[i];
            const float* x = base + i;
            for (std::size_t j = 0; j < kBlock; ++j) acc[j] += x[j] * t;
        }
        std::copy(acc.begin(), acc.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    for (; pos < middle_end; ++pos) {
        const float* x = in + pos - kHalf;
        float sum = 0.0f;
        for (int i = 0; i < kTaps; ++i) sum += x[i] * taps[i];
        out[pos] = sum;
    }
    for (pos = middle_end; pos < n; ++pos) edge(pos);
    return out;
}

std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t rate) {
    if (samples.empty() || rate == 0) return {};
    // Integer length avoids rounding the floor the wrong way for rates like 44100.
    const auto length = static_cast<std::size_t>(static_cast<std::uint64_t>(samples.size()) * kTargetRate / rate);
    const double ratio = static_cast<double>(rate) / kTargetRate;
    const std::size_t last = samples.size() - 1;
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        // From the index each time, so long inputs do not drift.
        const double p = static_cast<double>(i) * ratio;
        const auto k = static_cast<std::size_t>(p);
        const float a = samples[std::min(k, last)];
        const float b = samples[std::min(k + 1, last)];
        out[i] = a + (b - a) * static_cast<float>(p - static_cast<double>(k));
    }
    return out;
}

std::vector<float> resample_to_16k(std::vector<float> mono, std::uint32_t rate) {
    if (rate == kTargetRate || mono.empty()) return mono;
    if (rate < kTargetRate) return resample_linear(mono, rate);
    // Without the filter everything above 8 kHz would fold back into the speech band.
    return resample_linear(low_pass(mono, rate), rate);
}

app::Result<std::vector<float>> load_wav_16k_mono(const std::filesystem::path& file) {
    auto wav = read_wav(file);
    if (!wav) return app::fail(wav.error());
    return resample_to_16k(downmix(std::move(wav->samples), wav->channels), wav->sample_rate);
}

std::size_t trim_trailing_silence(std::vector<float>& samples) {
    constexpr std::size_t kWindow = kTargetRate / 50;
    constexpr std::size_t kKeepAfter = 3200;
    constexpr double kFloor = 0.005;
    const std::size_t n = samples.size();
    if (n <= kWindow) return 0;

    std::vector<double> rms;
    rms.reserve((n + kWindow - 1) / kWindow);
    double peak = 0.0;
    for (std::size_t start = 0; start < n; start += kWindow) {
        const std::size_t end = std::min(start + kWindow, n);
        double sum = 0.0;
        for (std::size_t i = start; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        rms.push_back(std::sqrt(sum / static_cast<double>(end - start)));
        peak = std::max(peak, rms.back());
    }
    // Too quiet to tell speech from silence: leave it to the recogniser.
    if (!(peak >= kFloor)) return 0;
    const double threshold = std::max(peak * 0.02, kFloor);
    std::size_t last_loud = rms.size() - 1;
    while (rms[last_loud] < threshold) --last_loud;

    const std::size_t keep = std::min(n, (last_loud + 1) * kWindow + kKeepAfter);
    const std::size_t removed = n - keep;
    if (removed == 0) return 0;
    samples.resize(keep);

    // to_chars ignores the locale, so the point stays a point under a German locale.
    char seconds[32];
    auto [end, error] = std::to_chars(seconds, seconds + sizeof seconds,
                                      static_cast<double>(removed) / kTargetRate, std::chars_format::fixed, 1);
    (void)error;
    app::log::info("wortfang::stt", "[STT] " + std::string(seconds, end) + " s Stille am Ende entfernt");
    return removed;
}

}  // namespace stt
