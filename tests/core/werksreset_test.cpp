// The factory reset removes history, the recorder's files and the settings, phase by phase.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>

#include <atomic>
#include <thread>

#include "daten/sicherung.hpp"
#include "daten/werksreset.hpp"
#include "helpers.hpp"

namespace core_test {
namespace {

// Runs the factory reset on throwaway folders and checks both the result it reports and what is
// left on disk. Each test fills the data and recordings folders, calls the reset through this
// fixture and reads the phases by position: 0 engine, 1 history, 2 recordings, 3 sign-out, 4
// settings. The failure tests put something undeletable or unreadable in a phase's way and expect
// later phases to run regardless. The last one also needs a helper thread that answers the
// kernel's file access questions while the reset lists the folder.
struct Aufbau {
    TempDir dir;
    fs::path daten() const { return dir / "daten"; }
    fs::path aufnahmen() const { return dir / "aufnahmen"; }
    Aufbau() {
        fs::create_directories(daten() / "database");
        fs::create_directories(aufnahmen());
    }
    // The flag behind beendet changes only if the reset calls its stop callback, so a test that
    // passes a pointer can prove the call happened. The data folder is handed over as a callback
    // too, which lets another test make that lookup fail.
    app::Result<werksreset::Ergebnis> ausfuehren(const std::optional<std::string>& ordner, bool* beendet = nullptr) {
        return werksreset::ausfuehren(
            ordner, [beendet] { if (beendet) *beendet = true; }, [this] { return app::Result<fs::path>(daten()); });
    }
};

TEST(Werksreset, RemovesOnlyWhatTheProgramOwns) {
    Aufbau aufbau;
    for (const char* name : {"verlauf.db", "verlauf.db-wal"}) write_text(aufbau.daten() / "database" / name, "db");
    // All but richtlinie.json belong to the settings phase. That one shares the folder but not the
    // name prefix, and has to survive.
    for (const char* name : {"einstellungen.json", "einstellungen.json.sicherung-kurz", "einstellungen.json.sicherung-tag",
                             "einstellungen.json.sicherung-woche", "einstellungen.json.vor-wiederherstellung",
                             "einstellungen.json.erneuert", "richtlinie.json"})
        write_text(aufbau.daten() / name, "{}");
    // Only the first two are the recorder's: prefix, date, time, an optional counter such as _2,
    // and the extension in either case. a.WAV has just the extension, and recording_kaputt.wav has
    // the prefix but no date.
    for (const char* name : {"recording_20250307_090500.wav", "recording_20250307_090500_2.WAV", "a.WAV",
                             "notizen.txt", "recording_kaputt.wav"})
        write_text(aufbau.aufnahmen() / name, "x");
    // A valid recording name one level down shows that the reset does not descend into subfolders.
    fs::create_directories(aufbau.aufnahmen() / "unterordner");
    write_text(aufbau.aufnahmen() / "unterordner" / "recording_20250307_090500.wav", "x");

    ConsoleCapture console;
    bool beendet = false;
    // The blanks around the path must be trimmed. A missing folder counts as done, so an untrimmed
    // path could report success with the recordings still there.
    auto ergebnis = aufbau.ausfuehren("  " + aufbau.aufnahmen().string() + " ", &beendet);
    ASSERT_TRUE(ergebnis) << ergebnis.error();
    EXPECT_TRUE(beendet);
    // Comparing the whole text pins the order of phases and keys, and that a phase without an
    // error carries null.
    EXPECT_EQ(ergebnis->to_json().dump(),
              R"({"phasen":[{"titel":"Spracherkennung beendet","erledigt":true,"fehler":null},)"
              R"({"titel":"Verlauf gelöscht","erledigt":true,"fehler":null},)"
              R"({"titel":"Aufnahmen gelöscht","erledigt":true,"fehler":null},)"
              R"({"titel":"Abmeldung vorgemerkt","erledigt":true,"fehler":null},)"
              R"({"titel":"Einstellungen zurückgesetzt","erledigt":true,"fehler":null}],"vollstaendig":true})");

    EXPECT_FALSE(fs::exists(aufbau.daten() / "database" / "verlauf.db"));
    EXPECT_FALSE(fs::exists(aufbau.daten() / "database" / "verlauf.db-wal")) << "an old log would return into a new database";
    // The backups go with the settings: nothing is left to bring back.
    EXPECT_TRUE(sicherung::auflisten(aufbau.daten(), fs::file_time_type::clock::now()).empty());
    for (const auto& eintrag : fs::directory_iterator(aufbau.daten()))
        EXPECT_TRUE(eintrag.path().filename() == "database" || eintrag.path().filename() == "richtlinie.json")
            << eintrag.path() << " was left behind";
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
    // A directory with something in it resists a plain remove even for root, so the failure does
    // not depend on who runs the test.
    fs::create_directories(aufbau.daten() / "database" / "verlauf.db" / "drin");  // cannot go as a file
    write_text(aufbau.daten() / "einstellungen.json", "{}");
    write_text(aufbau.daten() / "einstellungen.json.sicherung-woche", "{}");
    const auto tag = aufbau.daten() / "einstellungen.json.sicherung-tag";
    fs::create_directories(tag / "drin");  // a slot that cannot go fails the settings' phase
    auto ergebnis = aufbau.ausfuehren(std::nullopt);
    ASSERT_TRUE(ergebnis);
    EXPECT_FALSE(ergebnis->vollstaendig());
    EXPECT_FALSE(ergebnis->phasen[1].erledigt);
    // rfind with position 0 tests for a prefix. Only the path and the colon are compared, not the
    // system's wording, and a missing error turns into "" and fails the check.
    EXPECT_EQ(ergebnis->phasen[1].fehler.value_or("").rfind((aufbau.daten() / "database" / "verlauf.db").string() + ": ", 0),
              0u);
    EXPECT_EQ(ergebnis->phasen[4].titel, "Einstellungen zurückgesetzt");
    EXPECT_FALSE(ergebnis->phasen[4].erledigt);
    EXPECT_EQ(ergebnis->phasen[4].fehler.value_or("").rfind(tag.string() + ": ", 0), 0u) << ergebnis->to_json();
    EXPECT_FALSE(fs::exists(aufbau.daten() / "einstellungen.json"));
    EXPECT_FALSE(fs::exists(aufbau.daten() / "einstellungen.json.sicherung-woche")) << "the other files still go";

    bool beendet = false;
    // Without a data folder there is no list of phases at all, just an error that wraps the
    // lookup's own text.
    auto ohne_ordner = werksreset::ausfuehren(
        std::nullopt, [&] { beendet = true; }, [] { return app::Result<fs::path>(app::fail("kein Zugriff")); });
    ASSERT_FALSE(ohne_ordner);
    EXPECT_EQ(ohne_ordner.error(), "Datenordner nicht ermittelbar: kein Zugriff");
    EXPECT_TRUE(beendet) << "the engine is stopped before the folder is looked for";
}

// A recordings folder the reset cannot look into has not been emptied: the phase says so with
// the path and the system's error, and the phases after it still run.
TEST(Werksreset, FolderThatCannotBeReadIsAFailedPhase) {
    Aufbau aufbau;
    write_text(aufbau.daten() / "einstellungen.json", "{}");
    // A regular file where a folder is expected fails to open as a directory for every user, so
    // this half needs no change of rights.
    const auto datei = aufbau.dir / "aufnahmen.wav";
    write_text(datei, "x");
    auto ergebnis = aufbau.ausfuehren(datei.string());
    ASSERT_TRUE(ergebnis);
    EXPECT_FALSE(ergebnis->vollstaendig());
    EXPECT_EQ(ergebnis->phasen[2].titel, "Aufnahmen gelöscht");
    EXPECT_EQ(ergebnis->phasen[2].fehler.value_or("erledigt"), datei.string() + ": Not a directory");
    EXPECT_TRUE(fs::exists(datei));
    EXPECT_TRUE(ergebnis->phasen[4].erledigt);
    EXPECT_FALSE(fs::exists(aufbau.daten() / "einstellungen.json"));

    // Behind a folder only root may enter; as root, the check runs in a child without that right.
    const auto geschuetzt = aufbau.dir / "geschuetzt";
    fs::create_directories(geschuetzt / "aufnahmen");
    write_text(geschuetzt / "aufnahmen" / "recording_20250307_090500.wav", "x");
    open_to_all(aufbau.dir.path());
    // Set after open_to_all, so this folder ends up owner-only whatever that call granted. The
    // refusal then comes from here and not from the temporary folder above it.
    fs::permissions(geschuetzt, fs::perms::owner_all, fs::perm_options::replace);
    const auto ordner = (geschuetzt / "aufnahmen").string();
    // The verdict travels back as text, because a failed expectation inside a child process would
    // not reach the parent's test result. Empty means passed.
    const auto outcome = without_root([&]() -> std::string {
        auto ohne_zugang = aufbau.ausfuehren(ordner);
        if (!ohne_zugang) return ohne_zugang.error();
        const auto& phase = ohne_zugang->phasen[2];
        if (phase.erledigt || phase.fehler != ordner + ": Permission denied") return phase.fehler.value_or("reported as done");
        if (!ohne_zugang->phasen[4].erledigt) return "the settings phase did not run";
        return "";
    });
    EXPECT_EQ(outcome, "");
    EXPECT_TRUE(fs::exists(geschuetzt / "aufnahmen" / "recording_20250307_090500.wav"));
}

// Refuses the second read of a folder's listing, as an on-access scanner may: the folder opens
// and its first part is listed, then reading on fails. Needs the right to watch file access.
class ZweitesLesenVerweigert {
public:
    // Permission events need a content class group. Any failed step leaves fan_ at -1, which
    // aktiv() and the destructor both take as nothing to do.
    explicit ZweitesLesenVerweigert(const fs::path& ordner) {
        fan_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fan_ < 0) return;
        // FAN_ONDIR is needed for events on the folder itself. If the mark fails, the pipe is
        // never created, so only fan_ has to be closed.
        if (fanotify_mark(fan_, FAN_MARK_ADD, FAN_ACCESS_PERM | FAN_ONDIR, AT_FDCWD, ordner.c_str()) != 0 ||
            pipe(halt_) != 0) {
            close(fan_);
            fan_ = -1;
            return;
        }
        // Started last, since the thread uses both descriptors. From here on a reader of the
        // folder blocks until the thread answers.
        waechter_ = std::thread([this] { antworten(); });
    }
    ~ZweitesLesenVerweigert() {
        if (fan_ < 0) return;
        // Closing the write end raises POLLHUP on the read end and wakes the endless poll. The
        // join must come before the other two closes, or the thread could poll descriptors that
        // are already closed.
        close(halt_[1]);
        waechter_.join();
        close(halt_[0]);
        close(fan_);  // anything still waiting is let through
    }
    ZweitesLesenVerweigert(const ZweitesLesenVerweigert&) = delete;
    ZweitesLesenVerweigert& operator=(const ZweitesLesenVerweigert&) = delete;

