/*
 * Turns recorded audio into text with whisper and keeps one model loaded between calls. A
 * transcription chooses a model file, publishes a cancel flag and then, on the blocking pool,
 * takes over text already recognised during the recording, gets the model, reads the remaining
 * audio and runs whisper on it. Transcribing, preloading and unloading share one model slot;
 * shared ownership lets a running recognition finish with a model that the slot has already
 * dropped. The slot's mutex guards only brief looks and swaps, while the slow loads queue on a
 * separate lock.
 */
#include "stt/recognizer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "app/app.hpp"
#include "app/log.hpp"
#include "app/text.hpp"
#include "platform/opener.hpp"
#include "platform/paths.hpp"
#include "stt/audio_prep.hpp"
#include "stt/whisper_api.hpp"

namespace stt {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace fs = std::filesystem;
namespace log = app::log;
using Clock = std::chrono::steady_clock;

constexpr const char* kTarget = "wortfang::stt";

// Measured on the steady clock, so that setting the system time during a run does not distort the
// result.
long long elapsed_ms(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

using app::text::lower;

// True for anything stat can reach, directories included; a path whose parent may not be searched
// counts as missing.
bool file_exists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

// The back ends register themselves once per process. Without one for the processor the
// library aborts the process at the first model, so recognition is refused instead.
const app::Result<std::string>& load_backends(const whisper::Api& api) {
    // The outcome is kept for the life of the process, a failure too: later calls get the same
    // error without another try. The returned reference therefore stays valid.
    static std::once_flag once;
    static std::optional<app::Result<std::string>> result;
    std::call_once(once, [&] {
        api.ggml_backend_load_all();
        if (!api.ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) {
            log::error(kTarget, "[STT] Kein CPU-Backend gefunden (" + std::to_string(api.ggml_backend_dev_count()) +
                                    " Geraete) - Spracherkennung abgeschaltet");
            result.emplace(app::fail("Spracherkennung nicht verfügbar: kein Rechen-Backend gefunden"));
            return;
        }
        std::string info = api.print_system_info();
        log::info(kTarget, "[STT] Backends geladen: " + info);
        result.emplace(std::move(info));
    });
    return *result;
}

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

// Runs `work` on the blocking pool and waits for it; a worker that dies becomes an error.
template <class T>
app::Result<T> on_blocking_pool(app::App& app, const std::string& failure_prefix, std::function<app::Result<T>()> work) {
    try {
        return app.runtime().wait_on_blocking(work);
    } catch (const std::exception& e) {
        return app::fail(failure_prefix + e.what());
    }
}

}  // namespace

// Takes over the context, which the destructor frees. The supply of states exists only when both
// the library and the context do; load_model creates this object only then, and run_whisper relies
// on it.
LoadedModel::LoadedModel(std::string model_path, whisper_context* model_context)
    : path(std::move(model_path)), context(model_context) {
    if (auto api = whisper::api(); api && context) states = std::make_unique<StateSupply>(**api, context);
}

LoadedModel::~LoadedModel() {
    states.reset();  // its states belong to the context
    if (auto api = whisper::api(); api && context) (*api)->free(context);
}

// Stricter than model_folders: without a resource folder it fails even if the user's folder is
// known. Callers may therefore dereference `resources` after a success.
app::Result<ModelFolders> known_model_folders() {
    auto folders = model_folders();
    if (!folders.resources) return app::fail("Resource-Verzeichnis nicht ermittelbar: kein Ordner \"resources\" beim Programm");
    return folders;
}

// Needs `resources` to be set, even when a download folder is found, because the argument of
// value_or is evaluated in any case.
fs::path folder_for_hint(const ModelFolders& folders) {
    return download_folder_path(folders).value_or(*folders.resources);
}

app::Result<std::shared_ptr<LoadedModel>> load_model(const std::string& path) {
    auto api = whisper::api();
    if (!api) return app::fail(api.error());
    // Has to come before the context is created, since the library aborts the process when it
    // meets a model without a processor back end.
    if (const auto& backends = load_backends(**api); !backends) return app::fail(backends.error());
    if (!file_exists(path)) return app::fail("Modell nicht gefunden: " + path);
    // whisper gets the path as a C string, which would end at the NUL and name a different file.
    if (path.find('\0') != std::string::npos) return app::fail("Modellpfad enthaelt ein Nullbyte");
    auto params = (*api)->context_default_params();
    params.use_gpu = true;
    params.flash_attn = true;
    // Without the context's own state: every run takes a fresh one from the model's supply.
    whisper_context* context = (*api)->init_from_file_with_params_no_state(path.c_str(), params);
    if (!context) return app::fail("Modell konnte nicht geladen werden: " + path);
    return std::make_shared<LoadedModel>(path, context);
}

void unload(app::App& app) {
    auto slot = app.state<SttState>().lock()->model;
    // Declared outside the locked block, so that a model whose last reference this is gets freed
    // after the mutex is released and nobody waits for that.
    std::shared_ptr<LoadedModel> released;
    {
        std::lock_guard lock(slot->mutex);
        // Marks each load requested so far as outdated. If request 3 is still loading,
        // unloaded_upto becomes 3 and get_or_load will not store its model; request 4, made
        // afterwards, is stored again.
        slot->unloaded_upto = slot->requests;
        released = std::move(slot->model);
    }
    // A recognition still running keeps its own reference; the model goes when it ends.
    if (released) log::info(kTarget, "[STT] Modell freigegeben");
}

// Stops both kinds of work: the recognition running alongside a recording and the transcription
// whose flag is registered. It only asks and does not wait; whisper notices the flag at its next
// call of on_abort. With nothing running it does nothing.
void cancel_running(app::App& app) {
    auto slots = *app.state<SttState>().lock();
    {
        std::lock_guard lock(slots.vorerkennung->mutex);
        if (slots.vorerkennung->current) slots.vorerkennung->current->abort();
    }
    std::lock_guard lock(slots.cancel->mutex);
    if (slots.cancel->flag) {
        slots.cancel->flag->store(true);
        log::info(kTarget, "[STT] Abbruch angefordert");
    }
}

namespace {

// transcribe_local and erkennungsweise both build their settings here, so the same arguments and
// model give the same settings in both places. Language falls back to "de" and trimming of silence
// to off.
Erkennungsweise weise_for(const json& args, const fs::path& model) {
    return {model.string(), app::optional_string(args, "language").value_or("de"),
            app::optional_string(args, "initialPrompt"), app::optional_bool(args, "stilleKuerzen").value_or(false),
            thread_count()};
}

}  // namespace

// Applies the same choice rule as transcribe_local, but a substitute for a missing model is taken
// without notice; the event about it comes from transcribe_local.
app::Result<Erkennungsweise> erkennungsweise(const json& args) {
    auto folders = known_model_folders();
    if (!folders) return app::fail(folders.error());
    auto choice = choose_model(list_models(*folders), app::optional_string(args, "model"), folder_for_hint(*folders));
    if (!choice) return app::fail(choice.error());
    return weise_for(args, choice->path);
}

// Returns the slot's model when it is the wanted file, else loads it and puts it in the slot. The
// second member of the result tells whether this call did the loading.
app::Result<Loaded> get_or_load(ModelSlot& slot, const std::string& path) {
    std::uint64_t request;
    {
        std::lock_guard lock(slot.mutex);
        // Numbered before waiting for the load lock, so that an unload arriving during the wait
        // covers this request as well.
        request = ++slot.requests;
    }
    // One load at a time. A second caller for the same file waits here and then finds the finished
    // model in the slot instead of loading it twice. The order is `loading` first, then `mutex`;
    // `mutex` is not held during the load, so unload stays quick.
    std::lock_guard loading(slot.loading);
    {
        std::lock_guard lock(slot.mutex);
        if (slot.model && slot.model->path == path) return Loaded{slot.model, false};
        if (slot.model) log::info(kTarget, "[STT] Modellwechsel -> " + path);
    }
    auto started = Clock::now();
    // The old model remains in the slot meanwhile. A failed load thus leaves it usable, but for a
    // successful one memory must hold both for a while.
    auto model = load_model(path);
    if (!model) return app::fail(model.error());
    log::info(kTarget, "[STT] Modell geladen: " + file_name_of(path) + " in " + std::to_string(elapsed_ms(started)) + " ms");
    // Lives outside the locked block, so that freeing the old model does not happen under the
    // mutex.
    std::shared_ptr<LoadedModel> previous;  // goes once no recognition holds it any more
    bool kept = false;
    {
        std::lock_guard lock(slot.mutex);
        // False when an unload came after this request was numbered; the slot then stays as it is
        // and the new model belongs to the caller alone.
        if (request > slot.unloaded_upto) {
            previous = std::exchange(slot.model, *model);
            kept = true;
        }
    }
    // Unloaded while it was loading: it serves this call and then goes.
    if (!kept) log::info(kTarget, "[STT] Modell freigegeben");
    return Loaded{*model, true};
}

namespace {

// `highest` starts at -1 so that a first value of 0 is still reported.
struct Progress {
    int highest = -1;
    const std::function<void(int)>* sink;
};

// Passes on rising values only, limited to 0 to 100: the sequence 0, 5, 3, 5, 120 reaches the sink
// as 0, 5, 100. An empty sink is allowed.
void on_progress(whisper_context*, whisper_state*, int value, void* data) {
    auto* progress = static_cast<Progress*>(data);
    value = std::clamp(value, 0, 100);
    if (value <= progress->highest) return;
    progress->highest = value;
    if (*progress->sink) (*progress->sink)(value);
}

// Holds borrowed pointers that must outlive the whisper run. Neither may be null; run_whisper puts
// in a flag that stays false when the caller has none, and `stop_when` may point to an empty
// function.
struct AbortWhen {
    const std::atomic<bool>* cancel;
    const std::function<bool()>* stop_when;
};

// Polled by whisper while it computes; returning true ends the run early.
bool on_abort(void* data) {
    auto* when = static_cast<AbortWhen*>(data);
    return when->cancel->load() || (*when->stop_when && (*when->stop_when)());
}

}  // namespace

// The common base for runs: greedy decoding with a single candidate, in the spoken language,
// without timestamps. Language, prompt and callbacks are left to the caller.
whisper_full_params full_params(const whisper::Api& w, int threads) {
    auto params = w.full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.translate = false;
    params.no_timestamps = true;
    // Keeps the library from printing progress and results itself; they reach the program through
    // the callback and the returned text.
    params.print_special = params.print_progress = params.print_realtime = params.print_timestamps = false;
    params.greedy.best_of = 1;
    return params;
}

// Runs whisper once over 16 kHz mono samples and returns the trimmed text. `params` only borrows
// pointers to the language, the prompt and the callback data, so these must live in this frame
// until full_with_state has returned.
app::Result<std::string> run_whisper(LoadedModel& model, const std::vector<float>& samples, const RunOptions& options) {
    if (samples.empty()) return app::fail("Keine Audiodaten");
    auto api = whisper::api();
    if (!api) return app::fail(api.error());
    const auto& w = **api;

    auto params = full_params(w, options.threads);
    // A NUL would cut the name short; detect the language instead.
    const std::string language = options.language.find('\0') == std::string::npos ? options.language : "";
    params.language = language.c_str();
    // An unusable prompt is left out silently, and the run goes on without one.
    const bool prompt_usable = options.initial_prompt && options.initial_prompt->find('\0') == std::string::npos &&
                               !app::text::blank(*options.initial_prompt);
    if (prompt_usable) params.initial_prompt = options.initial_prompt->c_str();
    Progress progress{-1, &options.progress};
    params.progress_callback = on_progress;
    params.progress_callback_user_data = &progress;
    std::atomic<bool> never{false};
    AbortWhen abort_when{options.cancel ? options.cancel.get() : &never, &options.stop_when};
    params.abort_callback = on_abort;
    params.abort_callback_user_data = &abort_when;
    // Comes last, so that the caller can override whatever was set above.
    if (options.adjust) options.adjust(params);

    // Runs on the same model queue here. The state below is declared after this lock and so is
    // given up before the next run gets in.
    std::lock_guard running(model.running);
    // A state of its own per run, so that no run's sampling depends on the runs before it.
    auto state = model.states->take();
    if (!state) return app::fail("whisper_init_state fehlgeschlagen");
    const int code =
        w.full_with_state(model.context, state.get(), params, samples.data(), static_cast<int>(samples.size()));
    // Checked before the code, because an aborted run also returns an error code and would be
    // reported as a failure. A cancel that arrives just as the run ends discards the finished text
    // too.
    if (abort_when.cancel->load() || (options.stop_when && options.stop_when())) return app::fail("ABORTED");
    if (code != 0) return app::fail("whisper_full lieferte " + std::to_string(code));
    std::string text;
    const int segments = w.full_n_segments_from_state(state.get());
    for (int i = 0; i < segments; ++i) {
        // Joined without a separator, since whisper's segments carry their own leading blanks; the
        // trim below removes the first one.
        if (const char* segment = w.full_get_segment_text_from_state(state.get(), i)) text += segment;
    }
    text = std::string(app::text::trimmed(text));
    // transcribe_local compares against this very text to tell silence from a real failure, so it
    // must be passed on unchanged.
    if (text.empty()) return app::fail(kKeinText);
    return text;
}

// hardware_concurrency may return 0 when the number is unknown; four threads are used then.
int thread_count() {
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 4 : static_cast<int>(count);
}

namespace {

CommandResult transcribe_local(CommandContext& context, const json& args) {
    auto& app = context.app;
    const std::string file = args["filePath"].get<std::string>();
    log::info(kTarget, "[STT] Transkription: " + file);
    if (!file_exists(file)) return CommandResult::failure("Audio-Datei nicht gefunden: " + file);
    auto folders = known_model_folders();
    if (!folders) return CommandResult::failure(folders.error());
    auto choice = choose_model(list_models(*folders), app::optional_string(args, "model"), folder_for_hint(*folders));
    if (!choice) return CommandResult::failure(choice.error());
    if (choice->statt) {
        log::warn(kTarget, "[STT] Modell '" + *choice->statt + "' liegt nicht im models-Ordner - genommen wird '" +
                               choice->datei + "'");
        app.events().emit_all("stt-model-fallback", {{"datei", choice->datei}, {"statt", *choice->statt}});
    }

    // A copy of the shared pointers, so that the lock on the program's state is not held during
    // the long run.
    auto slots = *app.state<SttState>().lock();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(slots.cancel->mutex);
        // From here on stt_cancel reaches this call. Loading does not look at the flag, so a
        // cancel during a load takes effect once run_whisper polls it.
        slots.cancel->flag = flag;
    }
    const Erkennungsweise weise = weise_for(args, choice->path);
    RunOptions options;
    options.language = weise.language;
    options.initial_prompt = weise.initial_prompt;
    options.threads = weise.threads;
    options.cancel = flag;
    options.progress = [&app](int value) { app.events().emit_all("stt-progress", value); };
    const bool trim_silence = weise.trim_silence;
    std::shared_ptr<Vorerkennung> vorab;
    {
        std::lock_guard lock(slots.vorerkennung->mutex);
        // Only a recognition of this very recording counts. Paths are compared as written; another
        // spelling of the same file does not match, and the whole file is then transcribed.
        if (slots.vorerkennung->current && slots.vorerkennung->current->recording() == fs::path(file))
            vorab = slots.vorerkennung->current;
    }

