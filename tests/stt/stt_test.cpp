// Local recognition end to end: commands on a real core, the real library, generated models.
#include <glib.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "app/log.hpp"
#include "app/text.hpp"
#include "audio/wav_writer.hpp"
#include "http_server.hpp"
#include "wachsende_aufnahme.hpp"
#include "main.hpp"
#include "net/backend.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "platform/paths.hpp"
#include "stt/audio_prep.hpp"
#include "stt/recognizer.hpp"
#include "stt/whisper_api.hpp"

namespace {

namespace fs = std::filesystem;
using app::json;
using namespace std::chrono_literals;

// The user's own models folder is part of every listing: it is a private one here, set before
// GLib first reads the variable, so models on this computer never reach a test.
const fs::path kUserData = [] {
    const auto folder = fs::canonical("/proc/self/exe").parent_path() / "nutzerdaten";
    // Models left by an earlier run that ended before its TearDown would otherwise appear in this
    // run's listings.
    fs::remove_all(folder);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return folder;
}();

// Speech-like noise, so preparation has real work; the generated models ignore the content.
void write_wav(const fs::path& path, double seconds, std::uint32_t rate = 16000) {
    auto writer = audio::WavWriter::create(path, 1, rate);
    // A failed ASSERT in a helper leaves only the helper: the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(writer);
    // A fixed start value gives the same samples in each run, so results can be compared between
    // runs and between files.
    std::uint32_t state = 12345;
    // 2.0 s at 16000 Hz give 32000 samples. Zero seconds give a finished WAV file without samples,
    // which the error test relies on.
    const auto count = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps by definition. The shift below keeps the top 12 bits, 0 to
        // 4095, and subtracting 2048 gives samples from -2048 to 2047, which always fit into 16
        // bits.
        state = state * 1664525u + 1013904223u;
        (void)(*writer)->write(static_cast<std::int16_t>(static_cast<int>(state >> 20) - 2048));
    }
    ASSERT_TRUE((*writer)->finalize());
}

// Each test gets a real core with its commands, a resources folder beside the test program, a log
// in a temporary file and a record of all events. Commands go in through start() or call(); their
// answers arrive by way of the GLib main loop, which runs only while pump_until() turns it. A test
// that waits in another way would therefore never see a pending answer.
class LocalRecognition : public ::testing::Test {
protected:
    void SetUp() override {
        resources_ = *platform::executable_dir() / "resources";
        // Starts from an empty folder even if an earlier run was stopped before its TearDown.
        fs::remove_all(resources_);
        fs::create_directories(models());
        fs::create_directories(resources_ / "samples");
        fs::copy_file(SAMPLE_WAV, resources_ / "samples" / "klangprobe.wav");
        work_ = resources_ / "work";
        fs::create_directories(work_);
        log_ = std::tmpfile();
        // Set before the core is built, so that what it logs while starting is captured as well.
        app::log::set_console_stream(log_);
        core_ = std::make_unique<app::App>(main_thread_);
        wortfang::build_core(*core_);
        core_->events().observe([this](std::optional<std::string_view>, std::string_view event, const json& payload) {
            // Events can be emitted from a worker while the test reads them on its own thread,
            // hence the lock here and in events_named().
            std::lock_guard lock(events_mutex_);
            events_.push_back({{"event", event}, {"payload", payload}});
        });
    }
    void TearDown() override {
        // The core goes first: until it is gone it may still write to log_ and call the observer,
        // which uses events_. Only then is the stream switched back and closed.
        core_.reset();
        app::log::set_console_stream(stdout);
        std::fclose(log_);
        fs::remove_all(resources_);
        fs::remove_all(kUserData);
    }

    fs::path models() const { return resources_ / "models"; }
    // copy_file throws when the target exists, so a test can install each name only once unless
    // the model was deleted in between.
    void install_model(const std::string& name) { fs::copy_file(MICRO_MODEL, models() / name); }

    std::string log_text() {
        // What is still buffered has to be written out before the stream is read from its start.
        // Afterwards the position goes back to the end, so that later records are appended and do
        // not overwrite earlier ones.
        std::fflush(log_);
        std::string text;
        std::rewind(log_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, log_)) > 0;) text.append(buffer, n);
        std::fseek(log_, 0, SEEK_END);
        return text;
    }
    std::size_t count_in_log(const std::string& needle) {
        auto text = log_text();
        std::size_t count = 0;
        // The search goes on one character after each hit, so overlapping occurrences count too.
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
        return count;
    }
    std::vector<json> events_named(const std::string& name) {
        // The payloads are copied out in order of arrival, so the caller compares them without
        // holding the lock.
        std::lock_guard lock(events_mutex_);
        std::vector<json> found;
        for (const auto& e : events_)
            if (e["event"] == name) found.push_back(e["payload"]);
        return found;
    }

    // Starts a command; the answer lands in the returned slot once the loop has run.
    std::shared_ptr<std::optional<app::CommandResult>> start(const std::string& name, json args = json::object()) {
        // Shared with the callback, so the slot is still there when an answer arrives after the
        // test has stopped waiting for it.
        auto answer = std::make_shared<std::optional<app::CommandResult>>();
        core_->dispatcher().invoke(name, std::move(args), "main", [answer, this](app::CommandResult result) {
            // The slot is written on the main loop, the same thread that looks at it in
            // pump_until(), and so needs no lock of its own.
            core_->runtime().on_main([answer, result = std::move(result)] { *answer = result; });
        });
        return answer;
    }
    // Turns the main loop until the condition holds or the limit has passed, and returns whether
    // it holds. The condition runs on the test's thread between two iterations.
    template <class Condition>
    bool pump_until(Condition done, std::chrono::seconds limit = 120s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // An iteration blocks until some source is ready. This timer does nothing but wake it
        // about every 5 ms, so that the condition and the deadline are looked at even when nothing
        // else happens.
        guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
        g_source_remove(tick);
        // Asked once more, so a condition that came true in the last iteration before the deadline
        // still counts.
        return done();
    }
    app::CommandResult call(const std::string& name, json args = json::object()) {
        auto answer = start(name, std::move(args));
        EXPECT_TRUE(pump_until([&] { return answer->has_value(); })) << name << " never answered";
        // After a timeout the caller gets a failure with its own text instead of an empty
        // optional, so the test can go on and print it.
        return answer->value_or(app::CommandResult::failure("keine Antwort"));
    }

    // Declared before core_, which is built on it, so it is also destroyed after it.
    platform::gtk::GlibMainThread main_thread_;
    std::unique_ptr<app::App> core_;
    fs::path resources_, work_;
    std::FILE* log_ = nullptr;
    std::mutex events_mutex_;
    std::vector<json> events_;
};

