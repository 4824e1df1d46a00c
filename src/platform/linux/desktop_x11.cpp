// XCB rather than Xlib: errors on this private connection come back as values instead of
// going through Xlib's process-wide error handler, which the toolkit owns. So these calls
// are safe from any thread.
#include "platform/desktop.hpp"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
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
        }
        return connection_;
    }
    xcb_window_t root() const { return root_; }
    std::mutex& mutex() { return mutex_; }

    xcb_atom_t atom(std::string_view name) {
        auto answer = reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The first 32-bit value of a property; none when the property is missing.
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        auto answer = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1), nullptr));
        if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) return std::nullopt;
        return *static_cast<std::uint32_t*>(xcb_get_property_value(answer.get()));
    }

    // Looked up on every use, so a keyboard layout switched in between is followed.
    std::optional<xcb_keycode_t> keycode(xcb_keysym_t wanted) {
        const auto* setup = xcb_get_setup(connection_);
        const auto first = setup->min_keycode;
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
        auto answer = reply(xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr));
        if (!answer) return std::nullopt;
        const auto* syms = xcb_get_keyboard_mapping_keysyms(answer.get());
        const int per_code = answer->keysyms_per_keycode;
        for (int code = 0; code < count; ++code) {
            for (int level = 0; level < per_code; ++level) {
                if (syms[code * per_code + level] == wanted) return static_cast<xcb_keycode_t>(first + code);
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
};

Connection& display() {
    static Connection connection;
    return connection;
}

bool exists(xcb_connection_t* c, xcb_window_t window) {
    return reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) != nullptr;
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

std::optional<std::string> window_program_path(WindowHandle handle) {
    std::optional<std::uint32_t> pid;
    {
        auto& d = display();
        std::lock_guard lock(d.mutex());
        if (!d.get() || handle == 0) return std::nullopt;
        pid = d.cardinal(static_cast<xcb_window_t>(handle), d.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    }
    if (!pid || *pid == 0) return std::nullopt;
    char path[PATH_MAX];
    const auto link = "/proc/" + std::to_string(*pid) + "/exe";
    const auto length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0) return std::nullopt;
    return std::string(path, static_cast<std::size_t>(length));
}

bool send_key(Key key, bool pressed) {
    auto& d = display();
    std::lock_guard lock(d.mutex());
    auto* c = d.get();
    if (!c) return false;
    const auto code = d.keycode(key == Key::Control ? 0xffe3 /* Control_L */ : 0x0076 /* v */);
    if (!code) return false;
    auto cookie = xcb_test_fake_input_checked(c, pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME,
                                              XCB_NONE, 0, 0, 0);
    auto error = reply(xcb_request_check(c, cookie));
    return error == nullptr;
}

}  // namespace platform
