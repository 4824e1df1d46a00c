// The page protocol without a display: a recording double stands in for windows, clipboard and
// dialogs; the dispatcher, event bus and log are the real ones.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "helpers.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "platform/page_bridge.hpp"

namespace core_test {
namespace {

using app::json;
using namespace std::chrono_literals;

// Windows, clipboard and dialogs that only write down what they were asked to do.
class RecordingShell : public platform::WindowShell, public platform::PageFacilities {
public:
    // Labels of the windows that count as open. std::less<> lets count take a string_view without
    // building a string first.
    std::set<std::string, std::less<>> windows{"main"};
    std::vector<std::string> calls;  // "hide main", "clipboard <text>", "dialog main", ...
    // Filled by deliver, in the order in which events arrive.
    std::vector<std::pair<std::string, json>> events;
    // Set to false, it makes the next clipboard write fail as if there were no display.
    bool clipboard_reachable = true;
    std::vector<platform::PageValueDone> pending;  // reads and dialogs waiting for their answer
    // The request of the latest dialog; a further one replaces it.
    std::optional<platform::FileDialogRequest> dialog;

    // Only the label is kept, which is enough for exists to report the window from then on.
    app::Result<app::Done> create(const platform::WindowConfig& config) override {
        windows.insert(config.label);
        return app::Done{};
    }
    bool exists(std::string_view label) const override { return windows.count(label) != 0; }
    void show(std::string_view label) override { note("show", label); }
    void hide(std::string_view label) override { note("hide", label); }
    void focus(std::string_view label) override { note("focus", label); }
    void minimise(std::string_view label) override { note("minimise", label); }
    void restore(std::string_view label) override { note("restore", label); }
    void close(std::string_view label) override { note("close", label); }
    void move(std::string_view label, platform::Point) override { note("move", label); }
    void resize(std::string_view label, platform::Size) override { note("resize", label); }
    void set_always_on_top(std::string_view label, bool) override { note("on_top", label); }
    bool is_always_on_top(std::string_view) const override { return false; }
    void set_theme(std::string_view label, platform::Theme) override { note("theme", label); }
    bool is_visible(std::string_view) const override { return true; }
    bool is_focused(std::string_view) const override { return false; }
    bool owns(platform::WindowHandle) const override { return false; }
    // Differs by label, so a test notices when the bridge asks about the wrong window.
    bool is_minimised(std::string_view label) const override { return label == "main"; }
    // A negative coordinate, as on a screen left of the main one, shows that the sign survives the
    // way to the page.
    std::optional<platform::Point> outer_position(std::string_view) const override { return platform::Point{-40, 25}; }
    std::optional<platform::Size> inner_size(std::string_view) const override { return platform::Size{1240, 840}; }
    std::optional<double> scale_factor(std::string_view) const override { return 2.0; }
    std::optional<platform::Monitor> current_monitor(std::string_view) const override {
        platform::Monitor m;
        m.name = "DP-1";
        m.position = {0, 0};
        m.size = {3840, 2160};
        // The work area begins 64 below the top of the screen and is 64 lower than it: 2160 - 64 =
        // 2096. The two rectangles differ, so swapping them would show in the answer.
        m.work_position = {0, 64};
        m.work_size = {3840, 2096};
        m.scale_factor = 2.0;
        return m;
    }
    std::optional<platform::Monitor> primary_monitor() const override { return current_monitor(""); }
    void start_dragging(std::string_view label) override { note("drag", label); }
    // Returns at once; the tests turn the GLib loop themselves.
    int run() override { return 0; }
    void quit(int) override {}
    void deliver(std::optional<std::string_view> label, std::string_view event, const json& payload) override {
        EXPECT_FALSE(label) << "page events go to every window";
        events.emplace_back(std::string(event), payload);
    }

