// whisper-model-gen: writes model files in whisper.cpp's ggml layout with made-up weights.
//
// No real weights can be had on our machines, so tests and benchmarks run on these. The
// dimensions match the real model sizes (load and compute cost are the same), the encoder is
// all zeros and the decoder is wired to answer "Hallo Welt" whatever the audio is.
//
// Usage: whisper-model-gen <out.bin> <micro|tiny|base|small|small-q5_1>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Builds a complete model file from zeros, ones and a few crafted token rows. main picks a Size
// and hands write_model a temporary path; write_model first lets Embedding score its token chain
// in the chosen number format, then streams header, mel filters, vocabulary and tensors through
// Writer in one pass. tensor_list supplies names, shapes and the kind of content, and encode_row
// turns floats into file bytes. Embedding's check uses the same encoder, so the scored numbers are
// the written ones. Failures travel as exceptions to main, which deletes the temporary file.
static_assert(std::endian::native == std::endian::little, "the file format is little-endian");

namespace {

// ggml's numbering, as stored in the file.
enum class Type : int32_t { F32 = 0, F16 = 1, Q5_1 = 7 };
constexpr int32_t kFtypeF16 = 1;
constexpr int32_t kFtypeQ5_1 = 9;
constexpr int32_t kQuantVersion = 2;  // stored as ftype + 1000 * version for quantised files
constexpr uint32_t kMagic = 0x67676d6c;
constexpr int kQ5Block = 32;
constexpr size_t kQ5BlockBytes = 24;  // f16 scale, f16 min, 4 bytes high bits, 16 bytes nibbles

// One width, head count and depth serves encoder and decoder alike. The width must be a multiple
// of 16 for the Walsh patterns in Embedding to stay balanced, and a multiple of 32 where rows are
// stored as Q5_1.
struct Size {
    std::string_view name;
    int32_t state, heads, layers;
    int32_t ftype;
};

constexpr std::array kSizes{
    Size{"micro", 64, 2, 1, kFtypeF16},
    Size{"tiny", 384, 6, 4, kFtypeF16},
    Size{"base", 512, 8, 6, kFtypeF16},
    Size{"small", 768, 12, 12, kFtypeF16},
    Size{"small-q5_1", 768, 12, 12, kFtypeQ5_1},
};

constexpr int32_t kVocab = 51865;  // multilingual: every control token the decoder asks for exists
constexpr int32_t kAudioCtx = 1500;
constexpr int32_t kTextCtx = 448;
constexpr int32_t kMels = 80;
constexpr int32_t kFftBins = 201;  // 400-point FFT, bins 0 to Nyquist
constexpr float kLayerNormEps = 1e-5f;

// Token ids the library derives from n_vocab for a multilingual model.
constexpr int32_t kEot = 50257;
constexpr int32_t kSot = 50258;
constexpr int32_t kLangBase = 50259;
constexpr int32_t kTranslate = 50358;
constexpr int32_t kTranscribe = 50359;
constexpr int32_t kSolm = 50360;
constexpr int32_t kPrev = 50361;
constexpr int32_t kNosp = 50362;
constexpr int32_t kNoTimestamps = 50363;
constexpr int32_t kTimestampBase = 50364;
// The first id after the 256 single-byte tokens.
constexpr int32_t kHallo = 256;
constexpr int32_t kWelt = 257;

// The order is part of the format, since a language's token id is kLangBase plus its index. The 99
// entries fill ids 50259 to 50357 exactly, up to kTranslate; "de" at index 2 gives 50261.
constexpr std::array<std::string_view, 99> kLanguages{
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv",
    "it", "id", "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no",
    "th", "ur", "hr", "bg", "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr",
    "az", "sl", "kn", "et", "mk", "br", "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw",
    "gl", "mr", "pa", "si", "km", "sn", "yo", "so", "af", "oc", "ka", "be", "tg", "sd", "gu",
    "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt", "sa", "lb", "my", "bo", "tl",
    "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su"};
constexpr int32_t kLangDe = kLangBase + 2;

// Converts to half precision, rounding to nearest with ties to even. Values too large become
// infinity, values too small become a zero of the same sign, and those between keep what precision
// a subnormal half offers.
uint16_t to_half(float f) {
    const uint32_t x = std::bit_cast<uint32_t>(f);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const int32_t raw_exp = static_cast<int32_t>((x >> 23) & 0xffu);
    uint32_t mant = x & 0x7fffffu;
    if (raw_exp == 0xff) {
        // A NaN's payload is dropped, so a mantissa bit is set to keep it from turning into
        // infinity.
        return static_cast<uint16_t>(sign | 0x7c00u | (mant ? 0x200u : 0u));
    }
    const int32_t exp = raw_exp - 127 + 15;
    if (exp >= 31) {
        return static_cast<uint16_t>(sign | 0x7c00u);
    }
    if (exp <= 0) {
        if (exp < -10) {
            return static_cast<uint16_t>(sign);
        }
        // Subnormal halves have no implicit leading one, so it is made explicit before shifting.
        // For 2^-15 the rebiased exponent is 0 and the shift 14, giving 0x200, which is 512 steps
        // of 2^-24.
        mant |= 0x800000u;
        const uint32_t shift = static_cast<uint32_t>(14 - exp);
        uint32_t half = mant >> shift;
        const uint32_t rest = mant & ((1u << shift) - 1);
        const uint32_t mid = 1u << (shift - 1);
        if (rest > mid || (rest == mid && (half & 1u))) {
            ++half;
        }
        return static_cast<uint16_t>(sign | half);
    }
    // A carry out of the mantissa correctly bumps the exponent.
    uint32_t half = sign | (static_cast<uint32_t>(exp) << 10) | (mant >> 13);
    const uint32_t rest = mant & 0x1fffu;
    // For 65520 the bits so far are 0x7bff with a remainder of exactly 0x1000; the tie goes to the
    // even neighbour 0x7c00, which is infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) {
        ++half;
    }
    return static_cast<uint16_t>(half);
}

