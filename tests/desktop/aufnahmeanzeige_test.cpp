// The recording indicator: its place and sizes, the real window under a window manager, its page
// in a real web view, clicks passing through it, and the program building it at start.
#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "artefakte.hpp"
#include "core_fixture.hpp"
#include "fenster/aufnahmeanzeige.hpp"
#include "platform/single_instance.hpp"
#include "programm.hpp"
// Last: Xlib's macros (None, Bool) would break the templates above.
#include <gdk/gdkx.h>

#include "x_probe.hpp"

namespace {

namespace fs = std::filesystem;
using app::json;
using desktop_test::pump_until;
using namespace std::chrono_literals;

constexpr const char* kTitel = "WortFang – Aufnahme";

// ---------------------------------------------------------------------------------------------
// Place and size, for monitors this display cannot have.

TEST(AufnahmeanzeigeRechnung, PlatzAufDemMonitor) {
    struct Fall {
        platform::Monitor monitor;
        const char* position;
        platform::Size logisch;
        platform::Point erwartet;
    };
    auto monitor = [](int x, int y, int w, int h, double s) {
        platform::Monitor m;
        m.position = {x, y};
        m.size = {w, h};
        m.scale_factor = s;
        // A task bar: the place must not care about the work area.
        m.work_position = {x, y + 40};
        m.work_size = {w, h - 80};
        return m;
    };
    const Fall faelle[] = {
        {monitor(0, 0, 1280, 800, 1), "oben", {210, 44}, {535, 8}},
        {monitor(0, 0, 1280, 800, 1), "unten", {210, 44}, {535, 748}},
        {monitor(0, 0, 1280, 800, 1), "irgendwo", {210, 44}, {535, 8}},
        // 150 %: 315 pixels wide, 12 below the top edge; 66 high above a 12-pixel margin.
        {monitor(0, 0, 1920, 1080, 1.5), "oben", {210, 44}, {802, 12}},
        {monitor(0, 0, 1920, 1080, 1.5), "unten", {210, 44}, {802, 1002}},
        // 125 %, a monitor left of and below the primary's origin: 187.5 and 45 are cut.
        {monitor(-1600, 200, 1600, 900, 1.25), "oben", {150, 36}, {-894, 210}},
        {monitor(-1600, 200, 1600, 900, 1.25), "unten", {150, 36}, {-894, 1045}},
        // Wider than the monitor: (301 - 540) / 2 truncates towards zero.
        {monitor(0, 0, 301, 600, 1.5), "oben", {360, 92}, {-119, 12}},
    };
    for (const auto& f : faelle) {
        const auto p = aufnahmeanzeige::platz(f.monitor, f.position, f.logisch);
        EXPECT_EQ(p.x, f.erwartet.x) << f.position << " " << f.monitor.size.width << "@" << f.monitor.scale_factor;
        EXPECT_EQ(p.y, f.erwartet.y) << f.position << " " << f.monitor.size.width << "@" << f.monitor.scale_factor;
    }
}

TEST(AufnahmeanzeigeRechnung, FenstergroesseJePhase) {
    struct Fall {
        std::optional<std::string_view> groesse;
        platform::Size aufnahme, ergebnis;
    };
    const Fall faelle[] = {
        {"normal", {210, 44}, {360, 92}},  {"kompakt", {150, 36}, {300, 76}}, {"mini", {96, 30}, {220, 40}},
        {"riesig", {210, 44}, {360, 92}},  {"Mini", {210, 44}, {360, 92}},    {std::nullopt, {210, 44}, {360, 92}},
    };
    for (const auto& f : faelle) {
        const auto name = std::string(f.groesse.value_or("(keine)"));
        EXPECT_EQ(aufnahmeanzeige::fenstergroesse(f.groesse, false).width, f.aufnahme.width) << name;
        EXPECT_EQ(aufnahmeanzeige::fenstergroesse(f.groesse, false).height, f.aufnahme.height) << name;
        EXPECT_EQ(aufnahmeanzeige::fenstergroesse(f.groesse, true).width, f.ergebnis.width) << name;
        EXPECT_EQ(aufnahmeanzeige::fenstergroesse(f.groesse, true).height, f.ergebnis.height) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// The real window and page under Xvfb with openbox (1280 × 800, scale 1).

// In the indicator's page: a clock the test sets (frozen at the value given) and a report of
// what the page shows, sent through `log_voice_cmd`, which the test takes over.
constexpr const char* kSonde = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label !== 'aufnahmeanzeige') return;
  const echt = performance.now.bind(performance);
  let fest = null;
  performance.now = () => (fest === null ? echt() : fest);
  const melden = (daten) => w.invoke('log_voice_cmd', { message: JSON.stringify(daten) });
  const el = (name) => document.querySelector('.' + name);
  const sichtbar = (e) => !!e && getComputedStyle(e).display !== 'none';
  const zustand = () => {
    const pille = el('pille'), text = el('text'), s = getComputedStyle(pille);
    const box = pille.getBoundingClientRect();
    return {
      phase: document.body.dataset.phase, groesse: document.body.dataset.groesse, stil: document.body.dataset.stil,
      wort: el('wort').textContent, zeit: el('zeit') ? el('zeit').textContent : null, text: text.textContent,
      sichtbar: ['punkt', 'wort', 'zeit', 'haken', 'ablage', 'hinweis', 'text'].filter((n) => sichtbar(el(n))),
      hintergrund: s.backgroundColor, rand: s.borderTopWidth, schrift: s.fontSize,
      hoehe: box.height, punkt: el('punkt').getBoundingClientRect().width,
      puls: getComputedStyle(el('punkt')).animationName,
      bewegungArm: matchMedia('(prefers-reduced-motion: reduce)').matches,
      zeilen: sichtbar(text) ? Math.round(text.getBoundingClientRect().height / parseFloat(getComputedStyle(text).lineHeight)) : 0,
      passt: box.left >= 0 && box.right <= innerWidth && box.top >= 0 && box.bottom <= innerHeight,
      fenster: [innerWidth, innerHeight],
    };
  };
  w.listen('test-uhr', (ms) => { fest = ms; });
  w.listen('test-sonde', (warten) => setTimeout(() => melden(zustand()), warten || 0));
  melden({ bereit: true });
})();
)JS";

