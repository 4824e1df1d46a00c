// One dictation from the stop to the text in another program, with the real program (its own
// copy, data and models folder) in a private X display with a window manager, a sound server
// whose microphone speaks German, and generated models:
//  - from the shortcut press that stops the recording to the text present in the target's
//    text field, split into stop, recognition, post-processing and insertion by the program's
//    own output lines, each stamped the moment it arrives;
//  - the part that is ours: all of it but whisper's own run and the fixed waits of the
//    insertion before Ctrl+V;
//  - the page's own time in that chain: from the core's answer to one step until the page
//    sends the next, as marks in the page show (its JavaScript plus the bridge's way there
//    and back);
//  - a dictation that ends in a pause, with the text recognised ahead during the pause and
//    without (the page's start_recording then goes out without its `erkennung` argument), and
//    the captured buffers lost meanwhile, counted as the recording test does: frames fed
//    against frames in the file.
// Figures only, each the median of several dictations; nothing passes or fails on time.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "installation.hpp"
#include "messen.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "pulse_server.hpp"
#include "zielfenster.hpp"

namespace {

namespace fs = std::filesystem;
using messen::median;
using nlohmann::json;
using namespace std::chrono_literals;
constexpr int kLaeufe = 5;
constexpr const char* kText = "Hallo Welt";

// Wall-clock milliseconds: the page's marks (performance.timeOrigin + now) use the same clock.
double jetzt_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// In the main window's page, ahead of the bridge: every message the bridge sends, with when it
// left and when its answer came back; reported once the insertion has answered. The page itself
// is unchanged; without recognition ahead only its start_recording loses the `erkennung` argument.
constexpr const char* kMarken = R"JS(
(() => {
  const ohneVorab = __OHNE_VORAB__;
  const art = Object.getPrototypeOf(window.webkit.messageHandlers.wortfang);
  const senden = art.postMessage;
  const jetzt = () => performance.timeOrigin + performance.now();
  let marken = [];
  art.postMessage = function (text) {
    const w = window.__WORTFANG__;
    if (!w || w.label !== 'main') return senden.call(this, text);
    const ab = jetzt();
    const schluessel = text.slice(0, text.indexOf('{'));  // the window's key comes first
    const m = JSON.parse(text.slice(schluessel.length));
    if (ohneVorab && m.kind === 'invoke' && m.name === 'start_recording' && m.args) {
      delete m.args.erkennung;
      text = schluessel + JSON.stringify(m);
    }
    const antwort = senden.call(this, text);
    if (m.kind === 'log') return antwort;
    const marke = { name: m.kind === 'invoke' ? m.name : m.kind + ':' + m.op, ab, an: null };
    marken.push(marke);
    const fertig = () => {
      marke.an = jetzt();
      if (marke.name === 'text_einfuegen')
        setTimeout(() => { w.log(3, 'BENCH Seite ' + JSON.stringify(marken)); marken = []; }, 50);
    };
    antwort.then(fertig, fertig);
    return antwort;
  };
})();
)JS";

struct Zeile {
    double ms;
    std::string text;
};

// The program with its output read line by line as it comes, each line stamped on arrival.
class Programm {
public:
    Programm(const fs::path& binary, const std::vector<std::string>& zusatz_env, bool ohne_vorab) {
        int rohr[2];
        if (pipe2(rohr, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
        posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 2);
        std::string pfad = binary.string(), skript = kMarken;
        const std::string platzhalter = "__OHNE_VORAB__";
        skript.replace(skript.find(platzhalter), platzhalter.size(), ohne_vorab ? "true" : "false");
        char frueh[] = "--frueh";
        char* argv[] = {pfad.data(), frueh, skript.data(), nullptr};
        std::vector<std::string> env_text(zusatz_env);
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn(&pid_, argv[0], &aktionen, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&aktionen);
        close(rohr[1]);
        lesen_ = rohr[0];
        leser_ = std::thread([this] { lesen(); });
    }
    ~Programm() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        ende_ = true;
        if (leser_.joinable()) leser_.join();
        if (lesen_ >= 0) close(lesen_);
    }

