#include "daten/verlauf.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/log.hpp"
#include "daten/datenordner.hpp"
#include "platform/opener.hpp"

namespace verlauf {

namespace fs = std::filesystem;
using app::CommandResult;
using app::json;

constexpr const char* kTarget = "wortfang::verlauf";

fs::path datenbank_pfad(const fs::path& datenordner) { return datenordner / "database" / "verlauf.db"; }

namespace {

// One code point from `text` at `i`, advancing `i`; a malformed byte counts as one character.
char32_t naechster_codepunkt(std::string_view text, std::size_t& i) {
    const auto erstes = static_cast<unsigned char>(text[i]);
    std::size_t folge;
    char32_t wert;
    if (erstes < 0x80) {
        ++i;
        return erstes;
    } else if ((erstes >> 5) == 0x6) {
        folge = 1;
        wert = erstes & 0x1F;
    } else if ((erstes >> 4) == 0xE) {
        folge = 2;
        wert = erstes & 0x0F;
    } else if ((erstes >> 3) == 0x1E) {
        folge = 3;
        wert = erstes & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + folge >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k <= folge; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if ((byte >> 6) != 0x2) {
            ++i;
            return 0xFFFD;
        }
        wert = (wert << 6) | (byte & 0x3F);
    }
    i += folge + 1;
    return wert;
}

// The Unicode White_Space property, complete.
bool leerraum(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

Zaehlung zaehlen(std::string_view text) {
    Zaehlung z;
    bool im_wort = false;
    for (std::size_t i = 0; i < text.size();) {
        const bool frei = leerraum(naechster_codepunkt(text, i));
        ++z.zeichen;
        if (!frei && !im_wort) ++z.woerter;
        im_wort = !frei;
    }
    return z;
}

namespace {

// Runs on every opening; every statement leaves an existing database as it is. WAL persists in the
// file, foreign keys must be switched on per connection for the cascade.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS aufnahmen (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    datei TEXT NOT NULL,
    aufgenommen_am TEXT NOT NULL,
    dauer_sekunden REAL NOT NULL,
    groesse_bytes INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS transkripte (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    aufnahme_id INTEGER NOT NULL REFERENCES aufnahmen(id) ON DELETE CASCADE,
    text TEXT NOT NULL,
    sprache TEXT,
    zeichen INTEGER NOT NULL,
    woerter INTEGER NOT NULL,
    erstellt_am TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_aufnahmen_zeit ON aufnahmen(aufgenommen_am DESC);
CREATE INDEX IF NOT EXISTS idx_transkripte_aufnahme ON transkripte(aufnahme_id);
)sql";

// Statistics and day sums filter transcripts by their recording's time. With the time only in
// `aufnahmen`, every count over all time joined 100,000 transcripts to their recordings, and even
// with covering indexes the lookups alone cost about 30 ms. So each transcript carries a copy of its
// recording's time (column `aufnahme_am`), and both sums become range scans over covering indexes.
// The copy cannot go stale: rows are never changed after they are inserted. Version 1 of the file
// (PRAGMA user_version) adds the column and fills it for the rows of earlier versions.
constexpr int kDateiVersion = 1;
constexpr const char* kUmbau = R"sql(
ALTER TABLE transkripte ADD COLUMN aufnahme_am TEXT;
UPDATE transkripte SET aufnahme_am = (SELECT a.aufgenommen_am FROM aufnahmen a WHERE a.id = transkripte.aufnahme_id);
)sql";

// After the conversion, on every opening as the batch above. The copy is set by a trigger stored in
// the file rather than by our insert, so an earlier version writing into this file fills it as well.
constexpr const char* kSchemaNachUmbau = R"sql(
CREATE INDEX IF NOT EXISTS idx_aufnahmen_zeit_dauer ON aufnahmen(aufgenommen_am, dauer_sekunden);
CREATE INDEX IF NOT EXISTS idx_transkripte_aufnahme_zeit ON transkripte(aufnahme_am, zeichen, woerter);
CREATE TRIGGER IF NOT EXISTS transkripte_aufnahme_am AFTER INSERT ON transkripte BEGIN
    UPDATE transkripte SET aufnahme_am = (SELECT aufgenommen_am FROM aufnahmen WHERE id = NEW.aufnahme_id)
    WHERE id = NEW.id;
END;
)sql";

// A prepared statement, finalised with the object.
class Abfrage {
public:
    Abfrage(sqlite3* db, const char* sql) : db_(db) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Abfrage() { sqlite3_finalize(stmt_); }
    Abfrage(const Abfrage&) = delete;
    Abfrage& operator=(const Abfrage&) = delete;