// What X says about a window of ours, as another program sees it.
struct XFenster {
    bool abgebildet = false;
    int x = 0, y = 0, breite = 0, hoehe = 0;
};

XFenster x_fenster(XProbe& x, Window fenster) {
    XFenster f;
    auto a = x.attributes(fenster);
    f.abgebildet = a.map_state == IsViewable;
    f.breite = a.width;
    f.hoehe = a.height;
    Window kind;
    XTranslateCoordinates(x.display, fenster, DefaultRootWindow(x.display), 0, 0, &f.x, &f.y, &kind);
    return f;
}

// Position in the stacking order of the root's children (higher is nearer the viewer) of the
// top-level window that holds `fenster`: its window manager frame, or itself when unmanaged.
int stapelplatz(XProbe& x, Window fenster) {
    Window wurzel = 0, eltern = 0, *kinder = nullptr;
    unsigned int anzahl = 0;
    for (Window w = fenster;; w = eltern) {
        if (!XQueryTree(x.display, w, &wurzel, &eltern, &kinder, &anzahl)) return -1;
        if (kinder) XFree(kinder);
        if (eltern == wurzel) {
            fenster = w;
            break;
        }
    }
    XQueryTree(x.display, wurzel, &wurzel, &eltern, &kinder, &anzahl);
    int platz = -1;
    for (unsigned int i = 0; i < anzahl; ++i)
        if (kinder[i] == fenster) platz = static_cast<int>(i);
    if (kinder) XFree(kinder);
    return platz;
}

// A window of another program under the indicator that counts the clicks it gets.
struct Unterlage {
    GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    int klicks = 0;

    Unterlage() {
        gtk_window_set_title(GTK_WINDOW(fenster), "Unterlage");
        gtk_window_set_decorated(GTK_WINDOW(fenster), FALSE);
        gtk_window_move(GTK_WINDOW(fenster), 0, 0);
        gtk_window_set_default_size(GTK_WINDOW(fenster), 1280, 300);
        gtk_widget_add_events(fenster, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(fenster, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer self) {
                             ++static_cast<Unterlage*>(self)->klicks;
                             return TRUE;
                         }),
                         this);
        gtk_widget_show(fenster);
    }
    ~Unterlage() { gtk_widget_destroy(fenster); }
    Window xid() const { return GDK_WINDOW_XID(gtk_widget_get_window(fenster)); }
};

