#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.hpp"

// File operations shared by the settings, their backups and the transfer files.
namespace dateien {

// The whole file as UTF-8 text; the error is the system's text (or says the text is not UTF-8).
app::Result<std::string> text_lesen(const std::filesystem::path& pfad);

// The parser's error text when the text is not exactly one JSON value (any type).
std::optional<std::string> json_fehler(const std::string& text);

// Writes the text to a file (create or truncate); the error is the system's text.
std::optional<std::string> schreiben(const std::filesystem::path& pfad, std::string_view inhalt);

// The text goes to the temporary file first and is then renamed onto the target, so the
// target always holds the old or the new whole text. A failed rename removes the temporary file.
struct ErsetzenFehler {
    enum class Schritt { schreiben, umbenennen } schritt;
    std::string fehler;
};
std::optional<ErsetzenFehler> ersetzen(const std::filesystem::path& ziel, const std::filesystem::path& temporaer,
                                      std::string_view inhalt);

// Copies a file (replacing the target) and gives the copy the source's modification time.
std::optional<std::string> kopieren(const std::filesystem::path& quelle, const std::filesystem::path& ziel);

}  // namespace dateien
