// The clipboard's owner while a paste happens: an X connection and a thread of its own, so
// that every request is seen with the window that asked and answered at once, whatever the
// toolkit's main loop is doing. It keeps serving the last text until another program copies.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/linux/xcb_reply.hpp"

namespace platform::clipboard {

namespace {

using xcb::Reply;
using xcb::reply;

using Clock = std::chrono::steady_clock;

// A text larger than this goes in pieces of this size (well below the smallest request limit).
constexpr std::size_t kPiece = 64 * 1024;
// However busy the target keeps itself without finishing, the paste is given up this long
// after the keys.
constexpr auto kLongest = std::chrono::seconds(5);

// The text as ISO Latin-1, for requestors that ask for STRING; other characters become "?".
std::string latin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        if (length == 1) {
            out += byte < 0x80 ? static_cast<char>(byte) : '?';
        } else if (length == 2 && i + 1 < utf8.size()) {
            const unsigned code = ((byte & 0x1fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu);
            out += code < 0x100 ? static_cast<char>(code) : '?';
        } else {
            out += '?';
        }
        i += length;
    }
    return out;
}

class Owner {
public:
    // The one owner of this process; none without a display.
    static Owner* get() {
        static std::mutex mutex;
        static Owner* instance = nullptr;
        std::lock_guard lock(mutex);
        // An owner whose display went away is left behind (its thread has ended) and replaced.
        if (instance && instance->gone()) instance = nullptr;
        if (!instance) {
            // Never freed: its thread may still serve while the process ends.
            auto* neu = new Owner();
            if (neu->gone()) return nullptr;
            neu->start();
            instance = neu;
        }
        return instance;
    }

    // Takes the clipboard for the text: the number of this offer, none when the server did not
    // give it. An earlier offer's waits end.
    std::optional<std::uint64_t> offer(const std::string& text, xcb_window_t target) {
        std::unique_lock lock(mutex_);
        const auto offer = ++offer_;
        text_ = text;
        target_ = target;
        received_ = false;
        owned_ = false;
        pending_ = true;
        ended_ = false;
        keys_at_.reset();
        last_ask_ = Clock::now();
        changed_.notify_all();
        // The ownership needs a server time: a property change on the own window brings one.
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, time_atom_, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(c_);
        changed_.wait_for(lock, std::chrono::seconds(1), [&] { return !pending_ || gone_; });
        if (!owned_) return std::nullopt;
        return offer;
    }

    PasteOutcome wait(std::uint64_t offer, int idle_ms) {
        const auto idle = std::chrono::milliseconds(idle_ms);
        std::unique_lock lock(mutex_);
        const auto start = Clock::now();
        if (offer == offer_ && !keys_at_) keys_at_ = start;
        while (true) {
            if (offer != offer_ || ended_) return PasteOutcome::Superseded;
            if (received_) return PasteOutcome::Received;
            if (!owned_) return PasteOutcome::Replaced;
            const auto until = std::min(std::max(start, last_ask_) + idle, *keys_at_ + kLongest);
            if (Clock::now() >= until) return PasteOutcome::NotRead;
            changed_.wait_until(lock, until);
        }
    }

    bool put_back(std::uint64_t offer, const std::string& text) {
        std::lock_guard lock(mutex_);
        if (offer != offer_ || !owned_) return false;
        text_ = text;
        target_ = 0;
        ++offer_;  // what the target still reads of the old text no longer counts
        return true;
    }

    void end(std::uint64_t offer) {
        std::lock_guard lock(mutex_);
        if (offer != offer_) return;
        ended_ = true;
        changed_.notify_all();
    }

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string data;
        std::size_t offset;
        bool from_target;
        std::uint64_t offer;
    };

    Owner() {
        int screen_number = 0;
        c_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
            gone_ = true;
            return;
        }
        const auto* setup = xcb_get_setup(c_);
        client_mask_ = setup->resource_id_mask;
        auto it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
        window_ = xcb_generate_id(c_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        clipboard_ = atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        timestamp_ = atom("TIMESTAMP");
        incr_ = atom("INCR");
        utf8_ = atom("UTF8_STRING");
        time_atom_ = atom("_WORTFANG_TIMESTAMP");
        utf8_types_ = {utf8_, atom("TEXT"), atom("text/plain;charset=utf-8"), atom("text/plain")};
    }

