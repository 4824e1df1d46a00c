// The real program under a private X display: start-up, hidden main window, second start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../audio/pulse_server.hpp"
#include "platform/single_instance.hpp"
#include "x_probe.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

fs::path session_dir() { return std::getenv("WORTFANG_SESSION_DIR"); }
fs::path log_file() { return fs::path(std::getenv("XDG_STATE_HOME")) / "wortfang-desktop/logs/wortfang.log"; }

// A started copy of the program with its output in a file. `script` runs in its pages (the
// same program, started through a test entry that adds the script).
struct Program {
    pid_t pid = -1;
    fs::path output;

    explicit Program(const std::string& name, const std::string& script = {},
                     const std::vector<std::string>& extra_env = {})
        : output(session_dir() / (name + ".out")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const char* binary = script.empty() ? WORTFANG_BIN : WORTFANG_MIT_SKRIPT_BIN;
        std::vector<char*> argv{const_cast<char*>(binary)};
        if (!script.empty()) argv.push_back(const_cast<char*>(script.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env_text(extra_env);
        for (char** entry = environ; *entry; ++entry) env_text.emplace_back(*entry);
        std::vector<char*> env;
        for (auto& entry : env_text) env.push_back(entry.data());
        env.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, binary, &actions, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // Exit status, or -1 when it is still running after the limit.
    int wait(std::chrono::seconds limit = 20s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    std::string text() const { return read_file(output); }
};

template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

bool in_order(const std::string& text, std::initializer_list<std::string> lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        at = text.find(line + "\n", at);
        if (at == std::string::npos) return false;
    }
    return true;
}

TEST(Instance, SecondStartBringsTheHiddenMainWindowToFront) {
    Program first("first");
    std::optional<platform::ForeignWindow> window;
    ASSERT_TRUE(eventually([&] { return (window = platform::find_window_by_title("Voice Recorder")).has_value(); }))
        << first.text();
    ASSERT_TRUE(eventually([&] { return read_file(log_file()).find("[MAIN] Kernverbindung") != std::string::npos; }))
        << "the main page never reached the core\n" << first.text();

    EXPECT_TRUE(in_order(first.text(), {"=== STARTING APP ===", "[SINGLE-INSTANCE] First instance, starting app...",
                                        "=== APP SETUP COMPLETE ==="}))
        << first.text();
    std::string log = read_file(log_file());
    EXPECT_NE(log.find("][INFO][wortfang::webview] [MAIN] Hauptansicht geladen"), std::string::npos) << log;
    EXPECT_EQ(log.find("=== STARTING APP ==="), std::string::npos) << "console lines stay off the log file";

    XProbe x;
    auto hidden = x.attributes(*window);
    EXPECT_EQ(hidden.map_state, IsUnmapped) << "the main window starts hidden";
    EXPECT_EQ(hidden.width, 620);
    EXPECT_EQ(hidden.height, 420);

    Program second("second");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(in_order(second.text(),
                         {"=== STARTING APP ===", "[SINGLE-INSTANCE] App is already running!",
                          "[SINGLE-INSTANCE] Found existing window, bringing to front...",
                          "[SINGLE-INSTANCE] Window brought to front and focused successfully"}))
        << second.text();
    EXPECT_EQ(second.text().find("=== APP SETUP COMPLETE ==="), std::string::npos);
    EXPECT_EQ(read_file(log_file()), log) << "the second copy writes nothing to the log";
    EXPECT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s));
    EXPECT_TRUE(eventually([&] { return x.active_window() == *window; }, 10s)) << "focused";
    std::this_thread::sleep_for(500ms);  // let both processes settle the window state
    EXPECT_FALSE(x.is_above(*window)) << "an ordinary window after the second start";

    // Minimised: a further start restores it.
    XIconifyWindow(x.display, *window, DefaultScreen(x.display));
    XFlush(x.display);
    ASSERT_TRUE(eventually([&] { return x.attributes(*window).map_state != IsViewable; }, 10s));
    Program third("third");
    EXPECT_EQ(third.wait(), 0);
    EXPECT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s)) << "restored";
}

