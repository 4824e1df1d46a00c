// The screenshot flow with the real GTK shell under a window manager on a 1280 x 800 screen:
// a window of coloured blocks fills the screen, the main window sits above it in a colour
// nothing else has, and the overlay page runs for real.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "artefakte.hpp"
#include "core_fixture.hpp"
#include "fenster/screenshot.hpp"
#include "main.hpp"
#include "platform/single_instance.hpp"
#include "x_probe.hpp"

#include <X11/extensions/XTest.h>

namespace {

using desktop_test::json;
using desktop_test::pump_until;
using namespace std::chrono_literals;

constexpr int kBreite = 1280, kHoehe = 800;

using Farbe = std::array<std::uint8_t, 3>;
constexpr Farbe kGrund{128, 128, 128};
constexpr Farbe kRot{220, 0, 0};
constexpr Farbe kGruen{0, 200, 0};
constexpr Farbe kBlau{0, 0, 230};
// The main window's page; no block has it.
constexpr Farbe kMagenta{255, 0, 255};

struct Block {
    int x, y, w, h;
    Farbe farbe;
};
// The blue block reaches the right edge.
const std::vector<Block> kBloecke = {
    {100, 100, 200, 150, kRot},
    {600, 300, 200, 200, kGruen},
    {1000, 600, 280, 200, kBlau},
};

// In device pixels, whatever the toolkit's scale.
gboolean bloecke_malen(GtkWidget* flaeche, cairo_t* cr, gpointer) {
    const double massstab = gtk_widget_get_scale_factor(flaeche);
    cairo_scale(cr, 1 / massstab, 1 / massstab);
    auto fuellen = [cr](Farbe f) { cairo_set_source_rgb(cr, f[0] / 255.0, f[1] / 255.0, f[2] / 255.0); };
    fuellen(kGrund);
    cairo_paint(cr);
    for (const auto& b : kBloecke) {
        fuellen(b.farbe);
        cairo_rectangle(cr, b.x, b.y, b.w, b.h);
        cairo_fill(cr);
    }
    return TRUE;
}

// Pages: the main page paints itself magenta and keeps the views' theme in step with the
// core's event; the overlay reports once its picture is shown.
constexpr const char* kSkript = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label === 'main') {
    document.documentElement.style.background = '#ff00ff';
    w.listen('theme-changed', (t) => {
      localStorage.setItem('theme', t);
      w.invoke('log_voice_cmd', { message: 'thema ' + t });
    });
  }
  if (w.label === 'screenshot-overlay') {
    const warten = setInterval(() => {
      const bild = document.querySelector('.overlay__bild');
      if (!bild || !bild.complete || !bild.naturalWidth) return;
      clearInterval(warten);
      w.invoke('log_voice_cmd', { message: 'bild ' + bild.naturalWidth + 'x' + bild.naturalHeight });
    }, 30);
  }
})();
)JS";

