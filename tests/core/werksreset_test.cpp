// The factory reset removes history, the recorder's files and the settings, phase by phase.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "werksreset.hpp"

namespace core_test {
namespace {

struct Aufbau {
    TempDir dir;
    fs::path daten() const { return dir / "daten"; }
    fs::path aufnahmen() const { return dir / "aufnahmen"; }
    Aufbau() {
        fs::create_directories(daten() / "database");
        fs::create_directories(aufnahmen());
    }
    app::Result<werksreset::Ergebnis> ausfuehren(const std::optional<std::string>& ordner, bool* beendet = nullptr) {
        return werksreset::ausfuehren(
            ordner, [beendet] { if (beendet) *beendet = true; }, [this] { return app::Result<fs::path>(daten()); });
    }
};

TEST(Werksreset, RemovesOnlyWhatTheProgramOwns) {
    Aufbau aufbau;
    for (const char* name : {"verlauf.db", "verlauf.db-wal"}) write_text(aufbau.daten() / "database" / name, "db");
    for (const char* name : {"einstellungen.json", "einstellungen.json.sicherung-kurz",
                             "einstellungen.json.vor-wiederherstellung", "richtlinie.json"})
        write_text(aufbau.daten() / name, "{}");
    for (const char* name : {"recording_20250307_090500.wav", "recording_20250307_090500_2.WAV", "a.WAV",
                             "notizen.txt", "recording_kaputt.wav"})
        write_text(aufbau.aufnahmen() / name, "x");
    fs::create_directories(aufbau.aufnahmen() / "unterordner");
    write_text(aufbau.aufnahmen() / "unterordner" / "recording_20250307_090500.wav", "x");

    ConsoleCapture console;
    bool beendet = false;
    auto ergebnis = aufbau.ausfuehren("  " + aufbau.aufnahmen().string() + " ", &beendet);
    ASSERT_TRUE(ergebnis) << ergebnis.error();
    EXPECT_TRUE(beendet);
    EXPECT_EQ(ergebnis->to_json().dump(),
              R"({"phasen":[{"titel":"Spracherkennung beendet","erledigt":true,"fehler":null},)"
              R"({"titel":"Verlauf gelöscht","erledigt":true,"fehler":null},)"
              R"({"titel":"Aufnahmen gelöscht","erledigt":true,"fehler":null},)"
              R"({"titel":"Abmeldung vorgemerkt","erledigt":true,"fehler":null},)"
              R"({"titel":"Einstellungen zurückgesetzt","erledigt":true,"fehler":null}],"vollstaendig":true})");

    EXPECT_FALSE(fs::exists(aufbau.daten() / "database" / "verlauf.db"));
    EXPECT_FALSE(fs::exists(aufbau.daten() / "database" / "verlauf.db-wal")) << "an old log would return into a new database";
    EXPECT_FALSE(fs::exists(aufbau.daten() / "einstellungen.json"));
    for (const char* bleibt : {"einstellungen.json.sicherung-kurz", "einstellungen.json.vor-wiederherstellung",
                               "richtlinie.json"})
        EXPECT_TRUE(fs::exists(aufbau.daten() / bleibt)) << bleibt;
    EXPECT_FALSE(fs::exists(aufbau.aufnahmen() / "recording_20250307_090500.wav"));
    EXPECT_FALSE(fs::exists(aufbau.aufnahmen() / "recording_20250307_090500_2.WAV"));
    for (const char* bleibt : {"a.WAV", "notizen.txt", "recording_kaputt.wav", "unterordner/recording_20250307_090500.wav"})
        EXPECT_TRUE(fs::exists(aufbau.aufnahmen() / bleibt)) << bleibt;

    const auto text = console.text();
    EXPECT_NE(text.find("[WERKSRESET] Verlauf gelöscht — erledigt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[WERKSRESET] vollstaendig: true\n"), std::string::npos) << text;
}

TEST(Werksreset, FolderGoesOnlyWhenEmptyAndMissingThingsCountAsDone) {
    struct Case {
        const char* what;
        std::optional<std::string> ordner;  // "*" stands for the recordings folder
        bool nur_eigene_aufnahmen;
        const char* phase;
        bool ordner_bleibt;
    } cases[] = {
        {"no own folder", std::nullopt, true, "Aufnahmen gelöscht (kein eigener Ordner eingestellt)", true},
        {"blank folder", std::string("   "), true, "Aufnahmen gelöscht (kein eigener Ordner eingestellt)", true},
        {"only own recordings", std::string("*"), true, "Aufnahmen gelöscht", false},
        {"missing folder", std::string("*/fehlt"), true, "Aufnahmen gelöscht", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Aufbau aufbau;  // no database, no settings file: both count as done
        write_text(aufbau.aufnahmen() / "recording_20250307_090500.wav", "x");
        std::optional<std::string> ordner = c.ordner;
        if (ordner && ordner->starts_with("*")) ordner = aufbau.aufnahmen().string() + ordner->substr(1);
        auto ergebnis = aufbau.ausfuehren(ordner);
        ASSERT_TRUE(ergebnis) << ergebnis.error();
        EXPECT_TRUE(ergebnis->vollstaendig());
        EXPECT_EQ(ergebnis->phasen[2].titel, c.phase);
        EXPECT_EQ(fs::exists(aufbau.aufnahmen()), c.ordner_bleibt);
    }
}

TEST(Werksreset, FailedPhaseDoesNotStopTheOthers) {
    Aufbau aufbau;
    fs::create_directories(aufbau.daten() / "database" / "verlauf.db" / "drin");  // cannot go as a file
    write_text(aufbau.daten() / "einstellungen.json", "{}");
    auto ergebnis = aufbau.ausfuehren(std::nullopt);
    ASSERT_TRUE(ergebnis);
    EXPECT_FALSE(ergebnis->vollstaendig());
    EXPECT_FALSE(ergebnis->phasen[1].erledigt);
    EXPECT_EQ(ergebnis->phasen[1].fehler.value_or("").rfind((aufbau.daten() / "database" / "verlauf.db").string() + ": ", 0),
              0u);
    EXPECT_TRUE(ergebnis->phasen[4].erledigt);
    EXPECT_FALSE(fs::exists(aufbau.daten() / "einstellungen.json"));

    bool beendet = false;
    auto ohne_ordner = werksreset::ausfuehren(
        std::nullopt, [&] { beendet = true; }, [] { return app::Result<fs::path>(app::fail("kein Zugriff")); });
    ASSERT_FALSE(ohne_ordner);
    EXPECT_EQ(ohne_ordner.error(), "Datenordner nicht ermittelbar: kein Zugriff");
    EXPECT_TRUE(beendet) << "the engine is stopped before the folder is looked for";
}

}  // namespace
}  // namespace core_test
