// The AI actions end to end with the real program, signed in against the local fake backend:
// a text copied in another program is answered by situation and the answer pasted back there,
// and a screen region chosen from the tray through the crop overlay is asked about. The views
// are pictured at each step that matters, in both themes.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <glib.h>

#include <optional>
#include <string>
#include <utility>

#include "panel_fixture.hpp"
#include "tray_host.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

// What the user copied in the other program: a mail with a line break and umlauts.
constexpr const char* kQuelle = "Hallo Frau Berg,\nkönnen wir das Gespräch auf Donnerstag, 14 Uhr, verschieben?";
constexpr const char* kAntwort = "Sehr geehrter Herr Brandt, gern bestätige ich Donnerstag, 14 Uhr.";
constexpr const char* kTextModell = "gpt-4.1-mini";
constexpr const char* kTextSystem =
    "Du bist ein Assistent, der hilft auf Nachrichten zu antworten. Analysiere den Text und generiere eine passende, "
    "hilfreiche Antwort basierend auf dem angegebenen Kontext. Antworte direkt mit dem Antworttext, ohne "
    "Erklärungen oder Vorbemerkungen.";
constexpr const char* kBildAntwort = "Im Ausschnitt steht: Ziel-screenshot";
constexpr const char* kBildModell = "gpt-4.1";
constexpr const char* kBildSystem =
    "Du bist ein Assistent, der hilft auf Nachrichten zu antworten. Analysiere den Screenshot und generiere eine "
    "passende, hilfreiche Antwort basierend auf dem angegebenen Kontext. Antworte direkt mit dem Antworttext, ohne "
    "Erklärungen oder Vorbemerkungen.";

// Beside the button probe, in the main window's page: what an AI view shows (its summary rows,
// the answer field, the error line and the preview's size) whenever that changes.
constexpr const char* kKiSonde = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label === 'screenshot-overlay') {
    const warten = setInterval(() => {
      const bild = document.querySelector('.overlay__bild');
      if (!bild || !bild.complete || !bild.naturalWidth) return;
      clearInterval(warten);
      w.log(3, 'TEST Overlay zeigt ' + bild.naturalWidth + 'x' + bild.naturalHeight);
    }, 50);
  }
  if (w.label !== 'main') return;
  let zuletzt = '';
  setInterval(() => {
    const text = (e) => (e ? e.textContent.trim() : null);
    const antwort = document.querySelector('.ki textarea[aria-label="Antwort"]');
    const vorschau = document.querySelector('.ki-vorschau');
    const stand = JSON.stringify({
      reihen: [...document.querySelectorAll('.ki-zusammenfassung')].map((r) =>
        [...r.children].map(text).filter((t) => t).join(' / ')),
      antwort: antwort ? antwort.value : null,
      fehler: text(document.querySelector('.ki .statuszeile--fehler')),
      vorschau: vorschau && vorschau.complete ? [vorschau.naturalWidth, vorschau.naturalHeight] : null,
    });
    if (stand !== zuletzt) w.log(3, 'TEST Ki ' + stand);
    zuletzt = stand;
  }, 200);
})();
)JS";

// A page that just changed, or a window just shown, reaches the screen a moment after its
// page reports it; pictures wait that long.
constexpr auto kMalen = 1s;

class Ki : public PanelTest {
protected:
    Ki() : PanelTest(kQuelle, std::string(kKiSonde) + kThemaSonde) {}

    // What the AI view showed last, as the probe logged it.
    json ansicht() const {
        const auto text = programm_->text();
        const auto at = text.rfind("TEST Ki ");
        if (at == std::string::npos) return json::object();
        return json::parse(text.substr(at + 8, text.find('\n', at) - at - 8), nullptr, false);
    }

    // Waits until the view shows `wert` under `feld`.
    void zeigt(const std::string& feld, const json& wert) {
        ASSERT_TRUE(eventually([&] { return ansicht().value(feld, json()) == wert; }, 30s))
            << "the view shows " << ansicht().dump() << "\n"
            << programm_->text();
    }

    bool panel_vorn() {
        const auto haupt = platform::find_window_by_title("Voice Recorder");
        return haupt && x_.active_window() == *haupt;
    }

    // The screen, in the light theme and then in the dark one. The panel has the keyboard.
    void bilder(const std::string& name) {
        std::this_thread::sleep_for(kMalen);
        ASSERT_NO_FATAL_FAILURE(beide_themen("ki-" + name));
    }
};

// Characters as the view counts them (none of these texts leaves the basic plane).
std::size_t zeichen(const std::string& text) { return g_utf8_strlen(text.c_str(), -1); }

// Mean of red, green and blue of one pixel on the screen now.
int helligkeit(int x, int y) {
    GdkPixbuf* punkt = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!punkt) return 0;
    const guchar* p = gdk_pixbuf_read_pixels(punkt);
    const int wert = (p[0] + p[1] + p[2]) / 3;
    g_object_unref(punkt);
    return wert;
}

