// The history database against real SQLite files, one command per connection as the views use it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "daten/verlauf.hpp"
#include "helpers.hpp"

namespace core_test {
namespace {

using app::json;

// A data folder with a history below it; every call is one command with its own connection.
class Verlauf {
public:
    explicit Verlauf(fs::path datenordner) : datenordner_(std::move(datenordner)) {}

    app::CommandResult operator()(verlauf::Anweisung anweisung, const json& args = json::object()) const {
        return verlauf::ausfuehren(datenordner_, anweisung, args);
    }

    std::int64_t aufnahme(const std::string& am, double sekunden = 1.5, const std::string& datei = "/a.wav") const {
        auto id = (*this)(verlauf::aufnahme_speichern,
                          {{"datei", datei}, {"aufgenommenAm", am}, {"dauerSekunden", sekunden}, {"groesseBytes", 4096}});
        EXPECT_TRUE(id.ok) << id.error;
        return id.ok ? id.value.get<std::int64_t>() : -1;
    }

    void transkript(std::int64_t id, const std::string& text, json sprache = "de",
                    const std::string& am = "2025-03-07T09:05:10") const {
        auto saved = (*this)(verlauf::transkript_speichern,
                             {{"aufnahmeId", id}, {"text", text}, {"sprache", sprache}, {"erstelltAm", am}});
        EXPECT_TRUE(saved.ok) << saved.error;
    }

    json lesen(json limit = nullptr) const {
        auto rows = (*this)(verlauf::lesen, {{"limit", limit}});
        EXPECT_TRUE(rows.ok) << rows.error;
        return rows.value;
    }

    fs::path datei() const { return verlauf::datenbank_pfad(datenordner_); }

    // First column of the first row, on a connection of its own beside the commands.
    std::string roh(const char* sql) const {
        sqlite3* db = nullptr;
        std::string wert;
        if (sqlite3_open_v2(datei().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
                sqlite3_column_text(stmt, 0))
                wert = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return wert;
    }

private:
    fs::path datenordner_;
};

std::vector<std::int64_t> ids(const json& rows) {
    std::vector<std::int64_t> result;
    for (const auto& row : rows) result.push_back(row.at("id").get<std::int64_t>());
    return result;
}

TEST(Verlauf, FirstCommandCreatesFolderFileAndTablesLaterOpeningsChangeNothing) {
    TempDir dir;
    Verlauf verlauf(dir / "noch" / "nicht" / "da");
    EXPECT_EQ(verlauf.datei(), dir / "noch" / "nicht" / "da" / "database" / "verlauf.db");

    EXPECT_EQ(verlauf.lesen(), json::array());
    ASSERT_TRUE(fs::is_regular_file(verlauf.datei()));
    EXPECT_FALSE(fs::exists(verlauf.datei().string() + "-wal")) << "the command's connection stayed open";
    EXPECT_EQ(verlauf.roh("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                          "WHERE name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "aufnahmen,idx_aufnahmen_zeit,idx_transkripte_aufnahme,transkripte");
    EXPECT_EQ(verlauf.roh("PRAGMA journal_mode"), "wal") << "WAL must persist in the file";

    const auto schema = verlauf.roh("PRAGMA schema_version");
    const auto id = verlauf.aufnahme("2025-03-07T09:05:00");
    verlauf.transkript(id, "Hallo");
    EXPECT_EQ(verlauf.lesen().size(), 1u);
    EXPECT_EQ(verlauf.roh("PRAGMA schema_version"), schema);
    EXPECT_EQ(verlauf.roh("SELECT count(*) FROM transkripte"), "1");
}

TEST(Verlauf, IdsGrowAndAreNeverReusedAfterDeletingTheNewest) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    const auto erste = verlauf.aufnahme("2025-03-07T09:00:00");
    const auto zweite = verlauf.aufnahme("2025-03-07T09:00:00");
    EXPECT_GT(zweite, erste);
    ASSERT_TRUE(verlauf(verlauf::loeschen, {{"id", zweite}}).ok);
    EXPECT_GT(verlauf.aufnahme("2025-03-07T09:00:00"), zweite);
}

TEST(Verlauf, CountsCodePointsAndRunsBetweenWhiteSpace) {
    struct Case {
        const char* text;
        std::int64_t zeichen, woerter;
    } const cases[] = {
        {"  Hallo   Welt\n", 15, 2},
        {"", 0, 0},
        {" \t\n\v\f\r ", 7, 0},
        {"Grüße", 5, 1},
        {"😀 👍", 3, 2},  // one character each, not two UTF-16 units
        {"a\u00A0b\u3000c", 5, 3},
        {"eins\u0085zwei\u1680drei\u2000vier\u200Afünf\u2028sechs\u2029sieben\u202Facht\u205Fneun", 47, 9},
        {"a\u200Bb\u180Ec", 5, 1},  // zero-width and Mongolian vowel separators are not white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto z = verlauf::zaehlen(c.text);
        EXPECT_EQ(z.zeichen, c.zeichen);
        EXPECT_EQ(z.woerter, c.woerter);
    }

    TempDir dir;
    Verlauf verlauf(dir.path());
    verlauf.transkript(verlauf.aufnahme("2025-03-07T09:05:00"), "  Hallo   Welt\n");
    const auto row = verlauf.lesen().at(0);
    EXPECT_EQ(row.at("text"), "  Hallo   Welt\n");
    EXPECT_EQ(row.at("zeichen"), 15);
    EXPECT_EQ(row.at("woerter"), 2);
}

TEST(Verlauf, TranscriptOfAnUnknownRecordingFailsOnTheForeignKey) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    const auto id = verlauf.aufnahme("2025-03-07T09:05:00");
    auto result = verlauf(verlauf::transkript_speichern,
                          {{"aufnahmeId", id + 1}, {"text", "x"}, {"sprache", nullptr}, {"erstelltAm", "2025-03-07T09:05:10"}});
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Transkript nicht speicherbar: FOREIGN KEY constraint failed");
    EXPECT_EQ(verlauf.roh("SELECT count(*) FROM transkripte"), "0");
}

TEST(Verlauf, ReadsNewestFirstWithOneRowPerTranscript) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    const auto frueh = verlauf.aufnahme("2025-03-01T10:00:00", 2.5, "/aufnahmen/frueh.wav");
    verlauf.transkript(frueh, "erster Text");
    verlauf.transkript(frueh, "zweiter Text");
    const auto spaet = verlauf.aufnahme("2025-03-02T08:00:00");
    const auto gleichzeitig = verlauf.aufnahme("2025-03-01T10:00:00");
    verlauf.transkript(gleichzeitig, "ohne Sprache", nullptr);

