#pragma once

// The part of whisper.cpp's C interface we use, declared here because the prebuilt library
// ships without headers. Layouts follow whisper.cpp 1.8.3 and are checked against the
// library's own defaults before anything is passed to it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/result.hpp"

namespace stt::whisper {

struct Context;  // whisper_context

struct ContextParams {
    bool use_gpu;
    bool flash_attn;
    int gpu_device;
    bool dtw_token_timestamps;
    int dtw_aheads_preset;
    int dtw_n_top;
    struct {
        std::size_t n_heads;
        const void* heads;
    } dtw_aheads;
    std::size_t dtw_mem_size;
};

using ProgressCallback = void (*)(Context*, void* state, int progress, void* user_data);
using AbortCallback = bool (*)(void* user_data);

inline constexpr int kSamplingGreedy = 0;

struct FullParams {
    int strategy;
    int n_threads;
    int n_max_text_ctx;
    int offset_ms;
    int duration_ms;
    bool translate;
    bool no_context;
    bool no_timestamps;
    bool single_segment;
    bool print_special;
    bool print_progress;
    bool print_realtime;
    bool print_timestamps;
    bool token_timestamps;
    float thold_pt;
    float thold_ptsum;
    int max_len;
    bool split_on_word;
    int max_tokens;
    bool debug_mode;
    int audio_ctx;
    bool tdrz_enable;
    const char* suppress_regex;
    const char* initial_prompt;
    bool carry_initial_prompt;
    const std::int32_t* prompt_tokens;
    int prompt_n_tokens;
    const char* language;
    bool detect_language;
    bool suppress_blank;
    bool suppress_nst;
    float temperature;
    float max_initial_ts;
    float length_penalty;
    float temperature_inc;
    float entropy_thold;
    float logprob_thold;
    float no_speech_thold;
    struct {
        int best_of;
    } greedy;
    struct {
        int beam_size;
        float patience;
    } beam_search;
    void* new_segment_callback;
    void* new_segment_callback_user_data;
    ProgressCallback progress_callback;
    void* progress_callback_user_data;
    void* encoder_begin_callback;
    void* encoder_begin_callback_user_data;
    AbortCallback abort_callback;
    void* abort_callback_user_data;
    void* logits_filter_callback;
    void* logits_filter_callback_user_data;
    const void* grammar_rules;
    std::size_t n_grammar_rules;
    std::size_t i_start_rule;
    float grammar_penalty;
    bool vad;
    const char* vad_model_path;
    struct {
        float threshold;
        int min_speech_duration_ms;
        int min_silence_duration_ms;
        float max_speech_duration_s;
        int speech_pad_ms;
        float samples_overlap;
    } vad_params;
};

static_assert(sizeof(ContextParams) == 48, "whisper_context_params of 1.8.3");
static_assert(sizeof(FullParams) == 304, "whisper_full_params of 1.8.3");

// ggml_backend_dev_type: the processor is always the first kind.
inline constexpr int kDeviceCpu = 0;

struct Api {
    void (*ggml_backend_load_all)();
    std::size_t (*ggml_backend_dev_count)();
    void* (*ggml_backend_dev_by_type)(int type);  // ggml_backend_dev_t, null when none
    const char* (*print_system_info)();
    ContextParams (*context_default_params)();
    ContextParams* (*context_default_params_by_ref)();
    FullParams (*full_default_params)(int strategy);
    FullParams* (*full_default_params_by_ref)(int strategy);
    void (*free_context_params)(ContextParams*);
    void (*free_params)(FullParams*);
    Context* (*init_from_file_with_params)(const char* path, ContextParams params);
    int (*full)(Context*, FullParams params, const float* samples, int n_samples);
    int (*full_n_segments)(Context*);
    const char* (*full_get_segment_text)(Context*, int segment);
    void (*free)(Context*);
};

// Compares the library's defaults, read at our offsets, with their known values.
// Returns a description of the first mismatch.
std::optional<std::string> check_layout(const ContextParams& context_defaults, const FullParams& full_defaults);

// Loads the library beside the executable once; later calls return the same result.
app::Result<const Api*> api();

}  // namespace stt::whisper