// Widening is exact, because every finite half has a float equal to it. The 112 below is the
// difference of the two exponent biases, 127 - 15.
float from_half(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    const uint32_t exp = (h >> 10) & 0x1fu;
    const uint32_t mant = h & 0x3ffu;
    if (exp == 0) {
        const float v = std::ldexp(static_cast<float>(mant), -24);
        return sign ? -v : v;
    }
    if (exp == 31) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mant << 13));
    }
    return std::bit_cast<float>(sign | ((exp + 112) << 23) | (mant << 13));
}

// Packs 32 floats as a minimum, a step and 32 five-bit indices. The step is a 31st of the block's
// range, so index 0 stands for the minimum and 31 for the maximum. A constant block has step 0,
// and every index is then 0, which decodes to the minimum.
void put_q5_1(const float* x, uint8_t* out) {
    const auto [lo_it, hi_it] = std::minmax_element(x, x + kQ5Block);
    const float lo = *lo_it;
    const float d = (*hi_it - lo) / 31.0f;
    const float id = d != 0.0f ? 1.0f / d : 0.0f;
    const uint16_t dh = to_half(d);
    const uint16_t mh = to_half(lo);
    uint32_t qh = 0;
    uint8_t qs[kQ5Block / 2];
    for (int j = 0; j < kQ5Block / 2; ++j) {
        // Adding 0.5 before the truncating cast rounds to the nearest step. The difference from
        // the minimum cannot be negative, so only the upper end needs a cap to stay within five
        // bits.
        const auto q0 = static_cast<uint32_t>(std::min(31.0f, (x[j] - lo) * id + 0.5f));
        const auto q1 = static_cast<uint32_t>(std::min(31.0f, (x[j + 16] - lo) * id + 0.5f));
        // Values j and j + 16 share a byte for their low four bits, and their fifth bits go to
        // positions j and j + 16 of qh. Index 19, binary 10011, stores nibble 3 and high bit 1.
        qs[j] = static_cast<uint8_t>((q0 & 0xfu) | ((q1 & 0xfu) << 4));
        qh |= ((q0 >> 4) & 1u) << j;
        qh |= ((q1 >> 4) & 1u) << (j + 16);
    }
    std::memcpy(out, &dh, 2);
    std::memcpy(out + 2, &mh, 2);
    std::memcpy(out + 4, &qh, 4);
    std::memcpy(out + 8, qs, sizeof qs);
}

