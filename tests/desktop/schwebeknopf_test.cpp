// The floating button with its real page, clicked and dragged with xdotool under a real window
// manager, while another program has the focus.
#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/config.hpp"
#include "artefakte.hpp"
#include "core_fixture.hpp"
#include "diktat/zielfenster.hpp"
#include "fenster/schwebeknopf.hpp"
#include "textfenster.hpp"
#include "x_probe.hpp"

namespace {

using desktop_test::json;
using desktop_test::pump_until;
using desktop_test::Textfenster;
using namespace std::chrono_literals;

struct Farbe {
    int r = 0, g = 0, b = 0;
    bool nahe(Farbe andere, int spiel = 6) const {
        return std::abs(r - andere.r) <= spiel && std::abs(g - andere.g) <= spiel && std::abs(b - andere.b) <= spiel;
    }
};
std::ostream& operator<<(std::ostream& out, Farbe f) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", f.r, f.g, f.b);
    return out << text;
}

constexpr Farbe kSchiefer{0x1f, 0x29, 0x33};
constexpr Farbe kRot{0xb3, 0x26, 0x1e};
constexpr Farbe kHell{0xf2, 0xf5, 0xf8};

// Runs xdotool and waits for it while the loop turns: the button's page lives in this process.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string zahl(int wert) { return std::to_string(wert); }

struct Ereignis {
    std::optional<std::string> an;
    std::string name;
    json nutzlast;
};

class Schwebeknopf : public desktop_test::CoreTest {
protected:
    // The page keeps its style and script inline, as the program's own policy allows.
    platform::gtk::ShellOptions shell_options() const override {
        auto options = CoreTest::shell_options();
        options.content_security_policy = config::kContentSecurityPolicy;
        return options;
    }

    void SetUp() override {
        CoreTest::SetUp();
        core_->events().observe([this](std::optional<std::string_view> an, std::string_view name, const json& nutzlast) {
            ereignisse_.push_back({an ? std::optional<std::string>(*an) : std::nullopt, std::string(name), nutzlast});
        });
        ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
        schwebeknopf::erzeugen(*core_);
        ASSERT_TRUE(shell_->exists(schwebeknopf::kLabel));
        const auto gefunden = platform::find_window_by_title("WortFang – Knopf");
        ASSERT_TRUE(gefunden);
        fenster_ = static_cast<Window>(*gefunden);
        zeiger_weg();
    }

    // Events still on their way to the pages go out while the windows are there.
    void TearDown() override {
        pump_until([] { return false; }, 100ms);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        CoreTest::TearDown();
    }

    // Shown at the place and drawn by its page.
    void zeigen(json args) {
        auto antwort = invoke("schwebeknopf_zeigen", std::move(args));
        ASSERT_TRUE(antwort.ok) << antwort.error;
        ASSERT_TRUE(pump_until([&] { return abgebildet() && pixel(26, 26).nahe(kHell) && pixel(12, 26).nahe(kSchiefer); }, 60s))
            << "the page never drew the button: " << pixel(26, 26) << " " << pixel(12, 26);
    }

    bool abgebildet() { return probe_.attributes(fenster_).map_state == IsViewable; }

    // Top-left corner on the screen, as every other program sees it.
    std::pair<int, int> ort() {
        int x = 0, y = 0;
        Window kind;
        XTranslateCoordinates(probe_.display, fenster_, DefaultRootWindow(probe_.display), 0, 0, &x, &y, &kind);
        return {x, y};
    }

    // The screen as the toolkit reads it, in logical pixels (GDK_SCALE=2 shows the button at 200 %).
    static GdkPixbuf* bildschirm(int x, int y, int breite, int hoehe) {
        GdkWindow* wurzel = gdk_get_default_root_window();
        const int s = gdk_window_get_scale_factor(wurzel);
        return gdk_pixbuf_get_from_window(wurzel, x / s, y / s, breite, hoehe);
    }

