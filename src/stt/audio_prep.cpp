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

// A WAV file positioned at its first sample.
struct OpenWav {
    File file;
    Format format;
    std::uint64_t count;    // samples of all channels together
    std::uint64_t data_at;  // where the first sample lies in the file
};

app::Result<OpenWav> open_wav(const std::filesystem::path& file) {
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
    if (count > 0 && fseeko(f.get(), static_cast<off_t>(data_at), SEEK_SET) != 0) return broken_data("Lesefehler");
    return OpenWav{std::move(f), *format, count, data_at};

}

// Decodes the next `count` samples of the file into `out`.
bool read_samples(OpenWav& wav, float* out, std::uint64_t count) {
    const std::uint32_t sample_bytes = wav.format.sample_bytes;
    // A multiple of 1, 2, 3 and 4 so no sample straddles two reads.
    std::array<std::uint8_t, 3 * 4 * 4096> buffer;
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.size() / sample_bytes));
        if (std::fread(buffer.data(), sample_bytes, take, wav.file.get()) != take) return false;
        decode(wav.format.encoding, buffer.data(), take, out + done);
        done += take;
    }
    return true;
}

// Mean of the channels per frame, written from the front: frame f goes to out[f], so `out`
// may be `in` itself. Returns the number of frames.
std::size_t downmix_into(const float* in, std::size_t count, std::uint16_t channels, float* out) {
    const std::size_t frames = (count + channels - 1) / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t start = f * channels;
        const std::size_t end = std::min(start + channels, count);
        float sum = 0.0f;
        for (std::size_t i = start; i < end; ++i) sum += in[i];
        out[f] = sum / static_cast<float>(end - start);
    }
    return frames;
}

// out[n] = sum over the taps of in[n + i] * tap i, for `count` outputs. The tap loop sits
// outside fixed blocks: the inner loop has no bounds checks and a constant trip count the
// compiler can vectorise, and each output still sums its taps in order.
void convolve(const std::array<float, kTaps>& taps, const float* in, std::size_t count, float* out) {
    constexpr std::size_t kBlock = 256;
    std::size_t pos = 0;
    std::array<float, kBlock> acc;
    for (; pos + kBlock <= count; pos += kBlock) {
        acc.fill(0.0f);
        const float* base = in + pos;
        for (int i = 0; i < kTaps; ++i) {
            const float t = taps[i];
            const float* x = base + i;
            for (std::size_t j = 0; j < kBlock; ++j) acc[j] += x[j] * t;
        }
        std::copy(acc.begin(), acc.end(), out + pos);
    }
    for (; pos < count; ++pos) {
        const float* x = in + pos;
        float sum = 0.0f;
        for (int i = 0; i < kTaps; ++i) sum += x[i] * taps[i];
        out[pos] = sum;
    }
}

// The low-pass as a stream: the signal is framed by 32 zeros on each side, which add nothing
// to a sum, so where the blocks end never changes an output.
class LowPass {
public:
    // `before`: up to kHalf inputs that precede the first one pushed (silence before the start).
    explicit LowPass(std::uint32_t rate, std::span<const float> before = {})
        : taps_(low_pass_taps(rate)), window_(kHalf - std::min<std::size_t>(before.size(), kHalf), 0.0f) {
        window_.insert(window_.end(), before.end() - static_cast<std::ptrdiff_t>(kHalf - window_.size()), before.end());
    }

    // Takes the next samples; appends to `out` every output they complete.
    void push(std::span<const float> in, std::vector<float>& out) {
        window_.insert(window_.end(), in.begin(), in.end());
        drain(out);
    }
    // After the last sample: the outputs that waited for the end.
    void finish(std::vector<float>& out) {
        window_.insert(window_.end(), kHalf, 0.0f);
        drain(out);
    }

private:
    void drain(std::vector<float>& out) {
        if (window_.size() < kTaps) return;
        const std::size_t count = window_.size() - (kTaps - 1);
        const std::size_t at = out.size();
        out.resize(at + count);
        convolve(taps_, window_.data(), count, out.data() + at);
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(count));
    }

    std::array<float, kTaps> taps_;
    std::vector<float> window_;  // the last 64 inputs, then what came since
};