    bool aktiv() const { return fan_ >= 0; }
    // Reads of the listing seen so far; older kernels report none for folders.
    int lesungen() const { return lesungen_; }

private:
    void antworten() {
        pollfd warten[2] = {{fan_, POLLIN, 0}, {halt_[0], POLLIN, 0}};
        // The stop signal is tested before any event is read, so the thread ends even with events
        // pending.
        while (poll(warten, 2, -1) > 0 && !(warten[1].revents & (POLLIN | POLLHUP))) {
            alignas(fanotify_event_metadata) char puffer[4096];
            auto n = read(fan_, puffer, sizeof puffer);
            if (n <= 0) return;
            // One read may return several events. FAN_EVENT_NEXT also lowers n by the event's
            // length, which is how FAN_EVENT_OK finds the end.
            for (auto* ereignis = reinterpret_cast<fanotify_event_metadata*>(puffer); FAN_EVENT_OK(ereignis, n);
                 ereignis = FAN_EVENT_NEXT(ereignis, n)) {
                // The count rises before the comparison: read 1 is allowed, read 2 denied, read 3
                // and later allowed again. The denied reader gets "Operation not permitted".
                const fanotify_response antwort{ereignis->fd, static_cast<__u32>(++lesungen_ == 2 ? FAN_DENY : FAN_ALLOW)};
                if (write(fan_, &antwort, sizeof antwort) < 0) return;
                // The descriptor identifies the event in the answer, so it is closed only after
                // the write. Left open, one would leak per event.
                close(ereignis->fd);
            }
        }
    }

