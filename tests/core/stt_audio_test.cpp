// Preparing recordings for the recogniser: WAV reading, down-mix, filter, resampling, trimming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "audio/wav_writer.hpp"
#include "helpers.hpp"
#include "stt/audio_prep.hpp"

namespace {

using core_test::TempDir;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Tests compare error texts by their beginning. This prefix stands for a file refused because of
// its header, the next one for a file whose format was accepted but whose sample data is missing
// or cut.
const std::string kUnreadable = "WAV-Datei nicht lesbar: ";
const std::string kBrokenData = "WAV-Daten fehlerhaft: ";

// Low byte first, as WAV files store numbers: 0x1234 is appended as 0x34, 0x12. The cast keeps
// just the low eight bits.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The left operand is taken by value and extended, so the caller's own vector stays as it was and
// chunks can be chained from temporaries.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chunk padded to even length; `declared` overrides the length field.
Bytes chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> declared = std::nullopt) {
    // Exactly four characters are copied, so an id must have at least four; the terminating zero
    // is left out.
    Bytes b(id, id + 4);
    put32(b, declared.value_or(static_cast<std::uint32_t>(body.size())));
    b = b + body;
    // The pad byte is not counted in the length field: a body of 3 bytes declares 3 but takes 8 +
    // 3 + 1 = 12 bytes in the file.
    if (body.size() % 2) b.push_back(0);
    return b;
}

// Builds the 16-byte format body. Byte rate and frame size are derived from the arguments, so
// 48000 Hz stereo at 16 bits gives 192000 and 4. Nothing is validated, because the rejection tests
// need impossible values; with the largest rate the product simply wraps in 32 bits.
Bytes fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * (bits / 8));
    put16(b, static_cast<std::uint16_t>(channels * (bits / 8)));
    put16(b, bits);
    return b;
}

Bytes fmt_extensible(std::uint16_t sub_format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b = fmt(0xFFFE, channels, rate, bits);
    // The extension counts 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format. Its first two bytes carry the actual sample type and the tail fills the rest,
    // which makes the body 40 bytes long.
    put16(b, 22);
    put16(b, bits);
    put32(b, 0);
    put16(b, sub_format);
    const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    return b;
}

Bytes riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
    Bytes body(form, form + 4);
    for (const auto& c : chunks) body = body + c;
    Bytes b{'R', 'I', 'F', 'F'};
    // The length covers the form and the chunks but not the eight bytes in front of them. Tests
    // that append a data chunk by hand afterwards leave this number too small on purpose, so the
    // reader must not stop there.
    put32(b, static_cast<std::uint32_t>(body.size()));
    return b + body;
}

Bytes pcm16(const std::vector<float>& values) {
    Bytes b;
    // Values must lie within -1 to 1, since scaling by 32767 then stays inside 16 bits. The reader
    // divides by 32768, so a round trip is close but not exact in general. Going through the
    // signed type first keeps the bit pattern of negative samples.
    for (float v : values) put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))));
    return b;
}