// A close from the window manager (frame, task bar, Alt+F4) only hides the main window: were it
// destroyed, neither a second start nor the tray could bring it back.
TEST(Instance, MainWindowClosedByTheWindowManagerComesBackWithTheNextStart) {
    Program first("first");
    std::optional<platform::ForeignWindow> window;
    ASSERT_TRUE(eventually([&] { return (window = platform::find_window_by_title("Voice Recorder")).has_value(); }))
        << first.text();
    XProbe x;
    Program show("zeigen");
    EXPECT_EQ(show.wait(), 0);
    ASSERT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s)) << show.text();

    x.request_close(*window);
    ASSERT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsUnmapped; }, 10s));
    Program again("wieder");
    EXPECT_EQ(again.wait(), 0);
    EXPECT_TRUE(in_order(again.text(), {"[SINGLE-INSTANCE] Found existing window, bringing to front..."}))
        << again.text();
    EXPECT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s));
    EXPECT_TRUE(eventually([&] { return x.active_window() == *window; }, 10s));
    EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "still running\n" << first.text();
}

TEST(Instance, SecondStartWithoutAWindowYetJustEnds) {
    // Another process holds the lock but has no main window (still starting).
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        char claimed = platform::claim_instance_lock("Global\\WortfangSingleInstanceMutex") ==
                               platform::InstanceLock::First
                           ? 'y'
                           : 'n';
        (void)!write(ready[1], &claimed, 1);
        pause();
        _exit(0);
    }
    char claimed = 0;
    ASSERT_EQ(read(ready[0], &claimed, 1), 1);
    EXPECT_EQ(claimed, 'y');

    Program second("second");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(in_order(second.text(), {"[SINGLE-INSTANCE] App is already running!",
                                         "[SINGLE-INSTANCE] Could not find existing window"}))
        << second.text();

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The kernel gave the lock back with the process: the next start is a first instance.
    Program next("next");
    EXPECT_TRUE(eventually([&] { return next.text().find("First instance") != std::string::npos; }, 10s))
        << next.text();
}

// The page starts a recording the way the dictation does, then a termination signal
// arrives: the recording's file must be a whole WAV file and the lock free again.
TEST(Instance, TerminationSignalFinishesTheRecordingAndEndsCleanly) {
    audio_test::PulseServer server(audio_test::standard_mics());
    ASSERT_TRUE(server.ready()) << server.log();
    audio_test::Feeder mic(server, server.mics()[0]);
    ASSERT_TRUE(mic.ok());
    const fs::path folder = session_dir() / "aufnahmen";
    const std::string script = R"JS(
      if (window.__WORTFANG__.label === 'main') {
        const w = window.__WORTFANG__;
        w.invoke('start_recording', { outputDir: )JS" + nlohmann::json(folder.string()).dump() + R"JS( })
          .then((path) => w.log(3, 'TEST Aufnahme laeuft: ' + path), (e) => w.log(5, 'TEST Aufnahme fehlgeschlagen: ' + e));
      })JS";
    Program program("beenden", script, {"PULSE_SERVER=" + server.address()});

    fs::path wav;
    ASSERT_TRUE(eventually([&] {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (fs::file_size(it->path(), ec) > 44 + 16000) wav = it->path();  // half a second of sound
        return !wav.empty();
    })) << program.text() << read_file(log_file());

    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.text();
    EXPECT_NE(program.text().find("[CMD] Stopped: " + wav.string()), std::string::npos) << program.text();

    const std::string bytes = read_file(wav);
    ASSERT_GT(bytes.size(), 44u);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), bytes.size() - 8) << "RIFF size of a finished file";
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), bytes.size() - 44) << "data size of a finished file";

    // The lock went with the process: the next start is a first instance again.
    Program next("danach");
    EXPECT_TRUE(eventually([&] { return next.text().find("First instance") != std::string::npos; }, 10s))
        << next.text();
}

}  // namespace
