/*
 * Takes JSON messages from a page, checks them and routes them by their "kind" to the command
 * dispatcher, the events, the page's own window, the clipboard and file dialogs, or the log.
 * PageBridge::receive wraps the send-back callback in a Reply before it parses anything, so a
 * failure at any later step can still be answered. Message reads the members and words the
 * rejections, and the dialog helpers turn options into a request. Callbacks for slower work hold a
 * copy of the Reply; its copies share one state, which lets only the first answer through and
 * posts it to the main thread.
 */
#include "platform/page_bridge.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "app/app.hpp"
#include "app/json_parse.hpp"
#include "app/log.hpp"

namespace platform {

namespace {

using app::json;

constexpr std::string_view kTarget = "wortfang::webview";

// Compact output with umlauts left as they are. The replace handler turns invalid UTF-8 into the
// replacement character; with the default handler dump would throw, and the page would get no
// answer.
std::string answer_text(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

// The one answer to a message, whichever path gives it, always handed over on the main thread.
class Reply {
public:
    Reply(app::Runtime& runtime, PageBridge::SendBack send_back)
        : state_(std::make_shared<State>(runtime, std::move(send_back))) {}

    // Called without a value it still answers, with "value" set to null.
    void resolve(json value = nullptr) const { finish({{"ok", true}, {"value", std::move(value)}}); }
    void reject(std::string error) const { finish({{"ok", false}, {"error", std::move(error)}}); }
    void give(app::CommandResult result) const {
        if (result.ok)
            resolve(std::move(result.value));
        else
            reject(std::move(result.error));
    }
    // A missing value is a successful answer with null, not an error.
    void give(const std::optional<std::string>& value) const { resolve(value ? json(*value) : json(nullptr)); }

private:
    // Copies of a Reply point to the same State, so the flag holds across callbacks on different
    // threads. The runtime is held by reference and has to outlive the last copy.
    struct State {
        State(app::Runtime& r, PageBridge::SendBack s) : runtime(r), send_back(std::move(s)) {}
        app::Runtime& runtime;
        PageBridge::SendBack send_back;
        std::atomic<bool> answered{false};
    };

    void finish(const json& answer) const {
        // A later second answer (an error after the work was handed on) is dropped.
        if (state_->answered.exchange(true)) return;
        // The text is made on the calling thread, so the queued task needs nothing from the JSON
        // value, which may be gone by then. The captured pointer keeps the send-back callback
        // alive until the task has run.
        state_->runtime.on_main([state = state_, text = answer_text(answer)]() mutable {
            state->send_back(std::move(text));
        });
    }

    std::shared_ptr<State> state_;
};

// A received message's members, read with rejections that name the kind and the key.
class Message {
public:
    // The body is kept by reference and must outlive the Message; the kind is a copy.
    Message(const json& body, std::string kind) : body_(body), kind_(std::move(kind)) {}

    const std::string& kind() const { return kind_; }

    // Null counts as absent.
    static const json* find(const json& object, std::string_view key) {
        // On a value that is not an object, find returns end(), so the result is null rather than
        // an exception. The returned pointer points into the object and is valid only as long as
        // that is.
        auto it = object.find(key);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    }
    const json* find(std::string_view key) const { return find(body_, key); }

    // For kind "clipboard", key "text" and "ein Text" this gives: Nachricht 'clipboard': 'text'
    // muss ein Text sein.
    std::string wrong(std::string_view key, std::string_view expected) const {
        return "Nachricht '" + kind_ + "': '" + std::string(key) + "' muss " + std::string(expected) + " sein";
    }

    // The key is looked up in the given object, while `shown` is the full path for the error, such
    // as options.title for the key title.
    app::Result<std::string> text(const json& object, std::string_view key, std::string_view shown) const {
        const json* value = find(object, key);
        if (!value || !value->is_string()) return app::fail(wrong(shown, "ein Text"));
        return value->get<std::string>();
    }
    app::Result<std::string> text(std::string_view key) const { return text(body_, key, key); }

    // Three outcomes: an error for a wrong type, an empty optional for absent or null, otherwise
    // the text. An empty text counts as present.
    app::Result<std::optional<std::string>> optional_text(const json& object, std::string_view key,
                                                          std::string_view shown) const {
        const json* value = find(object, key);
        if (!value) return std::optional<std::string>();
        if (!value->is_string()) return app::fail(wrong(shown, "ein Text oder null"));
        return std::optional<std::string>(value->get<std::string>());
    }

private:
    const json& body_;
    std::string kind_;
};

json monitor_json(const Monitor& m) {
    return {{"name", m.name ? json(*m.name) : json(nullptr)},
            {"position", {{"x", m.position.x}, {"y", m.position.y}}},
            {"size", {{"width", m.size.width}, {"height", m.size.height}}},
            {"workArea",
             {{"position", {{"x", m.work_position.x}, {"y", m.work_position.y}}},
              {"size", {{"width", m.work_size.width}, {"height", m.work_size.height}}}}},
            {"scaleFactor", m.scale_factor}};
}

// What a page may do with its own window; operations that read something answer with it.
using WindowOp = json (*)(WindowShell& windows, std::string_view label);

// Built once, at the first call. The keys are views of string literals, so they stay valid, and
// the lambdas capture nothing, which lets them convert to plain function pointers. Where the shell
// has no answer, reading operations fall back to a default: 1.0 for the scale factor, a default
// Size or Point, null for the monitor.
const std::map<std::string_view, WindowOp>& window_ops() {
    static const std::map<std::string_view, WindowOp> ops = {
        {"hide", [](WindowShell& w, std::string_view l) { w.hide(l); return json(nullptr); }},
        {"show", [](WindowShell& w, std::string_view l) { w.show(l); return json(nullptr); }},
        {"focus", [](WindowShell& w, std::string_view l) { w.focus(l); return json(nullptr); }},
        {"unminimize", [](WindowShell& w, std::string_view l) { w.restore(l); return json(nullptr); }},
        {"startDragging", [](WindowShell& w, std::string_view l) { w.start_dragging(l); return json(nullptr); }},
        {"isMinimized", [](WindowShell& w, std::string_view l) { return json(w.is_minimised(l)); }},
        {"scaleFactor", [](WindowShell& w, std::string_view l) { return json(w.scale_factor(l).value_or(1.0)); }},
        {"innerSize",
         [](WindowShell& w, std::string_view l) {
             auto size = w.inner_size(l).value_or(Size{});
             return json{{"width", size.width}, {"height", size.height}};
         }},
        {"outerPosition",
         [](WindowShell& w, std::string_view l) {
             auto position = w.outer_position(l).value_or(Point{});
             return json{{"x", position.x}, {"y", position.y}};
         }},
        {"currentMonitor",
         [](WindowShell& w, std::string_view l) {
             auto monitor = w.current_monitor(l);
             return monitor ? monitor_json(*monitor) : json(nullptr);
         }},
    };
    return ops;
}

// No filters at all is fine and gives an empty list, but one malformed entry rejects the whole
// request.
app::Result<std::vector<FileFilter>> dialog_filters(const Message& m, const json& options) {
    std::vector<FileFilter> filters;
    const json* list = Message::find(options, "filters");
    if (!list) return filters;
    if (!list->is_array()) return app::fail(m.wrong("options.filters", "eine Liste"));
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json& entry = (*list)[i];
        // The path names the faulty entry, counted from zero: a bad name in the second filter is
        // reported as options.filters[1].name.
        const std::string shown = "options.filters[" + std::to_string(i) + "]";
        if (!entry.is_object()) return app::fail(m.wrong(shown, "ein Objekt"));
        auto name = m.text(entry, "name", shown + ".name");
        if (!name) return app::fail(name.error());
        const json* extensions = Message::find(entry, "extensions");
        if (!extensions || !extensions->is_array()) return app::fail(m.wrong(shown + ".extensions", "eine Liste"));
        FileFilter filter{*name, {}};
        for (const auto& extension : *extensions) {
            if (!extension.is_string()) return app::fail(m.wrong(shown + ".extensions", "eine Liste von Texten"));
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Checks the options in turn and stops at the first error, so no dialog opens on a half-read
// request.
app::Result<FileDialogRequest> dialog_request(const Message& m, bool save) {
    const json* options = m.find("options");
    if (!options || !options->is_object()) return app::fail(m.wrong("options", "ein Objekt"));
    FileDialogRequest request;
    request.save = save;
    auto title = m.optional_text(*options, "title", "options.title");
    if (!title) return app::fail(title.error());
    // The default stands in only for a missing or null title; an empty one is kept.
    request.title = title->value_or(save ? "Speichern" : "Öffnen");
    if (const json* directory = Message::find(*options, "directory")) {
        if (!directory->is_boolean()) return app::fail(m.wrong("options.directory", "ein Wahrheitswert"));
        // Saving ignores the wish for a folder: with save and directory both true this gives
        // false. The type is checked in either case.
        request.directory = !save && directory->get<bool>();
    }
    auto path = m.optional_text(*options, "defaultPath", "options.defaultPath");
    if (!path) return app::fail(path.error());
    // The first star opens the result, the second the optional inside it. An empty path is treated
    // like none and leaves default_path untouched.
    if (*path && !(*path)->empty()) request.default_path = **path;
    auto filters = dialog_filters(m, *options);
    if (!filters) return app::fail(filters.error());
    request.filters = std::move(*filters);
    return request;
}

}  // namespace

PageBridge::PageBridge(app::App& app, WindowShell& windows, PageFacilities& facilities, app::json configuration)
    : app_(app), windows_(windows), facilities_(facilities), configuration_(std::move(configuration)) {}

app::json PageBridge::page_configuration() const { return configuration_; }

// Builds the same answer text as a rejected Reply, but returns it to the caller instead of posting
// it.
std::string PageBridge::rejection(std::string_view error) {
    return answer_text({{"ok", false}, {"error", std::string(error)}});
}

// Checks run before the work in each branch, and a failed check answers and returns. Nothing here
// waits for commands, clipboard reads or dialogs that answer through a callback.
void PageBridge::receive(std::string_view label, std::string_view text, SendBack send_back) {
    // Stands outside the try block so that the handlers below can still answer with it.
    Reply reply(app_.runtime(), std::move(send_back));
    try {
        // Pages pass on what services and files gave them: a nesting too deep would overflow
        // the stack when the arguments are copied.
        const auto parsed = app::parse_json(text);
        if (!parsed || !parsed->is_object()) {
            // The nesting is examined only when parsing failed. A text such as [1] parses but is
            // no object, and gets the general wording.
            const auto too_deep = parsed ? std::nullopt : app::nesting_error(text);
            return reply.reject("Ungueltige Nachricht an den Programmkern: " + too_deep.value_or("kein JSON-Objekt"));
        }
        // Refers into `parsed`, which ends with this call, as does `m`. Callbacks that may run
        // later therefore capture only the reply.
        const json& body = *parsed;
        const json* kind_value = Message::find(body, "kind");
        if (!kind_value || !kind_value->is_string())
            return reply.reject("Ungueltige Nachricht an den Programmkern: 'kind' muss ein Text sein");
        const Message m(body, kind_value->get<std::string>());
        const std::string& kind = m.kind();

        if (kind == "invoke") {
            auto name = m.text("name");
            if (!name) return reply.reject(name.error());
            const json* args = m.find("args");
            // A command without arguments still has to send an empty object; a missing or null
            // "args" is rejected.
            if (!args || !args->is_object()) return reply.reject(m.wrong("args", "ein Objekt"));
            // The label is passed as a string of its own, since the view is only sure to be valid
            // during this call.
            app_.dispatcher().invoke(*name, *args, std::string(label),
                                     [reply](app::CommandResult result) { reply.give(std::move(result)); });
        } else if (kind == "emit") {
            auto event = m.text("event");
            if (!event) return reply.reject(event.error());
            const json* payload = m.find("payload");
            // An absent payload and an explicit null both go out as null.
            app_.events().emit_all(*event, payload ? *payload : json(nullptr));
            reply.resolve();
        } else if (kind == "window") {
            auto op = m.text("op");
            if (!op) return reply.reject(op.error());
            // Looked up before the window is checked, so an unknown operation is reported as such
            // even when the window has gone.
            auto it = window_ops().find(*op);
            if (it == window_ops().end()) return reply.reject("Unbekannte Fensteroperation: " + *op);
            // Say so rather than act on nothing: the page's window may have closed meanwhile.
            if (!windows_.exists(label)) return reply.reject("Fenster nicht gefunden: " + std::string(label));
            // The operation gets the label passed to receive, not one from the message, so a page
            // cannot name another window here. Its result is worked out first and becomes the
            // answer's value.
            reply.resolve(it->second(windows_, label));
        } else if (kind == "clipboard") {
            auto op = m.text("op");
            if (!op) return reply.reject(op.error());
            if (*op == "writeText") {
                auto content = m.text("text");
                if (!content) return reply.reject(content.error());
                auto written = facilities_.write_clipboard_text(*content);
                if (!written) return reply.reject(written.error());
                reply.resolve();
            } else if (*op == "readText") {
                // The answer is given when the callback runs; no text on the clipboard's side
                // arrives as null.
                facilities_.read_clipboard_text([reply](std::optional<std::string> value) { reply.give(value); });
            } else {
                reply.reject("Unbekannte Zwischenablage-Operation: " + *op);
            }
        } else if (kind == "dialog") {
            auto op = m.text("op");
            if (!op) return reply.reject(op.error());
            // With other names ruled out here, comparing with "save" below is enough to tell the
            // two dialogs apart.
            if (*op != "open" && *op != "save") return reply.reject("Unbekannter Dateidialog: " + *op);
            auto request = dialog_request(m, *op == "save");
            if (!request) return reply.reject(request.error());
            facilities_.choose_file(label, *request, [reply](std::optional<std::string> path) { reply.give(path); });
        } else if (kind == "log") {
            const json* number = m.find("level");
            // A missing level, a non-integer such as 2.0 and a number that level_from_number turns
            // down all end as an empty optional, and share one rejection.
            auto level = number && number->is_number_integer()
                             ? app::log::level_from_number(number->get<std::int64_t>())
                             : std::nullopt;
            if (!level) return reply.reject(m.wrong("level", "eine ganze Zahl von 1 bis 5"));
            auto line = m.text("message");
            if (!line) return reply.reject(line.error());
            auto location = m.optional_text(body, "location", "location");
            if (!location) return reply.reject(location.error());
            // Message "x" with location "a.js:3" is logged as "x (a.js:3)".
            if (*location) *line += " (" + **location + ")";
            app::log::write(*level, kTarget, *line);
            reply.resolve();
        } else {
            reply.reject("Unbekannte Nachricht: " + kind);
        }
    } catch (const std::exception& e) {
        // The failure is logged first because the rejection may be dropped: if the work had
        // already answered before the exception, the page keeps that first answer.
        app::log::error(kTarget, std::string("[BRIDGE] Nachricht nicht verarbeitet: ") + e.what());
        reply.reject(std::string("Nachricht an den Programmkern nicht verarbeitet: ") + e.what());
    } catch (...) {
        // Something other than a std::exception was thrown, so there is no text to pass on.
        app::log::error(kTarget, "[BRIDGE] Nachricht nicht verarbeitet");
        reply.reject("Nachricht an den Programmkern nicht verarbeitet");
    }
}

}  // namespace platform
