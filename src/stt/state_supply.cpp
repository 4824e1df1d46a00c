/*
 * Keeps one whisper state in stock: the worker fills ready_, take() empties it and sets making_ to
 * order the next. mutex_ guards these and stopping_; changed_ wakes both sides.
 */
#include "stt/state_supply.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "stt/whisper_api.hpp"

namespace stt {

StateSupply::StateSupply(const whisper::Api& api, whisper_context* context)
    : api_(api), context_(context), making_(true), worker_([this] { work(); }) {}

StateSupply::~StateSupply() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    // Only after the join: a state finished during the stop still lands in ready_.
    if (ready_) api_.free_state(ready_);
}

StateSupply::State StateSupply::take() {
    whisper_state* state = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_ || !making_; });
        state = std::exchange(ready_, nullptr);
        making_ = true;
    }
    changed_.notify_all();
    // Null means the background attempt failed: the caller tries once itself, outside the lock,
    // while the worker makes the next.
    if (!state) state = api_.init_state(context_);
    return State(state, api_.free_state);
}

void StateSupply::work() {
    // Below the capture and the pages, like the recognition ahead.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || (making_ && !ready_); });
        if (stopping_) return;
        // Unlocked, so the destructor can set stopping_ while a state is being made.
        lock.unlock();
        whisper_state* made = api_.init_state(context_);
        lock.lock();
        ready_ = made;
        making_ = false;
        changed_.notify_all();  // a failure is not tried again until the next take asks
    }
}

}  // namespace stt
