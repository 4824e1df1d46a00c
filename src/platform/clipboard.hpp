#pragma once

#include <optional>
#include <string>

// The system clipboard's plain text. Main thread only: the toolkit both asks for the
// clipboard and serves it from there.
namespace platform::clipboard {

struct Reading {
    bool reached = false;             // false: the clipboard's owner never answered
    std::optional<std::string> text;  // none: there was no plain text
};

// Asks up to `attempts` times, waiting `attempt_ms` for an answer each time and `pause_ms`
// between attempts.
Reading read_text(int attempts, int attempt_ms, int pause_ms);

// Replaces the whole clipboard content with the text; false when there is no display.
bool write_text(const std::string& text);

}  // namespace platform::clipboard
