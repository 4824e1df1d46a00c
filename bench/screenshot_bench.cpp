// The screenshot on the screen of the display it runs in (bench/run.sh starts it on a
// 1920 x 1080 and on a 3840 x 2160 screen), filled with a window of many coloured boxes and
// lines of text, as a desktop shows:
//  - the capture through the toolkit, and its PNG encoding at the level the flow uses (and at
//    zlib's default level for comparison);
//  - `crop_and_finish` of the left half through the dispatcher, as the overlay calls it: its
//    whole time and the longest single turn of the main loop meanwhile, which is what the
//    user would feel as a stall;
//  - beside each, a plain copy of the same pixels in memory, and the ratio to it.
// Figures only, each the median of several runs; nothing passes or fails on time.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "fenster/screenshot.hpp"
#include "messen.hpp"
#include "platform/screen_capture.hpp"
#include "stille_seite.hpp"

namespace {

using app::json;
using messen::Clock;
using messen::median;
using messen::ms_seit;
constexpr int kLaeufe = 7;

gboolean malen(GtkWidget* flaeche, cairo_t* cr, gpointer) {
    const int breite = gtk_widget_get_allocated_width(flaeche), hoehe = gtk_widget_get_allocated_height(flaeche);
    unsigned zufall = 7;
    auto naechste = [&zufall](unsigned grenze) {
        zufall = zufall * 1103515245u + 12345u;
        return (zufall >> 8) % grenze;
    };
    cairo_set_source_rgb(cr, 0.95, 0.96, 0.97);
    cairo_paint(cr);
    for (int i = 0; i < 600; ++i) {
        cairo_set_source_rgb(cr, naechste(256) / 255.0, naechste(256) / 255.0, naechste(256) / 255.0);
        cairo_rectangle(cr, naechste(static_cast<unsigned>(breite)), naechste(static_cast<unsigned>(hoehe)),
                        20 + naechste(300), 10 + naechste(120));
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 13);
    for (int y = 16; y < hoehe; y += 18) {
        cairo_move_to(cr, 8 + naechste(40), y);
        cairo_show_text(cr, "Bereich auswählen · Diktat läuft · der Text steht da, wo der Cursor blinkt 0123456789");
    }
    return TRUE;
}

double kopieren(const std::vector<std::uint8_t>& quelle, std::vector<std::uint8_t>& ziel) {
    const auto start = Clock::now();
    std::memcpy(ziel.data(), quelle.data(), quelle.size());
    return ms_seit(start);
}

}  // namespace

int main() {
    if (!messen::anzeige_oeffnen()) return 1;
    messen::KernMitFenstern k("screenshot-bench", config::kContentSecurityPolicy);
    if (!k.shell.create(desktop_test::stilles_hauptfenster())) return 1;

    GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(fenster), FALSE);
    gtk_window_fullscreen(GTK_WINDOW(fenster));
    GtkWidget* flaeche = gtk_drawing_area_new();
    g_signal_connect(flaeche, "draw", G_CALLBACK(malen), nullptr);
    gtk_container_add(GTK_CONTAINER(fenster), flaeche);
    gtk_widget_show_all(fenster);
    messen::pumpen_bis([] { return false; }, 1500);

    auto monitore = platform::screen::monitors();
    if (!monitore || monitore->empty()) return 1;
    const auto monitor = monitore->front();
    const int breite = monitor.size.width, hoehe = monitor.size.height;

    std::vector<double> aufnahme_ms, png_ms, png_standard_ms, kopie_ms, crop_ms, stau_ms, halb_kopie_ms;
    std::vector<std::uint8_t> png;
    std::size_t png_standard_bytes = 0;
    for (int lauf = 0; lauf < kLaeufe; ++lauf) {
        auto start = Clock::now();
        auto pixels = platform::screen::capture(monitor);
        aufnahme_ms.push_back(ms_seit(start));
        if (!pixels) return 1;
        std::vector<std::uint8_t> ziel(pixels->rgba.size());
        kopie_ms.push_back(kopieren(pixels->rgba, ziel));

        start = Clock::now();
        auto kodiert = platform::image::png_encode(*pixels, screenshot::kPngStufe);
        png_ms.push_back(ms_seit(start));
        if (!kodiert) return 1;
        png = std::move(*kodiert);
        start = Clock::now();
        auto standard = platform::image::png_encode(*pixels, 6);
        png_standard_ms.push_back(ms_seit(start));
        png_standard_bytes = standard ? standard->size() : 0;

        // The left half, as the flow would crop it: the stored capture, a running flow.
        {
            auto state = k.core.state<screenshot::ScreenshotState>().lock();
            state->png = png;
            state->laeuft = true;
        }
        std::optional<app::CommandResult> antwort;
        double laengste = 0;
        start = Clock::now();
        k.core.dispatcher().invoke("crop_and_finish", {{"x", 0}, {"y", 0}, {"w", breite / 2}, {"h", hoehe}}, "main",
                                   [&](app::CommandResult r) { antwort = std::move(r); });
        while (!antwort) {
            const auto runde = Clock::now();
            const bool tat = g_main_context_iteration(nullptr, FALSE);
            laengste = std::max(laengste, ms_seit(runde));
            if (!tat) g_usleep(200);
        }
        crop_ms.push_back(ms_seit(start));
        stau_ms.push_back(laengste);
        if (!antwort->ok) {
            std::fprintf(stderr, "crop_and_finish: %s\n", antwort->error.c_str());
            return 1;
        }
        const auto halb = screenshot::ausschneiden(*pixels, {0, 0, static_cast<std::uint32_t>(breite / 2),
                                                             static_cast<std::uint32_t>(hoehe)});
        std::vector<std::uint8_t> halb_ziel(halb.rgba.size());
        halb_kopie_ms.push_back(kopieren(halb.rgba, halb_ziel));
    }

    const double kopie = median(kopie_ms), halb_kopie = median(halb_kopie_ms);
    std::printf("\nscreenshot on a %d x %d screen (median of %d runs)\n", breite, hoehe, kLaeufe);
    std::printf("  %-44s %9s %9s\n", "", "ms", "x copy");
    auto zeile = [](const char* name, double ms, double basis) {
        std::printf("  %-44s %9.1f %9.1f\n", name, ms, ms / basis);
    };
    zeile("plain copy of the screen's RGBA pixels", kopie, kopie);
    zeile("capture through the toolkit", median(aufnahme_ms), kopie);
    zeile(("PNG encoding, level " + std::to_string(screenshot::kPngStufe)).c_str(), median(png_ms), kopie);
    zeile("PNG encoding, level 6 (zlib's default)", median(png_standard_ms), kopie);
    zeile("capture and PNG, as the flow does", median(aufnahme_ms) + median(png_ms), kopie);
    std::printf("  stored PNG: %zu bytes at level %d, %zu at level 6 (pixels: %zu)\n", png.size(),
                screenshot::kPngStufe, png_standard_bytes, static_cast<std::size_t>(breite) * hoehe * 4);
    std::printf("  %-44s %9s %9s\n", "", "ms", "x copy");
    zeile("plain copy of the left half's pixels", halb_kopie, halb_kopie);
    zeile("crop_and_finish of the left half", median(crop_ms), halb_kopie);
    zeile("  longest main-loop turn meanwhile", median(stau_ms), halb_kopie);
    gtk_widget_destroy(fenster);
    return 0;
}
