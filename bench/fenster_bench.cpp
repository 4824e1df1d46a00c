// Bringing up the hidden main window, in a private X display with a window manager:
//  - `show_main_window` dispatched as the main view calls it: the command's own time on the
//    main thread, and the time until the X server reports the window mapped;
//  - beside it, an empty window of the same size shown with a bare gtk_widget_show until
//    mapped: the toolkit, X server and window manager's share, which no code of ours can save.
// Figures only, each the median of several runs; nothing passes or fails on time.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "main.hpp"
#include "messen.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "stille_seite.hpp"

namespace {

using app::json;
using messen::Clock;
using messen::median;
using messen::ms_seit;
using messen::pumpen_bis;
constexpr int kLaeufe = 25;

// Counts the X server's map and unmap notices of one window.
struct Kartierung {
    int gemappt = 0;
    int entmappt = 0;

    void beobachten(GtkWidget* fenster) {
        g_signal_connect(fenster, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer k) -> gboolean {
                             static_cast<Kartierung*>(k)->gemappt++;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(fenster, "unmap-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer k) -> gboolean {
                             static_cast<Kartierung*>(k)->entmappt++;
                             return FALSE;
                         }),
                         this);
    }
};

GtkWidget* fenster_mit_titel(const char* titel) {
    GList* alle = gtk_window_list_toplevels();
    GtkWidget* gefunden = nullptr;
    for (GList* it = alle; it; it = it->next)
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(it->data)), titel) == 0) gefunden = GTK_WIDGET(it->data);
    g_list_free(alle);
    return gefunden;
}

struct Messung {
    std::vector<double> befehl, bis_gemappt;
};

// Each run starts from a hidden, unmapped window; `zeigen` brings it up, `verstecken` hides it.
Messung laeufe_messen(Kartierung& k, const std::function<double()>& zeigen, const std::function<void()>& verstecken) {
    Messung m;
    for (int lauf = 0; lauf < kLaeufe; ++lauf) {
        const int vorher = k.gemappt;
        const auto start = Clock::now();
        const double befehl = zeigen();
        if (!pumpen_bis([&] { return k.gemappt > vorher; })) continue;
        m.befehl.push_back(befehl);
        m.bis_gemappt.push_back(ms_seit(start));
        const int entmappt = k.entmappt;
        verstecken();
        pumpen_bis([&] { return k.entmappt > entmappt; });
        pumpen_bis([] { return false; }, 30);  // the window manager settles
    }
    return m;
}

}  // namespace

int main() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return 1;
    }
    app::log::set_console_stream(stderr);
    messen::KernMitFenstern kern("fenster-bench", "default-src 'self'");
    auto& shell = kern.shell;
    auto& core = kern.core;
    if (!shell.create(desktop_test::stilles_hauptfenster())) return 1;
    pumpen_bis([] { return false; }, 1500);  // the page loads

    Kartierung haupt;
    haupt.beobachten(fenster_mit_titel("Voice Recorder"));
    auto& dispatcher = core.dispatcher();
    const Messung befehl = laeufe_messen(
        haupt,
        [&] {
            const auto start = Clock::now();
            double dauer = -1;
            // A main-thread command called on the main thread answers before invoke returns.
            dispatcher.invoke("show_main_window", json{{"minimized", false}}, "main",
                              [&](app::CommandResult) { dauer = ms_seit(start); });
            return dauer;
        },
        [&] { shell.hide("main"); });

    GtkWidget* leer = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(leer), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(leer), 620, 420);
    gtk_widget_realize(leer);
    Kartierung bloss;
    bloss.beobachten(leer);
    const Messung blank = laeufe_messen(
        bloss,
        [&] {
            const auto start = Clock::now();
            gtk_widget_show(leer);
            return ms_seit(start);
        },
        [&] { gtk_widget_hide(leer); });
    gtk_widget_destroy(leer);

    if (befehl.befehl.empty() || blank.befehl.empty()) {
        std::fprintf(stderr, "Das Fenster wurde nie gemappt\n");
        return 1;
    }
    const double befehl_ms = median(befehl.befehl), befehl_gemappt = median(befehl.bis_gemappt);
    const double leer_ms = median(blank.befehl), leer_gemappt = median(blank.bis_gemappt);
    std::printf("Hauptfenster zeigen (Median aus %zu Laeufen, ms)\n", befehl.befehl.size());
    std::printf("  %-50s %8s %14s\n", "", "Aufruf", "bis gemappt");
    std::printf("  %-50s %8.3f %14.3f\n", "show_main_window (Hauptfenster mit Webansicht)", befehl_ms, befehl_gemappt);
    std::printf("  %-50s %8.3f %14.3f\n", "gtk_widget_show (leeres Fenster, gleiche Groesse)", leer_ms, leer_gemappt);
    std::printf("  eigene Arbeit im Befehl: %.3f ms (%.1f %% eines Bildes von 16 ms); bis gemappt %.2f x das leere "
                "Fenster\n",
                befehl_ms, befehl_ms / 16.0 * 100.0, befehl_gemappt / leer_gemappt);
    return 0;
}