fs::path write_file(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    auto path = dir / name;
    core_test::write_text(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Yields `count` values in a row. Where a test passes frames times channels, the values are spread
// over the interleaved channels, which is fine as long as the test looks at lengths or compares
// two ways of reading the same file.
std::vector<float> sine(double frequency, double rate, std::size_t count, double amplitude = 0.5) {
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return v;
}

// Measures the half-open range from `from` up to but excluding `to`. The range must not be empty,
// as the sum is divided by its length, and it must lie inside the vector.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// --- reading -------------------------------------------------------------------------

TEST(SttWavRead, ScalesEachSampleFormat) {
    const float eps23 = std::ldexp(1.0f, -23);
    // The bytes are little-endian and integer formats are scaled by a power of two. Unsigned 8-bit
    // is centred on 128, so 64 gives (64 - 128) / 128 = -0.5; the 16-bit bytes 00 40 are 16384 /
    // 32768 = 0.5. Floats pass through unclamped, which is why -1.5 and 3.0 are expected as they
    // stand.
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
        Bytes fmt_body;
        Bytes data;
        std::vector<float> expected;
    } cases[] = {
        {"8-bit unsigned", 8000, 1, fmt(1, 1, 8000, 8), {0, 64, 128, 255}, {-1.0f, -0.5f, 0.0f, 127.0f / 128}},
        {"16-bit", 44100, 2, fmt(1, 2, 44100, 16), {0x00, 0x80, 0xFF, 0xFF, 0x00, 0x40, 0xFF, 0x7F},
         {-1.0f, -1.0f / 32768, 0.5f, 32767.0f / 32768}},
        {"24-bit", 48000, 1, fmt(1, 1, 48000, 24), {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00},
         {-1.0f, -eps23, 0.5f, eps23}},
        {"32-bit integer", 48000, 1, fmt(1, 1, 48000, 32), {0, 0, 0, 0x80, 0, 0, 0, 0x40, 1, 0, 0, 0},
         {-1.0f, 0.5f, std::ldexp(1.0f, -31)}},
        {"32-bit float", 16000, 1, fmt(3, 1, 16000, 32), {0, 0, 0x80, 0x3E, 0, 0, 0xC0, 0xBF, 0, 0, 0x40, 0x40},
         {0.25f, -1.5f, 3.0f}},
        {"extensible 24-bit", 48000, 1, fmt_extensible(1, 1, 48000, 24), {0x00, 0x00, 0x40, 0x01, 0x00, 0x00}, {0.5f, eps23}},
        {"extensible float", 22050, 3, fmt_extensible(3, 3, 22050, 32), {0, 0, 0x80, 0x3E, 0, 0, 0xC0, 0xBF, 0, 0, 0, 0}, {0.25f, -1.5f, 0.0f}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = write_file(dir, "x.wav", riff({chunk("fmt ", c.fmt_body), chunk("data", c.data)}));
        auto wav = stt::read_wav(path);
        ASSERT_TRUE(wav) << wav.error();
        EXPECT_EQ(wav->sample_rate, c.rate);
        EXPECT_EQ(wav->channels, c.channels);
        // Exact comparison is justified because dividing by a power of two loses nothing for these
        // values.
        EXPECT_EQ(wav->samples, c.expected);
    }
}

TEST(SttWavRead, FindsChunksInAnyOrderAndSkipsPaddedUnknownOnes) {
    TempDir dir;
    // Data comes before the format, so the reader has to remember where it is until the format is
    // known. The chunks of 3 and 5 bytes carry a pad byte; without skipping it, the next id would
    // be read one byte off.
    auto path = write_file(dir, "order.wav",
                           riff({chunk("LIST", {'a', 'b', 'c'}), chunk("data", {0x00, 0x40, 0x00, 0xC0}),
                                 chunk("fact", {1, 2, 3, 4, 5}), chunk("fmt ", fmt(1, 1, 8000, 16)),
                                 chunk("junk", {9})}));
    auto wav = stt::read_wav(path);
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(wav->sample_rate, 8000u);
    EXPECT_EQ(wav->samples, (std::vector<float>{0.5f, -0.5f}));
}

// The recorder writes 0 into both lengths first; a crash leaves them that way.
TEST(SttWavRead, ReadsUnfinalisedRecordingsUpToTheLastWholeSample) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::optional<std::uint32_t> declared;  // nothing: as the recorder leaves it
        std::size_t stray_bytes;
    } cases[] = {
        {"length 0", 1, std::nullopt, 0},
        {"length 0, cut inside a sample", 1, std::nullopt, 1},
        {"length 0, extensible header", 4, std::nullopt, 1},
        {"length unknown", 2, 0xFFFFFFFFu, 1},
        {"length past the end", 1, 1000u, 1},
    };
    TempDir dir;
    // All values are exact in 16 bits, and eight of them fill whole frames for 1, 2 and 4
    // channels.
    const std::vector<float> values = {0.25f, -0.5f, 0.125f, 0.75f, -1.0f, 0.0f, 0.5f, -0.25f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes header = audio::wav_header(c.channels, 16000, std::nullopt);
        if (c.declared) {
            // The data length is the last field of the header, so its four bytes are overwritten
            // in place, low byte first.
            const std::size_t at = header.size() - 4;
            for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(*c.declared >> (8 * i));
        }
        Bytes bytes = header;
        // Scaling by 32768 instead of using pcm16 makes the values come back exactly: 0.125 is
        // stored as 4096 and read as 4096 / 32768. The lowest value, -1.0, just fits as -32768.
        for (float v : values) put16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32768.0f)));
        // A stray byte is half a sample and must vanish from the result instead of causing an
        // error or an extra value.
        bytes.insert(bytes.end(), c.stray_bytes, 0x7F);
        auto path = write_file(dir, "cut.wav", bytes);

        auto wav = stt::read_wav(path);
        ASSERT_TRUE(wav) << wav.error();
        EXPECT_EQ(wav->channels, c.channels);
        EXPECT_EQ(wav->samples, values);
    }
}

TEST(SttWavRead, UnfinalisedMonoRecordingLoadsUnchanged) {
    TempDir dir;
    const auto values = sine(440, 16000, 1000);
    auto path = write_file(dir, "open.wav", audio::wav_header(1, 16000, std::nullopt) + pcm16(values));
    // pcm16 rounds, so the reference is what read_wav delivers and not the original sine. At 16
    // kHz mono the loader must hand these samples on without filtering or interpolating.
    auto expected = stt::read_wav(path);
    auto loaded = stt::load_wav_16k_mono(path);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(expected);
    ASSERT_EQ(loaded->size(), values.size());
    EXPECT_EQ(*loaded, expected->samples);
}

