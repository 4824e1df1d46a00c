#pragma once
// The program a benchmark dictates into (tests/desktop/textfenster.cpp): its window with the
// focus, and what its text field holds.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messen.hpp"
#include "platform/desktop.hpp"
#include "platform/single_instance.hpp"

extern char** environ;

namespace messen {

// The text can arrive once V went down: 400 before Ctrl, 50 between Ctrl and V.
constexpr double kBodenAnkunftMs = 450;

inline std::string datei_lesen(const std::string& pfad) {
    std::ifstream in(pfad);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Ziel {
    std::string ausgabe = std::string(std::getenv("WORTFANG_SESSION_DIR")) + "/ziel.txt";
    pid_t pid = 0;
    platform::WindowHandle fenster = 0;

    Ziel() {
        std::vector<std::string> args{TEXTFENSTER_BIN, "Ziel", ausgabe};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
        pumpen_bis([&] {
            if (auto gefunden = platform::find_window_by_title("Ziel")) fenster = *gefunden;
            return fenster && platform::foreground_window() == fenster && std::filesystem::exists(ausgabe);
        });
    }
    ~Ziel() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    Ziel(const Ziel&) = delete;
    Ziel& operator=(const Ziel&) = delete;
    std::string text() const { return datei_lesen(ausgabe); }
};

}  // namespace messen
