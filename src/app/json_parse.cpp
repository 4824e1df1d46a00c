#include "app/json_parse.hpp"

#include <utility>
#include <variant>

namespace app {

namespace {

// Thrown out of the parser's callback: ends the parse at the first level too many, without
// reading (or building) the rest.
struct TooDeep {};

std::string too_deep_text() { return "JSON tiefer als " + std::to_string(kJsonDepthLimit) + " Ebenen verschachtelt"; }

struct Refusal {
    bool too_deep;
    std::string text;
};

std::variant<json, Refusal> parse(std::string_view text) {
    const json::parser_callback_t guard = [](int depth, json::parse_event_t event, json&) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        // `depth` counts the levels around the one that opens here.
        if (opens && static_cast<std::size_t>(depth) >= kJsonDepthLimit) throw TooDeep{};
        return true;
    };
    try {
        return json::parse(text, guard);
    } catch (const TooDeep&) {
        return Refusal{true, too_deep_text()};
    } catch (const json::exception& e) {
        return Refusal{false, e.what()};
    }
}

}  // namespace

Result<json> parse_json(std::string_view text) {
    auto parsed = parse(text);
    if (auto* refusal = std::get_if<Refusal>(&parsed)) return fail(std::move(refusal->text));
    return std::move(std::get<json>(parsed));
}

std::optional<std::string> nesting_error(std::string_view text) {
    auto parsed = parse(text);
    if (auto* refusal = std::get_if<Refusal>(&parsed); refusal && refusal->too_deep) return std::move(refusal->text);
    return std::nullopt;
}

}  // namespace app