    // A pixel of the screen, in logical pixels from the button's corner.
    Farbe pixel(int dx, int dy) {
        const auto [x, y] = ort();
        const int s = gdk_window_get_scale_factor(gdk_get_default_root_window());
        GdkPixbuf* bild = bildschirm(x + dx * s, y + dy * s, 1, 1);
        if (!bild) return {};
        const guchar* p = gdk_pixbuf_get_pixels(bild);
        Farbe farbe{p[0], p[1], p[2]};
        g_object_unref(bild);
        return farbe;
    }

    // The button and its surroundings, enlarged, for a person to look at.
    void bildschirmfoto(const std::string& name) {
        const auto [x, y] = ort();
        const int s = gdk_window_get_scale_factor(gdk_get_default_root_window());
        GdkPixbuf* bild = bildschirm(x - 12 * s, y - 12 * s, 76, 76);
        ASSERT_TRUE(bild);
        GdkPixbuf* gross = gdk_pixbuf_scale_simple(bild, 76 * 4, 76 * 4, GDK_INTERP_NEAREST);
        desktop_test::bild_ablegen(gross, name + (s > 1 ? "-200" : ""));
        g_object_unref(gross);
        g_object_unref(bild);
    }

    void zeiger_weg() { ASSERT_TRUE(xdotool({"mousemove", "5", "5"})); }