    bool bereit() const { return rc_ == SQLITE_OK; }
    std::string fehler() const { return sqlite3_errmsg(db_); }

    void text(int nr, const std::string& wert) {
        sqlite3_bind_text(stmt_, nr, wert.data(), static_cast<int>(wert.size()), SQLITE_TRANSIENT);
    }
    void zahl(int nr, std::int64_t wert) { sqlite3_bind_int64(stmt_, nr, wert); }
    void kommazahl(int nr, double wert) { sqlite3_bind_double(stmt_, nr, wert); }
    void null(int nr) { sqlite3_bind_null(stmt_, nr); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int schritt() { return sqlite3_step(stmt_); }

    json spalte_text(int i) const {
        if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return nullptr;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    }
    json spalte_zahl(int i) const {
        if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return nullptr;
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
    }
    double spalte_kommazahl(int i) const { return sqlite3_column_double(stmt_, i); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

// Runs a statement that returns no rows; the error text on failure.
CommandResult ohne_zeilen(Abfrage& abfrage, const std::string& fehlertext) {
    if (abfrage.schritt() != SQLITE_DONE) return CommandResult::failure(fehlertext + abfrage.fehler());
    return CommandResult::success();
}

// Runs a batch of statements; SQLite's error text on failure, empty on success.
std::string stapel(sqlite3* db, const char* sql) {
    char* meldung = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &meldung) == SQLITE_OK) return {};
    std::string text = meldung ? meldung : sqlite3_errmsg(db);
    sqlite3_free(meldung);
    return text;
}

int dateiversion(sqlite3* db) {
    Abfrage abfrage(db, "PRAGMA user_version");
    return abfrage.bereit() && abfrage.schritt() == SQLITE_ROW ? abfrage.spalte_zahl(0).get<int>() : -1;
}

// Brings a file of an earlier version up to kDateiVersion, once; error text or empty.
std::string umbauen(sqlite3* db) {
    if (dateiversion(db) >= kDateiVersion) return {};
    // The write lock first, then look again: another connection may have converted it meanwhile.
    if (auto fehler = stapel(db, "BEGIN IMMEDIATE"); !fehler.empty()) return fehler;
    const int version = dateiversion(db);
    std::string fehler;
    if (version < 0)
        fehler = sqlite3_errmsg(db);
    else if (version < kDateiVersion)
        fehler = stapel(db, (std::string(kUmbau) + "PRAGMA user_version = " + std::to_string(kDateiVersion) + ";").c_str());
    if (fehler.empty()) fehler = stapel(db, "COMMIT");
    if (!fehler.empty()) stapel(db, "ROLLBACK");
    return fehler;
}

}  // namespace

Verbindung& Verbindung::operator=(Verbindung&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Verbindung::~Verbindung() { sqlite3_close_v2(db_); }

app::Result<Verbindung> Verbindung::oeffnen(const fs::path& datenordner) {
    const auto pfad = datenbank_pfad(datenordner);
    std::error_code ec;
    fs::create_directories(pfad.parent_path(), ec);
    if (ec) return app::fail(pfad.parent_path().string() + " nicht anlegbar: " + ec.message());

    // Each connection serves one command on one thread, so SQLite's own locking is not needed.
    sqlite3* roh = nullptr;
    const int rc = sqlite3_open_v2(pfad.c_str(), &roh,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    Verbindung db(roh);
    if (rc != SQLITE_OK)
        return app::fail(pfad.string() + " nicht zu öffnen: " + (roh ? sqlite3_errmsg(roh) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(roh, 5000);

    if (auto fehler = stapel(roh, kSchema); !fehler.empty()) return app::fail("Schema nicht anlegbar: " + fehler);
    if (auto fehler = umbauen(roh); !fehler.empty()) return app::fail("Schema nicht anlegbar: " + fehler);
    if (auto fehler = stapel(roh, kSchemaNachUmbau); !fehler.empty()) return app::fail("Schema nicht anlegbar: " + fehler);
    return db;
}

CommandResult aufnahme_speichern(Verbindung& db, const json& args) {
    const std::string fehlertext = "Aufnahme nicht speicherbar: ";
    Abfrage abfrage(db.roh(),
                    "INSERT INTO aufnahmen (datei, aufgenommen_am, dauer_sekunden, groesse_bytes) "
                    "VALUES (?1, ?2, ?3, ?4)");
    if (!abfrage.bereit()) return CommandResult::failure(fehlertext + abfrage.fehler());
    abfrage.text(1, args.at("datei").get<std::string>());
    abfrage.text(2, args.at("aufgenommenAm").get<std::string>());
    abfrage.kommazahl(3, args.at("dauerSekunden").get<double>());
    abfrage.zahl(4, args.at("groesseBytes").get<std::int64_t>());
    if (abfrage.schritt() != SQLITE_DONE) return CommandResult::failure(fehlertext + abfrage.fehler());
    return CommandResult::success(static_cast<std::int64_t>(sqlite3_last_insert_rowid(db.roh())));
}

CommandResult transkript_speichern(Verbindung& db, const json& args) {
    const std::string fehlertext = "Transkript nicht speicherbar: ";
    Abfrage abfrage(db.roh(),
                    "INSERT INTO transkripte (aufnahme_id, text, sprache, zeichen, woerter, erstellt_am) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!abfrage.bereit()) return CommandResult::failure(fehlertext + abfrage.fehler());
    const auto text = args.at("text").get<std::string>();
    const auto zaehlung = zaehlen(text);
    abfrage.zahl(1, args.at("aufnahmeId").get<std::int64_t>());
    abfrage.text(2, text);
    if (auto sprache = app::optional_string(args, "sprache"))
        abfrage.text(3, *sprache);
    else
        abfrage.null(3);
    abfrage.zahl(4, zaehlung.zeichen);
    abfrage.zahl(5, zaehlung.woerter);
    abfrage.text(6, args.at("erstelltAm").get<std::string>());
    return ohne_zeilen(abfrage, fehlertext);
}

CommandResult lesen(Verbindung& db, const json& args) {
    const std::string fehlertext = "Verlauf nicht lesbar: ";
    // One row per transcript; the time index gives the order, equal times fall back to the newer id.
    Abfrage abfrage(db.roh(),
                    "SELECT a.id, a.datei, a.aufgenommen_am, a.dauer_sekunden, a.groesse_bytes, "
                    "t.text, t.sprache, t.zeichen, t.woerter "
                    "FROM aufnahmen a LEFT JOIN transkripte t ON t.aufnahme_id = a.id "
                    "ORDER BY a.aufgenommen_am DESC, a.id DESC LIMIT ?1");
    if (!abfrage.bereit()) return CommandResult::failure(fehlertext + abfrage.fehler());
    std::int64_t limit = 100;
    if (auto it = args.find("limit"); it != args.end() && !it->is_null()) limit = it->get<std::int64_t>();
    abfrage.zahl(1, limit);  // negative: SQLite sets no limit

    json eintraege = json::array();
    int rc;
    while ((rc = abfrage.schritt()) == SQLITE_ROW) {
        eintraege.push_back({{"id", abfrage.spalte_zahl(0)},
                             {"datei", abfrage.spalte_text(1)},
                             {"aufgenommen_am", abfrage.spalte_text(2)},
                             {"dauer_sekunden", abfrage.spalte_kommazahl(3)},
                             {"groesse_bytes", abfrage.spalte_zahl(4)},
                             {"text", abfrage.spalte_text(5)},
                             {"sprache", abfrage.spalte_text(6)},
                             {"zeichen", abfrage.spalte_zahl(7)},
                             {"woerter", abfrage.spalte_zahl(8)}});
    }
    if (rc != SQLITE_DONE) return CommandResult::failure(fehlertext + abfrage.fehler());
    return CommandResult::success(std::move(eintraege));
}

CommandResult loeschen(Verbindung& db, const json& args) {
    const std::string fehlertext = "Eintrag nicht löschbar: ";
    // The transcripts go by the cascade; the audio file stays where it is.
    Abfrage abfrage(db.roh(), "DELETE FROM aufnahmen WHERE id = ?1");
    if (!abfrage.bereit()) return CommandResult::failure(fehlertext + abfrage.fehler());
    abfrage.zahl(1, args.at("id").get<std::int64_t>());
    return ohne_zeilen(abfrage, fehlertext);
}

CommandResult statistik(Verbindung& db, const json& args) {
    const std::string fehlertext = "Statistik nicht lesbar: ";
    // Transcripts count by their recording's time (their copy of it), not their own; "" lets every
    // row through. Each side is one range scan over its covering index, without a join.
    Abfrage abfrage(db.roh(),
                    "SELECT a.anzahl, a.sekunden, t.anzahl, t.zeichen, t.woerter FROM "
                    "(SELECT COUNT(*) AS anzahl, TOTAL(dauer_sekunden) AS sekunden "
                    " FROM aufnahmen WHERE aufgenommen_am >= ?1) a, "
                    "(SELECT COUNT(*) AS anzahl, COALESCE(SUM(zeichen), 0) AS zeichen, COALESCE(SUM(woerter), 0) AS woerter "
                    " FROM transkripte WHERE aufnahme_am >= ?1) t");
    if (!abfrage.bereit()) return CommandResult::failure(fehlertext + abfrage.fehler());
    abfrage.text(1, app::optional_string(args, "seit").value_or(""));
    if (abfrage.schritt() != SQLITE_ROW) return CommandResult::failure(fehlertext + abfrage.fehler());
    return CommandResult::success({{"aufnahmen", abfrage.spalte_zahl(0)},
                                   {"transkripte", abfrage.spalte_zahl(2)},
                                   {"sekunden", abfrage.spalte_kommazahl(1)},
                                   {"zeichen", abfrage.spalte_zahl(3)},
                                   {"woerter", abfrage.spalte_zahl(4)}});
}

namespace {

// The calendar day at the start of a timestamp ("YYYY-MM-DD..."), if it is one.
std::optional<std::chrono::sys_days> tag_von(std::string_view zeitstempel) {
    if (zeitstempel.size() < 10 || zeitstempel[4] != '-' || zeitstempel[7] != '-') return std::nullopt;
    const auto zahl = [&](std::size_t von, std::size_t stellen) -> int {
        int wert = 0;
        for (std::size_t i = von; i < von + stellen; ++i) {
            if (zeitstempel[i] < '0' || zeitstempel[i] > '9') return -1;
            wert = wert * 10 + (zeitstempel[i] - '0');
        }
        return wert;
    };
    const int j = zahl(0, 4), m = zahl(5, 2), t = zahl(8, 2);
    if (j < 0 || m < 0 || t < 0) return std::nullopt;
    const std::chrono::year_month_day datum{std::chrono::year(j), std::chrono::month(static_cast<unsigned>(m)),
                                            std::chrono::day(static_cast<unsigned>(t))};
    if (!datum.ok()) return std::nullopt;
    return std::chrono::sys_days{datum};
}

std::string tag_text(std::chrono::sys_days tag) {
    const std::chrono::year_month_day datum{tag};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(datum.year()),
                  static_cast<unsigned>(datum.month()), static_cast<unsigned>(datum.day()));
    return text;
}

// Enough for years of daily bars; a mistyped year must not build millions of empty days.
constexpr std::size_t kHoechstensTage = 3700;

}  // namespace

CommandResult tage(Verbindung& db, const json& args) {
    const std::string fehlertext = "Tagessummen nicht lesbar: ";
    const auto seit = args.at("seit").get<std::string>();
    const auto bis = args.at("bis").get<std::string>();
    const auto erster = tag_von(seit);
    if (!erster) return CommandResult::failure(fehlertext + "seit ist kein Datum: " + seit);
    if (!tag_von(bis)) return CommandResult::failure(fehlertext + "bis ist kein Datum: " + bis);

    // Days are the calendar dates of the text timestamps, counted on the calendar, not on a clock:
    // a day of 23 or 25 hours at a change of daylight saving time is still one day. A day belongs
    // to the period when its midnight lies before `bis`, the same text comparison as the query's.
    json liste = json::array();
    std::map<std::string, std::size_t> stelle;
    for (auto tag = *erster; tag_text(tag) + "T00:00:00" < bis; tag += std::chrono::days{1}) {
        if (liste.size() >= kHoechstensTage)
            return CommandResult::failure(fehlertext + "höchstens " + std::to_string(kHoechstensTage) + " Tage");
        const auto text = tag_text(tag);
        stelle.emplace(text, liste.size());
        liste.push_back({{"tag", text}, {"aufnahmen", 0}, {"sekunden", 0.0}, {"transkripte", 0}, {"zeichen", 0}});
    }

    // The sums mean what the statistics mean, per day of the recording: transcripts by their
    // recording's time. Both halves are range scans over the covering indexes.
    Abfrage abfrage(db.roh(),
                    "SELECT tag, SUM(aufnahmen), TOTAL(sekunden), SUM(transkripte), SUM(zeichen) FROM ("
                    " SELECT substr(aufgenommen_am, 1, 10) AS tag, COUNT(*) AS aufnahmen, TOTAL(dauer_sekunden) AS sekunden,"
                    "  0 AS transkripte, 0 AS zeichen"
                    " FROM aufnahmen WHERE aufgenommen_am >= ?1 AND aufgenommen_am < ?2 GROUP BY 1"
                    " UNION ALL"
                    " SELECT substr(aufnahme_am, 1, 10), 0, 0.0, COUNT(*), SUM(zeichen)"
                    " FROM transkripte WHERE aufnahme_am >= ?1 AND aufnahme_am < ?2 GROUP BY 1"
                    ") GROUP BY tag");
    if (!abfrage.bereit()) return CommandResult::failure(fehlertext + abfrage.fehler());
    abfrage.text(1, seit);
    abfrage.text(2, bis);
    int rc;
    while ((rc = abfrage.schritt()) == SQLITE_ROW) {
        // A row whose time is no timestamp of the usual form has no day in the list.
        const auto tag = abfrage.spalte_text(0);
        const auto it = tag.is_string() ? stelle.find(tag.get<std::string>()) : stelle.end();
        if (it == stelle.end()) continue;
        auto& eintrag = liste[it->second];
        eintrag["aufnahmen"] = abfrage.spalte_zahl(1);
        eintrag["sekunden"] = abfrage.spalte_kommazahl(2);
        eintrag["transkripte"] = abfrage.spalte_zahl(3);
        eintrag["zeichen"] = abfrage.spalte_zahl(4);
    }
    if (rc != SQLITE_DONE) return CommandResult::failure(fehlertext + abfrage.fehler());
    return CommandResult::success(std::move(liste));
}

app::Result<fs::path> aufnahme_datei(Verbindung& db, std::int64_t id) {
    Abfrage abfrage(db.roh(), "SELECT datei FROM aufnahmen WHERE id = ?1");
    if (!abfrage.bereit()) return app::fail("Verlauf nicht lesbar: " + abfrage.fehler());
    abfrage.zahl(1, id);
    const int rc = abfrage.schritt();
    if (rc == SQLITE_DONE) return app::fail("Diese Aufnahme steht nicht mehr im Verlauf");
    if (rc != SQLITE_ROW) return app::fail("Verlauf nicht lesbar: " + abfrage.fehler());
    const auto datei = abfrage.spalte_text(0);
    if (!datei.is_string()) return app::fail("Diese Aufnahme steht nicht mehr im Verlauf");
    const fs::path pfad = fs::path(datei.get<std::string>());
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) return app::fail("Die Aufnahme liegt nicht mehr dort: " + datei.get<std::string>());
    return pfad;
}

std::optional<fs::path> aufnahme_datei(const fs::path& datenordner, std::string_view id) {
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    auto db = Verbindung::oeffnen(datenordner);
    if (!db) return std::nullopt;
    auto pfad = aufnahme_datei(*db, std::stoll(std::string(id)));
    if (!pfad) return std::nullopt;
    return *pfad;
}

CommandResult ordner_oeffnen(Verbindung& db, const json& args) {
    auto datei = aufnahme_datei(db, args.at("id").get<std::int64_t>());
    if (!datei) return CommandResult::failure(datei.error());
    const auto ordner = datei->parent_path();
    app::log::info(kTarget, "[VERLAUF] Ordner der Aufnahme wird geoeffnet: " + ordner.string());
    if (auto geoeffnet = platform::open_folder(ordner); !geoeffnet)
        return CommandResult::failure("Ordner nicht zu öffnen: " + geoeffnet.error());
    return CommandResult::success();
}

CommandResult ausfuehren(const fs::path& datenordner, Anweisung anweisung, const json& args) {
    auto db = Verbindung::oeffnen(datenordner);
    if (!db) return CommandResult::failure(db.error());
    return anweisung(*db, args);
}

namespace {

app::Handler befehl(Anweisung anweisung) {
    return [anweisung](app::CommandContext&, const json& args) {
        auto ordner = datenordner::datenordner();
        if (!ordner) return CommandResult::failure(ordner.error());
        return ausfuehren(*ordner, anweisung, args);
    };
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("verlauf_aufnahme_speichern", befehl(aufnahme_speichern));
    dispatcher.set_handler("verlauf_transkript_speichern", befehl(transkript_speichern));
    dispatcher.set_handler("verlauf_lesen", befehl(lesen));
    dispatcher.set_handler("verlauf_loeschen", befehl(loeschen));
    dispatcher.set_handler("verlauf_statistik", befehl(statistik));
    dispatcher.set_handler("verlauf_tage", befehl(tage));
    dispatcher.set_handler("verlauf_ordner_oeffnen", befehl(ordner_oeffnen));
}

}  // namespace verlauf
