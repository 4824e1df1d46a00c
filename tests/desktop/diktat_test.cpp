// Whole dictations with the real program under a private X display with a window manager: a
// PulseAudio microphone speaks German, the generated micro model recognises it (it answers
// "Hallo Welt" for any speech), and the text has to arrive in another program's window, the
// way a user dictates with the shortcut, the panel, hold mode and the floating button.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../support/http_server.hpp"
#include "mousepad.hpp"
#include "panel_fixture.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

constexpr const char* kVorher = "Vorher kopiert";
constexpr const char* kText = "Hallo Welt";

struct Aufnahme {
    long long id = 0;
    double dauer = 0;
};
struct Transkript {
    long long aufnahme_id = 0;
    std::string text;
};

// The history as the database file holds it.
struct Verlauf {
    std::vector<Aufnahme> aufnahmen;
    std::vector<Transkript> transkripte;
};

Verlauf verlauf_lesen(const fs::path& datei) {
    Verlauf v;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(datei.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return v;
    }
    sqlite3_stmt* abfrage = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, dauer_sekunden FROM aufnahmen ORDER BY id", -1, &abfrage, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(abfrage) == SQLITE_ROW)
            v.aufnahmen.push_back({sqlite3_column_int64(abfrage, 0), sqlite3_column_double(abfrage, 1)});
    sqlite3_finalize(abfrage);
    if (sqlite3_prepare_v2(db, "SELECT aufnahme_id, text FROM transkripte ORDER BY id", -1, &abfrage, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(abfrage) == SQLITE_ROW)
            v.transkripte.push_back(
                {sqlite3_column_int64(abfrage, 0), reinterpret_cast<const char*>(sqlite3_column_text(abfrage, 1))});
    sqlite3_finalize(abfrage);
    sqlite3_close(db);
    return v;
}

class Diktat : public PanelTest {
protected:
    Diktat() : PanelTest(kVorher) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PanelTest::SetUp());
        ASSERT_TRUE(mikrofon().ok());
        ASSERT_GT(audio_test::german_speech().size(), 16000u) << "espeak-ng and sox gave no usable speech";
    }

    // One dictation with the shortcut while the text window has the focus: start, speech, stop.
    void diktieren() {
        xdotool("key ctrl+shift+space");
        ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
        ASSERT_NO_FATAL_FAILURE(sprechen());
        xdotool("key ctrl+shift+space");
        ASSERT_TRUE(warten_auf(kGestoppt)) << programm_->text();
    }

    // The text window holds the dictated text of `n` dictations, each ended by a space so the
    // next one does not run into it, and the clipboard its earlier content.
    void text_angekommen(std::size_t n, const std::string& text = kText) {
        std::string erwartet;
        for (std::size_t i = 0; i < n; ++i) erwartet += text + " ";
        EXPECT_TRUE(eventually([&] { return ziel_->text() == erwartet; }))
            << "the text window holds '" << ziel_->text() << "'\n"
            << programm_->text();
        EXPECT_TRUE(eventually([&] { return zwischenablage() == kVorher; }, 10s))
            << "the clipboard holds '" << zwischenablage() << "'";
        // The dictation is through once the insertion has answered; then the indicator shows the text.
        eventually([&] { return zeilen("[CMD] Einfuegen fertig") >= n; }, 10s);
        std::this_thread::sleep_for(300ms);
    }

    static void bild(const std::string& name) { bildschirm_ablegen("diktat-" + name); }
};

