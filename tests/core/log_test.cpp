/*
 * Exercises the log from the inside out: first the pure formatting of a record, an excerpt and a
 * level number, then the file that is set aside when full, then the logger behind the free
 * functions. The formatting tests compare whole strings and touch no disk. The file tests share a
 * fixture that gives each test its own folder and a clock standing still, so the name of a
 * set-aside file is known beforehand. The logger test runs init, writing and shutdown in that
 * order and then reads back what reached the file and the console.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "app/log.hpp"
#include "helpers.hpp"

namespace core_test {
namespace {

namespace log = app::log;

// std::tm counts years from 1900 and months from 0, so 2024, 3, 5 is stored as 124, 2, 5. The
// fields not set here, such as the weekday, stay zero; nothing normalises the value.
std::tm fixed_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Gives bare names, subfolders included, without descending into them. A directory iterator has no
// defined order, so the names are sorted to be comparable with a literal list. '.' sorts before
// '_', which is why "wortfang.log" comes before the set-aside files in the expectations.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LogFormat, RecordCarriesPaddedStampLevelTargetAndMessage) {
    struct Case {
        log::Level level;
        std::tm time;
        const char* expected;
    };
    // Single digits must be padded: month 3 and hour 7 become "03" and "07". The level is not
    // padded, so INFO and ERROR give brackets of different width.
    const Case cases[] = {
        {log::Level::Info, fixed_time(2024, 3, 5, 7, 8, 9), "[2024-03-05][07:08:09][INFO][wortfang::t] hallo welt\n"},
        {log::Level::Warn, fixed_time(1999, 12, 31, 23, 59, 58), "[1999-12-31][23:59:58][WARN][wortfang::t] hallo welt\n"},
        {log::Level::Error, fixed_time(2030, 1, 1, 0, 0, 0), "[2030-01-01][00:00:00][ERROR][wortfang::t] hallo welt\n"},
        {log::Level::Debug, fixed_time(2024, 10, 10, 10, 10, 10), "[2024-10-10][10:10:10][DEBUG][wortfang::t] hallo welt\n"},
        {log::Level::Trace, fixed_time(2024, 10, 10, 10, 10, 10), "[2024-10-10][10:10:10][TRACE][wortfang::t] hallo welt\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log::format_record(c.level, "wortfang::t", "hallo welt", c.time), c.expected);
}

// A page's message or a service's answer must not start a record of its own in the file.
TEST(LogFormat, ARecordIsOneLineWhateverTheMessageHolds) {
    const std::tm t = fixed_time(2024, 3, 5, 7, 8, 9);
    // Line breaks, ESC, DEL and NUL are written as visible escapes, while a tab and UTF-8 letters
    // pass unchanged. The NUL case passes its length of 5, because a string built from the bare
    // literal would end after "nul".
    struct Case {
        std::string message;
        std::string written;
    } cases[] = {
        {"echt\n[2024-03-05][07:08:09][ERROR][wortfang::x] gefaelscht", "echt\\n[2024-03-05][07:08:09][ERROR][wortfang::x] gefaelscht"},
        {"a\r\nb\rc", "a\\r\\nb\\rc"},
        {"\x1B[31mrot\x7F", "\\x1B[31mrot\\x7F"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"Tab\tund Grüße", "Tab\tund Grüße"},
    };
    for (const auto& c : cases) {
        const auto record = log::format_record(log::Level::Info, "wortfang::t", c.message, t);
        EXPECT_EQ(record, "[2024-03-05][07:08:09][INFO][wortfang::t] " + c.written + "\n");
    }
}

TEST(LogFormat, AnExcerptKeepsTheBeginningInWholeCharacters) {
    // A text of exactly the limit is not shortened, so it carries no dots and no byte count.
    const std::string kurz(log::kExcerptBytes, 'a');
    EXPECT_EQ(log::excerpt(kurz), kurz);
    EXPECT_EQ(log::excerpt(std::string(1000, 'b')), std::string(log::kExcerptBytes, 'b') + "... (1000 Bytes)");
    // "ü" is two bytes; the limit falls between them.
    EXPECT_EQ(log::excerpt("aü", 2), "a... (3 Bytes)");
    // "aü" has three bytes, so a limit of 3 still holds it whole.
    EXPECT_EQ(log::excerpt("aü", 3), "aü");
}

TEST(LogFormat, LevelNumbersFromTheViews) {
    // Valid numbers run from 1 to 5; the neighbours on both sides give no level instead of being
    // clamped to one.
    EXPECT_FALSE(log::level_from_number(0));
    EXPECT_FALSE(log::level_from_number(6));
    EXPECT_EQ(log::level_from_number(1), log::Level::Trace);
    EXPECT_EQ(log::level_from_number(5), log::Level::Error);
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. The members are
// initialised in the order written: dir has to come before the two paths made from it.
class RotatingFileTest : public testing::Test {
protected:
    static constexpr std::uint64_t kLimit = 5'000'000;
    TempDir dir;
    fs::path log_path = dir / "wortfang.log";
    // The time never advances, so every rotation within a test falls into the same second and aims
    // at the name in rotated.
    log::RotatingFile::Clock clock = [] { return fixed_time(2024, 3, 5, 7, 8, 9); };
    fs::path rotated = dir / "wortfang_2024-03-05_07-08-09.log";
};

// 4,999,900 bytes and a filler of 100 make exactly 5,000,000, which still fits. The next record of
// 12 bytes would pass the limit, so the file is set aside before that record is written, not
// after.
TEST_F(RotatingFileTest, FillsUpToTheLimitExactlyThenSetsTheFileAside) {
    const std::string earlier(4'999'900, 'a');
    write_text(log_path, earlier);
    const std::string filler(100, 'b');
    const std::string next = "[naechster]\n";

    log::RotatingFile file(log_path, kLimit, clock);
    // The constructor has to count what is already in the file; starting from zero would let the
    // file grow far past the limit.
    EXPECT_EQ(file.size(), earlier.size());

    ASSERT_TRUE(file.write(filler));
    EXPECT_EQ(fs::file_size(log_path), kLimit);
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"wortfang.log"});

    ASSERT_TRUE(file.write(next));
    EXPECT_EQ(files_in(dir.path()), (std::vector<fs::path>{"wortfang.log", rotated.filename()}));
    EXPECT_EQ(read_text(log_path), next);
    EXPECT_EQ(file.size(), next.size());
    // The size is asserted first, so a wrong one ends the test before five million bytes are
    // compared and printed.
    ASSERT_EQ(fs::file_size(rotated), kLimit);
    EXPECT_EQ(read_text(rotated), earlier + filler);
}

// A record larger than the limit is neither cut nor refused. The file is still empty, so setting
// it aside first would gain no room and only leave an empty file behind.
TEST_F(RotatingFileTest, OversizedRecordIntoEmptyFileIsWrittenWhole) {
    const std::string huge(kLimit + 1, 'x');
    log::RotatingFile file(log_path, kLimit, clock);
    ASSERT_TRUE(file.write(huge));
    EXPECT_EQ(fs::file_size(log_path), huge.size());
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"wortfang.log"});

    // Whatever follows goes to a fresh file.
    ASSERT_TRUE(file.write("z\n"));
    EXPECT_EQ(read_text(log_path), "z\n");
    EXPECT_EQ(fs::file_size(rotated), huge.size());
}

// Several rotations in one second, beside files set aside earlier in that second: each takes
// the next free suffix and no file is replaced.
TEST_F(RotatingFileTest, SetAsideFilesOfTheSameSecondAreNeverReplaced) {
    // An empty suffix gives the same path as rotated.
    const auto named = [&](const char* suffix) { return dir / (std::string("wortfang_2024-03-05_07-08-09") + suffix + ".log"); };
    write_text(rotated, "frueher\n");
    write_text(named("_3"), "auch frueher\n");
    log::RotatingFile file(log_path, 10, clock);
    // With a limit of 10, no two of these records fit together, so each one after the first causes
    // a rotation. "erste-1" finds the plain name taken and goes to _2; "zweite" finds _3 taken as
    // well and goes to _4; "dritte" goes to _5; "vierte" stays in the log.
    for (const char* record : {"erste-1\n", "zweite\n", "dritte\n", "vierte\n"}) ASSERT_TRUE(file.write(record));

    EXPECT_EQ(files_in(dir.path()), (std::vector<fs::path>{"wortfang.log", named("").filename(), named("_2").filename(),
                                                          named("_3").filename(), named("_4").filename(),
                                                          named("_5").filename()}));
    EXPECT_EQ(read_text(rotated), "frueher\n");
    EXPECT_EQ(read_text(named("_2")), "erste-1\n");
    EXPECT_EQ(read_text(named("_3")), "auch frueher\n");
    EXPECT_EQ(read_text(named("_4")), "zweite\n");
    EXPECT_EQ(read_text(named("_5")), "dritte\n");
    EXPECT_EQ(read_text(log_path), "vierte\n");
}

// As root every folder is writable, so the writer runs in a child without that right, in a
// folder where it may append to the log but not rename it.
TEST_F(RotatingFileTest, RecordsSurviveWhenTheFileCannotBeSetAside) {
    write_text(log_path, "");
    fs::permissions(log_path, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec,
                    fs::perm_options::replace);
    // Renaming a file needs write permission on its folder, not on the file. Here only the
    // folder's owner has it, while the log itself may be written by everyone.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // The result comes back as text, because an expectation failing in the child would not count
    // in this process.
    const auto outcome = without_root([&]() -> std::string {
        log::RotatingFile file(log_path, 10, clock);
        // 8 and 7 bytes exceed the limit of 10, so the second write calls for a rotation that
        // cannot happen. It must then append to the overfull file and still report success.
        if (!file.write("wichtig\n") || !file.write("danach\n")) return "a record was lost";
        return "";
    });
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(read_text(log_path), "wichtig\ndanach\n");
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"wortfang.log"});
}

TEST_F(RotatingFileTest, OnlyTheOwnerMayReadTheLog) {
    // The mask keeps the nine read, write and execute bits and drops special ones such as setuid.
    const auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    write_text(dir / "alt.log", "");
    fs::permissions(dir / "alt.log", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read, fs::perm_options::replace);
    const auto private_mode = fs::perms::owner_read | fs::perms::owner_write;
    {
        // An existing file readable by all is narrowed on opening, before anything is written to
        // it.
        log::RotatingFile file(dir / "alt.log", 10, clock);  // left by an older version for everyone
        EXPECT_EQ(mode(dir / "alt.log"), private_mode);
    }
    log::RotatingFile file(log_path, 10, clock);
    // These 12 bytes already exceed the limit of 10 but go whole into the empty file; the next
    // write therefore sets it aside and begins a new one.
    ASSERT_TRUE(file.write("erste Zeile\n"));
    EXPECT_EQ(mode(log_path), private_mode);
    ASSERT_TRUE(file.write("zweite\n"));
    EXPECT_EQ(mode(log_path), private_mode) << "the file begun after setting one aside";
    EXPECT_EQ(mode(rotated), private_mode);
}

// Older set-aside files go, newest by their names; files of other names stay, whatever they are.
TEST_F(RotatingFileTest, KeepsTheNewestSetAsideFiles) {
    // Oldest first: three of one second, then one a day.
    std::vector<std::string> set_aside;
    // By plain text order "_10" would come before "_2", so the suffix has to be compared as a
    // number. The name without a suffix is the oldest of its second.
    for (const char* suffix : {"", "_2", "_10"}) set_aside.push_back(std::string("wortfang_2024-01-31_10-00-00") + suffix);
    for (int day = 1; day <= 9; ++day) set_aside.push_back("wortfang_2024-02-0" + std::to_string(day) + "_10-00-00");
    for (const auto& name : set_aside) write_text(dir / (name + ".log"), name);
    // Near misses of the pattern: another ending, no time stamp, a suffix that is not a number, a
    // hyphen after the stem, another stem. Those with a date are older than all of set_aside, so a
    // loose match would delete them first.
    const std::vector<std::string> others = {"wortfang_2024-01-01_10-00-00.txt", "wortfang_alt.log",
                                             "wortfang_2024-01-01_10-00-00_x.log", "wortfang-2024-01-01_10-00-00.log",
                                             "andere_2024-01-01_10-00-00.log"};
    for (const auto& name : others) write_text(dir / name, "fremd");
    // The name fits the pattern and is the oldest of all, but it belongs to a folder.
    fs::create_directory(dir / "wortfang_2024-01-01_09-00-00.log");

    // Keeps the order of set_aside, so the result can be compared with a tail of that list.
    const auto present = [&] {
        std::vector<std::string> names;
        for (const auto& name : set_aside)
            if (fs::exists(dir / (name + ".log"))) names.push_back(name);
        return names;
    };
    // Old files are already cleared away on opening, before the first write.
    log::RotatingFile file(log_path, 10, clock);
    // 12 of them: the two oldest go, and "_10" came after "_2" in its second.
    EXPECT_EQ(present(), std::vector<std::string>(set_aside.begin() + 2, set_aside.end()));

    ASSERT_TRUE(file.write("fuellt die Datei\n"));
    // This rotation adds an eleventh set-aside file, so "_10" goes too and the nine of February
    // remain beside the new one.
    ASSERT_TRUE(file.write("setzt sie beiseite\n"));
    ASSERT_TRUE(fs::exists(rotated));
    EXPECT_EQ(present(), std::vector<std::string>(set_aside.begin() + 3, set_aside.end()));
    EXPECT_EQ(read_text(rotated), "fuellt die Datei\n") << "the newest is kept";
    for (const auto& name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / "wortfang_2024-01-01_09-00-00.log"));
}

// 60 bytes from the first writer and 40 from the second make exactly 100 and stay in one file; two
// more bytes set it aside. The inner block closes the first writer before the second opens the
// same path.
TEST_F(RotatingFileTest, SizeCarriesOverToTheNextStart) {
    {
        log::RotatingFile first(log_path, 100, clock);
        ASSERT_TRUE(first.write(std::string(59, 'a') + "\n"));
    }
    log::RotatingFile second(log_path, 100, clock);
    EXPECT_EQ(second.size(), 60u);
    ASSERT_TRUE(second.write(std::string(39, 'b') + "\n"));
    EXPECT_EQ(fs::file_size(log_path), 100u);
    EXPECT_FALSE(fs::exists(rotated));

    ASSERT_TRUE(second.write("c\n"));
    EXPECT_EQ(fs::file_size(rotated), 100u);
    EXPECT_EQ(read_text(log_path), "c\n");
}

TEST(Logger, OnlyInfoAndAboveReachFileAndConsole) {
    TempDir dir;
    ConsoleCapture console;
    log::init(dir.path(), "wortfang-probe");
    log::write(log::Level::Trace, "wortfang::t", "spur-zeile");
    log::debug("wortfang::t", "debug-zeile");
    log::info("wortfang::t", "info-zeile");
    log::error("wortfang::t", "fehler-zeile");
    log::console("nur-konsole");
    // The file is read only after shutdown, when the logger is done with it.
    log::shutdown();

    const auto file = read_text(dir / "wortfang-probe.log");
    EXPECT_EQ(file.find("spur-zeile"), std::string::npos);
    EXPECT_EQ(file.find("debug-zeile"), std::string::npos);
    EXPECT_EQ(file.find("nur-konsole"), std::string::npos);
    // The search begins at the level, because init is given no clock and the stamp cannot be known
    // here.
    EXPECT_NE(file.find("[INFO][wortfang::t] info-zeile\n"), std::string::npos);
    EXPECT_NE(file.find("[ERROR][wortfang::t] fehler-zeile\n"), std::string::npos);

    const auto echoed = console.text();
    EXPECT_EQ(echoed.find("debug-zeile"), std::string::npos);
    EXPECT_NE(echoed.find("info-zeile"), std::string::npos);
    EXPECT_NE(echoed.find("nur-konsole\n"), std::string::npos);

    // After shutdown records are echoed only.
    log::info("wortfang::t", "nach-ende");
    EXPECT_EQ(read_text(dir / "wortfang-probe.log").find("nach-ende"), std::string::npos);
}

}  // namespace
}  // namespace core_test