// Linear interpolation to 16 kHz as a stream of `total` inputs: output i lies at position
// p = i * rate / 16000, between the inputs k = floor(p) and k + 1 (the last input held).
// Started at output `from`, the first input pushed is first_input(from).
class Resampler {
public:
    Resampler(std::uint32_t rate, std::uint64_t total, std::uint64_t from = 0)
        : total_(total),
          // Integer length avoids rounding the floor the wrong way for rates like 44100.
          length_(total * kTargetRate / rate),
          ratio_(static_cast<double>(rate) / kTargetRate),
          next_(from),
          first_(first_input(from)) {}

    std::uint64_t length() const { return length_; }
    // The input output i begins with, computed as push computes it.
    std::uint64_t first_input(std::uint64_t i) const { return static_cast<std::uint64_t>(static_cast<double>(i) * ratio_); }

    // Takes the next inputs; appends to `out` every output they complete.
    void push(std::span<const float> in, std::vector<float>& out) {
        held_.insert(held_.end(), in.begin(), in.end());
        const std::uint64_t seen = first_ + held_.size();
        while (next_ < length_) {
            // From the index each time, so long inputs do not drift.
            const double p = static_cast<double>(next_) * ratio_;
            const auto k = static_cast<std::uint64_t>(p);  // = first_input(next_)
            const std::uint64_t last = total_ - 1;
            const std::uint64_t at_b = std::min(k + 1, last);
            if (at_b >= seen) break;
            const float a = held_[std::min(k, last) - first_];
            const float b = held_[at_b - first_];
            out.push_back(a + (b - a) * static_cast<float>(p - static_cast<double>(k)));
            ++next_;
        }
        const auto keep_from = std::min(first_input(next_), seen);
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(keep_from - first_));
        first_ = keep_from;
    }

private:
    std::uint64_t total_, length_;
    double ratio_;
    std::uint64_t next_;   // the next output
    std::uint64_t first_;  // the input held_ begins with
    std::vector<float> held_;
};

// Mono samples at `rate` in, 16 kHz out, block by block: low-pass when coming down from a
// higher rate (without it everything above 8 kHz would fold back into the speech band), then
// linear resampling; 16 kHz passes as it is. `out` is reserved for the whole result at once.
// Started at output `from`, it takes the inputs from first_input() on, with what the filter
// needs of the inputs before them as `before`: the outputs are those of a start at 0.
class To16k {
public:
    To16k(std::uint32_t rate, std::uint64_t total, std::vector<float>& out, std::uint64_t from = 0,
          std::span<const float> before = {})
        : rate_(rate), resampler_(rate, total, from), out_(out) {
        if (rate > kTargetRate) low_pass_.emplace(rate, before);
        const std::uint64_t length = rate == kTargetRate ? total : resampler_.length();
        out_.reserve(length - std::min(from, length));
    }

    // The first input a start at output `from` takes, and how many before it the filter needs.
    static std::uint64_t first_input(std::uint32_t rate, std::uint64_t total, std::uint64_t from) {
        return rate == kTargetRate ? from : Resampler(rate, total).first_input(from);
    }
    static std::uint64_t history(std::uint32_t rate, std::uint64_t first) {
        return rate > kTargetRate ? std::min<std::uint64_t>(first, kHalf) : 0;
    }

    void push(std::span<const float> mono) {
        if (rate_ == kTargetRate) {
            out_.insert(out_.end(), mono.begin(), mono.end());
        } else if (!low_pass_) {
            resampler_.push(mono, out_);
        } else {
            filtered_.clear();
            low_pass_->push(mono, filtered_);
            resampler_.push(filtered_, out_);
        }
    }

