// Local recognition figures, each measured side by side in one run:
//  (a) recognition inside our wrapper against a bare whisper call with the same samples and
//      parameters in one state kept across runs, as whisper_full keeps the context's own,
//  (b) audio preparation against the audio's duration, (c) first against second
//      transcription through the command, (d) per model the encoder's time for one 30-second
//      window and the whole recognition of the sample, with the thread count the program uses,
//      with one thread and with every thread the machine has, (e) resident memory with each
//      model loaded, (f) peak memory while preparing a 1-hour recording against the 16 kHz mono
//      result plus a few MiB, and reading its last 13 s against all of it, (g) per model the
//      cost of making the fresh state every run takes (made ahead in the background) against
//      the recognition of the sample.
// It measures the libraries beside it: a copy of it next to another whisper.cpp build
// measures that build the same way.
#include <dlfcn.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "audio/wav_writer.hpp"
#include "main.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "platform/paths.hpp"
#include "stt/audio_prep.hpp"
#include "stt/recognizer.hpp"
#include "stt/whisper_api.hpp"
#include "wachsende_aufnahme.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using app::json;
using namespace std::chrono_literals;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A figure of /proc/self/status in KiB: VmRSS the resident memory, VmHWM its peak (reset to
// the current figure by writing "5" to clear_refs).
long status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

long resident_kib() { return status_kib("VmRSS"); }

// How far preparing the file raises the resident memory at its peak, in KiB, measured in a
// child so nothing of this process's own history counts; -1 when it failed.
long preparation_peak_kib(const fs::path& file) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = resident_kib();
        auto prepared = stt::load_wav_16k_mono(file);
        const long rise = prepared ? status_kib("VmHWM") - before : -1;
        (void)!write(pipe_ends[1], &rise, sizeof rise);
        _exit(0);
    }
    close(pipe_ends[1]);
    long rise = -1;
    if (child < 0 || read(pipe_ends[0], &rise, sizeof rise) != sizeof rise) rise = -1;
    close(pipe_ends[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return rise;
}

const char* kModels[] = {"ggml-tiny.bin", "ggml-base.bin", "ggml-small.bin", "ggml-small-q5_1.bin"};

// The same parameters our wrapper sets, for the bare call.
whisper_full_params bare_params(const stt::whisper::Api& api, int threads) {
    auto params = stt::full_params(api, threads);
    params.language = "de";
    params.progress_callback = [](whisper_context*, whisper_state*, int, void*) {};
    params.abort_callback = [](void*) { return false; };
    return params;
}

void write_noise_wav(const fs::path& path, double seconds, std::uint16_t channels, std::uint32_t rate) {
    auto writer = audio::WavWriter::create(path, channels, rate);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * rate) * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        (void)(*writer)->write(static_cast<std::int16_t>(static_cast<int>(state >> 18) - 8192));
    }
    (void)(*writer)->finalize();
}

// Beyond what the core needs: the encoder on its own, for the time of one 30-second window.
struct Encoder {
    decltype(&::whisper_version) version;
    decltype(&::whisper_pcm_to_mel_with_state) pcm_to_mel;
    decltype(&::whisper_encode_with_state) encode;
};

std::optional<Encoder> open_encoder() {
    void* library = dlopen((*platform::executable_dir() / "libwhisper.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    Encoder encoder{reinterpret_cast<decltype(&::whisper_version)>(dlsym(library, "whisper_version")),
                    reinterpret_cast<decltype(&::whisper_pcm_to_mel_with_state)>(dlsym(library, "whisper_pcm_to_mel_with_state")),
                    reinterpret_cast<decltype(&::whisper_encode_with_state)>(dlsym(library, "whisper_encode_with_state"))};
    if (!encoder.version || !encoder.pcm_to_mel || !encoder.encode) return std::nullopt;
    return encoder;
}

// The fastest of `runs` encodings of the sample's first window.
double encoder_ms(const Encoder& encoder, whisper_context* context, whisper_state* state, const std::vector<float>& samples,
                  int threads, int runs) {
    if (encoder.pcm_to_mel(context, state, samples.data(), static_cast<int>(samples.size()), threads) != 0) return -1;
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        if (encoder.encode(context, state, 0, threads) != 0) return -1;
        const double ms = ms_since(start);
        if (run == 0 || ms < best) best = ms;
    }
    return best;
}