// One real click at a screen point, through the X server as a hand would.
void klicken(int x, int y) {
    const auto befehl = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
}

// The window's own pixels with their transparency, laid over a backdrop that is red on the
// left and light on the right, as a compositing desktop would show it (without blurring what
// lies behind: no page can see other windows).
void bild_speichern(XProbe& x, Window fenster, const std::string& name) {
    auto a = x.attributes(fenster);
    XImage* bild = XGetImage(x.display, fenster, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    ASSERT_NE(bild, nullptr);
    GdkPixbuf* vorne = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, a.width, a.height);
    GdkPixbuf* hinten = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, a.width, a.height);
    guchar* v = gdk_pixbuf_get_pixels(vorne);
    guchar* h = gdk_pixbuf_get_pixels(hinten);
    const int zeile = gdk_pixbuf_get_rowstride(vorne);
    for (int py = 0; py < a.height; ++py) {
        for (int px = 0; px < a.width; ++px) {
            const unsigned long p = XGetPixel(bild, px, py);
            const int alpha = a.depth == 32 ? static_cast<int>((p >> 24) & 0xff) : 255;
            guchar* ziel = v + py * zeile + px * 4;
            const int farben[3] = {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                                   static_cast<int>(p & 0xff)};
            for (int k = 0; k < 3; ++k)  // stored premultiplied
                ziel[k] = static_cast<guchar>(alpha ? std::min(255, farben[k] * 255 / alpha) : 0);
            ziel[3] = static_cast<guchar>(alpha);
            guchar* grund = h + py * zeile + px * 4;
            const bool rot = px < a.width / 2;
            grund[0] = rot ? 0xd3 : 0xf2;
            grund[1] = rot ? 0x2f : 0xf5;
            grund[2] = rot ? 0x2f : 0xf8;
            grund[3] = 0xff;
        }
    }
    XDestroyImage(bild);
    gdk_pixbuf_composite(vorne, hinten, 0, 0, a.width, a.height, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
    GdkPixbuf* gross = gdk_pixbuf_scale_simple(hinten, a.width * 2, a.height * 2, GDK_INTERP_NEAREST);
    desktop_test::bild_ablegen(gross, "aufnahmeanzeige-" + name);
    g_object_unref(gross);
    g_object_unref(vorne);
    g_object_unref(hinten);
}

class Aufnahmeanzeige : public desktop_test::CoreTest {
protected:
    platform::gtk::ShellOptions shell_options() const override {
        platform::gtk::ShellOptions options;
        options.content_security_policy = config::kContentSecurityPolicy;
        options.web_data_dir = std::string(g_get_user_data_dir()) + "/aufnahmeanzeige-test";
        options.extra_scripts = {kSonde};
        return options;
    }

    void SetUp() override {
        CoreTest::SetUp();
        core_->dispatcher().set_handler("log_voice_cmd", [this](app::CommandContext&, const json& args) {
            berichte_.push_back(json::parse(args["message"].get<std::string>()));
            return app::CommandResult::success();
        });
        core_->events().observe([this](std::optional<std::string_view> an, std::string_view name, const json& last) {
            if (an == aufnahmeanzeige::kLabel && !name.starts_with("test-"))
                gesendet_.push_back(json{{"event", name}, {"payload", last}});
        });
    }

    // Builds the window as the setup step does and waits until its page listens.
    void erzeugen() {
        aufnahmeanzeige::erzeugen(*core_);
        ASSERT_TRUE(shell_->exists(aufnahmeanzeige::kLabel));
        ASSERT_EQ(naechster_bericht(), json({{"bereit", true}}));
        auto gefunden = platform::find_window_by_title(kTitel);
        ASSERT_TRUE(gefunden) << "not findable by its title";
        fenster_ = static_cast<Window>(*gefunden);
    }

    json naechster_bericht(std::chrono::seconds frist = 30s) {
        const std::size_t bisher = gelesen_;
        EXPECT_TRUE(pump_until([&] { return berichte_.size() > bisher; }, frist)) << "the page did not report";
        return berichte_.size() > bisher ? berichte_[gelesen_++] : json();
    }

