// Voice actions: the rule each kind of payload must pass, the permission flag with the
// administrator's lock, and what really starts. Starts run the command-line driver as a child
// with an environment of its own (private PATH and XDG folders, read by GIO once per process,
// so no program of this machine is ever started); programs and handlers are copies of the
// recording helper.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "diktat/sprachbefehle.hpp"
#include "helpers.hpp"

namespace core_test {
namespace {

using json = nlohmann::json;
using sprachbefehle::Art;
using namespace std::chrono_literals;

// A place only the administrator can change has to be made by root.
constexpr const char* kOhneRoot = "needs root: only root can make a place that only the administrator can change";

const std::string kGesperrt =
    "Sprachbefehle duerfen auf diesem Rechner keine Programme starten. Einzuschalten in den Einstellungen unter "
    "Datenschutz.";

TEST(Sprachaktion, EachPayloadAgainstTheRuleOfItsType) {
    const std::string kSchema = "Invalid URL scheme — only http/https and Windows URIs allowed: ";
    struct Case {
        const char* typ;
        std::string payload;
        bool shell_erlaubt;
        std::optional<Art> art;  // none: refused with `fehler`
        std::string fehler;
    } cases[] = {
        {"Open_url", "https://example.org", true, {}, "Unknown action type: Open_url"},
        {"", "x", true, {}, "Unknown action type: "},
        {"http", "http://x", true, {}, "Unknown action type: http"},

        {"open_url", "https://example.org/?q=a&b=c|d", false, Art::Adresse, ""},
        {"open_url", "http://example.org", false, Art::Adresse, ""},
        {"open_url", "ms-settings:display", false, Art::Adresse, ""},
        {"open_url", "microsoft.windows.camera:", false, Art::Adresse, ""},
        {"open_url", "mswindowsmusic:", false, Art::Adresse, ""},
        {"open_url", "HTTPS://example.org", false, {}, kSchema + "HTTPS://example.org"},
        {"open_url", "Ms-settings:display", false, {}, kSchema + "Ms-settings:display"},
        {"open_url", "ms-settings", false, {}, kSchema + "ms-settings"},
        {"open_url", " https://example.org", false, {}, kSchema + " https://example.org"},
        {"open_url", "file:///etc/passwd", false, {}, kSchema + "file:///etc/passwd"},
        {"open_url", "javascript:alert(1)", false, {}, kSchema + "javascript:alert(1)"},
        {"open_url", "", false, {}, kSchema},

        {"open_app", "devmgmt.msc", false, Art::Programm, ""},
        {"open_app", "git-bash", false, Art::Programm, ""},
        {"open_app", "snake_case2", false, Art::Programm, ""},
        {"open_app", "", false, Art::Programm, ""},
        {"open_app", "Größe", false, Art::Programm, ""},
        {"open_app", "Ⅻ", false, Art::Programm, ""},         // a letter number
        {"open_app", "x²", false, Art::Programm, ""},         // another number
        {"open_app", "١٢٣", false, Art::Programm, ""},        // digits of another script
        {"open_app", "कु", false, Art::Programm, ""},         // a vowel sign, a combining mark
        {"open_app", "notepad++", false, {}, "Unsafe app name rejected: notepad++"},
        {"open_app", "de zwei", false, {}, "Unsafe app name rejected: de zwei"},
        {"open_app", "calc;id", false, {}, "Unsafe app name rejected: calc;id"},
        {"open_app", "../bin/sh", false, {}, "Unsafe app name rejected: ../bin/sh"},
        {"open_app", "a\u20DD", false, {}, "Unsafe app name rejected: a\u20DD"},  // an enclosing mark
        {"open_app", "calc\n", false, {}, "Unsafe app name rejected: calc\n"},
        {"open_app", std::string("calc\0x", 6), false, {}, "Unsafe app name rejected: " + std::string("calc\0x", 6)},
        {"open_app", "caf\xE9", false, {}, "Unsafe app name rejected: caf\xE9"},  // Latin-1, not UTF-8

        {"shell", "start notepad.exe", false, {}, kGesperrt},
        {"shell", "a && b", false, {}, kGesperrt},
        {"shell", "start notepad.exe", true, Art::Befehlszeile, ""},
        {"shell", "touch 'a b' /tmp/x-y_z.txt", true, Art::Befehlszeile, ""},
        {"shell", "a && b", true, {}, "Forbidden characters in shell command: a && b"},
        {"shell", "echo $HOME", true, {}, "Forbidden characters in shell command: echo $HOME"},
        {"shell", "a;b", true, {}, "Forbidden characters in shell command: a;b"},
        {"shell", "a <b", true, {}, "Forbidden characters in shell command: a <b"},
        {"shell", "a >b", true, {}, "Forbidden characters in shell command: a >b"},
        {"shell", "echo `id`", true, {}, "Forbidden characters in shell command: echo `id`"},
        {"shell", "a | b", true, {}, "Forbidden characters in shell command: a | b"},
        {"shell", "true\nid", true, {}, "Forbidden characters in shell command: true\nid"},
        {"shell", "true\rid", true, {}, "Forbidden characters in shell command: true\rid"},
        {"shell", std::string("true\0id", 7), true, {}, "Forbidden characters in shell command: " + std::string("true\0id", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " / " + c.payload + (c.shell_erlaubt ? " / erlaubt" : ""));
        auto art = sprachbefehle::pruefen(c.typ, c.payload, c.shell_erlaubt);
        if (c.art) {
            ASSERT_TRUE(art) << art.error();
            EXPECT_EQ(*art, *c.art);
        } else {
            ASSERT_FALSE(art);
            EXPECT_EQ(art.error(), c.fehler);
        }
    }
    EXPECT_EQ(kGesperrt.size(), 119u);
}

TEST(Sprachaktion, PolicyHoldsShellCommandsOffUnlessItLeavesThemToTheUser) {
    if (geteuid() != 0) GTEST_SKIP() << kOhneRoot;
    TempDir dir;
    const auto daten = dir / "daten" / "richtlinie.json";
    const auto system = dir / "etc" / "richtlinie.json";
    fs::create_directories(daten.parent_path());
    fs::create_directories(system.parent_path());
    const std::vector<einstellungen::Richtlinienort> orte{{daten}, {system}};
    struct Case {
        const char* what;
        std::optional<std::string> text;  // none: no policy file in the first place
        bool sperrt;
    } cases[] = {
        {"no policy", std::nullopt, false},
        {"fixed off", R"({"shellBefehleErlauben": false, "aufbewahrungTage": 7})", true},
        {"fixed off, with byte-order mark", "\xEF\xBB\xBF{\"shellBefehleErlauben\": false}", true},
        {"fixed on", R"({"shellBefehleErlauben": true})", false},
        {"null leaves it to the user", R"({"shellBefehleErlauben": null})", false},
        {"other keys only", R"({"telemetrie": false})", false},
        {"a value that reads as the default", R"({"shellBefehleErlauben": "ja"})", true},
        {"unreadable", "{\"shellBefehleErlauben\": \"\xFF\"}", true},
        {"not JSON", "{\"shellBefehleErlauben\": tru", true},
        {"not an object", "[true]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(daten);
        if (c.text) write_text(daten, *c.text);
        EXPECT_EQ(sprachbefehle::richtlinie_sperrt(orte).has_value(), c.sperrt);
    }
    // The first policy found counts, as for the views: one further down does not add a lock.
    write_text(daten, R"({"shellBefehleErlauben": true})");
    write_text(system, R"({"shellBefehleErlauben": false})");
    EXPECT_FALSE(sprachbefehle::richtlinie_sperrt(orte));
}

TEST(Sprachaktion, FlagLogsOnlyChangesAndALockedRequestSaysWhy) {
    if (geteuid() != 0) GTEST_SKIP() << kOhneRoot;
    TempDir dir;
    const std::vector<einstellungen::Richtlinienort> frei{{dir / "keine.json"}};
    const std::vector<einstellungen::Richtlinienort> gesperrt{{dir / "richtlinie.json"}};
    write_text(gesperrt.front().datei, R"({"shellBefehleErlauben": false})");
    const std::string erlaubt_zeile = "[INFO][wortfang::voice_commands] [VOICE-CMD] Programmstart per Sprachbefehl erlaubt";
    const std::string gesperrt_zeile =
        "[INFO][wortfang::voice_commands] [VOICE-CMD] Programmstart per Sprachbefehl gesperrt";
    auto vorkommen = [](const std::string& text, const std::string& teil) {
        int n = 0;
        for (auto pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + 1)) ++n;
        return n;
    };

    std::atomic<bool> flagge{false};
    ConsoleCapture console;
    sprachbefehle::freigabe_setzen(flagge, false, frei);
    EXPECT_EQ(console.text(), "") << "off stays off: no line";
    sprachbefehle::freigabe_setzen(flagge, true, frei);
    EXPECT_TRUE(sprachbefehle::freigabe_setzen(flagge, true, frei)) << "the state that holds";
    EXPECT_TRUE(flagge.load());
    EXPECT_EQ(vorkommen(console.text(), erlaubt_zeile), 1) << console.text();

    // A view that still sends true once the administrator fixed the setting: the flag goes off.
    EXPECT_FALSE(sprachbefehle::freigabe_setzen(flagge, true, gesperrt));
    EXPECT_FALSE(flagge.load());
    EXPECT_EQ(vorkommen(console.text(), gesperrt_zeile), 1) << console.text();
    EXPECT_EQ(vorkommen(console.text(), "[WARN][wortfang::voice_commands] [VOICE-CMD] Programmstart per Sprachbefehl "
                                        "bleibt gesperrt: von der Richtlinie festgesetzt"),
              1)
        << console.text();
    sprachbefehle::freigabe_setzen(flagge, true, gesperrt);
    sprachbefehle::freigabe_setzen(flagge, false, gesperrt);
    EXPECT_FALSE(flagge.load());
    EXPECT_EQ(vorkommen(console.text(), gesperrt_zeile), 1) << "no change, no further line\n" << console.text();
}

// The driver, running until the test is done with it: commands go in one line at a time and
// each answer is awaited, so the test can look at the started programs while the core lives.
class Kern {
public:
    // `geerbt`: a descriptor the driver inherits as 9 without close-on-exec, as a leaked one would be.
    // `vorweg`: a program and its arguments that start the driver, such as one that drops root.
    Kern(const fs::path& programm, const std::vector<std::string>& umgebung, const fs::path& arbeitsordner,
         int geerbt = -1, std::vector<std::string> vorweg = {})
        : ausgabe_(ordner_ / "out"), fehler_(ordner_ / "err") {
        int rohr[2];
        if (pipe2(rohr, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, rohr[0], 0);
        posix_spawn_file_actions_addopen(&aktionen, 1, ausgabe_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&aktionen, 2, fehler_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (geerbt >= 0) posix_spawn_file_actions_adddup2(&aktionen, geerbt, 9);
        posix_spawn_file_actions_addchdir_np(&aktionen, arbeitsordner.c_str());
        auto argv_texte = std::move(vorweg);
        argv_texte.insert(argv_texte.end(), {programm.string(), "script"});
        std::vector<char*> argv, envp;
        for (auto& teil : argv_texte) argv.push_back(teil.data());
        argv.push_back(nullptr);
        auto env = umgebung;
        for (auto& eintrag : env) envp.push_back(eintrag.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &aktionen, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&aktionen);
        close(rohr[0]);
        eingabe_ = rohr[1];
    }
    ~Kern() { beenden(); }
    Kern(const Kern&) = delete;
    Kern& operator=(const Kern&) = delete;

    pid_t pid() const { return pid_; }

    // The answer line of one command: {"ok": …, "result"/"error": …}.
    json befehl(const std::string& name, json args) {
        const std::string zeile = json{{"command", name}, {"args", std::move(args)}}.dump() + "\n";
        if (write(eingabe_, zeile.data(), zeile.size()) != static_cast<ssize_t>(zeile.size())) return {};
        const auto frist = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < frist) {
            std::istringstream zeilen(read_text(ausgabe_));
            std::size_t n = 0;
            for (std::string l; std::getline(zeilen, l);) {
                if (n++ < gelesen_) continue;
                auto wert = json::parse(l, nullptr, false);
                if (!wert.is_object() || !wert.contains("command")) continue;  // events
                gelesen_ = n;
                return wert;
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "no answer to " << name;
        return {};
    }

    // Lets the driver's main loop run for a while, as the program's own loop always does.
    void schlafen(int millisekunden) {
        const std::string zeile = json{{"sleep", millisekunden}}.dump() + "\n";
        (void)!write(eingabe_, zeile.data(), zeile.size());
    }

    // What the driver wrote to its standard output so far: its answers.
    std::string ausgabe() const { return read_text(ausgabe_); }

    // Ends the driver and hands back its log (standard error).
    std::string beenden() {
        if (eingabe_ >= 0) {
            close(eingabe_);
            eingabe_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return read_text(fehler_);
    }

private:
    TempDir ordner_;
    fs::path ausgabe_, fehler_;
    pid_t pid_ = -1;
    int eingabe_ = -1;
    std::size_t gelesen_ = 0;
};

// What a copy of the recording helper wrote: its arguments and its descriptors.
struct Aufzeichnung {
    std::vector<std::string> argumente;
    std::set<int> deskriptoren;
    std::map<int, std::string> ziele;  // where standard input, output and error lead
};

// The records of the program called `name`, once `anzahl` of them exist (or the deadline passed).
std::vector<Aufzeichnung> aufzeichnungen(const fs::path& ordner, const std::string& name, std::size_t anzahl = 1) {
    std::vector<Aufzeichnung> ergebnis;
    const auto frist = std::chrono::steady_clock::now() + 20s;
    do {
        ergebnis.clear();
        for (const auto& eintrag : fs::directory_iterator(ordner)) {
            const auto datei = eintrag.path().filename().string();
            const auto pid = datei.substr(std::min(datei.size(), name.size() + 1));
            if (datei.rfind(name + "-", 0) != 0 || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            Aufzeichnung a;
            std::istringstream zeilen(read_text(eintrag.path()));
            for (std::string l; std::getline(zeilen, l);) {
                if (l.rfind("arg ", 0) == 0) a.argumente.push_back(l.substr(4));
                if (l.rfind("fd ", 0) == 0) a.deskriptoren.insert(std::stoi(l.substr(3)));
                if (l.rfind("ziel ", 0) == 0) a.ziele[std::stoi(l.substr(5))] = l.substr(7);
            }
            ergebnis.push_back(a);
        }
        if (ergebnis.size() >= anzahl) break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < frist);
    return ergebnis;
}

// Children of `eltern` that ended and were never collected.
std::vector<int> zombies_von(pid_t eltern) {
    std::vector<int> ergebnis;
    for (const auto& eintrag : fs::directory_iterator("/proc")) {
        const auto name = eintrag.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = read_text(eintrag.path() / "stat");
        const auto klammer = stat.rfind(')');
        if (klammer == std::string::npos) continue;
        std::istringstream rest(stat.substr(klammer + 1));
        char zustand = 0;
        int ppid = 0;
        rest >> zustand >> ppid;
        if (zustand == 'Z' && ppid == eltern) ergebnis.push_back(std::stoi(name));
    }
    return ergebnis;
}

// A private desktop: programs in `bin`, desktop entries and mime defaults in private XDG
// folders (the user's in `daten`, the system's in `system`), records in `aufzeichnung`.
struct Schreibtisch {
    TempDir dir;
    fs::path bin = dir / "bin", aufzeichnung = dir / "aufzeichnung", arbeit = dir / "arbeit";
    fs::path daten = dir / "daten", system = dir / "system", konfiguration = dir / "konfiguration", leer = dir / "leer";

    Schreibtisch() {
        for (const auto& ordner :
             {bin, aufzeichnung, arbeit, daten / "applications", system / "applications", konfiguration, leer})
            fs::create_directories(ordner);
    }

    // A copy of the recording helper under this name in `bin`.
    fs::path programm(const std::string& name) {
        const auto ziel = bin / name;
        fs::copy_file(AUFZEICHNER_PATH, ziel, fs::copy_options::overwrite_existing);
        return ziel;
    }

    // `weiteres`: further lines, e.g. "NoDisplay=true\n".
    void eintrag(const std::string& id, const std::string& exec, const std::string& mime = "",
                 const std::string& weiteres = "", const fs::path& ordner = {}) {
        write_text((ordner.empty() ? daten : ordner) / "applications" / id,
                   "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n" +
                       (mime.empty() ? "" : "MimeType=" + mime + "\n") + weiteres);
    }

    std::vector<std::string> umgebung(const std::string& path) const {
        return {"PATH=" + path,
                "HOME=" + dir.path().string(),
                "LANG=C.UTF-8",
                "XDG_DATA_HOME=" + daten.string(),
                "XDG_DATA_DIRS=" + system.string(),
                "XDG_CONFIG_HOME=" + konfiguration.string(),
                "XDG_CONFIG_DIRS=" + leer.string(),
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (leer / "kein-bus").string(),
                "AUFZEICHNUNG=" + aufzeichnung.string()};
    }
};

// True once the file exists; false when it did not appear within a generous deadline.
bool erscheint(const fs::path& datei) {
    const auto frist = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(datei)) {
        if (std::chrono::steady_clock::now() > frist) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

json aktion(Kern& kern, const std::string& typ, const std::string& payload) {
    return kern.befehl("execute_voice_action", {{"actionType", typ}, {"payload", payload}});
}

TEST(SprachaktionStart, AddressReachesItsHandlerAsOneArgumentAndAMissingHandlerFails) {
    Schreibtisch tisch;
    const auto handler = tisch.programm("adresshandler");
    tisch.eintrag("adresshandler.desktop", handler.string() + " %u", "x-scheme-handler/https;x-scheme-handler/ms-settings;");
    write_text(tisch.konfiguration / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=adresshandler.desktop\n"
               "x-scheme-handler/ms-settings=adresshandler.desktop\n");
    const int sockel = socket(AF_UNIX, SOCK_STREAM, 0);  // leaked into the core, like the instance socket could be
    ASSERT_GE(sockel, 0);
    Kern kern(WORTFANG_CLI_PATH, tisch.umgebung(tisch.bin.string()), tisch.arbeit, sockel);
    close(sockel);

    const std::string adresse = "https://example.org/suche?q=a&x=1|2;3$HOME`id`";
    EXPECT_EQ(aktion(kern, "open_url", adresse), (json{{"command", "execute_voice_action"}, {"ok", true}, {"result", nullptr}}));
    auto web = aufzeichnungen(tisch.aufzeichnung, "adresshandler");
    ASSERT_EQ(web.size(), 1u);
    ASSERT_EQ(web[0].argumente.size(), 1u);
    EXPECT_EQ(web[0].argumente[0], adresse);
    EXPECT_EQ(web[0].deskriptoren, (std::set<int>{0, 1, 2}));

    EXPECT_EQ(aktion(kern, "open_url", "ms-settings:display")["ok"], true);
    auto beide = aufzeichnungen(tisch.aufzeichnung, "adresshandler", 2);
    ASSERT_EQ(beide.size(), 2u);
    std::set<std::string> erhalten;
    for (const auto& a : beide) erhalten.insert(a.argumente.begin(), a.argumente.end());
    EXPECT_TRUE(erhalten.count("ms-settings:display"));

    // A Windows scheme nobody handles here: an error, never a success.
    auto ohne = aktion(kern, "open_url", "bingmaps:?q=Berlin");
    EXPECT_EQ(ohne["ok"], false);
    EXPECT_EQ(ohne["error"].get<std::string>().rfind("Failed to open URL: ", 0), 0u) << ohne;
    EXPECT_GT(ohne["error"].get<std::string>().size(), std::string("Failed to open URL: ").size());

    const auto log = kern.beenden();
    EXPECT_NE(log.find("[VOICE-CMD] execute_voice_action type=open_url payload=" + adresse + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[VOICE-CMD] Opening URL: " + adresse + "\n"), std::string::npos) << log;
}

TEST(SprachaktionStart, ApplicationsStartFromTheMenuOrTheAliasTableDetachedFromUs) {
    Schreibtisch tisch;
    // Entry before program of the same name: the entry's own command line wins.
    tisch.eintrag("werkzeug.desktop", tisch.programm("werkzeug-aus-eintrag").string() + " --aus-eintrag");
    tisch.programm("werkzeug");
    // An entry of the system's folders, found by its name in lower case.
    tisch.eintrag("kleinschrift.desktop", tisch.programm("kleinschrift").string(), "", "", tisch.system);
    // An entry found by the name of its program.
    tisch.eintrag("org.beispiel.Rechner.desktop", tisch.programm("rechenwerk").string() + " --neu", "", "", tisch.system);
    // A name in PATH that is a link to an entry's program (firefox to firefox-esr).
    tisch.eintrag("wagen-esr.desktop", tisch.programm("wagen-esr").string() + " --esr", "", "", tisch.system);
    std::filesystem::create_symlink("wagen-esr", tisch.bin / "wagen");
    // An alias tries its candidates in order: kcalc comes before xcalc.
    tisch.programm("kcalc");
    tisch.programm("xcalc");
    // In PATH, but not in the menu.
    tisch.programm("env");
    tisch.eintrag("versteckt.desktop", tisch.programm("versteckt").string(), "", "NoDisplay=true\n");

    // A socket such as the single-instance lock, leaked into the core without close-on-exec.
    const int sockel = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sockel, 0);
    Kern kern(WORTFANG_CLI_PATH, tisch.umgebung(tisch.bin.string()), tisch.arbeit, sockel);
    close(sockel);

    for (const char* name : {"werkzeug", "calc", "KleinSchrift", "rechenwerk", "wagen"})
        EXPECT_EQ(aktion(kern, "open_app", name)["ok"], true) << name;
    kern.schlafen(300);
    struct Erwartet {
        const char* programm;
        std::vector<std::string> argumente;
    } erwartet[] = {
        {"werkzeug-aus-eintrag", {"--aus-eintrag"}},
        {"kcalc", {}},
        {"kleinschrift", {}},
        {"rechenwerk", {"--neu"}},
        {"wagen-esr", {"--esr"}},
    };
    const std::map<int, std::string> ins_leere{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
    for (const auto& e : erwartet) {
        SCOPED_TRACE(e.programm);
        auto records = aufzeichnungen(tisch.aufzeichnung, e.programm);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].argumente, e.argumente);
        EXPECT_EQ(records[0].deskriptoren, (std::set<int>{0, 1, 2})) << "the started program holds a descriptor of ours";
        EXPECT_EQ(records[0].ziele, ins_leere) << "the started program shares our input or output";
    }

    const std::string kein_menue =
        "keine Anwendung aus dem Anwendungsmenü (per Sprachbefehl starten nur Anwendungen mit Menüeintrag und die "
        "bekannten Windows-Namen)";
    for (const char* name : {"env", "versteckt", "devmgmt.msc"})
        EXPECT_EQ(aktion(kern, "open_app", name)["error"], std::string("Failed to open app '") + name + "': " + kein_menue);
    auto unsicher = aktion(kern, "open_app", "notepad++");
    EXPECT_EQ(unsicher["error"], "Unsafe app name rejected: notepad++");

    kern.schlafen(300);
    kern.befehl("log_voice_cmd", {{"message", "fertig"}});
    for (const char* nie : {"werkzeug", "xcalc", "env", "versteckt"})
        EXPECT_TRUE(aufzeichnungen(tisch.aufzeichnung, nie, 0).empty()) << nie << " should not have started";
    EXPECT_EQ(zombies_von(kern.pid()), std::vector<int>{});
    const auto antworten = kern.ausgabe();
    const auto log = kern.beenden();
    EXPECT_EQ(antworten.find("aufzeichner schreibt"), std::string::npos) << antworten;
    EXPECT_EQ(log.find("aufzeichner schreibt"), std::string::npos) << log;
    EXPECT_NE(log.find("[VOICE-CMD] Opening app: KleinSchrift\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[VOICE-CMD] fertig\n"), std::string::npos) << log;
}

TEST(SprachaktionStart, ShellCommandRunsOnlyWhileAllowed) {
    Schreibtisch tisch;
    Kern kern(WORTFANG_CLI_PATH, tisch.umgebung("/usr/bin:/bin"), tisch.arbeit);

    auto vorher = aktion(kern, "shell", "touch vorher");
    EXPECT_EQ(vorher["error"], kGesperrt);
    EXPECT_EQ(kern.befehl("set_shell_befehle_erlaubt", {{"erlaubt", true}})["result"], true);
    EXPECT_EQ(aktion(kern, "shell", "touch marker")["ok"], true);
    EXPECT_EQ(aktion(kern, "shell", "touch zeile\ntouch umbruch")["error"],
              "Forbidden characters in shell command: touch zeile\ntouch umbruch");
    EXPECT_EQ(kern.befehl("set_shell_befehle_erlaubt", {{"erlaubt", false}})["result"], false);
    EXPECT_EQ(aktion(kern, "shell", "touch nachher")["error"], kGesperrt);

    EXPECT_TRUE(erscheint(tisch.arbeit / "marker"));
    kern.schlafen(300);
    kern.befehl("log_voice_cmd", {{"message", "fertig"}});
    EXPECT_EQ(zombies_von(kern.pid()), std::vector<int>{});
    const auto log = kern.beenden();
    for (const char* nie : {"vorher", "zeile", "umbruch", "nachher"}) EXPECT_FALSE(fs::exists(tisch.arbeit / nie)) << nie;
    EXPECT_NE(log.find("[VOICE-CMD] Executing shell command: touch marker\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN][wortfang::voice_commands] [VOICE-CMD] abgelehnt: " + kGesperrt), std::string::npos) << log;
}

// The administrator's policy lies in the protected folder of an installation; the user, whose
// data folder is then the per-user one, puts an empty policy there. The driver runs as an
// ordinary user: the user's file is passed over, and the lock holds. A policy installed while the
// core runs counts from the next shell action, without any view asking again.
TEST(SprachaktionStart, AdministratorsPolicyHoldsAgainstTheUsersOwnAndCountsWhileRunning) {
    if (geteuid() != 0) GTEST_SKIP() << kOhneRoot;
    Schreibtisch tisch;
    const auto installation = tisch.dir / "installation";
    fs::create_directories(installation);
    const auto programm = installation / "wortfang-cli";
    std::error_code ec;
    fs::create_hard_link(WORTFANG_CLI_PATH, programm, ec);
    if (ec) fs::copy_file(WORTFANG_CLI_PATH, programm);
    const auto richtlinie = installation / "richtlinie.json";
    write_text(richtlinie, R"({"shellBefehleErlauben": false})");
    // Root's folders stay root's; the user may enter them and owns only what is theirs.
    fs::permissions(tisch.dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const auto eigene = tisch.daten / "wortfang-desktop" / "richtlinie.json";
    fs::create_directories(eigene.parent_path());
    write_text(eigene, "{}");
    for (const auto& pfad : {tisch.daten, eigene.parent_path(), eigene, tisch.arbeit, tisch.konfiguration})
        if (chown(pfad.c_str(), 65534, 65534) != 0) FAIL() << pfad;

    Kern kern(programm, tisch.umgebung("/usr/bin:/bin"), tisch.arbeit, -1,
              {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_EQ(kern.befehl("datenordner_pfad", json::object())["result"], eigene.parent_path().string());
    EXPECT_EQ(kern.befehl("set_shell_befehle_erlaubt", {{"erlaubt", true}})["result"], false);
    EXPECT_EQ(aktion(kern, "shell", "touch marker")["error"], kGesperrt);

    fs::remove(richtlinie);
    EXPECT_EQ(kern.befehl("set_shell_befehle_erlaubt", {{"erlaubt", true}})["result"], true);
    EXPECT_EQ(aktion(kern, "shell", "touch frei")["ok"], true);
    EXPECT_TRUE(erscheint(tisch.arbeit / "frei"));
    write_text(richtlinie, R"({"shellBefehleErlauben": false})");
    EXPECT_EQ(aktion(kern, "shell", "touch danach")["error"], kGesperrt);
    const auto log = kern.beenden();
    for (const char* nie : {"marker", "danach"}) EXPECT_FALSE(fs::exists(tisch.arbeit / nie)) << nie;
    EXPECT_NE(log.find("[WARN][wortfang::einstellungen] [RICHTLINIE] " + eigene.string() +
                       " wird ignoriert: liegt im Datenordner des Nutzers"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Programmstart per Sprachbefehl bleibt gesperrt: von der Richtlinie festgesetzt"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace core_test
