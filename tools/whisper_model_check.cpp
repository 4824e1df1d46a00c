// whisper-model-check: loads a model file with the prebuilt libwhisper, transcribes 2 s of
// silence and prints each segment's text, so a generated model is proven loadable end to end.
//
// Usage: whisper-model-check [--lib-dir DIR] [--language CODE] [--threads N] [--timestamps]
//                            [--verbose] [--expect TEXT] <model.bin>
// The libraries are taken from DIR, by default the directory this program lives in.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "stt/whisper_api.hpp"

namespace {

// The program's own declaration of the library's parameters, layout-checked there.
using stt::whisper::FullParams;

constexpr int kGreedy = 0;
constexpr int kLogWarn = 3;
constexpr int kLogCont = 5;
constexpr int kSampleRate = 16000;

bool g_verbose = false;

void log_filter(int level, const char* text, void*) {
    static int last = 0;
    if (level != kLogCont) last = level;
    if (g_verbose || last >= kLogWarn) std::fputs(text, stderr);
}

template <typename F>
F symbol(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    if (!p) throw std::runtime_error(std::string("missing symbol ") + name);
    return reinterpret_cast<F>(p);
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

int run(int argc, char** argv) {
    std::filesystem::path lib_dir = std::filesystem::canonical("/proc/self/exe").parent_path();
    std::string language = "de";
    std::string expect;
    bool has_expect = false;
    bool timestamps = false;
    int threads = 1;  // ggml's threads spin while they wait, which costs more than it saves on a busy machine
    std::string model;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lib-dir" && i + 1 < argc) {
            lib_dir = argv[++i];
        } else if (a == "--language" && i + 1 < argc) {
            language = argv[++i];
        } else if (a == "--expect" && i + 1 < argc) {
            expect = argv[++i];
            has_expect = true;
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--timestamps") {
            timestamps = true;
        } else if (a == "--verbose") {
            g_verbose = true;
        } else if (model.empty() && !a.starts_with("--")) {
            model = a;
        } else {
            model.clear();
            break;
        }
    }
    if (model.empty()) {
        std::fprintf(stderr,
                     "usage: %s [--lib-dir DIR] [--language CODE] [--threads N] [--timestamps] [--verbose] "
                     "[--expect TEXT] <model.bin>\n",
                     argv[0]);
        return 2;
    }

    void* lib = dlopen((lib_dir / "libwhisper.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load libwhisper: %s\n", dlerror());
        return 1;
    }
    const auto version = symbol<const char* (*)()>(lib, "whisper_version");
    const auto log_set = symbol<void (*)(void (*)(int, const char*, void*), void*)>(lib, "whisper_log_set");
    const auto load_backends = symbol<void (*)(const char*)>(lib, "ggml_backend_load_all_from_path");
    const auto init = symbol<void* (*)(const char*)>(lib, "whisper_init_from_file");
    const auto default_params = symbol<FullParams* (*)(int)>(lib, "whisper_full_default_params_by_ref");
    const auto free_params = symbol<void (*)(FullParams*)>(lib, "whisper_free_params");
    const auto full = symbol<int (*)(void*, FullParams, const float*, int)>(lib, "whisper_full");
    const auto n_segments = symbol<int (*)(void*)>(lib, "whisper_full_n_segments");
    const auto segment_text = symbol<const char* (*)(void*, int)>(lib, "whisper_full_get_segment_text");
    const auto print_timings = symbol<void (*)(void*)>(lib, "whisper_print_timings");
    const auto free_ctx = symbol<void (*)(void*)>(lib, "whisper_free");

    log_set(log_filter, nullptr);
    // Without a registered CPU back end the library has nothing to compute with.
    load_backends(lib_dir.c_str());

    FullParams* defaults = default_params(kGreedy);
    const bool layout_ok = defaults->language && std::strcmp(defaults->language, "en") == 0 &&
                           defaults->n_max_text_ctx == 16384 && defaults->greedy.best_of == 5 &&
                           defaults->grammar_penalty == 100.0f && defaults->vad_params.threshold == 0.5f;
    if (!layout_ok) {
        std::fprintf(stderr, "libwhisper %s does not lay out whisper_full_params like 1.8.3\n", version());
        return 1;
    }
    FullParams params = *defaults;
    free_params(defaults);
    params.n_threads = threads;
    params.no_timestamps = !timestamps;
    params.language = language.c_str();
    params.translate = false;
    params.greedy.best_of = 1;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;

    auto t = std::chrono::steady_clock::now();
    void* ctx = init(model.c_str());
    if (!ctx) {
        std::fprintf(stderr, "cannot load model %s\n", model.c_str());
        return 1;
    }
    const double load_ms = ms_since(t);

    const std::vector<float> silence(2 * kSampleRate, 0.0f);
    t = std::chrono::steady_clock::now();
    const int rc = full(ctx, params, silence.data(), static_cast<int>(silence.size()));
    const double run_ms = ms_since(t);
    if (rc != 0) {
        std::fprintf(stderr, "transcription failed (%d)\n", rc);
        free_ctx(ctx);
        return 1;
    }
    std::string text;
    for (int i = 0; i < n_segments(ctx); ++i) {
        std::printf("%s\n", segment_text(ctx, i));
        text += segment_text(ctx, i);
    }
    if (g_verbose) print_timings(ctx);
    free_ctx(ctx);
    std::fprintf(stderr, "libwhisper %s: load %.0f ms, transcribe %.0f ms\n", version(), load_ms, run_ms);

    if (has_expect && trimmed(text) != expect) {
        std::fprintf(stderr, "expected \"%s\", got \"%s\"\n", expect.c_str(), trimmed(text).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "whisper-model-check: %s\n", e.what());
        return 1;
    }
}
