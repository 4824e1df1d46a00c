#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

enum class ArgType {
    String,
    Boolean,
    Number,   // any JSON number, read as a 64-bit float
    U32,      // integer 0 ..= 4294967295
    I32,      // integer -2147483648 ..= 2147483647
    Integer,  // signed 64-bit integer
    Object,   // JSON object, checked against `fields`
};

struct ArgShape {
    std::string_view key;
    ArgType type;
    bool optional = false;  // may be left out or sent as null
    std::vector<ArgShape> fields = {};
};

// M: on the main thread, one at a time. T: on the worker pool.
enum class Runs { Main, Worker };

struct CommandShape {
    std::string_view name;
    std::vector<ArgShape> args;
    Runs runs;
};

// Every command the core offers to the views, with its argument shapes.
const std::vector<CommandShape>& command_catalogue();

// Events the core or the views send; the payload shapes live with their senders.
const std::vector<std::string_view>& event_catalogue();

// Both tables as one JSON document, the machine-readable contract the views are checked against:
// {"commands": [{"name", "runs": "main"|"worker", "args": [{"key", "type", "optional", "fields"?}]}],
//  "events": [names]}, types named "string", "boolean", "number", "u32", "i32", "integer", "object".
nlohmann::ordered_json catalogue_json();

}  // namespace app
