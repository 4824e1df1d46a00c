// XCB rather than Xlib: errors on this private connection come back as values instead of
// going through Xlib's process-wide error handler, which the toolkit owns. So these calls
// are safe from any thread.
#include "platform/desktop.hpp"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "app/log.hpp"
#include "app/text.hpp"
#include "platform/linux/xcb_reply.hpp"

namespace platform {

namespace {

using xcb::Reply;
using xcb::reply;

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    auto answer = reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first 32-bit value of a property; none when the property is missing.
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto answer = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
    if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) return std::nullopt;
    return *static_cast<std::uint32_t*>(xcb_get_property_value(answer.get()));
}

// A text property (Latin-1 or UTF-8 as the program wrote it); none when it is missing.
std::optional<std::string> text_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto answer = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!answer || answer->format != 8 || answer->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(answer.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(answer.get())));
}

class Connection {
public:
    // Opens the display on first use and again after the server went away.
    xcb_connection_t* get() {
        if (connection_ && xcb_connection_has_error(connection_)) close();
        if (!connection_) {
            int screen_number = 0;
            connection_ = xcb_connect(nullptr, &screen_number);
            if (xcb_connection_has_error(connection_)) {
                close();
                return nullptr;
            }
            auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
            for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
            root_ = it.data->root;
            // A request of a missing extension would close the connection without an error
            // for the request, so it is asked for once here and never sent without it.
            const auto* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
            xtest_ = xtest && xtest->present;
            if (!xtest_)
                app::log::warn("wortfang::clipboard",
                               "[EINFUEGEN] X-Server ohne XTEST-Erweiterung: Strg+V kann nicht getippt werden");
        }
        return connection_;
    }
    xcb_window_t root() const { return root_; }
    bool can_type() const { return xtest_; }
    std::mutex& mutex() { return mutex_; }

    xcb_atom_t atom(std::string_view name) { return intern(connection_, name); }
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        return platform::cardinal(connection_, window, property, type);
    }
    std::optional<std::string> text(xcb_window_t window, xcb_atom_t property) {
        return text_property(connection_, window, property);
    }

    // The key that carries one of the keysyms, the first keysym before the others. Looked up
    // on every use, so a keyboard layout switched in between is followed; the first group's
    // keys come before the second's, whichever layout the keysym is on.
    std::optional<xcb_keycode_t> keycode(std::initializer_list<xcb_keysym_t> wanted) {
        const auto* setup = xcb_get_setup(connection_);
        const auto first = setup->min_keycode;
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
        auto answer = reply(xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr));
        if (!answer) return std::nullopt;
        const auto* syms = xcb_get_keyboard_mapping_keysyms(answer.get());
        const int per_code = answer->keysyms_per_keycode;
        for (xcb_keysym_t keysym : wanted) {
            for (int column = 0; column < per_code; ++column) {
                for (int code = 0; code < count; ++code) {
                    if (syms[code * per_code + column] == keysym) return static_cast<xcb_keycode_t>(first + code);
                }
            }
        }
        return std::nullopt;
    }

private:
    void close() {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool xtest_ = false;
};

Connection& display() {
    static Connection connection;
    return connection;
}

bool exists(xcb_connection_t* c, xcb_window_t window) {
    return reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) != nullptr;
}

// Whether a window's WM_CLIENT_MACHINE names this computer, with or without its domain.
bool is_this_machine(std::string machine) {
    char own[HOST_NAME_MAX + 1] = {};
    if (::gethostname(own, sizeof own - 1) != 0) return false;
    machine = app::text::lower(machine.substr(0, machine.find('\0')));
    std::string host = app::text::lower(own);
    if (machine.empty()) return false;
    if (machine == host) return true;
    auto short_name = [](const std::string& name) { return name.substr(0, name.find('.')); };
    const bool one_is_short = machine.find('.') == std::string::npos || host.find('.') == std::string::npos;
    return one_is_short && short_name(machine) == short_name(host);
}

// The executable behind a process of this machine. A program whose file was replaced since it
// started (a package update) reads as "... (deleted)"; its name is still the program's.
std::optional<std::string> executable_of(std::uint32_t pid) {
    char path[PATH_MAX];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0) return std::nullopt;
    std::string result(path, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (result.ends_with(kDeleted)) result.resize(result.size() - kDeleted.size());
    return result;
}

