// Figures of the recording path, each the median of several runs:
//  - time from start_recording returning to the first captured buffer, with the core in this
//    process recording from a virtual microphone of a private PulseAudio server;
//  - the stop_recording command's own time in the same runs;
//  - a stream's stop that waits for what was captured up to it, beside the fixed 100 ms pause the
//    stop had before (which came after the stream was gone, so it never saved the end), with how
//    much of the sound fed before the stop each one lost;
//  - cost of CapturePath::on_buffer for one 20 ms buffer of 48 kHz stereo float written into
//    a real WAV file, beside a plain copy of the same buffer.
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "audio/capture.hpp"
#include "audio/wav_writer.hpp"
#include "diktat/aufnahme.hpp"
#include "main.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "pulse_server.hpp"

namespace {

using app::json;
using audio_test::Clock;
using namespace std::chrono_literals;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Milliseconds from the reply of start_recording until the capture has counted samples, and
// the stop command's time from its call to its answer.
struct FirstBuffer {
    std::vector<double> after_return, after_call, stop;
};

FirstBuffer first_buffer_ms(int runs) {
    audio_test::PulseServer server(audio_test::standard_mics());
    if (!server.ready()) {
        std::fprintf(stderr, "PulseAudio startete nicht:\n%s\n", server.log().c_str());
        return {};
    }
    audio_test::TempDir home("wortfang-bench");
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    ::setenv("HOME", home.path().c_str(), 1);
    // At most one 10 ms chunk of older sound waits when a recording starts, as with a real device.
    audio_test::Feeder mic(server, server.mics()[0], 0ms);

    FirstBuffer latencies;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        platform::gtk::GlibMainThread main_thread;
        app::App core(main_thread);
        wortfang::build_core(core);
        auto counters = core.state<aufnahme::AufnahmeState>().lock()->counters;

        // Runs one command on the main loop; `on_reply` runs right where the handler's answer arrives.
        auto call = [&](const char* name, json args, std::function<void()> on_reply) {
            app::CommandResult outcome;
            bool done = false;
            core.dispatcher().invoke(name, std::move(args), "", [&](app::CommandResult result) {
                if (on_reply) on_reply();
                core.runtime().on_main([&, result = std::move(result)] {
                    outcome = result;
                    done = true;
                    g_main_loop_quit(loop);
                });
            });
            while (!done) g_main_loop_run(loop);
            return outcome;
        };

        for (int run = 0; run <= runs; ++run) {  // the first run warms up
            std::atomic<bool> returned{false};
            Clock::time_point replied;
            Clock::time_point first;
            const auto called = Clock::now();
            std::thread watcher([&] {
                while (!returned.load()) std::this_thread::sleep_for(50us);
                const auto deadline = Clock::now() + 5s;
                while (counters->samples_total.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(50us);
                first = Clock::now();
            });
            auto started = call("start_recording", {{"outputDir", home.path().string()}}, [&] {
                replied = Clock::now();
                returned = true;
            });
            returned = true;  // also when no answer came through the callback
            watcher.join();
            if (!started.ok) {
                std::fprintf(stderr, "start_recording: %s\n", started.error.c_str());
                break;
            }
            const bool captured = counters->samples_total.load() > 0;
            Clock::time_point stopped;
            const auto stop_called = Clock::now();
            call("stop_recording", json::object(), [&] { stopped = Clock::now(); });
            if (!captured) {
                std::fprintf(stderr, "kein Puffer binnen 5 s\n");
                break;
            }
            if (run > 0) {
                latencies.after_return.push_back(std::max(0.0, ms_between(replied, first)));
                latencies.after_call.push_back(ms_between(called, first));
                latencies.stop.push_back(ms_between(stop_called, stopped));
            }
            std::this_thread::sleep_for(200ms);
        }
    }
    g_main_loop_unref(loop);
    return latencies;
}

// One way of ending a stream: its time, and the sound fed before it that never arrived.
struct StopFigures {
    std::vector<double> ms, lost_ms;
};

// Streams on the test microphone fed without a pause, ended alternately the old way (the stream
// closed, then 100 ms of sleep) and the new way (what was captured delivered, then closed).
std::pair<StopFigures, StopFigures> stop_side_by_side(int runs) {
    audio_test::PulseServer server(audio_test::standard_mics());
    if (!server.ready()) return {};
    audio_test::TempDir home("wortfang-bench");
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    ::setenv("HOME", home.path().c_str(), 1);
    const auto& mic = server.mics()[0];
    audio_test::Feeder feeder(server, mic, 0ms);
    feeder.fill_with(audio_test::as_bytes(std::vector<std::int16_t>{1000}));

    auto& host = platform::audio::default_host();
    StopFigures old_way, new_way;
    for (int run = 0; run <= 2 * runs; ++run) {  // the first run warms up
        auto device = host.default_input();
        if (!device) return {};
        auto config = device->default_config();
        if (!config) return {};
        std::atomic<std::uint64_t> values{0};
        auto stream = host.build_input_stream(
            *device, *config, [&](const platform::audio::CaptureBuffer& buffer) { values += buffer.values; },
            [](const std::string&) {});
        if (!stream || !(*stream)->play()) return {};
        const auto fed_at_start = feeder.frames_fed();
        std::this_thread::sleep_for(300ms);
        const auto fed = feeder.frames_fed() - fed_at_start;
        const bool old = run % 2 == 1;
        const auto start = Clock::now();
        if (old) {
            stream->reset();
            std::this_thread::sleep_for(100ms);
        } else {
            (void)(*stream)->deliver_captured(250ms);
            stream->reset();
        }
        const double ms = ms_between(start, Clock::now());
        const double lost = fed > values ? static_cast<double>(fed - values) * 1000.0 / mic.rate : 0.0;
        if (run == 0) continue;
        auto& figures = old ? old_way : new_way;
        figures.ms.push_back(ms);
        figures.lost_ms.push_back(lost);
    }
    return {old_way, new_way};
}

struct BufferCost {
    double capture_ns = 0;
    double copy_ns = 0;
};

BufferCost per_buffer_cost(std::optional<std::uint32_t> gain_percent) {
    constexpr std::size_t kValues = 1920;  // 20 ms of 48 kHz stereo
    std::vector<float> samples(kValues);
    for (std::size_t i = 0; i < kValues; ++i)
        samples[i] = 0.4f * std::sin(static_cast<float>(i / 2) * 0.0577f) * (i % 2 ? 1.0f : -0.8f);
    platform::audio::CaptureBuffer buffer;
    buffer.f32 = samples.data();
    buffer.values = kValues;

    audio_test::TempDir dir("wortfang-bench");
    constexpr int kBuffers = 3000;  // one minute of sound per run
    std::vector<double> capture, copy;
    for (int run = 0; run < 7; ++run) {
        auto slot = std::make_shared<audio::WriterSlot>();
        auto writer = audio::WavWriter::create(dir / "messung.wav", 2, 48000);
        if (!writer) {
            std::fprintf(stderr, "WAV-Datei: %s\n", writer.error().c_str());
            return {};
        }
        slot->writer = std::move(*writer);
        auto counters = std::make_shared<audio::GuardCounters>();
        counters->reset(96000);
        audio::CapturePath path(slot, counters, audio::Gain::from_percent(gain_percent));
        const auto t0 = Clock::now();
        for (int i = 0; i < kBuffers; ++i) path.on_buffer(buffer);
        const auto t1 = Clock::now();
        (void)slot->writer->finalize();
        capture.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBuffers);

        std::vector<float> target(kValues);
        constexpr int kCopies = 100000;
        const auto c0 = Clock::now();
        for (int i = 0; i < kCopies; ++i) {
            std::memcpy(target.data(), samples.data(), kValues * sizeof(float));
            asm volatile("" : : "r"(target.data()) : "memory");  // keeps the copy from being dropped
        }
        const auto c1 = Clock::now();
        copy.push_back(std::chrono::duration<double, std::nano>(c1 - c0).count() / kCopies);
    }
    return {median(capture), median(copy)};
}

}  // namespace

