// Whole dictations with the real program under a private X display with a window manager: a
// PulseAudio microphone speaks German, the generated micro model recognises it (it answers
// "Hallo Welt" for any speech), and the text has to arrive in another program's window, the
// way a user dictates with the shortcut, the panel, hold mode and the floating button.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../audio/pulse_server.hpp"
#include "../support/http_server.hpp"
#include "artefakte.hpp"
#include "fake_backend.hpp"
#include "installation.hpp"
#include "programm.hpp"
#include "textfenster.hpp"
#include "x_probe.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

constexpr const char* kVorher = "Vorher kopiert";
constexpr const char* kText = "Hallo Welt";
constexpr const char* kGestartet = "[CMD] Started: ";
constexpr const char* kGestoppt = "[CMD] Stopped: ";
// The account in the local fake backend.
constexpr const char* kEmail = "diktat@beispiel.de";
constexpr const char* kKennwort = "richtig-geheim";

// In the main window's page: where the panel's buttons are (by their label), whenever that
// changes, so the test can click them as a hand would, and each status message the panel shows.
// It only looks; the page is the program's.
constexpr const char* kKnopfSonde = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label !== 'main') return;
  let zuletzt = '';
  let meldung = '';
  setInterval(() => {
    const m = document.querySelector('.diktat-meldung');
    const zeichen = m && m.querySelector('.diktat-meldung-zeichen');
    const mt = m ? m.textContent.slice(zeichen ? zeichen.textContent.length : 0).trim() : '';
    if (mt !== meldung && mt !== '') w.log(3, 'TEST Meldung ' + mt);
    meldung = mt;
    const knoepfe = {};
    for (const b of document.querySelectorAll('button')) {
      if (b.getClientRects().length === 0) continue;
      const r = b.getBoundingClientRect();
      knoepfe[b.getAttribute('aria-label') || b.textContent.trim()] =
        [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    }
    const text = JSON.stringify(knoepfe);
    if (text !== zuletzt) w.log(3, 'TEST Knoepfe ' + text);
    zuletzt = text;
  }, 200);
})();
)JS";

// Settings of a user who finished the introduction and recognises locally with the micro model.
json einstellungen(json abweichend) {
    json e = {{"einstellungenStand", 5},      {"einfuehrungStand", 1},
              {"transcriptionMode", "local"}, {"sttModel", "ggml-micro.bin"},
              {"dictationMode", true},        {"outputDirectory", (session_dir() / "aufnahmen").string()}};
    e.update(abweichend);
    return e;
}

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

std::size_t vorkommen(const std::string& text, const std::string& teil) {
    std::size_t n = 0;
    for (auto at = text.find(teil); at != std::string::npos; at = text.find(teil, at + teil.size())) ++n;
    return n;
}

void xdotool(const std::string& argumente) { ASSERT_EQ(std::system(("xdotool " + argumente).c_str()), 0) << argumente; }

