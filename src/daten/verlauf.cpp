#include "daten/verlauf.hpp"

#include <sqlite3.h>

#include <string>
#include <system_error>
#include <utility>

#include "daten/datenordner.hpp"

namespace verlauf {

namespace fs = std::filesystem;
using app::CommandResult;
using app::json;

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

    char* meldung = nullptr;
    if (sqlite3_exec(roh, kSchema, nullptr, nullptr, &meldung) != SQLITE_OK) {
        std::string text = meldung ? meldung : sqlite3_errmsg(roh);
        sqlite3_free(meldung);
        return app::fail("Schema nicht anlegbar: " + text);
    }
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
    // Transcripts count by their recording's time, not their own; "" lets every row through.
    Abfrage abfrage(db.roh(),
                    "WITH gewaehlt AS (SELECT id, dauer_sekunden FROM aufnahmen WHERE aufgenommen_am >= ?1) "
                    "SELECT (SELECT COUNT(*) FROM gewaehlt), (SELECT TOTAL(dauer_sekunden) FROM gewaehlt), "
                    "COUNT(*), COALESCE(SUM(t.zeichen), 0), COALESCE(SUM(t.woerter), 0) "
                    "FROM gewaehlt g JOIN transkripte t ON t.aufnahme_id = g.id");
    if (!abfrage.bereit()) return CommandResult::failure(fehlertext + abfrage.fehler());
    abfrage.text(1, app::optional_string(args, "seit").value_or(""));
    if (abfrage.schritt() != SQLITE_ROW) return CommandResult::failure(fehlertext + abfrage.fehler());
    return CommandResult::success({{"aufnahmen", abfrage.spalte_zahl(0)},
                                   {"transkripte", abfrage.spalte_zahl(2)},
                                   {"sekunden", abfrage.spalte_kommazahl(1)},
                                   {"zeichen", abfrage.spalte_zahl(3)},
                                   {"woerter", abfrage.spalte_zahl(4)}});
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
}

}  // namespace verlauf
