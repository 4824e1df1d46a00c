#include "stt/vorerkennung.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>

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
// A pause this long after the last cut ends a segment; nobody pausing, a segment ends at the
// quietest 100 ms before it grows longer than whisper's window.
constexpr double kSegmentSeconds = 10.0;
constexpr double kLongestSegmentSeconds = 30.0;
constexpr std::size_t kQuietWindow = kTargetRate / 10;

std::string seconds_text(std::size_t samples) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(samples) / kTargetRate,
                                      std::chars_format::fixed, 1);
    (void)error;
    return std::string(text, end);
}

// Start of the quietest 100 ms window in samples[from, to), stepping by half a window.
std::size_t quietest(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    std::size_t best = from;
    double best_energy = -1;
    for (std::size_t start = from; start + kQuietWindow <= to; start += kQuietWindow / 2) {
        double energy = 0;
        for (std::size_t i = start; i < start + kQuietWindow; ++i) energy += static_cast<double>(samples[i]) * samples[i];
        if (best_energy < 0 || energy < best_energy) {
            best_energy = energy;
            best = start;
        }
    }
    return best;
}

}  // namespace

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) {
        if (text.empty()) continue;
        if (!all.empty()) all += ' ';
        all += text;
    }
    return all;
}

struct Vorerkennung::Inner {
    std::filesystem::path recording;
    std::shared_ptr<audio::GuardCounters> counters;
    Resolve resolve;
    std::shared_ptr<ModelSlot> model;

    std::mutex mutex;
    std::condition_variable changed;
    bool aborted = false;
    bool running = false;
    std::uint64_t tried = audio::kNoSpeech;  // the pause last recognised, with or without success
    std::optional<Erkennungsweise> weise;
    std::vector<std::string> texts;  // of the finished segments, in order
    std::size_t cut = 0;             // where the open part begins, in 16 kHz samples
    struct Done {
        std::uint64_t speech;
        std::size_t segments;  // the finished segments it follows
        Erkennungsweise weise;
        std::string text;
    };
    std::optional<Done> done;

    // Read by whisper's abort callback, so without the mutex.
    std::atomic<bool> abort_flag{false};
    std::atomic<bool> ended{false};
    std::atomic<std::uint64_t> final_speech{audio::kNoSpeech};
    std::atomic<std::uint64_t> final_per_second{1};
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

