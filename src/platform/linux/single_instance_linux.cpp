#include "platform/single_instance.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace {

// A folder only this user can change: a lock file in it cannot be made or held by anyone else.
// `privat`: nobody else may even enter, as the runtime folder must be.
bool eigener_ordner(const std::string& pfad, bool privat) {
    struct stat info {};
    if (pfad.empty() || pfad.front() != '/' || ::stat(pfad.c_str(), &info) != 0) return false;
    const mode_t fremd = privat ? (S_IRWXG | S_IRWXO) : (S_IWGRP | S_IWOTH);
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & fremd) == 0;
}

std::string umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? wert : "";
}

// "Global\\Name" and the like, as a file name.
std::string dateiname(std::string_view name) {
    std::string ergebnis;
    for (char c : name) ergebnis += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    return ergebnis + ".lock";
}

}  // namespace

std::optional<std::filesystem::path> instance_lock_file(std::string_view name) {
    if (const auto laufzeit = umgebung("XDG_RUNTIME_DIR"); eigener_ordner(laufzeit, true))
        return std::filesystem::path(laufzeit) / dateiname(name);
    // Sessions without a runtime folder (su, some remote logins): the user's cache folder,
    // which only they can write.
    auto cache = umgebung("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') {
        const auto home = umgebung("HOME");
        if (home.empty()) return std::nullopt;
        cache = home + "/.cache";
    }
    ::mkdir(cache.c_str(), 0700);
    if (eigener_ordner(cache, false)) return std::filesystem::path(cache) / dateiname(name);
    return std::nullopt;
}

// A lock on a file in the user's own folder: another user has folders of their own and cannot
// open ours, so nobody can hold the lock for someone else. The kernel lets go of it when the
// process ends, however it ends, so no stale lock outlives a crash.
InstanceLock claim_instance_lock(std::string_view name) {
    const auto datei = instance_lock_file(name);
    if (!datei) return InstanceLock::Failed;
    const int fd = ::open(datei->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceLock::Failed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return InstanceLock::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::First;  // held open until the end
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceLock::AlreadyRunning : InstanceLock::Failed;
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