    // Fails before noting anything, so calls holds successful writes only.
    app::Result<app::Done> write_clipboard_text(const std::string& text) override {
        if (!clipboard_reachable) return app::fail("Zwischenablage nicht erreichbar: keine Anzeige");
        calls.push_back("clipboard " + text);
        return app::Done{};
    }
    // Keeps the callback instead of calling it, so the test decides when the answer comes and what
    // it is. Several requests may wait at the same time.
    void read_clipboard_text(platform::PageValueDone done) override {
        calls.push_back("read clipboard");
        pending.push_back(std::move(done));
    }
    void choose_file(std::string_view label, const platform::FileDialogRequest& request,
                     platform::PageValueDone done) override {
        note("dialog", label);
        // Copied, so the test can still look at the request after this call has returned.
        dialog = request;
        pending.push_back(std::move(done));
    }

private:
    // Builds entries such as "hide main". The blank is made a std::string because two plain
    // character pointers cannot be added.
    void note(const char* what, std::string_view label) { calls.push_back(what + std::string(" ") + std::string(label)); }
};

// Puts a real core and a real bridge around the recording shell. Messages go in through post or
// answer, replies gather in answers, and what the bridge asked for is found in shell.
class PageBridgeTest : public testing::Test {
protected:
    // Connects the core to the shell, so that events sent through the core arrive in
    // RecordingShell::deliver. The body runs after all members are built, so the address is that
    // of a finished object.
    PageBridgeTest() { core.attach_shell(&shell); }

    // Hands the text over as the back end would and collects the answers it gets back.
    void post(const std::string& text, std::string_view label = "main") {
        // Whatever the text holds, receive must not throw; a bad message is answered with a
        // rejection. Each reply has to be valid JSON, or json::parse throws.
        EXPECT_NO_THROW(bridge.receive(label, text, [this](std::string answer) {
            EXPECT_TRUE(main_thread.is_current()) << "answers are given on the main thread";
            answers.push_back(json::parse(answer));
        }));
    }

    // The answer to the one message posted, once the loop has turned enough for it.
    json answer(const std::string& text, std::string_view label = "main") {
        // The count beforehand is also the index of the reply to come, so earlier replies may stay
        // in the list.
        const auto before = answers.size();
        post(text, label);
        // The limit turns a lost reply into a failed expectation instead of a test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (answers.size() == before && std::chrono::steady_clock::now() < deadline) {
            // FALSE makes the call return at once when nothing is ready. The short sleep then
            // keeps the wait for a worker thread from using a whole processor.
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
        }
        // Let a stray second answer show up before counting.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(answers.size(), before + 1) << "exactly one answer to " << text;
        // Without a reply a null value is returned, so the caller's comparison fails instead of
        // reading past the end.
        return answers.size() > before ? answers[before] : json();
    }