    // What the page shows, `warten` ms after the events sent so far (the count ticks every 250 ms).
    json sonde(int warten = 0) {
        core_->events().emit_to(aufnahmeanzeige::kLabel, "test-sonde", warten);
        return naechster_bericht();
    }
    void uhr(double ms) { core_->events().emit_to(aufnahmeanzeige::kLabel, "test-uhr", ms); }

    void befehl(const std::string& name, json args = json::object()) {
        auto antwort = invoke(name, std::move(args));
        EXPECT_TRUE(antwort.ok) << name << ": " << antwort.error;
        EXPECT_EQ(antwort.value, nullptr) << name;
        // Events a worker command sent are still on their way through the main loop: they go
        // before anything the test sends next.
        bool durch = false;
        core_->runtime().main.post([&] { durch = true; });
        pump_until([&] { return durch; });
    }

    // Waits until X shows the window mapped or not, and in its place for the given size.
    XFenster warten_auf(bool abgebildet, std::optional<platform::Point> ort = std::nullopt,
                        std::optional<platform::Size> groesse = std::nullopt) {
        XFenster f;
        pump_until(
            [&] {
                f = x_fenster(x_, fenster_);
                if (f.abgebildet != abgebildet) return false;
                if (ort && (f.x != ort->x || f.y != ort->y)) return false;
                return !groesse || (f.breite == groesse->width && f.hoehe == groesse->height);
            },
            10s);
        return f;
    }

    XProbe x_;
    Window fenster_ = 0;
    std::vector<json> berichte_;
    std::size_t gelesen_ = 0;
    json gesendet_ = json::array();
};

TEST_F(Aufnahmeanzeige, UeberAllemOhneFokusUndAnSeinemPlatz) {
    Unterlage unterlage;
    ASSERT_TRUE(pump_until([&] { return x_.active_window() == unterlage.xid(); })) << "the window below is not active";
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    EXPECT_FALSE(shell_->is_visible(aufnahmeanzeige::kLabel)) << "built hidden";
    EXPECT_FALSE(x_fenster(x_, fenster_).abgebildet);
    // No window manager frames, focuses or lists it: no task-bar or pager entry, no focus.
    EXPECT_TRUE(x_.attributes(fenster_).override_redirect);

    befehl("aufnahmeanzeige_zeigen", {{"position", nullptr}, {"groesse", nullptr}, {"stil", nullptr}});
    auto f = warten_auf(true, platform::Point{535, 8}, platform::Size{210, 44});
    EXPECT_EQ(f.x, 535);
    EXPECT_EQ(f.y, 8);
    EXPECT_EQ(f.breite, 210);
    EXPECT_EQ(f.hoehe, 44);
    EXPECT_EQ(gesendet_, json::array({{{"event", "anzeige-aussehen"}, {"payload", {{"groesse", "normal"}, {"stil", "voll"}}}},
                                      {{"event", "aufnahme-start"}, {"payload", nullptr}}}));
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(x_.active_window(), unterlage.xid()) << "showing the indicator took the focus";
    Window fokus = 0;
    int art = 0;
    XGetInputFocus(x_.display, &fokus, &art);
    EXPECT_NE(fokus, fenster_);
    EXPECT_GT(stapelplatz(x_, fenster_), stapelplatz(x_, unterlage.xid()));
    // The user brings the other window to the front: the indicator stays above it.
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(unterlage.xid())).c_str()), 0);
    pump_until([] { return false; }, 300ms);
    EXPECT_GT(stapelplatz(x_, fenster_), stapelplatz(x_, unterlage.xid())) << "no longer on top";

    // Working phase: size and place stay.
    befehl("aufnahmeanzeige_arbeit");
    EXPECT_EQ(gesendet_.back()["event"], "anzeige-arbeit");

    befehl("aufnahmeanzeige_ergebnis", {{"position", "unten"}, {"groesse", "kompakt"}, {"text", "Hallo Welt"}});
    f = warten_auf(true, platform::Point{490, 800 - 8 - 76}, platform::Size{300, 76});
    EXPECT_EQ(f.x, 490);
    EXPECT_EQ(f.y, 716);
    EXPECT_EQ(f.breite, 300);
    EXPECT_EQ(f.hoehe, 76);
    EXPECT_EQ(gesendet_.back(), json({{"event", "anzeige-ergebnis"}, {"payload", {{"text", "Hallo Welt"}}}}));

    befehl("aufnahmeanzeige_verstecken");
    EXPECT_FALSE(warten_auf(false).abgebildet);
    EXPECT_EQ(gesendet_.back()["event"], "aufnahme-stop");

    // The next dictation at the bottom, small: placed and sized before it shows.
    befehl("aufnahmeanzeige_zeigen", {{"position", "unten"}, {"groesse", "mini"}, {"stil", "glas"}});
    f = warten_auf(true, platform::Point{592, 800 - 8 - 30}, platform::Size{96, 30});
    EXPECT_EQ(f.x, 592);
    EXPECT_EQ(f.y, 762);
    EXPECT_EQ(f.breite, 96);
    EXPECT_EQ(f.hoehe, 30);
}

