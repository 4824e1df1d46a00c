#include "platform/single_instance.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A name in the abstract socket namespace is visible to every user of the machine and
// vanishes when the last descriptor closes, i.e. when the process ends however it ends.
InstanceLock claim_instance_lock(std::string_view name) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return InstanceLock::Failed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto length = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0) return InstanceLock::First;
    int error = errno;
    ::close(fd);
    return error == EADDRINUSE ? InstanceLock::AlreadyRunning : InstanceLock::Failed;
}

namespace {

struct DisplayHandle {
    Display* display = XOpenDisplay(nullptr);
    ~DisplayHandle() {
        if (display) XCloseDisplay(display);
    }
};

std::optional<std::string> window_title(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        std::string title(reinterpret_cast<char*>(data), items);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string title(name);
        XFree(name);
        return title;
    }
    return std::nullopt;
}

std::vector<Window> children_of(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

// Client windows may sit one level down inside a window-manager frame.
std::optional<Window> search(Display* display, Window window, std::string_view title, int depth) {
    auto name = window_title(display, window);
    if (name && *name == title) return window;
    if (depth == 0) return std::nullopt;
    for (Window child : children_of(display, window)) {
        if (auto found = search(display, child, title, depth - 1)) return found;
    }
    return std::nullopt;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

void send_root_message(Display* display, Window window, const char* type, long a0, long a1, long a2) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a0;
    event.xclient.data.l[1] = a1;
    event.xclient.data.l[2] = a2;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

bool is_iconic(Display* display, Window window) {
    Atom wm_state = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (XGetWindowProperty(display, window, wm_state, 0, 2, False, wm_state, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        iconic = items > 0 && reinterpret_cast<long*>(data)[0] == IconicState;
        XFree(data);
    }
    return iconic;
}

}  // namespace

std::optional<ForeignWindow> find_window_by_title(std::string_view title) {
    DisplayHandle handle;
    if (!handle.display) return std::nullopt;
    auto previous = XSetErrorHandler(ignore_errors);
    std::optional<Window> found;
    // Unmapped (hidden) windows are not in the window manager's client list, so walk the tree.
    for (Window top : children_of(handle.display, DefaultRootWindow(handle.display))) {
        if ((found = search(handle.display, top, title, 2))) break;
    }
    XSync(handle.display, False);
    XSetErrorHandler(previous);
    if (!found) return std::nullopt;
    return static_cast<ForeignWindow>(*found);
}

bool bring_to_front(ForeignWindow foreign) {
    DisplayHandle handle;
    Display* display = handle.display;
    if (!display) return false;
    auto previous = XSetErrorHandler(ignore_errors);
    auto window = static_cast<Window>(foreign);

    // Restore from minimised or show when hidden: mapping does both for a client window.
    if (is_iconic(display, window)) send_root_message(display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    XMapRaised(display, window);
    // Pinned on top and released again, so it ends as an ordinary window in front.
    Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    send_root_message(display, window, "_NET_WM_STATE", 1, static_cast<long>(above), 0);
    send_root_message(display, window, "_NET_WM_STATE", 0, static_cast<long>(above), 0);
    send_root_message(display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    XFlush(display);

    // Focus needs a viewable window; the owner or the window manager maps it shortly.
    bool viewable = false;
    for (int i = 0; i < 50 && !viewable; ++i) {
        XWindowAttributes attributes{};
        viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        if (!viewable) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (viewable) XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
    return viewable;
}

}  // namespace platform