    std::vector<Zeile> zeilen() const {
        std::lock_guard lock(mutex_);
        return zeilen_;
    }
    // The first line from `ab` on that holds `teil`.
    std::optional<Zeile> erste(const std::string& teil, double ab) const {
        std::lock_guard lock(mutex_);
        for (const auto& z : zeilen_)
            if (z.ms >= ab && z.text.find(teil) != std::string::npos) return z;
        return std::nullopt;
    }
    bool warten_auf(const std::string& teil, double ab, int grenze_ms = 30000) const {
        return messen::pumpen_bis([&] { return erste(teil, ab).has_value(); }, grenze_ms);
    }

private:
    void lesen() {
        std::string rest;
        char puffer[4096];
        while (!ende_) {
            pollfd p{lesen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = read(lesen_, puffer, sizeof puffer);
            if (n <= 0) break;
            const double ms = jetzt_ms();
            rest.append(puffer, static_cast<std::size_t>(n));
            std::lock_guard lock(mutex_);
            for (auto ende = rest.find('\n'); ende != std::string::npos; ende = rest.find('\n')) {
                zeilen_.push_back({ms, rest.substr(0, ende)});
                rest.erase(0, ende + 1);
            }
        }
    }

    pid_t pid_ = -1;
    int lesen_ = -1;
    std::atomic<bool> ende_{false};
    mutable std::mutex mutex_;
    std::vector<Zeile> zeilen_;
    std::thread leser_;
};

// The main shortcut (Ctrl+Shift+Space) pressed and let go, as a keyboard does through XTest;
// returns when the press left.
double kuerzel_druecken(Display* x) {
    const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), shift = XKeysymToKeycode(x, XK_Shift_L),
                  leer = XKeysymToKeycode(x, XK_space);
    XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(x, shift, True, CurrentTime);
    XFlush(x);
    const double gedrueckt = jetzt_ms();
    XTestFakeKeyEvent(x, leer, True, CurrentTime);
    XFlush(x);
    XTestFakeKeyEvent(x, leer, False, CurrentTime);
    XTestFakeKeyEvent(x, shift, False, CurrentTime);
    XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
    XFlush(x);
    return gedrueckt;
}

struct Marke {
    std::string name;
    double ab = 0, an = 0;
};

std::vector<Marke> marken_aus(const std::string& zeile) {
    std::vector<Marke> marken;
    const auto anfang = zeile.find('[', zeile.find("BENCH Seite "));
    const auto liste = json::parse(zeile.substr(anfang, zeile.rfind(']') - anfang + 1), nullptr, false);
    if (!liste.is_array()) return marken;
    for (const auto& m : liste)
        marken.push_back({m.value("name", ""), m.value("ab", 0.0), m["an"].is_number() ? m["an"].get<double>() : 0.0});
    return marken;
}

struct Lauf {
    double stopp, erkennung, whisper, nach, einfuegen, gesamt, seite;
    double taste, seite_stopp, stopp_befehl;  // the stop's parts
    double pause = 0;                          // from the end of the speech to the stop
    bool uebernommen = false;                  // the text recognised ahead was taken
    std::uint64_t verloren = 0;                // captured buffers missing from the file
};

// How a dictation ends before the stop: shortly after the speech, or after a pause long enough
// for the recognition ahead, with it or with the page's start not asking for it.
enum class Ende { kurz, pause_mit_vorab, pause_ohne_vorab };
constexpr double kPauseMs = 1000;
// The capture's buffers (20 ms) and the slack the recording test allows for its lag.
constexpr std::uint64_t kPufferFrames = 16000 * 20 / 1000, kSpielraumFrames = 16000 * 60 / 1000;

// The steps a dictation's text takes through the page after the stop.
constexpr const char* kKette[] = {"stop_recording", "transcribe_local", "zwischenablage_sichern", "clipboard:writeText",
                                  "text_einfuegen"};

struct Ergebnis {
    std::vector<Lauf> laeufe;
    std::string kette;  // the page's commands between the stop and the insertion
};

