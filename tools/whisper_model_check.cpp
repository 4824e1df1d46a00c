// whisper-model-check: loads a model file with the libwhisper beside it, transcribes 2 s of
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

#include <ggml-backend.h>
#include <whisper.h>

namespace {

// Binds libwhisper at run time instead of linking it, so the library under test can be chosen by
// directory. main only turns exceptions into an exit status; run parses the arguments, resolves
// the functions it needs through symbol, installs the log filter, loads the back ends, then loads
// the model and transcribes. Segment text goes to standard output, while timings and errors go to
// standard error. Exit status 2 means wrong usage, and 1 means that loading, transcription or the
// text comparison failed.
constexpr int kSampleRate = 16000;

bool g_verbose = false;

void log_filter(ggml_log_level level, const char* text, void*) {
    // A continuation piece carries no severity of its own, so it inherits that of the message it
    // extends. Storing its level here would let it pass the comparison below, because its enum
    // value is above the warning level.
    static ggml_log_level last = GGML_LOG_LEVEL_NONE;
    if (level != GGML_LOG_LEVEL_CONT) last = level;
    if (g_verbose || last >= GGML_LOG_LEVEL_WARN) std::fputs(text, stderr);
}

// F comes from decltype on the header's declaration, which is never evaluated and so creates no
// link dependency on the library.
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
    // Text made only of blanks returns here, so the search for the last non-blank below always
    // finds one.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

int run(int argc, char** argv) {
    // Resolving the link gives the real executable's directory, even when the program is started
    // through a symlink or from elsewhere.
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
            // Kept apart from the string so that an empty expected text still demands empty
            // output.
            has_expect = true;
        } else if (a == "--threads" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, so "abc", 0 and negative counts all become
            // one thread.
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--timestamps") {
            timestamps = true;
        } else if (a == "--verbose") {
            g_verbose = true;
        } else if (model.empty() && !a.starts_with("--")) {
            model = a;
        } else {
            // An unknown option, an option without its value or a second model path ends up here;
            // clearing the model leads to the usage message below.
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

    // RTLD_NOW resolves function references at load time, so an unresolved one is reported here
    // rather than in the middle of a transcription.
    void* lib = dlopen((lib_dir / "libwhisper.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load libwhisper: %s\n", dlerror());
        return 1;
    }
    const auto version = symbol<decltype(&whisper_version)>(lib, "whisper_version");
    const auto log_set = symbol<decltype(&whisper_log_set)>(lib, "whisper_log_set");
    // dlsym on a handle also searches the library's dependencies, so a ggml function can be found
    // through libwhisper's handle.
    const auto load_backends = symbol<decltype(&ggml_backend_load_all_from_path)>(lib, "ggml_backend_load_all_from_path");
    const auto init = symbol<decltype(&whisper_init_from_file_with_params)>(lib, "whisper_init_from_file_with_params");
    const auto context_params = symbol<decltype(&whisper_context_default_params)>(lib, "whisper_context_default_params");
    const auto default_params = symbol<decltype(&whisper_full_default_params)>(lib, "whisper_full_default_params");
    const auto full = symbol<decltype(&whisper_full)>(lib, "whisper_full");
    const auto n_segments = symbol<decltype(&whisper_full_n_segments)>(lib, "whisper_full_n_segments");
    const auto segment_text = symbol<decltype(&whisper_full_get_segment_text)>(lib, "whisper_full_get_segment_text");
    const auto print_timings = symbol<decltype(&whisper_print_timings)>(lib, "whisper_print_timings");
    const auto free_ctx = symbol<decltype(&whisper_free)>(lib, "whisper_free");

    // Installed before the back ends and the model are loaded, so their messages pass through the
    // filter too.
    log_set(log_filter, nullptr);
    // Without a registered CPU back end the library has nothing to compute with.
    load_backends(lib_dir.c_str());

    whisper_full_params params = default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.no_timestamps = !timestamps;
    // Only the pointer is stored, so the string must stay alive and unchanged until the
    // transcription has returned.
    params.language = language.c_str();
    params.translate = false;
    params.greedy.best_of = 1;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;

    auto t = std::chrono::steady_clock::now();
    whisper_context* ctx = init(model.c_str(), context_params());
    if (!ctx) {
        std::fprintf(stderr, "cannot load model %s\n", model.c_str());
        return 1;
    }
    const double load_ms = ms_since(t);

    // Two seconds at 16000 samples per second make 32000 zero samples.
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
        // Segments are joined without a separator, and only the outer blanks of the result are
        // trimmed before the comparison.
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
