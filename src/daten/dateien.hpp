#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.hpp"

// File operations shared by the settings, their backups and the transfer files. Every file
// that is replaced is first written whole to a temporary file beside it, made durable and
// then renamed over the old one, so the old file survives any failure (a full disk too).
namespace dateien {

// The whole file as it is; the error is the system's text.
app::Result<std::string> lesen(const std::filesystem::path& pfad);

// The whole file as UTF-8 text; the error is the system's text (or says the text is not UTF-8).
app::Result<std::string> text_lesen(const std::filesystem::path& pfad);

// The parser's error text when the text is not exactly one JSON value (any type), or one
// nested deeper than outside JSON may.
std::optional<std::string> json_fehler(const std::string& text);

// The target always holds the old or the new whole text. A failed write or rename removes the
// temporary file again.
struct ErsetzenFehler {
    enum class Schritt { schreiben, umbenennen } schritt;
    std::string fehler;
    std::filesystem::path temporaer;  // the temporary file the step worked on
};
// Through a temporary file of a fresh name beside the target, created only when no entry of that
// name exists: a link placed where a fixed name would be is never written through.
std::optional<ErsetzenFehler> ersetzen(const std::filesystem::path& ziel, std::string_view inhalt);

// Replaces the target with a copy of the source that carries the source's modification time.
std::optional<std::string> kopieren(const std::filesystem::path& quelle, const std::filesystem::path& ziel);

}  // namespace dateien
