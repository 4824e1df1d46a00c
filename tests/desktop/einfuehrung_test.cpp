// The introduction in the real program under a private X display with a window manager: a data
// folder that never saw it opens the introduction instead of the panel. A user goes through its
// pages with the mouse and keys, captures a shortcut in its field, watches the level bar move
// while a PulseAudio microphone speaks German, chooses where the text goes and finishes; the
// panel comes up and the chosen shortcut records at once. Closed early, it also leads to the
// panel, and it does not come back at the next start. From a data folder without any settings,
// mouse and keyboard alone lead through it to a dictation into Mousepad by the shortcut.
// Pictures of every page in both themes are kept for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../audio/pulse_server.hpp"
#include "artefakte.hpp"
#include "installation.hpp"
#include "mousepad.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/single_instance.hpp"
#include "programm.hpp"
#include "x_probe.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

constexpr const char* kEinfuehrung = "WortFang einrichten";
constexpr const char* kHaupt = "Voice Recorder";
constexpr const char* kGestartet = "[CMD] Started: ";
// The microphone the level meter is to hear: not the sound server's default one.
constexpr const char* kHeadset = "Headset-Mikrofon";

// In every page: the theme of the run. The main window reports whether its no-account band
// shows. The introduction reports its step, where its controls are (by their visible name, so
// the test can use them as a hand would), what its fields and choices hold, and its level bar
// as drawn; on the microphone page it picks the input named `geraet` once. It only looks
// otherwise; the pages are the program's.
std::string seitenskript(const std::string& thema, const std::string& geraet) {
    return R"JS(
(() => {
  const w = window.__WORTFANG__;
  localStorage.setItem('theme', )JS" +
           json(thema).dump() + R"JS();
  const melder = (art) => {
    let zuletzt = null;
    return (wert) => {
      const text = JSON.stringify(wert);
      if (text !== zuletzt) w.log(3, 'TEST ' + art + ' ' + text);
      zuletzt = text;
    };
  };
  if (w.label === 'main') {
    const band = melder('Band');
    setInterval(() => {
      if (document.querySelector('.panel'))
        band([...document.querySelectorAll('.band button')].some((b) => b.textContent.trim() === 'Konto anlegen'));
    }, 200);
    return;
  }
  if (w.label !== 'einfuehrung') return;
  const seite = melder('Seite');
  const pegel = melder('Pegel');
  let gewaehlt = false;
  const name = (el) => {
    if (el.tagName === 'BUTTON') return el.textContent.trim();
    const fuer = el.id && document.querySelector('label[for="' + el.id + '"]');
    if (fuer) return fuer.textContent.trim();
    const um = el.closest('label');
    const titel = um && um.querySelector('strong, span');
    return titel ? titel.textContent.trim() : '';
  };
  setInterval(() => {
    const kopf = document.querySelector('.einfuehrung-kopf span');
    if (!kopf) return;
    const ziele = {};
    for (const el of document.querySelectorAll('button, input, select')) {
      if (el.disabled || el.getClientRects().length === 0) continue;
      const r = el.getBoundingClientRect();
      const mitte = [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
      if (mitte[1] < window.innerHeight) ziele[name(el)] = mitte;
    }
    const auswahl = document.getElementById('einfuehrung-mikrofon');
    const wunsch = auswahl && [...auswahl.options].find((o) => o.textContent.startsWith()JS" +
           json(geraet).dump() + R"JS());
    if (wunsch && !gewaehlt && wunsch.value !== '') {
      gewaehlt = true;
      auswahl.value = wunsch.value;
      auswahl.dispatchEvent(new Event('change', { bubbles: true }));
    }
    const feld = document.getElementById('einfuehrung-kuerzel');
    const aktiv = document.activeElement;
    const meldung = document.querySelector('.kuerzel-feld [role=alert]');
    seite({
      schritt: kopf.textContent,
      ziele,
      kuerzel: feld ? feld.value : null,
      fokus: aktiv && aktiv !== document.body ? name(aktiv) : null,
      hoert: !!document.querySelector('.kuerzel-feld--hoert'),
      abgelehnt: meldung ? meldung.textContent : null,
      mikrofon: auswahl ? auswahl.selectedOptions[0].textContent : null,
      gewaehlt: [...document.querySelectorAll('.wahl.gewaehlt strong')].map((e) => e.textContent),
      liste: [...document.querySelectorAll('.einfuehrung-seite ol li')].map((e) => e.textContent),
    });
    const meter = document.querySelector('[role=meter]');
    if (meter) {
      const breite = meter.querySelector('.pegel-balken').getBoundingClientRect().width;
      pegel({
        anteil: Math.round((breite / meter.getBoundingClientRect().width) * 100) / 100,
        ton: meter.classList.contains('ton'),
        text: meter.nextElementSibling.textContent,
      });
    }
  }, 200);
})();
)JS";
}

bool enthaelt(const Program& p, const std::string& teil) { return p.text().find(teil) != std::string::npos; }

// The reports of this kind ("Seite", "Pegel", "Band") so far, in order; a line still being
// written is left for the next look.
std::vector<json> berichte(const Program& p, const std::string& art) {
    std::vector<json> liste;
    const auto text = p.text();
    const std::string marke = "TEST " + art + " ";
    for (auto at = text.find(marke); at != std::string::npos; at = text.find(marke, at + 1)) {
        const auto von = at + marke.size();
        const auto ende = text.find('\n', von);
        if (ende == std::string::npos) break;
        liste.push_back(json::parse(text.substr(von, ende - von), nullptr, false));
    }
    return liste;
}

// The last report of this kind; an empty object before the first.
json zuletzt(const Program& p, const std::string& art) {
    auto liste = berichte(p, art);
    return liste.empty() || liste.back().is_discarded() ? json::object() : liste.back();
}

std::size_t zeilen(const Program& p, const std::string& teil) {
    const auto text = p.text();
    std::size_t n = 0;
    for (auto at = text.find(teil); at != std::string::npos; at = text.find(teil, at + 1)) ++n;
    return n;
}

std::string getrimmt(std::string text) {
    const auto anfang = text.find_first_not_of(" \t\r\n");
    if (anfang == std::string::npos) return {};
    return text.substr(anfang, text.find_last_not_of(" \t\r\n") - anfang + 1);
}

class Einfuehrung : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::init_toolkit()) << "keine X-Anzeige"; }

    void SetUp() override {
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "wortfang-desktop" / "webview");
        ASSERT_TRUE(server_.ready()) << server_.log();
        for (const auto& mikro : server_.mics()) {
            mikros_.push_back(std::make_unique<audio_test::Feeder>(server_, mikro));
            ASSERT_TRUE(mikros_.back()->ok());
        }
        // A user who has not seen the introduction yet. Dictation mode, so the shortcut records
        // in the background rather than bringing the panel; the micro model recognises locally.
        installation_ = std::make_unique<Installation>(
            session_dir() / "wortfang", WORTFANG_MIT_SKRIPT_BIN, WORTFANG_BUILD_DIR, std::vector<fs::path>{MIKRO_MODELL},
            json{{"einstellungenStand", 5},
                 {"transcriptionMode", "local"},
                 {"sttModel", "ggml-micro.bin"},
                 {"dictationMode", true},
                 {"outputDirectory", (session_dir() / "aufnahmen").string()}});
    }

    std::unique_ptr<Program> starten(const std::string& name, const std::string& thema) {
        return std::make_unique<Program>(
            name, seitenskript(thema, kHeadset),
            std::vector<std::string>{"PULSE_SERVER=" + server_.address(), "WORTFANG_BACKEND_URL=http://127.0.0.1:9",
                                     "WORTFANG_BACKEND_KEY=schluessel"},
            installation_->programm());
    }

    // The settings file as it is now; empty while it cannot be read.
    json gespeichert() const {
        auto s = json::parse(read_file(installation_->programm().parent_path() / "einstellungen.json"), nullptr, false);
        return s.is_object() ? s : json::object();
    }

    bool sichtbar(const char* titel) {
        const auto fenster = platform::find_window_by_title(titel);
        return fenster && x_.attributes(static_cast<Window>(*fenster)).map_state == IsViewable;
    }

    // Waits until the introduction shows this step with its controls in place.
    static bool schritt(const Program& p, int n) {
        const std::string text = "Schritt " + std::to_string(n) + " von 5";
        return eventually([&] { return zuletzt(p, "Seite").value("schritt", "") == text; });
    }

    // Clicks the introduction's control with this name where its page last showed it.
    void klicken(const Program& p, const std::string& name) {
        const auto stelle = [&]() -> json {
            const auto ziele = zuletzt(p, "Seite").value("ziele", json::object());
            return ziele.contains(name) ? ziele[name] : json(nullptr);
        };
        ASSERT_TRUE(eventually([&] { return !stelle().is_null(); }, 10s))
            << "no control '" << name << "' on the page: " << zuletzt(p, "Seite").dump();
        const auto fenster = platform::find_window_by_title(kEinfuehrung);
        ASSERT_TRUE(fenster);
        const auto [fx, fy] = x_.origin(static_cast<Window>(*fenster));
        xdotool("mousemove --sync " + std::to_string(fx + stelle()[0].get<int>()) + " " +
                std::to_string(fy + stelle()[1].get<int>()) + " click 1");
    }

    // The whole screen once the page has drawn what it holds; a new web view paints its first
    // frame a while after its page is built.
    static void bild(const std::string& seite, const std::string& thema, std::chrono::milliseconds warten = 500ms) {
        std::this_thread::sleep_for(warten);
        bildschirm_ablegen("einfuehrung-" + seite + "-" + thema);
    }

    // A start on the folder as it is now goes straight to the panel, with or without the band.
    void naechster_start_zeigt_das_panel(const std::string& name, const std::string& thema, bool band) {
        auto p = starten(name, thema);
        ASSERT_TRUE(eventually([&] { return sichtbar(kHaupt) && zuletzt(*p, "Band") == band; }))
            << "the panel did not come up\n"
            << p->text();
        EXPECT_FALSE(enthaelt(*p, "[STARTUP] Einführung fällig")) << p->text();
        EXPECT_FALSE(platform::find_window_by_title(kEinfuehrung).has_value());
    }

    audio_test::PulseServer server_{{{"testmikro", "Testmikrofon", "s16le", 16000, 1},
                                     {"headset", kHeadset, "s16le", 16000, 1}}};
    std::vector<std::unique_ptr<audio_test::Feeder>> mikros_;
    std::unique_ptr<Installation> installation_;
    XProbe x_;
};