// Undoes put_q5_1 with the scale and minimum as rounded to half precision, so the result shows the
// format's full error. The bit positions must mirror those used there.
void get_q5_1(const uint8_t* in, float* x) {
    uint16_t dh = 0;
    uint16_t mh = 0;
    uint32_t qh = 0;
    std::memcpy(&dh, in, 2);
    std::memcpy(&mh, in + 2, 2);
    std::memcpy(&qh, in + 4, 4);
    const float d = from_half(dh);
    const float m = from_half(mh);
    for (int j = 0; j < kQ5Block / 2; ++j) {
        const uint32_t q0 = (in[8 + j] & 0xfu) | (((qh >> j) & 1u) << 4);
        const uint32_t q1 = (in[8 + j] >> 4) | (((qh >> (j + 16)) & 1u) << 4);
        x[j] = static_cast<float>(q0) * d + m;
        x[j + 16] = static_cast<float>(q1) * d + m;
    }
}

size_t row_bytes(Type type, int64_t n) {
    switch (type) {
        case Type::F32: return static_cast<size_t>(n) * 4;
        case Type::F16: return static_cast<size_t>(n) * 2;
        // The division drops a partial block, so n must be a multiple of 32. A row of 768 values
        // has 24 blocks and takes 576 bytes.
        case Type::Q5_1: return static_cast<size_t>(n / kQ5Block) * kQ5BlockBytes;
    }
    return 0;
}

// Encodes one row on its own. For Q5_1 the blocks start at the row's first value and never span
// two rows, so rows can be encoded separately and written one after another.
std::vector<uint8_t> encode_row(Type type, const std::vector<float>& row) {
    std::vector<uint8_t> out(row_bytes(type, static_cast<int64_t>(row.size())));
    switch (type) {
        case Type::F32:
            std::memcpy(out.data(), row.data(), out.size());
            break;
        case Type::F16:
            for (size_t i = 0; i < row.size(); ++i) {
                const uint16_t h = to_half(row[i]);
                std::memcpy(out.data() + 2 * i, &h, 2);
            }
            break;
        case Type::Q5_1:
            for (size_t b = 0; b < row.size() / kQ5Block; ++b) {
                put_q5_1(row.data() + b * kQ5Block, out.data() + b * kQ5BlockBytes);
            }
            break;
    }
    return out;
}

// What the library will see after loading: the row passed through the file's number format.
std::vector<float> round_trip(Type type, const std::vector<float>& row) {
    // Encoding and decoding again exposes the rounding that check has to allow for; F32 loses
    // nothing and is simply copied.
    const std::vector<uint8_t> bytes = encode_row(type, row);
    std::vector<float> back(row.size());
    switch (type) {
        case Type::F32:
            back = row;
            break;
        case Type::F16:
            for (size_t i = 0; i < row.size(); ++i) {
                uint16_t h = 0;
                std::memcpy(&h, bytes.data() + 2 * i, 2);
                back[i] = from_half(h);
            }
            break;
        case Type::Q5_1:
            for (size_t b = 0; b < row.size() / kQ5Block; ++b) {
                get_q5_1(bytes.data() + b * kQ5BlockBytes, back.data() + b * kQ5Block);
            }
            break;
    }
    return back;
}