// A recording that fails right after its start hides the indicator before the server's map
// notice arrives: that late notice must not bring it back.
TEST_F(Aufnahmeanzeige, SofortWiederVerstecktBleibtVersteckt) {
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    for (int runde = 0; runde < 10; ++runde) {
        SCOPED_TRACE(runde);
        befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "normal"}, {"stil", "voll"}});
        befehl("aufnahmeanzeige_verstecken");
        pump_until([] { return false; }, 150ms);
        EXPECT_FALSE(shell_->is_visible(aufnahmeanzeige::kLabel));
        EXPECT_FALSE(x_fenster(x_, fenster_).abgebildet);
    }
}

TEST_F(Aufnahmeanzeige, AusZeigtNichtsUndVersteckenStopptDieZaehlungTrotzdem) {
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    befehl("aufnahmeanzeige_zeigen", {{"position", "aus"}, {"groesse", "normal"}, {"stil", "voll"}});
    befehl("aufnahmeanzeige_ergebnis", {{"position", "aus"}, {"groesse", "normal"}, {"text", "x"}});
    pump_until([] { return false; }, 300ms);
    EXPECT_FALSE(shell_->is_visible(aufnahmeanzeige::kLabel));
    EXPECT_FALSE(x_fenster(x_, fenster_).abgebildet);
    EXPECT_TRUE(gesendet_.empty()) << gesendet_;

    befehl("aufnahmeanzeige_verstecken");
    EXPECT_EQ(gesendet_, json::array({{{"event", "aufnahme-stop"}, {"payload", nullptr}}}));
}

TEST_F(Aufnahmeanzeige, UnbekannteGroesseUndStilFallenZurueck) {
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "riesig"}, {"stil", "matt"}});
    auto f = warten_auf(true, platform::Point{535, 8}, platform::Size{210, 44});
    EXPECT_EQ(f.breite, 210);
    EXPECT_EQ(f.hoehe, 44);
    // Passed on as given; the page chooses the fallback.
    EXPECT_EQ(gesendet_.front()["payload"], json({{"groesse", "riesig"}, {"stil", "matt"}}));
    auto seite = sonde();
    EXPECT_EQ(seite["groesse"], "normal");
    EXPECT_EQ(seite["stil"], "voll");
    EXPECT_EQ(seite["phase"], "aufnahme");
    EXPECT_EQ(seite["hoehe"], 32) << "the pill of the normal size";

    befehl("aufnahmeanzeige_ergebnis", {{"position", "oben"}, {"groesse", "riesig"}, {"text", "Text"}});
    f = warten_auf(true, platform::Point{460, 8}, platform::Size{360, 92});
    EXPECT_EQ(f.breite, 360);
    EXPECT_EQ(f.hoehe, 92);
}

TEST_F(Aufnahmeanzeige, OhneFensterTunDieBefehleNichts) {
    // As after a failed build: every command answers null and nothing is sent.
    befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "normal"}, {"stil", "voll"}});
    befehl("aufnahmeanzeige_arbeit");
    befehl("aufnahmeanzeige_ergebnis", {{"position", "oben"}, {"groesse", "normal"}, {"text", "x"}});
    befehl("aufnahmeanzeige_verstecken");
    EXPECT_FALSE(shell_->exists(aufnahmeanzeige::kLabel));
    EXPECT_TRUE(gesendet_.empty()) << gesendet_;
}

