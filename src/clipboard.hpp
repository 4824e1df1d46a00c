#pragma once

#include <optional>
#include <string>

namespace clipboard {

// The clipboard text saved before an insertion, put back afterwards.
struct Gesichert {
    std::optional<std::string> text;
};

}  // namespace clipboard
