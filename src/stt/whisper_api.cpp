/*
 * Opens the speech recognition library at run time and hands out one table of its functions. The
 * first call to api() runs open_library(), which loads the shared object from the executable's
 * folder, fills the table by symbol name and then points the library's log output at to_log().
 * That callback joins text pieces into lines for the debug log. The table, the stored result and
 * the line buffer are static, so all callers share them.
 */
#include "stt/whisper_api.hpp"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/log.hpp"
#include "platform/paths.hpp"

namespace stt::whisper {

namespace {

// F is deduced from the table's field, so the looked-up address gets the signature the library's
// header declares. Only the first absent name is kept in `missing`, and it ends up in the error
// message.
template <class F>
void bind(void* library, const char* name, F& target, std::string& missing) {
    target = reinterpret_cast<F>(dlsym(library, name));
    if (!target && missing.empty()) missing = name;
}

// Collects the library's output, which arrives in pieces, into whole lines.
class LogLines {
public:
    template <class Emit>
    void add(std::string_view piece, Emit&& emit) {
        pending_ += piece;
        // Adding "ab" and then "c\n\nd" emits "abc", skips the blank line and keeps "d" for the
        // next piece. The view passed to emit points into pending_ and is valid only until the
        // erase.
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            if (end > 0) emit(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
        }
    }

private:
    std::string pending_;
};

// Model loading, buffer sizes and system information: worth having when a recognition goes
// wrong, too much for the usual log. Pieces of a line may come from several threads.
void to_log(ggml_log_level, const char* text, void*) {
    static std::mutex mutex;
    static LogLines lines;
    if (!text) return;
    std::lock_guard lock(mutex);
    lines.add(text, [](std::string_view line) { app::log::debug("wortfang::whisper", line); });
}

app::Result<const Api*> open_library() {
    auto folder = platform::executable_dir();
    if (!folder) return app::fail("Spracherkennung nicht verfuegbar: Programmordner unbekannt");
    const auto path = (*folder / "libwhisper.so").string();
    // RTLD_NOW makes an unresolved function fail here rather than at a later call. The handle is
    // not closed, so the pointers stay valid.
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
    bind(library, "whisper_log_set", loaded.log_set, missing);
    bind(library, "whisper_print_system_info", loaded.print_system_info, missing);
    bind(library, "whisper_context_default_params", loaded.context_default_params, missing);
    bind(library, "whisper_full_default_params", loaded.full_default_params, missing);
    bind(library, "whisper_init_from_file_with_params_no_state", loaded.init_from_file_with_params_no_state, missing);
    bind(library, "whisper_init_state", loaded.init_state, missing);
    bind(library, "whisper_free_state", loaded.free_state, missing);
    bind(library, "whisper_full_with_state", loaded.full_with_state, missing);
    bind(library, "whisper_full_n_segments_from_state", loaded.full_n_segments_from_state, missing);
    bind(library, "whisper_full_get_segment_text_from_state", loaded.full_get_segment_text_from_state, missing);
    bind(library, "whisper_free", loaded.free, missing);
    if (!missing.empty()) return app::fail("Spracherkennung nicht verfügbar: Funktion " + missing + " fehlt in " + path);
    // Before anything else, so that even the search for back ends lands in the log.
    loaded.log_set(to_log, nullptr);
    return &loaded;
}

}  // namespace

app::Result<const Api*> api() {
    static std::once_flag once;
    static std::optional<app::Result<const Api*>> result;
    // A failure is stored like a success, so a library that could not be loaded is not tried again
    // in this process.
    std::call_once(once, [] { result.emplace(open_library()); });
    return *result;
}

}  // namespace stt::whisper
