// Old recordings leave the recordings folder; nothing else does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "daten/aufraeumen.hpp"
#include "helpers.hpp"

namespace core_test {
namespace {

using namespace std::chrono_literals;

// A folder of recordings with given ages; names follow the recorder's pattern unless given.
struct Aufnahmen {
    TempDir dir;
    // Read once and passed to every clean-up call, so ages are exact to the tick. With a moving
    // clock the file of exactly 30 days would already be past the limit.
    fs::file_time_type jetzt = fs::file_time_type::clock::now();
    fs::path anlegen(const std::string& name, std::chrono::seconds alter) {
        const auto pfad = dir / name;
        write_text(pfad, "RIFF");
        // Set after the content is written, because writing would move the time back to now. A
        // negative age puts the file in the future.
        fs::last_write_time(pfad, jetzt - alter);
        return pfad;
    }
    static std::string name(int n) {
        char text[64];
        // Pads to six digits, so 7 gives recording_20250301_000007.wav.
        std::snprintf(text, sizeof text, "recording_20250301_%06d.wav", n);
        return text;
    }
};

TEST(Aufraeumen, RemovesOnlyOwnRecordingsStrictlyOlderThanTheLimit) {
    Aufnahmen ordner;
    const auto tage30 = std::chrono::seconds(30 * 86400);
    const auto genau = ordner.anlegen("recording_20250301_000001.wav", tage30);
    const auto alt = ordner.anlegen("recording_20250301_000002.wav", tage30 + 1min);
    // A counter after the time and an ending in capitals still belong to the recorder's own names.
    const auto gross = ordner.anlegen("recording_20250301_000003_2.WAV", tage30 + 1min);
    const auto zukunft = ordner.anlegen("recording_20250301_000004.wav", -1h);
    std::vector<fs::path> fremde;
    // Twice as old as the limit, so only their names can save them: either the prefix or the final
    // .wav is missing.
    for (const char* name : {"a.WAV", "a.wav.bak", "a.mp3", "recording_20250301_000005.wav.bak"})
        fremde.push_back(ordner.anlegen(name, tage30 * 2));
    fs::create_directories(ordner.dir / "alt");
    // Matches in both name and age, so it survives only because subfolders are not searched.
    const auto tief = ordner.dir / "alt" / "recording_20250301_000006.wav";
    write_text(tief, "RIFF");
    fs::last_write_time(tief, ordner.jetzt - tage30 * 2);

    // Runs first, while everything is still in place, to show that the limit 0 switches the
    // clean-up off and does not mean "older than now".
    EXPECT_EQ(aufraeumen::aufnahmen_aufraeumen(ordner.dir.path(), 0, false, ordner.jetzt), 0u) << "0 days: keep everything";
    EXPECT_TRUE(fs::exists(alt));

    ConsoleCapture console;
    // Only alt and gross meet both conditions, name and age.
    EXPECT_EQ(aufraeumen::aufnahmen_aufraeumen(ordner.dir.path(), 30, false, ordner.jetzt), 2u);
    EXPECT_TRUE(fs::exists(genau)) << "exactly 30 days to the second stays";
    EXPECT_FALSE(fs::exists(alt));
    EXPECT_FALSE(fs::exists(gross));
    EXPECT_TRUE(fs::exists(zukunft));
    EXPECT_TRUE(fs::exists(tief));
    for (const auto& pfad : fremde) EXPECT_TRUE(fs::exists(pfad)) << pfad;
    EXPECT_NE(console.text().find("[INFO][wortfang::aufraeumen] [AUFRAEUMEN] 2 Aufnahme(n) aelter als 30 Tage entfernt"),
              std::string::npos)
        << console.text();

    // This file survived the run above, so it really exists and is refused for being no folder.
    // The missing folder in the next call also gives 0 instead of an error.
    EXPECT_EQ(aufraeumen::aufnahmen_aufraeumen(genau, 30, false, ordner.jetzt), 0u) << "a file is no folder";
    EXPECT_EQ(aufraeumen::aufnahmen_aufraeumen(ordner.dir / "fehlt", 30, false, ordner.jetzt), 0u);
}

TEST(Aufraeumen, TwentyNewestStayWhenAsked) {
    // With the newest kept, 25 files lose 25 - 20 = 5 and 15 files lose none, although all of them
    // are past the limit.
    struct Fall {
        int dateien;
        bool behalten;
        std::uint64_t entfernt;
    } faelle[] = {{25, true, 5}, {15, true, 0}, {25, false, 25}};
    for (const auto& c : faelle) {
        SCOPED_TRACE(std::to_string(c.dateien) + (c.behalten ? " keep" : ""));
        Aufnahmen ordner;
        // Each file is one hour older than the one before and the youngest is 40 days old, so
        // every file is past the limit and number 0 is the newest.
        for (int i = 0; i < c.dateien; ++i) ordner.anlegen(Aufnahmen::name(i), std::chrono::hours(24 * 40 + i));
        EXPECT_EQ(aufraeumen::aufnahmen_aufraeumen(ordner.dir.path(), 30, c.behalten, ordner.jetzt), c.entfernt);
        if (c.behalten) {
            // The kept files are therefore numbers 0 to 19, or all of them when there are fewer
            // than 20.
            for (int i = 0; i < std::min(c.dateien, 20); ++i) EXPECT_TRUE(fs::exists(ordner.dir / Aufnahmen::name(i))) << i;
        }
    }
}

// As root every file can be removed, so these run in a child without that right.
TEST(Aufraeumen, UndeletableAndUnreadableAreSkipped) {
    Aufnahmen ordner;
    const auto alter = std::chrono::hours(24 * 40);
    const auto geht = ordner.anlegen("recording_20250301_000001.wav", alter);
    fs::create_directories(ordner.dir / "gesperrt");
    const auto gesperrt = ordner.dir / "gesperrt" / "recording_20250301_000002.wav";
    write_text(gesperrt, "RIFF");
    fs::last_write_time(gesperrt, ordner.jetzt - alter);
    // The child needs write access to the outer folder, or it could not remove the file there that
    // is meant to go.
    open_to_all(ordner.dir.path());
    // Others may list and enter the folder but not write to it. Removing a file needs write
    // permission on its folder, so the old recording is found but cannot be deleted.
    fs::permissions(ordner.dir / "gesperrt", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::create_directories(ordner.dir / "unlesbar");
    // Only the owner may open this folder, so for the child even listing it fails.
    fs::permissions(ordner.dir / "unlesbar", fs::perms::owner_all, fs::perm_options::replace);

    // Returns what went wrong as text, and an empty text means every step held; the test itself
    // judges it afterwards.
    const auto outcome = without_root([&]() -> std::string {
        ConsoleCapture console;
        if (auto n = aufraeumen::aufnahmen_aufraeumen(ordner.dir / "gesperrt", 30, false, ordner.jetzt); n != 0)
            return "counted " + std::to_string(n);
        // Compared only up to the colon, because the reason after it is worded by the system.
        const auto zeile = "[WARN][wortfang::aufraeumen] [AUFRAEUMEN] " + gesperrt.string() + " nicht entfernbar: ";
        if (console.text().find(zeile) == std::string::npos) return "no warning: " + console.text();
        if (aufraeumen::aufnahmen_aufraeumen(ordner.dir / "unlesbar", 30, false, ordner.jetzt) != 0) return "unreadable";
        // One locked and one unreadable subfolder must not stop the clean-up of the folder around
        // them, where exactly one file is due.
        if (aufraeumen::aufnahmen_aufraeumen(ordner.dir.path(), 30, false, ordner.jetzt) != 1) return "others not removed";
        return "";
    });
    EXPECT_EQ(outcome, "");
    EXPECT_TRUE(fs::exists(gesperrt));
    EXPECT_FALSE(fs::exists(geht));
}

}  // namespace
}  // namespace core_test
