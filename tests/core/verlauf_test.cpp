// The history database against real SQLite files, one command per connection as the views use it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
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
    // Only keeps the path. The folder need not exist yet and nothing is opened, so a test can
    // still arrange files below it before the first command runs.
    explicit Verlauf(fs::path datenordner) : datenordner_(std::move(datenordner)) {}

    // Hands over the result unchanged, errors included, so tests of failures call this directly
    // while the helpers below expect success. In the tests the object and the namespace share the
    // name verlauf; in front of :: only the namespace is found, which is why
    // verlauf(verlauf::lesen) compiles.
    app::CommandResult operator()(verlauf::Anweisung anweisung, const json& args = json::object()) const {
        return verlauf::ausfuehren(datenordner_, anweisung, args);
    }

    // Returns the new id, or -1 after a failed save. The failure is recorded with EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value, so the calling test
    // runs on. The defaults and the fixed size of 4096 reappear in the row that the reading test
    // expects.
    std::int64_t aufnahme(const std::string& am, double sekunden = 1.5, const std::string& datei = "/a.wav") const {
        auto id = (*this)(verlauf::aufnahme_speichern,
                          {{"datei", datei}, {"aufgenommenAm", am}, {"dauerSekunden", sekunden}, {"groesseBytes", 4096}});
        EXPECT_TRUE(id.ok) << id.error;
        return id.ok ? id.value.get<std::int64_t>() : -1;
    }

    // The language is a json value so that a test can pass nullptr and store a transcript without
    // one. The creation time is separate from the recording's time, which lets tests place the two
    // on different days.
    void transkript(std::int64_t id, const std::string& text, json sprache = "de",
                    const std::string& am = "2025-03-07T09:05:10") const {
        auto saved = (*this)(verlauf::transkript_speichern,
                             {{"aufnahmeId", id}, {"text", text}, {"sprache", sprache}, {"erstelltAm", am}});
        EXPECT_TRUE(saved.ok) << saved.error;
    }

    // Without an argument the limit is sent as an explicit null, not left out; the test of the
    // default limit covers both forms.
    json lesen(json limit = nullptr) const {
        auto rows = (*this)(verlauf::lesen, {{"limit", limit}});
        EXPECT_TRUE(rows.ok) << rows.error;
        return rows.value;
    }

    // Asks the code under test for the path, so raw access and commands meet in the same file. The
    // first test pins what that path looks like.
    fs::path datei() const { return verlauf::datenbank_pfad(datenordner_); }

    // First column of the first row, on a connection of its own beside the commands.
    std::string roh(const char* sql) const {
        // Opening without SQLITE_OPEN_CREATE means some command must have created the file before.
        // A failed open, a failed statement, a missing row and SQL NULL all come back as an empty
        // string, so a wrong query shows up only in the caller's comparison.
        sqlite3* db = nullptr;
        std::string wert;
        if (sqlite3_open_v2(datei().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            // A single step is enough for an INSERT too: it runs to its end and yields no row, so
            // tests can also write through this. The text pointer is null for SQL NULL and is
            // checked before a string is built from it.
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
                sqlite3_column_text(stmt, 0))
                wert = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // The text was copied into wert first, because finalizing invalidates the column's
            // pointer. Finalizing must also come before closing, as sqlite3_close refuses a
            // connection that still has statements. A null statement is a harmless no-op.
            sqlite3_finalize(stmt);
        }
        // Runs after a failed open as well, since SQLite usually hands out a handle even then and
        // it has to be released.
        sqlite3_close(db);
        return wert;
    }

private:
    fs::path datenordner_;
};

// Keeps order and duplicates: a recording with two transcripts fills two rows and its id appears
// twice, which the ordering test relies on.
std::vector<std::int64_t> ids(const json& rows) {
    std::vector<std::int64_t> result;
    for (const auto& row : rows) result.push_back(row.at("id").get<std::int64_t>());
    return result;
}