    const auto rows = verlauf.lesen();
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{spaet, gleichzeitig, frueh, frueh}));

    const json ohne_transkript = {{"id", spaet},          {"datei", "/a.wav"}, {"aufgenommen_am", "2025-03-02T08:00:00"},
                                  {"dauer_sekunden", 1.5}, {"groesse_bytes", 4096}, {"text", nullptr},
                                  {"sprache", nullptr},    {"zeichen", nullptr},   {"woerter", nullptr}};
    EXPECT_EQ(rows.at(0), ohne_transkript);
    EXPECT_TRUE(rows.at(1).at("sprache").is_null());
    EXPECT_EQ(rows.at(2).at("datei"), "/aufnahmen/frueh.wav");
    EXPECT_EQ(rows.at(2).at("dauer_sekunden"), 2.5);
    EXPECT_EQ(rows.at(2).at("sprache"), "de");
    std::set<std::string> texte{rows.at(2).at("text").get<std::string>(), rows.at(3).at("text").get<std::string>()};
    EXPECT_EQ(texte, (std::set<std::string>{"erster Text", "zweiter Text"}));

    // The limit counts rows, not recordings; negative means none.
    EXPECT_EQ(ids(verlauf.lesen(3)), (std::vector<std::int64_t>{spaet, gleichzeitig, frueh}));
    EXPECT_EQ(verlauf.lesen(0), json::array());
    EXPECT_EQ(verlauf.lesen(-1).size(), 4u);
}

TEST(Verlauf, ReadsAtMostHundredRowsWithoutALimit) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    verlauf.lesen();
    verlauf.roh("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101) "
                "INSERT INTO aufnahmen (datei, aufgenommen_am, dauer_sekunden, groesse_bytes) "
                "SELECT '/a.wav', '2025-03-07T09:05:00', 1.0, 1 FROM n");
    EXPECT_EQ(verlauf.lesen().size(), 100u);
    EXPECT_EQ(verlauf(verlauf::lesen).value.size(), 100u) << "limit left out";
    EXPECT_EQ(verlauf.lesen(-5).size(), 101u);
}

TEST(Verlauf, DeletingTakesTheTranscriptsLeavesTheAudioAndMayBeRepeated) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    const auto wav = dir / "aufnahme.wav";
    write_text(wav, "RIFF-Inhalt");
    const auto weg = verlauf.aufnahme("2025-03-07T09:05:00", 1.0, wav.string());
    verlauf.transkript(weg, "eins");
    verlauf.transkript(weg, "zwei");
    const auto bleibt = verlauf.aufnahme("2025-03-07T09:06:00");
    verlauf.transkript(bleibt, "drei");

    for (int mal = 0; mal < 2; ++mal) {
        SCOPED_TRACE(mal);
        auto result = verlauf(verlauf::loeschen, {{"id", weg}});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.value.is_null());
    }
    EXPECT_EQ(ids(verlauf.lesen()), (std::vector<std::int64_t>{bleibt}));
    EXPECT_EQ(verlauf.roh("SELECT group_concat(text) FROM transkripte"), "drei") << "cascade did not run";
    EXPECT_EQ(read_text(wav), "RIFF-Inhalt");
}