// Slaney-style mel filterbank for 16 kHz audio, as the library's log-mel step expects.
std::vector<float> mel_filters() {
    // The scale is linear below 1000 Hz, where 200/3 Hz make one mel, so 1000 Hz lies at mel 15.
    // Above that it is logarithmic, 27 mels for each factor of 6.4, which puts 6400 Hz at mel 42.
    const double f_sp = 200.0 / 3.0;
    const double min_log_hz = 1000.0;
    const double min_log_mel = min_log_hz / f_sp;
    const double log_step = std::log(6.4) / 27.0;
    const auto hz_to_mel = [&](double hz) {
        return hz >= min_log_hz ? min_log_mel + std::log(hz / min_log_hz) / log_step : hz / f_sp;
    };
    const auto mel_to_hz = [&](double mel) {
        return mel >= min_log_mel ? min_log_hz * std::exp(log_step * (mel - min_log_mel)) : f_sp * mel;
    };
    const double top = hz_to_mel(8000.0);
    // 80 overlapping triangles need 82 corner points, spaced evenly in mel and converted back to
    // Hz. Filter m starts at corner m, peaks at m + 1 and ends at m + 2.
    std::vector<double> edges(kMels + 2);
    for (int i = 0; i < kMels + 2; ++i) {
        edges[static_cast<size_t>(i)] = mel_to_hz(top * i / (kMels + 1));
    }
    std::vector<float> out(static_cast<size_t>(kMels) * kFftBins);
    for (size_t m = 0; m < static_cast<size_t>(kMels); ++m) {
        // A triangle of this height over its width has area one in Hz, so wide filters at high
        // frequencies do not outweigh narrow ones.
        const double norm = 2.0 / (edges[m + 2] - edges[m]);
        for (size_t k = 0; k < static_cast<size_t>(kFftBins); ++k) {
            // Bins lie 40 Hz apart, since 8000 Hz is divided over 200 steps.
            const double hz = 8000.0 * static_cast<double>(k) / (kFftBins - 1);
            const double rise = (hz - edges[m]) / (edges[m + 1] - edges[m]);
            const double fall = (edges[m + 2] - hz) / (edges[m + 2] - edges[m + 1]);
            // Outside the triangle one of the two slopes is negative, so their minimum is too, and
            // the clamp turns it into zero.
            out[m * kFftBins + k] = static_cast<float>(std::max(0.0, std::min(rise, fall)) * norm);
        }
    }
    return out;
}

// The tests run in ascending order of id and each relies on the earlier ones having returned. That
// is why the language lookup only sees ids from kLangBase to just below kTranslate and cannot
// index outside the table.
std::string token_text(int32_t id) {
    if (id < 256) {
        return std::string(1, static_cast<char>(id));  // every byte, so any prompt tokenizes
    }
    if (id == kHallo) return "Hallo";
    if (id == kWelt) return " Welt";
    if (id < kEot) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "tok%05d", id);
        return buf;
    }
    // Control tokens get the names the library itself gives them when a file leaves them out.
    if (id == kEot) return "[_EOT_]";
    if (id == kSot) return "[_SOT_]";
    if (id < kTranslate) return "[_LANG_" + std::string(kLanguages[static_cast<size_t>(id - kLangBase)]) + "]";
    if (id == kTranslate) return "[_TRANSLATE_]";
    if (id == kTranscribe) return "[_TRANSCRIBE_]";
    if (id == kSolm) return "[_SOLM_]";
    if (id == kPrev) return "[_PREV_]";
    if (id == kNosp) return "[_NOSP_]";
    if (id == kNoTimestamps) return "[_NOT_]";
    if (id == kTimestampBase) return "[_BEG_]";
    // Ids after the timestamp base count up from 1: 50365 becomes "[_TT_1]", and the last one,
    // 51864, becomes "[_TT_1500]".
    return "[_TT_" + std::to_string(id - kTimestampBase) + "]";
}

