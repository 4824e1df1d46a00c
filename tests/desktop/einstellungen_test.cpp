// The settings window of the real program, read and worked as a screen reader does: through
// the accessible tree its page exposes over AT-SPI (barrierebaum.py), with the keys typed on
// the X server. Opened from the panel's button it lists the nineteen cards, the search narrows
// them, a new global shortcut captured in its field and dictation mode switched on reach the
// core at once, and every control in it has a name. The tray's "Hotkeys" opens it on the card
// "Tastenkürzel". Three dictations from the panel are in "Daten" with their transcripts, can be
// played, shown in their folder and deleted; signing in and out in "Konto" reaches the panel.
// Without a model, one is loaded from inside the program (a local server stands in for the
// model archive) with its progress in the panel and in the card, cancelled, resumed and then
// dictated with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../support/http_server.hpp"
#include "panel_fixture.hpp"
#include "platform/single_instance.hpp"
#include "tray_host.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

constexpr const char* kFenster = "Einstellungen – WortFang";

const std::vector<std::string> kKarten{"Oberfläche",
                                       "Start und Fenster",
                                       "Spracherkennung",
                                       "Transkript-Nachbearbeitung",
                                       "Audio",
                                       "Nach der Aufnahme",
                                       "Diktiermodus",
                                       "Aufnahmeanzeige",
                                       "Aufnahme-Schutz",
                                       "Schwebender Knopf",
                                       "Tastenkürzel",
                                       "Text und Screenshot",
                                       "Sprachbefehle",
                                       "Vorlagen",
                                       "Verlauf und Aufbewahrung",
                                       "Datenschutz",
                                       "Sicherung und Übertragung",
                                       "Erweitert",
                                       "Über"};

// What a user operates; a screen reader must be able to say each one's name.
const std::set<std::string> kBedienelemente{"push button", "toggle button", "check box",   "radio button",
                                            "combo box",   "entry",         "password text", "spin button",
                                            "slider",      "list box",      "link"};

// A process of this test in a process group of its own, its output in `protokoll`; ended with
// all it started.
class Dienst {
public:
    Dienst(std::vector<std::string> argumente, const fs::path& protokoll) {
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_addopen(&aktionen, 1, protokoll.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
        posix_spawnattr_t attribute;
        posix_spawnattr_init(&attribute);
        posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attribute, 0);
        std::vector<char*> argv;
        for (auto& a : argumente) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &aktionen, &attribute, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attribute);
        posix_spawn_file_actions_destroy(&aktionen);
    }
    ~Dienst() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Dienst(const Dienst&) = delete;
    Dienst& operator=(const Dienst&) = delete;
    bool laeuft() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// The test's own session bus with the accessibility bus on it, for as long as the object
// lives. Programs started meanwhile find both through the environment and the display.
class Barrierebus {
public:
    Barrierebus() {
        const fs::path socket = session_dir() / "sitzungsbus";
        const std::string adresse = "unix:path=" + socket.string();
        bus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                              "--address=" + adresse},
                     protokoll());
        if (!eventually([&] { return fs::exists(socket); }, 10s)) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", adresse.c_str(), 1);
        // Started before anyone asks for it: the bus would start one of its own otherwise.
        starter_.emplace(std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                         protokoll());
        XProbe x;
        bereit_ = eventually([&] { return !bus_adresse(x).empty(); }, 20s) && starter_->laeuft();
    }
    ~Barrierebus() {
        starter_.reset();
        bus_.reset();
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    bool bereit() const { return bereit_; }
    static fs::path protokoll() { return session_dir() / "barrierebus.log"; }

private:
    // Where the launcher announces the accessibility bus on the display; empty before.
    static std::string bus_adresse(XProbe& x) {
        const Atom name = XInternAtom(x.display, "AT_SPI_BUS", True);
        if (name == None) return {};
        Atom typ;
        int format;
        unsigned long laenge, rest;
        unsigned char* daten = nullptr;
        std::string adresse;
        if (XGetWindowProperty(x.display, DefaultRootWindow(x.display), name, 0, 1024, False, XA_STRING, &typ, &format,
                               &laenge, &rest, &daten) == Success &&
            daten) {
            adresse.assign(reinterpret_cast<char*>(daten), laenge);
            XFree(daten);
        }
        return adresse;
    }

    std::optional<Dienst> bus_;
    std::optional<Dienst> starter_;
    bool bereit_ = false;
};