    void finish() {
        if (!low_pass_) return;
        filtered_.clear();
        low_pass_->finish(filtered_);
        resampler_.push(filtered_, out_);
    }

private:
    std::uint32_t rate_;
    Resampler resampler_;
    std::optional<LowPass> low_pass_;
    std::vector<float> filtered_;
    std::vector<float>& out_;
};

}  // namespace

app::Result<WavAudio> read_wav(const std::filesystem::path& file) {
    auto wav = open_wav(file);
    if (!wav) return app::fail(wav.error());
    WavAudio audio;
    audio.sample_rate = wav->format.rate;
    audio.channels = wav->format.channels;
    try {
        audio.samples.resize(wav->count);
    } catch (const std::bad_alloc&) {
        return broken_data("zu groß für den Speicher");
    } catch (const std::length_error&) {
        return broken_data("zu groß für den Speicher");
    }
    if (!read_samples(*wav, audio.samples.data(), wav->count)) return broken_data("Lesefehler");
    return audio;
}

std::vector<float> downmix(std::vector<float> interleaved, std::uint16_t channels) {
    if (channels <= 1 || interleaved.empty()) return interleaved;
    interleaved.resize(downmix_into(interleaved.data(), interleaved.size(), channels, interleaved.data()));
    return interleaved;
}

std::vector<float> low_pass(std::span<const float> samples, std::uint32_t rate) {
    LowPass filter(rate);
    std::vector<float> out;
    out.reserve(samples.size());
    filter.push(samples, out);
    filter.finish(out);
    return out;
}

std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t rate) {
    if (samples.empty() || rate == 0) return {};
    Resampler resampler(rate, samples.size());
    std::vector<float> out;
    out.reserve(resampler.length());
    resampler.push(samples, out);
    return out;
}

std::vector<float> resample_to_16k(std::vector<float> mono, std::uint32_t rate) {
    if (rate == kTargetRate || mono.empty()) return mono;
    std::vector<float> out;
    To16k convert(rate, mono.size(), out);
    convert.push(mono);
    convert.finish();
    return out;
}

app::Result<std::vector<float>> load_wav_16k_mono(const std::filesystem::path& file, std::size_t block_samples,
                                                  std::uint64_t from) {
    auto wav = open_wav(file);
    if (!wav) return app::fail(wav.error());
    const std::uint16_t channels = wav->format.channels;
    const std::uint32_t rate = wav->format.rate;
    // Whole frames per block, so no frame is split between two down-mixes.
    const std::size_t per_block = std::max<std::size_t>(1, block_samples / channels) * channels;
    const std::uint64_t frames = (wav->count + channels - 1) / channels;
    try {
        std::vector<float> result;
        const std::uint64_t first = To16k::first_input(rate, frames, from);
        if (first >= frames) return result;
        // Only from the frames the filter needs before the first input on: the rest is skipped.
        const std::uint64_t history = To16k::history(rate, first);
        std::uint64_t done = (first - history) * channels;
        if (done > 0 && fseeko(wav->file.get(), static_cast<off_t>(wav->data_at + done * wav->format.sample_bytes), SEEK_SET) != 0)
            return broken_data("Lesefehler");
        std::vector<float> before(static_cast<std::size_t>(history * channels));
        if (!read_samples(*wav, before.data(), before.size())) return broken_data("Lesefehler");
        done += before.size();
        before.resize(downmix_into(before.data(), before.size(), channels, before.data()));
        To16k convert(rate, frames, result, from, before);
        std::vector<float> block(static_cast<std::size_t>(std::min<std::uint64_t>(per_block, wav->count - done)));
        while (done < wav->count) {
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(per_block, wav->count - done));
            if (!read_samples(*wav, block.data(), take)) return broken_data("Lesefehler");
            done += take;
            const std::size_t mixed = channels == 1 ? take : downmix_into(block.data(), take, channels, block.data());
            convert.push({block.data(), mixed});
        }
        convert.finish();
        return result;
    } catch (const std::bad_alloc&) {
        return broken_data("zu groß für den Speicher");
    } catch (const std::length_error&) {
        return broken_data("zu groß für den Speicher");
    }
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
