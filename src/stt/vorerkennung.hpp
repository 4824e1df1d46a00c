#pragma once

// Recognition ahead of the stop. While a recording runs, every pause after speech makes the
// audio so far worth recognising: if nothing is said after it, the recognition at the stop
// finds its text ready. The recording's file is read as it grows; the guard's counters tell
// speech from silence, so the capture path does no extra work.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/result.hpp"
#include "audio/capture.hpp"

namespace stt {

struct ModelSlot;

// What one local recognition runs with. A text recognised ahead is handed out only to a
// recognition that would run with exactly this.
struct Erkennungsweise {
    std::string model_path;
    std::string language = "de";
    std::optional<std::string> initial_prompt;
    bool trim_silence = false;
    int threads = 1;
    bool operator==(const Erkennungsweise&) const = default;
};

// Silence after speech before the audio so far is recognised.
inline constexpr double kPauseSeconds = 0.6;

class Vorerkennung {
public:
    // Resolved on the worker, so starting a recording never lists the models folder.
    using Resolve = std::function<app::Result<Erkennungsweise>()>;

    Vorerkennung(std::filesystem::path recording, std::shared_ptr<audio::GuardCounters> counters, Resolve resolve,
                 std::shared_ptr<ModelSlot> model);
    ~Vorerkennung();  // aborts a run and waits for the worker
    Vorerkennung(const Vorerkennung&) = delete;
    Vorerkennung& operator=(const Vorerkennung&) = delete;

    const std::filesystem::path& recording() const { return recording_; }

    // The stream has stopped: no buffer arrives any more, so what was said is final. Call before
    // the counters are reset for another recording.
    void recording_ended();
    // Throws away what it has and recognises nothing more (a cancel).
    void abort();

    // For the recognition at the stop: the text when it was recognised with `weise` from audio
    // after which nothing was said; a run that is still valid is waited for. Empty: recognise
    // the recording as usual. A run made useless by the answer is aborted.
    std::optional<std::string> text_for(const Erkennungsweise& weise, const std::atomic<bool>& cancel);

    // Runs that ended with a text, and runs aborted because they became useless.
    std::uint32_t runs_finished() const;
    std::uint32_t runs_aborted() const;

private:
    struct Inner;
    static void work(std::shared_ptr<Inner> inner);

    std::filesystem::path recording_;
    std::shared_ptr<Inner> inner_;
    std::thread thread_;
};

// The newest recording's recognition ahead, shared by the recorder and the recogniser.
struct VorerkennungSlot {
    std::mutex mutex;
    std::shared_ptr<Vorerkennung> current;
};

}  // namespace stt
