// The command-line driver as a child process, WAV reading, and the fixture
// that gives each suite its own server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <regex>

#include <nlohmann/json.hpp>

#include "pulse_server.hpp"

namespace audio_test {

using json = nlohmann::json;

// The time is taken when the reader thread has parsed the line, so it includes the delay of the
// pipe.
struct Event {
    std::string name;
    json payload;
    Clock::time_point at;
};

// wortfang-cli in script mode: one command line in, one answer line out, events in between.
class Driver {
public:
    Driver(const PulseServer& server, const fs::path& home) : home_(home) {
        int in[2], out[2];
        // Close-on-exec keeps our own pipe ends out of the child. If it inherited the writing end
        // of its own input, closing ours would never give it an end of file.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        const int err = ::open((home / "driver.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ChildIo io{in[0], out[1], err};
        process_ = Child({WORTFANG_CLI_PATH, "script"}, server.client_env(home), io);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err);
        to_driver_ = in[1];
        from_driver_ = out[0];
        // Started last, because read_lines() uses from_driver_ and the members it shares with the
        // callers from its first moment.
        reader_ = std::thread([this] { read_lines(); });
    }
    ~Driver() {
        ::close(to_driver_);  // end of script: the driver leaves on its own
        // The order matters: the reader ends when the driver's output closes, so the driver has to
        // go first. from_driver_ is closed only after the join, while nobody reads from it any
        // more.
        process_.wait(10s);
        reader_.join();
        ::close(from_driver_);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The answer line of one command; null when none came (the failure is recorded).
    json call(const std::string& command, json args = json::object()) {
        const std::string line = json{{"command", command}, {"args", std::move(args)}}.dump() + "\n";
        if (::write(to_driver_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            ADD_FAILURE() << "driver does not take input; its log:\n" << log();
            return nullptr;
        }
        std::unique_lock lock(mutex_);
        // closed_ is part of the condition so that a driver that dies fails the call at once
        // instead of after 30 s. An answer that came before the end still counts, since answers_
        // is looked at first below.
        if (!arrived_.wait_for(lock, 30s, [&] { return !answers_.empty() || closed_; })) {
            ADD_FAILURE() << "no answer to " << command << "; driver log:\n" << log();
            return nullptr;
        }
        if (answers_.empty()) {
            ADD_FAILURE() << "driver ended during " << command << "; its log:\n" << log();
            return nullptr;
        }
        json answer = std::move(answers_.front());
        answers_.pop_front();
        // Answers carry no number and are matched by order alone, so one call has to finish before
        // the next. The echoed command name shows when the two are out of step.
        EXPECT_EQ(answer.value("command", ""), command) << answer;
        return answer;
    }

    // The result of a command that must succeed.
    json ok(const std::string& command, json args = json::object()) {
        auto answer = call(command, std::move(args));
        // The fallback is the opposite of what is wanted, here and in error(), so an answer
        // without an "ok" field fails both checks.
        EXPECT_EQ(answer.value("ok", false), true) << command << ": " << answer;
        return answer.value("result", json());
    }

    // The error of a command that must fail.
    std::string error(const std::string& command, json args = json::object()) {
        auto answer = call(command, std::move(args));
        EXPECT_EQ(answer.value("ok", true), false) << command << ": " << answer;
        return answer.value("error", "");
    }

    std::vector<Event> events() const {
        // Returns a copy, because the reader thread may append further events as soon as the lock
        // is gone.
        std::lock_guard lock(mutex_);
        return events_;
    }

    // Takes no lock, so call() can use it while it holds mutex_.
    std::string log() const { return read_file(home_ / "driver.log"); }

private:
    void read_lines() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(from_driver_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // A read may end anywhere in a line or bring several. With one and a half lines in the
            // buffer, the loop below handles the first and leaves the half in pending for the next
            // read.
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                // Parsing without exceptions, since one leaving this thread would end the whole
                // test program. A line that is not JSON becomes a discarded value and is queued as
                // an answer, not as an event.
                auto value = json::parse(pending.substr(0, end), nullptr, false);
                pending.erase(0, end + 1);
                std::lock_guard lock(mutex_);
                if (value.is_object() && value.contains("event"))
                    events_.push_back({value["event"], value["payload"], Clock::now()});
                else
                    answers_.push_back(std::move(value));
                arrived_.notify_all();
            }
        }
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a caller between checking the condition and going to sleep
        // cannot miss it.
        closed_ = true;
        arrived_.notify_all();
    }