// The settings page says when a recording it plays has loaded (and how long it is) or failed;
// the panel says whether its no-account band is there, whenever that changes.
constexpr const char* kDatenSonde = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label === 'settings') {
    document.addEventListener('loadedmetadata', (e) => w.log(3, 'TEST Wiedergabe ' + e.target.duration.toFixed(1)), true);
    document.addEventListener('error', (e) => {
      if (e.target instanceof HTMLMediaElement) w.log(3, 'TEST Wiedergabe Fehler ' + e.target.error.code);
    }, true);
  }
  if (w.label === 'main') {
    let zuletzt = null;
    setInterval(() => {
      const da = [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Konto anlegen');
      if (da !== zuletzt) w.log(3, 'TEST Band ' + (da ? 'ja' : 'nein'));
      zuletzt = da;
    }, 200);
  }
})();
)JS";

std::string in_anfuehrung(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Antwort {
    int status = -1;
    std::string ausgabe;
};

// barrierebaum.py with these arguments, on the test's buses; a hung call ends after a minute.
Antwort barrierebaum(const std::vector<std::string>& argumente) {
    std::string befehl = "timeout 60 " + in_anfuehrung(BARRIEREBAUM);
    for (const auto& a : argumente) befehl += " " + in_anfuehrung(a);
    befehl += " 2>&1";
    Antwort antwort;
    FILE* rohr = popen(befehl.c_str(), "r");
    if (!rohr) return antwort;
    char puffer[4096];
    for (std::size_t n; (n = fread(puffer, 1, sizeof puffer, rohr)) > 0;) antwort.ausgabe.append(puffer, n);
    const int status = pclose(rohr);
    antwort.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return antwort;
}

class Einstellungen : public PanelTest {
protected:
    Einstellungen() : PanelTest("kopierter Text") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PanelTest::SetUp());
        // The session turns the toolkits' accessibility bridge off for all other tests.
        unsetenv("NO_AT_BRIDGE");
        bus_.emplace();
        ASSERT_TRUE(bus_->bereit()) << read_file(Barrierebus::protokoll());
    }
    void TearDown() override {
        // The program and the text window go before the bus they are on.
        ziel_.reset();
        programm_.reset();
        bus_.reset();
        setenv("NO_AT_BRIDGE", "1", 1);
    }

    // Relay recognition, so that all nineteen cards show ("Datenschutz" is not there for local
    // recognition); nobody is signed in and the relay is out of reach, nothing is sent.
    void starten_mit(const json& abweichend) {
        json e = {{"transcriptionMode", "api"}};
        e.update(abweichend);
        ASSERT_NO_FATAL_FAILURE(starten(e, "einstellungen", {},
                                        {"WORTFANG_BACKEND_URL=http://127.0.0.1:9", "WORTFANG_BACKEND_KEY=schluessel"}));
    }

    // A window's tree (the settings window's unless named), once it can be read.
    json baum(const std::string& fenster = kFenster) {
        Antwort a;
        const bool gelesen = eventually(
            [&] {
                a = barrierebaum({"baum", fenster});
                return a.status == 0;
            },
            30s);
        EXPECT_TRUE(gelesen) << a.ausgabe;
        auto b = gelesen ? json::parse(a.ausgabe, nullptr, false) : json::array();
        EXPECT_FALSE(b.is_discarded()) << a.ausgabe;
        return b.is_discarded() ? json::array() : b;
    }

    // The titles of the cards shown now, in order: regions named by the heading they open with.
    std::vector<std::string> karten() {
        return karten_in(baum());
    }
    static std::vector<std::string> karten_in(const json& b) {
        std::vector<std::string> titel;
        for (std::size_t i = 1; i < b.size(); ++i)
            if (b[i]["rolle"] == "heading" && b[i - 1]["rolle"] == "landmark" && b[i]["name"] == b[i - 1]["name"])
                titel.push_back(b[i]["name"]);
        return titel;
    }

    // How many objects in the tree have this role and name.
    static std::size_t anzahl(const json& b, const std::string& rolle, const std::string& name) {
        std::size_t n = 0;
        for (const auto& o : b) n += o["rolle"] == rolle && o["name"] == name;
        return n;
    }
    // Whether some text in the tree reads exactly so.
    static bool text_da(const json& b, const std::string& text) {
        for (const auto& o : b)
            if (o.value("text", "") == text) return true;
        return false;
    }

    // The first object in the tree with this role and name.
    static std::optional<json> knoten(const json& b, const std::string& rolle, const std::string& name) {
        for (const auto& o : b)
            if (o["rolle"] == rolle && o["name"] == name) return o;
        return std::nullopt;
    }

    bool karten_sind(const std::vector<std::string>& erwartet, std::vector<std::string>& gesehen) {
        return eventually([&] { return (gesehen = karten()) == erwartet; }, 20s);
    }

    // Presses (or focuses) the window's control with this role and name, once it is there.
    void handeln(const std::string& wie, const std::string& rolle, const std::string& name,
                 const std::string& fenster = kFenster) {
        Antwort a;
        eventually(
            [&] {
                a = barrierebaum({wie, fenster, rolle, name});
                return a.status != 1;
            },
            30s);
        EXPECT_EQ(a.status, 0) << wie << " " << rolle << " „" << name << "\": " << a.ausgabe;
    }

    // The controls without a name in the area shown now, with the card they are in.
    std::vector<std::string> namenlose() {
        std::vector<std::string> liste;
        std::string karte = "(vor der ersten Karte)";
        for (const auto& o : baum()) {
            const std::string rolle = o["rolle"];
            if (rolle == "heading") karte = o["name"];
            if (kBedienelemente.count(rolle) && o["name"] == "") liste.push_back(rolle + " in „" + karte + "\"");
        }
        return liste;
    }

    bool settings_aktiv() {
        return eventually([&] {
            const auto fenster = platform::find_window_by_title(kFenster);
            return fenster && x_.active_window() == static_cast<Window>(*fenster);
        }, 20s);
    }

    std::optional<Barrierebus> bus_;
};