// Dictation mode: the shortcut in another program starts, speech, the shortcut again stops;
// the text arrives there and the user's clipboard is as it was. Then the panel: its start
// button, speech, Enter; the text goes to the window the last dictation came from, and the
// history holds this recording (not the shortcut's) with its duration and transcript.
TEST_F(Diktat, KuerzelImHintergrundDannPanelMitStartknopfUndEnter) {
    ASSERT_NO_FATAL_FAILURE(starten(json::object(), "kuerzel-panel"));
    bild("kuerzel-1-bereit");

    xdotool("key ctrl+shift+space");
    ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
    ASSERT_NO_FATAL_FAILURE(sprechen());
    bild("kuerzel-2-aufnahme");
    EXPECT_EQ(x_.active_window(), ziel_->window()) << "the dictation took the focus";
    xdotool("key ctrl+shift+space");
    ASSERT_TRUE(warten_auf(kGestoppt)) << programm_->text();
    bild("kuerzel-3-arbeit");
    text_angekommen(1);
    bild("kuerzel-4-ergebnis");
    EXPECT_TRUE(verlauf_lesen(installation_->verlauf()).aufnahmen.empty()) << "a shortcut stop writes no history";

    // The panel comes up with the focus shortcut; its start button is clicked.
    xdotool("key ctrl+shift+f");
    const auto haupt = platform::find_window_by_title("Voice Recorder");
    ASSERT_TRUE(haupt);
    ASSERT_TRUE(eventually([&] { return x_.active_window() == *haupt; }, 10s)) << "the panel did not come up";
    bild("panel-1-bereit");
    // It still shows the last transcript: reset, then start.
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Zurücksetzen"));
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Aufnahme starten"));
    ASSERT_TRUE(warten_auf(kGestartet, 2)) << programm_->text();
    ASSERT_NO_FATAL_FAILURE(sprechen());
    bild("panel-2-aufnahme");
    xdotool("key Return");
    ASSERT_TRUE(warten_auf(kGestoppt, 2)) << programm_->text();
    bild("panel-3-arbeit");
    text_angekommen(2);
    bild("panel-4-ergebnis");
    EXPECT_EQ(zeilen(kGestoppt), 2u) << "Enter stopped once";

    Verlauf v;
    ASSERT_TRUE(eventually([&] { return !(v = verlauf_lesen(installation_->verlauf())).transkripte.empty(); }, 10s));
    ASSERT_EQ(v.aufnahmen.size(), 1u);
    EXPECT_GT(v.aufnahmen[0].dauer, 0) << "the recording's duration";
    ASSERT_EQ(v.transkripte.size(), 1u);
    EXPECT_EQ(v.transkripte[0].aufnahme_id, v.aufnahmen[0].id);
    EXPECT_EQ(v.transkripte[0].text, kText);
}

// Hold mode: a tap shorter than the hold threshold starts but does not stop; a press while
// recording stops; a long hold records until the keys are let go.
TEST_F(Diktat, HaltemodusKurzesTippenStopptNichtLangesHaltenSchon) {
    ASSERT_NO_FATAL_FAILURE(starten({{"aufnahmeModus", "halten"}}, "halten"));

    xdotool("keydown ctrl+shift+space sleep 0.2 keyup ctrl+shift+space");
    ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
    ASSERT_NO_FATAL_FAILURE(sprechen());
    bild("halten-1-nach-tippen");
    EXPECT_EQ(zeilen(kGestoppt), 0u) << "letting go of a tap stopped the recording\n" << programm_->text();
    EXPECT_EQ(ziel_->text(), "");
    xdotool("key ctrl+shift+space");
    ASSERT_TRUE(warten_auf(kGestoppt)) << programm_->text();
    text_angekommen(1);

    xdotool("keydown ctrl+shift+space");
    ASSERT_TRUE(warten_auf(kGestartet, 2)) << programm_->text();
    ASSERT_NO_FATAL_FAILURE(sprechen());
    bild("halten-2-gehalten");
    EXPECT_EQ(zeilen(kGestoppt), 1u) << "stopped while the keys were held";
    xdotool("keyup ctrl+shift+space");
    ASSERT_TRUE(warten_auf(kGestoppt, 2)) << programm_->text();
    text_angekommen(2);
}

