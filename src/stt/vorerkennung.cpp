#include "stt/vorerkennung.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/log.hpp"
#include "stt/audio_prep.hpp"
#include "stt/recognizer.hpp"

namespace stt {

namespace {

constexpr const char* kTarget = "wortfang::stt";
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often the worker looks at the counters; a pause is noticed this much later at most.
constexpr auto kPoll = 25ms;

std::string seconds_text(std::size_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(samples) / kTargetRate);
    return text;
}

}  // namespace

struct Vorerkennung::Inner {
    std::filesystem::path recording;
    std::shared_ptr<audio::GuardCounters> counters;
    Resolve resolve;
    std::shared_ptr<ModelSlot> model;

    std::mutex mutex;
    std::condition_variable changed;
    bool aborted = false;
    bool running = false;
    std::uint64_t run_speech = audio::kNoSpeech;  // end of the last speech the run includes
    std::uint64_t tried = audio::kNoSpeech;       // the pause last recognised, with or without success
    std::optional<Erkennungsweise> weise;
    struct Done {
        std::uint64_t speech;
        Erkennungsweise weise;
        std::string text;
    };
    std::optional<Done> done;

    // Read by whisper's abort callback, so without the mutex.
    std::atomic<bool> abort_flag{false};
    std::atomic<bool> ended{false};
    std::atomic<std::uint64_t> final_speech{audio::kNoSpeech};
    std::atomic<std::uint32_t> finished{0};
    std::atomic<std::uint32_t> useless{0};

    std::uint64_t speech_now() const { return ended ? final_speech.load() : counters->last_speech.load(); }
    // New speech after the pause, or a cancel: the run's text could never be handed out.
    bool run_useless(std::uint64_t speech) const { return abort_flag || speech_now() != speech; }

    void abort_locked() {
        aborted = true;
        abort_flag = true;
        done.reset();
        changed.notify_all();
    }

    app::Result<std::string> run(std::uint64_t speech) {
        if (!weise) {
            auto resolved = resolve();
            if (!resolved) return app::fail(resolved.error());
            std::lock_guard lock(mutex);
            weise = *resolved;
        }
        auto loaded = get_or_load(*model, weise->model_path);
        if (!loaded) return app::fail(loaded.error());
        if (run_useless(speech)) return app::fail("ABORTED");
        // The file holds everything but the writer's last few milliseconds: all of the speech.
        auto samples = load_wav_16k_mono(recording);
        if (!samples) return app::fail(samples.error());
        if (weise->trim_silence) trim_trailing_silence(*samples);
        RunOptions options;
        options.language = weise->language;
        options.initial_prompt = weise->initial_prompt;
        options.threads = weise->threads;
        options.stop_when = [this, speech] { return run_useless(speech); };
        app::log::info(kTarget, "[STT] Vorab-Erkennung: " + seconds_text(samples->size()) + " s Audio");
        const auto started = Clock::now();
        auto text = run_whisper(*loaded->model, *samples, options);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        if (text)
            app::log::info(kTarget, "[STT] Vorab erkannt: " + seconds_text(samples->size()) + " s Audio in " +
                                        std::to_string(ms) + " ms");
        else
            app::log::info(kTarget, "[STT] Vorab-Erkennung beendet: " + text.error());
        return text;
    }
};

Vorerkennung::Vorerkennung(std::filesystem::path recording, std::shared_ptr<audio::GuardCounters> counters,
                           Resolve resolve, std::shared_ptr<ModelSlot> model)
    : recording_(recording), inner_(std::make_shared<Inner>()) {
    inner_->recording = std::move(recording);
    inner_->counters = std::move(counters);
    inner_->resolve = std::move(resolve);
    inner_->model = std::move(model);
    thread_ = std::thread(work, inner_);
}

Vorerkennung::~Vorerkennung() {
    abort();
    if (thread_.joinable()) thread_.join();
}

void Vorerkennung::work(std::shared_ptr<Inner> in) {
    // Below the capture and the pages: a run in the background must not make either wait.
    // Threads whisper starts from here inherit this.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    for (;;) {
        std::uint64_t speech;
        {
            std::unique_lock lock(in->mutex);
            in->changed.wait_for(lock, kPoll, [&] { return in->aborted || in->ended; });
            if (in->aborted || in->ended) return;
            speech = in->counters->last_speech.load();
            const std::uint64_t total = in->counters->samples_total.load();
            const auto pause = static_cast<std::uint64_t>(kPauseSeconds *
                                                          static_cast<double>(in->counters->samples_per_second.load()));
            if (speech == audio::kNoSpeech || speech == in->tried || total < speech || total - speech < pause) continue;
            in->running = true;
            in->run_speech = in->tried = speech;
        }
        auto text = in->run(speech);
        std::lock_guard lock(in->mutex);
        in->running = false;
        if (in->run_useless(speech)) {
            ++in->useless;
        } else if (text) {
            in->done = Inner::Done{speech, *in->weise, std::move(*text)};
            ++in->finished;
        }
        in->changed.notify_all();
    }
}

void Vorerkennung::recording_ended() {
    std::lock_guard lock(inner_->mutex);
    inner_->final_speech = inner_->counters->last_speech.load();
    inner_->ended = true;
    inner_->changed.notify_all();
}

void Vorerkennung::abort() {
    std::lock_guard lock(inner_->mutex);
    inner_->abort_locked();
}

std::optional<std::string> Vorerkennung::text_for(const Erkennungsweise& weise, const std::atomic<bool>& cancel) {
    auto& in = *inner_;
    std::unique_lock lock(in.mutex);
    if (!in.ended || in.aborted) return std::nullopt;
    const std::uint64_t speech = in.final_speech.load();
    if (in.running) {
        if (in.run_speech != speech) return std::nullopt;  // aborts itself: speech came after its pause
        if (in.weise && *in.weise != weise) {
            in.abort_locked();
            return std::nullopt;
        }
        while (in.running && !cancel.load()) in.changed.wait_for(lock, kPoll);
        if (cancel.load()) {
            in.abort_locked();
            return std::nullopt;
        }
    }
    if (in.done && in.done->speech == speech && in.done->weise == weise) return in.done->text;
    return std::nullopt;
}

std::uint32_t Vorerkennung::runs_finished() const { return inner_->finished.load(); }
std::uint32_t Vorerkennung::runs_aborted() const { return inner_->useless.load(); }

}  // namespace stt
