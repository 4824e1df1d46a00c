#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "audio/capture.hpp"

namespace audio {

// Limits of one recording in seconds; 0 switches a limit off.
struct SchutzGrenzen {
    std::uint32_t stilles_mikrofon_s = 0;
    std::uint32_t stille_nach_sprache_s = 0;
    std::uint32_t hoechstdauer_s = 0;

    // From the command argument (already checked by the dispatcher); null means no limits.
    static SchutzGrenzen from_json(const nlohmann::ordered_json& value);
    bool any() const { return stilles_mikrofon_s || stille_nach_sprache_s || hoechstdauer_s; }
    std::string describe() const;
};

enum class Grund { StillesMikrofon, StilleNachSprache, Hoechstdauer };

struct Befund {
    Grund grund;
    float seconds;
    std::optional<float> since_speech;
};

std::string_view log_name(Grund grund);
// The event's payload: grund, meldung, transkribieren.
nlohmann::ordered_json event_payload(Grund grund);

// One check of the counters against the limits; the maximum length wins over the others.
std::optional<Befund> pruefen(const SchutzGrenzen& grenzen, std::uint64_t samples_total, std::uint64_t last_speech,
                              std::uint64_t samples_per_second);

// Watches one recording every 250 ms until a limit is reached (then `notify` runs once) or
// `recording_runs` says the recording is over. Empty when the thread could not be started.
std::optional<std::jthread> start_guard(SchutzGrenzen grenzen, std::shared_ptr<GuardCounters> counters,
                                        std::function<bool()> recording_runs,
                                        std::function<void(const nlohmann::ordered_json&)> notify);

}  // namespace audio
