#include "daten/sicherung.hpp"

#include <algorithm>
#include <system_error>

#include "app/json_parse.hpp"
#include "app/log.hpp"
#include "daten/dateien.hpp"
#include "daten/datenordner.hpp"

namespace sicherung {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "wortfang::einstellungen";
// The state before the last restore: not a slot, never listed.
constexpr std::string_view kVorWiederherstellung = "vor-wiederherstellung";

fs::path einstellungsdatei(const fs::path& ordner) { return ordner / "einstellungen.json"; }

}  // namespace

fs::path datei(const fs::path& datenordner, std::string_view endung) {
    return datenordner / ("einstellungen.json." + std::string(endung));
}

std::optional<std::int64_t> alter_s(const fs::path& pfad, fs::file_time_type jetzt) {
    std::error_code ec;
    const auto geaendert = fs::last_write_time(pfad, ec);
    if (ec || geaendert > jetzt) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(jetzt - geaendert).count();
}

namespace {

// A slot file is a plain copy of the settings file with that file's modification time, so the
// age it lists is the age of the state it holds. When a slot is next due counts instead from
// when it was last renewed, kept per slot in a small side file as seconds since 1970: counting
// from the state's age would renew every slot that holds an old state at the second save of a
// series, and all three would then hold the same state from within the series.
fs::path erneuert_datei(const fs::path& ordner) { return datei(ordner, "erneuert"); }

std::int64_t sekunden(fs::file_time_type zeit) {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(zeit).time_since_epoch())
        .count();
}

fs::file_time_type zeitpunkt(std::int64_t sekunden_seit_1970) {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(sekunden_seit_1970)));
}

// A missing or broken side file only means the renewal times are unknown.
app::json erneuerungen_lesen(const fs::path& ordner) {
    auto text = dateien::text_lesen(erneuert_datei(ordner));
    if (!text) return app::json::object();
    auto wert = app::parse_json(*text);
    return wert && wert->is_object() ? std::move(*wert) : app::json::object();
}

// Seconds since the slot was last renewed; none when it holds nothing or the time lies in the
// future. Slots written before renewal times were kept count from their own date.
std::optional<std::int64_t> seit_erneuerung(const app::json& erneuerungen, std::string_view endung,
                                            const fs::path& ziel, fs::file_time_type jetzt) {
    std::error_code ec;
    if (!fs::exists(ziel, ec)) return std::nullopt;
    const std::string schluessel(endung);
    if (!erneuerungen.contains(schluessel) || !erneuerungen[schluessel].is_number_integer()) return alter_s(ziel, jetzt);
    const auto erneuert = zeitpunkt(erneuerungen[schluessel].get<std::int64_t>());
    if (erneuert > jetzt) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(jetzt - erneuert).count();
}

}  // namespace

std::vector<fs::path> alle_dateien(const fs::path& datenordner) {
    std::vector<fs::path> dateien;
    for (const auto& platz : kPlaetze) dateien.push_back(datei(datenordner, platz.endung));
    dateien.push_back(datei(datenordner, kVorWiederherstellung));
    dateien.push_back(erneuert_datei(datenordner));
    return dateien;
}

void erneuern(const fs::path& datenordner, fs::file_time_type jetzt) {
    const auto quelle = einstellungsdatei(datenordner);
    // A state younger than the shortest minimum age may belong to the series of changes under
    // way; a slot that already holds a state keeps it rather than take that one. A state dated
    // in the future counts as settled.
    const auto stand_alter = alter_s(quelle, jetzt);
    const bool gefestigt = !stand_alter || *stand_alter >= kPlaetze[0].mindestalter.count();
    auto erneuerungen = erneuerungen_lesen(datenordner);
    bool erneuert = false;
    for (const auto& platz : kPlaetze) {
        const auto ziel = datei(datenordner, platz.endung);
        const auto seit = seit_erneuerung(erneuerungen, platz.endung, ziel, jetzt);
        if (seit && (*seit < platz.mindestalter.count() || !gefestigt)) continue;
        if (auto fehler = dateien::kopieren(quelle, ziel)) {
            app::log::warn(kTarget, "[SICHERUNG] " + std::string(platz.endung) + " fehlgeschlagen: " + *fehler);
        } else {
            app::log::info(kTarget, "[SICHERUNG] " + std::string(platz.endung) + " erneuert");
            erneuerungen[std::string(platz.endung)] = sekunden(jetzt);
            erneuert = true;
        }
    }
    if (!erneuert) return;
    // Without the times the next saves count from the slots' own dates, as for slots of older versions.
    if (auto fehler = dateien::ersetzen(erneuert_datei(datenordner), erneuerungen.dump()))
        app::log::warn(kTarget, "[SICHERUNG] Erneuerungszeiten nicht schreibbar: " + fehler->fehler);
}