TEST(Verlauf, FirstCommandCreatesFolderFileAndTablesLaterOpeningsChangeNothing) {
    TempDir dir;
    // Three missing levels, so the command has to create the whole chain of folders and not just
    // the last one.
    Verlauf verlauf(dir / "noch" / "nicht" / "da");
    EXPECT_EQ(verlauf.datei(), dir / "noch" / "nicht" / "da" / "database" / "verlauf.db");

    // A mere read is the first command here, so reading too must create the database, and an empty
    // history is an empty array, not null.
    EXPECT_EQ(verlauf.lesen(), json::array());
    ASSERT_TRUE(fs::is_regular_file(verlauf.datei()));
    // SQLite removes the -wal file when the last connection closes properly, so a leftover file
    // points to a connection that is still open.
    EXPECT_FALSE(fs::exists(verlauf.datei().string() + "-wal")) << "the command's connection stayed open";
    // The inner query sorts the names before they are joined, which makes the string stable.
    // SQLite's own entries, such as the sequence table behind AUTOINCREMENT, are filtered out.
    EXPECT_EQ(verlauf.roh("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                          "WHERE name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "aufnahmen,idx_aufnahmen_zeit,idx_aufnahmen_zeit_dauer,idx_transkripte_aufnahme,"
              "idx_transkripte_aufnahme_zeit,transkripte,transkripte_aufnahme_am");
    EXPECT_EQ(verlauf.roh("PRAGMA journal_mode"), "wal") << "WAL must persist in the file";

    // SQLite raises schema_version with every change to the schema but not for rows. The same
    // value after several more commands shows that opening an existing file altered no table or
    // index.
    const auto schema = verlauf.roh("PRAGMA schema_version");
    const auto id = verlauf.aufnahme("2025-03-07T09:05:00");
    verlauf.transkript(id, "Hallo");
    EXPECT_EQ(verlauf.lesen().size(), 1u);
    EXPECT_EQ(verlauf.roh("PRAGMA schema_version"), schema);
    EXPECT_EQ(verlauf.roh("SELECT count(*) FROM transkripte"), "1");
}

// Deleting the highest id is the critical case: with ids 1 and 2, a plain integer key would hand
// out 2 again after its deletion, and an old reference would then point to a different recording.
// The equal timestamps show that ids do not depend on time.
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
    // Characters are code points including white space, words are runs without it. The first case
    // gives 2 + 5 + 3 + 4 + 1 = 15 characters and 2 words; in the long one, nine words with 39
    // letters plus 8 separators make 47.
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
    // The second half goes through the database: the counts are stored with the transcript, and
    // the text keeps its outer blanks and line break instead of being trimmed.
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
    // The database is new and holds one recording, so id + 1 cannot exist. SQLite by default
    // enforces foreign keys only on connections that ask for it, so the refusal also shows that
    // the command's connection has them switched on.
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
    // Same time as the first recording but saved later. Equal times are ordered by the higher id
    // first, so the expected order matches neither the ids nor the order of saving.
    const auto gleichzeitig = verlauf.aufnahme("2025-03-01T10:00:00");
    verlauf.transkript(gleichzeitig, "ohne Sprache", nullptr);

    const auto rows = verlauf.lesen();
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{spaet, gleichzeitig, frueh, frueh}));

    // A recording without a transcript still gets a row, with null in the four transcript fields.
    // Comparing the whole object also catches an added or renamed key.
    const json ohne_transkript = {{"id", spaet},          {"datei", "/a.wav"}, {"aufgenommen_am", "2025-03-02T08:00:00"},
                                  {"dauer_sekunden", 1.5}, {"groesse_bytes", 4096}, {"text", nullptr},
                                  {"sprache", nullptr},    {"zeichen", nullptr},   {"woerter", nullptr}};
    EXPECT_EQ(rows.at(0), ohne_transkript);
    EXPECT_TRUE(rows.at(1).at("sprache").is_null());
    EXPECT_EQ(rows.at(2).at("datei"), "/aufnahmen/frueh.wav");
    EXPECT_EQ(rows.at(2).at("dauer_sekunden"), 2.5);
    EXPECT_EQ(rows.at(2).at("sprache"), "de");
    // Compared as a set, since the order of two transcripts of the same recording is not promised.
    std::set<std::string> texte{rows.at(2).at("text").get<std::string>(), rows.at(3).at("text").get<std::string>()};
    EXPECT_EQ(texte, (std::set<std::string>{"erster Text", "zweiter Text"}));

    // The limit counts rows, not recordings; negative means none.
    EXPECT_EQ(ids(verlauf.lesen(3)), (std::vector<std::int64_t>{spaet, gleichzeitig, frueh}));
    // Zero is a real limit and gives no rows; it must not be mistaken for a missing one.
    EXPECT_EQ(verlauf.lesen(0), json::array());
    EXPECT_EQ(verlauf.lesen(-1).size(), 4u);
}