// The whole way without an account, in the light theme: the shortcut pressed in the field, the
// level bar on the chosen microphone, the clipboard as the output; then the panel with the
// no-account band, the shortcut recording at once, the choices stored, and the next start
// going straight to the panel.
TEST_F(Einfuehrung, OhneKontoDurchAlleSeitenZumPanelMitDemGewaehltenKuerzel) {
    const std::string thema = "hell";
    {
        auto p = starten("einfuehrung-hell", "light");
        ASSERT_TRUE(schritt(*p, 1)) << "the introduction never showed\n" << p->text();
        EXPECT_TRUE(enthaelt(*p, "[EINFUEHRUNG] Stand auf 1 gesetzt")) << p->text();
        EXPECT_FALSE(sichtbar(kHaupt)) << "the panel showed beside the introduction";
        ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite")["ziele"].contains("Ohne Konto fortfahren"); }))
            << "no way out of the account form: " << zuletzt(*p, "Seite").dump();
        bild("konto", thema, 2s);
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Ohne Konto fortfahren"));

        // A modifier alone sets nothing; the combination is named as the core registers it.
        ASSERT_TRUE(schritt(*p, 2)) << p->text();
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Aufnahme starten und stoppen"));
        xdotool("key shift");
        std::this_thread::sleep_for(600ms);  // long enough for the page to report a change
        xdotool("key ctrl+shift+k");
        ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite")["kuerzel"] == "Ctrl+Shift+K"; }))
            << zuletzt(*p, "Seite").dump();
        for (const auto& stand : berichte(*p, "Seite")) {
            const auto kuerzel = stand.is_object() ? stand.value("kuerzel", json()) : json();
            if (kuerzel.is_string()) EXPECT_TRUE(kuerzel == "Ctrl+Shift+Space" || kuerzel == "Ctrl+Shift+K") << stand;
        }
        bild("kuerzel", thema);
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

        // The meter hears the chosen microphone, not the default one: silence there keeps the
        // bar below the mark, speech moves it, and it falls back when the speech ends.
        ASSERT_TRUE(schritt(*p, 3)) << p->text();
        ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite")["mikrofon"] == kHeadset; }))
            << zuletzt(*p, "Seite").dump();
        std::this_thread::sleep_for(2s);
        const auto still = berichte(*p, "Pegel");
        ASSERT_FALSE(still.empty()) << "no level bar";
        for (const auto& stand : still) {
            ASSERT_TRUE(stand.is_object()) << stand;
            EXPECT_LT(stand.value("anteil", 1.0), 0.25) << stand;
            EXPECT_EQ(stand.value("text", ""), "Noch nichts gehört — sagen Sie etwas.") << stand;
        }
        auto& headset = *mikros_[1];
        headset.play(audio_test::as_bytes(audio_test::german_speech()));
        ASSERT_TRUE(eventually([&] {
            const auto stand = zuletzt(*p, "Pegel");
            return stand.value("ton", false) && stand.value("anteil", 0.0) > 0.25 && stand.value("text", "") == "Ton kommt an.";
        })) << "the bar never moved with the speech\n"
            << p->text();
        bildschirm_ablegen("einfuehrung-mikrofon-" + thema);
        ASSERT_TRUE(headset.wait_drained(20s));
        EXPECT_TRUE(eventually([&] {
            const auto stand = zuletzt(*p, "Pegel");
            return !stand.value("ton", true) && stand.value("anteil", 1.0) < 0.25 && stand.value("text", "") == "Ton kommt an.";
        }, 10s)) << "after the speech: "
                 << zuletzt(*p, "Pegel");
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

        ASSERT_TRUE(schritt(*p, 4)) << p->text();
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Nur in die Zwischenablage"));
        ASSERT_TRUE(eventually([&] {
            return zuletzt(*p, "Seite")["gewaehlt"] == json::array({"Nur in die Zwischenablage"});
        })) << zuletzt(*p, "Seite").dump();
        bild("danach", thema);
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

        // The summary tells what was chosen on the pages before. The first run turns dictation
        // mode on, where the text always lands at the cursor.
        ASSERT_TRUE(schritt(*p, 5)) << p->text();
        EXPECT_EQ(zuletzt(*p, "Seite")["liste"],
                  json::array({"Ctrl+Shift+K drücken — die Aufnahme läuft.", "Sprechen Sie ganz normal weiter.",
                               "Noch einmal drücken — WortFang schreibt mit.",
                               "Der Text erscheint dort, wo Ihr Cursor steht."}));
        bild("fertig", thema);
        const auto diktat_bereit = zeilen(*p, "[DIKTAT] Kernverbindung bereit");
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Los geht’s"));

        ASSERT_TRUE(eventually([&] { return sichtbar(kHaupt) && zuletzt(*p, "Band") == true; }))
            << "no panel with the no-account band\n"
            << p->text();
        EXPECT_FALSE(platform::find_window_by_title(kEinfuehrung).has_value());
        EXPECT_FALSE(enthaelt(*p, "[EINFUEHRUNG] abgelehnte Kürzel")) << p->text();
        bild("panel", thema, 2s);

        // The old default does nothing any more; the chosen combination records in the background.
        // The panel's page loaded anew; its dictation listens once it is through its start.
        ASSERT_TRUE(eventually([&] { return zeilen(*p, "[DIKTAT] Kernverbindung bereit") > diktat_bereit; }))
            << p->text();
        xdotool("key ctrl+shift+space");
        xdotool("key ctrl+shift+k");
        ASSERT_TRUE(eventually([&] { return enthaelt(*p, kGestartet); })) << "no recording\n" << p->text();
        EXPECT_TRUE(enthaelt(*p, "[GLOBAL-SHORTCUT] Ctrl+Shift+K")) << p->text();
        EXPECT_FALSE(enthaelt(*p, "[GLOBAL-SHORTCUT] Ctrl+Shift+Space")) << p->text();

        const auto s = gespeichert();
        EXPECT_EQ(s.value("einfuehrungStand", 0), 1) << s.dump(2);
        EXPECT_EQ(s.value("ohneKonto", false), true) << s.dump(2);
        EXPECT_EQ(s.value("globalShortcut", ""), "Ctrl+Shift+K") << s.dump(2);
        EXPECT_EQ(s.value("nachDerTranskription", ""), "kopieren") << s.dump(2);
        EXPECT_EQ(s.value("selectedDeviceName", ""), kHeadset) << s.dump(2);
        EXPECT_EQ(s.value("dictationMode", false), true) << s.dump(2);
    }
    naechster_start_zeigt_das_panel("einfuehrung-hell-neustart", "light", true);
}

