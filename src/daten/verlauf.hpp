#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/dispatcher.hpp"
#include "app/result.hpp"

struct sqlite3;

namespace verlauf {

// Data folder + "database" + "verlauf.db": the history's only file (besides SQLite's own
// write-ahead files next to it while a connection is open).
std::filesystem::path datenbank_pfad(const std::filesystem::path& datenordner);

// Characters are Unicode code points; words are maximal runs of characters without the
// White_Space property.
struct Zaehlung {
    std::int64_t zeichen = 0;
    std::int64_t woerter = 0;
};
Zaehlung zaehlen(std::string_view text);

// One open connection with the schema applied; closed when the object goes.
class Verbindung {
public:
    // Creates the "database" folder, opens or creates the file, runs the schema batch and brings a
    // file of an earlier version up to date.
    static app::Result<Verbindung> oeffnen(const std::filesystem::path& datenordner);

    Verbindung(Verbindung&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Verbindung& operator=(Verbindung&& other) noexcept;
    Verbindung(const Verbindung&) = delete;
    Verbindung& operator=(const Verbindung&) = delete;
    ~Verbindung();

    sqlite3* roh() const { return db_; }

private:
    explicit Verbindung(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// The commands' statements on an open connection; `args` as the dispatcher checked them.
app::CommandResult aufnahme_speichern(Verbindung& db, const app::json& args);
app::CommandResult transkript_speichern(Verbindung& db, const app::json& args);
app::CommandResult lesen(Verbindung& db, const app::json& args);
app::CommandResult loeschen(Verbindung& db, const app::json& args);
app::CommandResult statistik(Verbindung& db, const app::json& args);
// Per-day sums for every calendar day from `seit` up to `bis` (exclusive), days without
// recordings included with zeros.
app::CommandResult tage(Verbindung& db, const app::json& args);

// The audio file of a history entry, for playing it or showing it in its folder: only files
// the history names, and only while they are still there. Errors are German sentences.
app::Result<std::filesystem::path> aufnahme_datei(Verbindung& db, std::int64_t id);
// Shows the entry's folder in the file manager.
app::CommandResult ordner_oeffnen(Verbindung& db, const app::json& args);
// The same by the text after "/aufnahme/" in a page's address; anything but a plain decimal id
// finds nothing.
std::optional<std::filesystem::path> aufnahme_datei(const std::filesystem::path& datenordner, std::string_view id);

// One command as the views get it: its own connection below `datenordner`, closed afterwards.
using Anweisung = app::CommandResult (*)(Verbindung&, const app::json&);
app::CommandResult ausfuehren(const std::filesystem::path& datenordner, Anweisung anweisung, const app::json& args);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace verlauf