std::vector<Eintrag> auflisten(const fs::path& datenordner, fs::file_time_type jetzt) {
    std::vector<Eintrag> eintraege;
    for (const auto& platz : kPlaetze) {
        const auto pfad = datei(datenordner, platz.endung);
        std::error_code ec;
        const auto bytes = fs::file_size(pfad, ec);
        if (ec) continue;
        eintraege.push_back({std::string(platz.endung), alter_s(pfad, jetzt).value_or(0), bytes});
    }
    return eintraege;
}

app::Result<std::string> wiederherstellen(std::string_view endung,
                                          const std::function<app::Result<fs::path>()>& datenordner_finden) {
    const bool bekannt = std::ranges::any_of(kPlaetze, [&](const Platz& platz) { return platz.endung == endung; });
    if (!bekannt) return app::fail("Unbekannte Sicherung: " + std::string(endung));
    auto gefunden = datenordner_finden();
    if (!gefunden) return app::fail(gefunden.error());
    const auto& datenordner = *gefunden;
    const auto text = dateien::text_lesen(datei(datenordner, endung));
    if (!text) return app::fail("Sicherung nicht lesbar: " + text.error());
    if (auto fehler = dateien::json_fehler(*text)) return app::fail("Sicherung ist kein gueltiges JSON: " + *fehler);
    const auto aktuell = einstellungsdatei(datenordner);
    std::error_code ec;
    if (fs::is_regular_file(aktuell, ec)) {
        if (auto fehler = dateien::kopieren(aktuell, datei(datenordner, kVorWiederherstellung)))
            return app::fail("Rueckweg nicht anlegbar, daher nichts geaendert: " + *fehler);
    }
    if (auto fehler = dateien::ersetzen(aktuell, *text)) {
        const char* was = fehler->schritt == dateien::ErsetzenFehler::Schritt::schreiben ? "nicht schreibbar: "
                                                                                           : "nicht ersetzbar: ";
        return app::fail(was + fehler->fehler);
    }
    app::log::info(kTarget, "[SICHERUNG] " + std::string(endung) + " wiederhergestellt");
    return *text;
}

namespace {

app::CommandResult sicherungen_auflisten(app::CommandContext&, const app::json&) {
    auto ordner = datenordner::datenordner();
    if (!ordner) return app::CommandResult::failure(ordner.error());
    auto liste = app::json::array();
    for (const auto& eintrag : auflisten(*ordner, fs::file_time_type::clock::now())) {
        liste.push_back({{"endung", eintrag.endung}, {"alter_s", eintrag.alter_s}, {"bytes", eintrag.bytes}});
    }
    return app::CommandResult::success(std::move(liste));
}

app::CommandResult sicherung_wiederherstellen(app::CommandContext&, const app::json& args) {
    auto text = wiederherstellen(args.at("endung").get_ref<const std::string&>(), datenordner::datenordner);
    if (!text) return app::CommandResult::failure(text.error());
    return app::CommandResult::success(*text);
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("sicherungen_auflisten", sicherungen_auflisten);
    dispatcher.set_handler("sicherung_wiederherstellen", sicherung_wiederherstellen);
}

}  // namespace sicherung