    // One run over the open part: up to the end of the file when `ahead` (made useless by new
    // speech), else a segment up to the pause or, `forced`, up to the quietest 100 ms.
    void run(std::uint64_t speech, bool ahead, bool forced) {
        if (!weise) {
            auto resolved = resolve();
            if (!resolved) return;
            std::lock_guard lock(mutex);
            weise = *resolved;
        }
        auto loaded = get_or_load(*model, weise->model_path);
        if (!loaded) return;
        if (ahead ? run_useless(speech) : abort_flag.load()) return;
        std::size_t from;
        std::size_t segments;
        RunOptions options;
        {
            std::lock_guard lock(mutex);
            from = cut;
            segments = texts.size();
            options.initial_prompt = texts.empty() ? weise->initial_prompt : std::optional(joined(texts));
        }
        // The file holds everything but the writer's last few milliseconds: all of the speech.
        // Only the open part is read, so a pause late in a long recording costs no more than one
        // early in it.
        auto part = load_wav_16k_mono(recording, kBlockSamples, from);
        if (!part) return;
        if (forced) {
            const auto earliest = static_cast<std::size_t>(kSegmentSeconds * kTargetRate);
            const auto latest = static_cast<std::size_t>(kLongestSegmentSeconds * kTargetRate);
            if (latest > part->size()) return;
            part->resize(quietest(*part, earliest, latest) + kQuietWindow / 2);
        }
        if (part->empty()) return;
        const std::size_t to = from + part->size();
        if (ahead && weise->trim_silence) trim_trailing_silence(*part);
        options.language = weise->language;
        options.threads = weise->threads;
        if (ahead)
            options.stop_when = [this, speech] { return run_useless(speech); };
        else
            options.stop_when = [this] { return abort_flag.load(); };
        app::log::info(kTarget, std::string(ahead ? "[STT] Vorab-Erkennung: " : "[STT] Abschnitt-Erkennung: ") +
                                    seconds_text(part->size()) + " s Audio ab " + seconds_text(from) + " s");
        const auto started = Clock::now();
        auto text = run_whisper(*loaded->model, *part, options);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        if (!text)
            app::log::info(kTarget, std::string(ahead ? "[STT] Vorab-Erkennung beendet: " : "[STT] Abschnitt-Erkennung beendet: ") +
                                        text.error());
        else if (ahead)
            app::log::info(kTarget, "[STT] Vorab erkannt: " + seconds_text(part->size()) + " s Audio in " +
                                        std::to_string(ms) + " ms");

        std::lock_guard lock(mutex);
        if (ahead) {
            if (run_useless(speech)) {
                ++useless;
            } else if (text) {
                done = Done{speech, segments, *weise, std::move(*text)};
                ++finished;
            }
            return;
        }
        // A segment is final whatever comes after it; only a cancel throws it away. Silence
        // gives no text and is a segment all the same.
        if (abort_flag) {
            ++useless;
            return;
        }
        if (!text && text.error() != kKeinText) return;
        texts.push_back(text ? std::move(*text) : std::string());
        cut = to;
        app::log::info(kTarget, "[STT] Abschnitt " + std::to_string(texts.size()) + " erkannt: " + seconds_text(from) +
                                    " bis " + seconds_text(to) + " s in " + std::to_string(ms) + " ms");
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
        bool ahead = false;
        bool forced = false;
        {
            std::unique_lock lock(in->mutex);
            in->changed.wait_for(lock, kPoll, [&] { return in->aborted || in->ended; });
            if (in->aborted || in->ended) return;
            speech = in->counters->last_speech.load();
            const std::uint64_t total = in->counters->samples_total.load();
            const double per_second = static_cast<double>(in->counters->samples_per_second.load());
            const double cut_s = static_cast<double>(in->cut) / kTargetRate;
            const bool spoken = speech != audio::kNoSpeech && static_cast<double>(speech) / per_second > cut_s;
            const bool paused = spoken && speech != in->tried && total >= speech &&
                                static_cast<double>(total - speech) >= kPauseSeconds * per_second;
            if (paused) {
                ahead = static_cast<double>(speech) / per_second - cut_s < kSegmentSeconds;
                in->tried = speech;
            } else if (static_cast<double>(total) / per_second - cut_s >= kLongestSegmentSeconds + 0.5) {
                forced = true;
            } else {
                continue;
            }
            in->running = true;
        }
        in->run(speech, ahead, forced);
        std::lock_guard lock(in->mutex);
        in->running = false;
        in->changed.notify_all();
    }
}

void Vorerkennung::recording_ended() {
    std::lock_guard lock(inner_->mutex);
    inner_->final_speech = inner_->counters->last_speech.load();
    inner_->final_per_second = inner_->counters->samples_per_second.load();
    inner_->ended = true;
    inner_->changed.notify_all();
}

void Vorerkennung::abort() {
    std::lock_guard lock(inner_->mutex);
    inner_->abort_locked();
}

std::optional<Uebernahme> Vorerkennung::text_for(const Erkennungsweise& weise, const std::atomic<bool>& cancel) {
    auto& in = *inner_;
    std::unique_lock lock(in.mutex);
    if (!in.ended || in.aborted) return std::nullopt;
    if (in.running && in.weise && *in.weise != weise) {
        in.abort_locked();
        return std::nullopt;
    }
    // A run made useless by later speech ends at once; any other is part of the answer.
    while (in.running && !cancel.load()) in.changed.wait_for(lock, kPoll);
    if (cancel.load()) {
        in.abort_locked();
        return std::nullopt;
    }
    if (!in.weise || *in.weise != weise) return std::nullopt;
    const std::uint64_t speech = in.final_speech.load();
    if (in.done && in.done->speech == speech) {
        std::vector<std::string> texts(in.texts.begin(), in.texts.begin() + static_cast<std::ptrdiff_t>(in.done->segments));
        texts.push_back(in.done->text);
        return Uebernahme{joined(texts), 0, {}};
    }
    if (in.texts.empty()) return std::nullopt;
    const double speech_s = speech == audio::kNoSpeech
                                ? 0.0
                                : static_cast<double>(speech) / static_cast<double>(in.final_per_second.load());
    // Nothing said after the last cut: the segments are the whole text.
    if (speech_s <= static_cast<double>(in.cut) / kTargetRate) return Uebernahme{joined(in.texts), 0, {}};
    return Uebernahme{std::nullopt, in.cut, in.texts};
}

std::uint32_t Vorerkennung::runs_finished() const { return inner_->finished.load(); }
std::uint32_t Vorerkennung::runs_aborted() const { return inner_->useless.load(); }
std::size_t Vorerkennung::segments() const {
    std::lock_guard lock(inner_->mutex);
    return inner_->texts.size();
}

}  // namespace stt