TEST(Verlauf, ReadsAtMostHundredRowsWithoutALimit) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    // Needed for its side effect: it creates the file and tables, which roh cannot do itself.
    verlauf.lesen();
    // Counts from 1 to 101 inside SQLite and inserts one recording per number, one more than the
    // default limit, with a single statement instead of 101 commands. No transcripts exist, so
    // recordings and rows are equal in number.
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
    // A real file, because the command must delete only the database entry; its content is
    // compared at the end.
    write_text(wav, "RIFF-Inhalt");
    const auto weg = verlauf.aufnahme("2025-03-07T09:05:00", 1.0, wav.string());
    verlauf.transkript(weg, "eins");
    verlauf.transkript(weg, "zwei");
    const auto bleibt = verlauf.aufnahme("2025-03-07T09:06:00");
    verlauf.transkript(bleibt, "drei");

    // The second round deletes an id that is already gone. That must succeed with the same null
    // value, so a repeated request is no error.
    for (int mal = 0; mal < 2; ++mal) {
        SCOPED_TRACE(mal);
        auto result = verlauf(verlauf::loeschen, {{"id", weg}});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.value.is_null());
    }
    EXPECT_EQ(ids(verlauf.lesen()), (std::vector<std::int64_t>{bleibt}));
    // Looks into the table itself, because transcripts left without their recording need not show
    // up through lesen.
    EXPECT_EQ(verlauf.roh("SELECT group_concat(text) FROM transkripte"), "drei") << "cascade did not run";
    EXPECT_EQ(read_text(wav), "RIFF-Inhalt");
}

TEST(Verlauf, AudioOfAnEntryIsFoundOnlyByAPlainIdAndOnlyWhileTheFileIsThere) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    const auto wav = dir / "aufnahme.wav";
    write_text(wav, "RIFF");
    const auto da = verlauf.aufnahme("2025-03-07T09:05:00", 1.0, wav.string());
    const auto fehlt = verlauf.aufnahme("2025-03-07T09:06:00", 1.0, (dir / "weg.wav").string());
    const auto id = [](std::int64_t n) { return std::to_string(n); };

    EXPECT_EQ(verlauf::aufnahme_datei(dir.path(), id(da)), wav);
    // The first two names are plain ids whose file or row is missing. The others must not be read
    // as a number at all, although most contain a valid id: a suffix, a sign, a leading blank or a
    // path. The last has 20 digits and exceeds a 64-bit integer, so it must be refused rather than
    // wrap or throw.
    for (const auto& name : std::vector<std::string>{id(fehlt), id(fehlt + 1), "", id(da) + ".wav", "-" + id(da), " " + id(da),
                                   "../" + id(da), "99999999999999999999"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(verlauf::aufnahme_datei(dir.path(), name), std::nullopt);
    }

    // This overload works on an open connection and a numeric id and returns the reason as text,
    // so a vanished file and a deleted entry can be told apart. The overload above reduces both to
    // nullopt.
    auto db = verlauf::Verbindung::oeffnen(dir.path());
    ASSERT_TRUE(db);
    EXPECT_EQ(verlauf::aufnahme_datei(*db, fehlt).error(), "Die Aufnahme liegt nicht mehr dort: " + (dir / "weg.wav").string());
    EXPECT_EQ(verlauf::aufnahme_datei(*db, fehlt + 1).error(), "Diese Aufnahme steht nicht mehr im Verlauf");
}

