/*
 * Passes events to the attached target's windows, then to the observers. Target and observer list
 * are copied under the mutex and called after its release, so a callback may use the bus again
 * without deadlock.
 */
#include "app/event_bus.hpp"

#include <exception>

namespace app {

void EventBus::attach(EventTarget* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void EventBus::observe(Observer observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

// True means delivery was tried, even if deliver threw. Without the window, observers hear nothing
// either.
bool EventBus::emit_to(std::string_view label, std::string_view event, const json& payload) {
    EventTarget* target;
    {
        std::lock_guard lock(mutex_);
        target = target_;
    }
    if (!target || !target->has_window(label)) return false;
    try {
        target->deliver(label, event, payload);
    } catch (...) {
        // A failed delivery is not the sender's problem; events are never retried.
    }
    notify(label, event, payload);
    return true;
}

// Unlike emit_to, this reaches the observers even when no target is attached, as in a run without
// windows.
void EventBus::emit_all(std::string_view event, const json& payload) {
    EventTarget* target;
    {
        std::lock_guard lock(mutex_);
        target = target_;
    }
    if (target) {
        try {
            target->deliver(std::nullopt, event, payload);
        } catch (...) {
        }
    }
    notify(std::nullopt, event, payload);
}

void EventBus::notify(std::optional<std::string_view> to, std::string_view event, const json& payload) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mutex_);
        observers = observers_;
    }
    for (auto& observer : observers) {
        try {
            observer(to, event, payload);
        } catch (...) {
        }
    }
}

}  // namespace app
