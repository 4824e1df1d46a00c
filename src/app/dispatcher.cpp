/*
 * Takes a command by name from the caller to its reply. invoke looks the name up, checks the
 * arguments against the catalogue, refuses if the program is ending, and then queues the work on
 * the main thread or the worker pool, where run calls the handler and turns exceptions into
 * failures. Lookup, argument and shutdown refusals are answered directly on the calling thread.
 * The entry table has no lock, so handlers are to be registered before commands are invoked.
 */
#include "app/dispatcher.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "app/app.hpp"

namespace app {

namespace {

std::string_view type_description(ArgType type) {
    switch (type) {
    case ArgType::String: return "ein Text";
    case ArgType::Boolean: return "ein Wahrheitswert";
    case ArgType::Number: return "eine Zahl";
    case ArgType::U32: return "eine ganze Zahl von 0 bis 4294967295";
    case ArgType::I32: return "eine ganze Zahl von -2147483648 bis 2147483647";
    case ArgType::Integer: return "eine ganze Zahl (64 Bit)";
    case ArgType::Object: return "ein Objekt";
    }
    return "gueltig";
}

// The JSON library keeps parsed non-negative integers as unsigned and negative ones as signed, so
// each kind is compared in its own type. For Integer, 18446744073709551615 is above
// 9223372036854775807 and fails, where a cast to signed would have made it -1. A low bound of 0 or
// less holds for any unsigned value and is not cast. high must not be negative. Floats fail, even
// 3.0.
bool integer_in(const json& value, std::int64_t low, std::int64_t high) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(high) && (low <= 0 || v >= static_cast<std::uint64_t>(low));
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        return v >= low && v <= high;
    }
    return false;
}

bool matches(ArgType type, const json& value) {
    switch (type) {
    case ArgType::String: return value.is_string();
    case ArgType::Boolean: return value.is_boolean();
    case ArgType::Number: return value.is_number();
    case ArgType::U32: return integer_in(value, 0, std::numeric_limits<std::uint32_t>::max());
    case ArgType::I32:
        return integer_in(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case ArgType::Integer:
        return integer_in(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    case ArgType::Object: return value.is_object();
    }
    return false;
}

// Stops at the first error, in the order of the shapes. prefix carries the path into nested
// objects: "schutz." plus "tage" would read 'schutz.tage'. Keys that no shape declares are not
// looked at, so they pass.
std::optional<std::string> check_fields(std::string_view command, const std::vector<ArgShape>& shapes,
                                        const json& object, const std::string& prefix) {
    for (const auto& shape : shapes) {
        std::string key = prefix + std::string(shape.key);
        auto it = object.find(shape.key);
        bool absent = it == object.end() || it->is_null();
        if (absent) {
            if (shape.optional) continue;
            return "Befehl " + std::string(command) + ": Argument '" + key + "' fehlt";
        }
        if (!matches(shape.type, *it))
            return "Befehl " + std::string(command) + ": Argument '" + key + "' muss " +
                   std::string(type_description(shape.type)) + " sein";
        if (shape.type == ArgType::Object) {
            if (auto error = check_fields(command, shape.fields, *it, key + ".")) return error;
        }
    }
    return std::nullopt;
}

}  // namespace

// Null counts as an empty object, so a command with no required arguments can be called without
// any.
std::optional<std::string> check_arguments(const CommandShape& shape, const json& args) {
    if (args.is_null()) return check_fields(shape.name, shape.args, json::object(), "");
    if (!args.is_object())
        return "Befehl " + std::string(shape.name) + ": Argumente muessen ein JSON-Objekt sein";
    return check_fields(shape.name, shape.args, args, "");
}

CommandResult refused_at_shutdown(std::string_view command) {
    return CommandResult::failure("Der Befehl „" + std::string(command) + "“ wurde nicht ausgeführt: " +
                                  ShuttingDown().what() + ".");
}

CommandResult not_available(std::string_view command) {
    return CommandResult::failure("Der Befehl „" + std::string(command) +
                                  "“ ist in dieser Version noch nicht verfügbar.");
}

// Gives every catalogue command a placeholder handler, so no entry is ever without one. The stored
// shape pointers and name views rely on the catalogue living as long as the program.
Dispatcher::Dispatcher(App& app) : app_(app) {
    for (const auto& shape : command_catalogue()) {
        entries_.emplace(shape.name, Entry{&shape, [name = shape.name](CommandContext&, const json&) {
                                              return not_available(name);
                                          }});
    }
}

void Dispatcher::set_handler(std::string_view name, Handler handler) {
    auto it = entries_.find(name);
    if (it == entries_.end())
        StateRegistry::fatal("handler for unknown command '" + std::string(name) + "'");
    it->second.handler = std::move(handler);
}

const CommandShape* Dispatcher::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.shape;
}

// Catches everything a handler throws, so that the caller still gets a reply; the command name in
// front tells which one failed.
CommandResult Dispatcher::run(const Entry& entry, const json& args, std::string window) {
    CommandContext context{app_, std::move(window)};
    try {
        return entry.handler(context, args);
    } catch (const std::exception& e) {
        return CommandResult::failure(std::string(entry.shape->name) + ": " + e.what());
    } catch (...) {
        return CommandResult::failure(std::string(entry.shape->name) + ": unerwarteter Fehler");
    }
}

void Dispatcher::invoke(std::string_view name, json args, std::string window, Reply reply) {
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        reply(CommandResult::failure("Unbekannter Befehl: " + std::string(name)));
        return;
    }
    const Entry& entry = it->second;
    if (auto rejection = check_arguments(*entry.shape, args)) {
        reply(CommandResult::failure(*rejection));
        return;
    }
    if (!app_.runtime().accepting()) {
        reply(refused_at_shutdown(entry.shape->name));
        return;
    }
    if (args.is_null()) args = json::object();

    // Shared because two callables need the one reply: the task itself and, for workers, the
    // refusal used when the task is dropped from the queue.
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    // Holding entry by reference works because the map keeps its elements in place and none are
    // removed.
    auto task = [this, &entry, args = std::move(args), window = std::move(window), shared_reply]() mutable {
        (*shared_reply)(run(entry, args, std::move(window)));
    };
    if (entry.shape->runs == Runs::Main) {
        app_.runtime().on_main(std::move(task));
    } else {
        // A command still queued when the program ends must not run late (a paste typed after
        // quitting); its caller hears that it was refused.
        app_.runtime().workers.post(std::move(task), [shared_reply, name = entry.shape->name] {
            (*shared_reply)(refused_at_shutdown(name));
        });
    }
}

}  // namespace app
