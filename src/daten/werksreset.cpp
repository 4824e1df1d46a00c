#include "daten/werksreset.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "app/app.hpp"
#include "app/log.hpp"
#include "app/text.hpp"
#include "audio/recording_name.hpp"
#include "daten/datenordner.hpp"
#include "daten/sicherung.hpp"
#include "daten/verlauf.hpp"
#include "stt/recognizer.hpp"

namespace werksreset {

namespace fs = std::filesystem;

namespace {

Phase datei_loeschen(std::string titel, const fs::path& pfad) {
    std::error_code ec;
    fs::remove(pfad, ec);  // a missing file is no error
    if (ec) return {std::move(titel), false, pfad.string() + ": " + ec.message()};
    return {std::move(titel), true, std::nullopt};
}

// Every failure is named; one file that stays does not keep the others.
Phase dateien_loeschen(std::string titel, const std::vector<fs::path>& pfade) {
    std::string fehler;
    for (const auto& pfad : pfade) {
        auto phase = datei_loeschen(titel, pfad);
        if (phase.fehler) fehler += (fehler.empty() ? "" : "; ") + *phase.fehler;
    }
    if (fehler.empty()) return {std::move(titel), true, std::nullopt};
    return {std::move(titel), false, std::move(fehler)};
}

// The backups hold the same values as the settings file: left behind, "Zurückholen" would
// bring back what the reset wiped.
Phase einstellungen_loeschen(const fs::path& datenordner) {
    std::vector<fs::path> pfade{datenordner / "einstellungen.json"};
    std::ranges::copy(sicherung::alle_dateien(datenordner), std::back_inserter(pfade));
    return dateien_loeschen("Einstellungen zurückgesetzt", pfade);
}

// A write-ahead log left behind by a crash would be replayed into the next, new database,
// so it goes with the database.
Phase verlauf_loeschen(const fs::path& datenbank) {
    auto phase = datei_loeschen("Verlauf gelöscht", datenbank);
    if (!phase.erledigt) return phase;
    for (const char* beiwerk : {"-wal", "-shm"}) {
        auto neben = datei_loeschen(phase.titel, fs::path(datenbank.string() + beiwerk));
        if (!neben.erledigt) return neben;
    }
    return phase;
}

// Only files the recorder named go; anything else the user keeps in that folder stays, and
// the folder itself goes only when nothing is left in it. A folder that cannot be looked into
// is a failure, never "nothing to delete".
Phase aufnahmen_loeschen(const fs::path& ordner) {
    const std::string titel = "Aufnahmen gelöscht";
    std::vector<std::string> fehler;
    const auto fehlschlag = [&](const fs::path& pfad, const std::error_code& ec) {
        fehler.push_back(pfad.string() + ": " + ec.message());
    };
    std::error_code ec;
    const auto art = fs::status(ordner, ec);
    if (art.type() == fs::file_type::not_found) return {titel, true, std::nullopt};
    if (ec) {
        fehlschlag(ordner, ec);
    } else if (!fs::is_directory(art)) {
        fehlschlag(ordner, std::make_error_code(std::errc::not_a_directory));
    } else {
        // Stepped with error codes: a listing that fails half-way ends this phase only.
        for (fs::directory_iterator eintrag(ordner, ec), ende; !ec && eintrag != ende; eintrag.increment(ec)) {
            std::error_code ec_eintrag;
            if (!eintrag->is_regular_file(ec_eintrag) || !audio::is_own_recording(eintrag->path().filename().string()))
                continue;
            fs::remove(eintrag->path(), ec_eintrag);
            if (ec_eintrag) fehlschlag(eintrag->path(), ec_eintrag);
        }
        if (ec) {
            fehlschlag(ordner, ec);
        } else {
            const bool leer = fs::is_empty(ordner, ec);
            if (!ec && leer) fs::remove(ordner, ec);
            if (ec) fehlschlag(ordner, ec);
        }
    }
    if (fehler.empty()) return {titel, true, std::nullopt};
    std::string text = fehler.front();
    for (std::size_t i = 1; i < fehler.size(); ++i) text += "; " + fehler[i];
    return {titel, false, text};
}

void melden(const Phase& phase) {
    if (phase.erledigt) {
        app::log::console("[WERKSRESET] " + phase.titel + " — erledigt");
    } else {
        app::log::console("[WERKSRESET] " + phase.titel + " — FEHLER: " + phase.fehler.value_or(""));
    }
}

}  // namespace

bool Ergebnis::vollstaendig() const {
    return std::ranges::all_of(phasen, [](const Phase& phase) { return phase.erledigt; });
}

app::json Ergebnis::to_json() const {
    auto liste = app::json::array();
    for (const auto& phase : phasen) {
        liste.push_back({{"titel", phase.titel},
                         {"erledigt", phase.erledigt},
                         {"fehler", phase.fehler ? app::json(*phase.fehler) : app::json(nullptr)}});
    }
    return {{"phasen", std::move(liste)}, {"vollstaendig", vollstaendig()}};
}

app::Result<Ergebnis> ausfuehren(const std::optional<std::string>& aufnahmen_ordner,
                                 const std::function<void()>& spracherkennung_beenden,
                                 const std::function<app::Result<fs::path>()>& datenordner_finden) {
    Ergebnis ergebnis;
    auto weiter = [&](Phase phase) {
        melden(phase);
        ergebnis.phasen.push_back(std::move(phase));
    };
    spracherkennung_beenden();
    weiter({"Spracherkennung beendet", true, std::nullopt});

    auto datenordner = datenordner_finden();
    if (!datenordner) return app::fail("Datenordner nicht ermittelbar: " + datenordner.error());

    weiter(verlauf_loeschen(verlauf::datenbank_pfad(*datenordner)));

    const auto ordner = std::string(app::text::trimmed(aufnahmen_ordner.value_or("")));
    if (ordner.empty()) {
        weiter({"Aufnahmen gelöscht (kein eigener Ordner eingestellt)", true, std::nullopt});
    } else {
        weiter(aufnahmen_loeschen(ordner));
    }
    weiter({"Abmeldung vorgemerkt", true, std::nullopt});
    weiter(einstellungen_loeschen(*datenordner));
    app::log::console(std::string("[WERKSRESET] vollstaendig: ") + (ergebnis.vollstaendig() ? "true" : "false"));
    return ergebnis;
}

namespace {

app::CommandResult werksreset(app::CommandContext& context, const app::json& args) {
    auto ergebnis = ausfuehren(
        app::optional_string(args, "aufnahmenOrdner"), [&] { stt::unload(context.app); }, datenordner::datenordner);
    if (!ergebnis) return app::CommandResult::failure(ergebnis.error());
    return app::CommandResult::success(ergebnis->to_json());
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) { dispatcher.set_handler("werksreset", werksreset); }

}  // namespace werksreset
