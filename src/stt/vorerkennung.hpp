#pragma once

// Recognition ahead of the stop. While a recording runs, every pause after speech makes the
// audio so far worth recognising: if nothing is said after it, the recognition at the stop
// finds its text ready. A long dictation is cut into segments at its pauses, recognised while
// the user goes on, so only the rest after the last cut is left at the stop. The recording's
// file is read as it grows; the guard's counters tell speech from silence, so the capture path
// does no extra work.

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
#include <vector>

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

// What the recognition at the stop takes over: the whole text, or the segments recognised
// during the recording and where the rest begins (16 kHz samples) that is left to recognise,
// with the segments' text as its prompt.
struct Uebernahme {
    std::optional<std::string> text;
    std::size_t rest_from = 0;
    std::vector<std::string> segments;
};

// The texts joined with one space; empty ones are left out.
std::string joined(const std::vector<std::string>& texts);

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

    // For the recognition at the stop, when what was recognised used `weise`: the text when
    // nothing was said after the last run, else the finished segments and the rest to recognise.
    // A run still going is waited for. Empty: recognise the recording as usual. A run made
    // useless by the answer is aborted.
    std::optional<Uebernahme> text_for(const Erkennungsweise& weise, const std::atomic<bool>& cancel);

    // Runs ahead that ended with a text, and runs aborted because they became useless.
    std::uint32_t runs_finished() const;
    std::uint32_t runs_aborted() const;
    std::size_t segments() const;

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
