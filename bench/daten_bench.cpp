// Figures of the files in the data folder, each the median of many calls, side by side with a
// baseline measured in the same run:
//  - verlauf_lesen (limit 200), verlauf_statistik (seit null, today, the last 30 days) and
//    verlauf_tage (the last 30 days) on a history of 100,000 recordings with one transcript each,
//    through the command path (data folder resolved, own connection, schema batch, statement,
//    close) beside the same statement on a connection kept open, so the ratio is the price of
//    opening per command; each also as a share of the 20 ms goal;
//  - the one-time conversion of that history as an earlier version left it, on its first opening;
//  - einstellungen_schreiben with all three backups renewed, beside writing the text directly.
// No display and no sound server needed. Figures only; nothing passes or fails on time.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/log.hpp"
#include "daten/datenordner.hpp"
#include "daten/einstellungen.hpp"
#include "daten/verlauf.hpp"

namespace {

namespace fs = std::filesystem;
using app::json;
using Clock = std::chrono::steady_clock;

constexpr double kZielMs = 20.0;
constexpr int kAufnahmen = 100000;
constexpr int kLaeufe = 30;

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

double ms_fuer(const std::function<void()>& aufruf) {
    const auto start = Clock::now();
    aufruf();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One printed line: the command as the views get it, and what the same work costs without
// the step under scrutiny.
struct Figur {
    std::string name;
    double befehl_ms = 0;
    double basis_ms = 0;
    std::string basis;
};

void drucken(const Figur& f) {
    if (f.basis_ms <= 0) {
        std::printf("  %-34s nicht gemessen: %s\n", f.name.c_str(), f.basis.c_str());
        return;
    }
    std::printf("  %-34s %8.2f ms je Befehl | %8.2f ms %s = %6.1fx | %.2fx des Ziels %.0f ms\n", f.name.c_str(),
                f.befehl_ms, f.basis_ms, f.basis.c_str(), f.befehl_ms / f.basis_ms, f.befehl_ms / kZielMs, kZielMs);
}

// Calls both sides alternately so that drift of the machine hits them alike.
Figur vergleichen(std::string name, const std::function<void()>& befehl, const std::function<void()>& basis,
                  std::string basis_name) {
    std::vector<double> befehl_ms, basis_ms;
    befehl();  // warm the page cache once before counting
    basis();
    for (int i = 0; i < kLaeufe; ++i) {
        befehl_ms.push_back(ms_fuer(befehl));
        basis_ms.push_back(ms_fuer(basis));
    }
    return {std::move(name), median(befehl_ms), median(basis_ms), std::move(basis_name)};
}

// A private data folder, removed at the end.
class Ordner {
public:
    Ordner() {
        std::string muster = (fs::temp_directory_path() / "wortfang-bench-XXXXXX").string();
        if (!mkdtemp(muster.data())) std::abort();
        pfad_ = muster;
    }
    ~Ordner() {
        std::error_code ec;
        fs::remove_all(pfad_, ec);
    }
    Ordner(const Ordner&) = delete;
    Ordner& operator=(const Ordner&) = delete;
    const fs::path& pfad() const { return pfad_; }

private:
    fs::path pfad_;
};

// --- history ---------------------------------------------------------------------------

// Timestamp of the views' form, `sekunden` before 2025-03-07T18:00:00.
std::string zeitstempel(std::int64_t sekunden) {
    using namespace std::chrono;
    const auto t = sys_days{year{2025} / March / 7} + hours{18} - seconds{sekunden};
    const auto tag = floor<days>(t);
    const year_month_day datum{tag};
    const hh_mm_ss zeit{t - tag};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(datum.year()),
                  static_cast<unsigned>(datum.month()), static_cast<unsigned>(datum.day()),
                  static_cast<long>(zeit.hours().count()), static_cast<long>(zeit.minutes().count()),
                  static_cast<long>(zeit.seconds().count()));
    return text;
}

// A year of dictations, newest last, written in one transaction on one connection.
bool verlauf_fuellen(const fs::path& datenordner) {
    auto db = verlauf::Verbindung::oeffnen(datenordner);
    if (!db) {
        std::fprintf(stderr, "%s\n", db.error().c_str());
        return false;
    }
    sqlite3* roh = db->roh();
    sqlite3_stmt* aufnahme = nullptr;
    sqlite3_stmt* transkript = nullptr;
    sqlite3_exec(roh, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(roh,
                       "INSERT INTO aufnahmen (datei, aufgenommen_am, dauer_sekunden, groesse_bytes) "
                       "VALUES (?1, ?2, ?3, ?4)",
                       -1, &aufnahme, nullptr);
    sqlite3_prepare_v2(roh,
                       "INSERT INTO transkripte (aufnahme_id, text, sprache, zeichen, woerter, erstellt_am) "
                       "VALUES (?1, ?2, 'de', ?3, ?4, ?5)",
                       -1, &transkript, nullptr);
    const std::int64_t abstand = 365LL * 86400 / kAufnahmen;
    bool ok = true;
    for (int i = 0; i < kAufnahmen && ok; ++i) {
        const auto am = zeitstempel((kAufnahmen - 1 - i) * abstand);
        const auto datei = "/home/nutzer/WortFang/aufnahme_" + std::to_string(i) + ".wav";
        const auto text = "Diktat Nummer " + std::to_string(i) +
                          ": Bitte schicke mir die Unterlagen bis Freitag, damit wir die Grüße rechtzeitig "
                          "verschicken können.";
        const auto zaehlung = verlauf::zaehlen(text);
        const double sekunden = 3.0 + i % 40;
        sqlite3_bind_text(aufnahme, 1, datei.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(aufnahme, 2, am.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(aufnahme, 3, sekunden);
        sqlite3_bind_int64(aufnahme, 4, static_cast<std::int64_t>(sekunden * 96000) + 44);
        ok = sqlite3_step(aufnahme) == SQLITE_DONE;
        sqlite3_reset(aufnahme);
        sqlite3_bind_int64(transkript, 1, sqlite3_last_insert_rowid(roh));
        sqlite3_bind_text(transkript, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(transkript, 3, zaehlung.zeichen);
        sqlite3_bind_int64(transkript, 4, zaehlung.woerter);
        sqlite3_bind_text(transkript, 5, am.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(transkript) == SQLITE_DONE;
        sqlite3_reset(transkript);
    }
    sqlite3_finalize(aufnahme);
    sqlite3_finalize(transkript);
    if (!ok) std::fprintf(stderr, "Verlauf nicht befuellbar: %s\n", sqlite3_errmsg(roh));
    return sqlite3_exec(roh, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

// A history command as its handler runs it, with the data folder resolved (probe file included).
std::function<void()> als_befehl(const fs::path& datenordner, verlauf::Anweisung anweisung, json args) {
    return [=] {
        auto ordner = datenordner::datenordner_aus(datenordner, std::nullopt);
        auto result = ordner ? verlauf::ausfuehren(*ordner, anweisung, args) : app::CommandResult::failure(ordner.error());
        if (!result.ok) std::fprintf(stderr, "%s\n", result.error.c_str());
    };
}

std::function<void()> auf_offener_verbindung(verlauf::Verbindung& db, verlauf::Anweisung anweisung, json args) {
    return [&db, anweisung, args] {
        auto result = anweisung(db, args);
        if (!result.ok) std::fprintf(stderr, "%s\n", result.error.c_str());
    };
}

Figur verlauf_figur(const fs::path& datenordner, std::string name, verlauf::Anweisung anweisung, json args) {
    auto offen = verlauf::Verbindung::oeffnen(datenordner);
    if (!offen) return {std::move(name), 0, 0, offen.error()};
    return vergleichen(std::move(name), als_befehl(datenordner, anweisung, args),
                       auf_offener_verbindung(*offen, anweisung, args), "offene Verbindung");
}

Figur verlauf_lesen_200(const fs::path& datenordner) {
    return verlauf_figur(datenordner, "verlauf_lesen limit 200", verlauf::lesen, {{"limit", 200}});
}

Figur verlauf_statistik_alles(const fs::path& datenordner) {
    return verlauf_figur(datenordner, "verlauf_statistik seit null", verlauf::statistik, {{"seit", nullptr}});
}

// The settings window's shortest and longest periods: today and the last 30 days.
Figur verlauf_statistik_heute(const fs::path& datenordner) {
    return verlauf_figur(datenordner, "verlauf_statistik seit heute 0 Uhr", verlauf::statistik,
                         {{"seit", "2025-03-07T00:00:00"}});
}

Figur verlauf_statistik_monat(const fs::path& datenordner) {
    return verlauf_figur(datenordner, "verlauf_statistik seit 30 Tagen", verlauf::statistik,
                         {{"seit", "2025-02-06T00:00:00"}});
}

// The chart's period: the last 30 days up to tomorrow's midnight.
Figur verlauf_tage_monat(const fs::path& datenordner) {
    return verlauf_figur(datenordner, "verlauf_tage 30 Tage", verlauf::tage,
                         {{"seit", "2025-02-06T00:00:00"}, {"bis", "2025-03-08T00:00:00"}});
}

// Takes the file back to what versions before the transcripts' copy of the recording time left,
// then times the first opening, which converts it again. Median of a few, the history unchanged.
void verlauf_umbau(const fs::path& datenordner) {
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
        sqlite3* roh = nullptr;
        sqlite3_open(verlauf::datenbank_pfad(datenordner).c_str(), &roh);
        char* meldung = nullptr;
        const int rc = sqlite3_exec(roh,
                                    "DROP TRIGGER transkripte_aufnahme_am; DROP INDEX idx_transkripte_aufnahme_zeit; "
                                    "DROP INDEX idx_aufnahmen_zeit_dauer; ALTER TABLE transkripte DROP COLUMN aufnahme_am; "
                                    "PRAGMA user_version = 0;",
                                    nullptr, nullptr, &meldung);
        sqlite3_close(roh);
        if (rc != SQLITE_OK) {
            std::printf("  %-34s nicht gemessen: %s\n", "Umbau alter Datei", meldung ? meldung : "?");
            sqlite3_free(meldung);
            return;
        }
        ms.push_back(ms_fuer([&] {
            if (auto db = verlauf::Verbindung::oeffnen(datenordner); !db) std::fprintf(stderr, "%s\n", db.error().c_str());
        }));
    }
    std::printf("  %-34s %8.2f ms einmal beim ersten Oeffnen nach dem Update\n", "Umbau alter Datei (100.000)",
                median(ms));
}

// --- settings file ---------------------------------------------------------------------

// A settings text of the usual size: every known key written out, as after a busy settings session.
std::string einstellungen_text() {
    json record = json::object();
    for (int i = 0; i < 50; ++i) record["schluessel" + std::to_string(i)] = "Wert mit etwas Text Nummer " + std::to_string(i);
    record["customActions"] = json::array({{{"id", "a1"}, {"name", "Kürzen"}, {"prompt", std::string(400, 'x')}}});
    return record.dump(2);
}

// The write as the command does it (data folder probe, JSON check, all three backups due and
// copied, temporary file synced and renamed) beside writing the same text straight into the file.
Figur einstellungen_schreiben_mit_sicherungen(const fs::path& datenordner) {
    const auto text = einstellungen_text();
    const auto finden = [datenordner] { return datenordner::datenordner_aus(datenordner, std::nullopt); };
    // Each call eight days after the one before: every slot is due again on every call.
    auto spaeter = fs::file_time_type::clock::now();
    auto befehl = [&] {
        spaeter += std::chrono::hours(24 * 8);
        if (auto fehler = einstellungen::schreiben(text, finden, spaeter)) std::fprintf(stderr, "%s\n", fehler->c_str());
    };
    auto direkt = [&] {
        std::ofstream datei(datenordner / "direkt.json", std::ios::binary | std::ios::trunc);
        datei << text;
    };
    // Three log lines per write would only measure the terminal.
    std::FILE* still = std::fopen("/dev/null", "w");
    app::log::set_console_stream(still);
    auto figur = vergleichen("einstellungen_schreiben (3 Sicherungen)", befehl, direkt, "direkt geschrieben");
    app::log::set_console_stream(stdout);
    std::fclose(still);
    return figur;
}

}  // namespace

int main() {
    Ordner ordner;
    std::printf("Dateien im Datenordner (Median aus %d Aufrufen)\n", kLaeufe);

    const auto start = Clock::now();
    if (!verlauf_fuellen(ordner.pfad())) return 1;
    std::printf("  Verlauf: %d Aufnahmen mit je einem Transkript, angelegt in %.1f s, %.1f MiB\n", kAufnahmen,
                std::chrono::duration<double>(Clock::now() - start).count(),
                static_cast<double>(fs::file_size(verlauf::datenbank_pfad(ordner.pfad()))) / (1024.0 * 1024.0));
    verlauf_umbau(ordner.pfad());
    drucken(verlauf_lesen_200(ordner.pfad()));
    drucken(verlauf_statistik_alles(ordner.pfad()));
    drucken(verlauf_statistik_heute(ordner.pfad()));
    drucken(verlauf_statistik_monat(ordner.pfad()));
    drucken(verlauf_tage_monat(ordner.pfad()));
    drucken(einstellungen_schreiben_mit_sicherungen(ordner.pfad()));
    return 0;
}