    xcb_atom_t atom(std::string_view name) {
        auto answer = reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    bool gone() {
        std::lock_guard lock(mutex_);
        return gone_;
    }

    void start() { std::thread([this] { run(); }).detach(); }

    void run() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: on_property(*reinterpret_cast<xcb_property_notify_event_t*>(event)); break;
            case XCB_SELECTION_REQUEST: serve(*reinterpret_cast<xcb_selection_request_event_t*>(event)); break;
            case XCB_SELECTION_CLEAR: {
                const auto& clear = *reinterpret_cast<xcb_selection_clear_event_t*>(event);
                std::lock_guard lock(mutex_);
                // A clear older than the ownership belongs to an earlier one.
                if (clear.selection == clipboard_ && clear.time >= since_) {
                    owned_ = false;
                    changed_.notify_all();
                }
                break;
            }
            default: break;
            }
            std::free(event);
            xcb_flush(c_);
        }
        std::lock_guard lock(mutex_);
        gone_ = true;
        owned_ = false;
        pending_ = false;
        changed_.notify_all();
    }

    void on_property(const xcb_property_notify_event_t& event) {
        if (event.window == window_ && event.atom == time_atom_) {
            std::lock_guard lock(mutex_);
            if (!pending_) return;
            xcb_set_selection_owner(c_, window_, clipboard_, event.time);
            auto owner = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
            owned_ = owner && owner->owner == window_;
            since_ = event.time;
            pending_ = false;
            transfers_.clear();
            changed_.notify_all();
            return;
        }
        if (event.state != XCB_PROPERTY_DELETE) return;
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != event.window || it->property != event.atom) continue;
            // The requestor took the last piece: the next one, or an empty one at the end.
            const auto length = std::min(kPiece, it->data.size() - it->offset);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                static_cast<std::uint32_t>(length), it->data.data() + it->offset);
            it->offset += length;
            const bool done = length == 0;
            std::lock_guard lock(mutex_);
            if (it->from_target && it->offer == offer_) {
                last_ask_ = Clock::now();
                if (done) received_ = true;
                changed_.notify_all();
            }
            if (done) transfers_.erase(it);
            return;
        }
    }

    // Whether a request comes from the window the keys went to: a window of the same program
    // (toolkits ask through hidden windows of their own) or one inside that window.
    bool from_target(xcb_window_t requestor, xcb_window_t target) {
        // Keys to no window in particular: whoever asks is the target.
        if (target == 0 || target == root_) return true;
        if ((requestor & ~client_mask_) == (target & ~client_mask_)) return true;
        for (xcb_window_t w = requestor; w != 0 && w != root_;) {
            if (w == target) return true;
            auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
            if (!tree) return false;
            w = tree->parent;
        }
        return false;
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.property = property;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
    }

    void serve(const xcb_selection_request_event_t& request) {
        std::string text;
        xcb_window_t target = 0;
        std::uint64_t offer = 0;
        xcb_timestamp_t since = 0;
        {
            std::lock_guard lock(mutex_);
            const bool current = request.time == XCB_CURRENT_TIME || request.time >= since_;
            if (!owned_ || request.selection != clipboard_ || !current) {
                notify(request, XCB_NONE);
                return;
            }
            text = text_;
            target = target_;
            offer = offer_;
            since = since_;
        }
        // Requestors from before the property convention name none: the target stands in.
        const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
        const bool from_target = this->from_target(request.requestor, target);
        bool received = false;
        if (request.target == targets_) {
            std::vector<xcb_atom_t> list{targets_, timestamp_, XCB_ATOM_STRING};
            list.insert(list.end(), utf8_types_.begin(), utf8_types_.end());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(list.size()), list.data());
        } else if (request.target == timestamp_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &since);
        } else if (request.target == XCB_ATOM_STRING || std::ranges::find(utf8_types_, request.target) != utf8_types_.end()) {
            const xcb_atom_t type = request.target == XCB_ATOM_STRING ? xcb_atom_t{XCB_ATOM_STRING} : utf8_;
            std::string data = request.target == XCB_ATOM_STRING ? latin1(text) : std::move(text);
            if (data.size() > kPiece) {
                // In pieces: each one once the requestor has deleted the one before.
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &mask);
                const auto size = static_cast<std::uint32_t>(data.size());
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &size);
                std::erase_if(transfers_, [&](const Transfer& t) {
                    return t.requestor == request.requestor && t.property == property;
                });
                transfers_.push_back({request.requestor, property, type, std::move(data), 0, from_target, offer});
            } else {
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                    static_cast<std::uint32_t>(data.size()), data.data());
                received = true;
            }
        } else {
            notify(request, XCB_NONE);
            return;
        }
        notify(request, property);
        if (!from_target) return;
        std::lock_guard lock(mutex_);
        if (offer != offer_) return;
        last_ask_ = Clock::now();
        if (received) received_ = true;
        changed_.notify_all();
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0, window_ = 0;
    std::uint32_t client_mask_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, timestamp_ = 0, incr_ = 0, utf8_ = 0, time_atom_ = 0;
    std::vector<xcb_atom_t> utf8_types_;
    std::vector<Transfer> transfers_;  // the thread's own

    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
    std::string text_;
    xcb_window_t target_ = 0;
    std::uint64_t offer_ = 0;
    bool pending_ = false, owned_ = false, received_ = false, ended_ = false;
    xcb_timestamp_t since_ = 0;
    Clock::time_point last_ask_;
    std::optional<Clock::time_point> keys_at_;  // the first wait of the current offer
};

// One offer of the owner's: once a newer one is made, this one's calls change nothing.
class X11Watch : public PasteWatch {
public:
    X11Watch(Owner& owner, std::uint64_t offer) : owner_(owner), offer_(offer) {}
    PasteOutcome wait(int idle_ms) override { return owner_.wait(offer_, idle_ms); }
    bool put_back(const std::string& text) override { return owner_.put_back(offer_, text); }
    void end() override { owner_.end(offer_); }

private:
    Owner& owner_;
    const std::uint64_t offer_;
};

// Where the keys go when the window manager names no window.
xcb_window_t focus_window() {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(c.get())) return 0;
    auto focus = reply(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    // None and PointerRoot (1) name no window.
    return focus && focus->focus > 1 ? focus->focus : xcb_window_t{0};
}

}  // namespace

std::unique_ptr<PasteWatch> watch_paste(const std::string& text, WindowHandle target) {
    if (!follows_desktop()) return nullptr;
    auto* owner = Owner::get();
    if (!owner) return nullptr;
    const auto window = target != 0 ? static_cast<xcb_window_t>(target) : focus_window();
    const auto offer = owner->offer(text, window);
    if (!offer) return nullptr;
    return std::make_unique<X11Watch>(*owner, *offer);
}

}  // namespace platform::clipboard