struct Bild {
    int breite = 0, hoehe = 0;
    std::vector<std::uint8_t> rgb;  // three bytes a pixel
    Farbe at(int x, int y) const {
        const auto* p = &rgb[(static_cast<std::size_t>(y) * breite + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Bild aus_pixbuf(GdkPixbuf* pixbuf) {
    Bild bild{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    const int kanaele = gdk_pixbuf_get_n_channels(pixbuf), zeile = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* daten = gdk_pixbuf_read_pixels(pixbuf);
    bild.rgb.resize(static_cast<std::size_t>(bild.breite) * bild.hoehe * 3);
    std::uint8_t* ziel = bild.rgb.data();
    for (int y = 0; y < bild.hoehe; ++y)
        for (int x = 0; x < bild.breite; ++x, ziel += 3) std::memcpy(ziel, daten + y * zeile + x * kanaele, 3);
    return bild;
}

// Base64 PNG as a person's image viewer would read it.
std::optional<Bild> lesen(const std::string& base64) {
    gsize laenge = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &laenge);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    const bool gelesen = gdk_pixbuf_loader_write(loader, bytes, laenge, nullptr) &&
                         gdk_pixbuf_loader_close(loader, nullptr);
    g_free(bytes);
    GdkPixbuf* pixbuf = gelesen ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<Bild> bild;
    if (pixbuf) bild = aus_pixbuf(pixbuf);
    if (!gelesen) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return bild;
}

bool enthaelt(const Bild& bild, Farbe farbe) {
    for (std::size_t i = 0; i + 2 < bild.rgb.size(); i += 3)
        if (bild.rgb[i] == farbe[0] && bild.rgb[i + 1] == farbe[1] && bild.rgb[i + 2] == farbe[2]) return true;
    return false;
}

// The screen's device pixels. On a scaled screen the root window counts logical pixels, so that
// many fewer: asked for more, the toolkit would hand over a picture four times the screen's size.
Bild bildschirm() {
    GdkWindow* root = gdk_get_default_root_window();
    const int massstab = gdk_window_get_scale_factor(root);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, kBreite / massstab, kHoehe / massstab);
    auto bild = aus_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return bild;
}

// Until the screen shows what `ziel` wants. Reading the whole screen takes a while on a busy
// machine: between two looks the main loop does its pending work for a tenth of a second, or
// the pages waiting on it (the main window's first paint) would hardly get a turn.
bool schirm_zeigt(const std::function<bool(const Bild&)>& ziel, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ziel(bildschirm())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        const auto runde = std::chrono::steady_clock::now() + 100ms;
        while (std::chrono::steady_clock::now() < runde)
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

bool magenta_zu_sehen(const Bild& bild) { return enthaelt(bild, kMagenta); }

class Screenshot : public desktop_test::CoreTest {
protected:
    platform::gtk::ShellOptions shell_options() const override {
        auto options = CoreTest::shell_options();
        options.content_security_policy = config::kContentSecurityPolicy;
        options.extra_scripts = {kSkript};
        return options;
    }

    void SetUp() override {
        CoreTest::SetUp();
        core_->events().observe([this](std::optional<std::string_view>, std::string_view event, const json& payload) {
            if (event == "screenshot-crop-ready") ausschnitte_.push_back(payload.get<std::string>());
        });
        core_->dispatcher().set_handler("log_voice_cmd", [this](app::CommandContext&, const json& args) {
            meldungen_.push_back(args["message"].get<std::string>());
            return app::CommandResult::success();
        });

        bloecke_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(bloecke_), "Bloecke");
        gtk_window_set_decorated(GTK_WINDOW(bloecke_), FALSE);
        const int massstab = gtk_widget_get_scale_factor(bloecke_);
        gtk_window_set_default_size(GTK_WINDOW(bloecke_), kBreite / massstab, kHoehe / massstab);
        gtk_window_move(GTK_WINDOW(bloecke_), 0, 0);
        GtkWidget* flaeche = gtk_drawing_area_new();
        g_signal_connect(flaeche, "draw", G_CALLBACK(bloecke_malen), nullptr);
        gtk_container_add(GTK_CONTAINER(bloecke_), flaeche);
        gtk_widget_show_all(bloecke_);

        auto main = wortfang::main_window_config();
        main.page = desktop_test::stilles_hauptfenster().page;
        main.transparent = false;
        ASSERT_TRUE(shell_->create(main));
        shell_->show("main");
        // The fixture shows the fault it guards against: the main window is on the screen.
        ASSERT_TRUE(schirm_zeigt(magenta_zu_sehen, 60s)) << "main window never painted";
        ASSERT_TRUE(schirm_zeigt([](const Bild& b) { return b.at(kBreite - 1, kHoehe - 1) == kBlau; }, 60s))
            << "blocks never painted";
    }

    void TearDown() override {
        CoreTest::TearDown();
        gtk_widget_destroy(bloecke_);
    }

    // Started, captured and the overlay standing with its picture shown.
    void flow_starten() {
        meldungen_.clear();
        ASSERT_TRUE(invoke("start_screenshot_flow").ok);
        ASSERT_TRUE(pump_until([&] { return shell_->exists(screenshot::kOverlayLabel); }, 20s));
        ASSERT_TRUE(pump_until([&] { return gemeldet("bild 1280x800"); }, 20s)) << testing::PrintToString(meldungen_);
    }

    bool gemeldet(const std::string& meldung) const {
        return std::find(meldungen_.begin(), meldungen_.end(), meldung) != meldungen_.end();
    }

    // The flow is over: no overlay, nothing stored, the main window back.
    void expect_vorbei() {
        EXPECT_TRUE(pump_until([&] { return !shell_->exists(screenshot::kOverlayLabel); }, 10s));
        EXPECT_EQ(invoke("get_screenshot_base64").error, "No screenshot available");
        EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main"); }, 10s));
        // Back on the screen, not only asked for: a flow started while the window manager still
        // maps it would find it there again (as a user starting the next capture never does).
        EXPECT_TRUE(schirm_zeigt(magenta_zu_sehen, 30s)) << "main window not back";
    }

    void maus(int x, int y, std::optional<bool> taste = std::nullopt) {
        XTestFakeMotionEvent(x_.display, -1, x, y, CurrentTime);
        if (taste) XTestFakeButtonEvent(x_.display, 1, *taste, CurrentTime);
        XFlush(x_.display);
        pump_until([] { return false; }, 100ms);
    }

    void taste(KeySym keysym) {
        for (bool runter : {true, false})
            XTestFakeKeyEvent(x_.display, XKeysymToKeycode(x_.display, keysym), runter, CurrentTime);
        XFlush(x_.display);
    }

    GtkWidget* bloecke_ = nullptr;
    XProbe x_;
    std::vector<std::string> ausschnitte_;
    std::vector<std::string> meldungen_;
};

TEST_F(Screenshot, CaptureIsTheWholeScreenWithoutTheMainWindowUnderAnOverlayCoveringIt) {
    flow_starten();
    EXPECT_FALSE(shell_->is_visible("main"));

    auto text = invoke("get_screenshot_base64");
    ASSERT_TRUE(text.ok) << text.error;
    const auto bild = lesen(text.value.get<std::string>());
    ASSERT_TRUE(bild);
    EXPECT_EQ(bild->breite, kBreite);
    EXPECT_EQ(bild->hoehe, kHoehe);
    for (const auto& b : kBloecke) {
        SCOPED_TRACE(testing::Message() << "block at " << b.x << "," << b.y);
        EXPECT_EQ(bild->at(b.x, b.y), b.farbe);
        EXPECT_EQ(bild->at(b.x + b.w - 1, b.y + b.h - 1), b.farbe);
        EXPECT_EQ(bild->at(b.x - 1, b.y), kGrund);
    }
    EXPECT_FALSE(enthaelt(*bild, kMagenta)) << "the main window is on the capture";

    EXPECT_EQ(shell_->outer_position(screenshot::kOverlayLabel).value_or(platform::Point{-1, -1}).x, 0);
    const auto groesse = shell_->inner_size(screenshot::kOverlayLabel).value_or(platform::Size{});
    EXPECT_EQ(groesse.width, kBreite);
    EXPECT_EQ(groesse.height, kHoehe);
    EXPECT_TRUE(pump_until([&] { return shell_->is_focused(screenshot::kOverlayLabel); }, 10s));

    ASSERT_TRUE(invoke("cancel_screenshot").ok);
    expect_vorbei();
}

TEST_F(Screenshot, CropHandsOverTheRectangleClampedToTheScreenAndEndsTheFlow) {
    struct Fall {
        const char* name;
        json rechteck;
        int breite, hoehe;
        // Expected colours at points of the cut-out.
        std::vector<std::pair<std::array<int, 2>, Farbe>> punkte;
    };
    const std::vector<Fall> faelle = {
        {"the red block", {{"x", 100}, {"y", 100}, {"w", 200}, {"h", 150}}, 200, 150,
         {{{0, 0}, kRot}, {{199, 149}, kRot}}},
        {"across the green block's corner", {{"x", 550}, {"y", 250}, {"w", 100}, {"h", 100}}, 100, 100,
         {{{0, 0}, kGrund}, {{49, 49}, kGrund}, {{50, 50}, kGruen}, {{99, 99}, kGruen}, {{99, 0}, kGrund}}},
        {"past the right edge", {{"x", 1100}, {"y", 650}, {"w", 500}, {"h", 50}}, 180, 50,
         {{{0, 0}, kBlau}, {{179, 49}, kBlau}}},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        ausschnitte_.clear();
        flow_starten();
        // A rectangle that keeps no pixel is refused and leaves the flow as it was.
        auto leer = invoke("crop_and_finish", {{"x", kBreite}, {"y", 0}, {"w", 10}, {"h", 10}});
        EXPECT_FALSE(leer.ok);
        EXPECT_NE(leer.error.find("Ausschnitt leer"), std::string::npos) << leer.error;
        EXPECT_TRUE(shell_->exists(screenshot::kOverlayLabel));

        auto fertig = invoke("crop_and_finish", fall.rechteck);
        ASSERT_TRUE(fertig.ok) << fertig.error;
        ASSERT_EQ(ausschnitte_.size(), 1u);
        const auto bild = lesen(ausschnitte_[0]);
        ASSERT_TRUE(bild);
        EXPECT_EQ(bild->breite, fall.breite);
        EXPECT_EQ(bild->hoehe, fall.hoehe);
        for (const auto& [punkt, farbe] : fall.punkte)
            EXPECT_EQ(bild->at(punkt[0], punkt[1]), farbe) << punkt[0] << "," << punkt[1];
        expect_vorbei();
        EXPECT_EQ(invoke("crop_and_finish", fall.rechteck).error, "No screenshot available");
    }
}

TEST_F(Screenshot, CancelAndEscapeEndTheFlowWithoutAResult) {
    ASSERT_TRUE(invoke("cancel_screenshot").ok) << "cancelling with no flow is harmless";

    flow_starten();
    ASSERT_TRUE(invoke("cancel_screenshot").ok);
    expect_vorbei();

    flow_starten();
    ASSERT_TRUE(pump_until([&] { return shell_->is_focused(screenshot::kOverlayLabel); }, 10s));
    maus(400, 400, true);  // Escape while selecting
    maus(500, 500);
    taste(XK_Escape);
    expect_vorbei();
    maus(500, 500, false);

    // Cancelled while it captures: the capture that finishes afterwards shows nothing.
    ASSERT_TRUE(invoke("start_screenshot_flow").ok);
    ASSERT_TRUE(invoke("cancel_screenshot").ok);
    pump_until([] { return false; }, 1500ms);
    EXPECT_FALSE(shell_->exists(screenshot::kOverlayLabel));
    expect_vorbei();
    EXPECT_TRUE(ausschnitte_.empty());
}

// The user closes the overlay past its page: Alt+F4 (the window manager's key), or the window
// manager's close. The flow ends as with Escape, and the next start is a new flow.
TEST_F(Screenshot, OverlayClosedByTheWindowManagerEndsTheFlow) {
    flow_starten();
    ASSERT_TRUE(pump_until([&] { return shell_->is_focused(screenshot::kOverlayLabel); }, 10s));
    const KeyCode alt = XKeysymToKeycode(x_.display, XK_Alt_L);
    XTestFakeKeyEvent(x_.display, alt, True, CurrentTime);
    taste(XK_F4);
    XTestFakeKeyEvent(x_.display, alt, False, CurrentTime);
    XFlush(x_.display);
    expect_vorbei();

    flow_starten();
    auto overlay = platform::find_window_by_title("WortFang – Bildschirmausschnitt");
    ASSERT_TRUE(overlay);
    x_.request_close(static_cast<Window>(*overlay));
    expect_vorbei();

    flow_starten();
    ASSERT_TRUE(invoke("cancel_screenshot").ok);
    expect_vorbei();
    EXPECT_TRUE(ausschnitte_.empty());
}

TEST_F(Screenshot, DraggingInTheOverlayCropsTheDraggedRegion) {
    flow_starten();
    maus(80, 90, true);
    maus(200, 200);
    maus(320, 260, false);
    ASSERT_TRUE(pump_until([&] { return !ausschnitte_.empty(); }, 20s));
    const auto bild = lesen(ausschnitte_[0]);
    ASSERT_TRUE(bild);
    EXPECT_EQ(bild->breite, 240);
    EXPECT_EQ(bild->hoehe, 170);
    EXPECT_EQ(bild->at(19, 9), kGrund);
    EXPECT_EQ(bild->at(20, 10), kRot) << "the red block starts at 100,100 of the screen";
    EXPECT_EQ(bild->at(219, 159), kRot);
    expect_vorbei();
}

TEST_F(Screenshot, SecondStartWhileCapturingKeepsTheFirstFlow) {
    auto laeufe = [this] { return core_->state<screenshot::ScreenshotState>().lock()->lauf; };
    const auto vorher = laeufe();
    ASSERT_TRUE(invoke("start_screenshot_flow").ok);
    ASSERT_TRUE(invoke("start_screenshot_flow").ok);  // before the overlay exists
    EXPECT_EQ(laeufe() - vorher, 1u) << "the second start began a flow of its own";
    ASSERT_TRUE(pump_until([&] { return shell_->exists(screenshot::kOverlayLabel); }, 20s));
    ASSERT_TRUE(pump_until([&] { return gemeldet("bild 1280x800"); }, 20s));
    ASSERT_TRUE(invoke("start_screenshot_flow").ok);  // while it stands
    // Time for a second flow, were one running, to capture and fail on the existing overlay.
    pump_until([] { return false; }, 1500ms);
    EXPECT_TRUE(shell_->exists(screenshot::kOverlayLabel));
    ASSERT_TRUE(invoke("get_screenshot_base64").ok);

    auto fertig = invoke("crop_and_finish", {{"x", 100}, {"y", 100}, {"w", 10}, {"h", 10}});
    ASSERT_TRUE(fertig.ok) << fertig.error;
    EXPECT_EQ(ausschnitte_.size(), 1u);
    expect_vorbei();
}

TEST_F(Screenshot, FailedFlowBringsTheMainWindowBackAndFreesTheNextStart) {
    ASSERT_TRUE(invoke("start_screenshot_flow").ok);
    // Taken before the flow gets to build its overlay: the main loop is this test's, and it
    // does not turn in between.
    auto besetzt = desktop_test::stilles_hauptfenster();
    besetzt.label = screenshot::kOverlayLabel;
    besetzt.visible = false;
    ASSERT_TRUE(shell_->create(besetzt));
    EXPECT_TRUE(pump_until([&] { return !shell_->is_visible("main"); }, 10s)) << "hidden for the capture";
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main"); }, 20s)) << "back after the failure";
    EXPECT_EQ(invoke("get_screenshot_base64").error, "No screenshot available");

    shell_->close(screenshot::kOverlayLabel);
    ASSERT_TRUE(pump_until([&] { return !shell_->exists(screenshot::kOverlayLabel); }));
    flow_starten();
    ASSERT_TRUE(invoke("cancel_screenshot").ok);
    expect_vorbei();
}

// Pictures of the overlay with a selection being drawn, for a person to look at.
TEST_F(Screenshot, OverlayInBothThemes) {
    for (const std::string thema : {"light", "dark"}) {
        SCOPED_TRACE(thema);
        core_->events().emit_all("theme-changed", thema);
        ASSERT_TRUE(pump_until([&] { return gemeldet("thema " + thema); }, 10s));
        ASSERT_TRUE(invoke("sync_theme", {{"theme", thema}}).ok);
        flow_starten();
        maus(560, 260, true);
        maus(700, 380);
        maus(860, 460);
        pump_until([] { return false; }, 500ms);
        const int massstab = gdk_window_get_scale_factor(gdk_get_default_root_window());
        desktop_test::bildschirm_ablegen(std::string("screenshot-overlay-") + (thema == "dark" ? "dunkel" : "hell") +
                                         (massstab > 1 ? "-" + std::to_string(massstab * 100) : ""));
        maus(860, 460, false);
        ASSERT_TRUE(pump_until([&] { return !ausschnitte_.empty(); }, 20s));
        ausschnitte_.clear();
        expect_vorbei();
    }
}

}  // namespace
