#pragma once
// A copy of the program in a folder of its own, as a portable installation is: the folder is
// its data folder (settings, history) and holds its models folder, so a test or benchmark
// starts it with settings, history and models of its own.
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop_test {

class Installation {
public:
    // `programm`: the executable to copy; `bibliotheken`: the folder with whisper.cpp and its CPU
    // back ends, which the program looks for beside itself; `modelle`: files for its models folder.
    Installation(std::filesystem::path ordner, const std::filesystem::path& programm,
                 const std::filesystem::path& bibliotheken, const std::vector<std::filesystem::path>& modelle,
                 const nlohmann::json& einstellungen)
        : ordner_(std::move(ordner)) {
        namespace fs = std::filesystem;
        fs::remove_all(ordner_);
        fs::create_directories(ordner_ / "resources" / "models");
        // A hard link, not a symbolic one: the program finds its folder through its own path.
        std::error_code ec;
        fs::create_hard_link(programm, this->programm(), ec);
        if (ec) fs::copy_file(programm, this->programm());
        for (const auto& eintrag : fs::directory_iterator(bibliotheken))
            if (eintrag.path().extension() == ".so")
                fs::create_symlink(eintrag.path(), ordner_ / eintrag.path().filename());
        for (const auto& modell : modelle)
            fs::create_symlink(modell, ordner_ / "resources" / "models" / modell.filename());
        std::ofstream(ordner_ / "einstellungen.json") << einstellungen.dump(2);
    }

    std::filesystem::path programm() const { return ordner_ / "wortfang"; }
    std::filesystem::path verlauf() const { return ordner_ / "database" / "verlauf.db"; }

private:
    std::filesystem::path ordner_;
};

}  // namespace desktop_test