// The floating button: a click while the user writes elsewhere starts and leaves the focus
// there, a second click stops, and the text lands in that window.
TEST_F(Diktat, SchwebeknopfStartetUndStopptMitKlicks) {
    ASSERT_NO_FATAL_FAILURE(starten({{"schwebeknopf", true}, {"schwebeknopfOrt", "600,150"}}, "schwebeknopf"));
    const auto knopf = platform::find_window_by_title("WortFang – Knopf");
    ASSERT_TRUE(knopf);
    ASSERT_TRUE(eventually([&] { return x_.attributes(static_cast<Window>(*knopf)).map_state == IsViewable; }, 10s))
        << "the main view did not show the floating button";
    std::this_thread::sleep_for(500ms);  // drawn by its page
    const auto [kx, ky] = x_.origin(static_cast<Window>(*knopf));
    const std::string klick =
        "mousemove --sync " + std::to_string(kx + 26) + " " + std::to_string(ky + 26) + " click 1";
    bild("knopf-1-bereit");

    xdotool(klick);
    ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
    xdotool("mousemove 5 5");
    ASSERT_NO_FATAL_FAILURE(sprechen());
    EXPECT_EQ(x_.active_window(), ziel_->window()) << "the click took the focus";
    bild("knopf-2-aufnahme");
    xdotool(klick);
    ASSERT_TRUE(warten_auf(kGestoppt)) << programm_->text();
    text_angekommen(1);
    bild("knopf-3-ergebnis");
}

// The desktop's handler for web addresses: writes how many arguments it got, then each.
fs::path adressempfaenger_einrichten() {
    return empfaenger_einrichten("adressempfaenger", "%u", {"x-scheme-handler/http", "x-scheme-handler/https"}, true);
}

// A voice command: the user gave the search command the trigger "hallo", so the dictated
// "Hallo Welt" searches for "Welt" in the desktop's browser, and nothing is inserted.
TEST_F(Diktat, SprachbefehlOeffnetDieSucheStattEinzufuegen) {
    const auto geoeffnet = adressempfaenger_einrichten();
    const json befehle = json::array({{{"id", "search"},
                                       {"name", "Suchen"},
                                       {"description", "Sucht im Standard-Browser nach einem Begriff."},
                                       {"triggers", {"hallo"}},
                                       {"enabled", true},
                                       {"type", "search"}}});
    const std::string skript = "\nif (window.__WORTFANG__.label === 'main') localStorage.setItem("
                               "'wortfang-voice-commands', " +
                               json(befehle.dump()).dump() + ");\n";
    ASSERT_NO_FATAL_FAILURE(starten(json::object(), "sprachbefehl", skript));

    ASSERT_NO_FATAL_FAILURE(diktieren());
    ASSERT_TRUE(warten_auf("[VOICE-CMD] ✓ Executed: open_url")) << programm_->text();
    ASSERT_TRUE(eventually([&] { return fs::exists(geoeffnet); }, 10s))
        << "the handler was not started\n" << programm_->text();

    std::istringstream argumente(read_file(geoeffnet));
    std::string anzahl, adresse;
    std::getline(argumente, anzahl);
    std::getline(argumente, adresse);
    EXPECT_EQ(anzahl, "1") << "the address reached the handler as one argument";
    EXPECT_EQ(adresse.rfind("https://", 0), 0u) << adresse;
    EXPECT_NE(adresse.find("/search?q=Welt"), std::string::npos) << adresse;

    // The command consumed the dictation: nothing arrives, the clipboard is the user's.
    std::this_thread::sleep_for(2s);
    bild("sprachbefehl");
    EXPECT_EQ(ziel_->text(), "");
    EXPECT_EQ(zwischenablage(), kVorher);
    EXPECT_EQ(zeilen("[CMD] Einfuegen fertig"), 0u) << programm_->text();
}

// Size of the recording `bytes` begin with, from the program's recordings folder; 0 for none.
std::size_t aufnahme_am_anfang(std::string_view bytes) {
    for (const auto& eintrag : fs::directory_iterator(session_dir() / "aufnahmen")) {
        if (eintrag.path().extension() != ".wav") continue;
        const auto wav = read_file(eintrag.path());
        if (wav.size() > 44 && bytes.substr(0, wav.size()) == wav) return wav.size();
    }
    return 0;
}

std::string base64_lesen(const std::string& text) {
    gsize laenge = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &laenge);
    std::string ergebnis(reinterpret_cast<const char*>(bytes), laenge);
    g_free(bytes);
    return ergebnis;
}