    // Three ways lead to the text: complete text from the advance recognition, which needs no
    // model here; its segments plus a run over the rest; or a run over the whole file. Capturing
    // locals by reference works because this call waits for the worker.
    auto result = on_blocking_pool<std::string>(app, "Transkription abgebrochen: ", [&]() -> app::Result<std::string> {
        std::optional<Uebernahme> vorher = vorab ? vorab->text_for(weise, *flag) : std::nullopt;
        if (vorher && vorher->text) {
            log::info(kTarget, "[STT] Vorab erkannter Text uebernommen");
            return *vorher->text;
        }
        auto load_started = Clock::now();
        auto loaded = get_or_load(*slots.model, choice->path.string());
        if (!loaded) return app::fail(loaded.error());
        // Stays 0 for a reused model; otherwise it includes the time spent waiting behind another
        // load.
        const long long load_ms = loaded->loaded_now ? elapsed_ms(load_started) : 0;

        auto prepare_started = Clock::now();
        // The segments recognised during the recording stay; only the rest is read and follows them.
        auto samples = load_wav_16k_mono(file, kBlockSamples, vorher ? vorher->rest_from : 0);
        if (!samples) return app::fail(samples.error());
        if (vorher) {
            // `rest_from` counts samples at 16 kHz, so 48000 is logged as 3.0 s.
            log::info(kTarget, "[STT] " + std::to_string(vorher->segments.size()) +
                                   " Abschnitte vorab erkannt, Rest ab " +
                                   fixed(static_cast<double>(vorher->rest_from) / 16000.0, 1) + " s");
            // The text so far replaces the user's prompt, so that whisper continues the rest in
            // its context.
            options.initial_prompt = joined(vorher->segments);
            // run_whisper would refuse an empty rest with an error although the recording has been
            // recognised in full.
            if (samples->empty()) return joined(vorher->segments);
        }
        if (trim_silence) trim_trailing_silence(*samples);
        const long long prepare_ms = elapsed_ms(prepare_started);
        const double audio_seconds = static_cast<double>(samples->size()) / 16000.0;
        log::info(kTarget, "[STT] " + fixed(audio_seconds, 1) + " s Audio, " + std::to_string(options.threads) +
                               " Threads, Modell " + choice->datei);

        auto run_started = Clock::now();
        auto text = run_whisper(*loaded->model, *samples, options);
        const auto run_ms = elapsed_ms(run_started);
        // The factor is computing time over audio length: 5000 ms for 20 s gives 0.25, and values
        // below 1 are faster than speech. The lower bound of 0.001 s prevents a division by zero.
        log::info(kTarget, "[STT] Rechenzeit " + std::to_string(run_ms) + " ms (" +
                               fixed(static_cast<double>(run_ms) / 1000.0 / std::max(audio_seconds, 0.001), 2) +
                               "x Echtzeit) | Aufbereitung " + std::to_string(prepare_ms) + " ms | Laden " +
                               std::to_string(load_ms) + " ms");
        if (!vorher) return text;
        // A rest without speech is normal and leaves the earlier segments valid. Any other error,
        // a cancel included, fails the whole transcription.
        if (!text && text.error() != kKeinText) return text;
        auto texts = vorher->segments;
        if (text) texts.push_back(*text);
        auto alle = joined(texts);
        // When neither the segments nor the rest gave text, the caller gets the kKeinText error
        // instead of an empty success.
        if (alle.empty()) return text;
        return alle;
    });
    {
        // A newer transcription may have put its own flag in meanwhile; that one stays.
        std::lock_guard lock(slots.cancel->mutex);
        if (slots.cancel->flag == flag) slots.cancel->flag.reset();
    }
    if (!result) return CommandResult::failure(result.error());
    log::info(kTarget, "[STT] Fertig: " + std::to_string(result->size()) + " Zeichen");
    return CommandResult::success(*result);
}

CommandResult stt_cancel(CommandContext& context, const json&) {
    cancel_running(context.app);
    return CommandResult::success();
}

CommandResult stt_available_models(CommandContext&, const json&) {
    auto folders = known_model_folders();
    if (!folders) return CommandResult::failure(folders.error());
    // No models at all is a success with an empty array here; the commands that need a model turn
    // it into an error through choose_model.
    json names = json::array();
    for (const auto& model : list_models(*folders)) names.push_back(model.name);
    return CommandResult::success(std::move(names));
}

// The folder downloads go to, created first: a new user gets the place to put a model file
// without knowing the layout.
CommandResult modellordner_oeffnen(CommandContext&, const json&) {
    auto folders = known_model_folders();
    if (!folders) return CommandResult::failure(folders.error());
    auto folder = download_folder(*folders);
    if (!folder) return CommandResult::failure("Modellordner nicht anlegbar: " + folder.error());
    log::info(kTarget, "[STT] Modellordner wird geoeffnet: " + folder->string());
    if (auto opened = platform::open_folder(*folder); !opened)
        return CommandResult::failure("Modellordner nicht zu öffnen: " + opened.error());
    return CommandResult::success();
}

// Fills the slot ahead of time, so that a transcription with the same model starts without
// loading. It answers once the model is ready and names the file taken; "statt" is null unless a
// requested model was missing.
CommandResult stt_preload(CommandContext& context, const json& args) {
    auto folders = known_model_folders();
    if (!folders) return CommandResult::failure(folders.error());
    auto choice = choose_model(list_models(*folders), app::optional_string(args, "model"), folder_for_hint(*folders));
    if (!choice) return CommandResult::failure(choice.error());
    auto slot = context.app.state<SttState>().lock()->model;
    auto loaded = on_blocking_pool<Loaded>(context.app, "Ladevorgang abgebrochen: ",
                                           [&] { return get_or_load(*slot, choice->path.string()); });
    if (!loaded) return CommandResult::failure(loaded.error());
    return CommandResult::success(
        {{"datei", choice->datei}, {"statt", choice->statt ? json(*choice->statt) : json(nullptr)}});
}

CommandResult stt_unload(CommandContext& context, const json&) {
    unload(context.app);
    return CommandResult::success();
}

// On Linux the processor's model name stands in for the Windows variable.
std::string processor_name() {
    // A variable that is set but empty counts as missing.
    if (const char* identifier = std::getenv("PROCESSOR_IDENTIFIER"); identifier && *identifier) return identifier;
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // The file repeats this line for each logical processor, so the first one is enough. Where
        // the file or the line is missing, the loop runs out and the fallback below applies.
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) return std::string(app::text::trimmed(line.substr(colon + 1)));
        }
    }
    return "unbekannt";
}