    // The order matters: core takes main_thread, and bridge takes core and shell, so each must be
    // built before the one that uses it.
    platform::gtk::GlibMainThread main_thread;
    app::App core{main_thread};
    RecordingShell shell;
    // The shell is passed twice because it plays both parts, the windows and the page facilities.
    platform::PageBridge bridge{core, shell, shell};
    std::vector<json> answers;
};

// The reply to a message that succeeded. An operation with nothing to return still has the key
// "value", holding null.
json ok(json value = nullptr) { return {{"ok", true}, {"value", std::move(value)}}; }
// The reply to a refused or failed message: the error text and no value.
json rejected(std::string error) { return {{"ok", false}, {"error", std::move(error)}}; }

TEST_F(PageBridgeTest, MalformedMessagesAreRejectedAndReachNothing) {
    // A message and the piece of text by which a page's developer could find the fault, such as
    // the field's name or the unknown operation.
    struct Case {
        std::string message;
        const char* named;  // what the rejection must mention
    };
    // Grouped by kind; within a kind mostly the field absent, null, of the wrong type, then with
    // an unknown value. Invalid UTF-8 counts as broken JSON. "close" is refused although the shell
    // has such a function: pages may not use it. Nothing is converted to fit: level "3" and level
    // 3.5 are errors, and 18446744073709551615 must be checked before it is narrowed to a smaller
    // type. Faults within lists are reported with their index, as in
    // 'options.filters[1].extensions'.
    const Case cases[] = {
        {"", "JSON"},
        {"{\"kind\": \"invoke\", ", "JSON"},
        {"kein JSON", "JSON"},
        {"{\"kind\": \"emit\", \"event\": \"\xff\xfe\"}", "JSON"},
        {"[\"invoke\", \"is_recording\"]", "JSON-Objekt"},
        {"null", "JSON-Objekt"},
        {"42", "JSON-Objekt"},
        {R"("invoke")", "JSON-Objekt"},
        {R"({})", "'kind'"},
        {R"({"kind": null})", "'kind'"},
        {R"({"kind": 5})", "'kind'"},
        {R"({"kind": ["invoke"]})", "'kind'"},
        {R"({"kind": "teleport"})", "teleport"},
        // invoke
        {R"({"kind": "invoke", "args": {}})", "'name'"},
        {R"({"kind": "invoke", "name": null, "args": {}})", "'name'"},
        {R"({"kind": "invoke", "name": 7, "args": {}})", "'name'"},
        {R"({"kind": "invoke", "name": {"x": 1}, "args": {}})", "'name'"},
        {R"({"kind": "invoke", "name": "is_recording"})", "'args'"},
        {R"({"kind": "invoke", "name": "is_recording", "args": null})", "'args'"},
        {R"({"kind": "invoke", "name": "is_recording", "args": 5})", "'args'"},
        {R"({"kind": "invoke", "name": "is_recording", "args": "{}"})", "'args'"},
        {R"({"kind": "invoke", "name": "is_recording", "args": []})", "'args'"},
        // a page passing on what a service sent: copying it would overflow the stack
        {R"({"kind": "invoke", "name": "is_recording", "args": {"a": )" + std::string(50000, '[') +
             std::string(50000, ']') + "}}",
         "JSON tiefer als 64 Ebenen verschachtelt"},
        // emit
        {R"({"kind": "emit", "payload": 1})", "'event'"},
        {R"({"kind": "emit", "event": null})", "'event'"},
        {R"({"kind": "emit", "event": 7, "payload": "dark"})", "'event'"},
        // window
        {R"({"kind": "window"})", "'op'"},
        {R"({"kind": "window", "op": null})", "'op'"},
        {R"({"kind": "window", "op": true})", "'op'"},
        {R"({"kind": "window", "op": "explode"})", "explode"},
        {R"({"kind": "window", "op": "close"})", "close"},
        // clipboard
        {R"({"kind": "clipboard", "text": "x"})", "'op'"},
        {R"({"kind": "clipboard", "op": null})", "'op'"},
        {R"({"kind": "clipboard", "op": 1})", "'op'"},
        {R"({"kind": "clipboard", "op": "clear"})", "clear"},
        {R"({"kind": "clipboard", "op": "writeText"})", "'text'"},
        {R"({"kind": "clipboard", "op": "writeText", "text": null})", "'text'"},
        {R"({"kind": "clipboard", "op": "writeText", "text": 5})", "'text'"},
        {R"({"kind": "clipboard", "op": "writeText", "text": ["a"]})", "'text'"},
        // dialog
        {R"({"kind": "dialog", "options": {}})", "'op'"},
        {R"({"kind": "dialog", "op": null, "options": {}})", "'op'"},
        {R"({"kind": "dialog", "op": "print", "options": {}})", "print"},
        {R"({"kind": "dialog", "op": "open"})", "'options'"},
        {R"({"kind": "dialog", "op": "save", "options": null})", "'options'"},
        {R"({"kind": "dialog", "op": "open", "options": "alles"})", "'options'"},
        {R"({"kind": "dialog", "op": "open", "options": []})", "'options'"},
        {R"({"kind": "dialog", "op": "save", "options": {"title": 5}})", "'options.title'"},
        {R"({"kind": "dialog", "op": "open", "options": {"directory": "ja"}})", "'options.directory'"},
        {R"({"kind": "dialog", "op": "save", "options": {"defaultPath": 3}})", "'options.defaultPath'"},
        {R"({"kind": "dialog", "op": "open", "options": {"filters": {}}})", "'options.filters'"},
        {R"({"kind": "dialog", "op": "open", "options": {"filters": [5]}})", "'options.filters[0]'"},
        {R"({"kind": "dialog", "op": "open", "options": {"filters": [{"extensions": ["json"]}]}})",
         "'options.filters[0].name'"},
        {R"({"kind": "dialog", "op": "open", "options": {"filters": [{"name": 1, "extensions": []}]}})",
         "'options.filters[0].name'"},
        {R"({"kind": "dialog", "op": "open", "options": {"filters": [{"name": "a", "extensions": []}, {"name": "b"}]}})",
         "'options.filters[1].extensions'"},
        {R"({"kind": "dialog", "op": "open", "options": {"filters": [{"name": "a", "extensions": "json"}]}})",
         "'options.filters[0].extensions'"},
        {R"({"kind": "dialog", "op": "open", "options": {"filters": [{"name": "a", "extensions": [null]}]}})",
         "'options.filters[0].extensions'"},
        // log
        {R"({"kind": "log", "message": "x"})", "'level'"},
        {R"({"kind": "log", "level": null, "message": "x"})", "'level'"},
        {R"({"kind": "log", "level": "3", "message": "x"})", "'level'"},
        {R"({"kind": "log", "level": 3.5, "message": "x"})", "'level'"},
        {R"({"kind": "log", "level": 0, "message": "x"})", "'level'"},
        {R"({"kind": "log", "level": 6, "message": "x"})", "'level'"},
        {R"({"kind": "log", "level": 18446744073709551615, "message": "x"})", "'level'"},
        {R"({"kind": "log", "level": 3})", "'message'"},
        {R"({"kind": "log", "level": 3, "message": null})", "'message'"},
        {R"({"kind": "log", "level": 3, "message": 5})", "'message'"},
        {R"({"kind": "log", "level": 3, "message": "x", "location": 5})", "'location'"},
        {R"({"kind": "log", "level": 3, "message": "x", "location": {"line": 1}})", "'location'"},
    };
    // Most invoke cases name this real command, so a message wrongly let through would be counted
    // here.
    int handler_runs = 0;
    core.dispatcher().set_handler("is_recording", [&](app::CommandContext&, const json&) {
        ++handler_runs;
        return app::CommandResult::success(false);
    });
    ConsoleCapture console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto reply = answer(c.message);
        // The default true makes a reply without "ok" fail here as well.
        ASSERT_EQ(reply.value("ok", true), false) << reply;
        ASSERT_TRUE(reply["error"].is_string()) << reply;
        EXPECT_NE(reply["error"].get<std::string>().find(c.named), std::string::npos) << reply;
    }
    EXPECT_EQ(handler_runs, 0);
    // The streamed part is evaluated only when the expectation fails, so front is not called on an
    // empty list.
    EXPECT_TRUE(shell.calls.empty()) << shell.calls.front();
    EXPECT_TRUE(shell.events.empty());
    // Some cases are log messages with one bad field; none of them may leave a record, not even a
    // partial one.
    EXPECT_EQ(console.text().find("wortfang::webview"), std::string::npos) << "nothing was logged for the page";
}