TEST(SttWavRead, RejectsBrokenFilesWithTheMatchingError) {
    const Bytes valid = riff({chunk("fmt ", fmt(1, 1, 16000, 16)), chunk("data", {1, 0, 2, 0})});
    Bytes zero_channels = fmt(1, 1, 16000, 16);
    // Offset 2 is the low byte of the channel count; the high byte is already 0, so the count
    // becomes 0. The four bytes from offset 4 are the rate, and cutting the body to 14 bytes
    // removes the field for the bits per sample.
    zero_channels[2] = 0;
    Bytes zero_rate = fmt(1, 1, 16000, 16);
    std::fill(zero_rate.begin() + 4, zero_rate.begin() + 8, 0);
    Bytes short_fmt = fmt(1, 1, 16000, 16);
    short_fmt.resize(14);
    const Bytes riff_head = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};

    // Each case breaks one thing, so the prefix tells which stage noticed it. The last group has a
    // valid format: a finalised chunk declaring 3 bytes of 16-bit sound, or 7 bytes of 24-bit
    // sound, ends inside a sample and is an error, unlike a recording whose length was never
    // written.
    struct Case {
        const char* name;
        Bytes bytes;
        const std::string& prefix;
    } cases[] = {
        {"empty file", {}, kUnreadable},
        {"text", {'k', 'e', 'i', 'n', ' ', 'W', 'A', 'V', ' ', 'h', 'i', 'e', 'r', '!'}, kUnreadable},
        {"RIFF of another form", riff({chunk("fmt ", fmt(1, 1, 16000, 16))}, "AVI "), kUnreadable},
        {"header cut after 8 bytes", Bytes(valid.begin(), valid.begin() + 8), kUnreadable},
        {"header cut inside fmt", Bytes(valid.begin(), valid.begin() + 30), kUnreadable},
        {"fmt missing", riff({chunk("data", {1, 0, 2, 0})}), kUnreadable},
        {"fmt too short", riff({chunk("fmt ", short_fmt), chunk("data", {1, 0})}), kUnreadable},
        {"format 0x0055", riff({chunk("fmt ", fmt(0x0055, 1, 16000, 16)), chunk("data", {1, 0})}), kUnreadable},
        {"12-bit PCM", riff({chunk("fmt ", fmt(1, 1, 16000, 12)), chunk("data", {1, 0})}), kUnreadable},
        {"64-bit float", riff({chunk("fmt ", fmt(3, 1, 16000, 64)), chunk("data", Bytes(8))}), kUnreadable},
        {"extensible of another kind", riff({chunk("fmt ", fmt_extensible(0x0055, 1, 16000, 16)), chunk("data", {1, 0})}),
         kUnreadable},
        {"no channels", riff({chunk("fmt ", zero_channels), chunk("data", {1, 0})}), kUnreadable},
        {"rate 0", riff({chunk("fmt ", zero_rate), chunk("data", {1, 0})}), kUnreadable},
        {"rate 1 Hz", riff({chunk("fmt ", fmt(1, 1, 1, 16)), chunk("data", {1, 0})}), kUnreadable},
        {"rate 100 Hz", riff({chunk("fmt ", fmt(1, 2, 100, 16)), chunk("data", {1, 0, 2, 0})}), kUnreadable},
        {"rate 999 Hz", riff({chunk("fmt ", fmt(3, 1, 999, 32)), chunk("data", Bytes(4))}), kUnreadable},
        {"rate 384001 Hz", riff({chunk("fmt ", fmt(1, 1, 384001, 16)), chunk("data", {1, 0})}), kUnreadable},
        {"rate 4294967295 Hz", riff({chunk("fmt ", fmt(1, 1, 0xFFFFFFFFu, 16)), chunk("data", {1, 0})}), kUnreadable},
        {"data missing", riff({chunk("fmt ", fmt(1, 1, 16000, 16)), chunk("LIST", {1, 2})}), kBrokenData},
        {"data ends inside a 16-bit sample", riff({chunk("fmt ", fmt(1, 1, 16000, 16)), chunk("data", {1, 0, 2})}),
         kBrokenData},
        {"data ends inside a 24-bit sample",
         riff({chunk("fmt ", fmt(1, 2, 16000, 24)), chunk("data", {1, 2, 3, 4, 5, 6, 7}), chunk("LIST", {1, 2})}),
         kBrokenData},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = stt::load_wav_16k_mono(write_file(dir, "bad.wav", c.bytes));
        ASSERT_FALSE(result);
        // Searching backwards from position 0 can match only there, which makes this a test for
        // the beginning of the text. The following size check demands that some detail comes after
        // the prefix.
        EXPECT_EQ(result.error().rfind(c.prefix, 0), 0u) << result.error();
        EXPECT_GT(result.error().size(), c.prefix.size());
    }
    // A path that does not exist and a directory must be reported like an unreadable file.
    for (const auto& missing : {dir / "nicht-da.wav", dir.path()}) {
        auto result = stt::load_wav_16k_mono(missing);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().rfind(kUnreadable, 0), 0u) << result.error();
    }
}