// The decoder's blocks add nothing (all output projections are zero) and positions are zero, so
// the final layer norm sees the previous token's embedding row alone. The same rows are the
// output projection: logit(y | x) = row[y] . norm(row[x]). Rows are built from Walsh patterns
// (orthogonal, zero mean, so the norm only rescales them). Each row leans on the direction of
// the token before it in the chain and grows by kGrowth, so the successor outscores both the
// token itself and its predecessor:
//   <|notimestamps|>, <|transcribe|>, <|translate|> -> "Hallo" -> " Welt" -> end of text,
//   <|startoftext|> -> <|de|> (for language detection).
class Embedding {
public:
    explicit Embedding(int32_t state) : state_(state) {
        // A logit sums over all entries of a row, so each entry shrinks as the row grows. With 64
        // entries each is 0.3125 in size, and a unit row scored against its own normalised form
        // gives about 64 x 0.3125 = 20.
        const double unit = kLogitScale / state;  // makes logits independent of the state size
        // Chosen so that the squares of both weights add up to one. Leaning on the predecessor
        // then changes a row's direction but not its length; with 0.9 the remaining share is about
        // 0.44.
        const double a = std::sqrt(1.0 - kLean * kLean);
        set(kSot, unit, {{kDirSot, 1.0}});
        set(kLangDe, unit * kGrowth, {{kDirSot, kLean}, {kDirLang, a}});
        set(kNoTimestamps, unit, {{kDirNot, 1.0}});
        set(kTranscribe, unit, {{kDirTranscribe, 1.0}});
        set(kTranslate, unit, {{kDirTranslate, 1.0}});
        set(kHallo, unit * kGrowth, {{kDirNot, kStart}, {kDirTranscribe, kStart}, {kDirTranslate, kStart},
                                     {kDirHallo, 1.0}});
        set(kWelt, unit * kGrowth * kGrowth, {{kDirHallo, kLean}, {kDirWelt, a}});
        set(kEot, unit * kGrowth * kGrowth * kGrowth, {{kDirWelt, kLean}, {kDirEot, a}});
    }

    const std::map<int32_t, std::vector<float>>& rows() const { return rows_; }

