#pragma once
// The real program started as a user would, with its output in a file; helpers to wait for
// what it does and to check the recordings it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace desktop_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline fs::path session_dir() { return std::getenv("WORTFANG_SESSION_DIR"); }
inline fs::path log_file() { return fs::path(std::getenv("XDG_STATE_HOME")) / "wortfang-desktop/logs/wortfang.log"; }

// Keys and pointer as a user would move them, through xdotool on the session's display.
inline void xdotool(const std::string& argumente) {
    ASSERT_EQ(std::system(("xdotool " + argumente).c_str()), 0) << argumente;
}

// The program as built, in a folder of this test session: the program keeps its data beside
// itself, and the build folder is also the data folder of `make run` and of every other test,
// so what one run leaves there (a finished introduction, say) would change what the next sees.
// Both entries share the folder, as they would share one installation.
inline fs::path programm_der_sitzung(bool mit_skript) {
    static const fs::path ordner = [] {
        const fs::path o = session_dir() / "programm";
        fs::remove_all(o);
        fs::create_directories(o);
        const fs::path bau = WORTFANG_BUILD_DIR;
        for (const auto& eintrag : fs::directory_iterator(bau))
            if (eintrag.path().extension() == ".so") fs::create_symlink(eintrag.path(), o / eintrag.path().filename());
        fs::create_directory_symlink(bau / "resources", o / "resources");
        // Hard links: the program finds its folder through its own path.
        for (const auto& [quelle, name] : {std::pair{WORTFANG_BIN, "wortfang"}, {WORTFANG_MIT_SKRIPT_BIN, "wortfang-mit-skript"}}) {
            std::error_code fehler;
            fs::create_hard_link(quelle, o / name, fehler);
            if (fehler) fs::copy_file(quelle, o / name);
        }
        return o;
    }();
    return ordner / (mit_skript ? "wortfang-mit-skript" : "wortfang");
}

// A started copy of the program with its output in a file. `script` runs in its pages (the
// same program, started through a test entry that adds the script). `binary_path` names another
// copy of that test entry, e.g. one in a folder of its own.
struct Program {
    pid_t pid = -1;
    fs::path output;

    explicit Program(const std::string& name, const std::string& script = {},
                     const std::vector<std::string>& extra_env = {}, const fs::path& binary_path = {})
        : output(session_dir() / (name + ".out")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string binary_text =
            !binary_path.empty() ? binary_path.string() : programm_der_sitzung(!script.empty()).string();
        const char* binary = binary_text.c_str();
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

inline bool in_order(const std::string& text, std::initializer_list<std::string> lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        at = text.find(line + "\n", at);
        if (at == std::string::npos) return false;
    }
    return true;
}

// A page script for the main window that starts a recording into `folder` the way the
// dictation does and logs "TEST Aufnahme laeuft: " with its path.
inline std::string recording_script(const fs::path& folder) {
    // Started once the dictation view is up and has settled: a new dictation controller stops a
    // recording it finds running, as one nobody could stop any more.
    return R"JS(
      if (window.__WORTFANG__.label === 'main') {
        const w = window.__WORTFANG__;
        const warten = setInterval(() => {
          if (!document.querySelector('.diktat')) return;
          clearInterval(warten);
          setTimeout(() => w.invoke('start_recording', { outputDir: )JS" + nlohmann::json(folder.string()).dump() + R"JS( })
            .then((path) => w.log(3, 'TEST Aufnahme laeuft: ' + path), (e) => w.log(5, 'TEST Aufnahme fehlgeschlagen: ' + e)),
            1000);
        }, 50);
      })JS";
}

// Waits for a recording in `folder` with half a second of sound; empty when none came.
inline fs::path wait_for_recording(const fs::path& folder) {
    fs::path wav;
    eventually([&] {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (fs::file_size(it->path(), ec) > 44 + 16000) wav = it->path();
        return !wav.empty();
    });
    return wav;
}

// A WAV file whose header sizes were written at its end: its recording was finalised.
inline void expect_finished_wav(const fs::path& wav) {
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
}

}  // namespace desktop_test