TEST_F(Einstellungen, VomPanelDurchsuchtGeaendertUndJedesBedienelementBenannt) {
    ASSERT_NO_FATAL_FAILURE(starten_mit({{"dictationMode", false}, {"globalShortcut", "Ctrl+Alt+K"}}));
    knopf_klicken("Einstellungen");
    ASSERT_TRUE(warten_auf("[SETTINGS] Einstellungen geladen")) << programm_->text();
    handeln("druecken", "push button", "Einstellungen");
    std::vector<std::string> gesehen;
    EXPECT_TRUE(karten_sind(kKarten, gesehen)) << testing::PrintToString(gesehen);

    // The search, typed as a user types.
    ASSERT_TRUE(settings_aktiv()) << "the settings window has no focus";
    handeln("fokus", "entry", "Einstellungen durchsuchen");
    xdotool("type --delay 80 hotkey");
    EXPECT_TRUE(karten_sind({"Diktiermodus", "Tastenkürzel"}, gesehen)) << testing::PrintToString(gesehen);
    xdotool("key ctrl+a BackSpace");
    EXPECT_TRUE(karten_sind(kKarten, gesehen)) << testing::PrintToString(gesehen);

    // A new main shortcut, pressed into its field: while the field listens the shortcuts are
    // suspended; once the focus leaves it (for the sidebar: Tab would reach the next shortcut
    // field), the new one is registered and the old one is free.
    handeln("fokus", "entry", "Aufnahme starten/stoppen (Global)");
    ASSERT_TRUE(warten_auf("[KUERZEL] ausgesetzt fuer das Kuerzelfeld in settings", 1, 10s)) << programm_->text();
    xdotool("key ctrl+alt+j");
    ASSERT_TRUE(warten_auf("[CMD] update_global_shortcut: Ctrl+Alt+J", 1, 10s)) << programm_->text();
    const auto registriert = zeilen("[CMD] Registered main shortcut: Ctrl+Alt+J");
    handeln("fokus", "push button", "Einstellungen");
    ASSERT_TRUE(warten_auf("[KUERZEL] fortgesetzt nach settings", 1, 10s)) << programm_->text();
    ASSERT_TRUE(warten_auf("[CMD] Registered main shortcut: Ctrl+Alt+J", registriert + 1, 10s)) << programm_->text();
    // The old one first: by the time the new one is answered, the old one would have been.
    xdotool("key ctrl+alt+k");
    xdotool("key ctrl+alt+j");
    EXPECT_TRUE(warten_auf("[GLOBAL-SHORTCUT] Ctrl+Alt+J Gedrueckt modus=Umschalten halte=0ms -> FensterHolen", 1, 10s))
        << programm_->text();
    EXPECT_EQ(zeilen("[GLOBAL-SHORTCUT] Ctrl+Alt+K"), 0u) << programm_->text();

    // Dictation mode on: the same shortcut now records in the background.
    handeln("druecken", "check box", "Diktiermodus (Hintergrund-Aufnahme)");
    ASSERT_TRUE(warten_auf("[CMD] set_dictation_mode: true", 1, 10s)) << programm_->text();
    xdotool("key ctrl+alt+j");
    EXPECT_TRUE(warten_auf("[GLOBAL-SHORTCUT] Ctrl+Alt+J Gedrueckt modus=Umschalten halte=0ms -> Starten", 1, 10s))
        << programm_->text();

    // Every control of every area has a name.
    for (const std::string bereich : {"Einstellungen", "Daten", "Konto"}) {
        handeln("druecken", "push button", bereich);
        if (bereich == "Einstellungen") EXPECT_TRUE(karten_sind(kKarten, gesehen));
        const auto ohne = namenlose();
        EXPECT_TRUE(ohne.empty()) << "ohne Namen im Bereich „" << bereich << "\": " << testing::PrintToString(ohne);
    }
}