// In the dark theme: hold mode and the floating button chosen, every page looked at, back to
// the first and the window closed there. The panel comes up without the band (no way out was
// taken), the choices made so far stay, and the introduction does not come back.
TEST_F(Einfuehrung, AufDerErstenSeiteGeschlossenFuehrtZumPanelUndKommtNichtWieder) {
    const std::string thema = "dunkel";
    {
        auto p = starten("einfuehrung-dunkel", "dark");
        ASSERT_TRUE(schritt(*p, 1)) << "the introduction never showed\n" << p->text();
        ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite")["ziele"].contains("Ohne Konto fortfahren"); }));
        bild("konto", thema, 2s);
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

        // The field listening, and a key that may not stand alone refused right at it.
        ASSERT_TRUE(schritt(*p, 2)) << p->text();
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Aufnahme starten und stoppen"));
        ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite").value("hoert", false); })) << zuletzt(*p, "Seite");
        bild("kuerzel-hoert", thema);
        xdotool("key b");
        ASSERT_TRUE(eventually([&] {
            return zuletzt(*p, "Seite").value("abgelehnt", json()).is_string();
        })) << zuletzt(*p, "Seite");
        EXPECT_NE(zuletzt(*p, "Seite")["abgelehnt"].get<std::string>().find("„B“ geht nur zusammen mit Ctrl, Alt oder Meta"),
                  std::string::npos)
            << zuletzt(*p, "Seite");
        bild("kuerzel-abgelehnt", thema);
        xdotool("key ctrl+alt+b");
        ASSERT_TRUE(eventually([&] {
            const auto stand = zuletzt(*p, "Seite");
            return stand["kuerzel"] == "Ctrl+Alt+B" && stand["abgelehnt"].is_null();
        })) << zuletzt(*p, "Seite");
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Halten"));
        ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite")["gewaehlt"] == json::array({"Halten"}); }));
        EXPECT_FALSE(zuletzt(*p, "Seite").value("hoert", true)) << "still listening after the field lost the focus";
        bild("kuerzel", thema);
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

        ASSERT_TRUE(schritt(*p, 3)) << p->text();
        ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite")["mikrofon"] == kHeadset; }));
        bild("mikrofon", thema);
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

        ASSERT_TRUE(schritt(*p, 4)) << p->text();
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Schwebenden Knopf anzeigen"));
        ASSERT_TRUE(eventually([&] { return gespeichert().value("schwebeknopf", false); })) << gespeichert().dump(2);
        bild("danach", thema);
        ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

        ASSERT_TRUE(schritt(*p, 5)) << p->text();
        bild("fertig", thema);
        for (int n = 4; n >= 1; --n) {
            ASSERT_NO_FATAL_FAILURE(klicken(*p, "Zurück"));
            ASSERT_TRUE(schritt(*p, n)) << p->text();
        }

        const auto fenster = platform::find_window_by_title(kEinfuehrung);
        ASSERT_TRUE(fenster);
        x_.request_close(static_cast<Window>(*fenster));
        ASSERT_TRUE(eventually([&] { return sichtbar(kHaupt) && zuletzt(*p, "Band") == false; }))
            << "the panel did not come up\n"
            << p->text();
        EXPECT_TRUE(enthaelt(*p, "[EINFUEHRUNG] Fenster geschlossen")) << p->text();

        const auto s = gespeichert();
        EXPECT_EQ(s.value("einfuehrungStand", 0), 1) << s.dump(2);
        EXPECT_FALSE(s.contains("ohneKonto")) << s.dump(2);
        EXPECT_EQ(s.value("aufnahmeModus", ""), "halten") << s.dump(2);
        EXPECT_EQ(s.value("schwebeknopf", false), true) << s.dump(2);
    }
    naechster_start_zeigt_das_panel("einfuehrung-dunkel-neustart", "dark", false);
}

