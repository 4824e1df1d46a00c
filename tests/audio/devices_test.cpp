// Which microphones the program offers, and which one it records from without a name.
#include "support.hpp"

namespace audio_test {
namespace {

using Devices = ServerTest;

TEST_F(Devices, DefaultSourceFirstAndNoOutputMonitors) {
    EXPECT_EQ(driver_->ok("get_audio_devices"),
              json::parse(R"([{"name": "Testmikrofon", "is_default": true},
                              {"name": "Studiomikrofon", "is_default": false}])"));

    ASSERT_EQ(server_->pactl({"set-default-source", "studiomikro"}), 0);
    struct Restore {
        ~Restore() { server_->pactl({"set-default-source", "testmikro"}); }
    } restore;
    EXPECT_EQ(driver_->ok("get_audio_devices"),
              json::parse(R"([{"name": "Studiomikrofon", "is_default": true},
                              {"name": "Testmikrofon", "is_default": false}])"));

    // Without a name the recording follows the server's current default.
    const auto path = driver_->ok("start_recording", {{"outputDir", folder("standard")}});
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(driver_->ok("stop_recording"), path);
    Wav wav;
    EXPECT_TRUE(read_wav(path.get<std::string>(), 2, 48000, wav));
}

}  // namespace
}  // namespace audio_test
