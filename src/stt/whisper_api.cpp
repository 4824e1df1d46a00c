#include "stt/whisper_api.hpp"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/paths.hpp"

namespace stt::whisper {

namespace {

bool same(float a, float b) { return std::fabs(a - b) < 1e-6f; }

template <class F>
bool bind(void* library, const char* name, F& target, std::string& missing) {
    target = reinterpret_cast<F>(dlsym(library, name));
    if (!target && missing.empty()) missing = name;
    return target != nullptr;
}

app::Result<const Api*> open_library() {
    auto folder = platform::executable_dir();
    if (!folder) return app::fail("Spracherkennung nicht verfuegbar: Programmordner unbekannt");
    const auto path = (*folder / "libwhisper.so").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        return app::fail("Spracherkennung nicht verfügbar: Bibliothek libwhisper.so nicht ladbar (" +
                         std::string(reason ? reason : path) + ")");
    }
    static Api loaded{};
    std::string missing;
    bind(library, "ggml_backend_load_all", loaded.ggml_backend_load_all, missing);
    bind(library, "ggml_backend_dev_count", loaded.ggml_backend_dev_count, missing);
    bind(library, "ggml_backend_dev_by_type", loaded.ggml_backend_dev_by_type, missing);
    bind(library, "whisper_print_system_info", loaded.print_system_info, missing);
    bind(library, "whisper_context_default_params", loaded.context_default_params, missing);
    bind(library, "whisper_context_default_params_by_ref", loaded.context_default_params_by_ref, missing);
    bind(library, "whisper_full_default_params", loaded.full_default_params, missing);
    bind(library, "whisper_full_default_params_by_ref", loaded.full_default_params_by_ref, missing);
    bind(library, "whisper_free_context_params", loaded.free_context_params, missing);
    bind(library, "whisper_free_params", loaded.free_params, missing);
    bind(library, "whisper_init_from_file_with_params", loaded.init_from_file_with_params, missing);
    bind(library, "whisper_full", loaded.full, missing);
    bind(library, "whisper_full_n_segments", loaded.full_n_segments, missing);
    bind(library, "whisper_full_get_segment_text", loaded.full_get_segment_text, missing);
    bind(library, "whisper_free", loaded.free, missing);
    if (!missing.empty()) return app::fail("Spracherkennung nicht verfügbar: Funktion " + missing + " fehlt in " + path);

    // The by-reference defaults come from the library's own memory, so nothing of ours can
    // be overwritten while the layout is still unproven.
    ContextParams* context_defaults = loaded.context_default_params_by_ref();
    FullParams* full_defaults = loaded.full_default_params_by_ref(kSamplingGreedy);
    auto mismatch = check_layout(*context_defaults, *full_defaults);
    loaded.free_context_params(context_defaults);
    loaded.free_params(full_defaults);
    if (mismatch)
        return app::fail("Spracherkennung nicht verfügbar: libwhisper.so passt nicht zu dieser Programmversion (" +
                         *mismatch + ")");
    return &loaded;
}

}  // namespace

std::optional<std::string> check_layout(const ContextParams& c, const FullParams& f) {
    struct Check {
        const char* field;
        bool ok;
    } checks[] = {
        {"use_gpu", c.use_gpu},
        {"flash_attn", c.flash_attn},
        {"dtw_n_top", c.dtw_n_top == -1},
        {"dtw_mem_size", c.dtw_mem_size == 128u * 1024 * 1024},
        {"strategy", f.strategy == kSamplingGreedy},
        {"n_max_text_ctx", f.n_max_text_ctx == 16384},
        {"no_context", f.no_context},
        {"print_progress", f.print_progress && f.print_timestamps && !f.print_realtime},
        {"thold_pt", same(f.thold_pt, 0.01f) && same(f.thold_ptsum, 0.01f)},
        {"suppress_blank", f.suppress_blank && !f.suppress_nst},
        {"max_initial_ts", same(f.max_initial_ts, 1.0f) && same(f.length_penalty, -1.0f)},
        {"temperature_inc", same(f.temperature_inc, 0.2f) && same(f.entropy_thold, 2.4f)},
        {"logprob_thold", same(f.logprob_thold, -1.0f) && same(f.no_speech_thold, 0.6f)},
        {"greedy.best_of", f.greedy.best_of == 5},
        {"beam_search", f.beam_search.beam_size == -1 && same(f.beam_search.patience, -1.0f)},
        {"callbacks", !f.progress_callback && !f.abort_callback},
        {"grammar_penalty", same(f.grammar_penalty, 100.0f)},
        {"vad", !f.vad && !f.vad_model_path},
        {"vad_params", same(f.vad_params.threshold, 0.5f) && f.vad_params.min_speech_duration_ms == 250 &&
                           f.vad_params.min_silence_duration_ms == 100 && f.vad_params.speech_pad_ms == 30 &&
                           same(f.vad_params.samples_overlap, 0.1f)},
    };
    for (const auto& check : checks) {
        if (!check.ok) return std::string("Feld ") + check.field;
    }
    // Dereferenced only once every other field sits where it belongs.
    if (!f.language || std::strcmp(f.language, "en") != 0) return std::string("Feld language");
    return std::nullopt;
}

app::Result<const Api*> api() {
    static std::once_flag once;
    static std::optional<app::Result<const Api*>> result;
    std::call_once(once, [] { result.emplace(open_library()); });
    return *result;
}

}  // namespace stt::whisper
