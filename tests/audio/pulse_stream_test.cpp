// The PulseAudio stream itself, in this process: what its start reports when the server goes.
#include <pulse/def.h>
#include <pulse/error.h>

#include <cstdlib>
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

}  // namespace
}  // namespace audio_test