class Diktat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::init_toolkit()) << "keine X-Anzeige"; }

    void SetUp() override {
        // Each test starts without a stored session: the web views' storage goes.
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "wortfang-desktop" / "webview");
        ASSERT_TRUE(server_.ready()) << server_.log();
        mikro_ = std::make_unique<audio_test::Feeder>(server_, server_.mics()[0]);
        ASSERT_TRUE(mikro_->ok());
        ASSERT_GT(audio_test::german_speech().size(), 16000u) << "espeak-ng and sox gave no usable speech";
    }

    // Starts the program with these settings (and an administrator policy, when given) and waits
    // until its main view is through its start; then the text window opens and takes the focus,
    // with text of its own on the clipboard.
    void starten(const json& abweichend, const std::string& name, const std::string& skript = {},
                 std::vector<std::string> umgebung = {}, const json& richtlinie = nullptr) {
        installation_ =
            std::make_unique<Installation>(session_dir() / "wortfang", WORTFANG_MIT_SKRIPT_BIN, WORTFANG_BUILD_DIR,
                                           std::vector<fs::path>{MIKRO_MODELL}, einstellungen(abweichend));
        // The installation's folder is its data folder, where the policy is looked for first.
        if (!richtlinie.is_null())
            std::ofstream(installation_->programm().parent_path() / "richtlinie.json") << richtlinie.dump();
        umgebung.push_back("PULSE_SERVER=" + server_.address());
        programm_ = std::make_unique<Program>(name, kKnopfSonde + skript, umgebung, installation_->programm());
        ASSERT_TRUE(eventually([&] {
            const auto text = programm_->text();
            return text.find("[MAIN] Kernverbindung bereit") != std::string::npos &&
                   text.find("[DIKTAT] Kernverbindung bereit") != std::string::npos &&
                   text.find("[KNOPF] Schwebeknopf bereit") != std::string::npos;
        })) << "the main view never got through its start\n"
            << programm_->text();
        // The panel shows with the focus and hands it to its view; once that has settled the
        // user turns to another program.
        ASSERT_TRUE(eventually(
            [&] {
                const auto vorher = zeilen("[CMD] ensure_focus");
                std::this_thread::sleep_for(1s);
                return vorher > 0 && zeilen("[CMD] ensure_focus") == vorher;
            },
            20s))
            << "the panel never took the focus or keeps taking it\n"
            << programm_->text();
        ziel_ = std::make_unique<Textfenster>("Ziel-" + name, std::vector<std::string>{"--clipboard", kVorher});
        ASSERT_NE(ziel_->window(), 0u);
        ASSERT_TRUE(eventually([&] { return x_.active_window() == ziel_->window(); }, 10s))
            << "the text window has no focus";
    }

    // A user signed in to the hosted backend (the local fake, started with `fake_optionen`) who
    // chose remote recognition: the program starts with the session the backend's client stored
    // at the sign-in.
    void angemeldet_starten(const std::string& name, json fake_optionen, std::vector<std::string> umgebung = {},
                            const json& richtlinie = nullptr) {
        fake_optionen["users"] = json::array({{{"email", kEmail}, {"password", kKennwort}}});
        fake_.emplace(fake_optionen);
        ASSERT_TRUE(fake_->laeuft()) << fake_->ausgabe();
        sitzung_ = fake_->anmelden(kEmail, kKennwort);
        ASSERT_TRUE(sitzung_.is_object());
        umgebung.push_back("WORTFANG_BACKEND_URL=" + fake_->url());
        umgebung.push_back("WORTFANG_BACKEND_KEY=" + fake_->schluessel());
        ASSERT_NO_FATAL_FAILURE(starten({{"transcriptionMode", "api"}}, name,
                                        FakeBackend::sitzung_im_hauptfenster(sitzung_), umgebung, richtlinie));
        ASSERT_TRUE(warten_auf(std::string("[AuthContext] Initial session check: ") + kEmail, 1, 10s))
            << "the main window found no session\n"
            << programm_->text();
    }

    // One dictation with the shortcut while the text window has the focus: start, speech, stop.
    void diktieren() {
        xdotool("key ctrl+shift+space");
        ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
        ASSERT_NO_FATAL_FAILURE(sprechen());
        xdotool("key ctrl+shift+space");
        ASSERT_TRUE(warten_auf(kGestoppt)) << programm_->text();
    }

    std::size_t zeilen(const std::string& teil) const { return vorkommen(programm_->text(), teil); }

    // Waits until the program has logged `teil` at least `n` times.
    bool warten_auf(const std::string& teil, std::size_t n = 1, std::chrono::seconds frist = 30s) {
        return eventually([&] { return zeilen(teil) >= n; }, frist);
    }

    // German speech into the microphone, until the recording has taken all of it.
    void sprechen() {
        mikro_->play(audio_test::as_bytes(audio_test::german_speech()));
        ASSERT_TRUE(mikro_->wait_drained(20s));
        std::this_thread::sleep_for(300ms);
    }

    // What the clipboard offers other programs now.
    static std::string zwischenablage() {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string ergebnis = text ? text : "";
        g_free(text);
        return ergebnis;
    }

    // The text window holds the dictated text of `n` dictations, and the clipboard its earlier content.
    void text_angekommen(std::size_t n, const std::string& text = kText) {
        std::string erwartet;
        for (std::size_t i = 0; i < n; ++i) erwartet += text;
        EXPECT_TRUE(eventually([&] { return ziel_->text() == erwartet; }))
            << "the text window holds '" << ziel_->text() << "'\n"
            << programm_->text();
        EXPECT_TRUE(eventually([&] { return zwischenablage() == kVorher; }, 10s))
            << "the clipboard holds '" << zwischenablage() << "'";
        // The dictation is through once the insertion has answered; then the indicator shows the text.
        eventually([&] { return zeilen("[CMD] Einfuegen fertig") >= n; }, 10s);
        std::this_thread::sleep_for(300ms);
    }

    // Clicks the panel's button whose label begins with `name`, where the page last showed it.
    void knopf_klicken(const std::string& name) {
        const auto stelle = [&]() -> std::optional<std::pair<int, int>> {
            const auto text = programm_->text();
            const auto at = text.rfind("TEST Knoepfe ");
            if (at == std::string::npos) return std::nullopt;
            const auto knoepfe = json::parse(text.substr(at + 13, text.find('\n', at) - at - 13), nullptr, false);
            if (!knoepfe.is_object()) return std::nullopt;
            for (const auto& [label, mitte] : knoepfe.items())
                if (label.rfind(name, 0) == 0) return std::make_pair(mitte[0].get<int>(), mitte[1].get<int>());
            return std::nullopt;
        };
        ASSERT_TRUE(eventually([&] { return stelle().has_value(); }, 10s)) << "no button '" << name << "' in the panel";
        std::this_thread::sleep_for(500ms);  // a panel that just changed its height has settled
        const auto haupt = platform::find_window_by_title("Voice Recorder");
        ASSERT_TRUE(haupt && stelle());
        const auto [fx, fy] = x_.origin(static_cast<Window>(*haupt));
        xdotool("mousemove --sync " + std::to_string(fx + stelle()->first) + " " +
                std::to_string(fy + stelle()->second) + " click 1");
    }

    static void bild(const std::string& name) { bildschirm_ablegen("diktat-" + name); }

    audio_test::PulseServer server_{audio_test::standard_mics()};
    std::unique_ptr<audio_test::Feeder> mikro_;
    std::optional<FakeBackend> fake_;
    json sitzung_;
    std::unique_ptr<Installation> installation_;
    std::unique_ptr<Program> programm_;
    std::unique_ptr<Textfenster> ziel_;
    XProbe x_;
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

// The desktop's handler for web addresses, as the program's children see it: a desktop entry in
// the session's private data folder whose program writes its arguments, one per line, to a file.
fs::path adressempfaenger_einrichten() {
    const fs::path daten = std::getenv("XDG_DATA_HOME");
    const fs::path konfiguration = std::getenv("XDG_CONFIG_HOME");
    const auto protokoll = session_dir() / "geoeffnet.txt";
    const auto skript = session_dir() / "adressempfaenger";
    fs::remove(protokoll);
    std::ofstream(skript) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << protokoll.string() << ".teil'\n"
                          << "mv '" << protokoll.string() << ".teil' '" << protokoll.string() << "'\n";
    fs::permissions(skript, fs::perms::owner_all);
    fs::create_directories(daten / "applications");
    std::ofstream(daten / "applications" / "adressempfaenger.desktop")
        << "[Desktop Entry]\nType=Application\nName=Adressempfaenger\nExec=" << skript.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
    fs::create_directories(konfiguration);
    std::ofstream(konfiguration / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=adressempfaenger.desktop\n"
           "x-scheme-handler/http=adressempfaenger.desktop\n";
    return protokoll;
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

}  // namespace
