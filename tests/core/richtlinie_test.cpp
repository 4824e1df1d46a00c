// Where the administrator's policy is looked for, which files count, and what reading it answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "daten/einstellungen.hpp"
#include "helpers.hpp"
#include "platform/paths.hpp"

namespace {

using core_test::TempDir;
using core_test::write_text;
using einstellungen::Richtlinienort;
namespace fs = std::filesystem;

// A place only the administrator can change has to be made by root.
constexpr const char* kOhneRoot = "needs root: only root can make a place that only the administrator can change";
// The tests only need an owner that differs from root's id 0; chown takes the bare number, so no
// such account has to exist.
constexpr uid_t kAndererNutzer = 65534;

TEST(Richtlinie, FirstFileThatCountsWins) {
    if (geteuid() != 0) GTEST_SKIP() << kOhneRoot;
    TempDir dir;  // root's own folder below /tmp: only root can change what is in it
    const auto system = dir / "etc" / "richtlinie.json";
    const auto programm = dir / "programm" / "richtlinie.json";
    fs::create_directories(system.parent_path());
    fs::create_directories(programm.parent_path());
    // The order of the list is the order of precedence: system is asked before programm.
    const std::vector<Richtlinienort> orte{{system}, {programm}};

    auto keine = einstellungen::richtlinie_lesen_aus(orte);
    ASSERT_TRUE(keine);
    // The answer has two layers: the outer one says whether reading worked, the inner one whether
    // there is a policy at all. Hence the double dereference further down.
    EXPECT_FALSE(keine->has_value()) << "no policy anywhere: null";

    write_text(programm, R"({"ohneKonto": true})");
    // Both files exist from here on, and the one with lower precedence was written first, so only
    // the order of the list can explain which text comes back.
    write_text(system, R"({"sprache": "de"})");
    core_test::ConsoleCapture console;
    auto zweite = einstellungen::richtlinie_lesen_aus(orte);
    ASSERT_TRUE(zweite && zweite->has_value());
    EXPECT_EQ(**zweite, R"({"sprache": "de"})");
    EXPECT_NE(console.text().find("[INFO][wortfang::einstellungen] [RICHTLINIE] aktiv aus " + system.string()),
              std::string::npos)
        << console.text();

    fs::remove(system);
    // The file had to be removed first, as no folder can be made where a regular file of that name
    // stands. The search has to go on to the second place.
    fs::create_directories(system);  // a folder of that name is no policy file
    EXPECT_EQ(**einstellungen::richtlinie_lesen_aus(orte), R"({"ohneKonto": true})");
    fs::remove(system);
    write_text(system, "[1, 2]");  // the core hands over any text; judging it is the views' job
    EXPECT_EQ(**einstellungen::richtlinie_lesen_aus(orte), "[1, 2]");
    write_text(system, "{\"a\": \"\xFF\"}");  // one that counts but cannot be read is the answer
    auto kaputt = einstellungen::richtlinie_lesen_aus(orte);
    // A readable policy still lies in programm, so this shows that a broken file higher up ends
    // the search with an error instead of falling through to the next place.
    ASSERT_FALSE(kaputt);
    // Searching backwards from position 0 can only match at the very start, so this tests a prefix
    // and leaves the wording of the cause open.
    EXPECT_EQ(kaputt.error().rfind(system.string() + " nicht lesbar: ", 0), 0u) << kaputt.error();
}

// The administrator fixed a setting; a policy the user could write comes first and would lift
// the lock. It is passed over with a warning, and the administrator's holds.
TEST(Richtlinie, FileSomeoneElseCouldChangeIsIgnoredWithAWarning) {
    if (geteuid() != 0) GTEST_SKIP() << kOhneRoot;
    // Differs from the "{}" in the file under test, so the text that comes back tells which of the
    // two files was taken.
    const std::string admin = R"({"shellBefehleErlauben": false})";
    struct Case {
        const char* what;
        // Turns the harmless layout, where everything but fremd belongs to root, into the case at
        // hand. The lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*aufbau)(const fs::path& ordner, const fs::path& datei, const fs::path& fremd);
        bool beim_nutzer;
        const char* grund;  // part of the warning's reason; null: the file counts
    } cases[] = {
        {"a file of another user", [](const fs::path&, const fs::path& datei, const fs::path&) {
             // If chown failed, the file would stay root's and the case would test something else,
             // so the run stops.
             if (chown(datei.c_str(), kAndererNutzer, kAndererNutzer) != 0) std::abort();
         }, false, "richtlinie.json gehoert nicht root"},
        {"a folder of another user (a portable copy)", [](const fs::path& ordner, const fs::path&, const fs::path&) {
             // The file inside stays root's. That is not enough, because the owner of a folder can
             // swap the files in it.
             if (chown(ordner.c_str(), kAndererNutzer, kAndererNutzer) != 0) std::abort();
         }, false, "gehoert nicht root"},
        {"a folder the group may write to", [](const fs::path& ordner, const fs::path&, const fs::path&) {
             // The add option keeps the bits already set; without it the call would replace the
             // whole mode and leave only group write.
             fs::permissions(ordner, fs::perms::group_write, fs::perm_options::add);
         }, false, "ist fuer andere beschreibbar"},
        {"a folder everyone may write to", [](const fs::path& ordner, const fs::path&, const fs::path&) {
             fs::permissions(ordner, fs::perms::others_write, fs::perm_options::add);
         }, false, "ist fuer andere beschreibbar"},
        {"a root file in the user's data folder", [](const fs::path&, const fs::path&, const fs::path&) {}, true,
         "liegt im Datenordner des Nutzers"},
        {"a link to a file in another user's folder", [](const fs::path&, const fs::path& datei, const fs::path& fremd) {
             // A rename keeps the owner, so both the file and the link belong to root. Only the
             // folder the link leads into is foreign, which shows up only when the link's target
             // is followed.
             fs::rename(datei, fremd / "richtlinie.json");
             fs::create_symlink(fremd / "richtlinie.json", datei);
         }, false, "gehoert nicht root"},
        {"a link to another user's folder on the way", [](const fs::path& ordner, const fs::path&, const fs::path& fremd) {
             // Here the link is a folder in the middle of the path. ordner and the file are still
             // root's, but ordner now sits in fremd, whose owner could replace it.
             fs::rename(ordner, fremd / "ordner");
             fs::create_symlink(fremd / "ordner", ordner);
         }, false, "gehoert nicht root"},
        // Counts: nobody but root can replace root's entries in a sticky folder such as /tmp.
        {"a sticky folder everyone may write to", [](const fs::path& ordner, const fs::path&, const fs::path&) {
             // A mode of 0755 becomes 1757. Without the sticky bit this is the refused case of a
             // folder everyone may write to.
             fs::permissions(ordner, fs::perms::others_all | fs::perms::sticky_bit, fs::perm_options::add);
         }, false, nullptr},
        {"a relative link between root's files", [](const fs::path&, const fs::path& datei, const fs::path&) {
             fs::rename(datei, datei.parent_path() / "echt.json");
             // The target is resolved from the folder the link is in: up from ort, back into ort,
             // stay there, then echt.json. The check has to cope with both ".." and ".".
             fs::create_symlink("../ort/./echt.json", datei);
         }, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto ordner = dir / "ort";
        const auto datei = ordner / "richtlinie.json";
        const auto fremd = dir / "fremd";
        const auto system = dir / "etc" / "richtlinie.json";
        fs::create_directories(ordner);
        fs::create_directories(fremd);
        fs::create_directories(system.parent_path());
        if (chown(fremd.c_str(), kAndererNutzer, kAndererNutzer) != 0) std::abort();
        write_text(datei, "{}");
        write_text(system, admin);
        // Runs after both files are written and fremd is given away, because it moves these files
        // or changes their owner and mode.
        c.aufbau(ordner, datei, fremd);

        core_test::ConsoleCapture console;
        auto text = einstellungen::richtlinie_lesen_aus({{datei, c.beim_nutzer}, {system}});
        ASSERT_TRUE(text && text->has_value()) << (text ? "no policy" : text.error());
        // The warning names the path as it was listed, even where links lead somewhere else.
        const std::string warnung = "[WARN][wortfang::einstellungen] [RICHTLINIE] " + datei.string() + " wird ignoriert: ";
        const auto zeile = console.text().find(warnung);
        if (c.grund) {
            EXPECT_EQ(**text, admin);
            ASSERT_NE(zeile, std::string::npos) << console.text();
            const auto ende = console.text().find('\n', zeile);
            // Only the warning's own line is searched, so a reason logged elsewhere cannot satisfy
            // the check.
            EXPECT_NE(console.text().substr(zeile, ende - zeile).find(c.grund), std::string::npos) << console.text();
        } else {
            EXPECT_EQ(**text, "{}");
            EXPECT_EQ(zeile, std::string::npos) << console.text();
        }
    }
}

// Nothing the user sets adds a place: the ProgramData variable once let any folder in.
TEST(Richtlinie, SystemFolderFirstThenProgramFolderAndNoVariableAddsAPlace) {
    TempDir dir;
    setenv("ProgramData", dir.path().c_str(), 1);
    const auto orte = einstellungen::richtlinie_orte();
    // Unset again at once, as the environment belongs to the whole process and later tests would
    // see the variable.
    unsetenv("ProgramData");
    // The first two places are fixed and indexed below; more may follow, which the loop at the end
    // checks.
    ASSERT_GE(orte.size(), 2u);
    EXPECT_EQ(orte[0].datei, fs::path("/etc/wortfang/richtlinie.json"));
    EXPECT_FALSE(orte[0].beim_nutzer);
    EXPECT_EQ(orte[1].datei, *platform::executable_dir() / "richtlinie.json");
    EXPECT_FALSE(orte[1].beim_nutzer);
    for (const auto& ort : orte) {
        EXPECT_EQ(ort.datei.string().find(dir.path().string()), std::string::npos) << ort.datei;
        if (ort.beim_nutzer) {
            // The program folder is already the second place, so a user's place must not name it
            // again.
            EXPECT_NE(ort.datei.parent_path(), *platform::executable_dir()) << "listed twice";
        }
    }
}

}  // namespace

namespace {

TEST(TextLesen, NoneForMissingOrFolderErrorForBrokenText) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string content;  // empty name: do not create
        bool create, folder;
        // No value means there is nothing to read, while an empty string is a file without
        // content; the comparison below keeps the two apart. Unused when an error is expected.
        std::optional<std::string> text;
        bool error;
    } cases[] = {
        {"missing", "", false, false, std::nullopt, false},
        {"a folder", "", false, true, std::nullopt, false},
        {"text with umlauts and BOM kept", "\xEF\xBB\xBF{\"a\":\"Grüße\"}", true, false, "\xEF\xBB\xBF{\"a\":\"Grüße\"}", false},
        {"empty file", "", true, false, "", false},
        {"not UTF-8", "{\"a\":\"\xFF\"}", true, false, std::nullopt, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The names run f0, f1 and so on, so the cases share a folder without meeting each other's
        // files.
        const auto path = dir / ("f" + std::to_string(n++));
        if (c.create) write_text(path, c.content);
        if (c.folder) fs::create_directories(path);
        auto result = einstellungen::text_lesen(path);
        // Has to stop the test on a mismatch, since the lines below read either the error or the
        // value.
        ASSERT_EQ(result.ok(), !c.error);
        if (c.error) {
            EXPECT_EQ(result.error().rfind(path.string() + " nicht lesbar: ", 0), 0u) << result.error();
        } else {
            EXPECT_EQ(*result, c.text);
        }
    }
}

}  // namespace
