// Where the administrator's policy is looked for, and what reading it answers.
#include <gtest/gtest.h>

#include "einstellungen.hpp"
#include "helpers.hpp"

namespace {

using core_test::TempDir;
using core_test::write_text;
namespace fs = std::filesystem;

TEST(Richtlinie, FirstRegularFileOfTheCandidatesWins) {
    TempDir dir;
    const auto daten = dir / "daten" / "richtlinie.json";
    const auto programm = dir / "ProgramData" / "WortFang" / "richtlinie.json";
    const auto system = dir / "etc" / "richtlinie.json";
    fs::create_directories(daten.parent_path());
    fs::create_directories(programm.parent_path());
    fs::create_directories(system.parent_path());
    const std::vector<fs::path> orte{daten, programm, system};

    auto keine = einstellungen::richtlinie_lesen_aus(orte);
    ASSERT_TRUE(keine);
    EXPECT_FALSE(keine->has_value()) << "no policy anywhere: null";

    write_text(system, R"({"ohneKonto": true})");
    write_text(programm, R"({"sprache": "de"})");
    core_test::ConsoleCapture console;
    auto zweite = einstellungen::richtlinie_lesen_aus(orte);
    ASSERT_TRUE(zweite && zweite->has_value());
    EXPECT_EQ(**zweite, R"({"sprache": "de"})");
    EXPECT_NE(console.text().find("[INFO][wortfang::einstellungen] [RICHTLINIE] aktiv aus " + programm.string()),
              std::string::npos)
        << console.text();

    fs::create_directories(daten);  // a folder of that name is no policy file
    EXPECT_EQ(**einstellungen::richtlinie_lesen_aus(orte), R"({"sprache": "de"})");
    fs::remove(daten);
    write_text(daten, "[1, 2]");  // the core hands over any text; judging it is the views' job
    EXPECT_EQ(**einstellungen::richtlinie_lesen_aus(orte), "[1, 2]");
}

TEST(Richtlinie, DataFolderComesFirstAndSystemPlaceLast) {
    const auto orte = einstellungen::richtlinie_orte();
    ASSERT_GE(orte.size(), 2u);
    EXPECT_EQ(orte.front().filename(), "richtlinie.json");
    EXPECT_EQ(orte.back(), fs::path("/etc/wortfang/richtlinie.json"));
}

}  // namespace

namespace {

TEST(TextLesen, NoneForMissingOrFolderErrorForBrokenText) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string content;  // empty name: do not create
        bool create, folder;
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
        const auto path = dir / ("f" + std::to_string(n++));
        if (c.create) write_text(path, c.content);
        if (c.folder) fs::create_directories(path);
        auto result = einstellungen::text_lesen(path);
        ASSERT_EQ(result.ok(), !c.error);
        if (c.error) {
            EXPECT_EQ(result.error().rfind(path.string() + " nicht lesbar: ", 0), 0u) << result.error();
        } else {
            EXPECT_EQ(*result, c.text);
        }
    }
}

}  // namespace
