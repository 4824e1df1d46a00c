#pragma once
// Reads window state straight from the X server, as another program would see it.
// Include after gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

struct XProbe {
    Display* display = XOpenDisplay(nullptr);
    ~XProbe() { XCloseDisplay(display); }

    // A window that is gone meanwhile reads as unmapped, without the error ending the program.
    XWindowAttributes attributes(Window window) {
        XWindowAttributes result{};
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XGetWindowAttributes(display, window, &result);
        XSetErrorHandler(previous);
        return result;
    }
    bool is_above(Window window) { return has_state(window, "_NET_WM_STATE_ABOVE"); }
    // One of the window manager's _NET_WM_STATE entries, e.g. "_NET_WM_STATE_MAXIMIZED_VERT".
    bool has_state(Window window, const char* state) {
        Atom property = XInternAtom(display, "_NET_WM_STATE", False);
        Atom wanted = XInternAtom(display, state, False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            found = std::find(atoms, atoms + items, wanted) != atoms + items;
            XFree(data);
        }
        return found;
    }
    // A text property such as _GTK_THEME_VARIANT; empty when the window has none.
    std::string text_property(Window window, const char* name) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &items, &after, &data) == Success &&
            data) {
            if (format == 8) text.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        return text;
    }
    // What the window manager does when the user closes the window from its frame, task bar
    // or Alt+F4: asked through _NET_CLOSE_WINDOW, it sends the window WM_DELETE_WINDOW.
    void request_close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;  // on behalf of the user
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
    }
    bool key_down(KeySym keysym) {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        const KeyCode code = XKeysymToKeycode(display, keysym);
        return code && (keys[code / 8] & (1 << (code % 8)));
    }
    // Top-left corner of a window's inside on the screen: where its page's coordinates start.
    std::pair<int, int> origin(Window window) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // The managed windows from bottom to top, as the window manager stacks them
    // (_NET_CLIENT_LIST_STACKING); the position of `window` in it, -1 when it is not there.
    int stacking_position(Window window) {
        Atom property = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        int position = -1;
        if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_WINDOW, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            auto* windows = reinterpret_cast<Window*>(data);
            for (unsigned long i = 0; i < items; ++i)
                if (windows[i] == window) position = static_cast<int>(i);
            XFree(data);
        }
        return position;
    }
    Window active_window() {
        Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            if (items) active = reinterpret_cast<Window*>(data)[0];
            XFree(data);
        }
        return active;
    }
};

// The keyboard as another layout has it, for as long as this object lives; then the keymap
// it found comes back.
struct KeymapChange {
    Display* display = XOpenDisplay(nullptr);
    int first = 0, last = 0, per_code = 0;
    std::vector<KeySym> saved;

    KeymapChange() {
        XDisplayKeycodes(display, &first, &last);
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_code);
        saved.assign(map, map + (last - first + 1) * per_code);
        XFree(map);
    }
    ~KeymapChange() {
        XChangeKeyboardMapping(display, first, per_code, saved.data(), last - first + 1);
        XSync(display, False);
        XCloseDisplay(display);
    }
    KeymapChange(const KeymapChange&) = delete;
    KeymapChange& operator=(const KeymapChange&) = delete;

    // A key that lists the keysym in the original keymap; 0 when none does.
    KeyCode key_of(KeySym keysym) const {
        for (int code = first; code <= last; ++code) {
            for (int column = 0; column < per_code; ++column) {
                if (saved[(code - first) * per_code + column] == keysym) return static_cast<KeyCode>(code);
            }
        }
        return 0;
    }
    // A key the original keymap gives no symbol at all; `skip` passes over as many such keys.
    KeyCode unused_key(int skip = 0) const {
        for (int code = last; code >= first; --code) {
            const auto* row = &saved[(code - first) * per_code];
            if (std::all_of(row, row + per_code, [](KeySym k) { return k == NoSymbol; }) && skip-- == 0)
                return static_cast<KeyCode>(code);
        }
        return 0;
    }
    // The key's symbols: the first group's levels, then the second group's.
    void set(KeyCode code, std::vector<KeySym> keysyms) {
        keysyms.resize(static_cast<std::size_t>(per_code), NoSymbol);
        XChangeKeyboardMapping(display, code, per_code, keysyms.data(), 1);
        XSync(display, False);
    }
};