// The lowest and highest plausible rates still load.
TEST(SttWavRead, AcceptsTheEdgesOfThePlausibleRates) {
    TempDir dir;
    for (std::uint32_t rate : {stt::kLowestRate, stt::kHighestRate}) {
        SCOPED_TRACE(rate);
        auto path = write_file(dir, "edge.wav", riff({chunk("fmt ", fmt(1, 1, rate, 16)), chunk("data", pcm16(sine(50, rate, 1000)))}));
        auto loaded = stt::load_wav_16k_mono(path);
        ASSERT_TRUE(loaded) << loaded.error();
        // The length is rounded down: 1000 frames at 1000 Hz become 16000 samples, at 384000 Hz
        // they become 41.
        EXPECT_EQ(loaded->size(), std::size_t{1000} * stt::kTargetRate / rate);
    }
}

// Sound for more than the longest preparable time is refused from the header, before a single
// sample is read or allocated: the files are sparse, their size is all the header needs.
TEST(SttWavRead, RefusesMoreThanTheLongestAudioBeforeReadingIt) {
    const std::uint64_t seconds = std::uint64_t{stt::kLongestAudioHours} * 3600;
    struct Case {
        const char* name;
        Bytes fmt_body;
        std::uint64_t frame_bytes, rate;
        std::optional<std::uint32_t> declared;  // the data length field; none: the true length
    } cases[] = {
        {"lowest rate, 8 bit", fmt(1, 1, 1000, 8), 1, 1000, std::nullopt},
        {"16 kHz mono, length never written", fmt(1, 1, 16000, 16), 2, 16000, 0u},
        {"48 kHz stereo, length unknown", fmt(1, 2, 48000, 16), 4, 48000, 0xFFFFFFFFu},
        {"highest rate, 8 channels float", fmt_extensible(3, 8, 384000, 32), 32, 384000, 0u},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This needs 64 bits. At 384000 Hz with 32 bytes per frame, four hours and one frame come
        // to 176947200032 bytes, far beyond what the 32-bit length field can express.
        const std::uint64_t data = (c.rate * seconds + 1) * c.frame_bytes;  // one frame too many
        Bytes head = riff({chunk("fmt ", c.fmt_body)});
        // The data header is appended by hand, because chunk() would need the whole body in
        // memory. Extending the file afterwards supplies the body as zeros.
        head.insert(head.end(), {'d', 'a', 't', 'a'});
        put32(head, c.declared.value_or(data > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data)));
        auto path = write_file(dir, "lang.wav", head);
        fs::resize_file(path, head.size() + data);

        auto result = stt::load_wav_16k_mono(path);
        ASSERT_FALSE(result);
        // The full text is compared here, so that a refusal for some other header fault does not
        // pass as the length limit.
        EXPECT_EQ(result.error(), kUnreadable + "Aufnahme länger als 4 Stunden");
        fs::remove(path);
    }
}

// Whatever lands on disk, the answer is samples or one of the two errors.
TEST(SttWavRead, SurvivesEveryCutAndCorruptedHeaderByte) {
    const Bytes valid = riff({chunk("LIST", {'x', 'y', 'z'}), chunk("fmt ", fmt_extensible(1, 2, 48000, 24)),
                              chunk("data", Bytes(60, 0x33))});
    TempDir dir;
    // Success is returned but asserted for the intact file alone, since a cut or changed byte may
    // still leave a readable recording. For the others it is enough that the call returns and that
    // an error carries a known prefix.
    auto check = [&](const Bytes& bytes) {
        auto result = stt::load_wav_16k_mono(write_file(dir, "f.wav", bytes));
        if (!result) {
            const auto& e = result.error();
            EXPECT_TRUE(e.rfind(kUnreadable, 0) == 0 || e.rfind(kBrokenData, 0) == 0) << e;
        }
        return result.ok();
    };
    ASSERT_TRUE(check(valid));
    for (std::size_t cut = 0; cut < valid.size(); ++cut) check(Bytes(valid.begin(), valid.begin() + cut));
    // The data body is 60 bytes, which needs no padding, so all that comes before it is header: 80
    // of 140 bytes. With three values per position that makes 240 corrupted files after the 140
    // cut ones.
    const std::size_t header_end = valid.size() - 60;
    for (std::size_t at = 0; at < header_end; ++at) {
        // Zero, the top bit and all bits set drive length and count fields to their extremes; 0xFF
        // in the highest byte of a length declares more than four billion bytes.
        for (std::uint8_t value : {0x00, 0x80, 0xFF}) {
            Bytes corrupted = valid;
            corrupted[at] = value;
            check(corrupted);
        }
    }
}

// --- down-mix and resampling --------------------------------------------------------

