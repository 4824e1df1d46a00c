/*
 * Tests the command dispatcher in two stages: first the bare argument check, then complete calls
 * through a real App. The table kArgCases serves both, so a verdict of check_arguments must also
 * hold when the same arguments go through invoke. The catalogue tests need no table, since they
 * derive good and bad arguments from the declared shapes. In the complete calls the test thread
 * runs the GLib main loop; replies are moved onto it before they are read, while watch replaces a
 * handler by one that records its calls and echoes its input.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/catalogue.hpp"
#include "app/dispatcher.hpp"
#include "platform/linux/glib_main_thread.hpp"

namespace core_test {
namespace {

using app::json;

const auto& command_named(std::string_view name) {
    for (const auto& command : app::command_catalogue())
        if (command.name == name) return command;
    // A misspelt name in a test table ends the test here instead of going on with an invalid
    // reference.
    throw std::logic_error("not in the catalogue: " + std::string(name));
}

// True when `key` appears on its own, not as part of a longer name.
bool names_key(const std::string& message, const std::string& key) {
    // The dot counts as part of a name, so "schutz" is not found in "schutz.hoechstdauerS" and
    // nested fields must be named by their full path. The cast is needed because isalnum is
    // undefined for negative values, which bytes of non-ASCII text can have.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    // Goes on after a hit inside another word: in "max x" the x at position 2 follows a letter and
    // is passed over, the one at position 4 stands alone and counts.
    for (auto pos = message.find(key); pos != std::string::npos; pos = message.find(key, pos + 1)) {
        bool left = pos == 0 || !word(message[pos - 1]);
        auto end = pos + key.size();
        bool right = end == message.size() || !word(message[end]);
        if (left && right) return true;
    }
    return false;
}

struct ArgCase {
    const char* command;
    // JSON text, parsed anew for each use; it may also hold null, a list or a plain value in place
    // of an object.
    const char* args;
    // nullptr: accepted. "": rejected as a whole. Otherwise the argument that must be named.
    const char* rejected_key;
};

// Integer limits are tried on both sides: 4294967295 passes as x and 4294967296 does not, and
// likewise for the signed 32-bit and 64-bit arguments. Only form is checked, so an x of 4294967295
// with a width of 1 is accepted. Unknown keys are tolerated. A null in place of all arguments
// counts as an empty object, which suits stop_recording but leaves set_dictation_mode without
// "enabled".
const ArgCase kArgCases[] = {
    {"start_recording", R"({})", "outputDir"},
    {"start_recording", R"({"outputDir": 7})", "outputDir"},
    {"start_recording", R"({"outputDir": "/tmp/a"})", nullptr},
    {"start_recording", R"({"outputDir": "/tmp/a", "schutz": null})", nullptr},
    {"start_recording", R"({"outputDir": "/tmp/a", "schutz": {}})", nullptr},
    {"start_recording", R"({"outputDir": "/tmp/a", "schutz": {"hoechstdauerS": 600, "stillesMikrofonS": null}})", nullptr},
    {"start_recording", R"({"outputDir": "/tmp/a", "schutz": {"hoechstdauerS": -5}})", "schutz.hoechstdauerS"},
    {"start_recording", R"({"outputDir": "/tmp/a", "schutz": 5})", "schutz"},
    {"start_recording", R"({"outputDir": "/tmp/a", "deviceName": null, "verstaerkung": 1.5})", "verstaerkung"},
    {"crop_and_finish", R"({"x": 0, "y": 0, "w": 4294967295, "h": 1})", nullptr},
    {"crop_and_finish", R"({"x": 4294967295, "y": 0, "w": 1, "h": 1})", nullptr},
    {"crop_and_finish", R"({"x": -1, "y": 0, "w": 1, "h": 1})", "x"},
    {"crop_and_finish", R"({"x": 4294967296, "y": 0, "w": 1, "h": 1})", "x"},
    {"crop_and_finish", R"({"x": 1.5, "y": 0, "w": 1, "h": 1})", "x"},
    {"crop_and_finish", R"({"x": "1", "y": 0, "w": 1, "h": 1})", "x"},
    {"crop_and_finish", R"({"x": 1, "y": 0, "w": 1})", "h"},
    {"schwebeknopf_zeigen", R"({"x": null, "y": 20})", nullptr},
    {"schwebeknopf_zeigen", R"({"x": -2147483648, "y": 2147483647})", nullptr},
    {"schwebeknopf_zeigen", R"({"x": 2147483648})", "x"},
    {"schwebeknopf_zeigen", R"({"y": -2147483649})", "y"},
    {"schwebeknopf_abgelegt", R"({"x": 1})", "y"},
    {"verlauf_loeschen", R"({"id": -9223372036854775808})", nullptr},
    {"verlauf_loeschen", R"({"id": 9223372036854775808})", "id"},
    {"verlauf_loeschen", R"({"id": 2.5})", "id"},
    {"verlauf_aufnahme_speichern",
     R"({"datei": "a.wav", "aufgenommenAm": "2024-03-05T07:08:09Z", "dauerSekunden": 1.5, "groesseBytes": 1024})", nullptr},
    {"verlauf_aufnahme_speichern",
     R"({"datei": "a.wav", "aufgenommenAm": "2024-03-05T07:08:09Z", "dauerSekunden": "1.5", "groesseBytes": 1024})",
     "dauerSekunden"},
    {"set_dictation_mode", R"({"enabled": "true"})", "enabled"},
    {"set_dictation_mode", R"({"enabled": 1})", "enabled"},
    {"set_dictation_mode", R"({"enabled": false, "ueberzaehlig": [1, 2]})", nullptr},
    {"set_window_bounds", R"({"x": -10.5, "y": 0, "width": 620, "height": 1e3})", nullptr},
    {"set_window_bounds", R"({"x": 0, "y": 0, "width": "620", "height": 420})", "width"},
    {"aufnahmen_aufraeumen", R"({"verzeichnis": "/tmp", "tage": 0, "letzteBehalten": "ja"})", "letzteBehalten"},
    {"stop_recording", R"(null)", nullptr},
    {"set_dictation_mode", R"(null)", "enabled"},
    {"stop_recording", R"([])", ""},
    {"set_dictation_mode", R"("enabled")", ""},
    {"set_dictation_mode", R"(true)", ""},
};

void expect_verdict(const ArgCase& c, const std::optional<std::string>& rejection) {
    if (!c.rejected_key) {
        // The text after << is evaluated only when the check fails, which is exactly when there is
        // a rejection to dereference.
        EXPECT_FALSE(rejection) << *rejection;
        return;
    }
    // ASSERT leaves only this helper, so the caller's loop still goes on to the next case.
    ASSERT_TRUE(rejection);
    EXPECT_NE(rejection->find(c.command), std::string::npos) << *rejection;
    // An empty key starts with the terminating zero; the rejection then need only name the
    // command.
    if (*c.rejected_key) {
        EXPECT_TRUE(names_key(*rejection, c.rejected_key)) << *rejection;
    }
}

TEST(CheckArguments, CasesOverCatalogueCommands) {
    for (const auto& c : kArgCases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        expect_verdict(c, app::check_arguments(command_named(c.command), json::parse(c.args)));
    }
}

// A value of the declared type; objects are filled with their required fields.
json sample(const auto& arg) {
    // The parameter type is left open so that the same function serves arguments and, by
    // recursion, the fields of an object.
    switch (arg.type) {
    case app::ArgType::String: return "text";
    case app::ArgType::Boolean: return true;
    case app::ArgType::Number: return 0.25;
    case app::ArgType::U32: return 4294967295u;
    case app::ArgType::I32: return -2147483648ll;
    case app::ArgType::Integer: return -1;
    case app::ArgType::Object: {
        json object = json::object();
        for (const auto& field : arg.fields)
            if (!field.optional) object[std::string(field.key)] = sample(field);
        return object;
    }
    }
    // Reached only by a type the switch does not list. The null counts as left out, so a required
    // argument of that type makes the acceptance checks fail.
    return nullptr;
}

// Something every type but the declared one refuses.
json wrong(const auto& arg) { return arg.type == app::ArgType::String ? json(12) : json("12"); }

TEST(CheckArguments, EveryCommandTakesItsDeclaredShapeAndRefusesOthers) {
    for (const auto& command : app::command_catalogue()) {
        SCOPED_TRACE(std::string(command.name));
        json full = json::object();
        json required = json::object();
        for (const auto& arg : command.args) {
            // full holds every declared argument and required only the mandatory ones; both must
            // pass, which shows that optional arguments may be present or absent.
            full[std::string(arg.key)] = sample(arg);
            if (!arg.optional) required[std::string(arg.key)] = sample(arg);
        }
        EXPECT_FALSE(app::check_arguments(command, full));
        EXPECT_FALSE(app::check_arguments(command, required));

        for (const auto& arg : command.args) {
            const std::string key(arg.key);
            // Starts from the accepted arguments and changes one key, so a rejection can only come
            // from that key.
            auto broken = full;
            broken[key] = wrong(arg);
            auto rejection = app::check_arguments(command, broken);
            ASSERT_TRUE(rejection) << key;
            EXPECT_TRUE(names_key(*rejection, key)) << *rejection;

            auto left_out = full;
            left_out.erase(key);
            auto nulled = full;
            nulled[key] = nullptr;
            // An explicit null must be treated like a missing key: accepted for an optional
            // argument, refused by name for a required one.
            for (const auto& args : {left_out, nulled}) {
                auto verdict = app::check_arguments(command, args);
                EXPECT_EQ(verdict.has_value(), !arg.optional) << key;
                if (verdict) {
                    EXPECT_TRUE(names_key(*verdict, key)) << *verdict;
                }
            }
        }
    }
}

TEST(Catalogue, NamesFollowTheBridgeConventions) {
    // Commands look like start_recording, argument keys like outputDir and events like two-words.
    // Each pattern must match the whole name, so a doubled or trailing separator fails.
    const std::regex snake("[a-z][a-z0-9]*(_[a-z0-9]+)*");
    const std::regex camel("[a-z][a-zA-Z0-9]*");
    const std::regex kebab("[a-z][a-z0-9]*(-[a-z0-9]+)*");
    // Holds views into the catalogue's own names, not copies.
    std::set<std::string_view> seen;
    for (const auto& command : app::command_catalogue()) {
        const std::string name(command.name);
        EXPECT_TRUE(std::regex_match(name, snake)) << name;
        EXPECT_TRUE(seen.insert(command.name).second) << "twice: " << name;
        std::set<std::string_view> keys;
        // A lambda cannot call itself by name, so it is handed to itself as an argument. The
        // return type is written out because it could not be deduced while the body already uses
        // it.
        auto check_keys = [&](auto&& self, const auto& args) -> void {
            for (const auto& arg : args) {
                EXPECT_TRUE(std::regex_match(std::string(arg.key), camel)) << name << ": " << arg.key;
                if (arg.type != app::ArgType::Object) {
                    EXPECT_TRUE(arg.fields.empty()) << name << ": " << arg.key;
                }
                self(self, arg.fields);
            }
        };
        check_keys(check_keys, command.args);
        // Looks for duplicates among the top-level arguments only; the recursion above checks
        // spelling, not uniqueness.
        for (const auto& arg : command.args) EXPECT_TRUE(keys.insert(arg.key).second) << name << ": " << arg.key;
    }
    std::set<std::string_view> events;
    for (auto event : app::event_catalogue()) {
        EXPECT_TRUE(std::regex_match(std::string(event), kebab)) << event;
        EXPECT_TRUE(events.insert(event).second) << "twice: " << event;
    }
}

// A real App on a GLib main loop run by the test thread, as the command-line driver has it.
class DispatchTest : public testing::Test {
protected:
    ~DispatchTest() override { g_main_loop_unref(loop); }

    // Turns the asynchronous invoke into a blocking call: it runs the loop on the test thread
    // until the reply has been stored.
    app::CommandResult call(std::string_view name, json args, std::string window = "") {
        std::optional<app::CommandResult> outcome;
        core.dispatcher().invoke(name, std::move(args), std::move(window), [&](app::CommandResult result) {
            // The reply may come from a worker thread. Passing it through the main loop means that
            // outcome is written and read on the test thread only, so it needs no lock.
            core.runtime().on_main([&, result = std::move(result)] {
                EXPECT_FALSE(outcome) << "second reply";
                outcome = result;
                // Quitting a loop that is not running has no lasting effect. If the reply is
                // handled before the loop starts, it is the test of outcome in the while condition
                // that keeps the call from blocking for good.
                g_main_loop_quit(loop);
            });
        });
        while (!outcome) g_main_loop_run(loop);
        return *outcome;
    }

    // Records whether (and on which thread) the handler ran.
    void watch(std::string_view name) {
        core.dispatcher().set_handler(name, [this](app::CommandContext& context, const json& args) {
            calls.fetch_add(1);
            on_main.store(core.runtime().main.is_current());
            // The echo shows the tests which arguments and which window name really reached the
            // handler.
            return app::CommandResult::success(json{{"args", args}, {"window", context.window}});
        });
    }

    // A null context means GLib's default one.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Declared before core, which takes it in its constructor; members are destroyed in reverse
    // order, so it also outlives core.
    platform::gtk::GlibMainThread main_thread;
    app::App core{main_thread};
    // Atomic because a worker command's handler writes these two from another thread.
    std::atomic<int> calls{0};
    std::atomic<bool> on_main{false};
};

TEST_F(DispatchTest, UnknownCommandIsRejected) {
    auto result = call("gibt_es_nicht", json::object());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("gibt_es_nicht"), std::string::npos) << result.error;
}

TEST_F(DispatchTest, ArgumentTableHoldsThroughInvokeAndRejectionsNeverReachTheHandler) {
    for (const auto& c : kArgCases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // The cases share one App, so the handler is set and the counter cleared for each of them.
        watch(c.command);
        calls = 0;
        auto args = json::parse(c.args);
        auto result = call(c.command, args);
        EXPECT_EQ(result.ok, c.rejected_key == nullptr);
        if (result.ok) {
            EXPECT_EQ(calls.load(), 1);
            // Accepted arguments arrive unchanged, unknown keys included; only a null is replaced
            // by an empty object.
            EXPECT_EQ(result.value["args"], args.is_null() ? json::object() : args);
        } else {
            EXPECT_EQ(calls.load(), 0);
            expect_verdict(c, result.error);
        }
    }
}

TEST_F(DispatchTest, MainCommandsRunOnTheMainThreadAndWorkerCommandsOffIt) {
    struct Case {
        const char* command;
        const char* args;
        bool on_main;
        bool invoked_from_other_thread;
    };
    // Covers both kinds of command, each invoked once from the test thread and once from another,
    // because the handler's thread must depend on the catalogue and not on the caller.
    const Case cases[] = {
        {"set_tray_icon", R"({"recording": true})", true, false},
        {"set_tray_icon", R"({"recording": false})", true, true},
        {"ensure_focus", R"({})", false, false},
        {"schwebeknopf_zustand", R"({"nimmtAuf": true})", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Ties the table to the catalogue: if a command changes its kind, the test stops here and
        // not at a puzzling thread check.
        ASSERT_EQ(command_named(c.command).runs == app::Runs::Main, c.on_main);
        watch(c.command);
        calls = 0;
        // Starts at the opposite of the expected value, so a handler that never ran cannot pass by
        // chance.
        on_main = !c.on_main;
        std::optional<app::CommandResult> outcome;
        // Does what call does, but as a separate step, so that invoke itself can run on another
        // thread while the test thread runs the loop.
        auto send = [&] {
            core.dispatcher().invoke(c.command, json::parse(c.args), "main", [&](app::CommandResult result) {
                core.runtime().on_main([&, result = std::move(result)] {
                    outcome = result;
                    g_main_loop_quit(loop);
                });
            });
        };
        std::thread sender;
        if (c.invoked_from_other_thread)
            sender = std::thread(send);
        else
            send();
        while (!outcome) g_main_loop_run(loop);
        // Joined only after the loop, which has to run for the reply to arrive. It must also
        // happen before the pass ends, because send refers to local variables and destroying a
        // joinable thread terminates the program.
        if (sender.joinable()) sender.join();

        ASSERT_TRUE(outcome->ok) << outcome->error;
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(on_main.load(), c.on_main);
        EXPECT_EQ(outcome->value["window"], "main");
    }
}

TEST_F(DispatchTest, HandlerExceptionsComeBackAsErrorsNamingTheCommand) {
    struct Case {
        const char* command;
        const char* args;
        bool standard_exception;
    };
    // Both kinds of exception are tried on a main and on a worker command; one that escaped a
    // worker thread would end the whole process.
    const Case cases[] = {
        {"set_tray_icon", R"({"recording": true})", true},
        {"set_tray_icon", R"({"recording": true})", false},
        {"ensure_focus", R"({})", true},
        {"ensure_focus", R"({})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.standard_exception ? " std" : " other"));
        // The flag is copied into the handler, which stays set after this case is over. The thrown
        // 42 does not derive from std::exception, so only a catch-all can stop it, and there is no
        // text to pass on.
        core.dispatcher().set_handler(c.command, [standard = c.standard_exception](app::CommandContext&, const json&) -> app::CommandResult {
            if (standard) throw std::runtime_error("Platte voll");
            throw 42;
        });
        app::CommandResult result;
        // Also covers an exception that would come straight out of invoke on the calling thread.
        EXPECT_NO_THROW(result = call(c.command, json::parse(c.args)));
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.command), std::string::npos) << result.error;
        if (c.standard_exception) {
            EXPECT_NE(result.error.find("Platte voll"), std::string::npos) << result.error;
        }
    }
}

TEST_F(DispatchTest, UntouchedCommandsAnswerNotAvailable) {
    struct Case {
        const char* command;
        const char* args;
    };
    // One command of each kind; no handler is bound on this App.
    const Case cases[] = {{"get_audio_devices", "{}"}, {"stt_benchmark", "{}"}, {"crop_and_finish", R"({"x":1,"y":2,"w":3,"h":4})"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The arguments are valid, so the answer comes from the missing handler and not from the
        // argument check.
        auto result = call(c.command, json::parse(c.args));
        EXPECT_FALSE(result.ok);
        // The command must appear inside German quotation marks, not just somewhere in the
        // message.
        EXPECT_NE(result.error.find(std::string("„") + c.command + "“"), std::string::npos) << result.error;
        EXPECT_NE(result.error.find("noch nicht verfügbar"), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace core_test