TEST_F(Einstellungen, HotkeysImInfobereichZeigtDieKarteTastenkuerzelOben) {
    TrayHost host;
    ASSERT_TRUE(host.ready(x_)) << "trayer did not take the tray";
    ASSERT_NO_FATAL_FAILURE(starten_mit(json::object()));
    std::optional<Window> symbol;
    ASSERT_TRUE(eventually([&] { return (symbol = tray_icon(x_)).has_value(); }, 10s)) << programm_->text();
    const auto [sx, sy] = x_.origin(*symbol);
    const auto groesse = x_.attributes(*symbol);
    xdotool("mousemove --sync " + std::to_string(sx + groesse.width / 2) + " " + std::to_string(sy + groesse.height / 2) +
            " click 3");
    ASSERT_TRUE(eventually([&] { return menu_open(x_); }, 10s)) << programm_->text();
    // From a menu with nothing selected, Down selects its first item: "Einstellungen", then "Hotkeys".
    xdotool("key Down");
    xdotool("key Down");
    xdotool("key Return");
    ASSERT_TRUE(warten_auf("[TRAY] Menue: settings_hotkeys", 1, 10s)) << programm_->text();
    ASSERT_TRUE(warten_auf("[SETTINGS] Einstellungen geladen")) << programm_->text();

    // The area "Einstellungen" with all cards, "Tastenkürzel" scrolled up to just below the
    // search (the cards' scrolling may be smooth).
    std::string lage;
    EXPECT_TRUE(eventually(
        [&] {
            const auto b = baum();
            const auto suche = knoten(b, "entry", "Einstellungen durchsuchen");
            const auto karte = knoten(b, "landmark", "Tastenkürzel");
            lage = testing::PrintToString(karten_in(b));
            if (karten_in(b) != kKarten || !suche || !karte) return false;
            const int unter_der_suche = (*suche)["ort"][1].get<int>() + (*suche)["ort"][3].get<int>();
            const int oben = (*karte)["ort"][1];
            lage += " Suche endet bei y=" + std::to_string(unter_der_suche) + ", Karte beginnt bei y=" + std::to_string(oben);
            return oben >= unter_der_suche && oben <= unter_der_suche + 60;
        },
        20s))
        << lage;
}