    long anzahl(const std::string& name) const {
        long n = 0;
        for (const auto& e : ereignisse_) n += e.name == name;
        return n;
    }
    const Ereignis* letztes(const std::string& name) const {
        for (auto it = ereignisse_.rbegin(); it != ereignisse_.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }

    XProbe probe_;
    Window fenster_ = 0;
    std::vector<Ereignis> ereignisse_;
};

// What every other program sees of the button: it never takes the focus, floats above the
// rest, and is on neither the task bar nor the pager or window switcher.
TEST_F(Schwebeknopf, RefusesTheFocusAndStaysOffTheTaskBar) {
    zeigen(json::object());
    XWMHints* hinweise = XGetWMHints(probe_.display, fenster_);
    ASSERT_TRUE(hinweise);
    EXPECT_TRUE(hinweise->flags & InputHint);
    EXPECT_FALSE(hinweise->input) << "the window must refuse the input focus";
    XFree(hinweise);
    EXPECT_TRUE(probe_.is_above(fenster_));
    EXPECT_TRUE(probe_.has_state(fenster_, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(probe_.has_state(fenster_, "_NET_WM_STATE_SKIP_PAGER"));
}

// A click while the user writes elsewhere: the recording starts for that window, which keeps
// the focus, so what the user types next still goes there. A press that wanders 3 pixels is
// a click too.
TEST_F(Schwebeknopf, ClickStartsARecordingAndTheWindowTheUserWritesInKeepsTheFocus) {
    Textfenster ziel("Ziel");
    ASSERT_NE(ziel.window(), 0u);
    ASSERT_TRUE(invoke("set_dictation_mode", {{"enabled", true}}).ok);
    zeigen(json::object());
    const auto [x, y] = ort();
    EXPECT_EQ(probe_.active_window(), ziel.window()) << "showing the button took the focus";

    ASSERT_TRUE(xdotool({"mousemove", zahl(x + 26), zahl(y + 26), "click", "1"}));
    ASSERT_TRUE(pump_until([&] { return anzahl("start-background-recording") == 1; }, 5s));
    EXPECT_FALSE(letztes("start-background-recording")->an) << "sent to all windows";
    EXPECT_EQ(core_->state<zielfenster::ZielfensterState>().lock()->gesichert, ziel.window());
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(probe_.active_window(), ziel.window()) << "the click took the focus from the window the user writes in";
    ASSERT_TRUE(xdotool({"type", "ok"}));
    EXPECT_TRUE(pump_until([&] { return ziel.text() == "ok"; }, 3s)) << "typed into: '" << ziel.text() << "'";

    ASSERT_TRUE(xdotool({"mousedown", "1", "mousemove_relative", "--", "3", "-3", "mouseup", "1"}));
    EXPECT_TRUE(pump_until([&] { return anzahl("start-background-recording") == 2; }, 5s)) << "3 pixels is a click";
    EXPECT_EQ(ort(), std::make_pair(x, y));
    EXPECT_EQ(probe_.active_window(), ziel.window());
    EXPECT_FALSE(shell_->is_visible("main")) << "dictation mode records in the background";
}

TEST_F(Schwebeknopf, WithoutDictationModeAClickBringsUpTheMainWindow) {
    Textfenster ziel("Ziel");
    zeigen(json::object());
    const auto [x, y] = ort();
    ASSERT_TRUE(xdotool({"mousemove", zahl(x + 26), zahl(y + 26), "click", "1"}));
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main") && shell_->is_focused("main"); }, 5s));
    EXPECT_EQ(anzahl("start-background-recording"), 0);
}

// Past the threshold the window manager moves the button with the pointer, as a hand drags it
// (the button held until the window follows); once the move is over, its new place goes to the
// main window, once.
TEST_F(Schwebeknopf, DraggingMovesTheButtonAndReportsWhereItWasDropped) {
    ASSERT_TRUE(invoke("set_dictation_mode", {{"enabled", true}}).ok);
    zeigen({{"x", 400}, {"y", 300}});
    ASSERT_EQ(ort(), std::make_pair(400, 300));

    ASSERT_TRUE(xdotool({"mousemove", "426", "326", "mousedown", "1", "mousemove", "436", "326"}));
    int zeiger_x = 436;
    ASSERT_TRUE(pump_until([&] {
        if (ort() != std::make_pair(400, 300)) return true;
        xdotool({"mousemove", zahl(++zeiger_x), "326"});
        return false;
    })) << "the window manager never moved the button";
    pump_until([] { return false; }, 100ms);
    const auto [folgt_x, folgt_y] = ort();
    ASSERT_TRUE(xdotool({"mousemove", zahl(zeiger_x + 30), "346", "mousemove", zahl(zeiger_x + 50), "366", "mouseup", "1"}));
    const auto abgelegt = std::make_pair(folgt_x + 50, folgt_y + 40);
    EXPECT_TRUE(pump_until([&] { return ort() == abgelegt; }, 5s))
        << "moved with the pointer, now at " << ort().first << "," << ort().second;

    ASSERT_TRUE(xdotool({"mousemove", "700", "600"}));
    ASSERT_TRUE(pump_until([&] { return anzahl("knopf-verschoben") == 1; }, 5s));
    const auto* bericht = letztes("knopf-verschoben");
    EXPECT_EQ(bericht->an, std::optional<std::string>("main"));
    EXPECT_EQ(bericht->nutzlast, (json{{"x", abgelegt.first}, {"y", abgelegt.second}}));
    EXPECT_EQ(ort(), abgelegt) << "the button stays where it was dropped";
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(anzahl("knopf-verschoben"), 1);
    EXPECT_EQ(anzahl("start-background-recording"), 0) << "a drag is no click";
    EXPECT_EQ(invoke("schwebeknopf_position").value, bericht->nutzlast);
}

// A quick hand: the pointer is off the button before the window manager takes over the move.
// The button comes under the pointer and follows it, and where it was put is reported all the
// same; no later look at the button is needed for that.
TEST_F(Schwebeknopf, AQuickDragOffTheButtonBeforeTheMoveBeganIsStillReported) {
    ASSERT_TRUE(invoke("set_dictation_mode", {{"enabled", true}}).ok);
    zeigen({{"x", 400}, {"y", 300}});
    ASSERT_TRUE(xdotool({"mousemove", "426", "326", "mousedown", "1", "mousemove", "436", "326", "mousemove", "500", "400"}));
    int zeiger_x = 500;
    ASSERT_TRUE(pump_until([&] {
        if (ort() != std::make_pair(400, 300)) return true;
        xdotool({"mousemove", zahl(++zeiger_x), "400"});
        return false;
    })) << "the window manager never moved the button";
    ASSERT_TRUE(xdotool({"mousemove", zahl(zeiger_x + 100), "500"}));
    pump_until([] { return false; }, 100ms);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    const auto [x, y] = ort();
    EXPECT_TRUE(x <= zeiger_x + 100 && zeiger_x + 100 < x + 52 && y <= 500 && 500 < y + 52)
        << "the pointer at " << zeiger_x + 100 << ",500 is not over the button at " << x << "," << y;
    ASSERT_TRUE(xdotool({"mousemove", "5", "5"}));
    ASSERT_TRUE(pump_until([&] { return anzahl("knopf-verschoben") >= 1; }, 5s)) << "the drop was never reported";
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(anzahl("knopf-verschoben"), 1);
    EXPECT_EQ(letztes("knopf-verschoben")->nutzlast, (json{{"x", x}, {"y", y}}));
    EXPECT_EQ(anzahl("start-background-recording"), 0) << "a drag is no click";
}

// A quick flick, let go before the window manager could take over the move: the button stays
// where it was and does not stick to the pointer; the next click is a click.
TEST_F(Schwebeknopf, AFlickLetGoBeforeTheMoveBeganLeavesTheButtonInPlace) {
    ASSERT_TRUE(invoke("set_dictation_mode", {{"enabled", true}}).ok);
    zeigen({{"x", 400}, {"y", 300}});
    ASSERT_TRUE(xdotool({"mousemove", "426", "326", "mousedown", "1", "mousemove", "436", "326", "mouseup", "1"}));
    pump_until([] { return false; }, 300ms);
    ASSERT_TRUE(xdotool({"mousemove", "700", "600"}));
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(ort(), std::make_pair(400, 300)) << "the button went with the pointer";
    EXPECT_EQ(anzahl("start-background-recording"), 0) << "a drag is no click";

    ASSERT_TRUE(xdotool({"mousemove", "426", "326", "click", "1"}));
    EXPECT_TRUE(pump_until([&] { return anzahl("start-background-recording") == 1; }, 5s));
    EXPECT_EQ(ort(), std::make_pair(400, 300));
}

// On the real window: a place off the monitor is pulled onto it, and without both coordinates
// the button goes to the bottom, left of where the docked panel stands (the display is
// 1280 x 800; the panel is 620 wide, 12 in from the corner; 16 between them).
TEST_F(Schwebeknopf, PlacesTheButtonOnThePrimaryMonitor) {
    const std::vector<std::tuple<json, int, int>> faelle = {
        {{{"x", -5000}, {"y", -5000}}, 0, 0},
        {{{"x", 300}}, 1280 - 12 - 620 - 16 - 52, 800 - 52 - 28},
        {{{"x", 300}, {"y", nullptr}}, 580, 720},
        {{{"x", 100}, {"y", 200}}, 100, 200},
        {{{"x", 99999}, {"y", 99999}}, 1280 - 52, 800 - 52},
    };
    for (const auto& [args, x, y] : faelle) {
        zeigen(args);
        EXPECT_TRUE(pump_until([&, x = x, y = y] { return ort() == std::make_pair(x, y); }, 3s))
            << args.dump() << " -> " << ort().first << "," << ort().second;
    }
    ASSERT_TRUE(invoke("schwebeknopf_verstecken").ok);
    EXPECT_TRUE(pump_until([&] { return !abgebildet(); }, 3s));
    EXPECT_FALSE(shell_->is_visible(schwebeknopf::kLabel));
}

// The colours of the two states, and pictures of both for a person to look at.
TEST_F(Schwebeknopf, LooksIdleOrRecordingAsToldByTheMainView) {
    zeigen({{"x", 200}, {"y", 200}});
    bildschirmfoto("schwebeknopf-ruhe");

    ASSERT_TRUE(invoke("schwebeknopf_zustand", {{"nimmtAuf", true}}).ok);
    EXPECT_EQ(letztes("knopf-zustand")->an, std::optional<std::string>("schwebeknopf"));
    EXPECT_TRUE(pump_until([&] { return pixel(12, 26).nahe(kRot); }, 3s)) << pixel(12, 26);
    // The stop square replaces the microphone: the capsule's top is background now.
    EXPECT_TRUE(pixel(26, 15).nahe(kRot)) << pixel(26, 15);
    bildschirmfoto("schwebeknopf-aufnahme");

    ASSERT_TRUE(invoke("schwebeknopf_zustand", {{"nimmtAuf", false}}).ok);
    EXPECT_TRUE(pump_until([&] { return pixel(12, 26).nahe(kSchiefer) && pixel(26, 15).nahe(kHell); }, 3s));
}

// The command answers without a window as the design says.
TEST(SchwebeknopfOhneFenster, PositionIsRefusedAndShowingDoesNothing) {
    platform::gtk::GlibMainThread main_thread;
    app::App core(main_thread);
    wortfang::build_core(core);
    for (const char* befehl : {"schwebeknopf_position", "schwebeknopf_zeigen", "schwebeknopf_geklickt"}) {
        std::optional<app::CommandResult> antwort;
        core.dispatcher().invoke(befehl, json::object(), "main", [&](app::CommandResult r) { antwort = std::move(r); });
        ASSERT_TRUE(pump_until([&] { return antwort.has_value(); }));
        if (std::string(befehl) == "schwebeknopf_position") {
            EXPECT_FALSE(antwort->ok);
            EXPECT_EQ(antwort->error, "Knopf gibt es nicht");
        } else {
            EXPECT_TRUE(antwort->ok) << befehl << ": " << antwort->error;
        }
    }
}

// Placement in physical pixels on monitors elsewhere and scaled. The default place keeps off
// the task bar and clear of the docked panel, whose width scales with the monitor.
TEST(SchwebeknopfPlatz, ClampsOntoTheMonitorOrKeepsClearOfThePanel) {
    platform::Monitor doppelt;  // 200 %, to the right of another monitor, a task bar of 40 at the bottom
    doppelt.position = {1920, 0};
    doppelt.size = {2560, 1440};
    doppelt.work_position = {1920, 0};
    doppelt.work_size = {2560, 1400};
    doppelt.scale_factor = 2.0;
    platform::Monitor anderthalb;  // 150 %: 78 pixels wide; its work area unknown
    anderthalb.size = {1920, 1080};
    anderthalb.scale_factor = 1.5;
    platform::Monitor schmal;  // too narrow to stand beside the panel: above it at the right edge
    schmal.size = schmal.work_size = {640, 900};
    schmal.scale_factor = 1.0;
    struct Fall {
        const platform::Monitor& monitor;
        std::optional<int> x, y;
        int erwartet_x, erwartet_y;
    };
    const int neben_panel = 1920 + 2560 - 2 * (12 + 620 + 16) - 104;
    const Fall faelle[] = {
        {doppelt, std::nullopt, std::nullopt, neben_panel, 1400 - 104 - 28},
        {doppelt, 0, 5000, 1920, 1440 - 104},
        {doppelt, 2000, std::nullopt, neben_panel, 1400 - 104 - 28},
        {doppelt, std::nullopt, 10, neben_panel, 1400 - 104 - 28},
        {anderthalb, 1900, -1, 1920 - 78, 0},
        {anderthalb, std::nullopt, std::nullopt, 1920 - 972 - 78, 1080 - 78 - 28},
        {schmal, std::nullopt, std::nullopt, 640 - 52 - 28, 900 - (12 + 420 + 16) - 52},
    };
    for (const auto& fall : faelle) {
        const auto platz = schwebeknopf::platz(fall.monitor, fall.x, fall.y);
        EXPECT_EQ(platz.x, fall.erwartet_x) << fall.x.value_or(-1) << "," << fall.y.value_or(-1);
        EXPECT_EQ(platz.y, fall.erwartet_y) << fall.x.value_or(-1) << "," << fall.y.value_or(-1);
    }
}

}  // namespace