TEST(SttDownmix, AveragesEachFrameIncludingAnIncompleteLastOne) {
    // A last frame with missing channels is divided by the samples it has. In stereo a lone 1.0
    // stays 1.0 instead of becoming 0.5, and with three channels 4 and 5 give 4.5.
    struct Case {
        std::uint16_t channels;
        std::vector<float> in, out;
    } cases[] = {
        {1, {0.5f, -0.25f}, {0.5f, -0.25f}},
        {2, {1.0f, 3.0f, -1.0f, 1.0f}, {2.0f, 0.0f}},
        {2, {0.5f, 0.25f, 1.0f}, {0.375f, 1.0f}},
        {3, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {2.0f, 4.5f}},
        {4, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(stt::downmix(c.in, c.channels), c.out);
    }
}

TEST(SttResample, InterpolatesLinearlyAndHoldsTheLastSample) {
    // Output i reads at position i * rate / 16000, and the output length is the input length *
    // 16000 / rate, rounded down. From 8000 Hz the last position is 3.5, which has no right
    // neighbour, so 3 is held. Two samples at 48000 Hz are less than one output step and give an
    // empty result.
    struct Case {
        std::uint32_t rate;
        std::vector<float> in, out;
    } cases[] = {
        {8000, {0, 1, 2, 3}, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3}},
        {24000, {0, 1, 2, 3, 4}, {0, 1.5f, 3}},
        {48000, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 3, 6}},
        {48000, {1, 2}, {}},
        {16000, {0.1f, -0.7f, 0.3f}, {0.1f, -0.7f, 0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(stt::resample_linear(c.in, c.rate), c.out);
    }
}

// A minute at 44.1 kHz: positions far into the signal still land where integer maths says.
TEST(SttResample, StaysOnTheSampleGridForLongInputs) {
    const std::uint64_t rate = 44100;
    std::vector<float> alternating(rate * 60);
    // Neighbours differ by the full range, so even a small error in the position shows up directly
    // in the value.
    for (std::size_t k = 0; k < alternating.size(); ++k) alternating[k] = static_cast<float>(k % 2);
    const auto out = stt::resample_linear(alternating, rate);
    ASSERT_EQ(out.size(), 16000u * 60);
    std::size_t off = 0;
    for (std::uint64_t i = 0; i + 1 < out.size(); ++i) {
        // Output 1 sits at 44100 / 16000, so k is 2 and the fraction is 12100 / 16000 = 0.75625.
        // From an even k the signal climbs from 0 to 1, from an odd one it falls, hence the two
        // formulas below. The product i * rate exceeds 32 bits late in the minute.
        const std::uint64_t k = i * rate / 16000;
        const double fraction = static_cast<double>(i * rate % 16000) / 16000.0;
        const double expected = k % 2 ? 1.0 - fraction : fraction;
        // Misses are counted and checked once, so a drift does not print hundreds of thousands of
        // failures.
        if (std::abs(out[i] - expected) > 1e-4) ++off;
    }
    EXPECT_EQ(off, 0u);
}

TEST(SttResample, LoadedLengthFollowsRateAndFrames) {
    // Expected lengths are frames * 16000 / rate, rounded down: 1001 frames at 48000 Hz give 333,
    // and 1000 at 22050 Hz give 725. Channels do not enter into it. Two frames at 48000 Hz load
    // successfully as an empty result.
    struct Case {
        std::uint16_t channels;
        std::uint32_t rate;
        std::size_t frames, expected;
    } cases[] = {
        {2, 48000, 1200, 400},  {2, 48000, 1001, 333}, {1, 8000, 501, 1002},
        {1, 44100, 44100, 16000}, {1, 22050, 1000, 725}, {1, 16000, 777, 777},
        {2, 16000, 10, 10},     {1, 48000, 2, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.rate) + " Hz, " + std::to_string(c.frames));
        auto path = write_file(dir, "len.wav",
                               riff({chunk("fmt ", fmt(1, c.channels, c.rate, 16)),
                                     chunk("data", pcm16(sine(300, c.rate, c.frames * c.channels)))}));
        auto loaded = stt::load_wav_16k_mono(path);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->size(), c.expected);
        if (c.rate == 16000 && c.channels == 1) {
            EXPECT_EQ(*loaded, stt::read_wav(path)->samples) << "must stay bit-exact";
        }
    }
}

// --- block-wise preparation ---------------------------------------------------------

