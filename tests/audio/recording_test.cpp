// Recordings from the virtual microphones, checked against what was fed into them.
#include <fstream>
#include <set>

#include "support.hpp"

namespace audio_test {
namespace {

using Recording = ServerTest;

constexpr std::size_t kSame = static_cast<std::size_t>(-1);

// Index of the first sample where `actual` (from `at`) leaves `expected`; kSame when none.
std::size_t first_difference(const std::vector<std::int16_t>& expected, const std::vector<std::int16_t>& actual,
                             std::size_t at) {
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (at + i >= actual.size() || actual[at + i] != expected[i]) return i;
    return kSame;
}

// Frames fed around one recording, read before and after each command.
struct FedWindow {
    std::uint64_t before_start = 0, after_start = 0, before_stop = 0, after_stop = 0;
};

// The capture may lag the feeding by one 20 ms buffer plus one 10 ms feeding chunk (twice
// that leaves room for scheduling); at the start it may also get up to 110 ms of sound that
// waited in the pipe. Lost or doubled buffers go beyond both.
void expect_length_fits(const Wav& wav, const FedWindow& fed) {
    const std::uint64_t slack = wav.rate * 60 / 1000;
    const std::uint64_t waiting = wav.rate * 110 / 1000;
    EXPECT_GE(wav.frames() + slack, fed.before_stop - fed.after_start) << "buffers were lost";
    EXPECT_LE(wav.frames(), fed.after_stop - fed.before_start + waiting + slack) << "more recorded than fed";
}

TEST_F(Recording, DefaultMicKeepsTheFedSpeechSampleForSample) {
    const auto& speech = german_speech();
    ASSERT_GT(speech.size(), 16000u) << "espeak-ng and sox gave no usable speech";
    const auto dir = folder("diktat");

    FedWindow fed;
    const auto stamp_before = local_stamp();
    fed.before_start = mic_->frames_fed();
    const auto path = driver_->ok("start_recording", {{"outputDir", dir}});
    fed.after_start = mic_->frames_fed();
    const auto stamp_after = local_stamp();
    mic_->play(as_bytes(speech));
    ASSERT_TRUE(mic_->wait_drained(30s));
    std::this_thread::sleep_for(500ms);
    fed.before_stop = mic_->frames_fed();
    EXPECT_EQ(driver_->ok("stop_recording"), path);
    fed.after_stop = mic_->frames_fed();

    ASSERT_TRUE(path.is_string()) << path;
    const fs::path file = path.get<std::string>();
    EXPECT_EQ(file.parent_path(), fs::path(dir));
    std::smatch name;
    const std::string file_name = file.filename().string();
    ASSERT_TRUE(std::regex_match(file_name, name, std::regex(R"(recording_(\d{8}_\d{6})\.wav)"))) << file_name;
    EXPECT_GE(name[1].str(), stamp_before);
    EXPECT_LE(name[1].str(), stamp_after);

    Wav wav;
    ASSERT_TRUE(read_wav(file, 1, 16000, wav));
    // Silence, the speech unchanged, silence.
    const auto first = std::find_if(wav.samples.begin(), wav.samples.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(first, wav.samples.end()) << "only silence recorded";
    const auto at = static_cast<std::size_t>(first - wav.samples.begin());
    ASSERT_LE(at + speech.size(), wav.samples.size()) << "speech cut off";
    EXPECT_EQ(first_difference(speech, wav.samples, at), kSame);
    EXPECT_TRUE(std::all_of(wav.samples.begin() + static_cast<std::ptrdiff_t>(at + speech.size()), wav.samples.end(),
                            [](std::int16_t v) { return v == 0; }))
        << "noise after the speech";
    expect_length_fits(wav, fed);
}

// Recognising at the pauses runs beside the capture: no buffer is lost meanwhile, a run made
// useless by new speech gives way to the next pause's, and the stop gets that one's text.
TEST_F(Recording, RecognitionAtThePausesLosesNoBufferAndServesTheStop) {
    if (std::getenv("XDG_DATA_HOME")) GTEST_SKIP() << "the driver's models folder would be the user's own";
    const fs::path models = home_ / ".local" / "share" / "wortfang-desktop" / "models";
    fs::create_directories(models);
    fs::copy_file(MICRO_MODEL, models / "ggml-micro.bin");
    const auto& speech = german_speech();
    ASSERT_GT(speech.size(), 16000u) << "espeak-ng and sox gave no usable speech";
    auto log_count = [&](const std::string& needle) {
        const auto text = driver_->log();
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    };
    // After the pause has begun: every run started has ended, and at least `runs` with a text.
    auto wait_for_runs = [&](std::size_t runs) {
        std::this_thread::sleep_for(800ms);
        auto settled = [&] {
            const auto ended = log_count("[STT] Vorab erkannt: ") + log_count("[STT] Vorab-Erkennung beendet: ");
            return log_count("[STT] Vorab erkannt: ") >= runs && ended == log_count("[STT] Vorab-Erkennung: ");
        };
        const auto deadline = Clock::now() + 60s;
        while (!settled() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        return settled();
    };

    const json erkennung = {{"model", "ggml-micro.bin"}, {"language", "de"}};
    FedWindow fed;
    fed.before_start = mic_->frames_fed();
    const auto path = driver_->ok("start_recording", {{"outputDir", folder("vorab")}, {"erkennung", erkennung}});
    fed.after_start = mic_->frames_fed();
    for (std::size_t round = 1; round <= 2; ++round) {
        mic_->play(as_bytes(speech));
        ASSERT_TRUE(mic_->wait_drained(30s));
        ASSERT_TRUE(wait_for_runs(round)) << driver_->log();
    }
    fed.before_stop = mic_->frames_fed();
    EXPECT_EQ(driver_->ok("stop_recording"), path);
    fed.after_stop = mic_->frames_fed();

    Wav wav;
    ASSERT_TRUE(read_wav(path.get<std::string>(), 1, 16000, wav));
    expect_length_fits(wav, fed);
    json args = erkennung;
    args["filePath"] = path;
    EXPECT_EQ(driver_->ok("transcribe_local", args), "Hallo Welt");
    EXPECT_EQ(log_count("[STT] Vorab erkannter Text uebernommen"), 1u) << driver_->log();
    EXPECT_EQ(log_count("[STT] Rechenzeit"), 0u) << "nothing recognised at the stop";
}

// A ramp fed all the time: every frame says where in the ramp it is, so a gap or a cut end shows.
TEST_F(Recording, StopKeepsTheSoundFedRightUpToIt) {
    constexpr std::size_t kRamp = 997;  // frames; shares no factor with the 10 ms chunks
    struct Case {
        json device;
        Feeder* feeder;
        std::uint16_t channels;
        std::uint32_t rate;
    };
    // Left k, right -k: on the float microphone as k / 1024, which the conversion makes 32 k.
    std::vector<std::int16_t> mono;
    std::vector<float> stereo;
    for (std::size_t k = 1; k <= kRamp; ++k) {
        mono.push_back(static_cast<std::int16_t>(k));
        stereo.push_back(static_cast<float>(k) / 1024.0f);
        stereo.push_back(-static_cast<float>(k) / 1024.0f);
    }
    mic_->fill_with(as_bytes(mono));
    studio_->fill_with(as_bytes(stereo));
    const Case cases[] = {{nullptr, mic_.get(), 1, 16000}, {"Studiomikrofon", studio_.get(), 2, 48000}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.dump());
        const auto path = driver_->ok("start_recording", {{"outputDir", folder("ende" + std::to_string(round++))},
                                                          {"deviceName", c.device}});
        const auto after_start = c.feeder->frames_fed();
        std::this_thread::sleep_for(300ms);
        const auto before_stop = c.feeder->frames_fed();
        EXPECT_EQ(driver_->ok("stop_recording"), path);
        ASSERT_TRUE(path.is_string()) << path;

        Wav wav;
        ASSERT_TRUE(read_wav(path.get<std::string>(), c.channels, c.rate, wav));
        const std::int16_t step = c.channels == 1 ? 1 : 32;
        auto ramp_index = [&](std::size_t frame) { return wav.samples[frame * c.channels] / step - 1; };
        // Silence fed before the ramp may come first (see above); from the ramp's first frame on
        // every frame follows its predecessor.
        std::size_t first = 0;
        while (first < wav.frames() && wav.samples[first * c.channels] == 0) ++first;
        ASSERT_LT(first, wav.frames()) << "no ramp recorded";
        for (std::size_t f = first; f < wav.frames(); ++f) {
            const auto expected = static_cast<std::int16_t>(((ramp_index(first) + (f - first)) % kRamp + 1) * step);
            ASSERT_EQ(wav.samples[f * c.channels], expected) << "frame " << f << " of " << wav.frames();
            if (c.channels == 2) {
                ASSERT_EQ(wav.samples[f * 2 + 1], -expected) << "frame " << f;
            }
        }
        // Everything fed while the recording ran is in the file, to the last chunk before the stop.
        EXPECT_GE(wav.frames() - first, before_stop - after_start) << "the end was cut off";
    }
}

TEST_F(Recording, FloatMicConvertsAndAppliesGain) {
    // Left and right differ in every frame, so swapped or shifted channels show up.
    const std::vector<float> pattern{0.5f, -1.0f, 1.0f, 0.0f, -0.5f, 0.25f, 0.0f, 0.5f};
    struct Case {
        json verstaerkung;
        std::vector<std::int16_t> expected;
    };
    const Case cases[] = {
        {nullptr, {16384, -32768, 32767, 0, -16384, 8192, 0, 16384}},
        {50, {8192, -16384, 16383, 0, -8192, 4096, 0, 8192}},
        {300, {32767, -32768, 32767, 0, -32768, 24576, 0, 32767}},
    };
    studio_->fill_with(as_bytes(pattern));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("verstaerkung " + c.verstaerkung.dump());
        json args{{"outputDir", folder("studio" + std::to_string(round++))}, {"deviceName", "Studiomikrofon"}};
        if (!c.verstaerkung.is_null()) args["verstaerkung"] = c.verstaerkung;
        const auto path = driver_->ok("start_recording", args);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(driver_->ok("stop_recording"), path);
        ASSERT_TRUE(path.is_string()) << path;

        Wav wav;
        ASSERT_TRUE(read_wav(path.get<std::string>(), 2, 48000, wav));
        ASSERT_GE(wav.frames(), 4800u) << "less than 100 ms recorded";
        // Every frame is one of the pattern's, in its channel order, and all of them occur. Silence
        // fed before the pattern may still wait in the pipe when the recording starts (on a busy
        // machine the feeder cannot always throw it away in time); it can only come first, and
        // silence is no frame of the pattern.
        std::set<std::pair<std::int16_t, std::int16_t>> expected, seen;
        for (std::size_t i = 0; i < c.expected.size(); i += 2) expected.insert({c.expected[i], c.expected[i + 1]});
        std::size_t first = 0;
        while (first + 1 < wav.samples.size() && wav.samples[first] == 0 && wav.samples[first + 1] == 0) first += 2;
        ASSERT_GE((wav.samples.size() - first) / 2, 4800u) << "less than 100 ms of the pattern recorded";
        for (std::size_t i = first; i + 1 < wav.samples.size(); i += 2) {
            const std::pair frame{wav.samples[i], wav.samples[i + 1]};
            ASSERT_TRUE(expected.count(frame)) << "frame " << i / 2 << " is " << frame.first << "/" << frame.second;
            seen.insert(frame);
        }
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(Recording, RefusedCommandsLeaveTheRecorderIdleAndUsable) {
    const auto blocker = home_ / "eine-datei";
    std::ofstream(blocker) << "kein Ordner";
    struct Case {
        const char* command;
        json args;
        std::string error;
        bool prefix_only;
    };
    const Case cases[] = {
        {"stop_recording", json::object(), "No active recording", false},
        {"start_recording", {{"outputDir", folder("a")}, {"deviceName", "testmikrofon"}}, "Device 'testmikrofon' not found",
         false},
        {"start_recording", {{"outputDir", (blocker / "unter").string()}}, "Dir error:", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const auto error = driver_->error(c.command, c.args);
        if (c.prefix_only)
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error);
        EXPECT_EQ(driver_->ok("is_recording"), false);
    }

    // A good start still works; a second one into the same folder (same second, same name)
    // is refused and must not touch the running file.
    const json args{{"outputDir", folder("gut")}};
    FedWindow fed;
    fed.before_start = mic_->frames_fed();
    const auto path = driver_->ok("start_recording", args);
    fed.after_start = mic_->frames_fed();
    EXPECT_EQ(driver_->ok("is_recording"), true);
    EXPECT_EQ(driver_->error("start_recording", args), "Already recording");
    EXPECT_EQ(driver_->ok("is_recording"), true);
    std::this_thread::sleep_for(400ms);
    fed.before_stop = mic_->frames_fed();
    EXPECT_EQ(driver_->ok("stop_recording"), path);
    fed.after_stop = mic_->frames_fed();
    EXPECT_EQ(driver_->ok("is_recording"), false);

    ASSERT_TRUE(path.is_string()) << path;
    Wav wav;
    ASSERT_TRUE(read_wav(path.get<std::string>(), 1, 16000, wav));
    expect_length_fits(wav, fed);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder("gut")), fs::directory_iterator()), 1);
}

TEST_F(Recording, StopRightAfterStartGivesAConsistentFileOfTheReportedSize) {
    struct Case {
        json device;
        std::uint16_t channels;
        std::uint32_t rate;
    };
    const Case cases[] = {{nullptr, 1, 16000}, {"Studiomikrofon", 2, 48000}};
    // All into one folder, several within the same second: none may replace an earlier one.
    std::set<std::string> paths;
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.device.dump());
            const auto path = driver_->ok("start_recording", {{"outputDir", folder("kurz")}, {"deviceName", c.device}});
            EXPECT_EQ(driver_->ok("stop_recording"), path);
            ASSERT_TRUE(path.is_string()) << path;
            paths.insert(path.get<std::string>());
            Wav wav;
            EXPECT_TRUE(read_wav(path.get<std::string>(), c.channels, c.rate, wav));
            EXPECT_EQ(driver_->ok("get_file_size", {{"path", path}}), fs::file_size(path.get<std::string>()));
        }
    }
    EXPECT_EQ(paths.size(), 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder("kurz")), fs::directory_iterator()), 4);
    const auto missing = driver_->error("get_file_size", {{"path", (home_ / "fehlt.wav").string()}});
    EXPECT_EQ(missing.rfind("Failed to get file metadata:", 0), 0u) << missing;
}

}  // namespace
}  // namespace audio_test
