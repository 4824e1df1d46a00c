#include "platform/global_shortcuts.hpp"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

#include "app/log.hpp"
#include "app/text.hpp"

namespace platform {

namespace {

// ---- Reading shortcut texts ------------------------------------------------------------

struct Name {
    const char* text;
    std::uint8_t bit;
};

constexpr Name kModifierNames[] = {
    {"Ctrl", modifier::Ctrl},        {"Control", modifier::Ctrl},  {"Strg", modifier::Ctrl},
    {"CmdOrCtrl", modifier::Ctrl},   {"CommandOrControl", modifier::Ctrl},
    {"Shift", modifier::Shift},      {"Alt", modifier::Alt},       {"Option", modifier::Alt},
    {"Meta", modifier::Meta},        {"Super", modifier::Meta},    {"Win", modifier::Meta},
    {"Windows", modifier::Meta},     {"Cmd", modifier::Meta},      {"Command", modifier::Meta},
};

struct KeyName {
    const char* text;
    KeySym keysym;
};

// The first name of a key is the one written back. Beside the short names, the names a web
// page's key events give the keys, which the settings page records.
constexpr KeyName kKeyNames[] = {
    {"Space", XK_space},         {"Enter", XK_Return},         {"Return", XK_Return},
    {"Escape", XK_Escape},       {"Esc", XK_Escape},           {"Tab", XK_Tab},
    {"Backspace", XK_BackSpace}, {"Delete", XK_Delete},        {"Del", XK_Delete},
    {"Insert", XK_Insert},       {"Ins", XK_Insert},           {"Home", XK_Home},
    {"End", XK_End},             {"PageUp", XK_Prior},         {"PgUp", XK_Prior},
    {"PageDown", XK_Next},       {"PgDn", XK_Next},            {"Up", XK_Up},
    {"ArrowUp", XK_Up},          {"Down", XK_Down},            {"ArrowDown", XK_Down},
    {"Left", XK_Left},           {"ArrowLeft", XK_Left},       {"Right", XK_Right},
    {"ArrowRight", XK_Right},    {"PrintScreen", XK_Print},    {"Print", XK_Print},
    {"Pause", XK_Pause},         {"Plus", XK_plus},            {"Minus", XK_minus},
    {"ContextMenu", XK_Menu},    {"Menu", XK_Menu},            {"Help", XK_Help},
    {"Cancel", XK_Cancel},       {"Execute", XK_Execute},      {"Find", XK_Find},
    {"Select", XK_Select},       {"Clear", XK_Clear},          {"Undo", XK_Undo},
    {"Redo", XK_Redo},           {"ScrollLock", XK_Scroll_Lock}, {"NumLock", XK_Num_Lock},
    {"CapsLock", XK_Caps_Lock},  {"Copy", XF86XK_Copy},        {"Cut", XF86XK_Cut},
    {"Paste", XF86XK_Paste},     {"ZoomIn", XF86XK_ZoomIn},    {"ZoomOut", XF86XK_ZoomOut},
    {"AudioVolumeMute", XF86XK_AudioMute},
    {"AudioVolumeDown", XF86XK_AudioLowerVolume},
    {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
    {"MicrophoneVolumeMute", XF86XK_AudioMicMute},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"MediaPlay", XF86XK_AudioPlay},
    {"MediaPause", XF86XK_AudioPause},
    {"MediaStop", XF86XK_AudioStop},
    {"MediaTrackNext", XF86XK_AudioNext},
    {"MediaTrackPrevious", XF86XK_AudioPrev},
    {"MediaRecord", XF86XK_AudioRecord},
    {"MediaRewind", XF86XK_AudioRewind},
    {"MediaFastForward", XF86XK_AudioForward},
    {"BrightnessDown", XF86XK_MonBrightnessDown},
    {"BrightnessUp", XF86XK_MonBrightnessUp},
    {"Eject", XF86XK_Eject},
    {"LogOff", XF86XK_LogOff},
    {"PowerOff", XF86XK_PowerOff},
    {"Power", XF86XK_PowerOff},
    {"Hibernate", XF86XK_Hibernate},
    {"Standby", XF86XK_Standby},
    {"WakeUp", XF86XK_WakeUp},
    {"LaunchMail", XF86XK_Mail},
    {"LaunchApplication1", XF86XK_MyComputer},
    {"LaunchApplication2", XF86XK_Calculator},
    {"LaunchCalculator", XF86XK_Calculator},
    {"LaunchMediaPlayer", XF86XK_AudioMedia},
    {"LaunchWebBrowser", XF86XK_WWW},
    {"BrowserBack", XF86XK_Back},
    {"BrowserForward", XF86XK_Forward},
    {"BrowserRefresh", XF86XK_Refresh},
    {"BrowserStop", XF86XK_Stop},
    {"BrowserSearch", XF86XK_Search},
    {"BrowserFavorites", XF86XK_Favorites},
    {"BrowserHome", XF86XK_HomePage},
};

constexpr int kFunctionKeys = 24;

using app::text::trimmed;

// The one code point a text consists of, if it is exactly one.
std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || text.size() != length) return std::nullopt;
    char32_t point = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0) != 0x80) return std::nullopt;
        point = (point << 6) | (next & 0x3f);
    }
    return point;
}

