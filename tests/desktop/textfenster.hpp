#pragma once
// The program the user dictates into (textfenster.cpp), started as a process of its own while
// the test's event loop turns; gone again when the object goes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "platform/desktop.hpp"
#include "platform/single_instance.hpp"
#include "programm.hpp"

extern char** environ;

namespace desktop_test {

// Waits until the window is there and has the focus, and the program says it has the keyboard
// by writing its file (by default the test window's own program).
class Textfenster {
public:
    Textfenster(std::string title, std::vector<std::string> extra = {}, std::string program = TEXTFENSTER_BIN)
        : title_(std::move(title)), output_((session_dir() / (title_ + ".txt")).string()) {
        std::vector<std::string> args{program, title_, output_};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
        pump_until([&] {
            auto found = platform::find_window_by_title(title_);
            if (found) window_ = *found;
            return found && platform::foreground_window() == window_ && std::filesystem::exists(output_);
        });
    }
    ~Textfenster() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Textfenster(const Textfenster&) = delete;
    Textfenster& operator=(const Textfenster&) = delete;

    platform::WindowHandle window() const { return window_; }
    // What the window's text field holds.
    std::string text() const { return read_file(output_); }

private:
    std::string title_, output_;
    pid_t pid_ = 0;
    platform::WindowHandle window_ = 0;
};

}  // namespace desktop_test