TEST_F(PageBridgeTest, InvokeAnswersWithTheCommandsResultOnTheMainThread) {
    // Returns the window it was called from, which shows that the label given to receive reaches
    // the handler's context.
    core.dispatcher().set_handler("is_recording", [](app::CommandContext& context, const json&) {
        return app::CommandResult::success(json{{"window", context.window}});
    });
    // Written by the handler and read only after its answer has arrived, so the two threads do not
    // meet on it.
    std::thread::id worker;
    // Fails on purpose, with text made from the argument and the calling window, to show that the
    // handler's own message reaches the page unchanged.
    core.dispatcher().set_handler("oeffne_extern", [&](app::CommandContext& context, const json& args) {
        worker = std::this_thread::get_id();
        return app::CommandResult::failure("Adresse nicht erlaubt: " + args["url"].get<std::string>() + " aus " +
                                           context.window);
    });

    // "settings" is not among the shell's open windows; unlike a window operation, a command is
    // carried out without looking the window up.
    EXPECT_EQ(answer(R"({"kind": "invoke", "name": "is_recording", "args": {}})", "settings"),
              ok({{"window", "settings"}}));
    EXPECT_EQ(answer(R"({"kind": "invoke", "name": "oeffne_extern", "args": {"url": "x"}})"),
              rejected("Adresse nicht erlaubt: x aus main"));
    EXPECT_NE(worker, std::this_thread::get_id()) << "a worker command, answered back on the main thread";
    EXPECT_EQ(answer(R"({"kind": "invoke", "name": "kein_befehl", "args": {}})"),
              rejected("Unbekannter Befehl: kein_befehl"));
    // An argument of the wrong type is rejected, and the message must name the argument.
    auto bad = answer(R"({"kind": "invoke", "name": "start_recording", "args": {"outputDir": 5}})");
    EXPECT_NE(bad["error"].get<std::string>().find("outputDir"), std::string::npos) << bad;
}

