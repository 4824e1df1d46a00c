// The recording guard on a real stream: limits counted in captured samples, one event per recording.
#include "support.hpp"

namespace audio_test {
namespace {

// Keeps only the guard's own events, so the size checks below count those and ignore whatever else
// the driver reported.
class Guard : public ServerTest {
protected:
    std::vector<Event> guard_events() const {
        auto events = driver_->events();
        std::erase_if(events, [](const Event& e) { return e.name != "aufnahme-schutz"; });
        return events;
    }
};

// Plays speech, then lets the source fall silent for 6 s against a limit of 2 s. That leaves time
// for a wrong second event, which the size check would catch.
TEST_F(Guard, SilenceAfterSpeechEndsWithOneEventToTranscribe) {
    const auto& speech = german_speech();
    // At 16 kHz this asks for more than one second of speech; german_speech() returns an empty
    // vector when a tool fails.
    ASSERT_GT(speech.size(), 16000u) << "espeak-ng and sox gave no usable speech";
    driver_->ok("start_recording", {{"outputDir", folder("a")}, {"schutz", {{"stilleNachSpracheS", 2}}}});
    mic_->play(as_bytes(speech));
    ASSERT_TRUE(mic_->wait_drained(30s));
    const auto speech_end = *mic_->drained_at();
    std::this_thread::sleep_until(speech_end + 6s);
    const auto stop_at = Clock::now();
    driver_->ok("stop_recording");

    const auto events = guard_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["grund"], "stille-nach-sprache");
    EXPECT_EQ(events[0].payload["transkribieren"], true);
    EXPECT_TRUE(events[0].payload["meldung"].is_string());
    // The limit is 2 s of captured silence; checked loosely against the wall clock.
    EXPECT_GT(events[0].at, speech_end + 1s) << "fired during or right after the speech";
    // stop_at is at least 6 s after the speech, so with the check above the event must fall
    // between 1 s and about 5 s after it.
    EXPECT_LT(events[0].at, stop_at - 1s) << "fired late";
}

// No speech is played, so the limit for a microphone silent from the start applies, and the event
// says there is nothing to transcribe.
TEST_F(Guard, SilentMicrophoneEndsWithOneEventNotToTranscribe) {
    driver_->ok("start_recording", {{"outputDir", folder("a")}, {"schutz", {{"stillesMikrofonS", 1}}}});
    const auto started = Clock::now();
    std::this_thread::sleep_for(3500ms);
    driver_->ok("stop_recording");

    const auto events = guard_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["grund"], "stilles-mikrofon");
    EXPECT_EQ(events[0].payload["transkribieren"], false);
    EXPECT_GT(events[0].at, started + 500ms);
}

TEST_F(Guard, WithoutLimitsThereIsNoWatchdog) {
    // The null case sends no "schutz" argument at all, the other sends every limit as 0; both must
    // count as no limit.
    const json cases[] = {nullptr, {{"stillesMikrofonS", 0}, {"stilleNachSpracheS", 0}, {"hoechstdauerS", 0}}};
    int round = 0;
    for (const auto& schutz : cases) {
        SCOPED_TRACE(schutz.dump());
        json args{{"outputDir", folder("a" + std::to_string(round++))}};
        if (!schutz.is_null()) args["schutz"] = schutz;
        driver_->ok("start_recording", args);
        std::this_thread::sleep_for(1500ms);
        driver_->ok("stop_recording");
    }
    EXPECT_TRUE(guard_events().empty());
    const auto log = driver_->log();
    std::size_t lines = 0;
    for (auto at = log.find("[SCHUTZ] keine Grenze gesetzt, kein Wachhund"); at != std::string::npos;
         at = log.find("[SCHUTZ] keine Grenze gesetzt, kein Wachhund", at + 1))
        ++lines;
    // One log line per recording, two here, shows that each start took the path without a
    // watchdog.
    EXPECT_EQ(lines, std::size(cases)) << log;
}

// The first recording stops after 0.3 s of its 1 s limit. The second runs for 2.5 s, so a watchdog
// left over from the first would fire during it or in the extra second after its stop.
TEST_F(Guard, StoppedRecordingGetsNoLateEventEvenWhenTheNextOneRuns) {
    driver_->ok("start_recording", {{"outputDir", folder("a")}, {"schutz", {{"stillesMikrofonS", 1}}}});
    std::this_thread::sleep_for(300ms);
    driver_->ok("stop_recording");
    // The next recording has no limit of its own but passes the old one in silence.
    driver_->ok("start_recording", {{"outputDir", folder("b")}});
    std::this_thread::sleep_for(2500ms);
    driver_->ok("stop_recording");
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(guard_events().empty());
}

}  // namespace
}  // namespace audio_test