    fs::path home_;
    Child process_;
    int to_driver_ = -1;
    int from_driver_ = -1;
    // Guards answers_, events_ and closed_, which the reader thread shares with the test's thread.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<json> answers_;
    std::vector<Event> events_;
    bool closed_ = false;
    std::thread reader_;
};

struct Wav {
    std::size_t file_size = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    // Interleaved: in stereo, frame f has its left value at 2 * f and its right one at 2 * f + 1.
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Little-endian: the bytes 80 3E 00 00 give 128 + 62 * 256 = 16000. Each char goes through uint8_t
// first, as a signed one would spread its sign over the higher bytes. The caller makes sure that
// four bytes are there.
inline std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
inline std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Reads a finished recording and checks every header field against the file itself.
inline testing::AssertionResult read_wav(const fs::path& path, std::uint16_t channels, std::uint32_t rate, Wav& wav) {
    const std::string bytes = read_file(path);
    wav.file_size = bytes.size();
    // Every fixed offset read below lies within these 44 bytes, so this check has to come first.
    if (bytes.size() < 44) return testing::AssertionFailure() << path << " has only " << bytes.size() << " bytes";
    // Mismatches are collected, so one failure names all the wrong fields. samples, channels and
    // rate are filled only when there are none.
    std::ostringstream problems;
    auto check = [&](const char* field, std::uint64_t actual, std::uint64_t expected) {
        if (actual != expected) problems << field << " is " << actual << ", expected " << expected << "; ";
    };
    auto tag = [&](std::size_t at, const char* expected) {
        if (bytes.compare(at, 4, expected) != 0) problems << "no '" << expected << "' at " << at << "; ";
    };
    tag(0, "RIFF");
    tag(8, "WAVE");
    tag(12, "fmt ");
    tag(36, "data");
    // The RIFF length leaves out the tag and the length field itself, 8 bytes together.
    check("RIFF length", le32(bytes, 4), bytes.size() - 8);
    check("fmt length", le32(bytes, 16), 16);
    check("format tag", le16(bytes, 20), 1);
    check("channels", le16(bytes, 22), channels);
    check("sample rate", le32(bytes, 24), rate);
    // For 48000 Hz stereo this is 48000 * 2 * 2 = 192000 bytes a second.
    check("byte rate", le32(bytes, 28), std::uint64_t{rate} * channels * 2);
    check("block align", le16(bytes, 32), channels * 2u);
    check("bits", le16(bytes, 34), 16);
    check("data length", le32(bytes, 40), bytes.size() - 44);
    check("whole frames", (bytes.size() - 44) % (channels * 2u), 0);
    if (!problems.str().empty()) return testing::AssertionFailure() << path << ": " << problems.str();
    wav.channels = channels;
    wav.rate = rate;
    wav.samples.resize((bytes.size() - 44) / 2);
    // The cast brings back the sign: 0x8000 is read as 32768 and becomes -32768.
    for (std::size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = static_cast<std::int16_t>(le16(bytes, 44 + 2 * i));
    return testing::AssertionSuccess();
}

// Fixed-width fields from year down to second, so comparing two stamps as text also compares them
// by time, as the test of the file name does.
inline std::string local_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return text;
}

// One server per suite; per test a driver and a feeder on each microphone (silence until
// the test plays something).
class ServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<PulseServer>(standard_mics()); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown() still runs; resetting the
        // pointers that are still empty does nothing.
        ASSERT_TRUE(server_->ready()) << "PulseAudio did not start:\n" << server_->log();
        mic_ = std::make_unique<Feeder>(*server_, server_->mics()[0]);
        studio_ = std::make_unique<Feeder>(*server_, server_->mics()[1]);
        ASSERT_TRUE(mic_->ok() && studio_->ok()) << "cannot open the pipes:\n" << server_->log();
        driver_ = std::make_unique<Driver>(*server_, home_.path());
    }
    void TearDown() override {
        // The driver ends first, so the microphones are still being fed for as long as it runs.
        driver_.reset();
        mic_.reset();
        studio_.reset();
    }

    // A fresh folder for one recording: names only differ by the second they start in.
    std::string folder(const std::string& name) const { return (home_ / name).string(); }

    static inline std::unique_ptr<PulseServer> server_;
    // New for each test, and declared before driver_ so that it is destroyed after it.
    TempDir home_;
    std::unique_ptr<Feeder> mic_, studio_;
    std::unique_ptr<Driver> driver_;
};

}  // namespace audio_test