TEST_F(LocalRecognition, KeepsTheModelBetweenTranscriptions) {
    install_model("ggml-base.bin");
    write_wav(work_ / "a.wav", 2.0);
    for (int round = 0; round < 2; ++round) {
        auto text = call("transcribe_local", {{"filePath", (work_ / "a.wav").string()}, {"language", "de"}});
        ASSERT_TRUE(text.ok) << text.error << "\n" << log_text();
        EXPECT_EQ(text.value, "Hallo Welt");
        // Looked at in the first round only: events_ is not emptied between the rounds, so the
        // second run's progress would follow the first's and start low again.
        if (round == 0) {
            // Progress only ever rises within a run.
            auto progress = events_named("stt-progress");
            ASSERT_FALSE(progress.empty());
            for (std::size_t i = 0; i < progress.size(); ++i) {
                EXPECT_GE(progress[i].get<int>(), 0);
                EXPECT_LE(progress[i].get<int>(), 100);
                if (i > 0) {
                    EXPECT_GT(progress[i].get<int>(), progress[i - 1].get<int>());
                }
            }
        }
    }
    EXPECT_EQ(count_in_log("[STT] Modell geladen: ggml-base.bin in "), 1u) << log_text();
    EXPECT_EQ(count_in_log("[STT] Backends geladen: "), 1u);
    EXPECT_EQ(count_in_log("| Laden 0 ms"), 1u) << "the second run loads nothing\n" << log_text();
    // "Hallo Welt" has ten characters with its space, and each of the two rounds logs one such
    // line.
    EXPECT_EQ(count_in_log("[STT] Fertig: 10 Zeichen"), 2u);
}

TEST_F(LocalRecognition, ModelChoiceFallbackAndSwitch) {
    install_model("ggml-base.bin");
    install_model("ggml-small-q5_1.bin");
    // At 48000 Hz the recording has to be brought to 16 kHz before recognition, so this test
    // covers that path as well.
    write_wav(work_ / "b.wav", 1.0, 48000);

    // The spaces around the name and its capitals must not matter: it has to find ggml-base.bin
    // without reporting a fallback.
    auto exact = call("transcribe_local", {{"filePath", (work_ / "b.wav").string()}, {"model", "  GGML-BASE.BIN "}});
    ASSERT_TRUE(exact.ok) << exact.error;
    EXPECT_TRUE(events_named("stt-model-fallback").empty()) << "found ignoring case";

    auto fallback = call("transcribe_local", {{"filePath", (work_ / "b.wav").string()}, {"model", "ggml-large.bin"}});
    ASSERT_TRUE(fallback.ok) << fallback.error;
    auto events = events_named("stt-model-fallback");
    ASSERT_EQ(events.size(), 1u);
    // "datei" is the model really used, "statt" the one asked for. The page can name both,
    // although the command itself succeeds.
    EXPECT_EQ(events[0], json({{"datei", "ggml-small-q5_1.bin"}, {"statt", "ggml-large.bin"}}));
    EXPECT_NE(log_text().find("[STT] Modellwechsel -> " + (models() / "ggml-small-q5_1.bin").string()), std::string::npos);
    // One load for ggml-base.bin and one for the fallback; the switch replaced the first model.
    EXPECT_EQ(count_in_log("[STT] Modell geladen:"), 2u);

    auto preload = call("stt_preload", {{"model", "ggml-large.bin"}});
    ASSERT_TRUE(preload.ok);
    // The preload makes the same choice as the transcription and returns the pair as its answer.
    // The count of loads below stays at two because that model is already in the slot.
    EXPECT_EQ(preload.value, json({{"datei", "ggml-small-q5_1.bin"}, {"statt", "ggml-large.bin"}}));
    EXPECT_EQ(count_in_log("[STT] Modell geladen:"), 2u) << "already loaded";
    EXPECT_EQ(call("stt_available_models").value, json({"ggml-base.bin", "ggml-small-q5_1.bin"}));

    ASSERT_TRUE(call("stt_unload").ok);
    // Unloading with nothing loaded succeeds as well, so callers need not know the state
    // beforehand.
    ASSERT_TRUE(call("stt_unload").ok);
    EXPECT_EQ(count_in_log("[STT] Modell freigegeben"), 1u) << "a second unload logs nothing";
}

