#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.hpp"

// The system clipboard's plain text. Main thread only: the toolkit both asks for the
// clipboard and serves it from there.
namespace platform::clipboard {

struct Reading {
    bool reached = false;             // false: the clipboard's owner never answered
    std::optional<std::string> text;  // none: there was no plain text
};

// Asks up to `attempts` times, waiting `attempt_ms` for an answer each time and `pause_ms`
// between attempts.
Reading read_text(int attempts, int attempt_ms, int pause_ms);

// Replaces the whole clipboard content with the text; false when there is no display.
bool write_text(const std::string& text);

// How a paste went, as far as the clipboard's side sees it.
enum class PasteOutcome {
    Received,    // the target asked for the text and has all of it
    NotRead,     // the target asked for nothing (or never finished) within the idle time
    Replaced,    // another program took the clipboard before the target had the text
    Superseded,  // a newer paste took the clipboard over, or the watch was ended
};

// An inserted text held on the clipboard while one paste happens: this process serves it and
// sees who asks. Any thread.
class PasteWatch {
public:
    virtual ~PasteWatch() = default;
    // Call once the keys are typed, and again to wait on after NotRead. Returns when the target
    // has received the text, when another program took the clipboard, when a newer paste took
    // over or end() was called, or when `idle_ms` passed without any request of the target's
    // (counted from the call and from each of its requests); 5 s after the keys at the latest,
    // however often it is called.
    virtual PasteOutcome wait(int idle_ms) = 0;
    // Serves `text` from now on instead, unless another program or a newer paste has taken
    // the clipboard since (then false and nothing changes). Decided where the requests are
    // answered, so a copy made at the same moment is never overwritten. Where a clipboard
    // manager runs, the text is then handed to it (as a program that ends hands over its
    // clipboard) and this process stops serving it once the manager has it; without one it
    // stays served here until another program copies, so the user can still paste it.
    virtual bool put_back(const std::string& text) = 0;
    // Ends a wait at once, now and later; the text is still served.
    virtual void end() = 0;
};

// Puts the text on the clipboard for a paste into `target` (the window that gets the keys;
// 0 when unknown: then the window with the input focus). Only requests from the target's
// program, or from windows inside the target, count as the paste; clipboard managers ask
// too. None where the desktop does not show who reads the clipboard: the caller then waits
// a fixed time instead.
std::unique_ptr<PasteWatch> watch_paste(const std::string& text, WindowHandle target);

}  // namespace platform::clipboard