// Signed in, remote recognition: the relay gets the recording with the session's access token,
// and the text it answers is what arrives.
TEST_F(Diktat, RelayErkenntMitDemZugangDerSitzung) {
    ASSERT_NO_FATAL_FAILURE(angemeldet_starten("relay", json::object()));
    ASSERT_NO_FATAL_FAILURE(diktieren());
    text_angekommen(1, "Text vom Relay");
    bild("relay");

    const auto aufrufe = fake_->anfragen("/functions/v1/");
    ASSERT_EQ(aufrufe.size(), 1u) << aufrufe.dump(2);
    EXPECT_EQ(aufrufe[0]["path"], "/functions/v1/transcribe");
    EXPECT_EQ(aufrufe[0]["headers"].value("authorization", ""),
              "Bearer " + sitzung_["access_token"].get<std::string>());
    const auto& body = aufrufe[0]["body"];
    ASSERT_TRUE(body.is_object() && body.contains("audio")) << body.dump().substr(0, 200);
    EXPECT_EQ(body.value("language", ""), "de");
    const auto wav = base64_lesen(body["audio"].get<std::string>());
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(aufnahme_am_anfang(wav), wav.size()) << "the relay got something else than the recording";
    EXPECT_EQ(zeilen("[TRANSCRIBE] Method: whisper.cpp"), 0u) << programm_->text();
}

// The relay refuses (its provider is down): the same recording is recognised here, the panel
// says so, and the dictation's text still arrives.
TEST_F(Diktat, RelayLehntAbUndDasLokaleModellUebernimmt) {
    const json abgelehnt = {{"status", 503}, {"body", {{"grund", "anbieter"}}}};
    ASSERT_NO_FATAL_FAILURE(angemeldet_starten("relay-abgelehnt", {{"functions", {{"transcribe", abgelehnt}}}}));
    ASSERT_NO_FATAL_FAILURE(diktieren());
    text_angekommen(1);
    bild("relay-abgelehnt");
    // The panel brought forward, while it may still show its warning.
    xdotool("key ctrl+shift+f");
    eventually([&] { return x_.active_window() == platform::find_window_by_title("Voice Recorder"); }, 5s);
    std::this_thread::sleep_for(300ms);
    bild("relay-abgelehnt-panel");

    EXPECT_TRUE(warten_auf("TEST Meldung Diktat läuft mit dem lokalen Modell weiter.", 1, 5s)) << programm_->text();
    EXPECT_EQ(fake_->anfragen("/functions/v1/transcribe").size(), 1u) << "the relay was asked first, once";
}

// An administrator's OpenAI key in the policy: the recording goes to OpenAI (here a local
// server at the address given for this run), its text arrives, and the relay is not asked.
TEST_F(Diktat, OpenAiMitDemSchluesselDerRichtlinie) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can make a place that only the administrator can change";
    constexpr const char* kSchluessel = "sk-richtlinie-test";
    test_http::Server openai(test_http::Reply::json(200, R"({"text":"Text von OpenAI"})"));
    ASSERT_NO_FATAL_FAILURE(angemeldet_starten("openai", json::object(), {"WORTFANG_OPENAI_URL=" + openai.url()},
                                               {{"openaiApiKey", kSchluessel}}));
    ASSERT_NO_FATAL_FAILURE(diktieren());
    text_angekommen(1, "Text von OpenAI");
    bild("openai");

    const auto anfragen = openai.requests();
    ASSERT_EQ(anfragen.size(), 1u);
    const auto& a = anfragen[0];
    EXPECT_EQ(a.request_line, "POST /v1/audio/transcriptions HTTP/1.1");
    EXPECT_EQ(a.header("Authorization"), std::string("Bearer ") + kSchluessel);
    EXPECT_EQ(a.header("Content-Type").value_or("").rfind("multipart/form-data; boundary=", 0), 0u);
    const std::string datei_kopf = "name=\"file\"; filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n";
    const auto datei = a.body.find(datei_kopf);
    ASSERT_NE(datei, std::string::npos) << a.body.substr(0, 300);
    const auto inhalt = std::string_view(a.body).substr(datei + datei_kopf.size());
    EXPECT_EQ(inhalt.substr(0, 4), "RIFF");
    EXPECT_GT(aufnahme_am_anfang(inhalt), 0u) << "the file part is not the recording";
    EXPECT_NE(a.body.find("name=\"model\"\r\n\r\nwhisper-1\r\n"), std::string::npos);
    EXPECT_TRUE(fake_->anfragen("/functions/v1/").empty()) << "the relay was asked as well";
}


