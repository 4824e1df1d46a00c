/*
 * Starts the command-line driver as a separate process and judges it by exit status, standard
 * output and standard error. The tests go through run_cli, which returns once the child has ended;
 * answers to a script are then split by json_lines into one JSON value per line. In invoke mode a
 * refused command ends with status 1 and a usage error with 2, while script mode reports refusals
 * inside its answer lines and still ends with 0. A test that depends on home or configuration
 * folders hands over a Session, so the environment of the test run cannot influence the result.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers.hpp"

// POSIX leaves it to the program to declare this variable; it is passed on when no session is
// given, so the child inherits the test's environment.
extern char** environ;

namespace core_test {
namespace {

using json = nlohmann::json;

struct Run {
    // Stays at -1 when the driver could not be started, a value no exit status can take.
    int status = -1;
    std::string out;
    std::string err;
};

// A session other than the test's own: the driver's whole environment and its working folder.
struct Session {
    // Entries of the form NAME=value. They replace the environment instead of adding to it, so a
    // variable not listed is unset in the child.
    std::vector<std::string> env;
    fs::path cwd;
};

// Runs the driver with the given standard input; output goes through files so neither pipe can fill up.
Run run_cli(const std::vector<std::string>& args, const std::string& input = "", const Session* session = nullptr) {
    TempDir dir;
    // Written before the start because the child opens it read-only and would fail on a missing
    // file. An empty input gives end of file at once, so the driver never waits for a terminal.
    write_text(dir / "in", input);
    posix_spawn_file_actions_t actions;
    // The actions are carried out in the child, in the order added, before the program itself
    // begins.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Takes effect before the program is executed, so a relative program path would be looked up
    // below the session's folder.
    if (session) posix_spawn_file_actions_addchdir_np(&actions, session->cwd.c_str());
    // envp receives pointers into these strings, so the vector must stay alive and unchanged until
    // posix_spawn has returned.
    std::vector<std::string> env_texts = session ? session->env : std::vector<std::string>{};
    std::vector<char*> envp;
    for (auto& entry : env_texts) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The list is filled completely before any pointer is taken, since a growing vector moves its
    // strings and would leave argv pointing at freed memory.
    std::vector<std::string> all{WORTFANG_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    // posix_spawn finds the end of the list by this null pointer, as it does for envp.
    argv.push_back(nullptr);

    Run run;
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), session ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number directly. Without a child there is nothing to wait for,
    // and pid must not be used.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    int wait_status = 0;
    // Only after the child has ended are both output files complete, so reading them must come
    // after this call.
    waitpid(pid, &wait_status, 0);
    // A death by signal is reported as a shell does: signal 11 becomes 128 + 11 = 139, which
    // cannot be confused with the statuses 0, 1 and 2 the tests expect.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.out = read_text(dir / "out");
    run.err = read_text(dir / "err");
    return run;
}

std::vector<json> json_lines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // With exceptions switched off a bad line yields a discarded value. It is reported and
        // still added, so the lines after it keep their index.
        auto value = json::parse(line, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << "not JSON: " << line;
        lines.push_back(value);
    }
    return lines;
}

TEST(Cli, InvokeReportsRejectionOnStderrWithStatusOne) {
    // The empty object lacks the required outputDir. The message has to name both command and
    // argument, and standard output stays empty so that a reader of results sees none.
    auto run = run_cli({"invoke", "start_recording", "{}"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("start_recording"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("'outputDir'"), std::string::npos) << run.err;
}

TEST(Cli, InvokeUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Broken JSON is quoted back, while a missing command name and an unknown mode both bring up
    // the usage text.
    const Case cases[] = {
        {{"invoke", "start_recording", "{kaputt"}, "{kaputt"},
        {{"invoke"}, "wortfang-cli invoke"},
        {{"ausfuehren", "stop_recording"}, "wortfang-cli invoke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto run = run_cli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(Cli, ScriptAnswersOneLinePerCommandInOrder) {
    // Six lines go in and four answers come out: the sleep and the blank line produce none, while
    // the line that is not JSON is answered in its place.
    const std::string script =
        R"({"command": "crop_and_finish", "args": {"x": -1, "y": 0, "w": 1, "h": 1}})" "\n"
        R"({"sleep": 5})" "\n"
        "   \n"
        "kein json\n"
        R"({"command": "gibt_es_nicht"})" "\n"
        R"({"command": "start_recording", "args": {"outputDir": "/tmp", "schutz": {"hoechstdauerS": -5}}})" "\n";
    auto run = run_cli({"script"}, script);
    // All four answers are refusals, yet the script as a whole counts as carried out.
    EXPECT_EQ(run.status, 0) << run.err;

    auto lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;

    EXPECT_EQ(lines[0]["command"], "crop_and_finish");
    EXPECT_EQ(lines[0]["ok"], false);
    EXPECT_NE(lines[0]["error"].get<std::string>().find("'x'"), std::string::npos) << lines[0];

    // Compares the whole object, so an unreadable line must be answered without a "command" key.
    EXPECT_EQ(lines[1], (json{{"ok", false}, {"error", "Ungueltige Zeile: kein json"}}));

    EXPECT_EQ(lines[2]["command"], "gibt_es_nicht");
    EXPECT_EQ(lines[2]["ok"], false);
    EXPECT_NE(lines[2]["error"].get<std::string>().find("gibt_es_nicht"), std::string::npos) << lines[2];

    EXPECT_EQ(lines[3]["command"], "start_recording");
    EXPECT_EQ(lines[3]["ok"], false);
    EXPECT_NE(lines[3]["error"].get<std::string>().find("schutz.hoechstdauerS"), std::string::npos) << lines[3];
}

// The driver keeps its data beside itself when it may write there, like the program.
TEST(Cli, DataFolderIsTheDriversOwnWhenWritable) {
    // No argument text is given; a command without required arguments must run all the same.
    auto run = run_cli({"invoke", "datenordner_pfad"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), std::filesystem::path(WORTFANG_CLI_PATH).parent_path().string());
    // The file used to try out writing must not be left behind next to the program.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(WORTFANG_CLI_PATH).parent_path() / ".schreibprobe"));
}

// Without a documents folder configured (no user-dirs.dirs, as on many minimal desktops) the
// recordings go below the home folder, never below the folder the program was started from.
TEST(Cli, DefaultRecordingsFolderLiesBelowHomeWithoutConfiguredDocuments) {
    // A null user_dirs means that no configuration file is written; below_home is relative to the
    // case's own home folder.
    struct Case {
        const char* name;
        const char* user_dirs;  // user-dirs.dirs, or none
        bool documents;         // ~/Documents exists
        const char* below_home;
    } cases[] = {
        {"no configuration, ~/Documents exists", nullptr, true, "Documents/Murmelwerk/Recordings"},
        {"no configuration, no ~/Documents", nullptr, false, "Murmelwerk/Recordings"},
        {"configured folder", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", true, "Dokumente/Murmelwerk/Recordings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The three folders are siblings, so a path wrongly built from the start folder can never
        // equal one below home.
        const auto home = dir / "home", config = dir / "config", start = dir / "start";
        for (const auto& folder : {home, config, start}) fs::create_directory(folder);
        if (c.documents) fs::create_directory(home / "Documents");
        // In the configured case ~/Documents exists and ~/Dokumente does not, so the configuration
        // must win over a folder that is already there.
        if (c.user_dirs) write_text(config / "user-dirs.dirs", c.user_dirs);
        // XDG_CONFIG_DIRS names a folder that is never created, which keeps the machine's
        // system-wide defaults out of the result.
        const Session session{{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + config.string(),
                               "XDG_CONFIG_DIRS=" + (dir / "keine").string(), "LANG=C.UTF-8"},
                              start};
        auto run = run_cli({"invoke", "get_default_recordings_dir"}, "", &session);
        EXPECT_EQ(run.status, 0) << run.err;
        // Output that is not JSON becomes a discarded value and fails the comparison, with the raw
        // text shown, instead of throwing.
        EXPECT_EQ(json::parse(run.out, nullptr, false), (home / c.below_home).string()) << run.out;
    }
}

// Transfer files lie wherever the user chose; the text goes out and comes back as it is, broken
// JSON included (the page names that fault), but not nested deeper than outside JSON may be.
TEST(Cli, ExportAndImportTextAsItIs) {
    TempDir dir;
    const auto datei = (dir / "wortfang-einstellungen.json").string();
    const std::string inhalt = "{\n  \"art\": \"wortfang-einstellungen\",\n  \"sprache\": \"Grüße\"\n}";
    const json schreiben = {{"command", "export_schreiben"}, {"args", {{"pfad", datei}, {"inhalt", inhalt}}}};
    const json lesen = {{"command", "import_lesen"}, {"args", {{"pfad", datei}}}};
    const json fehlt = {{"command", "import_lesen"}, {"args", {{"pfad", (dir / "fehlt.json").string()}}}};
    const json ordner = {{"command", "import_lesen"}, {"args", {{"pfad", dir.path().string()}}}};
    // The folder "fehlt" is never created, and the export must report that rather than create it.
    const json kein_ziel = {{"command", "export_schreiben"},
                            {"args", {{"pfad", (dir / "fehlt" / "x.json").string()}, {"inhalt", "{}"}}}};
    write_text(dir / "kaputt.json", "{\"art\": ");
    // 50,000 open brackets go far beyond the 64 levels allowed. The text is otherwise valid JSON,
    // so only its depth can be the reason for the refusal.
    write_text(dir / "tief.json", R"({"art":)" + std::string(50000, '[') + std::string(50000, ']') + "}");
    const json kaputt = {{"command", "import_lesen"}, {"args", {{"pfad", (dir / "kaputt.json").string()}}}};
    const json tief = {{"command", "import_lesen"}, {"args", {{"pfad", (dir / "tief.json").string()}}}};
    // dump() writes the line breaks inside inhalt as escapes, so each command stays on one script
    // line. The export comes first because the import after it reads the same file.
    auto run = run_cli({"script"}, schreiben.dump() + "\n" + lesen.dump() + "\n" + fehlt.dump() + "\n" + ordner.dump() +
                                       "\n" + kein_ziel.dump() + "\n" + kaputt.dump() + "\n" + tief.dump() + "\n");
    auto lines = json_lines(run.out);
    // The output is cut to 2000 characters because an import that wrongly succeeded would print
    // 100,000 brackets.
    ASSERT_EQ(lines.size(), 7u) << run.out.substr(0, 2000) << run.err;
    EXPECT_EQ(lines[0]["ok"], true);
    EXPECT_EQ(read_text(datei), inhalt);
    EXPECT_EQ(lines[1]["result"], inhalt);
    EXPECT_EQ(lines[2]["error"], (dir / "fehlt.json").string() + " nicht lesbar: No such file or directory");
    EXPECT_EQ(lines[3]["error"], dir.path().string() + " nicht lesbar: Is a directory");
    EXPECT_EQ(lines[4]["error"], (dir / "fehlt" / "x.json").string() + " nicht schreibbar: No such file or directory");
    EXPECT_EQ(lines[5]["result"], "{\"art\": ");
    EXPECT_EQ(lines[6]["error"], (dir / "tief.json").string() + " nicht lesbar: JSON tiefer als 64 Ebenen verschachtelt");
}

// The storage commands as the views reach them: arguments checked, results in their JSON form.
TEST(Cli, StorageCommandsAnswerThroughTheDispatcher) {
    TempDir dir;
    write_text(dir / "recording_20200101_000000.wav", "RIFF");
    // The name's date and the modification time both lie more than 30 days back, so the recording
    // is too old by either measure.
    std::filesystem::last_write_time(dir / "recording_20200101_000000.wav",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const std::string aufraeumen = json{{"command", "aufnahmen_aufraeumen"},
                                        {"args", {{"verzeichnis", dir.path().string()}, {"tage", 30}, {"letzteBehalten", nullptr}}}}
                                       .dump();
    // The first command passes the argument check, since any string will do, and is refused by its
    // handler; the last one has the wrong range and never gets that far.
    auto run = run_cli({"script"}, R"({"command":"sicherung_wiederherstellen","args":{"endung":"einstellungen"}})"
                                   "\n" + aufraeumen + "\n" +
                                       R"({"command":"aufnahmen_aufraeumen","args":{"verzeichnis":"x","tage":-1}})" "\n");
    auto lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out << run.err;
    EXPECT_EQ(lines[0]["error"], "Unbekannte Sicherung: einstellungen");
    // Matches the single recording in the folder, which the next check finds deleted.
    EXPECT_EQ(lines[1]["result"], 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "recording_20200101_000000.wav"));
    EXPECT_EQ(lines[2]["ok"], false) << "a negative number of days is refused before the handler";
}

}  // namespace
}  // namespace core_test