void append_utf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xc0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xe0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    }
}

// The character a keysym types; none for keys that type none. The keypad and function block
// is left out: its keys are written by name, not as the character they may type.
std::optional<char32_t> keysym_character(KeySym keysym) {
    if (keysym >= 0xfd00 && keysym <= 0xffff) return std::nullopt;
    const char32_t point = gdk_keyval_to_unicode(static_cast<guint>(keysym));
    if (point < 0x20 || point == 0x7f || (point >= 0x80 && point < 0xa0)) return std::nullopt;
    return point;
}

// A character's key. Layouts list many letters under their legacy keysyms (Cyrillic_zhe,
// lstroke), so that is the one chosen where it exists; the keymap is searched by the
// character as well. A letter's key is the same whichever case the text uses; the lower case
// is what the keymap lists first.
std::optional<KeySym> character_keysym(std::string_view text) {
    auto point = single_code_point(text);
    if (!point || *point < 0x20 || *point == 0x7f || (*point >= 0x80 && *point < 0xa0) || *point > 0x10ffff) {
        return std::nullopt;
    }
    return gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<guint32>(*point)));
}

std::optional<int> function_key_number(std::string_view text) {
    if (text.size() < 2 || text.size() > 3 || (text[0] != 'F' && text[0] != 'f')) return std::nullopt;
    int number = 0;
    for (char c : text.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > kFunctionKeys || text[1] == '0') return std::nullopt;
    return number;
}

std::optional<std::uint8_t> modifier_bit(std::string_view part) {
    for (const auto& name : kModifierNames) {
        if (app::text::equal_ignoring_case(part, name.text)) return name.bit;
    }
    return std::nullopt;
}

// Keys that only modify or lock cannot be the key of a shortcut.
bool is_modifier_keysym(KeySym keysym) { return IsModifierKey(keysym) || keysym == XK_Scroll_Lock; }

std::optional<KeySym> key_keysym(std::string_view part) {
    for (const auto& name : kKeyNames) {
        if (app::text::equal_ignoring_case(part, name.text)) return name.keysym;
    }
    if (auto number = function_key_number(part)) return XK_F1 + static_cast<KeySym>(*number - 1);
    if (auto keysym = character_keysym(part)) return keysym;
    // Anything else by its X name ("KP_Add", "XF86AudioPlay").
    KeySym keysym = XStringToKeysym(std::string(part).c_str());
    if (keysym != NoSymbol) return keysym;
    return std::nullopt;
}

constexpr const char* kNeedsKey = "Kürzel braucht eine Taste außer Ctrl, Shift, Alt und Meta: ";

}  // namespace