TEST_F(Aufnahmeanzeige, SeiteZaehltDieZeitUndWechseltDiePhasen) {
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    uhr(1000);
    befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "normal"}, {"stil", "voll"}});
    auto seite = sonde();
    EXPECT_EQ(seite["phase"], "aufnahme");
    EXPECT_EQ(seite["wort"], "Aufnahme");
    EXPECT_EQ(seite["zeit"], "0:00");
    EXPECT_EQ(seite["sichtbar"], json({"punkt", "wort", "zeit"}));
    EXPECT_EQ(seite["puls"], "puls") << "the dot pulses while recording";

    // Past the hour the minutes keep counting.
    uhr(1000 + 3'605'400);
    EXPECT_EQ(sonde(600)["zeit"], "60:05");
    uhr(1000 + 59'999);
    EXPECT_EQ(sonde(600)["zeit"], "0:59");

    befehl("aufnahmeanzeige_arbeit");
    uhr(1000 + 75'000);
    seite = sonde(600);
    EXPECT_EQ(seite["phase"], "arbeit");
    EXPECT_EQ(seite["wort"], "Transkribiere…");
    EXPECT_EQ(seite["zeit"], "0:59") << "frozen at the recording's length";
    EXPECT_EQ(seite["puls"], "none") << "a still dot while transcribing";

    befehl("aufnahmeanzeige_ergebnis", {{"position", "oben"}, {"groesse", "normal"}, {"text", "Hallo Welt"}});
    seite = sonde();
    EXPECT_EQ(seite["phase"], "ergebnis");
    EXPECT_EQ(seite["text"], "Hallo Welt");
    EXPECT_EQ(seite["sichtbar"], json({"haken", "text"}));

    // The next dictation starts afresh: no old text, the count from 0:00.
    uhr(500'000);
    befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "normal"}, {"stil", "voll"}});
    seite = sonde();
    EXPECT_EQ(seite["phase"], "aufnahme");
    EXPECT_EQ(seite["text"], "");
    EXPECT_EQ(seite["zeit"], "0:00");
    uhr(507'000);
    EXPECT_EQ(sonde(600)["zeit"], "0:07");

    // Hiding stops the count; the shown time stays.
    befehl("aufnahmeanzeige_verstecken");
    uhr(520'000);
    EXPECT_EQ(sonde(600)["zeit"], "0:07");
}

TEST_F(Aufnahmeanzeige, OhneBewegungStehtDerPunktStill) {
    // The desktop's "no animations" setting is what the page sees as reduced motion.
    GtkSettings* einstellungen = gtk_settings_get_default();
    g_object_set(einstellungen, "gtk-enable-animations", FALSE, nullptr);
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    uhr(1000);
    befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "normal"}, {"stil", "voll"}});
    uhr(4000);
    auto seite = sonde(600);
    g_object_set(einstellungen, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_TRUE(seite["bewegungArm"].get<bool>()) << seite;
    EXPECT_EQ(seite["puls"], "none");
    EXPECT_EQ(seite["zeit"], "0:03") << "the time still counts";
}