TEST(Verlauf, StatisticsCountTranscriptsByTheirRecordingsTime) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    const json leer = {{"aufnahmen", 0}, {"transkripte", 0}, {"sekunden", 0.0}, {"zeichen", 0}, {"woerter", 0}};
    auto result = verlauf(verlauf::statistik, {{"seit", nullptr}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value, leer);
    EXPECT_TRUE(result.value.at("sekunden").is_number());

    // Yesterday's recording got its transcript after midnight: it still belongs to yesterday.
    verlauf.transkript(verlauf.aufnahme("2025-03-06T23:59:59", 10.5), "Hallo Welt", "de", "2025-03-07T00:00:10");
    const auto heute = verlauf.aufnahme("2025-03-07T09:05:00", 2.0);
    verlauf.transkript(heute, "Grüße");
    verlauf.transkript(heute, "a b c");
    verlauf.aufnahme("2025-03-07T12:00:00", 1.0);

    struct Case {
        json seit;
        json erwartet;
    } const cases[] = {
        {nullptr, {{"aufnahmen", 3}, {"transkripte", 3}, {"sekunden", 13.5}, {"zeichen", 20}, {"woerter", 6}}},
        {"2025-03-07T00:00:00", {{"aufnahmen", 2}, {"transkripte", 2}, {"sekunden", 3.0}, {"zeichen", 10}, {"woerter", 4}}},
        {"2025-03-07T12:00:00", {{"aufnahmen", 1}, {"transkripte", 0}, {"sekunden", 1.0}, {"zeichen", 0}, {"woerter", 0}}},
        {"2025-03-08T00:00:00", leer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seit.dump());
        auto stats = verlauf(verlauf::statistik, {{"seit", c.seit}});
        ASSERT_TRUE(stats.ok) << stats.error;
        EXPECT_EQ(stats.value, c.erwartet);
    }
}

TEST(Verlauf, WaitsForAnotherWriterInsteadOfFailingAtOnce) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    verlauf.aufnahme("2025-03-07T09:05:00");

    sqlite3* fremd = nullptr;
    ASSERT_EQ(sqlite3_open(verlauf.datei().c_str(), &fremd), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(fremd, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread freigeben([fremd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(fremd, "COMMIT", nullptr, nullptr, nullptr);
    });
    const auto id = verlauf.aufnahme("2025-03-07T09:06:00");
    freigeben.join();
    sqlite3_close(fremd);
    EXPECT_GT(id, 0);
}

TEST(Verlauf, EveryCommandReportsAnUnusableDatabaseAndLeavesTheFileAlone) {
    const std::string muell(8192, '\x5A');
    enum class Stoerung { OrdnerIstDatei, DateiIstOrdner, DateiIstMuell };
    const struct Case {
        const char* name;
        Stoerung stoerung;
    } cases[] = {
        {"'database' is a regular file", Stoerung::OrdnerIstDatei},
        {"verlauf.db is a folder", Stoerung::DateiIstOrdner},
        {"verlauf.db holds no database", Stoerung::DateiIstMuell},
    };
    const std::pair<verlauf::Anweisung, json> befehle[] = {
        {verlauf::aufnahme_speichern,
         {{"datei", "/a.wav"}, {"aufgenommenAm", "2025-03-07T09:05:00"}, {"dauerSekunden", 1}, {"groesseBytes", 1}}},
        {verlauf::transkript_speichern,
         {{"aufnahmeId", 1}, {"text", "x"}, {"sprache", nullptr}, {"erstelltAm", "2025-03-07T09:05:00"}}},
        {verlauf::lesen, {{"limit", nullptr}}},
        {verlauf::loeschen, {{"id", 1}}},
        {verlauf::statistik, {{"seit", nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Verlauf verlauf(dir.path());
        const auto ordner = verlauf.datei().parent_path();
        switch (c.stoerung) {
        case Stoerung::OrdnerIstDatei: write_text(ordner, "kein Ordner"); break;
        case Stoerung::DateiIstOrdner: fs::create_directories(verlauf.datei()); break;
        case Stoerung::DateiIstMuell:
            fs::create_directories(ordner);
            write_text(verlauf.datei(), muell);
            break;
        }
        for (const auto& [anweisung, args] : befehle) {
            auto result = verlauf(anweisung, args);
            ASSERT_FALSE(result.ok);
            const auto& e = result.error;
            switch (c.stoerung) {
            case Stoerung::OrdnerIstDatei:
                EXPECT_EQ(e.rfind(ordner.string() + " nicht anlegbar: ", 0), 0u) << e;
                break;
            case Stoerung::DateiIstOrdner:
                EXPECT_EQ(e.rfind(verlauf.datei().string() + " nicht zu öffnen: ", 0), 0u) << e;
                break;
            case Stoerung::DateiIstMuell:
                EXPECT_TRUE(e == "Schema nicht anlegbar: file is not a database" ||
                            e.rfind(verlauf.datei().string() + " nicht zu öffnen: ", 0) == 0)
                    << e;
                break;
            }
        }
        if (c.stoerung == Stoerung::OrdnerIstDatei) {
            EXPECT_EQ(read_text(ordner), "kein Ordner");
        }
        if (c.stoerung == Stoerung::DateiIstMuell) {
            EXPECT_EQ(read_text(verlauf.datei()), muell);
        }
    }
}

}  // namespace
}  // namespace core_test