    int fan_ = -1;
    int halt_[2] = {-1, -1};
    // Atomic because the thread counts while the test reads.
    std::atomic<int> lesungen_{0};
    std::thread waechter_;
};

TEST(Werksreset, ListingThatFailsHalfWayEndsOnlyItsPhase) {
    Aufbau aufbau;
    write_text(aufbau.daten() / "database" / "verlauf.db", "db");
    write_text(aufbau.daten() / "einstellungen.json", "{}");
    // More names than one read of the listing returns.
    for (int i = 2; i < 3002; ++i)
        write_text(aufbau.aufnahmen() / ("recording_20250307_090500_" + std::to_string(i) + ".wav"), "");
    // Created after the files are written, so the count starts with the reset's own reads. Being
    // declared after aufbau, it is destroyed first, and removing the temporary folder is no longer
    // watched.
    ZweitesLesenVerweigert verweigert(aufbau.aufnahmen());
    if (!verweigert.aktiv()) GTEST_SKIP() << "file access cannot be watched here (needs root and fanotify)";

    auto ergebnis = aufbau.ausfuehren(aufbau.aufnahmen().string());
    // Can only be decided after the run: with fewer than two reads seen, nothing was denied and
    // the expectations below would not apply.
    if (verweigert.lesungen() < 2) GTEST_SKIP() << "reads of a folder's listing are not reported here";
    ASSERT_TRUE(ergebnis) << ergebnis.error();
    EXPECT_EQ(ergebnis->phasen[2].fehler.value_or("erledigt"), aufbau.aufnahmen().string() + ": Operation not permitted");
    EXPECT_TRUE(ergebnis->phasen[1].erledigt);
    EXPECT_TRUE(ergebnis->phasen[3].erledigt);
    EXPECT_TRUE(ergebnis->phasen[4].erledigt);
    EXPECT_FALSE(fs::exists(aufbau.daten() / "einstellungen.json"));
    EXPECT_TRUE(fs::exists(aufbau.aufnahmen())) << "what was not listed is still there";
}

}  // namespace
}  // namespace core_test