TEST_F(Aufnahmeanzeige, AussehenJeGroesseStilUndPhase) {
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    const std::string lang =
        "Ein langer diktierter Satz, der mehr Platz braucht, als die Anzeige ihm gibt, und darum nach "
        "wenigen Zeilen abgeschnitten wird, ohne das Fenster zu sprengen.";
    struct Fall {
        const char* groesse;
        const char* stil;
        const char* phase;
        const char* hintergrund;
        double hoehe;  // pill; 0 for the result box, whose height follows the text
        const char* schrift;
        double punkt;
        int zeilen;
    };
    const Fall faelle[] = {
        {"normal", "voll", "aufnahme", "rgb(179, 38, 30)", 32, "13px", 9, 0},
        {"normal", "glas", "aufnahme", "rgba(179, 38, 30, 0.62)", 32, "13px", 9, 0},
        {"normal", "voll", "arbeit", "rgb(55, 71, 79)", 32, "13px", 9, 0},
        {"normal", "glas", "arbeit", "rgba(55, 71, 79, 0.62)", 32, "13px", 9, 0},
        {"normal", "voll", "ergebnis", "rgb(27, 94, 32)", 0, "13px", 0, 3},
        {"normal", "glas", "ergebnis", "rgba(27, 94, 32, 0.66)", 0, "13px", 0, 3},
        {"kompakt", "voll", "aufnahme", "rgb(179, 38, 30)", 26, "12px", 8, 0},
        {"kompakt", "glas", "ergebnis", "rgba(27, 94, 32, 0.66)", 0, "12px", 0, 3},
        {"mini", "voll", "aufnahme", "rgb(179, 38, 30)", 22, "11px", 7, 0},
        {"mini", "glas", "ergebnis", "rgba(27, 94, 32, 0.66)", 0, "11px", 0, 1},
    };
    for (const auto& f : faelle) {
        const std::string fall = std::string(f.groesse) + "/" + f.stil + "/" + f.phase;
        uhr(0);
        befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", f.groesse}, {"stil", f.stil}});
        // The longest time a recording of over an hour shows must fit as well.
        uhr(3'605'000);
        EXPECT_EQ(sonde(600)["zeit"], "60:05") << fall;
        if (std::string(f.phase) == "arbeit") befehl("aufnahmeanzeige_arbeit");
        if (std::string(f.phase) == "ergebnis")
            befehl("aufnahmeanzeige_ergebnis", {{"position", "oben"}, {"groesse", f.groesse}, {"text", lang}});
        const auto groesse = aufnahmeanzeige::fenstergroesse(f.groesse, std::string(f.phase) == "ergebnis");
        warten_auf(true, std::nullopt, groesse);
        auto seite = sonde(600);
        EXPECT_EQ(seite["phase"], f.phase) << fall;
        EXPECT_EQ(seite["fenster"], json({groesse.width, groesse.height})) << fall;
        EXPECT_EQ(seite["hintergrund"], f.hintergrund) << fall;
        EXPECT_EQ(seite["rand"], std::string(f.stil) == "glas" ? "1px" : "0px") << fall;
        EXPECT_EQ(seite["schrift"], f.schrift) << fall;
        if (f.hoehe > 0) EXPECT_EQ(seite["hoehe"], f.hoehe) << fall;
        if (f.punkt > 0) EXPECT_EQ(seite["punkt"], f.punkt) << fall;
        EXPECT_EQ(seite["zeilen"], f.zeilen) << fall;
        const bool wort = std::string(f.groesse) != "mini" && std::string(f.phase) != "ergebnis";
        const auto& sichtbar = seite["sichtbar"];
        EXPECT_EQ(std::find(sichtbar.begin(), sichtbar.end(), "wort") != sichtbar.end(), wort) << fall;
        EXPECT_TRUE(seite["passt"].get<bool>()) << fall << ": the pill leaves its window " << seite;
        pump_until([] { return false; }, 200ms);  // painted
        bild_speichern(x_, fenster_, std::string(f.groesse) + "-" + f.stil + "-" + f.phase);
    }
}

// A text that did not land waits on the clipboard: the indicator shows a clipboard and the way
// to paste it instead of the check mark, in every size; the next result has its check mark again.
TEST_F(Aufnahmeanzeige, ZwischenablageStattHaken) {
    ASSERT_NO_FATAL_FAILURE(erzeugen());
    const std::string text = "Ein diktierter Satz, der nicht im Programm ankam und darum in der Zwischenablage "
                             "wartet, bis der Nutzer ihn selbst einfügt.";
    for (const std::string groesse : {"normal", "kompakt", "mini"}) {
        SCOPED_TRACE(groesse);
        befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", groesse}, {"stil", "voll"}});
        befehl("aufnahmeanzeige_ergebnis",
               {{"position", "oben"}, {"groesse", groesse}, {"text", text}, {"zwischenablage", true}});
        EXPECT_EQ(gesendet_.back(),
                  json({{"event", "anzeige-ergebnis"}, {"payload", {{"text", text}, {"zwischenablage", true}}}}));
        warten_auf(true, std::nullopt, aufnahmeanzeige::fenstergroesse(groesse, true));
        auto seite = sonde(600);
        EXPECT_EQ(seite["hintergrund"], "rgb(138, 90, 0)");
        EXPECT_EQ(seite["sichtbar"], groesse == "mini" ? json({"ablage", "hinweis"}) : json({"ablage", "hinweis", "text"}));
        EXPECT_TRUE(seite["passt"].get<bool>()) << "the box leaves its window " << seite;
        pump_until([] { return false; }, 200ms);  // painted
        bild_speichern(x_, fenster_, groesse + "-zwischenablage");
    }
    befehl("aufnahmeanzeige_ergebnis", {{"position", "oben"}, {"groesse", "normal"}, {"text", "Hallo Welt"}});
    auto seite = sonde(600);
    EXPECT_EQ(seite["sichtbar"], json({"haken", "text"}));
    EXPECT_EQ(seite["hintergrund"], "rgb(27, 94, 32)");
}

