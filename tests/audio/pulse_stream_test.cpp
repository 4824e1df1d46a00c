// The PulseAudio stream itself, in this process: what its start reports when the server goes,
// and what it hands on before it stops.
#include <pulse/def.h>
#include <pulse/error.h>

#include <cstdlib>
#include <future>
#include <optional>

#include "app/result.hpp"
#include "platform/audio_input.hpp"
#include "support.hpp"

namespace audio_test {
namespace {

// A start is a success only when the server said yes. Here the server is paused so the start
// request stays unanswered, then killed: the connection goes, the request is cancelled and
// never answered at all.
TEST(PulseStream, AStartCutOffByTheLostServerFails) {
    PulseServer server(standard_mics());
    ASSERT_TRUE(server.ready()) << "PulseAudio did not start:\n" << server.log();
    TempDir home;
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    ::setenv("HOME", home.path().c_str(), 1);

    auto& host = platform::audio::default_host();
    auto device = host.default_input();
    ASSERT_TRUE(device) << "no default microphone";
    auto config = device->default_config();
    ASSERT_TRUE(config) << config.error();
    std::atomic<int> stream_errors{0};
    auto stream = host.build_input_stream(
        *device, *config, [](const platform::audio::CaptureBuffer&) {}, [&](const std::string&) { ++stream_errors; });
    ASSERT_TRUE(stream) << stream.error();

    server.signal(SIGSTOP);
    std::optional<app::Result<app::Done>> started;
    std::atomic<bool> returned{false};
    std::thread starter([&] {
        started.emplace((*stream)->play());
        returned = true;
    });
    // The start now waits for an answer that cannot come; the wait only makes it likely that the
    // request went out before the server goes. Sooner, the stream is already gone and the start
    // fails as well.
    std::this_thread::sleep_for(300ms);
    const bool waited = !returned;
    server.signal(SIGKILL);
    starter.join();

    ASSERT_TRUE(started.has_value());
    EXPECT_FALSE(*started) << "the start was reported as a success";
    if (!*started) {
        EXPECT_EQ(started->error(), pa_strerror(PA_ERR_CONNECTIONTERMINATED)) << "the connection's own error";
    }
    EXPECT_TRUE(waited) << "play() returned while the server was paused";
    stream->reset();
}

// The default microphone's stream in this process, with a data callback of the test's own.
struct OwnStream {
    explicit OwnStream(const PulseServer& server) {
        ::setenv("PULSE_SERVER", server.address().c_str(), 1);
        ::setenv("HOME", home.path().c_str(), 1);
    }
    bool open(platform::audio::DataCallback on_data) {
        auto& host = platform::audio::default_host();
        auto device = host.default_input();
        if (!device) return false;
        auto config = device->default_config();
        if (!config) return false;
        auto built = host.build_input_stream(*device, *config, std::move(on_data), [](const std::string&) {});
        if (!built || !(*built)->play()) return false;
        stream = std::move(*built);
        return true;
    }
    TempDir home;
    std::unique_ptr<platform::audio::InputStream> stream;
};

// Sound the device still holds at the stop is handed on before the stop returns. Here the server
// is paused while the microphone goes on, so 300 ms pile up unread in the pipe, as sound does in
// a sound card's buffer; the server resumes just as the stop comes. The server reads the pipe
// only while something records and the feeder keeps all it wrote, so every frame fed reaches
// this stream: the count has no slack.
TEST(PulseStream, DeliversWhatTheDeviceHeldAtTheStop) {
    PulseServer server(standard_mics());
    ASSERT_TRUE(server.ready()) << "PulseAudio did not start:\n" << server.log();
    Feeder feeder(server, server.mics()[0], 2s);
    feeder.fill_with(as_bytes(std::vector<std::int16_t>{1000}));
    std::atomic<std::uint64_t> values{0};
    OwnStream own(server);
    ASSERT_TRUE(own.open([&](const platform::audio::CaptureBuffer& buffer) { values += buffer.values; }));
    std::this_thread::sleep_for(100ms);
    server.signal(SIGSTOP);
    std::this_thread::sleep_for(300ms);
    const auto fed = feeder.frames_fed();
    server.signal(SIGCONT);
    const auto delivered = own.stream->deliver_captured(5s);
    EXPECT_TRUE(delivered) << delivered.error();
    const auto captured = values.load();
    own.stream.reset();
    EXPECT_GE(captured, fed) << "the end was cut off";
}

// A server that stops answering costs the stop its limit, not a hang; the error says so.
TEST(PulseStream, DeliveringGivesUpAtItsLimitWhenTheServerStalls) {
    PulseServer server(standard_mics());
    ASSERT_TRUE(server.ready()) << "PulseAudio did not start:\n" << server.log();
    Feeder feeder(server, server.mics()[0]);
    OwnStream own(server);
    ASSERT_TRUE(own.open([](const platform::audio::CaptureBuffer&) {}));
    std::this_thread::sleep_for(100ms);

    server.signal(SIGSTOP);
    const auto start = Clock::now();
    auto delivered = std::async(std::launch::async, [&] { return own.stream->deliver_captured(200ms); });
    const bool returned = delivered.wait_for(10s) == std::future_status::ready;
    const auto waited = Clock::now() - start;
    server.signal(SIGCONT);
    ASSERT_TRUE(returned) << "deliver_captured() hung";
    const auto outcome = delivered.get();
    EXPECT_FALSE(outcome);
    if (!outcome) {
        EXPECT_EQ(outcome.error(), "Server nannte den Stand der Aufnahme nicht binnen 200 ms");
    }
    EXPECT_GE(waited, 200ms);
    own.stream.reset();
}

}  // namespace
}  // namespace audio_test
