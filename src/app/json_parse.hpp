#pragma once

// Parsing JSON that comes from outside the program: answers of remote services, the settings
// and policy files, backups and imports. Such text is refused when it nests deeper than any
// of our formats does, so copying, printing or comparing the value (all recursive) cannot run
// a thread out of stack.
//
//   auto value = app::parse_json(body);         // any thread
//   if (!value) ... value.error()               // the parser's text, or the nesting refusal
//   if (auto fehler = app::nesting_error(text)) // text passed on as text: only the depth counts

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/result.hpp"

namespace app {

using json = nlohmann::ordered_json;

// Arrays and objects inside each other, the outermost counting as one.
inline constexpr std::size_t kJsonDepthLimit = 64;

// One JSON value (text after it is an error). Fails with the parser's text, or with
// "JSON tiefer als 64 Ebenen verschachtelt" as soon as the nesting passes the limit.
Result<json> parse_json(std::string_view text);

// The nesting refusal of `parse_json` when the text nests too deep; none otherwise, also for
// text that is no JSON at all (its reader says so in its own words).
std::optional<std::string> nesting_error(std::string_view text);

}  // namespace app