std::vector<float> noise(std::size_t count, std::uint32_t seed) {
    std::vector<float> v(count);
    for (auto& x : v) {
        // The unsigned product wraps at 32 bits, so a seed gives the same sequence on each run and
        // a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 and subtracting
        // 1 maps them to -1 up to just under 1, and the factor 0.9 keeps pcm16 clear of its
        // limits.
        x = 0.9f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

// Noise in 16-bit PCM of the usual rates and channel counts, with lengths that end mid-step.
struct NoiseWav {
    std::uint16_t channels;
    std::uint32_t rate;
    std::size_t frames;

    std::string name() const {
        return std::to_string(channels) + " x " + std::to_string(rate) + " Hz, " + std::to_string(frames);
    }
    // The rate doubles as the seed, so writing the same case again produces the same file.
    fs::path write(TempDir& dir) const {
        return write_file(dir, "noise.wav",
                          riff({chunk("fmt ", fmt(1, channels, rate, 16)), chunk("data", pcm16(noise(frames * channels, rate)))}));
    }
};
// The mix covers rates above 16 kHz, 8 kHz where samples are added, and stereo at 16 kHz where
// channels are merged without a change of rate.
constexpr NoiseWav kNoiseWavs[] = {
    {2, 48000, 10007}, {3, 44100, 5003}, {1, 96000, 4099}, {1, 8000, 1001}, {2, 22050, 999}, {2, 16000, 777},
    {2, 48000, 40},  // shorter than the filter
};

// Blocks that split frames' neighbours, the filter's reach and the resampler's steps anywhere
// give exactly what the whole signal gives in one piece.
TEST(SttPrepareInBlocks, BlockBoundariesDoNotChangeTheResult) {
    TempDir dir;
    for (const auto& c : kNoiseWavs) {
        SCOPED_TRACE(c.name());
        auto path = c.write(dir);
        auto wav = stt::read_wav(path);
        ASSERT_TRUE(wav) << wav.error();
        // The reference runs the stages one after another over the complete signal, independently
        // of the loader's blocks.
        const auto whole = stt::resample_to_16k(stt::downmix(wav->samples, c.channels), c.rate);
        ASSERT_EQ(whole.size(), static_cast<std::size_t>(std::uint64_t{c.frames} * 16000 / c.rate));
        // The sizes run from a single sample to the loader's own block size, with 64 and 65 on
        // either side of the filter's length at 48 kHz.
        for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{65},
                                  std::size_t{333}, std::size_t{4096}, stt::kBlockSamples}) {
            auto loaded = stt::load_wav_16k_mono(path, block);
            ASSERT_TRUE(loaded) << loaded.error();
            // Equality is exact, not approximate: whatever filter and resampler carry from one
            // block to the next has to lead to the same float results as one pass.
            EXPECT_EQ(*loaded, whole) << "blocks of " << block;
        }
    }
}

// The recognition during a recording reads only what came after its last cut: that tail must
// be sample for sample what the whole file gives there, or a text recognised ahead could differ
// from the one the whole recording gives.
TEST(SttPrepareInBlocks, ReadingFromALaterSampleGivesTheWholeResultsTail) {
    TempDir dir;
    for (const auto& c : kNoiseWavs) {
        SCOPED_TRACE(c.name());
        auto path = c.write(dir);
        auto whole = stt::load_wav_16k_mono(path);
        ASSERT_TRUE(whole) << whole.error();
        const std::size_t n = whole->size();
        // At the start, within the filter's reach of it, anywhere, at and past the end.
        for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{11}, n / 3, n / 2 + 7,
                                 n - 1, n, n + 100}) {
            for (std::size_t block : {std::size_t{7}, stt::kBlockSamples}) {
                // The start position counts samples of the 16 kHz result, not frames of the file.
                auto tail = stt::load_wav_16k_mono(path, block, from);
                ASSERT_TRUE(tail) << tail.error();
                // Clamping keeps the iterator inside the vector. Starting at the end or 100
                // samples beyond it must succeed with an empty result and not report an error.
                const std::vector<float> expected(whole->begin() + static_cast<std::ptrdiff_t>(std::min(from, n)),
                                                  whole->end());
                EXPECT_EQ(*tail, expected) << "from " << from << ", blocks of " << block;
            }
        }
    }
}

// Returns the number after a field such as "VmSize:" in KiB, or -1 if no line begins with it. The
// conversion skips the blanks in front and stops at the unit. The file describes the calling
// process, so the child has to ask for itself.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// A minute of 8 channels at 48 kHz is 88 MiB of samples and 3.7 MiB of result. The
// preparation runs in a child whose address space may grow by the result and 16 MiB: reading
// all samples first does not fit.
TEST(SttPrepareInBlocks, TakesTheResultsMemoryAndLittleMore) {
    constexpr std::uint32_t kRate = 48000;
    constexpr std::uint16_t kChannels = 8;
    constexpr std::uint64_t kFrames = std::uint64_t{kRate} * 60;
    TempDir dir;
    Bytes head = riff({chunk("fmt ", fmt(1, kChannels, kRate, 16))});
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    put32(head, static_cast<std::uint32_t>(kFrames * kChannels * 2));
    auto path = write_file(dir, "minute.wav", head);
    fs::resize_file(path, head.size() + kFrames * kChannels * 2);  // sparse: silence

    // From 48000 to 16000 Hz one sample in three remains: 960000 floats, or 3840000 bytes.
    const std::uint64_t result_bytes = kFrames / 3 * sizeof(float);
    // An empty string means success, so any failure inside the child arrives as readable text in
    // the comparison at the end. The limit set in there does not touch the test process.
    const auto outcome = core_test::in_child([&]() -> std::string {
        const long used_kib = status_kib("VmSize:");
        if (used_kib < 0) return "no VmSize";
        // The limit is for the whole address space, so what the child already uses is measured
        // first and converted from KiB to bytes; the result and 16 MiB are added on top.
        const rlim_t limit = static_cast<rlim_t>(used_kib) * 1024 + result_bytes + (16u << 20);
        const rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0) return "no limit";
        auto loaded = stt::load_wav_16k_mono(path);
        if (!loaded) return loaded.error();
        return loaded->size() == kFrames / 3 ? "" : "length " + std::to_string(loaded->size());
    });
    EXPECT_EQ(outcome, "");
}