// Width and height from the header of a Base64 PNG (its first chunk, IHDR); nothing for
// anything else.
std::optional<std::pair<unsigned, unsigned>> png_groesse(const std::string& base64) {
    gsize laenge = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &laenge);
    const std::string png(reinterpret_cast<const char*>(bytes), laenge);
    g_free(bytes);
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    const auto gross_endian = [&](std::size_t at) {
        unsigned wert = 0;
        for (std::size_t i = 0; i < 4; ++i) wert = wert << 8 | static_cast<unsigned char>(png[at + i]);
        return wert;
    };
    return std::make_pair(gross_endian(16), gross_endian(20));
}

// The text-analysis shortcut in the program holding a copied mail brings up the text view with
// that mail as source; a situation chosen chip by chip goes to the relay with the session, and
// the answer, copied, is pasted into the mail's program. A refusal afterwards shows its reason
// and keeps the answer.
TEST_F(Ki, TextkuerzelBeantwortetDieKopierteMailNachSituation) {
    const json antwort = {{"status", 200}, {"body", {{"text", kAntwort}}}};
    ASSERT_NO_FATAL_FAILURE(angemeldet_starten("text", {{"functions", {{"text", antwort}}}}, {}, nullptr,
                                               {{"textAnalyseModel", kTextModell}}));
    ASSERT_TRUE(warten_auf("[CMD] Registered text-analyse shortcut: Ctrl+Shift+T", 1, 5s)) << programm_->text();

    xdotool("key ctrl+shift+t");
    ASSERT_TRUE(eventually([&] { return panel_vorn(); }, 10s)) << "the panel did not come up\n" << programm_->text();
    const std::string quelle = "Quelle / aus Zwischenablage, " + std::to_string(zeichen(kQuelle)) + " Zeichen / ändern";
    ASSERT_NO_FATAL_FAILURE(zeigt("reihen", json::array({quelle})));
    ASSERT_NO_FATAL_FAILURE(bilder("text-1-quelle"));

    for (const char* chip : {"E-Mail", "Zustimmen", "Formell"}) ASSERT_NO_FATAL_FAILURE(knopf_klicken(chip));
    ASSERT_NO_FATAL_FAILURE(bilder("text-2-situation"));
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Ausführen"));
    ASSERT_NO_FATAL_FAILURE(zeigt("antwort", kAntwort));
    ASSERT_NO_FATAL_FAILURE(zeigt(
        "reihen", json::array({quelle, "Aktion / Bitte zustimmend und formell-professionell antworten. / ändern"})));
    ASSERT_NO_FATAL_FAILURE(bilder("text-3-antwort"));

    const auto aufrufe = fake_->anfragen("/functions/v1/text");
    ASSERT_EQ(aufrufe.size(), 1u) << aufrufe.dump(2);
    EXPECT_EQ(aufrufe[0]["headers"].value("authorization", ""),
              "Bearer " + sitzung_["access_token"].get<std::string>());
    EXPECT_EQ(aufrufe[0]["body"],
              json({{"text", std::string(kQuelle) + "\n\nKontext: Bitte zustimmend und formell-professionell antworten."},
                    {"systemtext", kTextSystem},
                    {"modell", kTextModell}}));

    // Copied, back in the mail's program, pasted.
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Kopieren"));
    ASSERT_TRUE(eventually([&] { return zwischenablage() == kAntwort; }, 10s))
        << "the clipboard holds '" << zwischenablage() << "'";
    xdotool("windowactivate --sync " + std::to_string(ziel_->window()));
    ASSERT_TRUE(eventually([&] { return x_.active_window() == ziel_->window(); }, 10s));
    xdotool("key ctrl+v");
    EXPECT_TRUE(eventually([&] { return ziel_->text() == kAntwort; }, 10s))
        << "the text window holds '" << ziel_->text() << "'";
    std::this_thread::sleep_for(kMalen);
    bildschirm_ablegen("ki-text-4-eingefuegt");

    // The relay refuses the next try: its reason shows, the answer stays to be used.
    fake_->steuern("POST", "config", {{"functions", {{"text", {{"status", 413}, {"body", {{"grund", "zu_lang"}}}}}}}});
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Neu ausführen"));
    ASSERT_NO_FATAL_FAILURE(zeigt("fehler", "Der Text ist zu lang für eine Auswertung."));
    EXPECT_EQ(ansicht().value("antwort", json()), kAntwort);
    EXPECT_EQ(fake_->anfragen("/functions/v1/text").size(), 2u);
    ASSERT_TRUE(eventually([&] { return panel_vorn(); }, 10s));
    ASSERT_NO_FATAL_FAILURE(bilder("text-5-abgelehnt"));

    // Back in the mail's program the user copies another text, the pasted answer, and presses
    // the shortcut again: the view opens anew on that text, not on the mail it still showed.
    xdotool("windowactivate --sync " + std::to_string(ziel_->window()));
    ASSERT_TRUE(eventually([&] { return x_.active_window() == ziel_->window(); }, 10s));
    xdotool("key ctrl+a ctrl+c");
    ASSERT_TRUE(eventually([&] { return zwischenablage() == kAntwort; }, 10s))
        << "the clipboard holds '" << zwischenablage() << "'";
    xdotool("key ctrl+shift+t");
    ASSERT_TRUE(eventually([&] { return panel_vorn(); }, 10s)) << "the panel did not come up\n" << programm_->text();
    ASSERT_NO_FATAL_FAILURE(zeigt(
        "reihen", json::array({"Quelle / aus Zwischenablage, " + std::to_string(zeichen(kAntwort)) + " Zeichen / ändern"})));
    EXPECT_EQ(ansicht().value("antwort", json()), json()) << "the new view still holds the earlier answer";
    std::this_thread::sleep_for(kMalen);
    bildschirm_ablegen("ki-text-6-neue-quelle");
}

