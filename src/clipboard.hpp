#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "platform/desktop.hpp"

// Inserting text into the program the user works in, and giving back the clipboard text
// that was there before.
namespace clipboard {

// The clipboard text saved before an insertion, put back afterwards.
struct Gesichert {
    enum class Stand { NichtsGesichert, Leer, Text };
    Stand stand = Stand::NichtsGesichert;
    std::string text;  // with Stand::Text
};

// A program name as compared against the blocklist: the last path component, trimmed,
// lower-case, without a trailing ".exe".
std::string programmname(std::string_view name_oder_pfad);

// The blocklist entry (as written, trimmed) that names the program, by its executable's name
// or by one of its window class names; none when none does, when the list is blank or when
// nothing is known about the program.
std::optional<std::string> sperrlisten_treffer(const std::optional<std::string>& sperrliste,
                                               const platform::WindowProgram& programm);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace clipboard
