/*
 * Checks how the data folder is chosen between the program's own folder and one in the user's
 * home. A table pairs the state of each candidate with the expected outcome; the first test builds
 * these states in a fresh temporary folder, resolves once, and compares the result, the folders on
 * disk and the console line. The second test repeats the read-only case with real file permissions
 * and without root's rights, since root may write regardless of them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "daten/datenordner.hpp"
#include "helpers.hpp"

namespace core_test {
namespace {

// RegularFile puts a file where the folder should be, which even root cannot write into as a
// folder. Missing passes a path that does not exist, None passes no path at all.
enum class Program { Writable, RegularFile, Missing, None };
// RegularFile here blocks the parent, so the folder cannot be created below it.
enum class User { ToCreate, Existing, RegularFile, None };
enum class Outcome { ProgramFolder, UserFolder, Failure };

struct Case {
    const char* name;
    Program program;
    User user;
    Outcome outcome;
    const char* error_prefix;  // for Failure
    // True exactly when a program folder was given but could not be used; having none is no reason
    // for a message.
    bool logs_fallback;
};

// Message and outcome are independent: "nothing usable" announces the fallback and then fails
// because there is no user folder to go to.
const Case kCases[] = {
    {"writable program folder", Program::Writable, User::ToCreate, Outcome::ProgramFolder, nullptr, false},
    {"writable program folder, no user folder", Program::Writable, User::None, Outcome::ProgramFolder, nullptr, false},
    {"program folder is a file", Program::RegularFile, User::ToCreate, Outcome::UserFolder, nullptr, true},
    {"program folder missing", Program::Missing, User::Existing, Outcome::UserFolder, nullptr, true},
    {"no program folder", Program::None, User::ToCreate, Outcome::UserFolder, nullptr, false},
    {"nothing usable", Program::RegularFile, User::None, Outcome::Failure, "Nutzerordner nicht ermittelbar", true},
    {"no folders at all", Program::None, User::None, Outcome::Failure, "Nutzerordner nicht ermittelbar", false},
    {"user folder blocked by a file", Program::None, User::RegularFile, Outcome::Failure, "Nutzerordner nicht anlegbar", false},
};

TEST(Datenordner, ChoosesProgramFolderOnlyWhenWritable) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::optional<fs::path> program;
        switch (c.program) {
        case Program::Writable: program = dir / "programm"; fs::create_directory(*program); break;
        case Program::RegularFile: program = dir / "programm"; write_text(*program, "kein Ordner"); break;
        case Program::Missing: program = dir / "programm"; break;
        case Program::None: break;
        }
        std::optional<fs::path> user;
        switch (c.user) {
        // Not even "home" exists at this point, so the whole chain of folders has to be created.
        case User::ToCreate: user = dir / "home" / ".local" / "share" / "wortfang-desktop"; break;
        case User::Existing: user = dir / "nutzer"; fs::create_directory(*user); break;
        case User::RegularFile: write_text(dir / "datei", "x"); user = dir / "datei" / "wortfang-desktop"; break;
        case User::None: break;
        }

        // Must exist before the call, or the fallback line would go past it.
        ConsoleCapture console;
        auto result = datenordner::datenordner_aus(program, user);
        const auto echoed = console.text();

        switch (c.outcome) {
        case Outcome::ProgramFolder:
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(*result, *program);
            EXPECT_FALSE(fs::exists(*program / ".schreibprobe"));
            EXPECT_TRUE(fs::is_empty(*program));
            // A usable program folder must leave no trace in the user's home.
            if (user) {
                EXPECT_FALSE(fs::exists(*user)) << "user folder created needlessly";
            }
            break;
        case Outcome::UserFolder:
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(*result, *user);
            EXPECT_TRUE(fs::is_directory(*user));
            break;
        case Outcome::Failure:
            ASSERT_FALSE(result.ok());
            // rfind with position 0 can match only at the very start, so this tests for a prefix
            // and leaves the rest of the message open.
            EXPECT_EQ(result.error().rfind(c.error_prefix, 0), 0u) << result.error();
            break;
        }
        // Without a program folder the bare tag is searched for, so any fallback line at all would
        // be noticed.
        const std::string fallback_line =
            program ? "[ABLAGE] " + program->string() + " ist nicht beschreibbar - weiche in den Nutzerordner aus\n"
                    : "[ABLAGE]";
        EXPECT_EQ(echoed.find(fallback_line) != std::string::npos, c.logs_fallback) << echoed;
    }
}

// A program folder the user may not write to, for real: the check runs without root's rights.
TEST(Datenordner, ReadOnlyProgramFolderFallsBackEveryTime) {
    TempDir dir;
    const auto programm = dir / "programm";
    const auto nutzer = dir / "nutzer" / "wortfang-desktop";
    fs::create_directories(programm);
    fs::create_directories(nutzer.parent_path());
    // A user without root's rights has to pass through the temporary folder and create
    // wortfang-desktop inside "nutzer".
    open_to_all(dir.path());
    open_to_all(nutzer.parent_path());
    // Others may list and enter the folder but not create files in it.
    fs::permissions(programm, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // The callback returns its first problem as text, with an empty string for none, and the
    // verdict is given outside it.
    const auto outcome = without_root([&]() -> std::string {
        // On the second pass the user folder already exists. The choice and the console line must
        // be the same again, so the line may not be limited to the first resolution.
        for (int mal = 0; mal < 2; ++mal) {
            ConsoleCapture console;
            auto ordner = datenordner::datenordner_aus(programm, nutzer);
            if (!ordner || *ordner != nutzer) return "not the user folder: " + (ordner ? ordner->string() : ordner.error());
            if (console.text().find("[ABLAGE] " + programm.string() + " ist nicht beschreibbar") == std::string::npos)
                return "no line on resolution " + std::to_string(mal + 1);
        }
        return "";
    });
    EXPECT_EQ(outcome, "");
    EXPECT_TRUE(fs::is_empty(programm));
}

}  // namespace
}  // namespace core_test
