// The account in the real program under a private X display: from the main window's no-account
// band to the first-start window, which signs in against the local fake backend under the pages'
// real content-security policy and their own scheme; the main window reloads without the band,
// and the session is still there after a restart. Keys are typed as a user types them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "artefakte.hpp"
#include "fake_backend.hpp"
#include "installation.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/single_instance.hpp"
#include "programm.hpp"
#include "x_probe.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

constexpr const char* kEmail = "ich@beispiel.de";
constexpr const char* kKennwort = "richtig-geheim";
constexpr const char* kKontoFenster = "WortFang – Konto";

// In every page: the theme of the run, and what the test needs to know. The main window says
// whether its no-account band shows and, when told to, presses its button; the first-start
// window reports each message of its form.
std::string seitenskript(const std::string& thema, bool band_druecken) {
    return R"JS(
(() => {
  const w = window.__WORTFANG__;
  localStorage.setItem('theme', ')JS" +
           thema + R"JS(');
  if (w.label === 'main') {
    const warten = setInterval(() => {
      if (!document.querySelector('.panel')) return;
      clearInterval(warten);
      setTimeout(() => {
        const knopf = [...document.querySelectorAll('.band button')].find((b) => b.textContent.trim() === 'Konto anlegen');
        w.log(3, 'TEST Band ' + (knopf ? 'ja' : 'nein'));
        if (knopf && )JS" +
           (band_druecken ? "true" : "false") + R"JS() knopf.click();
      }, 500);
    }, 50);
  }
  if (w.label === 'erststart') {
    let zuletzt = null;
    setInterval(() => {
      if (!document.querySelector('.kontomaske')) return;
      const m = document.querySelector('.kontomaske [role=alert], .kontomaske [role=status]');
      const text = m ? m.textContent : '';
      if (text !== zuletzt) w.log(3, 'TEST Meldung ' + text);
      zuletzt = text;
    }, 100);
  }
})();
)JS";
}

class Konto : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::init_toolkit()) << "keine X-Anzeige"; }

    void SetUp() override {
        ASSERT_TRUE(fake_.laeuft()) << fake_.ausgabe();
        // Each test starts without a stored session: the web views' storage goes.
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "wortfang-desktop" / "webview");
        // A user who finished the introduction and chose to go on without an account.
        installation_ = std::make_unique<Installation>(
            session_dir() / "wortfang", WORTFANG_MIT_SKRIPT_BIN, WORTFANG_BUILD_DIR, std::vector<fs::path>{},
            json{{"einstellungenStand", 5}, {"einfuehrungStand", 1}, {"ohneKonto", true}, {"transcriptionMode", "local"}});
    }

    // Starts the program against the fake and waits until the main window's band has been looked at.
    std::unique_ptr<Program> starten(const std::string& name, const std::string& thema, bool band_druecken,
                                     const std::string& backend = {}) {
        auto p = std::make_unique<Program>(
            name, seitenskript(thema, band_druecken),
            std::vector<std::string>{"WORTFANG_BACKEND_URL=" + (backend.empty() ? fake_.url() : backend),
                                     "WORTFANG_BACKEND_KEY=" + fake_.schluessel()},
            installation_->programm());
        EXPECT_TRUE(eventually([&] { return p->text().find("TEST Band ") != std::string::npos; }))
            << "the main window never showed its panel\n"
            << p->text();
        return p;
    }

    // Waits for the first-start window and gives it the keyboard.
    static void kontofenster_bereit(const Program& p) {
        ASSERT_TRUE(eventually([&] { return platform::find_window_by_title(kKontoFenster).has_value(); }))
            << "no first-start window\n"
            << p.text();
        ASSERT_TRUE(eventually([&] { return p.text().find("TEST Meldung ") != std::string::npos; }))
            << "the first-start page never drew its form\n"
            << p.text();
        std::this_thread::sleep_for(500ms);
        xdotool(std::string("search --name '^") + kKontoFenster + "$' windowactivate --sync");
    }

    // Address, Tab, password, Enter: the address field has the keyboard when the page opens.
    static void anmelden(const std::string& email, const std::string& kennwort) {
        xdotool("type --delay 20 '" + email + "'");
        xdotool("key Tab");
        xdotool("type --delay 20 '" + kennwort + "'");
        xdotool("key Return");
    }

    static bool enthaelt(const Program& p, const std::string& teil) { return p.text().find(teil) != std::string::npos; }

    FakeBackend fake_{json{{"users", json::array({{{"email", kEmail}, {"password", kKennwort}}})}}};
    std::unique_ptr<Installation> installation_;
};