TEST(Verlauf, StatisticsCountTranscriptsByTheirRecordingsTime) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    // An empty history must give zeros. In SQL a sum over no rows is NULL, which would otherwise
    // reach the caller as null.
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

    // seit is inclusive and is compared with the recording's time. Without it: 10.5 + 2.0 + 1.0 =
    // 13.5 seconds, 10 + 5 + 5 = 20 characters, 2 + 1 + 3 = 6 words. From midnight on the 7th the
    // first recording drops out together with its transcript, although that was written on the
    // 7th. At 12:00:00 the recording of exactly that second still counts.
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

// The local zone for one test, so that a day computed on the clock instead of the calendar shows.
class Zeitzone {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. tzset
    // then makes the C library take over the new zone.
    explicit Zeitzone(const char* zone) {
        if (const char* alt = std::getenv("TZ")) alt_ = alt;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // TZ belongs to the whole process, so it is put back for the tests that follow, even when an
    // ASSERT leaves the test early.
    ~Zeitzone() {
        if (alt_)
            ::setenv("TZ", alt_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all; the destructor then removes the variable instead of
    // setting it to an empty text, which would mean something else.
    std::optional<std::string> alt_;
};

// The expected row for one day. With the defaults it is a day without recordings, which must be
// listed with zeros, not skipped.
json tag(const char* datum, int aufnahmen = 0, double sekunden = 0, int transkripte = 0, int zeichen = 0) {
    return {{"tag", datum}, {"aufnahmen", aufnahmen}, {"sekunden", sekunden}, {"transkripte", transkripte}, {"zeichen", zeichen}};
}

// seit is inclusive and bis exclusive, so the full days of a period end with midnight of the day
// after.
json tage(const Verlauf& verlauf, const std::string& seit, const std::string& bis) {
    auto result = verlauf(verlauf::tage, {{"seit", seit}, {"bis", bis}});
    EXPECT_TRUE(result.ok) << result.error;
    return result.value;
}

TEST(Verlauf, DaySumsListEveryCalendarDayOnceWithTranscriptsOnTheirRecordingsDay) {
    Zeitzone berlin("Europe/Berlin");  // summer time starts 2026-03-29 and ends 2026-10-25
    TempDir dir;
    Verlauf verlauf(dir.path());
    verlauf.aufnahme("2026-03-27T23:59:59", 7.0);  // before the period
    // Exactly on the start of the period, so it has to be counted, while the recording one second
    // earlier must not.
    const auto morgens = verlauf.aufnahme("2026-03-28T00:00:00", 2.0);
    verlauf.transkript(morgens, "Hallo Welt");
    verlauf.transkript(morgens, "Grüße");
    verlauf.aufnahme("2026-03-28T21:30:00", 0.5);
    // Recorded before midnight, transcribed after it: counts on the recording's day.
    verlauf.transkript(verlauf.aufnahme("2026-03-30T23:59:59", 4.0), "abc", "de", "2026-03-31T00:00:05");
    verlauf.transkript(verlauf.aufnahme("2026-04-01T08:00:00", 1.0), "x");
    verlauf.aufnahme("2026-04-02T00:00:00", 9.0);  // the exclusive end

    // On the 28th 2.0 + 0.5 = 2.5 seconds and 10 + 5 = 15 characters. The 29th, the day with 23
    // hours, appears once with zeros, and the 31st stays empty although a transcript was written
    // on it.
    EXPECT_EQ(tage(verlauf, "2026-03-28T00:00:00", "2026-04-02T00:00:00"),
              json::array({tag("2026-03-28", 2, 2.5, 2, 15), tag("2026-03-29"), tag("2026-03-30", 1, 4.0, 1, 3),
                           tag("2026-03-31"), tag("2026-04-01", 1, 1.0, 1, 1)}));

    // Which days a period holds, whatever the clock does in them.
    const struct Case {
        // Stepping by 24 hours would go wrong in this zone: from midnight on 2026-10-25 it reaches
        // 23:00 of the same day and would list that day twice. An empty or reversed period is a
        // valid request and gives an empty list, not an error.
        const char* seit;
        const char* bis;
        std::vector<std::string> erwartet;
    } cases[] = {
        {"2026-03-29T00:00:00", "2026-03-30T00:00:00", {"2026-03-29"}},  // 23 hours
        {"2026-10-24T00:00:00", "2026-10-27T00:00:00", {"2026-10-24", "2026-10-25", "2026-10-26"}},  // 25 hours
        {"2024-02-28T00:00:00", "2024-03-02T00:00:00", {"2024-02-28", "2024-02-29", "2024-03-01"}},
        {"2025-12-31T00:00:00", "2026-01-02T00:00:00", {"2025-12-31", "2026-01-01"}},
        {"2026-04-01T00:00:00", "2026-04-01T12:00:00", {"2026-04-01"}},  // an end during the day keeps its day
        {"2026-04-01T00:00:00", "2026-04-01T00:00:00", {}},
        {"2026-04-02T00:00:00", "2026-04-01T00:00:00", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.seit) + " .. " + c.bis);
        std::vector<std::string> erhalten;
        for (const auto& t : tage(verlauf, c.seit, c.bis)) erhalten.push_back(t.at("tag").get<std::string>());
        EXPECT_EQ(erhalten, c.erwartet);
    }

}

TEST(Verlauf, DaySumsRejectAPeriodThatIsNoDateOrFarTooLong) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    const struct Case {
        // The first date has the right form but is not in the calendar; the second has a blank in
        // place of a digit, which a lenient number parser would skip. The message names the field
        // and repeats the input unchanged, hence the two blanks there. The last period is valid at
        // both ends, but would produce millions of rows.
        const char* seit;
        const char* bis;
        const char* fehler;
    } cases[] = {
        {"2026-02-30T00:00:00", "2026-03-02T00:00:00", "Tagessummen nicht lesbar: seit ist kein Datum: 2026-02-30T00:00:00"},
        {" 026-03-01T00:00:00", "2026-03-02T00:00:00", "Tagessummen nicht lesbar: seit ist kein Datum:  026-03-01T00:00:00"},
        {"2026-03-01T00:00:00", "morgen", "Tagessummen nicht lesbar: bis ist kein Datum: morgen"},
        {"0001-01-01T00:00:00", "9999-01-01T00:00:00", "Tagessummen nicht lesbar: höchstens 3700 Tage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seit);
        auto result = verlauf(verlauf::tage, {{"seit", c.seit}, {"bis", c.bis}});
        ASSERT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.fehler);
    }
}

// A file as the versions before the transcripts carried their recording's time wrote it.
void alte_datei_anlegen(const fs::path& pfad) {
    // Has to run before the first command of a test, which would otherwise create the current
    // schema. The folder is therefore made here.
    fs::create_directories(pfad.parent_path());
    sqlite3* db = nullptr;
    // In a helper an ASSERT leaves only the helper; the calling test continues.
    ASSERT_EQ(sqlite3_open(pfad.c_str(), &db), SQLITE_OK);
    // transkripte has no column for the recording's time, and user_version is left at its initial
    // 0. Transcript 1 was written on the 7th for a recording of the 6th, so a conversion that took
    // the transcript's own time would put it on the wrong day.
    const char* sql = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE aufnahmen (id INTEGER PRIMARY KEY AUTOINCREMENT, datei TEXT NOT NULL, aufgenommen_am TEXT NOT NULL,
    dauer_sekunden REAL NOT NULL, groesse_bytes INTEGER NOT NULL);
CREATE TABLE transkripte (id INTEGER PRIMARY KEY AUTOINCREMENT,
    aufnahme_id INTEGER NOT NULL REFERENCES aufnahmen(id) ON DELETE CASCADE, text TEXT NOT NULL, sprache TEXT,
    zeichen INTEGER NOT NULL, woerter INTEGER NOT NULL, erstellt_am TEXT NOT NULL);
CREATE INDEX idx_aufnahmen_zeit ON aufnahmen(aufgenommen_am DESC);
CREATE INDEX idx_transkripte_aufnahme ON transkripte(aufnahme_id);
INSERT INTO aufnahmen VALUES (1, '/alt1.wav', '2025-03-06T10:00:00', 3.0, 100), (2, '/alt2.wav', '2025-03-07T09:00:00', 5.0, 200);
INSERT INTO transkripte VALUES (1, 1, 'eins zwei', 'de', 9, 2, '2025-03-07T00:00:01'),
    (2, 2, 'drei', 'de', 4, 1, '2025-03-07T09:00:05');
)sql";
    // Stays null unless the script fails. SQLite allocates the message, so it is released with
    // sqlite3_free, after it has been printed.
    char* fehler = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &fehler), SQLITE_OK) << (fehler ? fehler : "");
    sqlite3_free(fehler);
    sqlite3_close(db);
}