// Dictations with one model: each recording takes the speech, then the stop is measured.
std::optional<Ergebnis> messen_mit(const fs::path& modell, audio_test::PulseServer& server, audio_test::Feeder& mikro,
                                   Display* x, Ende ende = Ende::kurz, int laeufe = kLaeufe) {
    const json einstellungen = {
        {"einstellungenStand", 5},
        {"einfuehrungStand", 1},
        {"transcriptionMode", "local"},
        {"sttModel", modell.filename().string()},
        {"dictationMode", true},
        {"outputDirectory", (fs::path(std::getenv("WORTFANG_SESSION_DIR")) / "aufnahmen").string()}};
    desktop_test::Installation kopie(fs::path(std::getenv("WORTFANG_SESSION_DIR")) / "wortfang",
                                     WORTFANG_MIT_SKRIPT_BIN, WORTFANG_BUILD_DIR, {modell}, einstellungen);
    Programm programm(kopie.programm(), {"PULSE_SERVER=" + server.address()}, ende == Ende::pause_ohne_vorab);
    if (!programm.warten_auf("[MAIN] Kernverbindung bereit", 0) ||
        !programm.warten_auf("[DIKTAT] Kernverbindung bereit", 0)) {
        std::fprintf(stderr, "Das Programm kam nicht bereit\n");
        return std::nullopt;
    }
    messen::pumpen_bis([] { return false; }, 1500);  // the panel has taken the focus for its view
    messen::Ziel ziel;
    if (!ziel.fenster) return std::nullopt;

    Ergebnis ergebnis;
    std::string erwartet;
    // The first dictation loads the model; it is not counted.
    for (int lauf = -1; lauf < laeufe; ++lauf) {
        const double vorher = jetzt_ms();
        kuerzel_druecken(x);
        if (!programm.warten_auf("[CMD] Started: ", vorher)) {
            std::fprintf(stderr, "Lauf %d: keine Aufnahme\n", lauf);
            return std::nullopt;
        }
        const std::uint64_t gefuettert_ab = mikro.frames_fed();
        mikro.play(audio_test::as_bytes(audio_test::german_speech()));
        mikro.wait_drained(20s);
        const double gesprochen = jetzt_ms();
        if (ende == Ende::kurz) messen::pumpen_bis([] { return false; }, 300);
        if (ende == Ende::pause_mit_vorab)
            programm.warten_auf("[STT] Vorab erkannt: ", gesprochen, 60000);  // the run ahead has ended
        if (ende != Ende::kurz)
            messen::pumpen_bis([] { return false; }, static_cast<int>(std::max(0.0, gesprochen + kPauseMs - jetzt_ms())));
        const std::uint64_t gefuettert_bis = mikro.frames_fed();

        const double t0 = kuerzel_druecken(x);
        erwartet += std::string(kText) + " ";  // each dictation ends with a space
        std::optional<double> angekommen;
        messen::pumpen_bis(
            [&] {
                if (ziel.text() == erwartet) angekommen = jetzt_ms();
                return angekommen.has_value();
            },
            60000);
        if (!angekommen || !programm.warten_auf("BENCH Seite ", t0, 10000)) {
            std::fprintf(stderr, "Lauf %d: der Text kam nicht an ('%s')\n", lauf, ziel.text().c_str());
            return std::nullopt;
        }
        messen::pumpen_bis([] { return false; }, 500);  // the indicator and clipboard settle
        if (lauf < 0) continue;

        const auto taste = programm.erste("[GLOBAL-SHORTCUT]", t0);
        const auto stopp_befehl = programm.erste("[CMD] stop_recording", t0);
        const auto gestoppt = programm.erste("[CMD] Stopped: ", t0);
        const auto stt_ende = programm.erste("[STT] Fertig", t0);
        const auto rechenzeit = programm.erste("[STT] Rechenzeit ", t0);
        const auto einfuegen = programm.erste("[CMD] text_einfuegen - starting", t0);
        const auto seite = programm.erste("BENCH Seite ", t0);
        if (!taste || !stopp_befehl || !gestoppt || !stt_ende || !einfuegen || !seite) {
            std::fprintf(stderr, "Lauf %d: Zeilen fehlen in der Ausgabe\n", lauf);
            return std::nullopt;
        }
        // No run at the stop when the text recognised ahead was taken.
        const double whisper =
            rechenzeit ? std::stod(rechenzeit->text.substr(rechenzeit->text.find("Rechenzeit ") + 11)) : 0.0;

        // The chain as the page ran it, from its last stop on: the page's time is what lies
        // between the core's answer to one step and the page's next step, on the page's clock.
        const auto marken = marken_aus(seite->text);
        auto stopp =
            std::find_if(marken.rbegin(), marken.rend(), [](const Marke& m) { return m.name == "stop_recording"; });
        if (stopp == marken.rend()) {
            std::fprintf(stderr, "Lauf %d: die Seite sandte kein stop_recording\n", lauf);
            return std::nullopt;
        }
        std::vector<Marke> kette;
        std::string namen;
        for (auto m = stopp.base() - 1; m != marken.end(); ++m) {
            namen += (namen.empty() ? "" : ", ") + m->name;
            const bool schritt = std::find(std::begin(kKette), std::end(kKette), m->name) != std::end(kKette);
            const bool schon =
                std::any_of(kette.begin(), kette.end(), [&](const Marke& k) { return k.name == m->name; });
            if (schritt && !schon) kette.push_back(*m);
        }
        if (kette.back().name != "text_einfuegen") {
            std::fprintf(stderr, "Lauf %d: die Seite sandte kein text_einfuegen\n", lauf);
            return std::nullopt;
        }
        // Up to its stop_recording the core's own lines tell: the event left, the command came.
        double seite_ms = stopp_befehl->ms - taste->ms;
        for (std::size_t i = 1; i < kette.size(); ++i) seite_ms += kette[i].ab - kette[i - 1].an;
        ergebnis.kette = namen;

        Lauf l;
        l.stopp = gestoppt->ms - t0;
        l.erkennung = stt_ende->ms - gestoppt->ms;
        l.whisper = whisper;
        l.nach = einfuegen->ms - stt_ende->ms;
        l.einfuegen = *angekommen - einfuegen->ms;
        l.gesamt = *angekommen - t0;
        l.seite = seite_ms;
        l.taste = taste->ms - t0;
        l.seite_stopp = stopp_befehl->ms - taste->ms;
        l.stopp_befehl = gestoppt->ms - stopp_befehl->ms;
        l.pause = t0 - gesprochen;
        l.uebernommen = programm.erste("[STT] Vorab erkannter Text uebernommen", t0).has_value();
        // Mono 16 kHz, 16 bits, the 44-byte header: frames in the file against frames fed.
        std::error_code fehler;
        const auto datei = fs::file_size(gestoppt->text.substr(gestoppt->text.find("Stopped: ") + 9), fehler);
        const std::uint64_t frames = fehler || datei < 44 ? 0 : (datei - 44) / 2;
        const std::uint64_t fehlend = gefuettert_bis - gefuettert_ab;
        l.verloren = fehlend > frames + kSpielraumFrames ? (fehlend - frames - kSpielraumFrames + kPufferFrames - 1) / kPufferFrames : 0;
        ergebnis.laeufe.push_back(l);
    }
    return ergebnis;
}

