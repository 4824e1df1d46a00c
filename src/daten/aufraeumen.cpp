/*
 * Deletes recordings that have outlived a retention period given in days. A first pass over the
 * folder collects the recorder's own files with their modification times, an optional second step
 * picks the newest ones to spare, and a last pass deletes what is too old. The command handler
 * supplies the arguments and the current time. Trouble with a single file skips that file and does
 * not stop the run.
 */
#include "daten/aufraeumen.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "app/log.hpp"
#include "audio/recording_name.hpp"

namespace aufraeumen {

namespace fs = std::filesystem;

// A period of 0 days switches the cleanup off rather than deleting everything.
std::uint64_t aufnahmen_aufraeumen(const fs::path& verzeichnis, std::uint32_t tage, bool letzte_behalten,
                                   fs::file_time_type jetzt) {
    constexpr const char* kTarget = "wortfang::aufraeumen";
    if (tage == 0) return 0;
    std::error_code ec;
    if (!fs::is_directory(verzeichnis, ec)) return 0;

    struct Kandidat {
        fs::path pfad;
        fs::file_time_type geaendert;
    };
    std::vector<Kandidat> kandidaten;
    fs::directory_iterator eintraege(verzeichnis, ec);
    if (ec) return 0;  // unreadable: nothing to do
    for (auto it = fs::begin(eintraege); it != fs::end(eintraege); it.increment(ec)) {
        if (ec) break;
        // Separate from ec, so an unreadable entry is skipped without ending the loop.
        std::error_code ec_eintrag;
        if (!it->is_regular_file(ec_eintrag) || !audio::is_own_recording(it->path().filename().string())) continue;
        const auto geaendert = it->last_write_time(ec_eintrag);
        if (!ec_eintrag) kandidaten.push_back({it->path(), geaendert});
    }

    // Points into kandidaten, which must not grow or be reordered from here on.
    std::vector<const Kandidat*> behalten;
    if (letzte_behalten) {
        for (const auto& kandidat : kandidaten) behalten.push_back(&kandidat);
        // Newest first, so the cut to 20 drops the oldest; with 5 recordings all 5 stay.
        std::ranges::stable_sort(behalten, std::greater{}, &Kandidat::geaendert);
        behalten.resize(std::min<std::size_t>(behalten.size(), 20));
    }
    // Widened to 64 bits before multiplying: in 32 bits the product would overflow from 49711 days
    // on. For 30 days the limit is 2592000 seconds; an age of 2592000.9 is cut to 2592000 and
    // stays, 2592001 goes.
    const auto grenze = std::chrono::seconds(std::int64_t{tage} * 86400);
    std::uint64_t entfernt = 0;
    for (const auto& kandidat : kandidaten) {
        // Compares addresses, not times, so of two files with the same time one can be spared and
        // the other not.
        if (std::ranges::find(behalten, &kandidat) != behalten.end()) continue;
        if (kandidat.geaendert > jetzt) continue;  // dated in the future
        // Whole seconds, so a file exactly at the limit stays.
        if (std::chrono::duration_cast<std::chrono::seconds>(jetzt - kandidat.geaendert) <= grenze) continue;
        std::error_code ec_loeschen;
        fs::remove(kandidat.pfad, ec_loeschen);
        if (ec_loeschen) {
            app::log::warn(kTarget, "[AUFRAEUMEN] " + kandidat.pfad.string() + " nicht entfernbar: " + ec_loeschen.message());
        } else {
            ++entfernt;
        }
    }
    if (entfernt > 0) {
        app::log::info(kTarget, "[AUFRAEUMEN] " + std::to_string(entfernt) + " Aufnahme(n) aelter als " +
                                    std::to_string(tage) + " Tage entfernt");
    }
    return entfernt;
}

namespace {

// verzeichnis and tage are required, as at() throws when a key is missing; letzteBehalten counts
// as false when absent. The time comes from the file clock so that it can be compared with
// modification times.
app::CommandResult aufnahmen_aufraeumen_befehl(app::CommandContext&, const app::json& args) {
    const auto letzte = app::optional_bool(args, "letzteBehalten").value_or(false);
    return app::CommandResult::success(aufnahmen_aufraeumen(args.at("verzeichnis").get<std::string>(),
                                                            args.at("tage").get<std::uint32_t>(), letzte,
                                                            fs::file_time_type::clock::now()));
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("aufnahmen_aufraeumen", aufnahmen_aufraeumen_befehl);
}

}  // namespace aufraeumen
