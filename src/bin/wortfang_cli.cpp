// Headless driver: runs core commands through the real dispatcher without any window.
//   wortfang-cli invoke <command> ['<json args>']
//   wortfang-cli script      (JSON lines on standard input)
#include <glib.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/app.hpp"
#include "app/log.hpp"
#include "main.hpp"
#include "platform/linux/glib_main_thread.hpp"

namespace {

using app::json;

// Keeps a line whole when two threads print at once.
std::mutex output_mutex;

void print_line(const json& value) {
    std::lock_guard lock(output_mutex);
    // Indent -1 keeps the value on one line, so a reader can split the output at newlines. The
    // replace handler puts U+FFFD for invalid UTF-8, where the default would throw.
    auto text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // A pipe is fully buffered, so without the flush a reader would wait for lines already
    // printed.
    std::fflush(stdout);
}

// Runs one command on the main loop and waits for its answer, printing events meanwhile.
app::CommandResult call(app::App& core, GMainLoop* loop, const std::string& name, json args) {
    // The lambdas below refer to these locals and to name and args, so the function must not
    // return before done is set. A command that gives no answer keeps it waiting.
    app::CommandResult outcome;
    bool done = false;
    core.runtime().main.post([&] {
        core.dispatcher().invoke(name, std::move(args), "", [&](app::CommandResult result) {
            core.runtime().on_main([&, result = std::move(result)] {
                outcome = result;
                done = true;
                g_main_loop_quit(loop);
            });
        });
    });
    while (!done) g_main_loop_run(loop);
    return outcome;
}

// Pauses by running the loop until a one-shot timer quits it, so work posted to the main loop goes
// on during the pause; a plain sleep would hold it up.
void sleep_on_loop(GMainLoop* loop, guint milliseconds) {
    g_timeout_add(milliseconds, [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
}

// Exit status 2 stands for a wrong call, 1 for a command that failed.
int usage() {
    std::fprintf(stderr,
                 "Aufruf: wortfang-cli invoke <befehl> ['<json-argumente>']\n"
                 "        wortfang-cli script   (JSON-Zeilen auf der Standardeingabe:\n"
                 "                               {\"command\": \"name\", \"args\": {...}} oder {\"sleep\": ms})\n");
    return 2;
}

int run_invoke(app::App& core, GMainLoop* loop, int argc, char** argv) {
    if (argc < 3 || argc > 4) return usage();
    json args = json::object();
    if (argc == 4) {
        args = json::parse(argv[3], nullptr, false);
        if (args.is_discarded()) {
            std::fprintf(stderr, "Argumente sind kein gueltiges JSON: %s\n", argv[3]);
            return 2;
        }
    }
    auto result = call(core, loop, argv[2], std::move(args));
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    print_line(result.value);
    return 0;
}

// Goes on after a bad line or a failed command and returns 0 at the end of input; whether a
// command worked is told by the ok field of its result line.
int run_script(app::App& core, GMainLoop* loop) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto step = json::parse(line, nullptr, false);
        // A negative or fractional sleep does not match: {"sleep": -5} falls through to the
        // command check and is reported as an invalid line.
        if (step.is_object() && step.contains("sleep") && step["sleep"].is_number_unsigned()) {
            sleep_on_loop(loop, step["sleep"].get<guint>());
            continue;
        }
        if (!step.is_object() || !step.contains("command") || !step["command"].is_string()) {
            print_line({{"ok", false}, {"error", "Ungueltige Zeile: " + line}});
            continue;
        }
        const std::string name = step["command"];
        auto result = call(core, loop, name, step.value("args", json::object()));
        if (result.ok)
            print_line({{"command", name}, {"ok", true}, {"result", result.value}});
        else
            print_line({{"command", name}, {"ok", false}, {"error", result.error}});
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string mode = argv[1];
    if (mode != "invoke" && mode != "script") return usage();

    // Standard output carries results; log lines go to the error stream.
    app::log::set_console_stream(stderr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 0;
    {
        // Declared before core so that it is destroyed after it; the loop is released once both
        // are gone.
        platform::gtk::GlibMainThread main_thread;
        app::App core(main_thread);
        wortfang::build_core(core);
        // Registered before the first command so that its events are not missed. An event without
        // a recipient prints "to" as null.
        core.events().observe([](std::optional<std::string_view> to, std::string_view event, const json& payload) {
            print_line({{"event", event}, {"to", to ? json(*to) : json(nullptr)}, {"payload", payload}});
        });
        status = mode == "invoke" ? run_invoke(core, loop, argc, argv) : run_script(core, loop);
        wortfang::shut_down(core);
    }
    g_main_loop_unref(loop);
    return status;
}
