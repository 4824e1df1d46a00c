// Writing the settings file, its rolling backups and bringing one back.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>

#include "daten/dateien.hpp"
#include "daten/datenordner.hpp"
#include "daten/einstellungen.hpp"
#include "daten/sicherung.hpp"
#include "helpers.hpp"

namespace core_test {
namespace {

using namespace std::chrono_literals;
using Zeit = fs::file_time_type;

// A throwaway data folder with the paths the tests look at. The function from finden() captures
// this object, so it must be called while the object still exists and has not been moved.
struct Datenordner {
    TempDir dir;
    fs::path settings() const { return dir / "einstellungen.json"; }
    fs::path slot(const char* endung) const { return sicherung::datei(dir.path(), endung); }
    std::function<app::Result<fs::path>()> finden() const {
        return [this] { return app::Result<fs::path>(dir.path()); };
    }
    // No temporary file is left behind.
    bool aufgeraeumt() const {
        // Temporary files get fresh names, so they are recognised by their ending. Only the top
        // level of the folder is looked through.
        for (const auto& eintrag : fs::directory_iterator(dir.path()))
            if (eintrag.path().string().ends_with(".tmp")) return false;
        return true;
    }
    // The temporary file carries a fresh name beside the settings file: einstellungen.json.<…>.tmp.
    bool temporaer_nicht_schreibbar(const std::string& fehler, const std::string& grund) const {
        // The path up to the last dot is known and the random part is not, so the message is
        // checked from both ends. No slash may follow the known part, which pins the temporary
        // file to the data folder itself: a rename from there stays within one file system.
        const auto anfang = (dir / "einstellungen.json.").string();
        return fehler.starts_with(anfang) && fehler.ends_with(".tmp nicht schreibbar: " + grund) &&
               fehler.find('/', anfang.size()) == std::string::npos;
    }
    // A write at a given moment: the file carries that moment as its modification time, as it would have.
    std::optional<std::string> schreiben_um(const std::string& inhalt, Zeit zeit) const {
        // The given moment serves twice: as the "now" by which slots are judged due, and as the
        // date of the file. A later save dates this state by that modification time, so without
        // the second step each state would seem to come from the real time of the test run. After
        // a failed write the old date stays.
        auto fehler = einstellungen::schreiben(inhalt, finden(), zeit);
        if (!fehler) fs::last_write_time(settings(), zeit);
        return fehler;
    }
};

// Accepted text must come back unchanged, spaces and line breaks included, so a parse followed by
// a fresh dump would fail here. A bare array or null counts as valid too. The last case is
// well-formed JSON, but nested 50,000 levels deep.
TEST(EinstellungenSchreiben, OnlyValidJsonReachesTheDiskByteForByte) {
    struct Case {
        std::string inhalt;
        bool accepted;
    } cases[] = {
        {"{\n  \"language\": \"en-US\"\n}", true},
        {"[1,2]", true},
        {"  null ", true},
        {"{", false},
        {"{} x", false},
        {"", false},
        {R"({"a":)" + std::string(50000, '[') + std::string(50000, ']') + "}", false},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because the deeply nested case is about 100 KB long.
        SCOPED_TRACE(c.inhalt.substr(0, 40));
        Datenordner daten;
        // An earlier state has to be there, so that a refused text can be seen to leave it alone.
        write_text(daten.settings(), "{\"alt\": true}");
        bool ordner_gefragt = false;
        auto fehler = einstellungen::schreiben(
            c.inhalt, [&] { ordner_gefragt = true; return app::Result<fs::path>(daten.dir.path()); }, Zeit::clock::now());
        if (c.accepted) {
            EXPECT_FALSE(fehler) << *fehler;
            EXPECT_EQ(read_text(daten.settings()), c.inhalt);
        } else {
            ASSERT_TRUE(fehler);
            EXPECT_EQ(fehler->rfind("Einstellungen sind kein gueltiges JSON: ", 0), 0u) << *fehler;
            // Something must follow the fixed beginning: the reason the text was refused.
            EXPECT_GT(fehler->size(), std::string("Einstellungen sind kein gueltiges JSON: ").size());
            EXPECT_FALSE(ordner_gefragt) << "the text is checked before the data folder is looked for";
            EXPECT_EQ(read_text(daten.settings()), "{\"alt\": true}");
        }
        EXPECT_TRUE(daten.aufgeraeumt());
    }

    Datenordner besetzt;  // a folder where the file belongs cannot be replaced by a file
    // A file cannot be renamed over a directory, so the write gets as far as its last step and
    // fails there, when the temporary file already exists.
    fs::create_directories(besetzt.settings());
    auto ersetzt = einstellungen::schreiben("{}", besetzt.finden(), Zeit::clock::now());
    EXPECT_EQ(ersetzt.value_or(""), besetzt.settings().string() + " nicht ersetzbar: Is a directory");
    EXPECT_TRUE(besetzt.aufgeraeumt()) << "the temporary file goes again";

    // The error of the folder lookup is handed on word for word, without a prefix of its own.
    auto ohne_ordner = einstellungen::schreiben(
        "{}", [] { return app::Result<fs::path>(app::fail("Nutzerordner nicht anlegbar: x")); }, Zeit::clock::now());
    EXPECT_EQ(ohne_ordner.value_or(""), "Nutzerordner nicht anlegbar: x");
}

// Three saves at minutes 0, 5 and 20. A save first copies the state it is about to replace, so a
// slot holds the previous content and not the new one. At minute 5 the three empty slots take S0;
// at minute 20 the short slot, renewed 15 minutes before, takes S5, while the day and week slots
// are not yet due.
TEST(Sicherung, SlotsKeepOlderStatesEachRenewedOncePerMinimumAge) {
    Datenordner daten;
    // An hour back, so that the latest moment used, t0 + 30min, is still in the past by the real
    // clock.
    const Zeit t0 = Zeit::clock::now() - 1h;

    ASSERT_FALSE(daten.schreiben_um("\"S0\"", t0));
    for (const auto& platz : sicherung::kPlaetze) {
        EXPECT_FALSE(fs::exists(daten.slot(platz.endung.data()))) << "the first save has nothing to back up";
    }

    ConsoleCapture console;
    ASSERT_FALSE(daten.schreiben_um("\"S5\"", t0 + 5min));
    for (const char* endung : {"sicherung-kurz", "sicherung-tag", "sicherung-woche"}) {
        EXPECT_EQ(read_text(daten.slot(endung)), "\"S0\"") << endung;
        EXPECT_EQ(fs::last_write_time(daten.slot(endung)), t0) << "the copy keeps the state's own time";
        EXPECT_NE(console.text().find(std::string("[INFO][wortfang::einstellungen] [SICHERUNG] ") + endung + " erneuert"),
                  std::string::npos);
    }

    ASSERT_FALSE(daten.schreiben_um("\"S20\"", t0 + 20min));
    EXPECT_EQ(read_text(daten.slot("sicherung-kurz")), "\"S5\"");
    EXPECT_EQ(read_text(daten.slot("sicherung-tag")), "\"S0\"");
    EXPECT_EQ(read_text(daten.slot("sicherung-woche")), "\"S0\"");
    EXPECT_EQ(read_text(daten.settings()), "\"S20\"");

    // Ages count from the date of the state held: at minute 30 the short slot holds S5 from minute
    // 5, so 25 * 60 = 1500 seconds, and the week slot holds S0 from minute 0, so 1800. The 4 bytes
    // are S5 with its two quotes.
    const auto liste = sicherung::auflisten(daten.dir.path(), t0 + 30min);
    ASSERT_EQ(liste.size(), 3u);
    EXPECT_EQ(liste[0].endung, "sicherung-kurz");
    EXPECT_EQ(liste[0].alter_s, 25 * 60);
    EXPECT_EQ(liste[0].bytes, 4u);
    EXPECT_EQ(liste[2].endung, "sicherung-woche");
    EXPECT_EQ(liste[2].alter_s, 30 * 60);
}

// A series of changes must not push the states from before it out of the slots: a slot is due
// again only its minimum age after it was last renewed, and never takes a state that may belong
// to the series under way.
TEST(Sicherung, SeriesOfSavesKeepsTheStatesFromBeforeIt) {
    Datenordner daten;
    // Sixty days back leaves room for the last step, eight days later, to lie in the past as well.
    const Zeit t0 = Zeit::clock::now() - 24h * 60;
    const Zeit monatsalt = t0 - 24h * 30;
    write_text(daten.settings(), "\"S-30d\"");
    fs::last_write_time(daten.settings(), monatsalt);

    // One save and the slot contents expected after it. At 40min the short slot takes S5, written
    // at 16min and so 24 minutes old; at 41min it was renewed a minute ago and keeps it. At 24h +
    // 1min the day slot takes S7 from 41min, although that state is less than a day old. The week
    // slot gives up S-30d only at day 8.
    struct Schritt {
        Zeit::duration wann;
        const char* inhalt;
        const char *kurz, *tag, *woche;
    } schritte[] = {
        {0s, "\"S1\"", "\"S-30d\"", "\"S-30d\"", "\"S-30d\""},
        {20s, "\"S2\"", "\"S-30d\"", "\"S-30d\"", "\"S-30d\""},
        {40s, "\"S3\"", "\"S-30d\"", "\"S-30d\"", "\"S-30d\""},
        {14min, "\"S4\"", "\"S-30d\"", "\"S-30d\"", "\"S-30d\""},
        // The short slot is due again, but S4 may be part of a series that began at minute 14.
        {16min, "\"S5\"", "\"S-30d\"", "\"S-30d\"", "\"S-30d\""},
        {40min, "\"S6\"", "\"S5\"", "\"S-30d\"", "\"S-30d\""},
        {41min, "\"S7\"", "\"S5\"", "\"S-30d\"", "\"S-30d\""},
        {24h + 1min, "\"S8\"", "\"S7\"", "\"S7\"", "\"S-30d\""},
        {24h * 8, "\"S9\"", "\"S8\"", "\"S8\"", "\"S8\""},
    };
    for (const auto& schritt : schritte) {
        SCOPED_TRACE(schritt.inhalt);
        ASSERT_FALSE(daten.schreiben_um(schritt.inhalt, t0 + schritt.wann));
        EXPECT_EQ(read_text(daten.slot("sicherung-kurz")), schritt.kurz);
        EXPECT_EQ(read_text(daten.slot("sicherung-tag")), schritt.tag);
        EXPECT_EQ(read_text(daten.slot("sicherung-woche")), schritt.woche);
        if (schritt.wann == 16min) {
            // Listed and dated by the state they hold, not by when they were renewed.
            const auto liste = sicherung::auflisten(daten.dir.path(), t0 + schritt.wann);
            ASSERT_EQ(liste.size(), 3u);
            // Dividing by 1s turns the duration into a plain number: 30 days and 16 minutes are
            // 2,592,960 seconds.
            for (const auto& eintrag : liste) EXPECT_EQ(eintrag.alter_s, (24h * 30 + 16min) / 1s) << eintrag.endung;
            EXPECT_EQ(fs::last_write_time(daten.slot("sicherung-woche")), monatsalt);
        }
    }
}

// Slots of a version that kept no renewal times count from their own dates once.
TEST(Sicherung, SlotsWithoutRenewalTimeCountFromTheirOwnDate) {
    // The slots are filled by hand, so nothing records when they were renewed. Going by their own
    // date they are 40 days old and due, and the first save puts S-30d into them. The saves at 20s
    // and 40s must leave that copy in place.
    Datenordner daten;
    const Zeit jetzt = Zeit::clock::now();
    write_text(daten.settings(), "\"S-30d\"");
    fs::last_write_time(daten.settings(), jetzt - 24h * 30);
    for (const char* endung : {"sicherung-kurz", "sicherung-tag", "sicherung-woche"}) {
        write_text(daten.slot(endung), "\"S-40d\"");
        fs::last_write_time(daten.slot(endung), jetzt - 24h * 40);
    }
    // The first element names std::pair so that the bare braces after it can take its type.
    for (auto [wann, inhalt] : {std::pair{0s, "\"S1\""}, {20s, "\"S2\""}, {40s, "\"S3\""}})
        ASSERT_FALSE(daten.schreiben_um(inhalt, jetzt + wann));
    for (const char* endung : {"sicherung-kurz", "sicherung-tag", "sicherung-woche"})
        EXPECT_EQ(read_text(daten.slot(endung)), "\"S-30d\"") << endung;
}

// A clock set back can leave a slot dated ahead of now. Its age would be minus one day; it is
// listed as 0 and treated as due, since waiting for the clock to catch up would block the slot
// until then. It takes the current state although that was written a moment ago.
TEST(Sicherung, SlotFromTheFutureIsDueAndListedAsNew) {
    Datenordner daten;
    const Zeit jetzt = Zeit::clock::now();
    write_text(daten.settings(), "\"neu\"");
    write_text(daten.slot("sicherung-woche"), "\"zukunft\"");
    fs::last_write_time(daten.slot("sicherung-woche"), jetzt + 24h);

    const auto vorher = sicherung::auflisten(daten.dir.path(), jetzt);
    ASSERT_EQ(vorher.size(), 1u) << "slots without a file are left out";
    EXPECT_EQ(vorher[0].alter_s, 0);

    sicherung::erneuern(daten.dir.path(), jetzt);
    EXPECT_EQ(read_text(daten.slot("sicherung-woche")), "\"neu\"");
}

// A restore checks the name, reads and parses the backup, sets the current settings aside and only
// then replaces them. A failure in the checks must therefore leave neither changed settings nor a
// set-aside file.
TEST(Sicherung, RestoreSetsTheCurrentStateAsideFirst) {
    Datenordner daten;
    write_text(daten.settings(), "{\"jetzt\": 1}");
    write_text(daten.slot("sicherung-tag"), "{\"gestern\": 1}");
    write_text(daten.slot("sicherung-kurz"), "{\"kaputt\"");
    const Zeit alt = Zeit::clock::now() - 2h;
    fs::last_write_time(daten.slot("sicherung-tag"), alt);

    // The first two names belong to files that exist or may exist in the folder but are not slots
    // to restore from: the settings themselves and the set-aside copy. The third slot holds
    // cut-off JSON, the fourth has no file.
    struct Case {
        const char* endung;
        const char* fehler_anfang;
    } fehlerfaelle[] = {
        {"einstellungen", "Unbekannte Sicherung: einstellungen"},
        {"vor-wiederherstellung", "Unbekannte Sicherung: vor-wiederherstellung"},
        {"sicherung-kurz", "Sicherung ist kein gueltiges JSON: [json.exception.parse_error"},
        {"sicherung-woche", "Sicherung nicht lesbar: No such file or directory"},
    };
    for (const auto& c : fehlerfaelle) {
        SCOPED_TRACE(c.endung);
        auto ergebnis = sicherung::wiederherstellen(c.endung, daten.finden());
        ASSERT_FALSE(ergebnis);
        EXPECT_EQ(ergebnis.error().rfind(c.fehler_anfang, 0), 0u) << ergebnis.error();
        EXPECT_EQ(read_text(daten.settings()), "{\"jetzt\": 1}");
        EXPECT_FALSE(fs::exists(daten.slot("vor-wiederherstellung")));
    }
    // Brackets that match, so only the nesting limit of 64 can refuse them.
    write_text(daten.slot("sicherung-kurz"), std::string(50000, '[') + std::string(50000, ']'));
    auto tief = sicherung::wiederherstellen("sicherung-kurz", daten.finden());
    EXPECT_EQ(tief ? "wiederhergestellt" : tief.error(), "Sicherung ist kein gueltiges JSON: JSON tiefer als 64 Ebenen verschachtelt");
    EXPECT_EQ(read_text(daten.settings()), "{\"jetzt\": 1}");

    ConsoleCapture console;
    auto ergebnis = sicherung::wiederherstellen("sicherung-tag", daten.finden());
    ASSERT_TRUE(ergebnis) << ergebnis.error();
    EXPECT_EQ(*ergebnis, "{\"gestern\": 1}");
    EXPECT_EQ(read_text(daten.settings()), "{\"gestern\": 1}");
    // The set-aside copy holds what the settings contained just before, which is the way back from
    // a restore.
    EXPECT_EQ(read_text(daten.slot("vor-wiederherstellung")), "{\"jetzt\": 1}");
    EXPECT_EQ(fs::last_write_time(daten.slot("sicherung-tag")), alt) << "a restore renews no slot";
    EXPECT_NE(console.text().find("[SICHERUNG] sicherung-tag wiederhergestellt"), std::string::npos);
}

// A full disk in a child whose files may not grow past 64 bytes: no file that existed is cut
// short, and no temporary file is left behind.
TEST(Sicherung, FullDiskCutsNoExistingFileShort) {
    Datenordner daten;
    // 98 letters and two quotes make 100 bytes, more than the 64 the child may write. The slot
    // files are shorter than 64 bytes and are created here in the parent, before the limit exists.
    const std::string gross = "\"" + std::string(98, 'g') + "\"";
    const Zeit alt = Zeit::clock::now() - 24h * 30;
    write_text(daten.settings(), gross);
    fs::last_write_time(daten.settings(), alt);
    for (const char* endung : {"sicherung-kurz", "sicherung-tag", "vor-wiederherstellung"}) {
        write_text(daten.slot(endung), std::string("\"alt-") + endung + "\"");
        fs::last_write_time(daten.slot(endung), alt);
    }
    const auto export_datei = daten.dir / "wortfang-einstellungen.json";
    write_text(export_datei, "{\"art\": \"wortfang-einstellungen\"}");

    // The size limit and the ignored signal hold for a whole process, so they are set in a child.
    // It reports by the text it returns: empty when its checks held, otherwise what went wrong.
    const auto outcome = in_child([&]() -> std::string {
        char* protokoll = nullptr;  // in memory: the limit holds for every file of the child
        std::size_t protokoll_laenge = 0;
        app::log::set_console_stream(open_memstream(&protokoll, &protokoll_laenge));
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with "File too large", which the code can then handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit grenze{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &grenze) != 0) return "no file size limit";
        // The backup itself is short and valid JSON, so the restore gets as far as setting the 100
        // bytes of current settings aside, and stops there.
        auto zurueck = sicherung::wiederherstellen("sicherung-tag", daten.finden());
        if (zurueck || zurueck.error() != "Rueckweg nicht anlegbar, daher nichts geaendert: File too large")
            return "restore: " + (zurueck ? *zurueck : zurueck.error());
        // A slot that cannot be renewed only logs a warning and the save goes on; the error
        // returned comes from the temporary file of the settings.
        auto fehler = einstellungen::schreiben(gross, daten.finden(), Zeit::clock::now());
        if (!daten.temporaer_nicht_schreibbar(fehler.value_or(""), "File too large"))
            return "write: " + fehler.value_or("succeeded");
        // The memory stream updates its pointer and length when flushed, so they may be read only
        // after this.
        std::fflush(nullptr);
        const std::string konsole(protokoll, protokoll_laenge);
        if (konsole.find("[SICHERUNG] sicherung-kurz fehlgeschlagen: File too large") == std::string::npos)
            return "no warning for the slot: " + konsole;
        auto exportiert = dateien::ersetzen(export_datei, gross);
        if (!exportiert || exportiert->fehler != "File too large") return "export was not refused";
        return "";
    });
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(read_text(daten.settings()), gross);
    for (const char* endung : {"sicherung-kurz", "sicherung-tag", "vor-wiederherstellung"})
        EXPECT_EQ(read_text(daten.slot(endung)), std::string("\"alt-") + endung + "\"") << endung;
    // This slot had no file before, so a failed copy must not leave a partial one under its name.
    EXPECT_FALSE(fs::exists(daten.slot("sicherung-woche")));
    EXPECT_EQ(read_text(export_datei), "{\"art\": \"wortfang-einstellungen\"}");
    EXPECT_TRUE(daten.aufgeraeumt());
}

// As root every folder is writable, so the checks run in a child without that right.
TEST(Einstellungen, ReadOnlyDataFolderLosesNothing) {
    Datenordner daten;
    write_text(daten.settings(), "{\"alt\": 1}");
    write_text(daten.slot("sicherung-kurz"), "{\"kurz\": 1}");
    // The child without root rights has to reach the folder first; the permissions set next then
    // take away its right to write there, leaving it to read and enter.
    open_to_all(daten.dir.path());
    fs::permissions(daten.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);

    const auto outcome = without_root([&]() -> std::string {
        ConsoleCapture console;
        auto fehler = einstellungen::schreiben("{\"neu\": 1}", daten.finden(), Zeit::clock::now());
        if (!fehler || !daten.temporaer_nicht_schreibbar(*fehler, "Permission denied"))
            return "write: " + fehler.value_or("succeeded");
        // The day slot has no file and is therefore due, so its failed copy must show up as a
        // warning even though the save fails as well.
        if (console.text().find("[WARN][wortfang::einstellungen] [SICHERUNG] sicherung-tag fehlgeschlagen: ") ==
            std::string::npos)
            return "no warning for the slot: " + console.text();
        auto zurueck = sicherung::wiederherstellen("sicherung-kurz", daten.finden());
        if (zurueck || zurueck.error().rfind("Rueckweg nicht anlegbar, daher nichts geaendert: ", 0) != 0)
            return "restore: " + (zurueck ? *zurueck : zurueck.error());
        return "";
    });
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(read_text(daten.settings()), "{\"alt\": 1}");
    EXPECT_TRUE(daten.aufgeraeumt());
}

// Links placed at the names the program once wrote to (the probe, the settings' temporary file)
// are never written through: their targets stay as they are, and the settings file is the
// program's own regular file afterwards.
TEST(Einstellungen, LinksAtTheOldFixedNamesAreNeverWrittenThrough) {
    Datenordner daten;
    // The targets lie in a second folder, so anything written through a link would show up there.
    TempDir fremd;
    for (const char* name : {".schreibprobe", "einstellungen.json.tmp"}) {
        write_text(fremd / name, "fremd");
        fs::create_symlink(fremd / name, daten.dir / name);
    }
    write_text(daten.slot("sicherung-kurz"), "{\"kurz\": 1}");

    // Choosing the folder, saving and restoring run one after another, so both old names are put
    // to the test by the steps that might touch them.
    auto ordner = datenordner::datenordner_aus(daten.dir.path(), std::nullopt);
    ASSERT_TRUE(ordner) << ordner.error();
    EXPECT_EQ(*ordner, daten.dir.path());
    EXPECT_FALSE(einstellungen::schreiben("{\"neu\": 1}", daten.finden(), Zeit::clock::now()));
    EXPECT_EQ(read_text(daten.settings()), "{\"neu\": 1}");
    auto zurueck = sicherung::wiederherstellen("sicherung-kurz", daten.finden());
    ASSERT_TRUE(zurueck) << zurueck.error();
    EXPECT_EQ(read_text(daten.settings()), "{\"kurz\": 1}");

    EXPECT_FALSE(fs::is_symlink(daten.settings()));
    for (const char* name : {".schreibprobe", "einstellungen.json.tmp"}) {
        EXPECT_EQ(read_text(fremd / name), "fremd") << name;
        // The links must survive too: they are neither followed nor removed nor replaced.
        EXPECT_TRUE(fs::is_symlink(daten.dir / name)) << name;
    }
}

}  // namespace
}  // namespace core_test