double med(const std::vector<Lauf>& laeufe, double Lauf::*feld) {
    std::vector<double> werte;
    for (const auto& l : laeufe) werte.push_back(l.*feld);
    return median(werte);
}

}  // namespace

int main() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return 1;
    }
    Display* x = XOpenDisplay(nullptr);
    audio_test::PulseServer server(audio_test::standard_mics());
    if (!server.ready() || audio_test::german_speech().empty()) {
        std::fprintf(stderr, "Kein Tonserver oder keine Sprache\n");
        return 1;
    }
    audio_test::Feeder mikro(server, server.mics()[0]);

    std::printf("Diktat vom Stopp (Kuerzel) bis zum Text im Zielfenster (Median aus %d Diktaten, ms)\n", kLaeufe);
    std::printf("  %-6s %7s %9s %9s %7s %9s %8s | %8s %7s | %6s %6s %6s\n", "Modell", "Stopp", "Erkennung", "(whisper)",
                "Nachb.", "Einfuegen", "Gesamt", "unserer", "Seite", "Taste", "Ereign", "Befehl");
    std::string kette;
    for (const fs::path& modell : {fs::path(MIKRO_MODELL), fs::path(BENCH_MODELS) / "ggml-base.bin"}) {
        const auto ergebnis = messen_mit(modell, server, mikro, x);
        if (!ergebnis) return 1;
        const auto& l = ergebnis->laeufe;
        std::vector<double> unser;
        for (const auto& lauf : l) unser.push_back(lauf.gesamt - lauf.whisper);
        const std::string name = modell.stem().string().substr(5);  // without "ggml-"
        std::printf("  %-6s %7.1f %9.1f %9.0f %7.1f %9.1f %8.1f | %8.1f %7.1f | %6.1f %6.1f %6.1f\n", name.c_str(),
                    med(l, &Lauf::stopp), med(l, &Lauf::erkennung), med(l, &Lauf::whisper), med(l, &Lauf::nach),
                    med(l, &Lauf::einfuegen), med(l, &Lauf::gesamt), median(unser), med(l, &Lauf::seite),
                    med(l, &Lauf::taste), med(l, &Lauf::seite_stopp), med(l, &Lauf::stopp_befehl));
        kette = ergebnis->kette;
    }
    std::printf(
        "  Stopp: Tastendruck bis WAV fertig, darin Taste bis zum Kern, Ereignis bis zum stop_recording der\n"
        "  Seite, der Befehl selbst; Erkennung: bis transcribe_local fertig (darin whisper selbst); Nachb.:\n"
        "  Nachbearbeitung, Sprachbefehl, Zwischenablage sichern und schreiben bis text_einfuegen; Einfuegen:\n"
        "  bis der Text im Feld steht (das Programm wartet auf den Fokus des Ziels, nicht fest).\n"
        "  unserer = Gesamt - whisper (Ziel < 100 ms);\n"
        "  Seite = Zeit der Seite zwischen den Antworten des Kerns in dieser Kette (ihr JavaScript und der Weg\n"
        "  ueber die Bruecke).\n"
        "  Befehle der Seite ab dem Stopp: %s\n",
        kette.c_str());

    // Side by side: the same dictation ending in a pause, with and without the text recognised
    // ahead. The pause with it lasts until the run ahead has ended (at least as long as without).
    std::printf("\nDiktat, das mit einer Pause endet: Stopp -> Text mit und ohne Vorab-Erkennung (Median, ms)\n");
    std::printf("  %-6s %6s %6s | %10s %10s %7s | %9s %9s %10s\n", "Modell", "Pause", "Laeufe", "ohne Vorab",
                "mit Vorab", "Verh.", "Einfuegen", "Ziel", "uebernommen");
    std::uint64_t verloren = 0;
    for (const char* datei : {"ggml-base.bin", "ggml-small.bin"}) {
        const fs::path modell = fs::path(BENCH_MODELS) / datei;
        const int laeufe = std::string(datei).find("small") != std::string::npos ? 3 : kLaeufe;
        const auto ohne = messen_mit(modell, server, mikro, x, Ende::pause_ohne_vorab, laeufe);
        const auto mit = messen_mit(modell, server, mikro, x, Ende::pause_mit_vorab, laeufe);
        if (!ohne || !mit) return 1;
        int uebernommen = 0;
        for (const auto& l : mit->laeufe) {
            uebernommen += l.uebernommen ? 1 : 0;
            verloren += l.verloren;
        }
        const double g_ohne = med(ohne->laeufe, &Lauf::gesamt), g_mit = med(mit->laeufe, &Lauf::gesamt);
        const double einfuegen = med(mit->laeufe, &Lauf::einfuegen);
        const std::string name = modell.stem().string().substr(5);
        std::printf("  %-6s %6.0f %6d | %10.1f %10.1f %6.1fx | %9.1f %9s %7d/%d\n", name.c_str(),
                    med(mit->laeufe, &Lauf::pause), laeufe, g_ohne, g_mit, g_ohne / g_mit, einfuegen,
                    g_mit <= einfuegen + 100 ? "erreicht" : "verfehlt", uebernommen, laeufe);
    }
    std::printf(
        "  Pause: Ende der Sprache bis Stopp (ohne Vorab %.0f ms); Verh. = ohne / mit; Einfuegen: text_einfuegen\n"
        "  bis der Text im Feld steht (mit Vorab). Ziel: mit Vorab Stopp -> Text <= Einfuegen + 100 ms, bei jedem\n"
        "  Modell; bei base mindestens 10x schneller als ohne. uebernommen: Diktate, deren Text vorab erkannt war.\n",
        kPauseMs);
    std::printf("  Verlorene Aufnahmepuffer waehrend der Vorab-Erkennung: %llu (Ziel 0)\n",
                static_cast<unsigned long long>(verloren));
    XCloseDisplay(x);
    return 0;
}