    // Scores every transition as the library will compute it from the stored numbers.
    void check(Type type) const {
        // Scoring uses the rounded rows, since half precision and especially Q5_1 shift both the
        // embedding and the projection.
        std::map<int32_t, std::vector<float>> stored;
        for (const auto& [id, row] : rows_) {
            stored[id] = round_trip(type, row);
        }
        const auto logits_after = [&](int32_t prev) {
            std::vector<double> x(stored.at(prev).begin(), stored.at(prev).end());
            double mean = 0.0;
            for (double v : x) mean += v;
            mean /= state_;
            double var = 0.0;
            for (double v : x) var += (v - mean) * (v - mean);
            var /= state_;
            // Repeats the final layer norm, with epsilon inside the root. The file gives that norm
            // a gain of one and a bias of zero, so no further scaling follows.
            for (double& v : x) v = (v - mean) / std::sqrt(var + kLayerNormEps);
            std::map<int32_t, double> logits;
            for (const auto& [id, row] : stored) {
                double dot = 0.0;
                for (size_t i = 0; i < row.size(); ++i) dot += row[i] * x[i];
                logits[id] = dot;
            }
            return logits;
        };
        const auto expect = [&](int32_t prev, int32_t next, bool languages_only) {
            const auto logits = logits_after(prev);
            double runner_up = languages_only ? -1e30 : 0.0;  // zero rows score 0
            for (const auto& [id, logit] : logits) {
                const bool is_language = id >= kLangBase && id < kTranslate;
                if (id != next && (!languages_only || is_language)) runner_up = std::max(runner_up, logit);
            }
            // Demands a clear margin rather than a bare win, and the exception stops write_model
            // before it has opened the output.
            if (logits.at(next) - runner_up < kMinMargin) {
                throw std::runtime_error("token " + std::to_string(prev) + " -> " + std::to_string(next) +
                                         " wins by only " + std::to_string(logits.at(next) - runner_up));
            }
        };
        expect(kNoTimestamps, kHallo, false);
        expect(kTranscribe, kHallo, false);
        expect(kTranslate, kHallo, false);
        expect(kHallo, kWelt, false);
        expect(kWelt, kEot, false);
        expect(kSot, kLangDe, true);
    }

private:
    static constexpr double kLogitScale = 20.0;
    // Makes the successor win although it shares only part of its direction with the current
    // token. After "Hallo", " Welt" scores about 20 x 16 x 0.9 / 1.32 = 218, while "Hallo" itself
    // reaches about 20 x 4 x 1.32 = 106.
    static constexpr double kGrowth = 4.0;
    static constexpr double kLean = 0.9;
    // "Hallo" leans equally on three possible start tokens. After any of them it scores about 20 x
    // 4 x 0.5 = 40 against 20 for the start token itself, a margin of 20 where kMinMargin asks for
    // 10.
    static constexpr double kStart = 0.5;
    static constexpr double kMinMargin = 10.0;
    // The values are bit masks for set, not mere labels. Different nonzero masks give orthogonal
    // sign patterns, and mask 0 would give a constant row, which the layer norm wipes out. Masks 1
    // to 8 use the low four index bits, so the patterns repeat every 16 entries.
    enum : unsigned { kDirSot = 1, kDirLang, kDirNot, kDirTranscribe, kDirTranslate, kDirHallo, kDirWelt, kDirEot };

    void set(int32_t id, double scale, std::initializer_list<std::pair<unsigned, double>> parts) {
        std::vector<float> row(static_cast<size_t>(state_));
        for (int32_t i = 0; i < state_; ++i) {
            double v = 0.0;
            for (const auto& [mask, weight] : parts) {
                // The sign depends on whether the index and the mask share an odd number of set
                // bits. With mask 3, entries 0 to 3 get plus, minus, minus, plus.
                v += (std::popcount(static_cast<unsigned>(i) & mask) % 2 ? -weight : weight);
            }
            row[static_cast<size_t>(i)] = static_cast<float>(v * scale);
        }
        rows_[id] = std::move(row);
    }

    int32_t state_;
    // Sorted by id, which write_model needs to fill the gaps between rows in file order.
    std::map<int32_t, std::vector<float>> rows_;
};

