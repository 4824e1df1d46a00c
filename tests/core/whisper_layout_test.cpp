// Our declaration of the recogniser's parameter structs must match the library's; the check
// that guards every call into it has to notice a layout that is off.
#include <gtest/gtest.h>

#include <cstring>

#include "stt/whisper_api.hpp"

namespace {

using stt::whisper::check_layout;
using stt::whisper::ContextParams;
using stt::whisper::FullParams;

// What the library hands out as defaults, written through our own declaration.
void library_defaults(ContextParams& c, FullParams& f) {
    std::memset(&c, 0, sizeof c);
    std::memset(&f, 0, sizeof f);
    c.use_gpu = c.flash_attn = true;
    c.dtw_n_top = -1;
    c.dtw_mem_size = 128u * 1024 * 1024;
    f.n_threads = 4;
    f.n_max_text_ctx = 16384;
    f.no_context = f.print_progress = f.print_timestamps = true;
    f.thold_pt = f.thold_ptsum = 0.01f;
    f.language = "en";
    f.suppress_blank = true;
    f.max_initial_ts = 1.0f;
    f.length_penalty = -1.0f;
    f.temperature_inc = 0.2f;
    f.entropy_thold = 2.4f;
    f.logprob_thold = -1.0f;
    f.no_speech_thold = 0.6f;
    f.greedy.best_of = 5;
    f.beam_search.beam_size = -1;
    f.beam_search.patience = -1.0f;
    f.grammar_penalty = 100.0f;
    f.vad_params = {0.5f, 250, 100, 3.4e38f, 30, 0.1f};
}

TEST(WhisperLayout, MatchingDefaultsPass) {
    ContextParams c;
    FullParams f;
    library_defaults(c, f);
    EXPECT_EQ(check_layout(c, f), std::nullopt);
}

TEST(WhisperLayout, ShiftedOrAlteredLayoutsAreRefused) {
    ContextParams c;
    FullParams f;
    library_defaults(c, f);
    // A library with one more pointer-sized field in front of the callbacks or anywhere before
    // them: everything behind it sits 8 bytes later than we think.
    for (std::size_t at : {offsetof(FullParams, n_max_text_ctx), offsetof(FullParams, language),
                           offsetof(FullParams, progress_callback), offsetof(FullParams, vad_params)}) {
        SCOPED_TRACE(at);
        FullParams shifted;
        std::memcpy(&shifted, &f, sizeof f);
        auto* bytes = reinterpret_cast<unsigned char*>(&shifted);
        std::memmove(bytes + at + 8, bytes + at, sizeof f - at - 8);
        std::memset(bytes + at, 0, 8);
        EXPECT_NE(check_layout(c, shifted), std::nullopt);
    }
    ContextParams older = c;
    older.flash_attn = false;  // a library whose defaults differ in meaning
    EXPECT_NE(check_layout(older, f), std::nullopt);
}

}  // namespace
