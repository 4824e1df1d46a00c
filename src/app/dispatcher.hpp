#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "app/catalogue.hpp"

namespace app {

// Objects keep their members in insertion order: results list their fields in a fixed order.
using json = nlohmann::ordered_json;
class App;

struct CommandResult {
    bool ok = true;
    json value;
    std::string error;

    static CommandResult success(json value = nullptr) { return {true, std::move(value), {}}; }
    static CommandResult failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

// What a handler gets besides its JSON arguments.
struct CommandContext {
    App& app;
    std::string window;  // label of the calling window; empty when not called from a view
};

using Handler = std::function<CommandResult(CommandContext& context, const json& args)>;
using Reply = std::function<void(CommandResult result)>;

// Checks arguments against a command's declared shape; returns the rejection text.
std::optional<std::string> check_arguments(const CommandShape& shape, const json& args);

class Dispatcher {
public:
    explicit Dispatcher(App& app);

    // Replaces the handler of a catalogue command. Naming an unknown command is a programming error.
    void set_handler(std::string_view name, Handler handler);

    const CommandShape* find(std::string_view name) const;

    // Validates, then runs the handler on the main thread (M) or the worker pool (T).
    // `reply` is called exactly once, on whichever thread finished the work. Once the program
    // is ending, new commands and worker commands still queued are answered with a refusal.
    void invoke(std::string_view name, json args, std::string window, Reply reply);

private:
    struct Entry {
        const CommandShape* shape;
        Handler handler;
    };

    CommandResult run(const Entry& entry, const json& args, std::string window);

    App& app_;
    std::unordered_map<std::string_view, Entry> entries_;
};

// An argument declared as "string or null", already checked by the dispatcher.
inline std::optional<std::string> optional_string(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

// An optional flag: none when the argument is missing or not a boolean.
inline std::optional<bool> optional_bool(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Answer of a command that arrives, or was still queued, when the program ends.
CommandResult refused_at_shutdown(std::string_view command);

// Answer of a command whose feature is not in this build yet.
CommandResult not_available(std::string_view command);

}  // namespace app