app::Result<Shortcut> parse_shortcut(std::string_view text) {
    auto whole = trimmed(text);
    if (whole.empty()) return app::fail("Kein Kürzel angegeben");

    std::vector<std::string_view> parts;
    std::string_view rest = whole;
    // "+" is both the separator and a key: a trailing "++" (or the text "+" alone) names the key.
    std::optional<std::string_view> plus_key;
    if (rest == "+") {
        plus_key = rest;
        rest = {};
    } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++") {
        plus_key = rest.substr(rest.size() - 1);
        rest.remove_suffix(2);
    }
    if (!rest.empty() || !plus_key) {
        std::size_t start = 0;
        while (true) {
            auto end = rest.find('+', start);
            parts.push_back(trimmed(rest.substr(start, end == std::string_view::npos ? end : end - start)));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    if (plus_key) parts.push_back(*plus_key);

    Shortcut shortcut;
    std::optional<std::string_view> key_part;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto part = parts[i];
        if (part.empty()) {
            if (i + 1 == parts.size()) return app::fail(kNeedsKey + std::string(whole));
            return app::fail("Leerer Teil im Kürzel: " + std::string(whole));
        }
        if (auto bit = modifier_bit(part)) {
            shortcut.modifiers |= *bit;
            continue;
        }
        auto keysym = key_keysym(part);
        if (!keysym) return app::fail("Unbekannte Taste im Kürzel: " + std::string(part));
        if (is_modifier_keysym(*keysym)) return app::fail(kNeedsKey + std::string(whole));
        if (key_part) {
            return app::fail("Kürzel darf nur eine Taste außer Ctrl, Shift, Alt und Meta haben, nicht " +
                             std::string(*key_part) + " und " + std::string(part));
        }
        key_part = part;
        shortcut.key = static_cast<std::uint32_t>(*keysym);
    }
    if (!key_part) return app::fail(kNeedsKey + std::string(whole));
    return shortcut;
}

std::string shortcut_text(const Shortcut& shortcut) {
    std::string text;
    constexpr Name kOrder[] = {{"Ctrl", modifier::Ctrl}, {"Shift", modifier::Shift}, {"Alt", modifier::Alt},
                               {"Meta", modifier::Meta}};
    for (const auto& name : kOrder) {
        if (shortcut.modifiers & name.bit) text += std::string(name.text) + "+";
    }
    KeySym keysym = shortcut.key;
    for (const auto& name : kKeyNames) {
        if (name.keysym == keysym) return text + name.text;
    }
    if (keysym >= XK_F1 && keysym < XK_F1 + kFunctionKeys) return text + "F" + std::to_string(keysym - XK_F1 + 1);
    if (auto point = keysym_character(gdk_keyval_to_upper(static_cast<guint>(keysym)))) {
        append_utf8(text, *point);
        return text;
    }
    const char* name = XKeysymToString(keysym);
    return text + (name ? name : "?");
}

bool is_special_key(std::uint32_t key) {
    const KeySym keysym = key;
    if (keysym >= XK_F1 && keysym < XK_F1 + kFunctionKeys) return true;
    // The vendor block: media, volume, brightness, launch and browser keys.
    if (keysym >= 0x1008ff00 && keysym <= 0x1008ffff) return true;
    switch (keysym) {
    case XK_Print:
    case XK_Sys_Req:
    case XK_Pause:
    case XK_Break:
    case XK_Menu:
    case XK_Help:
    case XK_Cancel:
    case XK_Execute:
    case XK_Find:
    case XK_Select: return true;
    default: return false;
    }
}

// ---- Grabbing keys on X11 ----------------------------------------------------------------

namespace {

// Catches the errors of one connection between construction and finish(); errors of any
// other connection (GDK's) go on to the handler that was installed before. Main thread only.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) {
        display_ = display;
        code_ = 0;
        previous_ = XSetErrorHandler(&ErrorTrap::handle);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap() {
        if (display_) finish();
    }
    // Waits until the server has answered every request so far; the first error code or 0.
    int finish() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        display_ = nullptr;
        return code_;
    }

private:
    static int handle(Display* display, XErrorEvent* event) {
        if (display == display_) {
            if (code_ == 0) code_ = event->error_code;
            return 0;
        }
        return previous_ ? previous_(display, event) : 0;
    }

    static inline Display* display_ = nullptr;
    static inline int code_ = 0;
    static inline XErrorHandler previous_ = nullptr;
};

std::string error_text(Display* display, int code) {
    std::array<char, 256> buffer{};
    XGetErrorText(display, code, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// The modifier bit (Mod1..Mod5, Lock) that one of the keysyms is bound to; 0 when none is.
unsigned modifier_mask_of(Display* display, XModifierKeymap* map, std::initializer_list<KeySym> keysyms) {
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0) continue;
            for (int level = 0; level < 2; ++level) {
                KeySym bound = XkbKeycodeToKeysym(display, code, 0, level);
                if (std::find(keysyms.begin(), keysyms.end(), bound) != keysyms.end()) return 1u << modifier;
            }
        }
    }
    return 0;
}