TEST_F(Aufnahmeanzeige, KlicksGehenDurchZumFensterDarunter) {
    Unterlage unterlage;
    ASSERT_TRUE(pump_until([&] { return x_fenster(x_, unterlage.xid()).abgebildet; }));
    ASSERT_NO_FATAL_FAILURE(erzeugen());

    // Control: an overlay like it that takes clicks keeps them from the window below.
    auto gegenprobe = aufnahmeanzeige::fenster_konfiguration();
    gegenprobe.label = "gegenprobe";
    gegenprobe.title = "Gegenprobe";
    gegenprobe.click_through = false;
    gegenprobe.position = platform::Point{535, 8};
    gegenprobe.visible = true;
    ASSERT_TRUE(shell_->create(gegenprobe));
    auto gegen = static_cast<Window>(platform::find_window_by_title("Gegenprobe").value_or(0));
    ASSERT_TRUE(pump_until([&] { return x_fenster(x_, gegen).abgebildet; }));
    pump_until([] { return false; }, 300ms);
    klicken(640, 30);
    pump_until([] { return false; }, 500ms);
    EXPECT_EQ(unterlage.klicks, 0) << "the control window did not cover the point";
    shell_->close("gegenprobe");
    ASSERT_TRUE(pump_until([&] { return !shell_->exists("gegenprobe"); }));

    befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "normal"}, {"stil", "voll"}});
    warten_auf(true, platform::Point{535, 8}, platform::Size{210, 44});
    klicken(640, 30);
    EXPECT_TRUE(pump_until([&] { return unterlage.klicks == 1; }, 5s)) << "the click stayed on the indicator";

    // Resized for the result: the larger area lets clicks through as well.
    befehl("aufnahmeanzeige_ergebnis", {{"position", "oben"}, {"groesse", "normal"}, {"text", "Hallo"}});
    warten_auf(true, platform::Point{460, 8}, platform::Size{360, 92});
    klicken(470, 95);
    EXPECT_TRUE(pump_until([&] { return unterlage.klicks == 2; }, 5s)) << "not through the resized indicator";

    // Hidden and shown again.
    befehl("aufnahmeanzeige_verstecken");
    warten_auf(false);
    befehl("aufnahmeanzeige_zeigen", {{"position", "oben"}, {"groesse", "normal"}, {"stil", "glas"}});
    warten_auf(true, platform::Point{535, 8}, platform::Size{210, 44});
    klicken(640, 30);
    EXPECT_TRUE(pump_until([&] { return unterlage.klicks == 3; }, 5s)) << "not through after showing again";
}

// ---------------------------------------------------------------------------------------------
// The real program builds the indicator in its setup step.

fs::path log_datei() { return fs::path(std::getenv("XDG_STATE_HOME")) / "wortfang-desktop/logs/wortfang.log"; }

std::string lesen(const fs::path& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    std::stringstream text;
    text << datei.rdbuf();
    return text.str();
}

TEST(AufnahmeanzeigeProgramm, StartBautSieVerborgen) {
    const std::string programm = desktop_test::programm_der_sitzung(false).string();
    char* argv[] = {const_cast<char*>(programm.c_str()), nullptr};
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr));
    std::optional<platform::ForeignWindow> fenster;
    std::string log;
    pump_until(
        [&] {
            fenster = platform::find_window_by_title(kTitel);
            log = lesen(log_datei());
            return fenster && log.find("[ANZEIGE] Aufnahmeanzeige bereit") != std::string::npos;
        },
        30s);
    EXPECT_TRUE(fenster) << "no indicator window";
    EXPECT_NE(log.find("][INFO][wortfang::aufnahmeanzeige] [ANZEIGE] Aufnahmeanzeige bereit"), std::string::npos) << log;
    if (fenster) {
        XProbe x;
        EXPECT_FALSE(x_fenster(x, static_cast<Window>(*fenster)).abgebildet) << "shown at start";
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
