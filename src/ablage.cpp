/*
 * Chooses the folder for the program's data and deletes old recordings from a folder, offering
 * both as dispatcher commands. The choice tries the program's own folder first and falls back to
 * the user's data folder, which it creates on demand. The cleanup works in passes: collect the
 * matching files, optionally set aside the newest ones, then delete what is past the age limit.
 * Folders and the current time come in as parameters, so only the thin wrappers and handlers
 * depend on the real machine, and no state is kept between calls.
 */
#include "ablage.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "app/log.hpp"
#include "audio/recording_name.hpp"
#include "app_config.hpp"
#include "platform/paths.hpp"

namespace ablage {

namespace fs = std::filesystem;

namespace {

// Creates a real file instead of reading permission bits, which would not reveal a read-only
// mount, for example. A missing folder counts as not writable and is not created.
bool probe_writable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    auto probe = folder / ".schreibprobe";
    {
        // The inner block closes the stream before the probe is removed.
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        if (!file) return false;
    }
    fs::remove(probe, ec);  // a probe left behind does no harm
    return true;
}

}  // namespace

// The program folder wins only if it already exists and accepts a file; without one the user
// folder is used with no log line. An error comes back only when the user folder is unknown or
// cannot be created.
app::Result<fs::path> datenordner_aus(const std::optional<fs::path>& programmordner,
                                      const std::optional<fs::path>& nutzerordner) {
    if (programmordner) {
        if (probe_writable(*programmordner)) return *programmordner;
        app::log::info("wortfang::ablage",
                       "[ABLAGE] " + programmordner->string() + " ist nicht beschreibbar - weiche in den Nutzerordner aus");
    }
    if (!nutzerordner) return app::fail("Nutzerordner nicht ermittelbar: kein Datenverzeichnis des Nutzers bekannt");
    std::error_code ec;
    fs::create_directories(*nutzerordner, ec);
    if (ec) return app::fail("Nutzerordner nicht anlegbar: " + ec.message());
    return *nutzerordner;
}

app::Result<fs::path> datenordner() {
    return datenordner_aus(platform::executable_dir(), platform::user_data_dir(config::kIdentifier));
}

// Returns how many files were deleted; one that cannot be removed is logged, not counted, and the
// loop goes on. Zero days switches the cleanup off. Subfolders are not entered.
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
        // Kept apart from the iterator's error code, so an unreadable entry is skipped without
        // ending the scan.
        std::error_code ec_eintrag;
        if (!it->is_regular_file(ec_eintrag) || !audio::is_own_recording(it->path().filename().string())) continue;
        const auto geaendert = it->last_write_time(ec_eintrag);
        if (!ec_eintrag) kandidaten.push_back({it->path(), geaendert});
    }

    // Points into kandidaten, which must not grow or be reordered from here on.
    std::vector<const Kandidat*> behalten;
    if (letzte_behalten) {
        for (const auto& kandidat : kandidaten) behalten.push_back(&kandidat);
        std::ranges::stable_sort(behalten, std::greater{}, &Kandidat::geaendert);
        // With 25 candidates the newest 20 are protected and 5 face the age check; with 12 all
        // stay. The minimum keeps resize from appending null pointers.
        behalten.resize(std::min<std::size_t>(behalten.size(), 20));
    }
    // Widened before multiplying, since 32 bits would overflow from 49711 days on.
    const auto grenze = std::chrono::seconds(std::int64_t{tage} * 86400);
    std::uint64_t entfernt = 0;
    for (const auto& kandidat : kandidaten) {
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

// A missing or non-boolean letzteBehalten means false, whereas at() throws if verzeichnis or tage
// is absent.
app::CommandResult aufnahmen_aufraeumen_befehl(app::CommandContext&, const app::json& args) {
    const auto letzte = args.contains("letzteBehalten") && args["letzteBehalten"].is_boolean() &&
                        args["letzteBehalten"].get<bool>();
    return app::CommandResult::success(aufnahmen_aufraeumen(args.at("verzeichnis").get<std::string>(),
                                                            args.at("tage").get<std::uint32_t>(), letzte,
                                                            fs::file_time_type::clock::now()));
}

app::CommandResult datenordner_pfad(app::CommandContext&, const app::json&) {
    auto ordner = datenordner();
    if (!ordner) return app::CommandResult::failure(ordner.error());
    return app::CommandResult::success(ordner->string());
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("datenordner_pfad", datenordner_pfad);
    dispatcher.set_handler("aufnahmen_aufraeumen", aufnahmen_aufraeumen_befehl);
}

}  // namespace ablage
