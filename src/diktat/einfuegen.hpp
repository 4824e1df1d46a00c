#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/dispatcher.hpp"
#include "app/event_bus.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"

// Inserting text into the program the user works in, and giving back the clipboard text
// that was there before.
namespace einfuegen {

// The clipboard text saved before an insertion, put back afterwards.
struct Gesichert {
    enum class Stand { NichtsGesichert, Leer, Text };
    Stand stand = Stand::NichtsGesichert;
    std::string text;  // with Stand::Text
};

// An insertion whose target had not read the text when the command answered: its text is
// served on in the background, 5 s after the keys at most, and the user's saved text comes
// back if the target reads after all. A newer insertion, or the program's end, ends it without
// touching the clipboard.
class Nachlauf {
public:
    Nachlauf() = default;
    Nachlauf(const Nachlauf&) = delete;
    Nachlauf& operator=(const Nachlauf&) = delete;
    ~Nachlauf() { beenden(); }

    // Ends the one before, then waits on `lesend` on a thread of its own; `gesichert` is what
    // goes back when the target reads (nothing unless it holds a text), and the window `fenster`
    // that asked hears "einfuegen-gelesen" then. The event bus outlives the state objects.
    void starten(std::shared_ptr<platform::clipboard::PasteWatch> lesend, Gesichert gesichert,
                 app::EventBus& events, std::string fenster);
    // Ends it at once and waits for its thread; nothing when none lingers.
    void beenden();

private:
    std::shared_ptr<platform::clipboard::PasteWatch> lesend_;
    std::thread faden_;
};

// Ends a lingering insertion (for the program's end). Any thread but the main thread's
// waits.
void nachlauf_beenden(app::App& app);

// A program name as compared against the blocklist: the last path component, trimmed,
// lower-case, without a trailing ".exe".
std::string programmname(std::string_view name_oder_pfad);

// The blocklist entry (as written, trimmed) that names the program, by its executable's name
// or by one of its window class names; none when none does, when the list is blank or when
// nothing is known about the program.
std::optional<std::string> sperrlisten_treffer(const std::optional<std::string>& sperrliste,
                                               const platform::WindowProgram& programm);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace einfuegen