app::CommandResult call(app::App& core, const std::string& name, json args) {
    std::optional<app::CommandResult> answer;
    core.dispatcher().invoke(name, std::move(args), "main", [&](app::CommandResult result) {
        core.runtime().on_main([&answer, result = std::move(result)] { answer = result; });
    });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    return *answer;
}

}  // namespace

// Arguments: the model files to measure (file names in the bench models folder); all without.
int main(int argc, char** argv) {
    app::log::set_console_stream(std::fopen("/dev/null", "w"));
    auto api = stt::whisper::api();
    auto encoder = open_encoder();
    if (!api || !encoder) {
        std::fprintf(stderr, "%s\n", api ? "whisper_encode fehlt" : api.error().c_str());
        return 1;
    }
    const auto& w = **api;
    auto samples = stt::load_wav_16k_mono(SAMPLE_WAV);
    if (!samples) {
        std::fprintf(stderr, "%s\n", samples.error().c_str());
        return 1;
    }
    const double audio_s = static_cast<double>(samples->size()) / 16000.0;
    const int threads = stt::thread_count();
    const int all_threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Lokale Erkennung mit whisper.cpp %s aus %s\n", encoder->version(),
                platform::executable_dir()->c_str());
    std::printf("  (schnellster Lauf bzw. Median; Probe %.2f s; das Programm nimmt %d Threads, der Rechner hat %d)\n",
                audio_s, threads, all_threads);

    // (d) encoder and whole recognition per thread count, and (a) wrapper against bare call.
    std::printf("  %-20s %21s %21s %10s %10s %7s\n", "", "Encoder je 30 s, ms", "Erkennung Probe, ms", "", "", "");
    std::printf("  %-20s %6s %6s %7s %6s %6s %7s %10s %10s %7s\n", "Modell", "Prog.", "1", "alle", "Prog.", "1", "alle",
                "Huelle ms", "direkt ms", "Verh.");
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.empty()) names.assign(std::begin(kModels), std::end(kModels));
    std::string state_lines;  // every run's own state, printed after the table
    for (const std::string& name : names) {
        const fs::path file = fs::path(BENCH_MODELS) / name;
        if (!fs::exists(file)) {
            std::printf("  %-20s fehlt (ninja bench_models)\n", name.c_str());
            continue;
        }
        const long before_kib = resident_kib();
        auto model = stt::load_model(file.string());
        if (!model) {
            std::printf("  %-20s %s\n", name.c_str(), model.error().c_str());
            continue;
        }
        const long loaded_kib = resident_kib() - before_kib;
        const bool small = name.find("small") != std::string::npos;
        const int runs = small ? 3 : 5;
        std::vector<double> wrapped, bare;
        stt::RunOptions options;
        options.threads = threads;
        auto run_wrapped = [&] {
            auto start = Clock::now();
            (void)stt::run_whisper(**model, *samples, options);
            wrapped.push_back(ms_since(start));
        };
        std::unique_ptr<whisper_state, decltype(w.free_state)> kept(w.init_state((*model)->context), w.free_state);
        auto run_bare = [&] {
            auto params = bare_params(w, threads);
            auto start = Clock::now();
            (void)w.full_with_state((*model)->context, kept.get(), params, samples->data(),
                                    static_cast<int>(samples->size()));
            bare.push_back(ms_since(start));
        };
        run_bare();  // warm-up, not counted
        bare.clear();
        // Alternating order, so neither side always runs on warmer caches.
        for (int run = 0; run < runs; ++run) {
            if (run % 2 == 0) {
                run_wrapped();
                run_bare();
            } else {
                run_bare();
                run_wrapped();
            }
        }
        // The fastest run of each side: the least disturbed by whatever else the machine does.
        const double best_wrapped = *std::min_element(wrapped.begin(), wrapped.end());
        const double best_bare = *std::min_element(bare.begin(), bare.end());
        auto recognition_ms = [&](int count) {
            if (count == threads) return best_wrapped;
            options.threads = count;
            std::vector<double> times;
            for (int run = 0; run < (small ? 1 : 2); ++run) {
                auto start = Clock::now();
                (void)stt::run_whisper(**model, *samples, options);
                times.push_back(ms_since(start));
            }
            options.threads = threads;
            return *std::min_element(times.begin(), times.end());
        };
        std::vector<double> states;
        for (int run = 0; run < 5; ++run) {
            auto start = Clock::now();
            w.free_state(w.init_state((*model)->context));
            states.push_back(ms_since(start));
        }
        char state_line[160];
        std::snprintf(state_line, sizeof state_line, "    %-20s %6.1f ms je Lauf = %4.1f %% der Erkennung der Probe\n",
                      name.c_str(), median(states), 100.0 * median(states) / best_wrapped);
        state_lines += state_line;
        const int encodings = small ? 2 : 3;
        std::printf("  %-20s %6.0f %6.0f %7.0f %6.0f %6.0f %7.0f %10.0f %10.0f %7.3f | Speicher %ld MiB\n", name.c_str(),
                    encoder_ms(*encoder, (*model)->context, kept.get(), *samples, threads, encodings),
                    encoder_ms(*encoder, (*model)->context, kept.get(), *samples, 1, encodings),
                    encoder_ms(*encoder, (*model)->context, kept.get(), *samples, all_threads, encodings), best_wrapped,
                    recognition_ms(1), recognition_ms(all_threads), best_wrapped, best_bare, best_wrapped / best_bare,
                    loaded_kib / 1024);
    }
    std::printf("  (Prog. = Threads des Programms; Verh. = Huelle / direkt, Ziel <= 1.05;\n"
                "   Speicher = Zuwachs des belegten Speichers mit geladenem Modell)\n");
    std::printf("  Frischer Zustand je Lauf (whisper_init_state + whisper_free_state, Median aus 5; die Huelle\n"
                "  nimmt in jedem Lauf einen, im Hintergrund vorab gemacht, damit kein Lauf vom vorigen abhaengt):\n%s",
                state_lines.c_str());

    // (b) preparation of 60 s of 48 kHz stereo.
    const fs::path work = fs::temp_directory_path() / "wortfang-stt-bench";
    fs::create_directories(work);
    write_noise_wav(work / "lang.wav", 60.0, 2, 48000);
    std::vector<double> prepare;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        auto prepared = stt::load_wav_16k_mono(work / "lang.wav");
        prepare.push_back(ms_since(start));
    }
    std::printf("  Aufbereitung 60 s 48 kHz Stereo: %.1f ms = %.3f %% der Dauer (Ziel <= 0.2 %%)\n", median(prepare),
                median(prepare) / 600.0);

    // (f) peak memory preparing an hour of 48 kHz 16-bit stereo; a sparse file of silence, the
    // figure does not depend on what is in it.
    {
        constexpr std::uint64_t kFrames = 48000ull * 3600;
        const fs::path hour = work / "stunde.wav";
        auto header = audio::wav_header(2, 48000, static_cast<std::uint32_t>(kFrames * 4));
        std::ofstream(hour, std::ios::binary).write(reinterpret_cast<const char*>(header.data()),
                                                    static_cast<std::streamsize>(header.size()));
        fs::resize_file(hour, header.size() + kFrames * 4);
        const double result_mib = static_cast<double>(kFrames / 3 * sizeof(float)) / (1024.0 * 1024.0);
        const double goal_mib = result_mib + 4.0;
        const long rise_kib = preparation_peak_kib(hour);
        // A pause late in a long recording: the recognition ahead reads from its last cut on.
        auto start = Clock::now();
        const auto all = stt::load_wav_16k_mono(hour);
        const double whole_ms = ms_since(start);
        std::vector<double> tail_ms;
        for (int run = 0; run < 3; ++run) {
            start = Clock::now();
            (void)stt::load_wav_16k_mono(hour, stt::kBlockSamples, kFrames / 3 - 13 * 16000);
            tail_ms.push_back(ms_since(start));
        }
        fs::remove(hour);
        if (rise_kib < 0) {
            std::printf("  Spitzenspeicher Aufbereitung 1 h 48 kHz Stereo: Messung fehlgeschlagen\n");
        } else {
            const double rise_mib = static_cast<double>(rise_kib) / 1024.0;
            std::printf("  Spitzenspeicher Aufbereitung 1 h 48 kHz Stereo: %.0f MiB, Ziel %.0f MiB (Ergebnis %.0f MiB + 4 MiB)"
                        " = %.2fx (Ziel <= 1.00)\n",
                        rise_mib, goal_mib, result_mib, rise_mib / goal_mib);
        }
        if (all)
            std::printf("  Pause nach 1 h 48 kHz Stereo, 13 s seit dem letzten Schnitt: ab dem Schnitt %.1f ms | ganze Datei %.0f ms"
                        " = %.4fx\n",
                        median(tail_ms), whole_ms, median(tail_ms) / whole_ms);
    }

    // (c) first and second transcription through the command; the second finds the model loaded.
    const fs::path resources = *platform::executable_dir() / "resources";
    fs::remove_all(resources);
    fs::create_directories(resources / "models");
    const fs::path base_model = fs::path(BENCH_MODELS) / "ggml-base.bin";
    if (fs::exists(base_model)) {
        fs::create_symlink(base_model, resources / "models" / "ggml-base.bin");
        platform::gtk::GlibMainThread main_thread;
        app::App core(main_thread);
        wortfang::build_core(core);
        double first = 0, second = 0;
        for (double* slot : {&first, &second}) {
            auto start = Clock::now();
            auto result = call(core, "transcribe_local", {{"filePath", SAMPLE_WAV}});
            *slot = ms_since(start);
            if (!result.ok) std::printf("  Fehler: %s\n", result.error.c_str());
        }
        std::printf("  transcribe_local ggml-base: erstes Mal %.0f ms (mit Laden), zweites Mal %.0f ms = %.2fx\n", first,
                    second, second / first);
    }
    fs::remove_all(resources);

    // (g) the stop's recognition of a dictation that ends in a pause: with the text recognised
    // ahead at the pause, and of the same file without; the model is loaded for both.
    fs::create_directories(resources / "models");
    {
        platform::gtk::GlibMainThread main_thread;
        app::App core(main_thread);
        wortfang::build_core(core);
        std::printf("  Stopp -> Text (transcribe_local) nach 4 s Diktat und 0.8 s Pause, Median aus 3:\n");
        for (const char* name : {"ggml-base.bin", "ggml-small.bin"}) {
            const fs::path model = fs::path(BENCH_MODELS) / name;
            if (!fs::exists(model)) {
                std::printf("    %-18s fehlt (ninja bench_models)\n", name);
                continue;
            }
            fs::create_symlink(model, resources / "models" / name);
            const json weise = {{"model", name}, {"language", "de"}, {"stilleKuerzen", true}};
            (void)call(core, "stt_preload", {{"model", name}});
            std::vector<double> ahead, without, run_ahead;
            for (int run = 0; run < 3; ++run) {
                test_support::WachsendeAufnahme aufnahme(work / ("vorab" + std::to_string(run) + ".wav"));
                auto slots = *core.state<stt::SttState>().lock();
                auto vorab = std::make_shared<stt::Vorerkennung>(
                    aufnahme.path(), aufnahme.counters, [weise] { return stt::erkennungsweise(weise); }, slots.model);
                {
                    std::lock_guard lock(slots.vorerkennung->mutex);
                    slots.vorerkennung->current = vorab;
                }
                aufnahme.sprechen(4.0);
                aufnahme.schweigen(0.8);
                const auto paused = Clock::now();
                while (vorab->runs_finished() + vorab->runs_aborted() == 0) std::this_thread::sleep_for(2ms);
                run_ahead.push_back(ms_since(paused));
                aufnahme.beenden();
                vorab->recording_ended();
                json args = weise;
                args["filePath"] = aufnahme.path().string();
                auto start = Clock::now();
                (void)call(core, "transcribe_local", args);
                ahead.push_back(ms_since(start));
                fs::copy_file(aufnahme.path(), work / "ohne.wav", fs::copy_options::overwrite_existing);
                args["filePath"] = (work / "ohne.wav").string();
                start = Clock::now();
                (void)call(core, "transcribe_local", args);
                without.push_back(ms_since(start));
            }
            std::printf("    %-18s ohne Vorab %6.0f ms | mit Vorab %6.1f ms = %.0fx schneller (Ziel >= 10x bei base)"
                        " | Vorab-Lauf fertig %.0f ms nach Pausenbeginn\n",
                        name, median(without), median(ahead), median(without) / std::max(median(ahead), 0.01),
                        median(run_ahead));
        }

        // (h) a 2-minute dictation with a pause every 12 s that ends in speech: the stop with the
        // segments recognised during the recording, without them, and a 10 s dictation's stop.
        const char* name = "ggml-base.bin";
        if (fs::exists(resources / "models" / name)) {
            const json weise = {{"model", name}, {"language", "de"}, {"stilleKuerzen", true}};
            auto stop_ms = [&](const fs::path& file) {
                json args = weise;
                args["filePath"] = file.string();
                auto start = Clock::now();
                auto result = call(core, "transcribe_local", args);
                if (!result.ok) std::printf("    Fehler: %s\n", result.error.c_str());
                return ms_since(start);
            };
            test_support::WachsendeAufnahme lang(work / "zwei-minuten.wav");
            auto slots = *core.state<stt::SttState>().lock();
            auto vorab = std::make_shared<stt::Vorerkennung>(
                lang.path(), lang.counters, [weise] { return stt::erkennungsweise(weise); }, slots.model);
            {
                std::lock_guard lock(slots.vorerkennung->mutex);
                slots.vorerkennung->current = vorab;
            }
            // Written as fast as the segments are recognised: in real time they keep up on two cores.
            for (std::size_t segment = 1; segment <= 8; ++segment) {
                lang.sprechen(12.6);
                lang.schweigen(0.7);
                while (vorab->segments() < segment) std::this_thread::sleep_for(5ms);
            }
            lang.sprechen(12.0);
            lang.beenden();
            vorab->recording_ended();
            const double segmented = stop_ms(lang.path());
            fs::copy_file(lang.path(), work / "zwei-minuten-ohne.wav", fs::copy_options::overwrite_existing);
            const double whole = stop_ms(work / "zwei-minuten-ohne.wav");
            test_support::WachsendeAufnahme kurz(work / "zehn-sekunden.wav");
            kurz.sprechen(10.0);
            kurz.beenden();
            const double ten = stop_ms(kurz.path());
            std::printf("  Stopp -> Text 2-Minuten-Diktat (ggml-base, Pause alle 13 s, endet mit Sprache): mit Abschnitten"
                        " %.0f ms | ohne %.0f ms | 10-s-Diktat %.0f ms | mit Abschnitten = %.2fx 10 s (Ziel <= 1.5x)\n",
                        segmented, whole, ten, segmented / ten);
        }
    }
    fs::remove_all(resources);
    fs::remove_all(work);
    return 0;
}