class X11Shortcuts final : public GlobalShortcuts {
public:
    explicit X11Shortcuts(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
        // The server then repeats a held key as presses only; without this every repeat
        // would look like a release followed by a new press.
        Bool supported = False;
        if (!XkbSetDetectableAutoRepeat(display_, True, &supported) || !supported) {
            app::log::warn("wortfang::kuerzel", "[KUERZEL] X-Server meldet Tastenwiederholung als Loslassen und Druecken");
        }

        XModifierKeymap* map = XGetModifierMapping(display_);
        alt_mask_ = modifier_mask_of(display_, map, {XK_Alt_L, XK_Alt_R});
        if (!alt_mask_) alt_mask_ = Mod1Mask;
        meta_mask_ = modifier_mask_of(display_, map, {XK_Super_L, XK_Super_R});
        if (!meta_mask_) meta_mask_ = Mod4Mask;
        unsigned num_lock = modifier_mask_of(display_, map, {XK_Num_Lock});
        unsigned scroll_lock = modifier_mask_of(display_, map, {XK_Scroll_Lock});
        XFreeModifiermap(map);

        // Every combination of the lock bits, so a lit lock key does not switch a shortcut off.
        std::vector<unsigned> locks = {LockMask};
        for (unsigned mask : {num_lock, scroll_lock}) {
            if (mask && std::find(locks.begin(), locks.end(), mask) == locks.end()) locks.push_back(mask);
        }
        for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
            unsigned combination = 0;
            for (std::size_t i = 0; i < locks.size(); ++i) {
                if (subset & (1u << i)) combination |= locks[i];
            }
            lock_combinations_.push_back(combination);
            lock_bits_ |= combination;
        }

        attach_source();
    }

    ~X11Shortcuts() override {
        (void)unregister_all();
        g_source_destroy(source_);
        g_source_unref(source_);
        XCloseDisplay(display_);
    }

    app::Result<app::Done> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) override {
        KeyCode code = keycode_for(shortcut.key);
        if (code == 0) return app::fail("Taste gibt es auf dieser Tastatur nicht: " + shortcut_text(shortcut));
        unsigned mask = x_mask(shortcut.modifiers);
        for (const auto& entry : entries_) {
            if (entry.code == code && entry.mask == mask) return app::fail("Kürzel ist bereits registriert");
        }

        ErrorTrap trap(display_);
        for (unsigned locks : lock_combinations_) {
            XGrabKey(display_, code, mask | locks, root_, False, GrabModeAsync, GrabModeAsync);
        }
        if (int error = trap.finish()) {
            // Some variants may have succeeded; none of them may stay.
            ungrab(code, mask);
            if (error == BadAccess) return app::fail("Kürzel ist bereits von einem anderen Programm belegt");
            return app::fail("Kürzel konnte nicht registriert werden: " + error_text(display_, error));
        }
        entries_.push_back({code, mask, std::make_shared<ShortcutHandler>(std::move(handler))});
        return app::Done{};
    }

    app::Result<app::Done> unregister_all() override {
        ErrorTrap trap(display_);
        for (const auto& entry : entries_) {
            for (unsigned locks : lock_combinations_) XUngrabKey(display_, entry.code, entry.mask | locks, root_);
        }
        int error = trap.finish();
        entries_.clear();
        held_.clear();
        if (error) return app::fail("Kürzel konnten nicht freigegeben werden: " + error_text(display_, error));
        return app::Done{};
    }