// ---------------------------------------------------------------------------------------------
// Dictation mode off, as a new user meets it: the shortcut in another program brings the panel
// up, Enter starts, speech, Enter stops, and the text goes to the program the user was in. A
// real editor (Mousepad) must get it and the user's clipboard must come back; a program that
// never reads the clipboard must not be told it has the text. The not-read outcome is pictured
// in both themes. A test entry of its own (desktop.diktat_panel).

constexpr const char* kInZwischenablage = "In der Zwischenablage — mit Strg+V einfügen";

// In the main window's page: once the status line's notice that the text waits on the
// clipboard has gone, the theme changes to dark as the settings window changes it. In the
// indicator's page: what its result shows.
constexpr const char* kSonde = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label === 'aufnahmeanzeige') {
    let zuletzt = '';
    setInterval(() => {
      const b = document.body;
      const stand = b.dataset.phase === 'ergebnis'
        ? 'ergebnis ablage=' + b.dataset.ablage + ' ' + document.querySelector('.text').textContent : '';
      if (stand !== zuletzt && stand) w.log(3, 'TEST Anzeige ' + stand);
      zuletzt = stand;
    }, 100);
  }
  if (w.label !== 'main') return;
  let gesehen = false;
  const warten = setInterval(() => {
    const m = document.querySelector('.diktat-meldung');
    const da = !!m && m.textContent.includes('Zwischenablage');
    if (da) gesehen = true;
    if (da || !gesehen) return;
    clearInterval(warten);
    w.emit('theme-changed', 'dark');
  }, 50);
  w.listen('theme-changed', (t) => setTimeout(() => w.log(3, 'TEST Thema ' + t), 300));
})();
)JS";

// A page just changed, or a window just shown, reaches the screen a moment after its page
// reports it; pictures wait that long.
constexpr auto kMalen = 1s;

std::string getrimmt(const std::string& text) {
    const auto anfang = text.find_first_not_of(" \t\r\n");
    if (anfang == std::string::npos) return "";
    return text.substr(anfang, text.find_last_not_of(" \t\r\n") - anfang + 1);
}

class PanelDiktat : public Diktat {
protected:
    // The shortcut brings the panel up over the program in front, with the keyboard.
    void panel_holen() {
        const auto fokus = zeilen("[CMD] ensure_focus");
        xdotool("key ctrl+shift+space");
        const auto haupt = platform::find_window_by_title("Voice Recorder");
        ASSERT_TRUE(haupt);
        ASSERT_TRUE(eventually([&] { return x_.active_window() == *haupt; }, 10s)) << "the panel did not come up";
        // Its view has the keyboard once it has asked for the focus.
        ASSERT_TRUE(warten_auf("[CMD] ensure_focus", fokus + 1, 10s)) << programm_->text();
    }

    // The panel by the shortcut; Enter, speech, Enter.
    void im_panel_diktieren() {
        ASSERT_NO_FATAL_FAILURE(panel_holen());
        xdotool("key Return");
        ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
        ASSERT_NO_FATAL_FAILURE(sprechen());
        xdotool("key Return");
        ASSERT_TRUE(warten_auf(kGestoppt)) << programm_->text();
        ASSERT_TRUE(warten_auf("[CMD] Einfuegen fertig")) << programm_->text();
    }
};

