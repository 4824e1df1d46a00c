#pragma once

// Fresh whisper states for one model, each made ahead on a quiet thread. Whisper seeds its
// sampling once per state, so a run in a state used before would depend on the runs before it,
// and a text recognised ahead could differ from the one recognised at the stop. Making the state
// ahead keeps most of its cost out of the wait for the text.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct whisper_context;
struct whisper_state;

namespace stt::whisper {
struct Api;
}

namespace stt {

class StateSupply {
public:
    using State = std::unique_ptr<whisper_state, void (*)(whisper_state*)>;

    StateSupply(const whisper::Api& api, whisper_context* context);
    // Waits for a state being made; frees the one that is ready. Before the context goes.
    ~StateSupply();
    StateSupply(const StateSupply&) = delete;
    StateSupply& operator=(const StateSupply&) = delete;

    // The state made ahead (waiting for it if it is being made), else one made now; either way
    // the next one is made in the background. Empty when whisper could not make one.
    State take();

private:
    void work();

    const whisper::Api& api_;
    whisper_context* context_;
    std::mutex mutex_;
    std::condition_variable changed_;
    whisper_state* ready_ = nullptr;
    bool making_;  // the first one from the start
    bool stopping_ = false;
    std::thread worker_;  // last: it starts once everything it uses is there
};

}  // namespace stt