// Owns the file handle and turns write errors into exceptions. Call close after the last write:
// buffered data may only reach the disk there, and the destructor closes without reporting a
// failure.
class Writer {
public:
    explicit Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) throw std::runtime_error("cannot write " + path);
        // Must come before the first write, since a stream's buffer can only be set while it is
        // unused.
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~Writer() {
        if (file_) std::fclose(file_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void bytes(const void* data, size_t n) {
        if (n && std::fwrite(data, 1, n, file_) != n) throw std::runtime_error("write failed");
        written_ += n;
    }
    void i32(int32_t v) { bytes(&v, 4); }
    void zeros(size_t n) {
        // One shared 1 MiB block is written repeatedly, so even the largest zero tensor needs no
        // memory of its own size.
        static const std::vector<uint8_t> block(1 << 20);
        while (n) {
            const size_t k = std::min(n, block.size());
            bytes(block.data(), k);
            n -= k;
        }
    }
    void close() {
        // The handle is cleared before the result is looked at, so the destructor does not close
        // it a second time when this throws.
        if (std::fclose(std::exchange(file_, nullptr)) != 0) throw std::runtime_error("write failed");
    }
    size_t written() const { return written_; }

private:
    std::FILE* file_;
    size_t written_ = 0;
};

enum class Fill { Zeros, Ones, Embedding };

struct Tensor {
    std::string name;
    Type type;
    // The first entry is the length of a contiguous row and the rest multiply to the number of
    // rows, which is how write_model reads them.
    std::vector<int32_t> ne;
    Fill fill = Fill::Zeros;
};

std::vector<Tensor> tensor_list(const Size& size) {
    const int32_t n = size.state;
    // Applies to weight matrices only; norms, biases and positions stay in F32. Quantised rows are
    // n or 4n long, so a width divisible by 32 suits them all.
    const Type w = size.ftype == kFtypeQ5_1 ? Type::Q5_1 : Type::F16;
    const Type conv = Type::F16;  // the library keeps convolutions in f16 for every quantisation
    std::vector<Tensor> t;
    // Ones for the gain and zeros for the bias leave a pure normalisation, the form that
    // Embedding's check assumes.
    const auto norm = [&](const std::string& prefix) {
        t.push_back({prefix + ".weight", Type::F32, {n}, Fill::Ones});
        t.push_back({prefix + ".bias", Type::F32, {n}});
    };
    // The input width comes first because a file row holds the weights of one output. Both parts
    // take the default fill of zeros, which silences every block's projections.
    const auto linear = [&](const std::string& prefix, int32_t in, int32_t out, bool bias) {
        t.push_back({prefix + ".weight", w, {in, out}});
        if (bias) t.push_back({prefix + ".bias", Type::F32, {out}});
    };
    const auto attention = [&](const std::string& prefix) {
        linear(prefix + ".query", n, n, true);
        linear(prefix + ".key", n, n, false);
        linear(prefix + ".value", n, n, true);
        linear(prefix + ".out", n, n, true);
    };

    t.push_back({"encoder.positional_embedding", Type::F32, {n, kAudioCtx}});
    t.push_back({"encoder.conv1.weight", conv, {3, kMels, n}});
    t.push_back({"encoder.conv1.bias", Type::F32, {1, n}});
    t.push_back({"encoder.conv2.weight", conv, {3, n, n}});
    t.push_back({"encoder.conv2.bias", Type::F32, {1, n}});
    for (int32_t i = 0; i < size.layers; ++i) {
        const std::string p = "encoder.blocks." + std::to_string(i);
        norm(p + ".attn_ln");
        attention(p + ".attn");
        norm(p + ".mlp_ln");
        linear(p + ".mlp.0", n, 4 * n, true);
        linear(p + ".mlp.2", 4 * n, n, true);
    }
    norm("encoder.ln_post");

    t.push_back({"decoder.positional_embedding", Type::F32, {n, kTextCtx}});
    t.push_back({"decoder.token_embedding.weight", w, {n, kVocab}, Fill::Embedding});
    for (int32_t i = 0; i < size.layers; ++i) {
        const std::string p = "decoder.blocks." + std::to_string(i);
        norm(p + ".attn_ln");
        attention(p + ".attn");
        norm(p + ".cross_attn_ln");
        attention(p + ".cross_attn");
        norm(p + ".mlp_ln");
        linear(p + ".mlp.0", n, 4 * n, true);
        linear(p + ".mlp.2", 4 * n, n, true);
    }
    norm("decoder.ln");
    return t;
}

void write_model(const std::string& path, const Size& size) {
    const Type w = size.ftype == kFtypeQ5_1 ? Type::Q5_1 : Type::F16;
    const Embedding embedding(size.state);
    // Runs before the file is opened, so a token chain that fails to win leaves nothing on disk.
    embedding.check(w);

    Writer out(path);
    out.i32(static_cast<int32_t>(kMagic));
    // Plain f16 is written as 1, the quantised variant as 9 + 2000 = 2009.
    const int32_t ftype = size.ftype == kFtypeF16 ? size.ftype : size.ftype + 1000 * kQuantVersion;
    // The values carry no labels, so their order is the format. State, heads and layers appear
    // twice, once for the encoder and once for the decoder.
    for (int32_t v : {kVocab, kAudioCtx, size.state, size.heads, size.layers, kTextCtx, size.state, size.heads,
                      size.layers, kMels, ftype}) {
        out.i32(v);
    }

    out.i32(kMels);
    out.i32(kFftBins);
    const std::vector<float> filters = mel_filters();
    out.bytes(filters.data(), filters.size() * sizeof(float));

    out.i32(kVocab);
    for (int32_t id = 0; id < kVocab; ++id) {
        const std::string text = token_text(id);
        // The length prefix lets a token hold any byte, including the zero byte of token 0.
        out.i32(static_cast<int32_t>(text.size()));
        out.bytes(text.data(), text.size());
    }

    for (const Tensor& t : tensor_list(size)) {
        out.i32(static_cast<int32_t>(t.ne.size()));
        // The name's length comes before the type and dimensions, but its characters only after
        // them.
        out.i32(static_cast<int32_t>(t.name.size()));
        out.i32(static_cast<int32_t>(t.type));
        for (int32_t d : t.ne) out.i32(d);
        out.bytes(t.name.data(), t.name.size());

        const int64_t row = t.ne[0];
        // A kernel of shape {3, n, n} counts as n x n rows of three values.
        int64_t rows = 1;
        for (size_t i = 1; i < t.ne.size(); ++i) rows *= t.ne[i];
        switch (t.fill) {
            case Fill::Zeros:
                out.zeros(row_bytes(t.type, row) * static_cast<size_t>(rows));  // zero encodes as zero bytes
                break;
            case Fill::Ones: {
                const std::vector<uint8_t> ones = encode_row(t.type, std::vector<float>(static_cast<size_t>(row), 1.0f));
                for (int64_t r = 0; r < rows; ++r) out.bytes(ones.data(), ones.size());
                break;
            }
            case Fill::Embedding: {
                // Id of the next row still to be written. The first crafted row is 256, so 256
                // zero rows precede it; after 257 follow 49999 more up to 50257. The zeros after
                // the loop complete the table to kVocab rows.
                int32_t next = 0;
                for (const auto& [id, values] : embedding.rows()) {
                    out.zeros(row_bytes(t.type, row) * static_cast<size_t>(id - next));
                    const std::vector<uint8_t> bytes = encode_row(t.type, values);
                    out.bytes(bytes.data(), bytes.size());
                    next = id + 1;
                }
                out.zeros(row_bytes(t.type, row) * static_cast<size_t>(rows - next));
                break;
            }
        }
    }
    // Has to succeed before main renames the file, because the last buffered bytes are written
    // here.
    out.close();
}

}  // namespace

int main(int argc, char** argv) {
    std::string names;
    for (const Size& s : kSizes) names += (names.empty() ? "" : "|") + std::string(s.name);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <out.bin> <%s>\n", argv[0], names.c_str());
        return 2;
    }
    const std::string path = argv[1];
    // The name must match exactly; an unknown one ends with the list of known sizes and status 2,
    // before any file is touched.
    const auto size = std::find_if(kSizes.begin(), kSizes.end(), [&](const Size& s) { return s.name == argv[2]; });
    if (size == kSizes.end()) {
        std::fprintf(stderr, "unknown size '%s' (known: %s)\n", argv[2], names.c_str());
        return 2;
    }
    // Written aside and renamed, so an interrupted run never leaves a file that looks complete.
    const std::string partial = path + ".partial";
    try {
        write_model(partial, *size);
        std::filesystem::rename(partial, path);
    } catch (const std::exception& e) {
        // The writer is already closed by stack unwinding. The non-throwing overload also copes
        // with a partial file that was never created, so the original error is the one reported.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        std::fprintf(stderr, "whisper-model-gen: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %s model, %jd bytes\n", path.c_str(), argv[2],
                static_cast<intmax_t>(std::filesystem::file_size(path)));
    return 0;
}
