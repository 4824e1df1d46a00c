#pragma once
// The real program with its panel under a private X display with a window manager, for tests
// that use it as a person would: it starts with settings of its own (signed in against the
// local fake backend, if asked), another program's text window has the focus and text of its
// own on the clipboard, and the panel's buttons are clicked where its page shows them.
//
//   class Mein : public PanelTest { public: Mein() : PanelTest("kopierter Text") {} };
//   angemeldet_starten("name", fake_optionen);   // or starten(einstellungen, "name")
//   knopf_klicken("Weiter");  warten_auf("[CMD] ...");  ziel_->text();
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../audio/pulse_server.hpp"
#include "artefakte.hpp"
#include "fake_backend.hpp"
#include "installation.hpp"
#include "programm.hpp"
#include "textfenster.hpp"
#include "x_probe.hpp"

namespace desktop_test {

constexpr const char* kGestartet = "[CMD] Started: ";
constexpr const char* kGestoppt = "[CMD] Stopped: ";

// The desktop's program for these MIME types, as the program's children see it: a desktop entry
// named `name` in the session's private data folder whose program writes its arguments (`feld`:
// the entry's field code), one per line and after their count when `mit_anzahl`, to the file
// returned here.
inline fs::path empfaenger_einrichten(const std::string& name, const std::string& feld,
                                      const std::vector<std::string>& typen, bool mit_anzahl) {
    const fs::path daten = std::getenv("XDG_DATA_HOME");
    const fs::path konfiguration = std::getenv("XDG_CONFIG_HOME");
    const auto protokoll = session_dir() / (name + ".txt");
    const auto skript = session_dir() / name;
    fs::remove(protokoll);
    std::ofstream(skript) << "#!/bin/sh\nprintf '%s\\n' " << (mit_anzahl ? "\"$#\" " : "") << "\"$@\" > '"
                          << protokoll.string() << ".teil'\n"
                          << "mv '" << protokoll.string() << ".teil' '" << protokoll.string() << "'\n";
    fs::permissions(skript, fs::perms::owner_all);
    fs::create_directories(daten / "applications");
    std::string mime, standard;
    for (const auto& typ : typen) {
        mime += typ + ";";
        standard += typ + "=" + name + ".desktop\n";
    }
    std::ofstream(daten / "applications" / (name + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << skript.string() << " " << feld
        << "\nMimeType=" << mime << "\nNoDisplay=true\n";
    fs::create_directories(konfiguration);
    std::ofstream(konfiguration / "mimeapps.list") << "[Default Applications]\n" << standard;
    return protokoll;
}

// The file manager: writes the folder it was given.
inline fs::path dateimanager_einrichten() { return empfaenger_einrichten("dateimanager", "%f", {"inode/directory"}, false); }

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

// For a test's own probe: F8 in the main window's page changes the theme the way the settings
// window does, and the page reports each change once it is drawn, so one run pictures both themes.
constexpr const char* kThemaSonde = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label !== 'main') return;
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'F8') return;
    w.emit('theme-changed', document.documentElement.getAttribute('data-theme') === 'dark' ? 'light' : 'dark');
  });
  w.listen('theme-changed', (t) => setTimeout(() => w.log(3, 'TEST Thema ' + t), 500));
})();
)JS";

// Settings of a user who finished the introduction and recognises locally with the micro model.
inline nlohmann::json panel_einstellungen(const nlohmann::json& abweichend) {
    nlohmann::json e = {{"einstellungenStand", 5},      {"einfuehrungStand", 1},
                        {"transcriptionMode", "local"}, {"sttModel", "ggml-micro.bin"},
                        {"dictationMode", true},        {"outputDirectory", (session_dir() / "aufnahmen").string()}};
    e.update(abweichend);
    return e;
}

inline std::size_t vorkommen(const std::string& text, const std::string& teil) {
    std::size_t n = 0;
    for (auto at = text.find(teil); at != std::string::npos; at = text.find(teil, at + teil.size())) ++n;
    return n;
}

class PanelTest : public ::testing::Test {
protected:
    using json = nlohmann::json;

    // The account in the local fake backend.
    static constexpr const char* kEmail = "diktat@beispiel.de";
    static constexpr const char* kKennwort = "richtig-geheim";

