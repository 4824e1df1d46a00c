/*
 * Runs the microphone recorder behind six commands: it opens an input device, lets its buffers
 * flow through a capture path into a WAV file, and completes that file at the stop. The shared
 * AufnahmeState is reached through its lock, and a non-null stream in it is what marks a recording
 * as running. A start sets up file, counters and stream in that order, then launches the limit
 * guard and the early recognition, which both read the same counters. The stop command and
 * finish_recording end a recording through the same function, so the file is closed the same way
 * on both paths.
 */
#include "diktat/aufnahme.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

#include "app/app.hpp"
#include "app/log.hpp"
#include "audio/devices.hpp"
#include "audio/guard.hpp"
#include "audio/recording_name.hpp"
#include "stt/recognizer.hpp"

namespace aufnahme {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;
namespace fs = std::filesystem;

// Far above what a sound card or a wireless headset holds back.
constexpr std::chrono::milliseconds kTailLimit{250};

// The caller holds the recorder lock and has already raised recording_number and stored the
// stream. The guard's check later compares against exactly these two.
void start_guard_for(app::App& app, AufnahmeState& recorder, const json& schutz) {
    auto grenzen = audio::SchutzGrenzen::from_json(schutz);
    if (!grenzen.any()) {
        log::info("wortfang::commands", "[SCHUTZ] keine Grenze gesetzt, kein Wachhund");
        return;
    }
    log::info("wortfang::commands", "[SCHUTZ] Wachhund laeuft: " + grenzen.describe());
    // Each guarded recording adds a handle to the list. Those whose flag is set go here, while a
    // guard that has not finished keeps its handle.
    std::erase_if(recorder.guards, [](const GuardHandle& guard) { return guard.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto* shared = &app.state<AufnahmeState>();
    // Copied by value, because a stream alone does not tell which recording runs. If recording 4
    // stops and 5 starts between two checks, the stream is set again, but 5 is not 4 and the guard
    // of 4 ends.
    const auto mine = recorder.recording_number;
    auto thread = audio::start_guard(
        grenzen, recorder.counters,
        [shared, mine, done] {
            // The check takes the recorder lock itself, so it waits while a start or stop holds it
            // and sees that change either whole or not at all.
            auto r = shared->lock();
            bool runs = r->stream && r->recording_number == mine;
            if (!runs) done->store(true);
            return runs;
        },
        [&app, done](const json& payload) {
            app.events().emit_all("aufnahme-schutz", payload);
            // Set after the event is out, so that the handle cannot be dropped while the payload
            // is still being sent.
            done->store(true);
        });
    // Without a thread the recording simply goes on unguarded.
    if (thread) recorder.guards.push_back({done, std::move(*thread)});
}

// With the arguments transcribe_local will get, the recording is recognised at its pauses
// ahead of the stop. Any earlier recording's run is of no use any more.
void start_vorerkennung(app::App& app, AufnahmeState& recorder, const json& erkennung) {
    // Copies the state and gives its lock back at the end of this statement. The slot for the
    // current run sits behind a pointer, so the exchange below still reaches the shared one.
    auto slots = *app.state<stt::SttState>().lock();
    std::shared_ptr<stt::Vorerkennung> neu;
    // Without an object, neu stays null. The exchange then empties the slot, and the earlier run
    // is still aborted.
    if (erkennung.is_object())
        neu = std::make_shared<stt::Vorerkennung>(
            recorder.last_path, recorder.counters, [erkennung] { return stt::erkennungsweise(erkennung); },
            slots.model);
    // Declared outside the block so that the old run outlives the mutex and is not destroyed under
    // it.
    std::shared_ptr<stt::Vorerkennung> alt;
    {
        std::lock_guard lock(slots.vorerkennung->mutex);
        alt = std::exchange(slots.vorerkennung->current, neu);
    }
    // Replaces the recorder's reference to the earlier run. As alt still holds that run, it cannot
    // be destroyed at this point.
    recorder.vorerkennung = neu;
    if (!alt) return;
    // Its worker may be waiting for the model; the main thread does not wait for it.
    alt->abort();
    // Hands the reference to the blocking pool, where a destructor that has to wait holds up
    // neither this thread nor the recorder lock.
    app.runtime().blocking.post([alt = std::move(alt)]() mutable { alt.reset(); });
}

CommandResult start_recording(CommandContext& context, const json& args) {
    const auto device_name = app::optional_string(args, "deviceName");
    const std::string output_dir = args["outputDir"].get<std::string>();
    log::console("[CMD] start_recording: " + (device_name ? "Some(\"" + *device_name + "\")" : std::string("None")) +
                 ", " + output_dir);

    // Held until the function returns, so two starts cannot both find the stream empty.
    auto recorder = context.app.state<AufnahmeState>().lock();
    if (recorder->stream) return CommandResult::failure("Already recording");

    auto& host = platform::audio::default_host();
    auto device = audio::select_device(host, device_name);
    if (!device) return CommandResult::failure(device.error());
    auto config = (*device)->default_config();
    if (!config) return CommandResult::failure("Config error: " + config.error());

    const auto chosen = audio::recordings_dir_for(output_dir);
    if (!chosen) return CommandResult::failure("Dir error: " + chosen.error());
    const fs::path folder = *chosen;
    const fs::path path = audio::new_recording_path(folder);
    log::console("[CMD] Path: " + path.string());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return CommandResult::failure("Dir error: " + ec.message());
    auto writer = audio::WavWriter::create(path, config->channels, config->sample_rate);
    if (!writer) return CommandResult::failure("WAV error: " + writer.error());
    {
        // The capture path shares this writer slot, hence its own mutex besides the recorder lock.
        std::lock_guard lock(recorder->writer->mutex);
        // A writer left from a failed start is closed properly before it is replaced.
        if (recorder->writer->writer) (void)recorder->writer->writer->finalize();
        recorder->writer->writer = std::move(*writer);
    }

    auto gain = audio::Gain::from_percent(args.contains("verstaerkung") && !args["verstaerkung"].is_null()
                                              ? std::optional(args["verstaerkung"].get<std::uint32_t>())
                                              : std::nullopt);
    // A factor of practically 1 is not logged; 1.5 gives "150 %".
    if (std::fabs(gain.factor() - 1.0f) > 1.1920929e-7f)
        log::console("[CMD] Eingangsverstaerkung: " + std::to_string(std::lround(gain.factor() * 100.0f)) + " %");

    using platform::audio::SampleFormat;
    if (config->format != SampleFormat::F32 && config->format != SampleFormat::I16 &&
        config->format != SampleFormat::U16)
        return CommandResult::failure("Unsupported format");
    const bool unsigned_variant = config->format == SampleFormat::U16;
    // Reset before the stream runs, so its first buffers are counted for the guard.
    recorder->counters->reset(std::uint64_t{config->channels} * config->sample_rate);
    // The stream's callback owns a reference to the capture path, which therefore lives as long as
    // the callback does.
    auto capture = std::make_shared<audio::CapturePath>(recorder->writer, recorder->counters, gain);
    auto stream = host.build_input_stream(
        **device, *config, [capture](const platform::audio::CaptureBuffer& buffer) { capture->on_buffer(buffer); },
        [unsigned_variant](const std::string& error) {
            log::console_error((unsigned_variant ? "[REC] Stream Error (U16): " : "[REC] Stream Error: ") + error);
        });
    if (!stream) return CommandResult::failure("Stream error: " + stream.error());
    // The stream is still local here, so a failed play destroys it on return and the recorder does
    // not count as running.
    if (auto playing = (*stream)->play(); !playing) return CommandResult::failure("Play error: " + playing.error());

    // Stream, number and path must be in place before the two calls below, which read them.
    recorder->stream = std::move(*stream);
    ++recorder->recording_number;
    recorder->last_path = path;
    start_guard_for(context.app, *recorder, args.value("schutz", json()));
    start_vorerkennung(context.app, *recorder, args.value("erkennung", json()));
    log::console("[CMD] Started: " + path.string());
    return CommandResult::success(path.string());
}

// Ends the running recording and completes its file; the path of the file.
app::Result<std::string> stop(AufnahmeState& recorder) {
    // Expects the caller to hold the recorder lock.
    if (!recorder.stream) return app::fail("No active recording");
    // Sound spoken up to the stop may still be on its way from the device; the file gets it
    // before the stream goes. A stalled sound server costs at most the limit.
    if (auto tail = recorder.stream->deliver_captured(kTailLimit); !tail)
        log::console_error("[REC] Ende der Aufnahme unvollstaendig: " + tail.error());
    recorder.stream.reset();  // stops the capture; no buffer arrives after this
    std::unique_ptr<audio::WavWriter> writer;
    {
        // Only the move happens under the mutex; the file is finalized after it is released.
        std::lock_guard lock(recorder.writer->mutex);
        writer = std::move(recorder.writer->writer);
    }
    if (writer) {
        if (auto finished = writer->finalize(); !finished) return app::fail("Finalize error: " + finished.error());
    }
    // Comes after finalize, so the early recognition hears of the end only once the file is
    // complete.
    if (recorder.vorerkennung) recorder.vorerkennung->recording_ended();
    const std::string path = recorder.last_path.string();
    log::console("[CMD] Stopped: " + path);
    return path;
}

CommandResult stop_recording(CommandContext& context, const json&) {
    log::console("[CMD] stop_recording");
    // The lock is a temporary and is released at the end of this statement, before the reply is
    // built.
    auto stopped = stop(*context.app.state<AufnahmeState>().lock());
    if (!stopped) return CommandResult::failure(stopped.error());
    return CommandResult::success(*stopped);
}

CommandResult is_recording(CommandContext& context, const json&) {
    return CommandResult::success(context.app.state<AufnahmeState>().lock()->stream != nullptr);
}

CommandResult get_audio_devices(CommandContext&, const json&) {
    auto devices = audio::list_devices(platform::audio::default_host());
    if (!devices) return CommandResult::failure(devices.error());
    json list = json::array();
    for (const auto& device : *devices) list.push_back({{"name", device.name}, {"is_default", device.is_default}});
    return CommandResult::success(list);
}

CommandResult get_default_recordings_dir(CommandContext&, const json&) {
    const auto folder = audio::default_recordings_dir();
    if (!folder) return CommandResult::failure(folder.error());
    return CommandResult::success(folder->string());
}

CommandResult get_file_size(CommandContext&, const json& args) {
    const std::string path = args["path"].get<std::string>();
    log::console("[CMD] get_file_size: " + path);
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return CommandResult::failure(std::string("Failed to get file metadata: ") + std::strerror(errno));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    log::console("[CMD] File size: " + std::to_string(size) + " bytes");
    return CommandResult::success(size);
}

}  // namespace

void finish_recording(app::App& app) {
    auto recorder = app.state<AufnahmeState>().lock();
    // Checked first because stop treats a missing recording as an error, while here it is the
    // ordinary case.
    if (!recorder->stream) return;
    if (auto stopped = stop(*recorder); !stopped)
        log::console_error("[QUIT] Aufnahme nicht abgeschlossen: " + stopped.error());
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("start_recording", start_recording);
    dispatcher.set_handler("stop_recording", stop_recording);
    dispatcher.set_handler("is_recording", is_recording);
    dispatcher.set_handler("get_audio_devices", get_audio_devices);
    dispatcher.set_handler("get_default_recordings_dir", get_default_recordings_dir);
    dispatcher.set_handler("get_file_size", get_file_size);
}

}  // namespace aufnahme
