/*
 * Ends a recording that runs too long or has gone silent by telling the caller about it.
 * start_guard launches a thread on watch, which wakes at intervals, passes the counters filled by
 * the capture thread to pruefen and, on the first verdict, logs it and sends event_payload to the
 * callback. The guard does not stop the recording itself; it only notifies. The counters are
 * shared atomics, so reading them never holds up the capture thread.
 */
#include "audio/guard.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "app/log.hpp"

namespace audio {

SchutzGrenzen SchutzGrenzen::from_json(const nlohmann::ordered_json& value) {
    SchutzGrenzen grenzen;
    if (!value.is_object()) return grenzen;
    // Missing, non-integer, negative or oversized values all become 0 and so switch that limit
    // off: 30 stays 30, while 30.0, -5 and 4294967296 give 0.
    auto read = [&](const char* key) -> std::uint32_t {
        auto it = value.find(key);
        if (it == value.end() || !it->is_number_integer()) return 0;
        auto number = it->get<std::int64_t>();
        return number > 0 && number <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(number) : 0;
    };
    grenzen.stilles_mikrofon_s = read("stillesMikrofonS");
    grenzen.stille_nach_sprache_s = read("stilleNachSpracheS");
    grenzen.hoechstdauer_s = read("hoechstdauerS");
    return grenzen;
}

std::string SchutzGrenzen::describe() const {
    return "Grenzen { stilles_mikrofon_s: " + std::to_string(stilles_mikrofon_s) +
           ", stille_nach_sprache_s: " + std::to_string(stille_nach_sprache_s) +
           ", hoechstdauer_s: " + std::to_string(hoechstdauer_s) + " }";
}

std::string_view log_name(Grund grund) {
    switch (grund) {
    case Grund::StillesMikrofon: return "StillesMikrofon";
    case Grund::StilleNachSprache: return "StilleNachSprache";
    case Grund::Hoechstdauer: return "Hoechstdauer";
    }
    return "";
}

// Only the silent microphone sets transkribieren to false, since that recording never held any
// speech.
nlohmann::ordered_json event_payload(Grund grund) {
    switch (grund) {
    case Grund::StillesMikrofon:
        return {{"grund", "stilles-mikrofon"},
                {"meldung", "Aufnahme beendet: Vom Mikrofon kam nichts. Prüfen Sie Gerät und Stummschaltung."},
                {"transkribieren", false}};
    case Grund::StilleNachSprache:
        return {{"grund", "stille-nach-sprache"},
                {"meldung", "Aufnahme automatisch beendet — es kam längere Zeit nichts mehr."},
                {"transkribieren", true}};
    case Grund::Hoechstdauer:
        return {{"grund", "hoechstdauer"},
                {"meldung", "Aufnahme beendet: Die eingestellte Höchstdauer ist erreicht."},
                {"transkribieren", true}};
    }
    return nullptr;
}

// Total, last_speech and per_second must count the same unit, or the seconds come out wrong. With
// 48000 per second, a total of 1440000 is 30 s; last speech at 480000 makes 20 s since speech,
// which reaches a stille_nach_sprache_s of 20 but not one of 21.
std::optional<Befund> pruefen(const SchutzGrenzen& grenzen, std::uint64_t total, std::uint64_t last_speech,
                              std::uint64_t per_second) {
    const auto rate = static_cast<float>(per_second == 0 ? 1 : per_second);
    const float seconds = static_cast<float>(total) / rate;
    std::optional<float> since;
    // The counters are loaded one by one while capture goes on, so last_speech can be ahead of
    // total. That counts as 0 s of silence; a plain unsigned subtraction would wrap to a huge
    // value and end the recording.
    if (last_speech != kNoSpeech) since = static_cast<float>(total > last_speech ? total - last_speech : 0) / rate;
    if (seconds <= 0.0f) return std::nullopt;
    if (grenzen.hoechstdauer_s > 0 && seconds >= static_cast<float>(grenzen.hoechstdauer_s))
        return Befund{Grund::Hoechstdauer, seconds, since};
    // Once speech has been heard, the silent-microphone limit no longer applies, and before that
    // the silence-after-speech limit cannot.
    if (since) {
        if (grenzen.stille_nach_sprache_s > 0 && *since >= static_cast<float>(grenzen.stille_nach_sprache_s))
            return Befund{Grund::StilleNachSprache, seconds, since};
    } else if (grenzen.stilles_mikrofon_s > 0 && seconds >= static_cast<float>(grenzen.stilles_mikrofon_s)) {
        return Befund{Grund::StillesMikrofon, seconds, since};
    }
    return std::nullopt;
}

namespace {

std::string one_decimal(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

void watch(std::stop_token stop, SchutzGrenzen grenzen, std::shared_ptr<GuardCounters> counters,
           std::function<bool()> recording_runs, std::function<void(const nlohmann::ordered_json&)> notify) {
    // Nothing else locks or notifies these two. They exist so that the wait can be cut short by
    // the stop token, which a plain sleep would not allow.
    std::mutex mutex;
    std::condition_variable_any wake;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // Wakes early only when the program shuts down.
            if (wake.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; }) || stop.stop_requested())
                return;
        }
        // Asked before the counters are judged, so a recording that ended during the wait draws no
        // verdict.
        if (!recording_runs()) return;
        auto befund = pruefen(grenzen, counters->samples_total.load(), counters->last_speech.load(),
                              counters->samples_per_second.load());
        if (!befund) continue;
        app::log::info("wortfang::commands", "[SCHUTZ] " + std::string(log_name(befund->grund)) + " nach " + one_decimal(befund->seconds) +
                          " s (seit Sprache: " +
                          (befund->since_speech ? "Some(" + one_decimal(*befund->since_speech) + ")" : "None") + ")");
        // Runs on the guard's own thread. The callback must not destroy the jthread returned by
        // start_guard, because its destructor joins this very thread.
        notify(event_payload(befund->grund));
        return;
    }
}

}  // namespace

// The caller owns the thread: destroying the returned jthread requests a stop and then waits for
// watch to return, including any callback still running.
std::optional<std::jthread> start_guard(SchutzGrenzen grenzen, std::shared_ptr<GuardCounters> counters,
                                        std::function<bool()> recording_runs,
                                        std::function<void(const nlohmann::ordered_json&)> notify) {
    // The jthread constructor throws system_error when no thread can be created. The recording
    // matters more than its guard, so this is logged and reported as an empty result.
    try {
        return std::jthread(watch, grenzen, std::move(counters), std::move(recording_runs), std::move(notify));
    } catch (const std::system_error& e) {
        app::log::error("wortfang::commands",
                        std::string("[SCHUTZ] Wachhund nicht startbar, Aufnahme laeuft ohne Schutz: ") + e.what());
        return std::nullopt;
    }
}

}  // namespace audio