int main() {
    // The capture's progress lines would bury the figures.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    if (quiet) app::log::set_console_stream(quiet);

    const auto latencies = first_buffer_ms(9);
    const auto [old_stop, new_stop] = stop_side_by_side(9);
    const auto plain = per_buffer_cost(std::nullopt);
    const auto amplified = per_buffer_cost(150);

    constexpr double kBufferNs = 20e6;
    std::printf("Aufnahmepfad (Median aus mehreren Laeufen)\n");
    if (latencies.after_call.empty()) {
        std::printf("  %-34s nicht gemessen (kein Server oder kein Puffer)\n", "start_recording bis erster Puffer");
    } else {
        // The counters are reset before the stream runs, so the first buffer may come before the
        // command has even returned; the time from the call shows the whole wait.
        const double from_call = median(latencies.after_call);
        const double from_return = median(latencies.after_return);
        std::printf("  %-34s %9.1f ms  = %.2fx des Ziels 100 ms (%zu Aufnahmen, Testmikrofon in 10-ms-Stuecken)\n",
                    "Aufruf start_recording bis Puffer", from_call, from_call / 100.0, latencies.after_call.size());
        std::printf("  %-34s %9.1f ms  = %.2fx des Ziels 100 ms\n", "Rueckkehr bis erster Puffer", from_return,
                    from_return / 100.0);
    }
    if (!latencies.stop.empty()) {
        const double stop = median(latencies.stop);
        std::printf("  %-34s %9.1f ms  = %.2fx des Ziels 20 ms (laengster %.1f ms)\n", "Befehl stop_recording", stop,
                    stop / 20.0, *std::max_element(latencies.stop.begin(), latencies.stop.end()));
    }
    if (new_stop.ms.empty() || old_stop.ms.empty()) {
        std::printf("  %-34s nicht gemessen (kein Server)\n", "Halt des Datenstroms");
    } else {
        const double fresh = median(new_stop.ms), fixed = median(old_stop.ms);
        std::printf("  %-34s %9.1f ms  = %.2fx des Ziels 20 ms, %.2fx des alten Halts; verloren am Ende %.1f ms "
                    "(hoechstens %.1f ms)\n",
                    "Halt: Erfasstes abwarten", fresh, fresh / 20.0, fresh / fixed, median(new_stop.lost_ms),
                    *std::max_element(new_stop.lost_ms.begin(), new_stop.lost_ms.end()));
        std::printf("  %-34s %9.1f ms  verloren am Ende %.1f ms (hoechstens %.1f ms)\n", "Halt alt: schliessen + 100 ms",
                    fixed, median(old_stop.lost_ms), *std::max_element(old_stop.lost_ms.begin(), old_stop.lost_ms.end()));
    }
    std::printf("  %-34s %9.0f ns  = %.4f %% der 20 ms, %.0fx einer Kopie (%.0f ns)\n", "on_buffer 48 kHz Stereo float",
                plain.capture_ns, 100.0 * plain.capture_ns / kBufferNs, plain.capture_ns / plain.copy_ns, plain.copy_ns);
    std::printf("  %-34s %9.0f ns  = %.4f %% der 20 ms, %.0fx einer Kopie\n", "dasselbe, Verstaerkung 150 %",
                amplified.capture_ns, 100.0 * amplified.capture_ns / kBufferNs, amplified.capture_ns / amplified.copy_ns);
    if (quiet) {
        app::log::set_console_stream(stdout);
        std::fclose(quiet);
    }
    return 0;
}
