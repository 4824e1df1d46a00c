// The clipboard's owner while a paste happens: an X connection and a thread of its own, so
// that every request is seen with the window that asked and answered at once, whatever the
// toolkit's main loop is doing. The user's text put back after a paste goes on to a clipboard
// manager when one runs; without one it is served here until another program copies.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/log.hpp"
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
// A requestor that takes no piece of a text in pieces for this long is given up: a dead or
// forged one would otherwise keep a copy of the text here for good.
constexpr auto kTransferIdle = std::chrono::seconds(5);
// Texts in pieces under way at once; one more ends the oldest, so no X client can make this
// process hold copies without end.
constexpr std::size_t kMostTransfers = 8;
// How long a clipboard manager that said it saved the user's text has to take the clipboard
// over; otherwise it is taken back, so the text is never lost.
constexpr auto kTakeOverTime = std::chrono::seconds(2);

constexpr const char* kLog = "wortfang::clipboard";

std::string window_name(xcb_window_t window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", window);
    return text;
}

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
        text_ = std::make_shared<const std::string>(text);
        target_ = target;
        handing_.reset();
        take_back_at_.reset();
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
        wake();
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
        text_ = std::make_shared<const std::string>(text);
        target_ = 0;
        ++offer_;  // what the target still reads of the old text no longer counts
        hand_over_ = offer_;
        wake();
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
        std::shared_ptr<const std::string> data;
        std::size_t offset;
        bool from_target;
        std::uint64_t offer;
        Clock::time_point last_piece;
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
        manager_ = atom("CLIPBOARD_MANAGER");
        save_targets_ = atom("SAVE_TARGETS");
        save_property_ = atom("_WORTFANG_SAVE_TARGETS");
        multiple_ = atom("MULTIPLE");
        atom_pair_ = atom("ATOM_PAIR");
        utf8_types_ = {utf8_, atom("TEXT"), atom("text/plain;charset=utf-8"), atom("text/plain")};
        // Other threads' requests may read events off the connection while this thread waits
        // in poll: they wake it through this pipe.
        if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
            xcb_disconnect(c_);
            c_ = nullptr;
            gone_ = true;
        }
    }

    void wake() { (void)!write(wake_[1], "x", 1); }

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
        while (!xcb_connection_has_error(c_)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                handle(*event);
                std::free(event);
            }
            const int timeout = due_work();
            xcb_flush(c_);
            // Replies fetched meanwhile may have queued events that poll would not see.
            if (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
                handle(*event);
                std::free(event);
                continue;
            }
            pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            ::poll(fds, 2, timeout);
            char drained[64];
            while (read(wake_[0], drained, sizeof drained) > 0) {
            }
        }
        std::lock_guard lock(mutex_);
        gone_ = true;
        owned_ = false;
        pending_ = false;
        changed_.notify_all();
    }

    void handle(const xcb_generic_event_t& event) {
        switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: on_property(reinterpret_cast<const xcb_property_notify_event_t&>(event)); break;
        case XCB_SELECTION_REQUEST: serve(reinterpret_cast<const xcb_selection_request_event_t&>(event)); break;
        case XCB_SELECTION_NOTIFY: on_saved(reinterpret_cast<const xcb_selection_notify_event_t&>(event)); break;
        case XCB_SELECTION_CLEAR: {
            const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
            std::lock_guard lock(mutex_);
            // A clear older than the ownership belongs to an earlier one.
            if (clear.selection == clipboard_ && clear.time >= since_) {
                owned_ = false;
                // Nothing is served any more: the text goes, unless it is kept to take back.
                if (!take_back_at_) text_.reset();
                changed_.notify_all();
            }
            break;
        }
        default: break;
        }
    }

    // What is due without an event: handing the user's text on, taking it back, giving up on
    // requestors. Returns how long poll may sleep (-1: until an event).
    int due_work() {
        const auto now = Clock::now();
        std::optional<Clock::time_point> next;
        {
            std::lock_guard lock(mutex_);
            if (const auto offer = std::exchange(hand_over_, std::nullopt); offer && *offer == offer_ && owned_)
                hand_over(*offer);
            if (take_back_at_ && now >= *take_back_at_) take_back();
            if (take_back_at_) next = *take_back_at_;
        }
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            if (now - it->last_piece < kTransferIdle) {
                next = std::min(next.value_or(it->last_piece + kTransferIdle), it->last_piece + kTransferIdle);
                ++it;
                continue;
            }
            app::log::info(kLog, "[CLIPBOARD] Stueckweise Uebergabe an " + window_name(it->requestor) + " nach " +
                                     std::to_string(kTransferIdle.count()) + " s ohne Abruf abgebrochen");
            it = forget(it);
        }
        if (!next) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        return static_cast<int>(std::max<std::int64_t>(left, 0)) + 1;
    }

    // Asks a clipboard manager, if one runs, to save the text put back (under the mutex).
    void hand_over(std::uint64_t offer) {
        auto manager = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, manager_), nullptr));
        if (!manager || manager->owner == XCB_NONE) {
            app::log::info(kLog, "[CLIPBOARD] keine Zwischenablage-Verwaltung, der zurueckgelegte Text bleibt bereit");
            return;
        }
        // Only the text formats: the rest are about the ownership itself.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, save_property_, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(utf8_types_.size()), utf8_types_.data());
        xcb_convert_selection(c_, window_, manager_, save_targets_, save_property_, since_);
        handing_ = offer;
    }

    // The manager's answer: once it has the text, the clipboard is left to it.
    void on_saved(const xcb_selection_notify_event_t& event) {
        if (event.selection != manager_ || event.target != save_targets_) return;
        xcb_delete_property(c_, window_, save_property_);
        std::lock_guard lock(mutex_);
        const bool current = handing_ && *handing_ == offer_;
        handing_.reset();
        if (!current) return;
        if (event.property == XCB_NONE) {
            app::log::info(kLog, "[CLIPBOARD] Zwischenablage-Verwaltung hat nicht gesichert, der Text bleibt hier bereit");
            return;
        }
        app::log::info(kLog, "[CLIPBOARD] zurueckgelegter Text an die Zwischenablage-Verwaltung uebergeben");
        // Most managers take the clipboard as they save; others wait until its owner lets go.
        if (!owned_) return;
        // The ownership's own time: a newer owner's clipboard stays untouched.
        xcb_set_selection_owner(c_, XCB_NONE, clipboard_, since_);
        owned_ = false;
        take_back_at_ = Clock::now() + kTakeOverTime;
        changed_.notify_all();
    }

    // The manager's time to take the clipboard is up (under the mutex): with nobody owning it,
    // the text is served here again; otherwise it is let go.
    void take_back() {
        take_back_at_.reset();
        auto owner = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
        if (owner && owner->owner == XCB_NONE && text_) {
            app::log::warn(kLog, "[CLIPBOARD] Zwischenablage-Verwaltung hat nicht uebernommen, der Text bleibt hier bereit");
            pending_ = true;
            xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, time_atom_, XCB_ATOM_INTEGER, 32, 0, nullptr);
            return;
        }
        text_.reset();
    }

    // Ends a transfer; the requestor's window is no longer watched once none is left for it.
    std::vector<Transfer>::iterator forget(std::vector<Transfer>::iterator it) {
        const xcb_window_t requestor = it->requestor;
        it = transfers_.erase(it);
        if (std::ranges::none_of(transfers_, [&](const Transfer& t) { return t.requestor == requestor; })) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &none);
        }
        return it;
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
            const auto length = std::min(kPiece, it->data->size() - it->offset);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                static_cast<std::uint32_t>(length), it->data->data() + it->offset);
            it->offset += length;
            it->last_piece = Clock::now();
            const bool done = length == 0;
            std::lock_guard lock(mutex_);
            if (it->from_target && it->offer == offer_) {
                last_ask_ = Clock::now();
                if (done) received_ = true;
                changed_.notify_all();
            }
            if (done) forget(it);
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

    enum class Converted { No, Other, Text, InPieces };

    // Writes what `target` asks for into the requestor's property: the formats, the time of
    // the ownership, or the text (in pieces when large).
    Converted convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                      const std::shared_ptr<const std::string>& text, xcb_timestamp_t since, bool from_target,
                      std::uint64_t offer) {
        if (target == targets_) {
            std::vector<xcb_atom_t> list{targets_, timestamp_, multiple_, XCB_ATOM_STRING};
            list.insert(list.end(), utf8_types_.begin(), utf8_types_.end());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(list.size()), list.data());
            return Converted::Other;
        }
        if (target == timestamp_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &since);
            return Converted::Other;
        }
        if (target != XCB_ATOM_STRING && std::ranges::find(utf8_types_, target) == utf8_types_.end())
            return Converted::No;
        const xcb_atom_t type = target == XCB_ATOM_STRING ? xcb_atom_t{XCB_ATOM_STRING} : utf8_;
        // Shared, not copied, by every requestor of the text.
        auto data = target == XCB_ATOM_STRING ? std::make_shared<const std::string>(latin1(*text)) : text;
        if (data->size() <= kPiece) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                                static_cast<std::uint32_t>(data->size()), data->data());
            return Converted::Text;
        }
        // In pieces: each one once the requestor has deleted the one before.
        std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        if (transfers_.size() >= kMostTransfers) {
            app::log::info(kLog, "[CLIPBOARD] Zu viele stueckweise Uebergaben, die aelteste an " +
                                     window_name(transfers_.front().requestor) + " wird abgebrochen");
            forget(transfers_.begin());
        }
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &mask);
        const auto size = static_cast<std::uint32_t>(data->size());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
        transfers_.push_back({requestor, property, type, std::move(data), 0, from_target, offer, Clock::now()});
        return Converted::InPieces;
    }

    // Several targets at once, as clipboard managers save a clipboard: the requestor's property
    // lists pairs of target and property; a pair that cannot be converted gets None as target.
    Converted convert_multiple(const xcb_selection_request_event_t& request,
                               const std::shared_ptr<const std::string>& text, xcb_timestamp_t since,
                               bool from_target, std::uint64_t offer) {
        if (request.property == XCB_NONE) return Converted::No;
        auto list = reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, request.requestor, request.property, atom_pair_, 0, 1024), nullptr));
        if (!list || list->type != atom_pair_ || list->format != 32) return Converted::No;
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
        std::vector<xcb_atom_t> pairs(values, values + xcb_get_property_value_length(list.get()) / 4);
        pairs.resize(pairs.size() / 2 * 2);
        if (pairs.empty()) return Converted::No;
        Converted result = Converted::Other;
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            const auto one = pairs[i] == multiple_ || pairs[i + 1] == XCB_NONE
                                 ? Converted::No
                                 : convert(request.requestor, pairs[i], pairs[i + 1], text, since, from_target, offer);
            if (one == Converted::No) pairs[i] = XCB_NONE;
            if (one == Converted::Text || (one == Converted::InPieces && result != Converted::Text)) result = one;
        }
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, atom_pair_, 32,
                            static_cast<std::uint32_t>(pairs.size()), pairs.data());
        return result;
    }

    void serve(const xcb_selection_request_event_t& request) {
        std::shared_ptr<const std::string> text;
        xcb_window_t target = 0;
        std::uint64_t offer = 0;
        xcb_timestamp_t since = 0;
        {
            std::lock_guard lock(mutex_);
            const bool current = request.time == XCB_CURRENT_TIME || request.time >= since_;
            if (!owned_ || !text_ || request.selection != clipboard_ || !current) {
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
        const auto converted = request.target == multiple_
                                   ? convert_multiple(request, text, since, from_target, offer)
                                   : convert(request.requestor, request.target, property, text, since, from_target, offer);
        notify(request, converted == Converted::No ? xcb_atom_t{XCB_NONE} : property);
        if (converted == Converted::No || !from_target) return;
        std::lock_guard lock(mutex_);
        if (offer != offer_) return;
        last_ask_ = Clock::now();
        if (converted == Converted::Text) received_ = true;
        changed_.notify_all();
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0, window_ = 0;
    std::uint32_t client_mask_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, timestamp_ = 0, incr_ = 0, utf8_ = 0, time_atom_ = 0;
    xcb_atom_t manager_ = 0, save_targets_ = 0, save_property_ = 0, multiple_ = 0, atom_pair_ = 0;
    int wake_[2] = {-1, -1};
    std::vector<xcb_atom_t> utf8_types_;
    std::vector<Transfer> transfers_;  // the thread's own

    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
    std::shared_ptr<const std::string> text_;  // none once nothing is served
    xcb_window_t target_ = 0;
    std::uint64_t offer_ = 0;
    bool pending_ = false, owned_ = false, received_ = false, ended_ = false;
    xcb_timestamp_t since_ = 0;
    Clock::time_point last_ask_;
    std::optional<Clock::time_point> keys_at_;  // the first wait of the current offer
    std::optional<std::uint64_t> hand_over_;    // a put-back text to hand to a clipboard manager
    std::optional<std::uint64_t> handing_;      // the offer whose text a manager is saving
    std::optional<Clock::time_point> take_back_at_;  // the manager's time to take the clipboard over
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