TEST_F(PageBridgeTest, EmitSendsToEveryWindow) {
    EXPECT_EQ(answer(R"({"kind": "emit", "event": "theme-changed", "payload": "dark"})"), ok());
    // A missing payload is allowed and is passed on as null.
    EXPECT_EQ(answer(R"({"kind": "emit", "event": "erststart-fertig"})"), ok());
    using Event = std::pair<std::string, json>;
    // The emitting window is not named: deliver itself checks that no single window is addressed.
    EXPECT_EQ(shell.events, (std::vector<Event>{{"theme-changed", "dark"}, {"erststart-fertig", nullptr}}));
}

TEST_F(PageBridgeTest, WindowOperationsActOnTheCallingWindow) {
    // Operations work only on windows the shell knows, so the second one has to be entered first.
    shell.windows.insert("schwebeknopf");
    struct Case {
        const char* op;
        const char* label;
        json value;
        const char* call;  // what the shell was asked to do, if anything
    };
    // An action answers with null and leaves exactly one call; a question answers with a value and
    // leaves none. The page's names differ from the shell's in places: "unminimize" becomes
    // restore. Sizes and positions are passed on as the shell gives them: the scale factor of 2.0
    // does not change 1240 by 840.
    const Case cases[] = {
        {"hide", "main", nullptr, "hide main"},
        {"show", "schwebeknopf", nullptr, "show schwebeknopf"},
        {"focus", "main", nullptr, "focus main"},
        {"unminimize", "main", nullptr, "restore main"},
        {"startDragging", "schwebeknopf", nullptr, "drag schwebeknopf"},
        {"isMinimized", "main", true, nullptr},
        {"isMinimized", "schwebeknopf", false, nullptr},
        {"scaleFactor", "main", 2.0, nullptr},
        {"innerSize", "main", {{"width", 1240}, {"height", 840}}, nullptr},
        {"outerPosition", "main", {{"x", -40}, {"y", 25}}, nullptr},
        {"currentMonitor", "main",
         {{"name", "DP-1"},
          {"position", {{"x", 0}, {"y", 0}}},
          {"size", {{"width", 3840}, {"height", 2160}}},
          {"workArea", {{"position", {{"x", 0}, {"y", 64}}}, {"size", {{"width", 3840}, {"height", 2096}}}}},
          {"scaleFactor", 2.0}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.label);
        shell.calls.clear();
        EXPECT_EQ(answer(json{{"kind", "window"}, {"op", c.op}}.dump(), c.label), ok(c.value));
        // Compares the whole list, so an additional call to the shell would fail too, as would any
        // call for a mere question.
        EXPECT_EQ(shell.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    shell.calls.clear();
    // A message may still arrive from a window that is gone. It is rejected with the label, and
    // the shell is not asked to do anything.
    EXPECT_EQ(answer(R"({"kind": "window", "op": "hide"})", "geschlossen"),
              rejected("Fenster nicht gefunden: geschlossen"));
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(PageBridgeTest, ClipboardWritesAndReadsThroughTheFacility) {
    EXPECT_EQ(answer(R"({"kind": "clipboard", "op": "writeText", "text": "Grüße"})"), ok());
    // Empty text is a valid value and is written, unlike an absent "text", which is rejected.
    EXPECT_EQ(answer(R"({"kind": "clipboard", "op": "writeText", "text": ""})"), ok());
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"clipboard Grüße", "clipboard "}));
    // From here on writing fails, and the shell's own error text has to reach the page.
    shell.clipboard_reachable = false;
    EXPECT_EQ(answer(R"({"kind": "clipboard", "op": "writeText", "text": "x"})"),
              rejected("Zwischenablage nicht erreichbar: keine Anzeige"));

    // Reading answers when the clipboard's owner does, not before.
    answers.clear();
    // post is used here because answer would wait in vain: no reply comes until the test calls the
    // kept callbacks.
    post(R"({"kind": "clipboard", "op": "readText"})");
    post(R"({"kind": "clipboard", "op": "readText"})");
    ASSERT_EQ(shell.pending.size(), 2u);
    EXPECT_TRUE(answers.empty());
    // The test is on the main thread already and does not turn the loop again, so both replies
    // must be given during these calls.
    shell.pending[0]("vom Besitzer");
    // A clipboard without text is no error; the page gets null.
    shell.pending[1](std::nullopt);
    EXPECT_EQ(answers, (std::vector<json>{ok("vom Besitzer"), ok(nullptr)}));
}

TEST_F(PageBridgeTest, DialogRequestsCarryThePagesOptions) {
    // "directory" is sent along with a save request on purpose; it has to be ignored, not
    // rejected.
    post(R"({"kind": "dialog", "op": "save", "options": {"title": "Exportieren", "defaultPath": "/tmp/x.json",
             "directory": true, "filters": [{"name": "Einstellungen", "extensions": ["json", "txt"]}]}})");
    // Asserted, because the lines below read the request without checking again.
    ASSERT_TRUE(shell.dialog);
    EXPECT_EQ(shell.calls, std::vector<std::string>{"dialog main"});
    EXPECT_TRUE(shell.dialog->save);
    EXPECT_FALSE(shell.dialog->directory) << "a save dialog never picks folders";
    EXPECT_EQ(shell.dialog->title, "Exportieren");
    EXPECT_EQ(shell.dialog->default_path, "/tmp/x.json");
    ASSERT_EQ(shell.dialog->filters.size(), 1u);
    EXPECT_EQ(shell.dialog->filters[0].name, "Einstellungen");
    EXPECT_EQ(shell.dialog->filters[0].extensions, (std::vector<std::string>{"json", "txt"}));
    // Finished callbacks stay in pending, so the current dialog's is always the last one. Calling
    // it stands for the user having picked this file.
    shell.pending.back()("/tmp/x.json");

    // A null title counts as not given and yields the default for opening; an empty path yields
    // none. A title of another type, such as 5, would be an error.
    post(R"({"kind": "dialog", "op": "open", "options": {"directory": true, "defaultPath": "", "title": null}})");
    EXPECT_FALSE(shell.dialog->save);
    EXPECT_TRUE(shell.dialog->directory);
    EXPECT_EQ(shell.dialog->title, "Öffnen");
    EXPECT_FALSE(shell.dialog->default_path);
    EXPECT_TRUE(shell.dialog->filters.empty());
    // Nothing chosen, as when the user cancels: the page gets a successful reply with null, not an
    // error.
    shell.pending.back()(std::nullopt);

    // With no options set at all, a save dialog gets its own default title.
    post(R"({"kind": "dialog", "op": "save", "options": {}})");
    EXPECT_EQ(shell.dialog->title, "Speichern");
    // A blank and a letter outside ASCII must come back unchanged.
    shell.pending.back()("/home/a b/ü.json");

    EXPECT_EQ(answers, (std::vector<json>{ok("/tmp/x.json"), ok(nullptr), ok("/home/a b/ü.json")}));
}