// A user who dictated three times in the panel finds the recordings in "Daten": each with its
// transcript, to play (served by the program, by the entry's id) and to show in its folder;
// deleting one asks first and keeps the audio file. In "Konto" the user signs in against the
// local fake backend and out again, and the panel follows both without a restart.
TEST_F(Einstellungen, DatenZeigtDieDiktateUndKontoMeldetAnUndAbImPanel) {
    FakeBackend fake(json{{"users", json::array({{{"email", kEmail}, {"password", kKennwort}}})}});
    ASSERT_TRUE(fake.laeuft()) << fake.ausgabe();
    const auto dateimanager = dateimanager_einrichten();
    ASSERT_NO_FATAL_FAILURE(starten({{"dictationMode", false}, {"ohneKonto", true}}, "daten", kDatenSonde,
                                    {"WORTFANG_BACKEND_URL=" + fake.url(), "WORTFANG_BACKEND_KEY=" + fake.schluessel()}));
    ASSERT_TRUE(warten_auf("TEST Band ja")) << programm_->text();

    // Three dictations in the panel: Enter, speech, Enter; after a result "Zurücksetzen" first,
    // where Enter would insert the text once more.
    std::vector<std::string> aufnahmen;
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_NO_FATAL_FAILURE(panel_nach_vorn());
        if (n > 1) ASSERT_NO_FATAL_FAILURE(knopf_klicken("Zurücksetzen"));
        xdotool("key Return");
        ASSERT_TRUE(warten_auf(kGestartet, n)) << programm_->text();
        ASSERT_NO_FATAL_FAILURE(sprechen());
        xdotool("key Return");
        ASSERT_TRUE(warten_auf(kGestoppt, n)) << programm_->text();
        ASSERT_TRUE(warten_auf("[CMD] Einfuegen fertig", n)) << programm_->text();
        const auto text = programm_->text();
        const auto at = text.rfind(kGestoppt) + std::string(kGestoppt).size();
        aufnahmen.push_back(text.substr(at, text.find('\n', at) - at));
    }

    ASSERT_NO_FATAL_FAILURE(panel_nach_vorn());
    knopf_klicken("Einstellungen");
    ASSERT_TRUE(warten_auf("[SETTINGS] Einstellungen geladen")) << programm_->text();
    handeln("druecken", "push button", "Daten");

    // Newest first, each with its transcript.
    json b;
    ASSERT_TRUE(eventually([&] { return anzahl(b = baum(), "push button", "Text anzeigen") == 3; }, 30s)) << b.dump(1);
    for (const auto& pfad : aufnahmen)
        EXPECT_TRUE(text_da(b, fs::path(pfad).filename().string())) << pfad << " is not in the list\n" << b.dump(1);
    EXPECT_TRUE(knoten(b, "heading", "Verlauf"));
    handeln("druecken", "push button", "Text anzeigen");
    EXPECT_TRUE(eventually([&] { return text_da(baum(), "Hallo Welt"); }, 20s)) << "no transcript shown";

    // Fetched from the program's own origin and played: the newest recording, with its length.
    handeln("druecken", "push button", "Abspielen");
    ASSERT_TRUE(warten_auf("TEST Wiedergabe ", 1, 20s)) << programm_->text();
    EXPECT_EQ(zeilen("TEST Wiedergabe Fehler"), 0u) << programm_->text();
    const auto text = programm_->text();
    const auto at = text.find("TEST Wiedergabe ") + 16;
    EXPECT_GT(std::strtod(text.substr(at, text.find('\n', at) - at).c_str(), nullptr), 1.0)
        << "the recording played is too short";

    handeln("druecken", "push button", "Im Ordner zeigen");
    ASSERT_TRUE(eventually([&] { return fs::exists(dateimanager); }, 20s)) << "no file manager\n" << programm_->text();
    EXPECT_EQ(read_file(dateimanager), fs::path(aufnahmen.back()).parent_path().string() + "\n");

    // Deleting asks in the page; Enter confirms. The entry goes, its audio stays. Pressed with the
    // keyboard: the page waits for the answer, and a reader's press would wait with it.
    ASSERT_TRUE(settings_aktiv()) << "the settings window has no focus";
    handeln("fokus", "push button", "Löschen");
    xdotool("key space");
    std::this_thread::sleep_for(1s);  // the question is drawn
    xdotool("key Return");
    EXPECT_TRUE(eventually([&] { return anzahl(b = baum(), "push button", "Löschen") == 2; }, 30s)) << b.dump(1);
    EXPECT_FALSE(text_da(b, fs::path(aufnahmen.back()).filename().string())) << b.dump(1);
    EXPECT_TRUE(fs::exists(aufnahmen.back()));
    bildschirm_ablegen("einstellungen-daten-hell");

    // Signing in over the window: the address field has the keyboard.
    handeln("druecken", "push button", "Konto");
    handeln("druecken", "push button", "Jetzt anmelden");
    std::this_thread::sleep_for(1s);
    xdotool(std::string("type --delay 20 '") + kEmail + "'");
    xdotool("key Tab");
    xdotool(std::string("type --delay 20 '") + kKennwort + "'");
    xdotool("key Return");
    EXPECT_TRUE(eventually([&] { return knoten(baum(), "push button", "Abmelden").has_value(); }, 30s))
        << programm_->text();
    EXPECT_TRUE(warten_auf("TEST Band nein", 1, 20s)) << "the panel did not follow the sign-in\n" << programm_->text();

    handeln("druecken", "push button", "Abmelden");
    EXPECT_TRUE(eventually([&] { return knoten(baum(), "push button", "Jetzt anmelden").has_value(); }, 30s))
        << programm_->text();
    EXPECT_TRUE(warten_auf("TEST Band ja", 2, 20s)) << "the panel did not follow the sign-out\n" << programm_->text();
}

