#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/result.hpp"

namespace platform {

enum class KeyState { Gedrueckt, Losgelassen };

// Modifier bits of a shortcut. Meta is the Windows (Super) key.
namespace modifier {
inline constexpr std::uint8_t Ctrl = 1;
inline constexpr std::uint8_t Shift = 2;
inline constexpr std::uint8_t Alt = 4;
inline constexpr std::uint8_t Meta = 8;
}  // namespace modifier

// A key combination: modifier bits plus exactly one other key.
struct Shortcut {
    std::uint8_t modifiers = 0;
    std::uint32_t key = 0;  // the system's code for the key; an X keysym on X11

    bool operator==(const Shortcut&) const = default;
};

// Reads a text such as "Ctrl+Shift+Space": modifier names and one key joined by "+",
// case-insensitive. Keys go by the names a web page's key events give them ("ArrowUp",
// "ContextMenu", "AudioVolumeMute"), by a single character of any script, by F1–F24 or by
// the system's own key names. The error text says in German what is wrong with it.
app::Result<Shortcut> parse_shortcut(std::string_view text);

// The text in the settings' spelling, modifiers in the order Ctrl, Shift, Alt, Meta ("Ctrl+Alt+K").
std::string shortcut_text(const Shortcut& shortcut);

// A key that neither types, edits nor moves the cursor: F1–F24, media, volume and other
// special keys (print, pause, menu, help, launch keys). Grabbing one alone takes nothing
// away from typing.
bool is_special_key(std::uint32_t key);

using ShortcutHandler = std::function<void(KeyState)>;

// System-wide key combinations. Use it on the main thread only (the GLib main loop the
// window shell runs); handlers are called there. Destroying it removes every registration.
class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // The handler gets each press, the keyboard's auto-repeat as further presses without a
    // release in between, and the release. Lock keys (Caps, Num, Scroll) do not matter.
    // Fails, leaving nothing registered for it, when another program holds the combination,
    // this object registered it already, or the keyboard has no such key.
    virtual app::Result<app::Done> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) = 0;

    // Removes every shortcut registered here. On failure none of them stays usable either.
    virtual app::Result<app::Done> unregister_all() = 0;
};

// Connects to the desktop's keyboard; fails when there is no display.
app::Result<std::unique_ptr<GlobalShortcuts>> make_global_shortcuts();

}  // namespace platform