private:
    struct Entry {
        KeyCode code;
        unsigned mask;
        std::shared_ptr<ShortcutHandler> handler;
    };

    struct Source {
        GSource base;
        X11Shortcuts* owner;
        gpointer tag;
    };

    // The key that carries the keysym; a character's key is also found by the character, as
    // the layout may list it under its legacy or its Unicode keysym. 0 when there is none.
    KeyCode keycode_for(KeySym keysym) const {
        if (KeyCode code = XKeysymToKeycode(display_, keysym)) return code;
        const auto wanted = keysym_character(keysym);
        if (!wanted) return 0;
        int first = 0, last = 0, per_code = 0;
        XDisplayKeycodes(display_, &first, &last);
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &per_code);
        if (!map) return 0;
        KeyCode found = 0;
        for (int column = 0; column < per_code && !found; ++column) {
            for (int code = first; code <= last && !found; ++code) {
                const auto listed = map[(code - first) * per_code + column];
                if (listed != NoSymbol && keysym_character(gdk_keyval_to_lower(static_cast<guint>(listed))) == wanted)
                    found = static_cast<KeyCode>(code);
            }
        }
        XFree(map);
        return found;
    }

    unsigned x_mask(std::uint8_t modifiers) const {
        unsigned mask = 0;
        if (modifiers & modifier::Ctrl) mask |= ControlMask;
        if (modifiers & modifier::Shift) mask |= ShiftMask;
        if (modifiers & modifier::Alt) mask |= alt_mask_;
        if (modifiers & modifier::Meta) mask |= meta_mask_;
        return mask;
    }

    void ungrab(KeyCode code, unsigned mask) {
        ErrorTrap trap(display_);
        for (unsigned locks : lock_combinations_) XUngrabKey(display_, code, mask | locks, root_);
        trap.finish();
    }

    // Events may already wait in Xlib's queue (read during an XSync) while the socket is
    // quiet, so the source looks at both.
    void attach_source() {
        static GSourceFuncs funcs = [] {
            GSourceFuncs f{};
            f.prepare = [](GSource* source, gint* timeout) -> gboolean {
                *timeout = -1;
                return XEventsQueued(reinterpret_cast<Source*>(source)->owner->display_, QueuedAlready) > 0;
            };
            f.check = [](GSource* source) -> gboolean {
                auto* self = reinterpret_cast<Source*>(source);
                return (g_source_query_unix_fd(source, self->tag) & G_IO_IN) ||
                       XEventsQueued(self->owner->display_, QueuedAlready) > 0;
            };
            f.dispatch = [](GSource* source, GSourceFunc, gpointer) -> gboolean {
                reinterpret_cast<Source*>(source)->owner->dispatch();
                return G_SOURCE_CONTINUE;
            };
            return f;
        }();
        source_ = g_source_new(&funcs, sizeof(Source));
        auto* self = reinterpret_cast<Source*>(source_);
        self->owner = this;
        self->tag = g_source_add_unix_fd(source_, ConnectionNumber(display_), G_IO_IN);
        g_source_set_name(source_, "wortfang-global-shortcuts");
        g_source_attach(source_, g_main_context_default());
    }

    void dispatch() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            } else if (event.type == KeyPress || event.type == KeyRelease) {
                key_event(event.xkey);
            }
        }
    }

    void key_event(const XKeyEvent& key) {
        auto code = static_cast<KeyCode>(key.keycode);
        // Held by a shared pointer: the handler may unregister everything, itself included.
        std::shared_ptr<ShortcutHandler> handler;
        if (key.type == KeyRelease) {
            // The modifiers may be let go first, so the release is matched by the key alone.
            auto found = held_.find(code);
            if (found == held_.end()) return;
            handler = found->second;
            held_.erase(found);
            (*handler)(KeyState::Losgelassen);
            return;
        }
        if (auto found = held_.find(code); found != held_.end()) {
            handler = found->second;  // auto-repeat
        } else {
            constexpr unsigned kModifierBits = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
            unsigned state = key.state & kModifierBits & ~lock_bits_;
            for (const auto& entry : entries_) {
                if (entry.code == code && entry.mask == state) handler = entry.handler;
            }
            if (!handler) return;
            held_[code] = handler;
        }
        (*handler)(KeyState::Gedrueckt);
    }

    // Its own connection: the grabs, the auto-repeat setting and the error trap's XSync then
    // touch nobody else's events, GDK never sees the grabbed keys, and it works without GTK.
    Display* display_;
    Window root_;
    unsigned alt_mask_ = 0;
    unsigned meta_mask_ = 0;
    unsigned lock_bits_ = 0;
    std::vector<unsigned> lock_combinations_;
    std::vector<Entry> entries_;
    std::map<KeyCode, std::shared_ptr<ShortcutHandler>> held_;  // pressed shortcut keys until their release
    GSource* source_ = nullptr;
};

}  // namespace

app::Result<std::unique_ptr<GlobalShortcuts>> make_global_shortcuts() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        return app::fail(std::string("Keine Verbindung zur X-Anzeige ") + (name ? name : ""));
    }
    return std::unique_ptr<GlobalShortcuts>(std::make_unique<X11Shortcuts>(display));
}

}  // namespace platform
