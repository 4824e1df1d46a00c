#pragma once
// Reads window state straight from the X server, as another program would see it.
// Include after gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

struct XProbe {
    Display* display = XOpenDisplay(nullptr);
    ~XProbe() { XCloseDisplay(display); }

    XWindowAttributes attributes(Window window) {
        XWindowAttributes result{};
        XGetWindowAttributes(display, window, &result);
        return result;
    }
    bool is_above(Window window) {
        Atom property = XInternAtom(display, "_NET_WM_STATE", False);
        Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            found = std::find(atoms, atoms + items, above) != atoms + items;
            XFree(data);
        }
        return found;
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