// From the tray's menu through the crop overlay: the dragged region arrives in the screenshot
// view for confirmation, a quick question is chosen, and the relay gets the region as a PNG of
// the dragged size with the question as context; its answer shows.
TEST_F(Ki, ScreenshotAusDemInfobereichBeantwortetDieSchnellfrage) {
    TrayHost infobereich;
    ASSERT_TRUE(infobereich.ready(x_)) << "trayer did not take the tray";
    const json antwort = {{"status", 200}, {"body", {{"text", kBildAntwort}}}};
    ASSERT_NO_FATAL_FAILURE(angemeldet_starten("screenshot", {{"functions", {{"screenshot", antwort}}}}, {}, nullptr,
                                               {{"screenshotModel", kBildModell}}));

    std::optional<Window> symbol;
    ASSERT_TRUE(eventually([&] { return (symbol = tray_icon(x_)).has_value(); }, 10s)) << programm_->text();
    const auto [sx, sy] = x_.origin(*symbol);
    const auto groesse = x_.attributes(*symbol);
    xdotool("mousemove --sync " + std::to_string(sx + groesse.width / 2) + " " +
            std::to_string(sy + groesse.height / 2) + " click 3");
    ASSERT_TRUE(eventually([&] { return menu_open(x_); }, 10s)) << programm_->text();
    std::this_thread::sleep_for(300ms);  // drawn
    bildschirm_ablegen("ki-screenshot-1-menue");
    // "📷  Screenshot analysieren" is the sixth item; from nothing selected Down selects the first.
    xdotool("key --delay 150 Down Down Down Down Down Down Return");
    ASSERT_TRUE(warten_auf("[TRAY] Menue: screenshot", 1, 10s)) << programm_->text();
    ASSERT_TRUE(warten_auf("TEST Overlay zeigt 1280x800", 1, 30s)) << programm_->text();

    // A rectangle of 320 x 240 dragged from its lower right corner to its upper left one.
    xdotool("mousemove --sync 500 400 mousedown 1 mousemove --sync 400 300 mousemove --sync 180 160");
    // The overlay paints the captured screen a while after its page has it: the text window's
    // white field, dimmed, shows through once it has.
    const auto [zx, zy] = x_.origin(ziel_->window());
    const auto ziel = x_.attributes(ziel_->window());
    eventually([&] { return helligkeit(zx + ziel.width / 2, zy + ziel.height / 2) > 60; }, 10s);
    std::this_thread::sleep_for(kMalen);
    bildschirm_ablegen("ki-screenshot-2-auswahl");
    xdotool("mouseup 1");
    ASSERT_TRUE(eventually([&] { return panel_vorn(); }, 20s)) << "the panel did not come back\n"
                                                              << programm_->text();
    ASSERT_NO_FATAL_FAILURE(zeigt("vorschau", json::array({320, 240})));
    ASSERT_NO_FATAL_FAILURE(bilder("screenshot-3-bereich"));

    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Weiter"));
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Text erkennen"));
    ASSERT_NO_FATAL_FAILURE(bilder("screenshot-4-frage"));
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Ausführen"));
    ASSERT_NO_FATAL_FAILURE(zeigt("antwort", kBildAntwort));
    ASSERT_NO_FATAL_FAILURE(zeigt("reihen", json::array({"Bereich / Ausschnitt übernommen / ansehen",
                                                         "Frage / Gib den gesamten Text im Bild wörtlich wieder. / ändern"})));
    ASSERT_NO_FATAL_FAILURE(bilder("screenshot-5-antwort"));

    const auto aufrufe = fake_->anfragen("/functions/v1/screenshot");
    ASSERT_EQ(aufrufe.size(), 1u) << aufrufe.dump(2).substr(0, 2000);
    EXPECT_EQ(aufrufe[0]["headers"].value("authorization", ""),
              "Bearer " + sitzung_["access_token"].get<std::string>());
    auto body = aufrufe[0]["body"];
    ASSERT_TRUE(body.is_object() && body["bild"].is_string()) << body.dump().substr(0, 300);
    EXPECT_EQ(png_groesse(body["bild"].get<std::string>()), std::make_pair(320u, 240u))
        << body["bild"].get<std::string>().substr(0, 80);
    body.erase("bild");
    EXPECT_EQ(body, json({{"kontext", "Kontext: Gib den gesamten Text im Bild wörtlich wieder."},
                          {"systemtext", kBildSystem},
                          {"modell", kBildModell}}));
}

}  // namespace