// Measures each listed model on the bundled sample. Models are loaded past the slot, so the one
// kept for transcriptions stays untouched, and each is released before the next is loaded. No
// cancel flag is registered, so stt_cancel does not stop it.
CommandResult stt_benchmark(CommandContext& context, const json&) {
    auto resources = platform::resource_dir();
    if (!resources)
        return CommandResult::failure("Resource-Verzeichnis nicht ermittelbar: kein Ordner \"resources\" beim Programm");
    const fs::path sample = *resources / "samples" / "klangprobe.wav";
    const auto models = list_models(model_folders());
    if (models.empty()) return CommandResult::failure("Kein Modell im models-Ordner gefunden");

    auto result = on_blocking_pool<json>(context.app, "Messung abgebrochen: ", [&]() -> app::Result<json> {
        auto api = whisper::api();
        if (!api) return app::fail(api.error());
        const auto& backends = load_backends(**api);
        if (!backends) return app::fail(backends.error());
        const std::string capabilities = *backends;
        auto samples = load_wav_16k_mono(sample);
        if (!samples) return app::fail(samples.error());
        RunOptions options;
        options.language = "de";
        options.threads = thread_count();
        const double audio_seconds = static_cast<double>(samples->size()) / 16000.0;
        json entries = json::array();
        for (const auto& [name, path] : models) {
            // Starts out as a failed measurement without a reason: a model that cannot be loaded
            // or run keeps the zeros and gets its error text, and the remaining models are still
            // measured.
            json entry = {{"model_file", name}, {"elapsed_ms", 0}, {"realtime_factor", 0.0}, {"error", nullptr}};
            auto model = load_model(path.string());
            if (!model) {
                entry["error"] = model.error();
            } else {
                // Started after loading, so that the time for reading the model file does not
                // count.
                auto started = Clock::now();
                auto text = run_whisper(**model, *samples, options);
                const auto ms = elapsed_ms(started);
                if (!text) {
                    entry["error"] = text.error();
                } else {
                    entry["elapsed_ms"] = ms;
                    entry["realtime_factor"] = static_cast<float>(static_cast<double>(ms) / 1000.0 / audio_seconds);
                }
            }
            log::info(kTarget, "[STT-BENCH] " + name + ": " + std::to_string(entry["elapsed_ms"].get<long long>()) + " ms");
            entries.push_back(std::move(entry));
        }
        return json{{"cpu", processor_name()},
                    {"threads", options.threads},
                    {"capabilities", capabilities},
                    {"audio_seconds", static_cast<float>(audio_seconds)},
                    {"entries", std::move(entries)}};
    });
    if (!result) return CommandResult::failure(result.error());
    return CommandResult::success(*result);
}

}  // namespace

// Registers the download commands along with these, so that one call connects all of the module's
// commands.
void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("transcribe_local", transcribe_local);
    dispatcher.set_handler("stt_cancel", stt_cancel);
    dispatcher.set_handler("stt_available_models", stt_available_models);
    dispatcher.set_handler("modellordner_oeffnen", modellordner_oeffnen);
    dispatcher.set_handler("stt_preload", stt_preload);
    dispatcher.set_handler("stt_unload", stt_unload);
    dispatcher.set_handler("stt_benchmark", stt_benchmark);
    register_download_handlers(dispatcher);
}

}  // namespace stt