// A data folder without any settings, as after installing: mouse and keyboard alone lead
// through the introduction. In the shortcut field Tab moves on and Shift+Tab comes back; a
// combination another program holds is refused at once at the field; while the field listens,
// the shortcut it already registered does not act but is captured. Finishing turns dictation
// mode on, so the shortcut pressed in Mousepad records in the background, and the text lands
// there.
TEST_F(Einfuehrung, VomLeerenOrdnerMitMausUndTastaturBisZumDiktatInMousepad) {
    installation_ = std::make_unique<Installation>(session_dir() / "wortfang", WORTFANG_MIT_SKRIPT_BIN,
                                                   WORTFANG_BUILD_DIR, std::vector<fs::path>{MIKRO_MODELL},
                                                   json::object());
    fs::remove(installation_->programm().parent_path() / "einstellungen.json");
    // A desktop whose documents folder is set, where recordings go by default.
    const fs::path dokumente = fs::path(std::getenv("HOME")) / "Dokumente";
    const fs::path konfiguration = std::getenv("XDG_CONFIG_HOME");
    fs::create_directories(dokumente);
    fs::create_directories(konfiguration);
    std::ofstream(konfiguration / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    const std::string thema = "hell";
    auto p = starten("einfuehrung-leer", "light");
    auto fokus = [&] { return zuletzt(*p, "Seite").value("fokus", json()); };
    auto hoert = [&] { return zuletzt(*p, "Seite").value("hoert", false); };

    ASSERT_TRUE(schritt(*p, 1)) << "the introduction never showed\n" << p->text();
    ASSERT_NO_FATAL_FAILURE(klicken(*p, "Ohne Konto fortfahren"));

    ASSERT_TRUE(schritt(*p, 2)) << p->text();
    ASSERT_NO_FATAL_FAILURE(klicken(*p, "Aufnahme starten und stoppen"));
    ASSERT_TRUE(eventually([&] { return hoert() && fokus() == "Aufnahme starten und stoppen"; })) << zuletzt(*p, "Seite");
    bild("kuerzel-hoert", thema, 2s);

    // A letter with Shift alone would fire while typing: refused at once, with the reason at the
    // field. (A combination another program holds never reaches the field: that program's grab
    // takes the keys.)
    xdotool("key shift+b");
    ASSERT_TRUE(eventually([&] { return zuletzt(*p, "Seite").value("abgelehnt", json()).is_string(); }))
        << zuletzt(*p, "Seite") << "\n" << p->text();
    EXPECT_NE(zuletzt(*p, "Seite")["abgelehnt"].get<std::string>().find("„Shift+B“ geht nur zusammen mit Ctrl, Alt oder Meta"),
              std::string::npos)
        << zuletzt(*p, "Seite");
    bild("kuerzel-abgelehnt", thema);

    xdotool("key ctrl+alt+d");
    ASSERT_TRUE(eventually([&] {
        const auto stand = zuletzt(*p, "Seite");
        return stand["kuerzel"] == "Ctrl+Alt+D" && stand["abgelehnt"].is_null();
    })) << zuletzt(*p, "Seite");

    // Tab leaves the field for the next control, and the shortcut is registered for real.
    xdotool("key Tab");
    ASSERT_TRUE(eventually([&] { return !hoert() && fokus() == "Umschalten"; })) << zuletzt(*p, "Seite");
    ASSERT_TRUE(eventually([&] { return zeilen(*p, "[CMD] Registered main shortcut: Ctrl+Alt+D") >= 1; })) << p->text();
    // Shift+Tab goes back; there the shortcut does not act, the field takes it.
    xdotool("key shift+Tab");
    ASSERT_TRUE(eventually([&] { return hoert() && fokus() == "Aufnahme starten und stoppen"; })) << zuletzt(*p, "Seite");
    ASSERT_TRUE(eventually([&] { return enthaelt(*p, "[KUERZEL] ausgesetzt"); })) << p->text();
    const auto registriert = zeilen(*p, "[CMD] update_global_shortcut: Ctrl+Alt+D");
    xdotool("key ctrl+alt+d");
    ASSERT_TRUE(eventually([&] { return zeilen(*p, "[CMD] update_global_shortcut: Ctrl+Alt+D") > registriert; }))
        << "the field did not capture the combination\n" << p->text();
    EXPECT_FALSE(enthaelt(*p, "[GLOBAL-SHORTCUT] Ctrl+Alt+D")) << p->text();
    xdotool("key Tab");
    ASSERT_TRUE(eventually([&] { return !hoert() && fokus() == "Umschalten"; })) << zuletzt(*p, "Seite");
    ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

    ASSERT_TRUE(schritt(*p, 3)) << p->text();
    ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));
    ASSERT_TRUE(schritt(*p, 4)) << p->text();
    ASSERT_NO_FATAL_FAILURE(klicken(*p, "Weiter"));

    ASSERT_TRUE(schritt(*p, 5)) << p->text();
    EXPECT_EQ(zuletzt(*p, "Seite")["liste"],
              json::array({"Ctrl+Alt+D drücken — die Aufnahme läuft.", "Sprechen Sie ganz normal weiter.",
                           "Noch einmal drücken — WortFang schreibt mit.",
                           "Der Text erscheint dort, wo Ihr Cursor steht."}));
    bild("fertig-erstes-mal", thema);
    const auto diktat_bereit = zeilen(*p, "[DIKTAT] Kernverbindung bereit");
    ASSERT_NO_FATAL_FAILURE(klicken(*p, "Los geht’s"));
    ASSERT_TRUE(eventually([&] { return sichtbar(kHaupt); })) << "no panel\n" << p->text();
    ASSERT_TRUE(eventually([&] { return zeilen(*p, "[DIKTAT] Kernverbindung bereit") > diktat_bereit; })) << p->text();
    EXPECT_TRUE(enthaelt(*p, "[CMD] set_dictation_mode: true")) << p->text();
    const auto s = gespeichert();
    EXPECT_EQ(s.value("dictationMode", false), true) << s.dump(2);
    EXPECT_EQ(s.value("globalShortcut", ""), "Ctrl+Alt+D") << s.dump(2);

    // In Mousepad: the shortcut, a sentence into the microphone, the shortcut again.
    Mousepad mousepad(x_, "einfuehrung");
    std::this_thread::sleep_for(500ms);
    xdotool("key ctrl+alt+d");
    ASSERT_TRUE(eventually([&] { return enthaelt(*p, kGestartet); })) << "no recording\n" << p->text();
    auto& mikro = *mikros_[0];
    mikro.play(audio_test::as_bytes(audio_test::german_speech()));
    ASSERT_TRUE(mikro.wait_drained(20s));
    std::this_thread::sleep_for(300ms);
    xdotool("key ctrl+alt+d");
    ASSERT_TRUE(eventually([&] { return enthaelt(*p, "[CMD] Stopped: "); })) << p->text();
    ASSERT_TRUE(eventually([&] { return enthaelt(*p, "[CMD] Einfuegen fertig"); }, 90s)) << p->text();
    EXPECT_EQ(getrimmt(mousepad.speichern_bis("Hallo Welt")), "Hallo Welt") << p->text();
    EXPECT_FALSE(wait_for_recording(dokumente / "Murmelwerk" / "Recordings").empty()) << "no recording in the documents folder";
    bildschirm_ablegen("einfuehrung-mousepad-" + thema);
}

}  // namespace