TEST_F(PageBridgeTest, LogLinesLandInTheCoreLog) {
    ConsoleCapture console;
    // Pages send levels as numbers: 2 is debug, 3 info, 4 warning and 5 error. The location, if
    // given, is put in brackets after the message.
    EXPECT_EQ(answer(R"({"kind": "log", "level": 4, "message": "Mikrofon fehlt", "location": "start@assets/index.js:3:14"})"),
              ok());
    // A null location is the same as none, so no empty brackets may follow the message.
    EXPECT_EQ(answer(R"({"kind": "log", "level": 3, "message": "bereit", "location": null})"), ok());
    EXPECT_EQ(answer(R"({"kind": "log", "level": 5, "message": "kaputt"})"), ok());
    // The message is answered with success although its level is too low to be logged; the page
    // need not know the threshold.
    EXPECT_EQ(answer(R"({"kind": "log", "level": 2, "message": "Einzelheiten"})"), ok());
    // In the raw string \n is still two characters, which the JSON parser turns into a real line
    // break. Message and location each carry one, since both come from the page.
    EXPECT_EQ(answer(R"({"kind": "log", "level": 3, "message": "echt\n[2024-01-01][00:00:00][ERROR][wortfang::stt] gefaelscht", "location": "x\r\ny"})"),
              ok());
    const auto text = console.text();
    EXPECT_NE(text.find("[WARN][wortfang::webview] Mikrofon fehlt (start@assets/index.js:3:14)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[INFO][wortfang::webview] bereit\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR][wortfang::webview] kaputt\n"), std::string::npos) << text;
    // The message would look like a record of its own if its line break were written as it is.
    // Escaped, it stays inside the INFO record, and so does the break in the location.
    EXPECT_NE(text.find("[INFO][wortfang::webview] echt\\n[2024-01-01][00:00:00][ERROR][wortfang::stt] gefaelscht (x\\r\\ny)\n"),
              std::string::npos)
        << text;
    // A forged record would have to begin right after a line break; inside a line the same text
    // does no harm.
    EXPECT_EQ(text.find("\n[2024-01-01]"), std::string::npos) << "a line forged by the page";
    EXPECT_EQ(text.find("Einzelheiten"), std::string::npos) << "debug lines stay out of the log";
}

TEST_F(PageBridgeTest, PagesGetTheConfigurationHandedIn) {
    // Without a configuration the page gets an empty object, not null, so it can look up keys
    // without checking first.
    EXPECT_EQ(bridge.page_configuration(), json::object()) << "none handed in";
    const json werte = {{"backendUrl", "http://127.0.0.1:54321"}, {"backendKey", "sb_publishable_test"}, {"openaiUrl", ""}};
    // A second bridge on the same core and shell, since the configuration is given on
    // construction. The values must come out exactly as they went in.
    const platform::PageBridge mit_werten{core, shell, shell, werte};
    EXPECT_EQ(mit_werten.page_configuration(), werte);
}

}  // namespace
}  // namespace core_test