// A load in progress holds the engine for as long as it takes. Here the model file is a pipe
// the test fills only once stt_unload has answered, so an unload that waits for the load
// answers only after that (the pipe is filled after 30 s at the latest).
TEST_F(LocalRecognition, UnloadDuringALoadAnswersAtOnceAndTheModelGoes) {
    const auto pipe = work_ / "langsam.bin";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The pointer is copied out and the state's lock ends with this statement. Held any longer, it
    // would block the commands that need the same state.
    auto slot = core_->state<stt::SttState>().lock()->model;
    std::atomic<bool> load_done{false};
    std::optional<app::Result<stt::Loaded>> loaded;
    std::thread loader([&] {
        // Called directly on a thread of its own instead of through a command, so that the test
        // can examine what the interrupted load hands back.
        loaded.emplace(stt::get_or_load(*slot, pipe.string()));
        load_done = true;
    });
    // Writers can open a pipe only once its reader has: then the load is under way.
    int fd = -1;
    // Also ends when the load has already finished, which here means that it failed before it
    // opened the pipe.
    for (auto deadline = std::chrono::steady_clock::now() + 60s; fd < 0 && !load_done;) {
        // Without a reader, a non-blocking open for writing fails at once instead of waiting. That
        // turns the open into a question that can be repeated every 10 ms until the loader has
        // opened its end.
        fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && std::chrono::steady_clock::now() > deadline) break;
        if (fd < 0) std::this_thread::sleep_for(10ms);
    }
    if (fd < 0) {
        // Joined before the test returns, because destroying a thread that is still joinable ends
        // the whole program.
        loader.join();
        FAIL() << "the load never opened the model file: " << (loaded && !*loaded ? loaded->error() : "") << "\n" << log_text();
    }
    ::fcntl(fd, F_SETFL, 0);
    std::atomic<bool> release{false}, feeding{false};
    std::thread feeder([&] {
        // The 30 s limit lets the test end even if stt_unload does wait for the load: the pipe is
        // filled then, the load finishes, and the test reports a failure instead of hanging.
        for (auto deadline = std::chrono::steady_clock::now() + 30s; !release && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(10ms);
        // Set before the first byte is written. As long as it is false the load cannot have
        // finished, which is what makes it usable as proof below.
        feeding = true;
        std::ifstream model(MICRO_MODEL, std::ios::binary);
        char buffer[65536];
        // The last read usually comes up short and fails, but gcount() still tells how much
        // arrived. With 100000 bytes the rounds would handle 65536 and then 34464.
        while (model.read(buffer, sizeof buffer) || model.gcount() > 0) {
            const char* at = buffer;
            for (auto left = static_cast<std::size_t>(model.gcount()); left > 0;) {
                // A write may take fewer bytes than offered, so the loop carries on after those
                // taken. The descriptor blocks by now, so a full pipe makes the feeder wait for
                // the loader instead of failing.
                const ssize_t n = ::write(fd, at, left);
                if (n <= 0) break;
                at += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    });

    auto unload = start("stt_unload");
    const bool answered = pump_until([&] { return unload->has_value(); }, 60s);
    // Read before release is set; afterwards the feeder may start at any moment and the flag would
    // say nothing about the order.
    const bool answered_during_load = answered && !feeding;
    // Release comes before the joins, or the feeder would sit out its 30 s. The feeder is joined
    // first because the loader needs the last bytes and the end of the pipe.
    release = true;
    feeder.join();
    loader.join();
    // The assertions start only now that both threads are joined, since a failed ASSERT returns
    // from the test at once.
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered_during_load) << "stt_unload waited for the load";
    EXPECT_TRUE((*unload)->ok);

    ASSERT_TRUE(loaded && *loaded) << (loaded ? loaded->error() : "") << "\n" << log_text();
    EXPECT_TRUE((*loaded)->loaded_now);
    EXPECT_NE((*loaded)->model, nullptr) << "the call that asked for the model still gets it";
    {
        // The lock has a block of its own, because stt_preload further down needs the same slot.
        std::lock_guard lock(slot->mutex);
        EXPECT_EQ(slot->model, nullptr) << "a load asked for before the unload is not kept";
    }
    EXPECT_EQ(count_in_log("[STT] Modell freigegeben"), 1u) << log_text();

    // A load asked for after the unload is kept as before.
    install_model("ggml-base.bin");
    ASSERT_TRUE(call("stt_preload").ok);
    std::lock_guard lock(slot->mutex);
    ASSERT_NE(slot->model, nullptr);
    // The path tells the newly loaded model from the one that came through the pipe.
    EXPECT_EQ(slot->model->path, (models() / "ggml-base.bin").string());
}

TEST_F(LocalRecognition, OverlappingTranscriptionsShareTheModelSafely) {
    install_model("ggml-base.bin");
    // Both commands are started before the loop is turned, and 25 s of audio gives each run enough
    // work to overlap with the other.
    write_wav(work_ / "c.wav", 25.0);
    // The second asks for the language with a NUL in it: detection instead of a cut-off name.
    auto first = start("transcribe_local", {{"filePath", (work_ / "c.wav").string()}});
    // The length of 4 keeps the NUL and the "x" behind it; from the literal alone only "de" would
    // arrive, which is a valid language.
    auto second = start("transcribe_local", {{"filePath", (work_ / "c.wav").string()}, {"language", std::string("de\0x", 4)}});
    ASSERT_TRUE(pump_until([&] { return first->has_value() && second->has_value(); }));
    EXPECT_TRUE((*first)->ok) << (*first)->error;
    EXPECT_TRUE((*second)->ok) << (*second)->error;
    EXPECT_EQ((*first)->value, "Hallo Welt");
    EXPECT_EQ((*second)->value, "Hallo Welt");
    EXPECT_EQ(count_in_log("[STT] Modell geladen:"), 1u) << "both use the one loaded model";
}

TEST_F(LocalRecognition, CancelStopsARunningTranscription) {
    install_model("ggml-base.bin");
    EXPECT_TRUE(call("stt_cancel").ok);
    EXPECT_EQ(count_in_log("Abbruch"), 0u) << "cancel while idle logs nothing";

    // Ten minutes of audio, so that the run is still going when the cancel arrives.
    write_wav(work_ / "long.wav", 600.0);
    auto answer = start("transcribe_local", {{"filePath", (work_ / "long.wav").string()}});
    // The first progress event shows that computing has begun. The answer is watched too, so that
    // a run which fails early ends the wait at once instead of after the limit.
    ASSERT_TRUE(pump_until([&] { return !events_named("stt-progress").empty() || answer->has_value(); }));
    ASSERT_FALSE(answer->has_value()) << "finished before it could be cancelled: " << (*answer)->error;
    EXPECT_TRUE(call("stt_cancel").ok);
    ASSERT_TRUE(pump_until([&] { return answer->has_value(); }));
    EXPECT_FALSE((*answer)->ok);
    // A fixed word and not a sentence, so a caller can tell a cancel from a real failure.
    EXPECT_EQ((*answer)->error, "ABORTED");
    EXPECT_EQ(count_in_log("[STT] Abbruch angefordert"), 1u);
}

TEST_F(LocalRecognition, ErrorsAreTextsAndTheBenchmarkGoesOn) {
    struct Case {
        const char* what;
        json args;
        std::string prefix;
    } before_models[] = {
        {"no models", {{"filePath", SAMPLE_WAV}}, "Kein Modell im models-Ordner gefunden."},
        {"no recording", {{"filePath", "/nirgends/x.wav"}}, "Audio-Datei nicht gefunden: /nirgends/x.wav"},
    };
    // rfind from position 0 can match only at the very start, so this checks the beginning of the
    // message and leaves the rest open.
    for (const auto& c : before_models) {
        auto result = call("transcribe_local", c.args);
        EXPECT_EQ(result.error.rfind(c.prefix, 0), 0u) << c.what << ": " << result.error;
    }
    EXPECT_EQ(call("stt_benchmark").error, "Kein Modell im models-Ordner gefunden");
    EXPECT_EQ(call("stt_available_models").value, json::array());

    install_model("ggml-base.bin");
    std::ofstream(models() / "ggml-kaputt.bin") << "kein Modell";
    // Only the four letters of the header, so reading the file must fail with a message of its own
    // and not count as an empty recording.
    std::ofstream(work_ / "leer.wav") << "RIFF";
    // The model is named, so the result does not depend on which of the two installed files would
    // be chosen by default.
    auto broken_wav = call("transcribe_local", {{"filePath", (work_ / "leer.wav").string()}, {"model", "ggml-base.bin"}});
    EXPECT_EQ(broken_wav.error.rfind("WAV-Datei nicht lesbar: ", 0), 0u) << broken_wav.error;
    // A proper WAV file without any samples: it can be read, and the refusal comes from the
    // missing audio.
    write_wav(work_ / "stumm.wav", 0.0);
    EXPECT_EQ(call("transcribe_local", {{"filePath", (work_ / "stumm.wav").string()}, {"model", "ggml-base.bin"}}).error,
              "Keine Audiodaten");
    auto broken_model = call("transcribe_local", {{"filePath", SAMPLE_WAV}, {"model", "ggml-kaputt.bin"}});
    EXPECT_EQ(broken_model.error, "Modell konnte nicht geladen werden: " + (models() / "ggml-kaputt.bin").string());

    // The command as a whole succeeds although one of the two models cannot be loaded; that
    // failure is a text in the model's own entry, with an elapsed time of 0.
    auto bench = call("stt_benchmark");
    ASSERT_TRUE(bench.ok) << bench.error;
    ASSERT_EQ(bench.value["entries"].size(), 2u);
    const auto& good = bench.value["entries"][0];
    const auto& bad = bench.value["entries"][1];
    EXPECT_EQ(good["model_file"], "ggml-base.bin");
    EXPECT_TRUE(good["error"].is_null()) << good;
    EXPECT_GT(good["realtime_factor"].get<double>(), 0.0);
    EXPECT_EQ(bad["model_file"], "ggml-kaputt.bin");
    EXPECT_EQ(bad["error"], "Modell konnte nicht geladen werden: " + (models() / "ggml-kaputt.bin").string());
    EXPECT_EQ(bad["elapsed_ms"], 0);
    EXPECT_GT(bench.value["audio_seconds"].get<double>(), 1.0);
    EXPECT_GE(bench.value["threads"].get<int>(), 1);
    EXPECT_FALSE(bench.value["capabilities"].get<std::string>().empty());
    EXPECT_NE(bench.value["cpu"], "");
}

// The model manager's commands through the dispatcher, against a local server that serves the
// generated model under every name: ggml-small-q5_1.bin has no sum in the catalogue and passes
// by loading, ggml-base.bin fails its sum.
TEST_F(LocalRecognition, ModelManagerDownloadsChecksCancelsAndDeletes) {
    auto model = std::make_shared<const std::string>([] {
        std::ifstream in(MICRO_MODEL, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    test_http::Server server(test_http::Reply::file_of(model));
    // From here on downloads go to the local server. The file name is appended to this address, so
    // ggml-small-q5_1.bin is requested as /quelle/ggml-small-q5_1.bin.
    core_->state<backend::Konfiguration>().lock()->modellquelle.text = server.url() + "/quelle";
    // Asks for a new catalogue at each call, so it shows the state after the latest command. A
    // file that is not listed gives a null value.
    auto entry = [&](const std::string& file) {
        auto katalog = call("modelle_katalog");
        EXPECT_TRUE(katalog.ok) << katalog.error;
        for (const auto& e : katalog.value["modelle"])
            if (e["datei"] == file) return e;
        return json();
    };
    // The final states only: running and checking are left out, so a finished download should have
    // exactly one entry here per try.
    auto ends = [&](const std::string& file) {
        std::vector<json> found;
        for (const auto& e : events_named("modell-download"))
            if (e["datei"] == file && e["zustand"] != "laeuft" && e["zustand"] != "pruefen") found.push_back(e);
        return found;
    };

    auto katalog = call("modelle_katalog");
    ASSERT_TRUE(katalog.ok) << katalog.error;
    std::vector<std::string> files;
    for (const auto& e : katalog.value["modelle"]) files.push_back(e["datei"]);
    EXPECT_EQ(files, (std::vector<std::string>{"ggml-tiny.bin", "ggml-base.bin", "ggml-small.bin", "ggml-small-q5_1.bin",
                                               "ggml-medium.bin", "ggml-large-v3-turbo.bin", "ggml-large-v3-turbo-q5_0.bin"}));
    EXPECT_EQ(katalog.value["ordner"], models().string());
    // The recommendation depends on the machine, so the expected value is derived from the same
    // thread count: up to two threads get the smaller model.
    EXPECT_EQ(katalog.value["empfohlen"], stt::thread_count() <= 2 ? "ggml-base.bin" : "ggml-small-q5_1.bin");

    // Without a sum: checked by loading, then listed and chosen like any model.
    auto loaded = call("modell_herunterladen", {{"datei", "ggml-small-q5_1.bin"}});
    ASSERT_TRUE(loaded.ok) << loaded.error << "\n" << log_text();
    EXPECT_EQ(loaded.value, json({{"datei", "ggml-small-q5_1.bin"}}));
    EXPECT_EQ(server.requests().at(0).target, "/quelle/ggml-small-q5_1.bin");
    std::vector<std::string> states;
    for (const auto& e : events_named("modell-download")) states.push_back(e["zustand"]);
    // At least one "laeuft", then "pruefen" and "fertig". All but the last two must be "laeuft",
    // so five events would need three of them.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.back(), "fertig");
    EXPECT_EQ(states[states.size() - 2], "pruefen");
    EXPECT_EQ(std::count(states.begin(), states.end(), "laeuft"), static_cast<long>(states.size()) - 2);
    EXPECT_EQ(events_named("modell-download").back()["bytes"], model->size());
    auto installed = entry("ggml-small-q5_1.bin");
    EXPECT_EQ(installed["installiert"], true);
    EXPECT_EQ(installed["loeschbar"], true);
    EXPECT_EQ(installed["groesse"], model->size());
    EXPECT_EQ(call("stt_available_models").value, json({"ggml-small-q5_1.bin"}));

    auto wrong = call("modell_herunterladen", {{"datei", "ggml-base.bin"}});
    EXPECT_EQ(wrong.error, "Prüfsumme stimmt nicht – die Datei wurde verworfen");
    // The page learns of the failure once, with the same text that the command answers.
    ASSERT_EQ(ends("ggml-base.bin").size(), 1u);
    EXPECT_EQ(ends("ggml-base.bin")[0]["fehler"], wrong.error);
    EXPECT_FALSE(fs::exists(models() / "ggml-base.bin.part"));

    // This answer takes the place of the model for the next request.
    server.script(test_http::Reply::with(404, "text/html", "weg"));
    EXPECT_EQ(call("modell_herunterladen", {{"datei", "ggml-tiny.bin"}}).error, "Server antwortet mit HTTP 404");
    // The first two end in a name the catalogue knows. Only the whole text counts, so a folder in
    // front makes the name unknown.
    for (const std::string name : {"../ggml-base.bin", "quelle/ggml-base.bin", "ggml-gibtsnicht.bin"})
        EXPECT_EQ(call("modell_herunterladen", {{"datei", name}}).error, "Unbekanntes Modell: " + name);
    for (const std::string name : {"../ggml-small-q5_1.bin", "models/ggml-small-q5_1.bin"})
        EXPECT_EQ(call("modell_loeschen", {{"datei", name}}).error, "Unbekanntes Modell: " + name);
    // The 404 left neither a model nor a part under this name, so there is nothing to delete.
    EXPECT_EQ(call("modell_loeschen", {{"datei", "ggml-tiny.bin"}}).error, "Modell nicht installiert: ggml-tiny.bin");

    // Deleting the loaded model lets go of it first.
    ASSERT_TRUE(call("stt_preload", {{"model", "ggml-small-q5_1.bin"}}).ok);
    ASSERT_TRUE(call("modell_loeschen", {{"datei", "ggml-small-q5_1.bin"}}).ok);
    EXPECT_EQ(count_in_log("[STT] Modell freigegeben"), 1u) << log_text();
    EXPECT_FALSE(fs::exists(models() / "ggml-small-q5_1.bin"));
    // The slot must be empty as well, or the next transcription would go on using a model whose
    // file no longer exists.
    EXPECT_EQ(core_->state<stt::SttState>().lock()->model->model, nullptr);

    // A running download: a second one and a delete are refused; a cancel keeps the part.
    auto half_way = test_http::Reply::file_of(model);
    half_way.stop_at = model->size() / 2;
    // Keeps the connection open after half the file, so the download stays in progress until the
    // cancel and the refusals below can be observed.
    half_way.hold = true;
    server.script(half_way);
    const auto part = models() / "ggml-tiny.bin.part";
    auto running = start("modell_herunterladen", {{"datei", "ggml-tiny.bin"}});
    // Waits until the half has reached the disk, because the size of the part is compared after
    // the cancel.
    ASSERT_TRUE(pump_until([&] { return running->has_value() || (fs::exists(part) && fs::file_size(part) == model->size() / 2); }, 60s));
    ASSERT_FALSE(running->has_value()) << (*running)->error;
    EXPECT_EQ(call("modell_herunterladen", {{"datei", "ggml-tiny.bin"}}).error, "Dieses Modell wird bereits geladen");
    EXPECT_EQ(call("modell_loeschen", {{"datei", "ggml-tiny.bin"}}).error, "Modell wird gerade geladen");
    EXPECT_EQ(entry("ggml-tiny.bin")["laeuft"], true);
    EXPECT_TRUE(call("modell_download_abbrechen", {{"datei", "ggml-tiny.bin"}}).ok);
    ASSERT_TRUE(pump_until([&] { return running->has_value(); }, 60s));
    EXPECT_EQ((*running)->error, "Download abgebrochen");
    EXPECT_EQ(ends("ggml-tiny.bin").back()["zustand"], "abgebrochen");
    auto resumable = entry("ggml-tiny.bin");
    EXPECT_EQ(resumable["teilBytes"], model->size() / 2);
    EXPECT_EQ(resumable["laeuft"], false);
    // Unlike the earlier try with this name there is a part now. Deleting removes it although no
    // finished model exists, and teilBytes falls back to 0.
    ASSERT_TRUE(call("modell_loeschen", {{"datei", "ggml-tiny.bin"}}).ok);
    EXPECT_EQ(entry("ggml-tiny.bin")["teilBytes"], 0);
}

// Adds recognition ahead of the stop. A test grows a recording in steps, a Vorerkennung watches it
// and recognises at pauses, and erkennen() then plays the stop by sending transcribe_local for the
// same path. Whether the early text was used shows in the log and in the run counters.
class Vorab : public LocalRecognition {
protected:
    // As start_recording does when it gets transcribe_local's arguments.
    std::shared_ptr<stt::Vorerkennung> vorerkennen(const test_support::WachsendeAufnahme& aufnahme, const json& weise) {
        // A copy of the slots, so the state's lock is already released when the object is built
        // and entered.
        auto slots = *core_->state<stt::SttState>().lock();
        auto vorab = std::make_shared<stt::Vorerkennung>(
            aufnahme.path(), aufnahme.counters, [weise] { return stt::erkennungsweise(weise); }, slots.model);
        std::lock_guard lock(slots.vorerkennung->mutex);
        // transcribe_local finds the run ahead through this entry. Without it each stop would
        // recognise the whole recording itself.
        slots.vorerkennung->current = vorab;
        return vorab;
    }
    // Keeps the loaded model busy, so a run that starts meanwhile waits at its beginning.
    std::unique_lock<std::mutex> hold_model() {
        // Loads the model first, so that the slot has one to hold.
        EXPECT_TRUE(call("stt_preload", {{"model", "ggml-base.bin"}}).ok);
        auto slot = core_->state<stt::SttState>().lock()->model;
        // The slot's mutex is held just long enough to copy the pointer. The returned lock is on
        // the model's own running mutex, so loading and unloading are not blocked by it.
        std::lock_guard lock(slot->mutex);
        // Keeps the model alive for as long as the test holds a lock on its mutex, even if the
        // slot lets go of it.
        held_ = slot->model;
        return std::unique_lock(held_->running);
    }
    app::CommandResult erkennen(const test_support::WachsendeAufnahme& aufnahme, json weise) {
        // The path ties the request to the recording that was watched; the other arguments must
        // match those of the run ahead for its text to be used.
        weise["filePath"] = aufnahme.path().string();
        return call("transcribe_local", std::move(weise));
    }

    const json weise_ = {{"model", "ggml-base.bin"}, {"language", "de"}, {"stilleKuerzen", true}};
    std::shared_ptr<stt::LoadedModel> held_;
};

TEST_F(Vorab, ThePausesTextIsTheStopsTextAndTheSameAsWithoutIt) {
    install_model("ggml-base.bin");
    test_support::WachsendeAufnahme aufnahme(work_ / "pause.wav");
    auto vorab = vorerkennen(aufnahme, weise_);
    aufnahme.sprechen(3.0);
    aufnahme.schweigen(0.4);
    // Gives a run that should not start the time to appear in the log; without the wait the zero
    // below would prove little.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(count_in_log("[STT] Vorab-Erkennung: "), 0u) << "a pause shorter than 0.6 s is no pause";
    // Together with the 0.4 s before, the silence is now 0.7 s long and passes the limit of 0.6 s.
    aufnahme.schweigen(0.3);
    ASSERT_TRUE(pump_until([&] { return vorab->runs_finished() == 1; }, 60s)) << log_text();
    // More silence after the recognised pause must not make the text outdated, because nothing was
    // said in it.
    aufnahme.schweigen(1.5);
    aufnahme.beenden();
    vorab->recording_ended();

    auto text = erkennen(aufnahme, weise_);
    ASSERT_TRUE(text.ok) << text.error;
    EXPECT_EQ(text.value, "Hallo Welt");
    EXPECT_EQ(count_in_log("[STT] Vorab erkannter Text uebernommen"), 1u) << log_text();
    // This line belongs to computing at the stop, so its absence shows that the text was only
    // handed over.
    EXPECT_EQ(count_in_log("[STT] Rechenzeit"), 0u) << "nothing is recognised at the stop";

    // The same audio without the run ahead, twice: whisper answers alike with the same parameters
    // and thread count, so handing out the text early changes nothing.
    for (const char* kopie : {"kopie1.wav", "kopie2.wav"}) {
        // Same bytes under another path: the early text must not be offered, so each copy is
        // computed in full and adds one "Rechenzeit" line.
        fs::copy_file(aufnahme.path(), work_ / kopie);
        auto ohne = call("transcribe_local", {{"filePath", (work_ / kopie).string()},
                                              {"model", "ggml-base.bin"}, {"language", "de"}, {"stilleKuerzen", true}});
        EXPECT_EQ(ohne.value, text.value);
    }
    EXPECT_EQ(count_in_log("[STT] Rechenzeit"), 2u);
    EXPECT_EQ(count_in_log("[STT] Vorab erkannter Text uebernommen"), 1u) << "another file is not this recording";
}

// Whatever came after the pause, the stop recognises the whole recording: nothing said is lost.
TEST_F(Vorab, SpeechAfterThePauseOrOtherParametersAreNeverServedTheEarlyText) {
    install_model("ggml-base.bin");
    struct Case {
        const char* name;
        double speech_s;       // before the pause
        bool speak_during_run;  // else after the run ended
        json weise_at_stop;
        // The sum of all steps: 3.0 s speech, 0.7 s pause and 1.0 s new speech make 4.7 s. Where
        // only the language changes nothing is added, which leaves 3.7 s.
        double audio_s;  // what the stop must recognise
    } cases[] = {
        {"speech while the run goes on", 3.0, true, {{"model", "ggml-base.bin"}, {"language", "de"}}, 4.7},
        {"speech after the run", 3.0, false, {{"model", "ggml-base.bin"}, {"language", "de"}}, 4.7},
        {"another language at the stop", 3.0, false, {{"model", "ggml-base.bin"}, {"language", "en"}}, 3.7},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::WachsendeAufnahme aufnahme(work_ / ("f" + std::to_string(n++) + ".wav"));
        auto vorab = vorerkennen(aufnahme, {{"model", "ggml-base.bin"}, {"language", "de"}});
        aufnahme.sprechen(c.speech_s);
        // Held, the run waits at its start until the new speech is there.
        std::optional<std::unique_lock<std::mutex>> held;
        // Taken before the pause begins; otherwise the run could finish before the new speech is
        // written.
        if (c.speak_during_run) held = hold_model();
        const auto before = count_in_log("[STT] Vorab-Erkennung: ");
        aufnahme.schweigen(0.7);
        // The case with another language adds no speech, so the changed parameter alone must be
        // enough to reject the early text.
        const bool new_speech = c.weise_at_stop["language"] == "de";
        if (c.speak_during_run) {
            // The log line shows that the run has started and is now waiting for the model. Speech
            // written earlier than this would only have prevented the pause.
            ASSERT_TRUE(pump_until([&] { return count_in_log("[STT] Vorab-Erkennung: ") > before; }, 60s));
            aufnahme.sprechen(1.0);
            // Let go only after the speech is in the file, so the run meets it as soon as it can
            // continue.
            held.reset();
            ASSERT_TRUE(pump_until([&] { return vorab->runs_aborted() == 1; }, 30s)) << "new speech aborts the run";
            EXPECT_EQ(vorab->runs_finished(), 0u);
        } else {
            ASSERT_TRUE(pump_until([&] { return vorab->runs_finished() == 1; }, 60s)) << log_text();
            if (new_speech) aufnahme.sprechen(1.0);
        }
        aufnahme.beenden();
        vorab->recording_ended();
        char seconds[32];
        // One decimal as in the log, so 4.7 looks for "[STT] 4.7 s Audio,". A stop that recognised
        // only a part of the recording would log a smaller figure.
        std::snprintf(seconds, sizeof seconds, "[STT] %.1f s Audio,", c.audio_s);
        // The cases share one log, so the counts from before the stop are kept and only the
        // difference is judged.
        const auto reused = count_in_log("[STT] Vorab erkannter Text uebernommen");
        const auto whole = count_in_log(seconds);
        auto text = erkennen(aufnahme, c.weise_at_stop);
        EXPECT_TRUE(text.ok) << text.error;
        EXPECT_EQ(count_in_log("[STT] Vorab erkannter Text uebernommen"), reused);
        EXPECT_EQ(count_in_log(seconds), whole + 1) << "the whole recording is recognised\n" << log_text();
    }
}

// Long dictations: segments end at pauses at least 10 s after the last cut, or at the quietest
// 100 ms before 30 s; at the stop only the rest is recognised and the texts are joined.
TEST_F(Vorab, LongDictationsAreCutIntoSegmentsAndJoinedWithOneSpace) {
    install_model("ggml-base.bin");
    struct Case {
        const char* name;
        std::vector<std::pair<char, double>> steps;  // s: speech, q: quiet, p: pause (waits for its segment)
        std::size_t segments;
        // Left open after the point, because the cut may fall anywhere in the quiet stretch:
        // between 12.0 and 12.7 s, or between 17.0 and 17.2 s in the last case.
        const char* cut;  // in the first segment's log line
        bool rest_at_stop;
    } cases[] = {
        {"pauses every 12 s, ending in one", {{'s', 12.0}, {'p', 0.7}, {'s', 12.0}, {'p', 0.7}}, 2, "0.0 bis 12.", false},
        {"speech after the last cut", {{'s', 12.0}, {'p', 0.7}, {'s', 4.0}}, 1, "0.0 bis 12.", true},
        {"nobody pauses", {{'s', 17.0}, {'q', 0.2}, {'s', 14.0}}, 1, "0.0 bis 17.", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Remembers where this case's log begins; the cases before it wrote lines with the same
        // wording.
        const auto logged = log_text().size();
        test_support::WachsendeAufnahme aufnahme(work_ / ("lang" + std::to_string(n++) + ".wav"));
        auto vorab = vorerkennen(aufnahme, weise_);
        std::size_t expected = 0;
        for (const auto& [step, seconds] : c.steps) {
            if (step == 's') aufnahme.sprechen(seconds);
            if (step == 'q' || step == 'p') aufnahme.schweigen(seconds);
            if (step == 'p') {
                ++expected;
                // Waits at each pause until its segment is done. Files grow much faster here than
                // a person speaks, so without the wait the next speech would come in during the
                // run.
                ASSERT_TRUE(pump_until([&] { return vorab->segments() == expected; }, 60s)) << log_text();
            }
        }
        // Matters for the case without pauses: its 0.2 s of quiet is too short for one, and the
        // cut is forced only because 17.0 + 0.2 + 14.0 = 31.2 s exceeds 30 s.
        ASSERT_TRUE(pump_until([&] { return vorab->segments() == c.segments; }, 60s)) << log_text();
        aufnahme.beenden();
        vorab->recording_ended();
        auto text = erkennen(aufnahme, weise_);
        ASSERT_TRUE(text.ok) << text.error;
        // The generated model answers "Hallo Welt" for each piece. Every case has two pieces,
        // either two segments or one segment and the rest, so the text appears twice with one
        // space between.
        EXPECT_EQ(text.value, "Hallo Welt Hallo Welt");
        const auto log = log_text().substr(logged);
        EXPECT_NE(log.find("[STT] Abschnitt 1 erkannt: " + std::string(c.cut)), std::string::npos) << log;
        // When the recording ends in a recognised pause, nothing is left to compute at the stop;
        // otherwise both the computing time and the line about the rest must appear.
        EXPECT_EQ(log.find("[STT] Rechenzeit") != std::string::npos, c.rest_at_stop) << log;
        EXPECT_EQ(log.find("Abschnitte vorab erkannt, Rest ab") != std::string::npos, c.rest_at_stop) << log;
    }
}

// An empty text must not leave a double space: four texts, one of them empty, become three
// sentences with two spaces between them, and only empty texts give an empty result.
TEST(Segmente, JoinedInOrderWithOneSpaceLeavingOutEmptyOnes) {
    struct Case {
        std::vector<std::string> texts;
        std::string joined;
    } cases[] = {
        {{}, ""},
        {{"Erstens."}, "Erstens."},
        {{"Erstens.", "", "Zweitens.", "Drittens."}, "Erstens. Zweitens. Drittens."},
        {{"", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stt::joined(c.texts), c.joined);
}

TEST_F(Vorab, CancelDuringARunThrowsItAway) {
    install_model("ggml-base.bin");
    test_support::WachsendeAufnahme aufnahme(work_ / "abbruch.wav");
    auto vorab = vorerkennen(aufnahme, weise_);
    aufnahme.sprechen(3.0);
    {
        // The run is stopped at its start while this lock lives, so the cancel is certain to reach
        // it before it has a text. The end of the block lets it go on and notice the cancel.
        auto held = hold_model();
        aufnahme.schweigen(0.7);
        ASSERT_TRUE(pump_until([&] { return count_in_log("[STT] Vorab-Erkennung: ") == 1; }, 60s)) << log_text();
        EXPECT_TRUE(call("stt_cancel").ok);
    }
    ASSERT_TRUE(pump_until([&] { return vorab->runs_aborted() == 1; }, 30s));
    EXPECT_EQ(count_in_log("[STT] Vorab-Erkennung beendet: ABORTED"), 1u);
    // Another second of silence would be long enough for a pause; the counters below show that it
    // starts no new run after the cancel.
    aufnahme.schweigen(1.0);
    std::this_thread::sleep_for(100ms);
    aufnahme.beenden();
    vorab->recording_ended();
    // text_for takes a cancel flag; this one stays false, so an empty answer cannot be put down to
    // a cancel of the query itself.
    std::atomic<bool> never{false};
    auto weise = stt::erkennungsweise(weise_);
    ASSERT_TRUE(weise) << weise.error();
    // Parameters and recording both fit here, so the only reason for having no text is the
    // cancelled run.
    EXPECT_FALSE(vorab->text_for(*weise, never));
    EXPECT_EQ(vorab->runs_finished(), 0u) << "nothing was recognised again after the cancel";
}

}  // namespace

namespace {

// Whisper seeds its sampling once per state, and samples when a decoding falls back to a higher
// temperature: a text recognised ahead is the text the stop would recognise only if no run
// depends on the runs before it. The generated model is so sure of its answer that even the
// fallback's highest temperature (1.0) keeps it, so the runs here sample at a hotter one.
TEST(Wiederholbarkeit, EveryRunSamplesFromTheSameStartWhateverRanBefore) {
    auto model = stt::load_model(MICRO_MODEL);
    ASSERT_TRUE(model) << model.error();
    auto samples = stt::load_wav_16k_mono(SAMPLE_WAV);
    ASSERT_TRUE(samples) << samples.error();
    // The first half of the sample: a run with different input in between, which would leave a
    // shared generator at another point.
    const std::vector<float> other(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(samples->size() / 2));
    stt::RunOptions options;
    options.threads = stt::thread_count();
    options.adjust = [](whisper_full_params& params) {
        // Samples at this temperature from the beginning, and the increment of 0 switches off
        // whisper's retries at higher temperatures, so each run decodes in one pass.
        params.temperature = 10.0f;
        params.temperature_inc = 0.0f;
        params.max_tokens = 8;  // sampled text runs on and on otherwise
    };

    auto first = stt::run_whisper(**model, *samples, options);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(stt::run_whisper(**model, other, options));
    auto again = stt::run_whisper(**model, *samples, options);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *first);

    // The same parameters with one state kept across runs, as the context's own state is: the
    // second run draws on where the first left the generator. That the texts differ shows the
    // runs really sample here, so the comparison above is not one of fixed answers.
    const auto& w = **stt::whisper::api();
    // Built by hand because run_whisper offers no way to pass a state. Language, threads and
    // adjustments have to match the runs above, or the first text could differ for reasons other
    // than the state.
    auto params = stt::full_params(w, options.threads);
    params.language = "de";
    options.adjust(params);
    whisper_state* shared = w.init_state((*model)->context);
    ASSERT_NE(shared, nullptr);
    auto run_in_shared = [&] {
        // 0 means success. The state is used again without a reset, and that is the difference
        // from the runs above.
        EXPECT_EQ(w.full_with_state((*model)->context, shared, params, samples->data(), static_cast<int>(samples->size())), 0);
        std::string text;
        for (int i = 0; i < w.full_n_segments_from_state(shared); ++i) text += w.full_get_segment_text_from_state(shared, i);
        // Trimmed so that only the words are compared with the text from run_whisper and not the
        // blanks around them.
        return std::string(app::text::trimmed(text));
    };
    // Declarators in one declaration are initialised from left to right, so the first text really
    // is from the state's first run.
    const std::string in_shared_first = run_in_shared(), in_shared_second = run_in_shared();
    // The state belongs to the caller and not to the context, so it has to be released here,
    // before the context goes with the model.
    w.free_state(shared);
    EXPECT_EQ(in_shared_first, *first) << "a fresh state starts where every run of ours starts";
    EXPECT_NE(in_shared_second, in_shared_first) << "the runs did not sample";
}

// A copy of the program in a folder of its own with only some of the whisper.cpp libraries
// beside it, driven through the command-line driver. It runs in that folder, because ggml also
// looks for back ends in the working directory.
class ProgramCopy {
public:
    // take_library is asked about each file ending in ".so" beside the driver and decides whether
    // it is copied. It is a plain function pointer, so the lambdas passed in cannot capture
    // anything.
    explicit ProgramCopy(const std::string& name, bool (*take_library)(const std::string& file))
        : home_(fs::path(WORTFANG_CLI).parent_path() / name) {
        fs::remove_all(home_);
        fs::create_directories(home_ / "resources" / "models");
        // A hard link needs both names on one file system, which holds because home_ lies beside
        // the original. A symbolic link would be resolved to the original folder, where all the
        // libraries are.
        fs::create_hard_link(WORTFANG_CLI, home_ / "wortfang-cli");  // its own folder decides what it finds
        fs::copy_file(MICRO_MODEL, home_ / "resources" / "models" / "ggml-base.bin");
        fs::create_directories(home_ / "resources" / "samples");
        fs::copy_file(SAMPLE_WAV, home_ / "resources" / "samples" / "klangprobe.wav");
        for (const auto& entry : fs::directory_iterator(fs::path(WORTFANG_CLI).parent_path())) {
            const auto file = entry.path().filename().string();
            if (file.ends_with(".so") && take_library(file)) fs::copy_file(entry.path(), home_ / file);
        }
    }
    ~ProgramCopy() { fs::remove_all(home_); }

    // Everything the driver wrote; its exit status into `status`.
    std::string run(const std::string& arguments, int* status = nullptr) const {
        // The error stream is merged into the output, so the tests find messages wherever the
        // driver prints them. The name of the folder goes into single quotes and must not contain
        // one itself.
        std::string command = "cd '" + home_.string() + "' && ./wortfang-cli " + arguments + " 2>&1";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
            // pclose waits for the shell and returns a wait status, not a plain exit code; callers
            // have to take it apart with WIFEXITED and WEXITSTATUS.
            const int result = pclose(pipe);
            if (status) *status = result;
        }
        return output;
    }

private:
    fs::path home_;
};

// Without the library the program still answers; recognition names what is missing.
TEST(MissingLibrary, RecognitionSaysWhatIsMissing) {
    // Refuses every library, so that only the driver, the model and the sample are in the folder.
    ProgramCopy copy("ohne-bibliothek", [](const std::string&) { return false; });
    EXPECT_NE(copy.run("invoke get_default_recordings_dir").find("Recordings"), std::string::npos);
    auto answer = copy.run("invoke transcribe_local '{\"filePath\": \"" + std::string(SAMPLE_WAV) + "\"}'");
    EXPECT_NE(answer.find("Spracherkennung nicht verfügbar: Bibliothek libwhisper.so nicht ladbar"), std::string::npos)
        << answer;
}

// Without the back end for the processor every recognition command refuses, and the rest
// works. Built for this machine, the back end is a library libwhisper needs, so libwhisper does
// not load; in the portable form the back ends are found at start-up, and none is found - the
// library itself would abort the process at the first model.
TEST(MissingLibrary, WithoutProcessorBackEndsRecognitionIsRefused) {
    // Leaves out just the files whose names start with libggml-cpu; libwhisper itself is there in
    // both forms of the build.
    ProgramCopy copy("ohne-cpu-backend", [](const std::string& file) { return !file.starts_with("libggml-cpu"); });
    const std::string refused = WHISPER_PORTABLE ? "Spracherkennung nicht verfügbar: kein Rechen-Backend gefunden"
                                                 : "Spracherkennung nicht verfügbar: Bibliothek libwhisper.so nicht ladbar";
    for (const std::string& call : {"invoke transcribe_local '{\"filePath\": \"" + std::string(SAMPLE_WAV) + "\"}'",
                                    std::string("invoke stt_preload"), std::string("invoke stt_benchmark")}) {
        SCOPED_TRACE(call);
        // Stays at -1 if the shell cannot be started, so a missing result is not taken for exit
        // code 0.
        int status = -1;
        auto answer = copy.run(call, &status);
        // The command runs under a shell, which reports a child killed by signal n as 128 + n: an
        // abort, signal 6, arrives as 134. A refusal with an ordinary error code stays below 128.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 128) << "the process died\n" << answer;
        EXPECT_NE(answer.find(refused), std::string::npos) << answer;
    }
    // Listing the models only looks at files, so it still has to name the installed one.
    EXPECT_NE(copy.run("invoke stt_available_models").find("[\"ggml-base.bin\"]"), std::string::npos);
    EXPECT_NE(copy.run("invoke get_default_recordings_dir").find("Recordings"), std::string::npos);
}

// whisper.cpp's own report of loading and computing goes to the log's debug level, not to the
// console the program writes its records to.
TEST(LibraryOutput, StaysOutOfTheConsole) {
    ProgramCopy copy("mit-bibliothek", [](const std::string&) { return true; });
    auto answer = copy.run("invoke transcribe_local '{\"filePath\": \"" + std::string(SAMPLE_WAV) + "\"}'");
    // Shows first that the library was really loaded and used; without this the missing lines
    // below would prove nothing.
    EXPECT_NE(answer.find("\"Hallo Welt\""), std::string::npos) << answer;
    for (const char* own : {"whisper_init", "whisper_model_load", "whisper_backend_init", "ggml_"}) {
        EXPECT_EQ(answer.find(own), std::string::npos) << own << " in\n" << answer;
    }
}

}  // namespace

TEST_F(LocalRecognition, QuittingDuringATranscriptionCancelsItAndEnds) {
    install_model("ggml-base.bin");
    write_wav(work_ / "quit.wav", 600.0);
    auto answer = start("transcribe_local", {{"filePath", (work_ / "quit.wav").string()}});
    // Quits only once the run is under way. An answer that comes first also ends the wait, and the
    // next check then reports it.
    ASSERT_TRUE(pump_until([&] { return !events_named("stt-progress").empty() || answer->has_value(); }));
    ASSERT_FALSE(answer->has_value()) << "finished before the quit: " << (*answer)->error;

    wortfang::shut_down(*core_);  // returns only once the transcription's worker is done
    // The worker is done by now and only its answer has to pass through the loop, so a few seconds
    // are enough.
    ASSERT_TRUE(pump_until([&] { return answer->has_value(); }, 5s)) << "the caller heard nothing";
    EXPECT_FALSE((*answer)->ok);
    EXPECT_EQ((*answer)->error, "ABORTED");
    // The loop is not turned after this call, so the refusal must already be in the slot when
    // start() returns. After the shutdown no worker may take on new work.
    auto later = start("transcribe_local", {{"filePath", (work_ / "quit.wav").string()}});
    ASSERT_TRUE(later->has_value()) << "refused on the spot";
    EXPECT_NE((*later)->error.find("Programm wird beendet"), std::string::npos) << (*later)->error;
}