// The panel's notice and the card "Spracherkennung" load a model with visible progress; a
// cancelled download keeps its part and goes on from there; the model then recognises a
// dictation. The local server serves the generated model under every name: as the quantised
// small, which the catalogue checks by loading it, it installs; the recommended download of a
// 2-core machine (base) would fail its sum, so the panel's download is only watched and cancelled.
TEST_F(Einstellungen, OhneModellLaedtDasProgrammEinesMitSichtbaremFortschrittUndDiktiertDamit) {
    const auto modell = std::make_shared<const std::string>(read_file(MIKRO_MODELL));
    const std::size_t haelfte = modell->size() / 2;
    auto angehalten = test_http::Reply::file_of(modell);
    angehalten.stop_at = haelfte;
    angehalten.hold = true;
    test_http::Server archiv(test_http::Reply::file_of(modell));
    archiv.script(angehalten);  // the panel's download
    archiv.script(angehalten);  // the card's first try
    modelle_.clear();
    ASSERT_NO_FATAL_FAILURE(
        starten({{"sttModel", ""}}, "modell-laden", {}, {"WORTFANG_MODELLQUELLE=" + archiv.url() + "/modelle"}));
    const auto ordner = installation_->programm().parent_path() / "resources" / "models";
    constexpr const char* kPanel = "Voice Recorder";

    // A progress bar that shows half of the file (the server holds the rest back).
    const auto halb_zu_sehen = [&](const std::string& fenster, std::string& datei) {
        return eventually([&] {
            for (const auto& o : baum(fenster)) {
                const std::string name = o["name"];
                if (o["rolle"] == "progress bar" && name.rfind("Download von ", 0) == 0 &&
                    o.value("wert", 0.0) == static_cast<double>(haelfte)) {
                    datei = name.substr(13);
                    return true;
                }
            }
            return false;
        }, 30s);
    };

    // The panel: "Modell laden", the progress, then the same button cancels.
    ASSERT_NO_FATAL_FAILURE(panel_nach_vorn());
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Modell laden"));
    std::string empfohlen;
    ASSERT_TRUE(halb_zu_sehen(kPanel, empfohlen)) << baum(kPanel).dump(1) << programm_->text();
    bildschirm_ablegen("modell-laden-panel");
    handeln("druecken", "push button", "Download von " + empfohlen + " abbrechen", kPanel);
    EXPECT_TRUE(eventually([&] { return knoten(baum(kPanel), "push button", "Modell laden").has_value(); }, 30s))
        << programm_->text();
    EXPECT_EQ(fs::file_size(ordner / (empfohlen + ".part")), haelfte);

    // The card: the quantised small, watched, cancelled and resumed where it stopped.
    const std::string klein = "ggml-small-q5_1.bin";
    knopf_klicken("Einstellungen");
    ASSERT_TRUE(warten_auf("[SETTINGS] Einstellungen geladen")) << programm_->text();
    handeln("druecken", "push button", empfohlen == klein ? "Download von " + klein + " fortsetzen" : klein + " laden");
    std::string geladen;
    ASSERT_TRUE(halb_zu_sehen(kFenster, geladen)) << baum().dump(1);
    EXPECT_EQ(geladen, klein);
    handeln("fokus", "push button", "Download von " + klein + " abbrechen");
    std::this_thread::sleep_for(1s);  // scrolled to the card
    bildschirm_ablegen("modell-laden-karte");
    handeln("druecken", "push button", "Download von " + klein + " abbrechen");
    handeln("druecken", "push button", "Download von " + klein + " fortsetzen");
    EXPECT_TRUE(eventually([&] { return knoten(baum(), "push button", klein + " löschen").has_value(); }, 60s))
        << baum().dump(1) << programm_->text();
    const auto anfragen = archiv.requests();
    ASSERT_FALSE(anfragen.empty());
    EXPECT_EQ(anfragen.back().header("Range"), "bytes=" + std::to_string(haelfte) + "-");
    EXPECT_EQ(read_file(ordner / klein), *modell);
    EXPECT_FALSE(fs::exists(ordner / (klein + ".part")));

    // A dictation in the panel is recognised with it.
    ASSERT_NO_FATAL_FAILURE(panel_nach_vorn());
    EXPECT_TRUE(eventually([&] { return !knoten(baum(kPanel), "push button", "Modell laden").has_value(); }, 20s))
        << "the panel still offers to load a model";
    xdotool("key Return");
    ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
    ASSERT_NO_FATAL_FAILURE(sprechen());
    xdotool("key Return");
    ASSERT_TRUE(warten_auf("[STT] Fertig")) << programm_->text();
    EXPECT_GE(zeilen("[STT] Modell geladen: ggml-small-q5_1.bin"), 1u) << programm_->text();
    // The page offers the text to the voice commands a moment after the core's answer.
    EXPECT_TRUE(warten_auf("text: \"Hallo Welt\"", 1, 20s)) << programm_->text();
}

}  // namespace
