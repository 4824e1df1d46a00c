#pragma once

// whisper.cpp's C interface as its own header declares it. The library is opened at run time
// from the program's folder, so a missing library only switches recognition off.
#include <ggml-backend.h>
#include <whisper.h>

#include "app/result.hpp"

namespace stt::whisper {

struct Api {
    decltype(&::ggml_backend_load_all) ggml_backend_load_all;
    decltype(&::ggml_backend_dev_count) ggml_backend_dev_count;
    decltype(&::ggml_backend_dev_by_type) ggml_backend_dev_by_type;
    decltype(&::whisper_log_set) log_set;
    decltype(&::whisper_print_system_info) print_system_info;
    decltype(&::whisper_context_default_params) context_default_params;
    decltype(&::whisper_full_default_params) full_default_params;
    decltype(&::whisper_init_from_file_with_params_no_state) init_from_file_with_params_no_state;
    decltype(&::whisper_init_state) init_state;
    decltype(&::whisper_free_state) free_state;
    decltype(&::whisper_full_with_state) full_with_state;
    decltype(&::whisper_full_n_segments_from_state) full_n_segments_from_state;
    decltype(&::whisper_full_get_segment_text_from_state) full_get_segment_text_from_state;
    decltype(&::whisper_free) free;
};

// Loads the library beside the executable once and routes its output into our log; later
// calls return the same result.
app::Result<const Api*> api();

}  // namespace stt::whisper
