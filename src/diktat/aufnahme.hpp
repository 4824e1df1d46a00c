#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "audio/capture.hpp"
#include "platform/audio_input.hpp"
#include "stt/vorerkennung.hpp"

namespace aufnahme {

struct GuardHandle {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
};

// The recorder plus what belongs to a dictation's start. The state's own lock is the
// stream slot's: it serialises start and stop. The capture thread reaches only the
// writer slot and the counters, through their own pointers.
struct AufnahmeState {
    std::shared_ptr<audio::GuardCounters> counters = std::make_shared<audio::GuardCounters>();
    std::shared_ptr<audio::WriterSlot> writer = std::make_shared<audio::WriterSlot>();
    std::unique_ptr<platform::audio::InputStream> stream;  // a recording runs while this holds one
    std::uint64_t recording_number = 0;                     // tells a guard whether its recording still runs
    std::filesystem::path last_path;
    std::shared_ptr<stt::Vorerkennung> vorerkennung;  // of the running or last recording, when asked for
    std::vector<GuardHandle> guards;  // last member: stopped and joined before the rest goes
};

// Completes a recording still running when the program ends, so its file is a whole WAV file.
void finish_recording(app::App& app);

// Binds the handlers that exist in this build; every other command keeps answering
// that it is not available yet.
void register_handlers(app::Dispatcher& dispatcher);

}  // namespace aufnahme