TEST_F(PanelDiktat, KuerzelHoltDasPanelUndDerTextLandetInMousepad) {
    ASSERT_NO_FATAL_FAILURE(starten({{"dictationMode", false}}, "mousepad", kSonde));
    Mousepad mousepad(x_, "mousepad-ziel");
    ASSERT_NE(mousepad.fenster(), 0u);

    ASSERT_NO_FATAL_FAILURE(im_panel_diktieren());
    EXPECT_EQ(zeilen("-> FensterHolen"), 1u) << "dictation mode is off: the shortcut only brings the panel up";
    EXPECT_EQ(zeilen("[DICTATION] Saved foreground HWND: "), 1u) << programm_->text();
    EXPECT_TRUE(eventually([&] { return x_.active_window() == mousepad.fenster(); }, 10s))
        << "the text went elsewhere than Mousepad";
    EXPECT_EQ(getrimmt(mousepad.speichern_bis(kText)), kText) << programm_->text();
    EXPECT_TRUE(eventually([&] { return zwischenablage() == kVorher; }, 10s))
        << "the clipboard holds '" << zwischenablage() << "'";
    EXPECT_TRUE(warten_auf("TEST Anzeige ergebnis ablage=nein " + std::string(kText), 1, 10s)) << programm_->text();
    EXPECT_EQ(zeilen(kInZwischenablage), 0u);
    bild("panel-mousepad");
}

// A program where Ctrl+V is a key like any other: the panel stays (minimizeAfterTranscription
// off) and says the text waits on the clipboard, as the indicator does, instead of a check mark.
// Pictured in the light theme after the dictation, in the dark one after the panel's Einfügen.
TEST_F(PanelDiktat, UngelesenSagtZwischenablageStattHaken) {
    ASSERT_NO_FATAL_FAILURE(
        starten({{"dictationMode", false}, {"minimizeAfterTranscription", false}}, "ungelesen", kSonde));
    Textfenster liest_nie("Liest nie", {"nie"}, LESER_BIN);
    ASSERT_NE(liest_nie.window(), 0u);
    const std::string meldung = std::string("TEST Meldung ") + kInZwischenablage;

    ASSERT_NO_FATAL_FAILURE(im_panel_diktieren());
    ASSERT_TRUE(warten_auf(meldung, 1, 10s)) << programm_->text();
    std::this_thread::sleep_for(kMalen);
    bild("panel-ungelesen-hell");
    EXPECT_EQ(zeilen("[CLIPBOARD] Ziel hat nicht gelesen, Text bleibt in der Zwischenablage"), 1u) << programm_->text();
    // The indicator is a window of its own; under load it paints after the panel's notice.
    EXPECT_TRUE(warten_auf("TEST Anzeige ergebnis ablage=ja " + std::string(kText), 1, 10s)) << programm_->text();
    EXPECT_EQ(zeilen("TEST Anzeige ergebnis ablage=ja " + std::string(kText)), 1u) << programm_->text();
    EXPECT_EQ(zeilen("TEST Anzeige ergebnis ablage=nein"), 0u) << "a check mark was shown first";
    EXPECT_EQ(getrimmt(zwischenablage()), kText) << "the text to paste by hand";
    EXPECT_EQ(liest_nie.text(), "");

    // Once the notice has gone: the panel's Einfügen (Enter) into the same program.
    ASSERT_TRUE(warten_auf("TEST Thema dark", 1, 20s)) << programm_->text();
    ASSERT_NO_FATAL_FAILURE(panel_holen());
    xdotool("key Return");
    ASSERT_TRUE(warten_auf(meldung, 2, 20s)) << programm_->text();
    std::this_thread::sleep_for(kMalen);
    bild("panel-ungelesen-dunkel");
    EXPECT_EQ(zeilen("[CLIPBOARD] Ziel hat nicht gelesen, Text bleibt in der Zwischenablage"), 2u) << programm_->text();
    EXPECT_EQ(zeilen("TEST Anzeige ergebnis ablage=nein"), 0u);

    // Quitting while the program still serves the text for a late reader ends at once and cleanly.
    kill(programm_->pid, SIGTERM);
    EXPECT_EQ(programm_->wait(20s), 0) << programm_->text();
    EXPECT_EQ(zeilen("[QUIT] beendet"), 1u) << programm_->text();
}

}  // namespace
