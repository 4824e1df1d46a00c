#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

using json = nlohmann::ordered_json;

// Whatever shows windows: it knows which labels exist and hands events to their pages.
class EventTarget {
public:
    virtual ~EventTarget() = default;
    virtual bool has_window(std::string_view label) const = 0;
    // `label` empty: every window. May be called from any thread.
    virtual void deliver(std::optional<std::string_view> label, std::string_view event,
                         const json& payload) = 0;
};

class EventBus {
public:
    // `to` is the window label, or nullopt for "all windows".
    using Observer = std::function<void(std::optional<std::string_view> to, std::string_view event,
                                        const json& payload)>;

    void attach(EventTarget* target);
    void observe(Observer observer);

    // Sends to one window; returns false (and sends nothing) when that window does not exist.
    bool emit_to(std::string_view label, std::string_view event, const json& payload = nullptr);
    void emit_all(std::string_view event, const json& payload = nullptr);

private:
    void notify(std::optional<std::string_view> to, std::string_view event, const json& payload);

    std::mutex mutex_;
    EventTarget* target_ = nullptr;
    std::vector<Observer> observers_;
};

}  // namespace app