TEST_F(Konto, VomBandZurAnmeldungUndNachDemNeustartAngemeldet) {
    {
        auto p = starten("konto-hell", "light", true);
        ASSERT_TRUE(enthaelt(*p, "TEST Band ja")) << p->text();
        ASSERT_NO_FATAL_FAILURE(kontofenster_bereit(*p));
        bildschirm_ablegen("konto-erststart-hell");

        // A wrong password: the form says so in German and keeps the keyboard in the password.
        anmelden(kEmail, "falsch-geraten");
        ASSERT_TRUE(eventually([&] {
            return enthaelt(*p, "TEST Meldung Adresse oder Kennwort stimmen nicht.");
        })) << p->text();
        std::this_thread::sleep_for(500ms);  // the web view has drawn what its page holds
        bildschirm_ablegen("konto-erststart-fehler-hell");

        xdotool("key ctrl+a");
        xdotool(std::string("type --delay 20 '") + kKennwort + "'");
        xdotool("key Return");
        ASSERT_TRUE(eventually([&] { return enthaelt(*p, "[STARTUP] Einrichtung abgeschlossen — Panel lädt neu"); }))
            << p->text();
        EXPECT_TRUE(enthaelt(*p, "[KONTO] angemeldet")) << p->text();
        EXPECT_TRUE(eventually([&] { return !platform::find_window_by_title(kKontoFenster).has_value(); }));
        // The reloaded panel finds the session and no longer shows the band.
        EXPECT_TRUE(eventually([&] { return enthaelt(*p, "TEST Band nein"); })) << p->text();
        EXPECT_TRUE(enthaelt(*p, "[AuthContext] Initial session check: angemeldet")) << p->text();
        std::this_thread::sleep_for(500ms);
        bildschirm_ablegen("konto-panel-angemeldet-hell");
    }

    // A restart keeps the session: no band, the provider reads the address at once.
    auto p = starten("konto-dunkel", "dark", false);
    EXPECT_TRUE(enthaelt(*p, "TEST Band nein")) << p->text();
    EXPECT_TRUE(eventually([&] { return enthaelt(*p, "[AuthContext] Initial session check: angemeldet"); }))
        << p->text();
    EXPECT_FALSE(enthaelt(*p, kEmail)) << "the address stays out of the log\n" << p->text();
}

// The panel stays above other windows; the first-start window it opens from its band must not
// hide behind it. The panel steps back while that window is open and is on top again after.
TEST_F(Konto, DasKontofensterStehtUeberDemPanel) {
    auto p = starten("konto-ueber-dem-panel", "light", true);
    ASSERT_TRUE(enthaelt(*p, "TEST Band ja")) << p->text();
    const auto panel = platform::find_window_by_title("Voice Recorder");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(eventually([&] { return platform::find_window_by_title(kKontoFenster).has_value(); })) << p->text();
    const auto konto = static_cast<Window>(*platform::find_window_by_title(kKontoFenster));
    const auto hauptfenster = static_cast<Window>(*panel);
    XProbe x;
    auto sichtbar = [&](Window w) { return x.attributes(w).map_state == IsViewable; };
    EXPECT_TRUE(eventually([&] {
        return sichtbar(konto) && sichtbar(hauptfenster) &&
               x.stacking_position(konto) > x.stacking_position(hauptfenster) && x.stacking_position(hauptfenster) >= 0;
    })) << "the first-start window is below the panel: " << x.stacking_position(konto) << " < "
        << x.stacking_position(hauptfenster);
    EXPECT_FALSE(x.is_above(hauptfenster)) << "the panel still holds its place above all windows";
    EXPECT_TRUE(eventually([&] { return enthaelt(*p, "TEST Meldung "); })) << "the form was never drawn";
    std::this_thread::sleep_for(1s);
    bildschirm_ablegen("konto-ueber-dem-panel-hell");

    x.request_close(konto);
    EXPECT_TRUE(eventually([&] { return !platform::find_window_by_title(kKontoFenster).has_value(); }));
    EXPECT_TRUE(eventually([&] { return x.is_above(hauptfenster); })) << "the panel is not back on top";
}

// Without a reachable backend the form tells the user in German, not with the web view's own words.
TEST_F(Konto, OhneVerbindungSagtDieMaskeEsAufDeutsch) {
    auto p = starten("konto-ohne-verbindung", "dark", true, "http://127.0.0.1:9");
    ASSERT_TRUE(enthaelt(*p, "TEST Band ja")) << p->text();
    ASSERT_NO_FATAL_FAILURE(kontofenster_bereit(*p));
    bildschirm_ablegen("konto-erststart-dunkel");
    anmelden(kEmail, kKennwort);
    EXPECT_TRUE(eventually([&] {
        return enthaelt(*p, "TEST Meldung Keine Verbindung. Für die Einrichtung wird einmalig Internet benötigt.");
    })) << p->text();
    std::this_thread::sleep_for(500ms);
    bildschirm_ablegen("konto-erststart-ohne-verbindung-dunkel");
}

}  // namespace
