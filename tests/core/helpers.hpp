#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "app/log.hpp"

namespace core_test {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "wortfang-core-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& child) const { return path_ / child; }

private:
    fs::path path_;
};

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Sends the log's console echo into a private file for the lifetime of the object.
class ConsoleCapture {
public:
    ConsoleCapture() : file_(std::tmpfile()) { app::log::set_console_stream(file_); }
    ~ConsoleCapture() {
        app::log::set_console_stream(stdout);
        std::fclose(file_);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string text() const {
        std::fflush(file_);
        std::string result;
        std::rewind(file_);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) result.append(buffer, n);
        std::fseek(file_, 0, SEEK_END);
        return result;
    }

private:
    std::FILE* file_;
};

// Runs a check in a forked child, for process-wide changes such as resource limits or a
// dropped user. The check returns an empty text when it passed, else what went wrong; that
// text is returned here.
template <class Check>
std::string in_child(Check check) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        close(pipe_ends[0]);
        const std::string outcome = check();
        if (write(pipe_ends[1], outcome.data(), outcome.size()) < 0) _exit(2);
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string outcome;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) outcome.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome += " (child ended abnormally)";
    return outcome;
}

// Runs a check in a child process that has given up root's right to ignore file permissions,
// so a read-only folder really is read-only for it (the tests may run as root).
template <class Check>
std::string without_root(Check check) {
    return in_child([&]() -> std::string {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            return "cannot drop root";
        return check();
    });
}

// Lets everyone write into a test folder, so the check without root can work in it.
inline void open_to_all(const fs::path& folder) {
    fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
}

// Invokes a command on a core whose main loop the test thread turns, and turns the loop until
// the answer is back on the main thread.
inline app::CommandResult call_turning(app::App& core, GMainLoop* loop, std::string_view name, app::json args,
                                       std::string window = "main") {
    std::optional<app::CommandResult> outcome;
    core.dispatcher().invoke(name, std::move(args), std::move(window), [&](app::CommandResult result) {
        core.runtime().on_main([&, result = std::move(result)] {
            outcome = result;
            g_main_loop_quit(loop);
        });
    });
    while (!outcome) g_main_loop_run(loop);
    return *outcome;
}

}  // namespace core_test