TEST(Verlauf, FileOfAnEarlierVersionIsConvertedOnceAndEarlierWritersStillCount) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    alte_datei_anlegen(verlauf.datei());
    // roh opens the file directly and does not convert it, so the state before the first command
    // can be checked.
    ASSERT_EQ(verlauf.roh("PRAGMA user_version"), "0");

    // Sums of both old entries: 3.0 + 5.0 seconds, 9 + 4 characters, 2 + 1 words. This first
    // command also triggers the conversion, so its result already has to be complete.
    const json alles = {{"aufnahmen", 2}, {"transkripte", 2}, {"sekunden", 8.0}, {"zeichen", 13}, {"woerter", 3}};
    EXPECT_EQ(verlauf(verlauf::statistik, {{"seit", nullptr}}).value, alles);
    EXPECT_EQ(verlauf(verlauf::statistik, {{"seit", "2025-03-07T00:00:00"}}).value,
              (json{{"aufnahmen", 1}, {"transkripte", 1}, {"sekunden", 5.0}, {"zeichen", 4}, {"woerter", 1}}));
    EXPECT_EQ(tage(verlauf, "2025-03-06T00:00:00", "2025-03-08T00:00:00"),
              json::array({tag("2025-03-06", 1, 3.0, 1, 9), tag("2025-03-07", 1, 5.0, 1, 4)}));
    EXPECT_EQ(verlauf.lesen().size(), 2u);
    EXPECT_EQ(verlauf.roh("PRAGMA user_version"), "1");

    // Converted once: later openings change nothing.
    const auto schema = verlauf.roh("PRAGMA schema_version");
    verlauf.lesen();
    EXPECT_EQ(verlauf.roh("PRAGMA schema_version"), schema);

    // An earlier version still running writes without the new column; its transcript counts anyway.
    verlauf.roh("INSERT INTO transkripte (aufnahme_id, text, sprache, zeichen, woerter, erstellt_am) "
                "VALUES (1, 'vier', 'de', 4, 1, '2025-03-08T08:00:00')");
    // Written on the 8th but belonging to recording 1, the new transcript counts on the 6th: 2
    // transcripts with 9 + 4 = 13 characters.
    EXPECT_EQ(tage(verlauf, "2025-03-06T00:00:00", "2025-03-07T00:00:00"),
              json::array({tag("2025-03-06", 1, 3.0, 2, 13)}));
}

