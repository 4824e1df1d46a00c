// Pure parts of the recorder: file header, sample conversion, gain, speech counting, guard.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "audio/capture.hpp"
#include "audio/guard.hpp"
#include "audio/wav_writer.hpp"
#include "helpers.hpp"

namespace {

using namespace audio;
using core_test::TempDir;

// Assembles a little-endian value: bytes 10 27 00 00 (hex) give 16 + 39 * 256 = 10000. The top
// byte is cast before its shift because an int cannot hold a byte of 0x80 or more moved up by 24
// bits. Nothing checks the bounds, so callers need at + 4 within the vector.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
// Takes exactly four bytes by count, since the tags in the file carry no terminator.
std::string tag_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

TEST(WavHeader, LayoutPerChannelCount) {
    // byte_rate is rate * channels * 2 and block_align is channels * 2, because samples are 16
    // bits wide: 44100 * 4 * 2 = 352800 and 4 * 2 = 8. The four-channel row uses a 40-byte fmt
    // chunk instead of 16, which pushes the data tag from 36 to 60 and the first sample from 44 to
    // 68.
    struct Case {
        std::uint16_t channels;
        std::uint32_t rate;
        std::size_t size, data_at;
        std::uint32_t fmt_length, byte_rate;
        std::uint16_t tag, block_align;
    } cases[] = {
        {1, 16000, 44, 36, 16, 32000, 1, 2},
        {2, 48000, 44, 36, 16, 192000, 1, 4},
        {4, 44100, 68, 60, 40, 352800, 0xFFFE, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        auto h = wav_header(c.channels, c.rate, 1000);
        // An assertion, not an expectation, because the reads below index into the header
        // unchecked.
        ASSERT_EQ(h.size(), c.size);
        EXPECT_EQ(tag_at(h, 0), "RIFF");
        // The RIFF length leaves out its own tag and length field, 8 bytes together: 44 - 8 + 1000
        // = 1036 for the small header.
        EXPECT_EQ(u32_at(h, 4), c.size - 8 + 1000);
        EXPECT_EQ(tag_at(h, 8), "WAVE");
        EXPECT_EQ(tag_at(h, 12), "fmt ");
        EXPECT_EQ(u32_at(h, 16), c.fmt_length);
        EXPECT_EQ(u16_at(h, 20), c.tag);
        EXPECT_EQ(u16_at(h, 22), c.channels);
        EXPECT_EQ(u32_at(h, 24), c.rate);
        EXPECT_EQ(u32_at(h, 28), c.byte_rate);
        EXPECT_EQ(u16_at(h, 32), c.block_align);
        EXPECT_EQ(u16_at(h, 34), 16);
        EXPECT_EQ(tag_at(h, c.data_at), "data");
        EXPECT_EQ(u32_at(h, c.data_at + 4), 1000u);
    }
    // These fields exist only in the 68-byte form: the length of the extension, the valid bits per
    // sample and the channel mask, which has one bit per channel, so four channels give 0xF.
    auto extensible = wav_header(4, 44100, 0);
    EXPECT_EQ(u16_at(extensible, 36), 22);
    EXPECT_EQ(u16_at(extensible, 38), 16);
    EXPECT_EQ(u32_at(extensible, 40), 0x0000000Fu);
    const std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    EXPECT_EQ(std::memcmp(extensible.data() + 44, pcm, 16), 0);
    // Twenty channels would need 20 bits, but the mask stops at 18: (1 << 18) - 1 = 0x3FFFF.
    EXPECT_EQ(u32_at(wav_header(20, 8000, 0), 40), 0x3FFFFu) << "mask covers at most 18 channels";

    // Without a sample length both length fields are zero. Offset 40 holds the data length here
    // because two channels use the 44-byte header.
    auto placeholder = wav_header(2, 48000, std::nullopt);
    EXPECT_EQ(u32_at(placeholder, 4), 0u) << "lengths are filled in only at the end";
    EXPECT_EQ(u32_at(placeholder, 40), 0u);
}

TEST(WavWriter, FinalisedFileHasConsistentLengths) {
    TempDir dir;
    // Covers an empty recording, a very short one and one of 20000 bytes, which is more than the 8
    // KiB buffer holds and so has to be written out in several pieces.
    for (std::size_t samples : {std::size_t{0}, std::size_t{3}, std::size_t{10000}}) {
        auto path = dir / ("t" + std::to_string(samples) + ".wav");
        auto writer = WavWriter::create(path, 1, 16000);
        ASSERT_TRUE(writer);
        // For i below 5 the unsigned subtraction wraps, and the cast to 16 bits brings back the
        // negative number, so the samples start -5, -4, -3.
        for (std::size_t i = 0; i < samples; ++i) ASSERT_TRUE((*writer)->write(static_cast<std::int16_t>(i - 5)));
        ASSERT_TRUE((*writer)->finalize());
        auto text = core_test::read_text(path);
        // Goes through a byte vector because the read helpers combine unsigned bytes; a signed
        // char would smear its sign over the higher ones.
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        ASSERT_EQ(bytes.size(), 44 + samples * 2);
        // For 10000 samples the file has 20044 bytes, the RIFF length is 20036 and the data length
        // 20000.
        EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(u32_at(bytes, 40), samples * 2);
        if (samples == 3) {
            EXPECT_EQ(u16_at(bytes, 44), static_cast<std::uint16_t>(-5));
        }
    }
    // The parent folder is missing, and create reports failure rather than making the folder.
    EXPECT_FALSE(WavWriter::create(dir / "fehlt" / "x.wav", 1, 16000));
}

// A file-size limit stands in for a full disk: writes past it fail (with SIGXFSZ ignored)
// and a write that crosses it lands only in part.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is set, because SIGXFSZ ends the process by default;
    // once ignored, a write past the limit fails with EFBIG instead. The limit holds for the whole
    // process, so anything else the test writes meanwhile is bound by it too.
    explicit FileSizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered. The hard limit stays, so lift() can raise the soft one
        // again without special rights.
        limited.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Restores the limit even when an ASSERT leaves the test early, so later tests can write
    // again.
    ~FileSizeLimit() { lift(); }
    // A copy would restore the limit when it is destroyed, while the original is still meant to
    // hold it down.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return set_; }
    void lift() {
        // A test may lift the limit midway and the destructor calls this again; the second call
        // must not touch limit or signal.
        if (lifted_) return;
        lifted_ = true;
        // The limit goes first and the signal handling second. In the other order a write in
        // between could still end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }

private:
    rlimit previous_{};
    void (*previous_signal_)(int);
    bool set_ = false;
    bool lifted_ = false;
};

TEST(WavWriter, AFullDiskKeepsTheHeaderTrueAndTheFramesWhole) {
    // Every room leaves one byte over: 10001 is 5000 mono frames of 2 bytes or 2500 stereo frames
    // of 4, and 16387 is 2731 frames of 6. The write that meets the limit therefore lands in the
    // middle of a sample, and the writer has to get back to a whole frame.
    struct Case {
        std::uint16_t channels;
        std::size_t room;         // bytes of samples that fit, deliberately not a whole frame
        bool space_comes_back;    // the limit goes before the recording ends
    } cases[] = {
        {1, 10001, true},
        {2, 10001, true},
        {3, 16387, true},  // 6-byte frames never line up with the 8 KiB buffer
        {2, 10001, false},
        {3, 16387, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, space comes back: " + std::to_string(c.space_comes_back));
        const auto path = dir / "voll.wav";
        // More than two channels need the longer header, as the layout test shows.
        const std::size_t header = c.channels > 2 ? 68 : 44;
        // Each value carries its frame number and its channel, so a shift by one sample shows.
        auto value = [](std::uint32_t frame, std::uint16_t channel) {
            // Multiplying by 8 keeps the low three bits free for the channel, so dividing by 8
            // returns the frame number. The largest value, 3999 * 8 + 2 = 31994, still fits in 16
            // bits; the modulo is there for that.
            return static_cast<std::int16_t>((frame % 4000) * 8 + channel);
        };
        // Half of these frames is at least 24000 bytes even in mono, so the limit is always
        // reached before the halfway point where it may be lifted.
        const std::uint32_t frames = 24000;
        std::size_t accepted = 0;
        // Declared outside the block so that the result outlives the writer and the limit, both of
        // which must be gone before the file is read and judged.
        app::Result<app::Done> finished = app::Done{};
        {
            // The limit applies to the size of the file, so the header has to be counted in for
            // exactly c.room bytes of samples to fit.
            FileSizeLimit limit(header + c.room);
            ASSERT_TRUE(limit.set());
            auto writer = WavWriter::create(path, c.channels, 16000);
            ASSERT_TRUE(writer) << writer.error();
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                // Lifted before the first channel of frame 12000, so from there on whole frames
                // are offered with space available.
                if (frame == frames / 2 && c.space_comes_back) limit.lift();
                for (std::uint16_t channel = 0; channel < c.channels; ++channel)
                    accepted += (*writer)->write(value(frame, channel)) ? 1 : 0;
            }
            // Called while the limit still stands in the cases where space never returns, so the
            // end of the recording cannot be written and the error has to surface here.
            finished = (*writer)->finalize();
        }
        // Some writes must have returned false; samples refused while the disk was full are not
        // reported as stored.
        EXPECT_LT(accepted, std::size_t{frames} * c.channels) << "samples were lost";
        if (c.space_comes_back) {
            EXPECT_TRUE(finished) << finished.error();
        } else {
            ASSERT_FALSE(finished) << "the lost end of the recording is reported";
            EXPECT_EQ(finished.error(), std::strerror(EFBIG));
        }

        const auto text = core_test::read_text(path);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        ASSERT_GE(bytes.size(), header);
        const std::size_t frame_bytes = 2u * c.channels;
        // The data length is the last field of either header, at 40 or at 64.
        const std::uint32_t data = u32_at(bytes, header - 4);
        EXPECT_EQ(data, bytes.size() - header) << "the header names exactly what the file holds";
        EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(data % frame_bytes, 0u);
        std::vector<std::uint32_t> kept;  // frame numbers (modulo 4000) in file order
        // The bound keeps a torn last frame from being read past the end; the modulo check above
        // has already reported it.
        for (std::size_t at = header; at + frame_bytes <= bytes.size(); at += frame_bytes) {
            // Channel 0 adds nothing to the value, so the other channels of the frame must equal
            // it plus their own number.
            const auto first = static_cast<std::int16_t>(u16_at(bytes, at));
            for (std::uint16_t channel = 0; channel < c.channels; ++channel) {
                ASSERT_EQ(static_cast<std::int16_t>(u16_at(bytes, at + 2 * channel)), first + channel)
                    << "frame at byte " << at << " is torn or shifted";
            }
            kept.push_back(static_cast<std::uint32_t>(first) / 8);
        }
        // Everything that fitted, in order; then, once there is space again, one unbroken run
        // up to the last frame offered.
        const std::size_t fitted = c.room / frame_bytes;
        ASSERT_GE(kept.size(), fitted);
        for (std::uint32_t i = 0; i < fitted; ++i) ASSERT_EQ(kept[i], i % 4000);
        if (!c.space_comes_back) {
            // Nothing beyond the limit may be in the file, not even part of a frame.
            EXPECT_EQ(kept.size(), fitted);
            continue;
        }
        // All 12000 frames offered after the lift must be there in addition to those that fitted
        // before.
        ASSERT_GE(kept.size(), fitted + frames / 2);
        EXPECT_EQ(kept.back(), (frames - 1) % 4000);
        // Starts one past the first frame after the loss, because the gap between the frames at
        // fitted - 1 and fitted is the one break allowed. After it each number follows its
        // predecessor, and 3999 is followed by 0.
        for (std::size_t i = fitted + 1; i < kept.size(); ++i) ASSERT_EQ(kept[i], (kept[i - 1] + 1) % 4000) << i;
    }
}

TEST(SampleConversion, ToSigned16) {
    // Full scale is 32768, as 0.5 giving 16384 shows. 1.0 would be one too many for 16 bits and is
    // held at 32767, while -1.0 fits exactly.
    EXPECT_EQ(from_f32(1.0f), 32767);
    EXPECT_EQ(from_f32(-1.0f), -32768);
    EXPECT_EQ(from_f32(0.5f), 16384);
    EXPECT_EQ(from_f32(-0.00002f), 0) << "truncates toward zero";
    EXPECT_EQ(from_f32(3.0f), 32767);
    EXPECT_EQ(from_f32(-3.0f), -32768);
    // Converting NaN straight to an integer is undefined in C++, so zero is pinned as its result.
    EXPECT_EQ(from_f32(std::numeric_limits<float>::quiet_NaN()), 0);
    // Unsigned samples rest at 32768, so the conversion moves the whole range down by that amount.
    EXPECT_EQ(from_u16(0), -32768);
    EXPECT_EQ(from_u16(65535), 32767);
    EXPECT_EQ(from_u16(32768), 0);
    EXPECT_EQ(from_i16(-123), -123);
}

TEST(InputGain, PercentToSamples) {
    // At 300 percent 16384 becomes 49152 and -20000 becomes -60000; both are held at the ends of
    // the 16-bit range. At 50 percent -3 becomes -1.5 and then -1. No percentage at all leaves
    // samples as they are.
    struct Case {
        std::optional<std::uint32_t> percent;
        std::int16_t in, out;
    } cases[] = {
        {300, from_f32(0.5f), 32767},  // amplified past full scale: clipped, not wrapped
        {300, -20000, -32768},
        {50, 16384, 8192},
        {50, -3, -1},  // truncates toward zero
        {1000, 10000, 30000},  // acts as 300
        {0, 12345, 0},
        {100, -32768, -32768},
        {std::nullopt, 31111, 31111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent ? std::to_string(*c.percent) : "none");
        EXPECT_EQ(Gain::from_percent(c.percent).apply(c.in), c.out);
    }
    EXPECT_TRUE(Gain::from_percent(100).is_identity());
    EXPECT_FALSE(Gain::from_percent(101).is_identity());
}

// The writer slot and the counters are shared with the capture path, so the test can watch them
// after every buffer. A buffer names its samples as float, signed or unsigned, in this order, with
// two pointers null, followed by the number of values.
TEST(CapturePath, WritesConvertedSamplesAndCountsSpeech) {
    TempDir dir;
    auto slot = std::make_shared<WriterSlot>();
    auto counters = std::make_shared<GuardCounters>();
    counters->reset(16000);
    auto path = dir / "a.wav";
    // The writer moves into the slot, where the capture path finds it and where the test finalizes
    // it at the end.
    slot->writer = std::move(*WavWriter::create(path, 1, 16000));
    CapturePath capture(slot, counters, Gain::from_percent(std::nullopt));

    // Two percent of full scale is about 655.4, so 655 in either direction is still quiet and 656
    // is speech.
    const std::int16_t quiet[] = {10, -655, 655, 0};
    capture.on_buffer({nullptr, quiet, nullptr, 4});
    EXPECT_EQ(counters->samples_total.load(), 4u);
    EXPECT_EQ(counters->last_speech.load(), kNoSpeech) << "peak 655 is below 2 %";

    const float loud[] = {0.0f, -0.02f, 0.01f};  // -0.02 gives -655: still quiet
    capture.on_buffer({loud, nullptr, nullptr, 3});
    EXPECT_EQ(counters->last_speech.load(), kNoSpeech);
    const std::int16_t speech[] = {1, -656};
    capture.on_buffer({nullptr, speech, nullptr, 2});
    // 4 + 3 + 2 = 9: quiet buffers count towards the total as well.
    EXPECT_EQ(counters->samples_total.load(), 9u);
    EXPECT_EQ(counters->last_speech.load(), 9u) << "speech ends at the buffer's end";
    const std::int16_t after[] = {0, 0, 0};
    // The total moves on to 12 while the speech mark stays at 9; the guard measures silence as the
    // distance between the two.
    capture.on_buffer({nullptr, after, nullptr, 3});
    EXPECT_EQ(counters->last_speech.load(), 9u);

    // Unsigned input counts every delivered value.
    const std::uint16_t raw[] = {32768, 65535};
    // 65535 converts to 32767, which is loud, so both counters end at 12 + 2 = 14.
    capture.on_buffer({nullptr, nullptr, raw, 2});
    EXPECT_EQ(counters->samples_total.load(), 14u);
    EXPECT_EQ(counters->last_speech.load(), 14u);

    // Must come before the file is read, since samples may still sit in the buffer and the lengths
    // are filled in only here.
    ASSERT_TRUE(slot->writer->finalize());
    auto text = core_test::read_text(path);
    ASSERT_EQ(text.size(), 44u + 14 * 2);
    std::int16_t written[14];
    std::memcpy(written, text.data() + 44, sizeof written);
    // All buffers in order of delivery, converted but not amplified: 0.01 * 32768 = 327.68 becomes
    // 327, and the resting value 32768 becomes 0.
    const std::int16_t expected[14] = {10, -655, 655, 0, 0, -655, 327, 1, -656, 0, 0, 0, 0, 32767};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(written[i], expected[i]) << i;
}

// The slot stays empty. Samples that reach no file must not be counted either, or the guard would
// measure a recording that does not exist.
TEST(CapturePath, DropsBuffersWithoutAWriter) {
    auto slot = std::make_shared<WriterSlot>();
    auto counters = std::make_shared<GuardCounters>();
    core_test::ConsoleCapture console;
    CapturePath capture(slot, counters, Gain::from_percent(std::nullopt));
    const std::int16_t samples[] = {1000, 2000};
    capture.on_buffer({nullptr, samples, nullptr, 2});
    capture.on_buffer({nullptr, samples, nullptr, 2});
    EXPECT_EQ(counters->samples_total.load(), 0u);
    auto text = console.text();
    EXPECT_NE(text.find("[STREAM] Callback #0, received 2 samples"), std::string::npos) << text;
    // First and last occurrence coincide when the text appears once, but also when it is missing
    // altogether, so the check for its presence below is needed too.
    EXPECT_EQ(text.find("[STREAM] WARNING: Writer is None!"), text.rfind("[STREAM] WARNING: Writer is None!"))
        << "warned once, for the first buffer only";
    EXPECT_NE(text.find("WARNING: Writer is None!"), std::string::npos);
}

TEST(Guard, DecisionForCounters) {
    // Counters count single samples and not frames, so one second of stereo at 48 kHz is 96000.
    constexpr std::uint64_t rate = 48000 * 2;
    // The three limits are in seconds: muted microphone, silence after speech, maximum length; 0
    // turns one off. Each is reached at exactly its sample count: 5 * 96000 = 480000 fires and
    // 479999 does not. Silence runs from the last speech, so 10 s recorded with speech up to 7 s
    // makes 3 s, and one sample less is too short.
    struct Case {
        const char* what;
        SchutzGrenzen grenzen;
        std::uint64_t total, last_speech;
        std::optional<Grund> expected;
    } cases[] = {
        {"nothing recorded yet", {5, 5, 5}, 0, kNoSpeech, std::nullopt},
        {"muted microphone reaches its limit", {5, 0, 0}, 5 * rate, kNoSpeech, Grund::StillesMikrofon},
        {"muted microphone not yet", {5, 0, 0}, 5 * rate - 1, kNoSpeech, std::nullopt},
        {"spoke early: muted limit no longer applies", {5, 0, 0}, 60 * rate, rate / 2, std::nullopt},
        {"silence after speech", {0, 3, 0}, 10 * rate, 7 * rate, Grund::StilleNachSprache},
        {"silence after speech not yet", {0, 3, 0}, 10 * rate, 7 * rate + 1, std::nullopt},
        {"no speech yet: silence limit waits", {0, 3, 0}, 10 * rate, kNoSpeech, std::nullopt},
        {"maximum length", {0, 0, 60}, 5'760'000, kNoSpeech, Grund::Hoechstdauer},
        {"maximum length wins", {5, 3, 10}, 10 * rate, 2 * rate, Grund::Hoechstdauer},
        {"maximum length wins over muted", {5, 0, 5}, 5 * rate, kNoSpeech, Grund::Hoechstdauer},
        {"all off", {0, 0, 0}, 1000 * rate, kNoSpeech, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto befund = pruefen(c.grenzen, c.total, c.last_speech, rate);
        // Must hold before the comparison below, which dereferences the expected reason whenever
        // there is a finding.
        ASSERT_EQ(befund.has_value(), c.expected.has_value());
        if (befund) {
            EXPECT_EQ(befund->grund, *c.expected);
        }
    }
}

TEST(Guard, ReasonsAndLimits) {
    auto muted = event_payload(Grund::StillesMikrofon);
    EXPECT_EQ(muted["grund"], "stilles-mikrofon");
    // A recording that held nothing is not to be transcribed, whereas one ended by silence after
    // speech is.
    EXPECT_EQ(muted["transkribieren"], false);
    EXPECT_EQ(muted["meldung"], "Aufnahme beendet: Vom Mikrofon kam nichts. Prüfen Sie Gerät und Stummschaltung.");
    EXPECT_EQ(event_payload(Grund::StilleNachSprache)["transkribieren"], true);
    EXPECT_EQ(event_payload(Grund::Hoechstdauer)["grund"], "hoechstdauer");

    // An unknown key is ignored and a missing one leaves its limit at 0, that is, switched off.
    auto grenzen = SchutzGrenzen::from_json({{"stilleNachSpracheS", 3}, {"hoechstdauerS", 3600}, {"anders", 1}});
    EXPECT_EQ(grenzen.describe(), "Grenzen { stilles_mikrofon_s: 0, stille_nach_sprache_s: 3, hoechstdauer_s: 3600 }");
    EXPECT_FALSE(SchutzGrenzen::from_json(nullptr).any());
    EXPECT_FALSE(SchutzGrenzen::from_json(nlohmann::ordered_json::object()).any());
}

TEST(Guard, EndsWithoutEventWhenTheRecordingStops) {
    auto counters = std::make_shared<GuardCounters>();
    std::atomic<bool> runs{true};
    std::atomic<int> events{0};
    auto guard = start_guard({1, 0, 0}, counters, [&] { return runs.load(); }, [&](const nlohmann::ordered_json&) { ++events; });
    ASSERT_TRUE(guard);
    // The recording is marked as stopped before the counter rises. The other way round, a check in
    // between could see ten seconds of silence in a running recording and fire.
    runs = false;
    counters->samples_total = 10;  // would fire on a check while running
    // Waits for the guard to end before the count is read; its callbacks also refer to locals of
    // this test.
    guard->join();
    EXPECT_EQ(events.load(), 0);

    runs = true;
    // Here runs stays true throughout, so join returns only because the guard ends by itself after
    // its one event.
    auto firing = start_guard({1, 0, 0}, counters, [&] { return runs.load(); }, [&](const nlohmann::ordered_json& payload) {
        EXPECT_EQ(payload["grund"], "stilles-mikrofon");
        ++events;
    });
    firing->join();  // one sample per second recorded ten seconds: fires at the first check
    EXPECT_EQ(events.load(), 1);
}

}  // namespace