    // `kopiert`: what the text window puts on the clipboard; `sonde`: a script of the test's own
    // for the main window's page, beside the button probe.
    explicit PanelTest(std::string kopiert, std::string sonde = {})
        : kopiert_(std::move(kopiert)), sonde_(std::move(sonde)) {}

    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::init_toolkit()) << "keine X-Anzeige"; }

    void SetUp() override {
        // Each test starts without a stored session: the web views' storage goes.
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "wortfang-desktop" / "webview");
        // The dictation view comes up only with a sound server to ask for devices.
        ASSERT_TRUE(server_.ready()) << server_.log();
    }

    // Starts the program with these settings (and an administrator policy, when given) and waits
    // until its main view is through its start; then the text window opens and takes the focus,
    // with text of its own on the clipboard.
    void starten(const json& abweichend, const std::string& name, const std::string& skript = {},
                 std::vector<std::string> umgebung = {}, const json& richtlinie = nullptr) {
        installation_ =
            std::make_unique<Installation>(session_dir() / "wortfang", WORTFANG_MIT_SKRIPT_BIN, WORTFANG_BUILD_DIR,
                                           modelle_, panel_einstellungen(abweichend));
        // A policy counts only where nobody but root can change it: the tests run as root, whose
        // installation folder is such a place.
        if (!richtlinie.is_null())
            std::ofstream(installation_->programm().parent_path() / "richtlinie.json") << richtlinie.dump();
        umgebung.push_back("PULSE_SERVER=" + server_.address());
        programm_ = std::make_unique<Program>(name, kKnopfSonde + sonde_ + skript, umgebung, installation_->programm());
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
        ziel_ = std::make_unique<Textfenster>("Ziel-" + name, std::vector<std::string>{"--clipboard", kopiert_});
        ASSERT_NE(ziel_->window(), 0u);
        ASSERT_TRUE(eventually([&] { return x_.active_window() == ziel_->window(); }, 10s))
            << "the text window has no focus";
    }

    // A user signed in to the hosted backend (the local fake, started with `fake_optionen`) who
    // chose remote recognition: the program starts with the session the backend's client stored
    // at the sign-in; `abweichend` are further settings.
    void angemeldet_starten(const std::string& name, json fake_optionen, std::vector<std::string> umgebung = {},
                            const json& richtlinie = nullptr, json abweichend = json::object()) {
        fake_optionen["users"] = json::array({{{"email", kEmail}, {"password", kKennwort}}});
        fake_.emplace(fake_optionen);
        ASSERT_TRUE(fake_->laeuft()) << fake_->ausgabe();
        sitzung_ = fake_->anmelden(kEmail, kKennwort);
        ASSERT_TRUE(sitzung_.is_object());
        umgebung.push_back("WORTFANG_BACKEND_URL=" + fake_->url());
        umgebung.push_back("WORTFANG_BACKEND_KEY=" + fake_->schluessel());
        abweichend["transcriptionMode"] = "api";
        ASSERT_NO_FATAL_FAILURE(starten(abweichend, name,
                                        FakeBackend::sitzung_im_hauptfenster(sitzung_), umgebung, richtlinie));
        ASSERT_TRUE(warten_auf("[AuthContext] Initial session check: angemeldet", 1, 10s))
            << "the main window found no session\n"
            << programm_->text();
    }

    std::size_t zeilen(const std::string& teil) const { return vorkommen(programm_->text(), teil); }

    // Waits until the program has logged `teil` at least `n` times.
    bool warten_auf(const std::string& teil, std::size_t n = 1, std::chrono::seconds frist = 30s) {
        return eventually([&] { return zeilen(teil) >= n; }, frist);
    }

    // The first microphone of the sound server, to speak into; made on first use.
    audio_test::Feeder& mikrofon() {
        if (!mikro_) mikro_ = std::make_unique<audio_test::Feeder>(server_, server_.mics()[0]);
        return *mikro_;
    }

    // German speech into the microphone, until the recording has taken all of it.
    void sprechen() {
        ASSERT_TRUE(mikrofon().ok());
        mikrofon().play(audio_test::as_bytes(audio_test::german_speech()));
        ASSERT_TRUE(mikrofon().wait_drained(20s));
        std::this_thread::sleep_for(300ms);
    }

    bool panel_vorn() {
        const auto haupt = platform::find_window_by_title("Voice Recorder");
        return haupt && x_.active_window() == *haupt;
    }

    // The focus shortcut brings the panel up with the keyboard (it would hide a panel in front).
    void panel_nach_vorn() {
        if (panel_vorn()) return;
        xdotool("key ctrl+shift+f");
        ASSERT_TRUE(eventually([&] { return panel_vorn(); }, 10s)) << "the panel did not come up";
    }

    // What the clipboard offers other programs now.
    static std::string zwischenablage() {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string ergebnis = text ? text : "";
        g_free(text);
        return ergebnis;
    }

    // The screen now as `name`-hell, then in the dark theme as `name`-dunkel, and back to the
    // light one. Needs kThemaSonde and the panel with the keyboard.
    void beide_themen(const std::string& name) {
        bildschirm_ablegen(name + "-hell");
        for (const std::string thema : {"dark", "light"}) {
            const auto vorher = zeilen("TEST Thema " + thema);
            xdotool("key F8");
            ASSERT_TRUE(warten_auf("TEST Thema " + thema, vorher + 1, 10s)) << programm_->text();
            if (thema == "dark") bildschirm_ablegen(name + "-dunkel");
        }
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

    const std::string kopiert_;
    const std::string sonde_;
    // What the installation's models folder holds.
    std::vector<fs::path> modelle_{MIKRO_MODELL};
    audio_test::PulseServer server_{audio_test::standard_mics()};
    std::unique_ptr<audio_test::Feeder> mikro_;
    std::optional<FakeBackend> fake_;
    json sitzung_;
    std::unique_ptr<Installation> installation_;
    std::unique_ptr<Program> programm_;
    std::unique_ptr<Textfenster> ziel_;
    XProbe x_;
};

}  // namespace desktop_test