TEST(Verlauf, WaitsForAnotherWriterInsteadOfFailingAtOnce) {
    TempDir dir;
    Verlauf verlauf(dir.path());
    // Creates file and schema before the lock is taken, so that the later call has an ordinary
    // insert to wait with.
    verlauf.aufnahme("2025-03-07T09:05:00");

    sqlite3* fremd = nullptr;
    ASSERT_EQ(sqlite3_open(verlauf.datei().c_str(), &fremd), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without having written anything; a plain BEGIN
    // would not block the command.
    ASSERT_EQ(sqlite3_exec(fremd, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Holds the lock for 300 ms. Until the join only this thread uses the foreign connection.
    std::thread freigeben([fremd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(fremd, "COMMIT", nullptr, nullptr, nullptr);
    });
    const auto id = verlauf.aufnahme("2025-03-07T09:06:00");
    // Must come before the close, since the thread still uses the handle, and before any early
    // exit: destroying a thread that was not joined ends the program. So no ASSERT may stand
    // between its start and this line.
    freigeben.join();
    sqlite3_close(fremd);
    EXPECT_GT(id, 0);
}

TEST(Verlauf, EveryCommandReportsAnUnusableDatabaseAndLeavesTheFileAlone) {
    const std::string muell(8192, '\x5A');
    // Three obstacles at different depths: the folder cannot be created, the file cannot be
    // opened, or it opens but its content is no database.
    enum class Stoerung { OrdnerIstDatei, DateiIstOrdner, DateiIstMuell };
    const struct Case {
        const char* name;
        Stoerung stoerung;
    } cases[] = {
        {"'database' is a regular file", Stoerung::OrdnerIstDatei},
        {"verlauf.db is a folder", Stoerung::DateiIstOrdner},
        {"verlauf.db holds no database", Stoerung::DateiIstMuell},
    };
    // The arguments are valid for each command, so only the database can be the cause of a
    // failure. The list is kept by hand; a new command has to be added here to be covered.
    const std::pair<verlauf::Anweisung, json> befehle[] = {
        {verlauf::aufnahme_speichern,
         {{"datei", "/a.wav"}, {"aufgenommenAm", "2025-03-07T09:05:00"}, {"dauerSekunden", 1}, {"groesseBytes", 1}}},
        {verlauf::transkript_speichern,
         {{"aufnahmeId", 1}, {"text", "x"}, {"sprache", nullptr}, {"erstelltAm", "2025-03-07T09:05:00"}}},
        {verlauf::lesen, {{"limit", nullptr}}},
        {verlauf::loeschen, {{"id", 1}}},
        {verlauf::statistik, {{"seit", nullptr}}},
        {verlauf::tage, {{"seit", "2025-03-01T00:00:00"}, {"bis", "2025-03-08T00:00:00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Verlauf verlauf(dir.path());
        const auto ordner = verlauf.datei().parent_path();
        // The obstacle is set up before the first command, in a fresh folder for each case.
        switch (c.stoerung) {
        case Stoerung::OrdnerIstDatei: write_text(ordner, "kein Ordner"); break;
        case Stoerung::DateiIstOrdner: fs::create_directories(verlauf.datei()); break;
        case Stoerung::DateiIstMuell:
            fs::create_directories(ordner);
            write_text(verlauf.datei(), muell);
            break;
        }
        // The commands run one after another on the same damaged folder, so none of them may
        // repair or replace it for the next.
        for (const auto& [anweisung, args] : befehle) {
            auto result = verlauf(anweisung, args);
            ASSERT_FALSE(result.ok);
            const auto& e = result.error;
            switch (c.stoerung) {
            case Stoerung::OrdnerIstDatei:
                // rfind with position 0 tests for a prefix. The path and wording are fixed, while
                // the reason after the colon comes from below and is left open.
                EXPECT_EQ(e.rfind(ordner.string() + " nicht anlegbar: ", 0), 0u) << e;
                break;
            case Stoerung::DateiIstOrdner:
                EXPECT_EQ(e.rfind(verlauf.datei().string() + " nicht zu öffnen: ", 0), 0u) << e;
                break;
            case Stoerung::DateiIstMuell:
                // Two messages are accepted because SQLite may open the file without reading it,
                // so the bad content can show up at opening or only at the first statement.
                EXPECT_TRUE(e == "Schema nicht anlegbar: file is not a database" ||
                            e.rfind(verlauf.datei().string() + " nicht zu öffnen: ", 0) == 0)
                    << e;
                break;
            }
        }
        if (c.stoerung == Stoerung::OrdnerIstDatei) {
            EXPECT_EQ(read_text(ordner), "kein Ordner");
        }
        // Byte for byte the same after all commands: an unreadable file must not be overwritten
        // with a new database, as it may be all that is left of the user's history.
        if (c.stoerung == Stoerung::DateiIstMuell) {
            EXPECT_EQ(read_text(verlauf.datei()), muell);
        }
    }
}

}  // namespace
}  // namespace core_test
