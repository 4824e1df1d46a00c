/*
 * Keeps copies of the settings file einstellungen.json beside it in the data folder, one per slot
 * of kPlaetze, and brings one back on request. Renewal copies the current settings into each slot
 * whose copy has grown old enough; listing reports the copies found with age and size. Restoring
 * checks the chosen copy, saves the current settings as a way back and only then replaces them.
 * The two command handlers at the end wrap listing and restoring for the dispatcher and find the
 * data folder through ablage.
 */
#include "sicherung.hpp"

#include <algorithm>
#include <system_error>

#include "ablage.hpp"
#include "app/log.hpp"
#include "dateien.hpp"

namespace sicherung {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "wortfang::einstellungen";

fs::path einstellungsdatei(const fs::path& ordner) { return ordner / "einstellungen.json"; }

}  // namespace

fs::path datei(const fs::path& datenordner, std::string_view endung) {
    return datenordner / ("einstellungen.json." + std::string(endung));
}

// None when the time cannot be read or lies after `jetzt`, as after the clock was set back. Part
// seconds are cut off: 59.9 s gives 59.
std::optional<std::int64_t> alter_s(const fs::path& pfad, fs::file_time_type jetzt) {
    std::error_code ec;
    const auto geaendert = fs::last_write_time(pfad, ec);
    if (ec || geaendert > jetzt) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(jetzt - geaendert).count();
}

void erneuern(const fs::path& datenordner, fs::file_time_type jetzt) {
    const auto quelle = einstellungsdatei(datenordner);
    for (const auto& platz : kPlaetze) {
        const auto ziel = datei(datenordner, platz.endung);
        const auto alter = alter_s(ziel, jetzt);
        // A copy without a usable age counts as due, so a missing one is created and one dated in
        // the future cannot block its slot. A failed copy is only logged; the remaining slots
        // still get their turn.
        if (alter && *alter < platz.mindestalter.count()) continue;
        if (auto fehler = dateien::kopieren(quelle, ziel)) {
            app::log::warn(kTarget, "[SICHERUNG] " + std::string(platz.endung) + " fehlgeschlagen: " + *fehler);
        } else {
            app::log::info(kTarget, "[SICHERUNG] " + std::string(platz.endung) + " erneuert");
        }
    }
}

std::vector<Eintrag> auflisten(const fs::path& datenordner, fs::file_time_type jetzt) {
    std::vector<Eintrag> eintraege;
    for (const auto& platz : kPlaetze) {
        const auto pfad = datei(datenordner, platz.endung);
        std::error_code ec;
        const auto bytes = fs::file_size(pfad, ec);
        if (ec) continue;
        // An age that cannot be determined is reported as 0, so the copy still appears in the
        // list.
        eintraege.push_back({std::string(platz.endung), alter_s(pfad, jetzt).value_or(0), bytes});
    }
    return eintraege;
}

app::Result<std::string> wiederherstellen(std::string_view endung,
                                          const std::function<app::Result<fs::path>()>& datenordner_finden) {
    // Only endings from kPlaetze go on to form a file name, so the caller's text cannot lead to
    // another path.
    const bool bekannt = std::ranges::any_of(kPlaetze, [&](const Platz& platz) { return platz.endung == endung; });
    if (!bekannt) return app::fail("Unbekannte Sicherung: " + std::string(endung));
    auto gefunden = datenordner_finden();
    if (!gefunden) return app::fail(gefunden.error());
    const auto& datenordner = *gefunden;
    // Read whole before the way back is written: if `endung` named that very file, the copy below
    // would replace the content wanted here.
    const auto text = dateien::text_lesen(datei(datenordner, endung));
    if (!text) return app::fail("Sicherung nicht lesbar: " + text.error());
    if (auto fehler = dateien::json_fehler(*text)) return app::fail("Sicherung ist kein gueltiges JSON: " + *fehler);
    const auto aktuell = einstellungsdatei(datenordner);
    std::error_code ec;
    if (fs::is_regular_file(aktuell, ec)) {
        // Without a way back the restore stops here, with the current settings untouched.
        if (auto fehler = dateien::kopieren(aktuell, datei(datenordner, "vor-wiederherstellung")))
            return app::fail("Rueckweg nicht anlegbar, daher nichts geaendert: " + *fehler);
    }
    if (auto fehler = dateien::ersetzen(aktuell, datenordner / "einstellungen.json.tmp", *text)) {
        const char* was = fehler->schritt == dateien::ErsetzenFehler::Schritt::schreiben ? "nicht schreibbar: "
                                                                                           : "nicht ersetzbar: ";
        return app::fail(was + fehler->fehler);
    }
    app::log::info(kTarget, "[SICHERUNG] " + std::string(endung) + " wiederhergestellt");
    return *text;
}

namespace {

app::CommandResult sicherungen_auflisten(app::CommandContext&, const app::json&) {
    auto ordner = ablage::datenordner();
    if (!ordner) return app::CommandResult::failure(ordner.error());
    auto liste = app::json::array();
    for (const auto& eintrag : auflisten(*ordner, fs::file_time_type::clock::now())) {
        liste.push_back({{"endung", eintrag.endung}, {"alter_s", eintrag.alter_s}, {"bytes", eintrag.bytes}});
    }
    return app::CommandResult::success(std::move(liste));
}

app::CommandResult sicherung_wiederherstellen(app::CommandContext&, const app::json& args) {
    // `at` and `get_ref` throw unless "endung" is present and a string. The folder lookup is
    // passed as a function, so it runs only once the ending is known.
    auto text = wiederherstellen(args.at("endung").get_ref<const std::string&>(), ablage::datenordner);
    if (!text) return app::CommandResult::failure(text.error());
    return app::CommandResult::success(*text);
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("sicherungen_auflisten", sicherungen_auflisten);
    dispatcher.set_handler("sicherung_wiederherstellen", sicherung_wiederherstellen);
}

}  // namespace sicherung
