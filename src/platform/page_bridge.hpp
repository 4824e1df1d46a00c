#pragma once
// The protocol between a page and the core, the same under every window system: the page sends
// one JSON message and gets one JSON answer; a window system's back end only carries the text.
//
//   page       postMessage('{"kind":"invoke","name":"verlauf_lesen","args":{"limit":5}}')
//   back end   bridge.receive("main", text, send_back)                     main thread
//   bridge     checks the message; dispatcher, window, facility or log does the work
//   back end   send_back('{"ok":true,"value":[...]}')                      main thread, now or later
//
// Messages by `kind` (every other shape is answered with a rejection, never an exception):
//   invoke     name: string, args: object                      -> the command's result
//   emit       event: string, payload: any (absent = null)     -> null; the event goes to all windows
//   window     op: string, on the calling window               -> null or the value the op reads
//   clipboard  op "writeText" with text: string | op "readText" -> null | text or null
//   dialog     op "open" | "save", options: object             -> chosen path, or null when cancelled
//   log        level: 1..5, message: string, location: string or null/absent -> null
// Answers: {"ok":true,"value":...} or {"ok":false,"error":"German text"}.
//
// Besides messages, every page finds at its start the run's backend configuration on its bridge
// object, read-only: konfiguration = {backendUrl, backendKey, openaiUrl} (texts, empty when unset).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.hpp"
#include "platform/window_shell.hpp"

namespace app {
class App;
}

namespace platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot: "json"
};

// A file dialog as a page asks for it.
struct FileDialogRequest {
    bool save = false;       // false: choose something to open
    bool directory = false;  // open only: choose a folder instead of a file
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<std::string> default_path;  // save: proposed path or file name; open: preselected file
};

// Chosen text or path; none when there is none (no text on the clipboard, dialog cancelled).
using PageValueDone = std::function<void(std::optional<std::string> value)>;

// What a window system offers pages besides their own window. Called on the main thread only;
// every `done` is called exactly once, on the main thread, at once or later.
class PageFacilities {
public:
    virtual ~PageFacilities() = default;

    // Replaces the clipboard's content with the text; an error when there is no clipboard.
    virtual app::Result<app::Done> write_clipboard_text(const std::string& text) = 0;
    // The clipboard's plain text, none when it holds none.
    virtual void read_clipboard_text(PageValueDone done) = 0;
    // Shows the dialog above window `label`; the chosen path, none when the user cancels.
    virtual void choose_file(std::string_view label, const FileDialogRequest& request, PageValueDone done) = 0;
};

class PageBridge {
public:
    // Carries an answer's text back to the page; called exactly once per message, on the main thread.
    using SendBack = std::function<void(std::string answer)>;

    // All three must outlive the bridge. `configuration` is what every page finds as
    // `konfiguration`; the composition root hands it in, so the bridge knows no service.
    PageBridge(app::App& app, WindowShell& windows, PageFacilities& facilities,
               app::json configuration = app::json::object());

    // One message from the page shown in window `label`. Main thread only. Never throws: whatever
    // the text holds, `send_back` is called exactly once, on the main thread, with an answer or a
    // rejection; commands on the worker pool answer later. Nothing here cancels a started command.
    void receive(std::string_view label, std::string_view text, SendBack send_back);

    // What a page's bridge object offers as `konfiguration`, for the back end to put into the page
    // before its own scripts run. Main thread only.
    app::json page_configuration() const;

    // The answer for a message that cannot reach any core (a window shown before the core is bound).
    static std::string rejection(std::string_view error);

private:
    app::App& app_;
    WindowShell& windows_;
    PageFacilities& facilities_;
    app::json configuration_;
};

}  // namespace platform