// --- low-pass ----------------------------------------------------------------------

TEST(SttLowPass, KeepsSpeechBandAndRemovesWhatWouldFoldBack) {
    // Going down to 16 kHz, anything above 8000 Hz would fold back into the audible result. The
    // two low tones must therefore pass within half a percent, and the two high ones drop to a
    // thousandth or less.
    struct Case {
        double frequency;
        double min_gain, max_gain;
    } cases[] = {
        {1000, 0.995, 1.005},
        {3000, 0.995, 1.005},
        {12000, 0.0, 0.001},
        {20000, 0.0, 0.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        const auto in = sine(c.frequency, 48000, 4800);
        const auto out = stt::low_pass(in, 48000);
        ASSERT_EQ(out.size(), in.size());
        // The first and last 64 samples are left out, because near the ends the filter reaches
        // past the signal and the level drops there.
        const double gain = rms(out, 64, 4736) / rms(in, 64, 4736);
        EXPECT_GE(gain, c.min_gain);
        EXPECT_LE(gain, c.max_gain);
        if (c.frequency <= 3000) {
            // Centred filter: no delay, a shifted output would differ sample by sample.
            double worst = 0.0;
            for (std::size_t i = 64; i < 4736; ++i) worst = std::max(worst, std::abs(double{out[i]} - in[i]));
            EXPECT_LT(worst, 0.005);
        }
    }
}

// A lone impulse anywhere, edges included, gives the same response cut at the signal's ends.
TEST(SttLowPass, ImpulseResponseIsCentredNormalisedAndTheSameEverywhere) {
    const std::size_t n = 600;
    std::vector<float> impulse(n, 0.0f);
    impulse[300] = 1.0f;
    const auto reference = stt::low_pass(impulse, 48000);
    // The impulse sits at 300 and the filter reaches 32 samples to each side, so 268 up to and
    // including 332 holds its 65 weights, with the centre at h[32].
    std::vector<float> h(reference.begin() + 268, reference.begin() + 333);
    double sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k) {
        sum += h[k];
        EXPECT_FLOAT_EQ(h[k], h[64 - k]);
        EXPECT_LE(h[k], h[32]);
    }
    // Weights that add up to 1 leave a constant signal at its level. The centre weight of an ideal
    // low-pass is twice the cutoff divided by the rate, here 2 * 7200 / 48000 = 0.3.
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_NEAR(h[32], 2.0 * 7200 / 48000, 0.02);

    // Lengths of 1 and 40 are shorter than the filter, 65 equals it, and 600 leaves room in the
    // middle, so the response gets cut on both sides, on one or not at all.
    for (std::size_t length : {std::size_t{1}, std::size_t{40}, std::size_t{65}, n}) {
        for (std::size_t at = 0; at < length; ++at) {
            std::vector<float> in(length, 0.0f);
            in[at] = 1.0f;
            const auto out = stt::low_pass(in, 48000);
            ASSERT_EQ(out.size(), length);
            for (std::size_t q = 0; q < length; ++q) {
                const auto offset = static_cast<long>(q) - static_cast<long>(at);
                // An output at distance d from the impulse shows weight h[d + 32], and beyond 32
                // samples nothing. The weights are not rescaled at the edges: a signal of length 1
                // comes out as h[32] and not as 1.
                const float expected = std::abs(offset) <= 32 ? h[static_cast<std::size_t>(offset + 32)] : 0.0f;
                ASSERT_EQ(out[q], expected) << "length " << length << ", impulse at " << at << ", output " << q;
            }
        }
    }
}

