#pragma once
// A real editor of someone else's as the program the user dictates into: Mousepad on a file of
// the test session, with a configuration of its own and settings kept in memory, so nothing a
// user or an earlier run left behind changes it. What it holds is read from its file after
// Ctrl+S, which leaves the clipboard alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programm.hpp"
#include "x_probe.hpp"

extern char** environ;

namespace desktop_test {

class Mousepad {
public:
    // Starts it and waits until its window is the active one.
    Mousepad(XProbe& x, const std::string& name) : datei_(session_dir() / (name + ".txt")) {
        const auto konfiguration = session_dir() / (name + "-konfiguration");
        fs::remove_all(konfiguration);
        fs::create_directories(konfiguration);
        std::ofstream{datei_};
        std::vector<std::string> umgebung{"XDG_CONFIG_HOME=" + konfiguration.string(), "GSETTINGS_BACKEND=memory"};
        for (char** eintrag = environ; *eintrag; ++eintrag) umgebung.emplace_back(*eintrag);
        std::vector<char*> env;
        for (auto& e : umgebung) env.push_back(e.data());
        env.push_back(nullptr);
        std::string programm = "mousepad", pfad = datei_.string();
        char* argv[] = {programm.data(), pfad.data(), nullptr};
        EXPECT_EQ(posix_spawnp(&pid_, "mousepad", nullptr, nullptr, argv, env.data()), 0) << "mousepad is missing";
        EXPECT_TRUE(eventually(
            [&] {
                fenster_ = x.active_window();
                return fenster_ != 0 && x.text_property(fenster_, "WM_CLASS").rfind("mousepad", 0) == 0;
            },
            30s))
            << "Mousepad never came up with the focus";
    }
    ~Mousepad() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Mousepad(const Mousepad&) = delete;
    Mousepad& operator=(const Mousepad&) = delete;

    Window fenster() const { return fenster_; }

    // Saves with Ctrl+S (it must have the keyboard) and waits until its file holds `text`
    // somewhere; what the file holds then.
    std::string speichern_bis(const std::string& text) {
        xdotool("key ctrl+s");
        eventually([&] { return read_file(datei_).find(text) != std::string::npos; }, 10s);
        return read_file(datei_);
    }

private:
    fs::path datei_;
    pid_t pid_ = -1;
    Window fenster_ = 0;
};

}  // namespace desktop_test