// Follows the window manager's active window, on a connection of its own, until `accept`
// takes it, at most `limit_ms`; the whole time passes when it never does. The accepted
// window, or none. Without a window manager nobody announces the active window.
template <class Accept>
std::optional<xcb_window_t> follow_active(int limit_ms, Accept accept) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, &screen_number),
                                                                   &xcb_disconnect);
    std::optional<xcb_window_t> taken;
    if (!xcb_connection_has_error(c.get())) {
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        const xcb_window_t root = it.data->root;
        const auto active = intern(c.get(), "_NET_ACTIVE_WINDOW");
        auto look = [&] {
            const auto window = cardinal(c.get(), root, active, XCB_ATOM_WINDOW).value_or(0);
            if (accept(window)) taken = window;
        };
        if (cardinal(c.get(), root, intern(c.get(), "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW)) {
            // Asked for before the first look, so no change after it goes unnoticed.
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c.get(), root, XCB_CW_EVENT_MASK, &mask);
            look();
            while (!taken && !xcb_connection_has_error(c.get())) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) break;
                pollfd fd{xcb_get_file_descriptor(c.get()), POLLIN, 0};
                ::poll(&fd, 1, static_cast<int>(left.count()));
                bool changed = false;
                while (auto* event = xcb_poll_for_event(c.get())) {
                    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                        reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == active)
                        changed = true;
                    std::free(event);
                }
                if (changed) look();
            }
        }
    }
    c.reset();
    if (!taken) std::this_thread::sleep_until(deadline);
    return taken;
}

}  // namespace

WindowHandle foreground_window() {
    auto& d = display();
    std::lock_guard lock(d.mutex());
    if (!d.get()) return 0;
    return d.cardinal(d.root(), d.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0);
}

bool activate_window(WindowHandle handle) {
    auto& d = display();
    std::lock_guard lock(d.mutex());
    auto* c = d.get();
    const auto window = static_cast<xcb_window_t>(handle);
    if (!c || window == 0 || !exists(c, window)) return false;
    xcb_map_window(c, window);
    // Asked for as a pager would ask (source 2), so focus-stealing prevention lets it through.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = d.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, d.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Without a window manager nobody answers that message; then the focus is set directly.
    if (!d.cardinal(d.root(), d.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW)) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    return true;
}

namespace {
std::atomic<bool> following{true};
}  // namespace

void follow_desktop(bool on) { following = on; }
bool follows_desktop() { return following; }

bool wait_until_active(WindowHandle handle, int limit_ms) {
    const auto window = following ? static_cast<xcb_window_t>(handle) : xcb_window_t{0};
    return follow_active(limit_ms, [&](xcb_window_t active) { return window != 0 && active == window; }).has_value();
}

WindowHandle wait_for_active(const std::function<bool(WindowHandle)>& accept, int limit_ms) {
    const bool look = following;
    if (auto taken = follow_active(limit_ms, [&](xcb_window_t active) { return look && accept(active); }))
        return *taken;
    return foreground_window();
}

WindowProgram window_program(WindowHandle handle) {
    WindowProgram program;
    std::optional<std::uint32_t> pid;
    std::optional<std::string> machine;
    {
        auto& d = display();
        std::lock_guard lock(d.mutex());
        if (!d.get() || handle == 0) return program;
        const auto window = static_cast<xcb_window_t>(handle);
        pid = d.cardinal(window, d.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        machine = d.text(window, XCB_ATOM_WM_CLIENT_MACHINE);
        // Instance and class name, each ended by a NUL.
        if (auto names = d.text(window, XCB_ATOM_WM_CLASS)) {
            std::string_view rest = *names;
            while (!rest.empty()) {
                const auto end = rest.find('\0');
                if (end != 0) program.class_names.emplace_back(rest.substr(0, end));
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
        }
    }
    // The process id is the program's own idea of itself: it names a process here only when
    // the program says it runs on this machine.
    if (pid && *pid != 0 && machine && is_this_machine(*machine)) program.path = executable_of(*pid);
    return program;
}

bool send_key(Key key, bool pressed) {
    auto& d = display();
    std::lock_guard lock(d.mutex());
    auto* c = d.get();
    if (!c || !d.can_type()) return false;
    const auto code = key == Key::Control ? d.keycode({0xffe3 /* Control_L */, 0xffe4 /* Control_R */})
                                          : d.keycode({0x0076 /* v */, 0x0056 /* V */});
    if (!code) return false;
    auto cookie = xcb_test_fake_input_checked(c, pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME,
                                              XCB_NONE, 0, 0, 0);
    auto error = reply(xcb_request_check(c, cookie));
    return error == nullptr && !xcb_connection_has_error(c);
}

// XTEST's keys are taken in order: the server has each one before the next is sent. Otherwise
// a typist's pauses.
int key_pause_ms() { return following ? 0 : 50; }

}  // namespace platform
