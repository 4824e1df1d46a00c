#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/result.hpp"
#include "stt/model_download.hpp"
#include "stt/models.hpp"
#include "stt/state_supply.hpp"
#include "stt/vorerkennung.hpp"

struct whisper_context;
struct whisper_full_params;

namespace stt::whisper {
struct Api;
}

namespace stt {

// A model in memory; the context is freed when the last holder lets go.
struct LoadedModel {
    LoadedModel(std::string model_path, whisper_context* model_context);
    ~LoadedModel();
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    std::string path;
    whisper_context* context;
    std::unique_ptr<StateSupply> states;  // one fresh state per run
    // One recognition at a time per context: overlapping dictations wait here.
    std::mutex running;
};

// The kept model. `loading` is held across a load, so a second caller finds the model loaded;
// `mutex` guards the rest and is held only for moments, so an unload never waits for a load.
struct ModelSlot {
    std::mutex loading;
    std::mutex mutex;
    std::shared_ptr<LoadedModel> model;
    std::uint64_t requests = 0;       // get_or_load calls so far
    std::uint64_t unloaded_upto = 0;  // loads asked for up to this call came before an unload: not kept
};

struct CancelSlot {
    std::mutex mutex;
    std::shared_ptr<std::atomic<bool>> flag;  // of the newest local transcription
};

// The local recognition engine. The slots synchronise themselves; the state only hands them out.
struct SttState {
    std::shared_ptr<ModelSlot> model = std::make_shared<ModelSlot>();
    std::shared_ptr<CancelSlot> cancel = std::make_shared<CancelSlot>();
    std::shared_ptr<DownloadSlots> downloads = std::make_shared<DownloadSlots>();
    std::shared_ptr<VorerkennungSlot> vorerkennung = std::make_shared<VorerkennungSlot>();
};

// The models folders, or the error when the resource folder is unknown: the program then does
// not know where its own files are, and looks for no model at all.
app::Result<ModelFolders> known_model_folders();
// The folder named in the error when no model is found: where a new file would go.
std::filesystem::path folder_for_hint(const ModelFolders& folders);

struct Loaded {
    std::shared_ptr<LoadedModel> model;
    bool loaded_now;
};
// Any thread but the main one: may wait for another load and then load for seconds.
// A model loaded for a call made before an unload serves that call but is not kept.
app::Result<Loaded> get_or_load(ModelSlot& slot, const std::string& path);
// What transcribe_local would run with for these arguments (its own argument names), without
// telling anyone about a model fallback.
app::Result<Erkennungsweise> erkennungsweise(const app::json& args);
// Asks the newest local transcription to stop, as stt_cancel does, and throws away what the
// newest recording had recognised ahead.
void cancel_running(app::App& app);
// Lets go of the loaded model, as stt_unload does, without waiting for a load in progress:
// whatever that load brings is not kept. Safe on the main thread.
void unload(app::App& app);
// A context outside the slot, for measuring.
app::Result<std::shared_ptr<LoadedModel>> load_model(const std::string& path);

struct RunOptions {
    std::string language = "de";
    std::optional<std::string> initial_prompt;
    int threads = 1;
    std::function<void(int)> progress;         // new maxima only
    std::shared_ptr<std::atomic<bool>> cancel;  // none: cannot be cancelled
    std::function<bool()> stop_when;            // asked often during the run; true aborts it
    std::function<void(whisper_full_params&)> adjust;  // last word on whisper's parameters (tests)
};

// run_whisper's error for audio that held no words: for a segment of silence not a failure.
inline constexpr const char* kKeinText = "Transkription ergab keinen Text";

// What every run starts from: greedy, one candidate, no timestamps, nothing printed.
whisper_full_params full_params(const whisper::Api& w, int threads);
app::Result<std::string> run_whisper(LoadedModel& model, const std::vector<float>& samples, const RunOptions& options);

int thread_count();

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace stt