TEST(SttLowPass, DownsamplingFiltersBeforeResampling) {
    TempDir dir;
    // A sine of amplitude 0.5 has an RMS of about 0.354, so the 1000 Hz tone must arrive at nearly
    // full level, while 12000 Hz must be all but gone.
    struct Case {
        double frequency;
        double min_rms, max_rms;
    } cases[] = {{1000, 0.34, 0.37}, {12000, 0.0, 0.005}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        const auto in = sine(c.frequency, 48000, 48000);
        auto path = write_file(dir, "hi.wav", riff({chunk("fmt ", fmt(1, 1, 48000, 16)), chunk("data", pcm16(in))}));
        auto loaded = stt::load_wav_16k_mono(path);
        ASSERT_TRUE(loaded) << loaded.error();
        ASSERT_EQ(loaded->size(), 16000u);
        const double level = rms(*loaded, 100, 15900);
        EXPECT_GE(level, c.min_rms);
        EXPECT_LE(level, c.max_rms);
    }
    // Without the filter 12 kHz folds back to 4 kHz at full strength.
    EXPECT_GT(rms(stt::resample_linear(sine(12000, 48000, 48000), 48000), 100, 15900), 0.3);
}

// --- trimming ------------------------------------------------------------------------

struct Segment {
    // For a square wave this is the exact RMS; for noise it is the largest amplitude, and the RMS
    // is lower.
    float level;
    std::size_t count;
    bool noise = false;  // otherwise a square wave, whose RMS is exactly `level`
};

std::vector<float> signal_of(const std::vector<Segment>& segments) {
    std::vector<float> v;
    // One seed runs on through all segments, so a second noise segment continues the sequence
    // instead of repeating the first.
    std::uint32_t seed = 12345;
    for (const auto& s : segments) {
        for (std::size_t i = 0; i < s.count; ++i) {
            if (s.noise) {
                seed = seed * 1664525u + 1013904223u;
                v.push_back(s.level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f));
            } else {
                v.push_back(i % 2 ? -s.level : s.level);
            }
        }
    }
    return v;
}

TEST(SttTrim, CutsTheSilentTailKeepingAFifthOfASecond) {
    // Loudness is judged in windows of 320 samples against the loudest one, and 3200 samples stay
    // after the last loud window. Speech of 16100 samples ends in window 51, so 51 * 320 + 3200 =
    // 19520 remain. With a level of 0.5 the threshold is 0.01: a tail of 0.0075 goes, one of 0.015
    // stays. Ten samples at 0.02 count as loud, but averaged over a full window they would give
    // about 0.0035 and be cut.
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        std::size_t removed;
    } cases[] = {
        {"speech then three quiet seconds", {{0.3f, 16000, true}, {0.001f, 48000, true}}, 64000 - 16000 - 3200},
        {"speech ending inside a window", {{0.3f, 16100}, {0.0f, 48000}}, 64100 - (51 * 320 + 3200)},
        {"tail under 2 % of the peak", {{0.5f, 3200}, {0.0075f, 16000}}, 19200 - 6400},
        {"tail over 2 % of the peak", {{0.5f, 3200}, {0.015f, 16000}}, 0},
        {"short last window judged on its own length", {{0.5f, 320}, {0.0f, 15680}, {0.02f, 10}}, 0},
        {"pause shorter than the margin", {{0.3f, 16000}, {0.0f, 3200}}, 0},
        {"quiet recording", {{0.004f, 64000}}, 0},
    };
    core_test::ConsoleCapture console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = signal_of(c.segments);
        auto samples = original;
        // Trimming works in place and returns the number of samples removed; what remains must be
        // the untouched beginning of the original.
        EXPECT_EQ(stt::trim_trailing_silence(samples), c.removed);
        ASSERT_EQ(samples.size(), original.size() - c.removed);
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), original.begin()));
    }
}

TEST(SttTrim, LogsTheRemovedSecondsOnlyWhenSomethingWasCut) {
    core_test::ConsoleCapture console;
    // 3000 quiet samples are fewer than the 3200 that are kept anyway, so nothing is cut and
    // nothing may be logged.
    auto untouched = signal_of({{0.3f, 16000}, {0.0f, 3000}});
    ASSERT_EQ(stt::trim_trailing_silence(untouched), 0u);
    EXPECT_EQ(console.text(), "");

    // The seconds are (silence - 3200) / 16000 with one decimal: 48000 gives 2.8, and 48100 gives
    // 2.806, which is still shown as 2.8.
    struct Case {
        std::size_t silence;
        const char* seconds;
    } cases[] = {{48000, "2.8"}, {48100, "2.8"}, {4800, "0.1"}, {160000 + 3200, "10.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto samples = signal_of({{0.3f, 16000}, {0.0f, c.silence}});
        // The captured text grows with each case, so its length is noted first and just the new
        // part is compared.
        const auto before = console.text().size();
        ASSERT_GT(stt::trim_trailing_silence(samples), 0u);
        // The first 22 characters of the new line are skipped and not checked. A line shorter than
        // that would make substr throw, so the log prefix must keep its width.
        EXPECT_EQ(console.text().substr(before).substr(22),
                  std::string("[INFO][wortfang::stt] [STT] ") + c.seconds + " s Stille am Ende entfernt\n");
    }
}

}  // namespace
