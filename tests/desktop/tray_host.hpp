#pragma once
// A real XEmbed tray host (trayer) on the test's display, and where the program's icon and its
// open menu are on it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "programm.hpp"
#include "x_probe.hpp"

extern char** environ;

namespace desktop_test {

// A tray host on this display, for as long as the object lives.
struct TrayHost {
    pid_t pid = -1;
    TrayHost() {
        const char* argv[] = {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "32", "--iconspacing", "4", "--transparent", "false", nullptr};
        posix_spawnp(&pid, "trayer", nullptr, nullptr, const_cast<char**>(argv), environ);
    }
    ~TrayHost() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    bool ready(XProbe& x) {
        Atom selection = XInternAtom(x.display, "_NET_SYSTEM_TRAY_S0", False);
        return eventually([&] { return XGetSelectionOwner(x.display, selection) != 0; }, 10s);
    }
};

// The embedded icon: the one window on the screen that carries XEmbed information.
inline std::optional<Window> tray_icon(XProbe& x) {
    Atom xembed = XInternAtom(x.display, "_XEMBED_INFO", False);
    std::vector<Window> pending{DefaultRootWindow(x.display)};
    while (!pending.empty()) {
        Window at = pending.back();
        pending.pop_back();
        int count = 0;
        Atom* properties = XListProperties(x.display, at, &count);
        bool has = std::find(properties, properties + count, xembed) != properties + count;
        if (properties) XFree(properties);
        if (has && x.attributes(at).map_state == IsViewable) return at;
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(x.display, at, &root, &parent, &children, &n)) {
            pending.insert(pending.end(), children, children + n);
            if (children) XFree(children);
        }
    }
    return std::nullopt;
}

// A menu is up: GTK shows it in a window of its own that the window manager leaves alone.
inline bool menu_open(XProbe& x) {
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    bool open = false;
    if (XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            auto a = x.attributes(children[i]);
            if (a.override_redirect && a.map_state == IsViewable && a.width > 100 && a.height > 150) open = true;
        }
        if (children) XFree(children);
    }
    return open;
}

}  // namespace desktop_test
