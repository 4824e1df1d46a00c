// Figures of the recording indicator in a private X display with a window manager, each the
// median of several runs:
//  - `aufnahmeanzeige_zeigen` from the page's call until the X server maps the window (and
//    until the command answers);
//  - beside it, a bare show of a window built the same way, until mapped: what the toolkit,
//    the X server and the window manager take anyway. The difference is our own work.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "fenster/aufnahmeanzeige.hpp"
#include "main.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/single_instance.hpp"

// Last: Xlib's macros (None, Bool) would break the templates above.
#include <X11/Xlib.h>

namespace {

using app::json;
using Clock = std::chrono::steady_clock;

constexpr int kLaeufe = 31;

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

double ms_seit(Clock::time_point beginn) {
    return std::chrono::duration<double, std::milli>(Clock::now() - beginn).count();
}

// Turns the main loop until X reports the window (un)mapped; false after two seconds.
bool warten_auf(Display* x, Window fenster, int art) {
    const auto frist = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < frist) {
        g_main_context_iteration(nullptr, FALSE);
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == art && e.xany.window == fenster) return true;
        }
    }
    return false;
}

void ruhen(std::chrono::milliseconds dauer) {
    const auto ende = Clock::now() + dauer;
    while (Clock::now() < ende) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
}

// Hides the window until it stays hidden: a hide before the toolkit has heard of the map is
// undone by the shell, which takes that map for another program's.
void verbergen(platform::WindowShell& shell, const char* label, Display* x, Window fenster) {
    for (int versuch = 0; versuch < 20; ++versuch) {
        shell.hide(label);
        warten_auf(x, fenster, UnmapNotify);
        ruhen(std::chrono::milliseconds(50));
        XWindowAttributes a{};
        XGetWindowAttributes(x, fenster, &a);
        if (a.map_state == IsUnmapped && !shell.is_visible(label)) return;
    }
}

}  // namespace

int main() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return 1;
    }
    platform::gtk::GlibMainThread main_thread;
    platform::gtk::ShellOptions options;
    options.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'";
    options.web_data_dir = std::string(g_get_user_data_dir()) + "/bench";
    platform::gtk::GtkShell shell(options);
    app::App core(main_thread);
    wortfang::build_core(core);
    core.attach_shell(&shell);
    shell.bind(core);

    aufnahmeanzeige::erzeugen(core);
    auto vergleich = aufnahmeanzeige::fenster_konfiguration();
    vergleich.label = "vergleich";
    vergleich.title = "Vergleichsfenster";
    if (auto erzeugt = shell.create(vergleich); !erzeugt) {
        std::fprintf(stderr, "%s\n", erzeugt.error().c_str());
        return 1;
    }
    auto anzeige = platform::find_window_by_title("WortFang – Aufnahme");
    auto anderes = platform::find_window_by_title("Vergleichsfenster");
    if (!anzeige || !anderes) {
        std::fprintf(stderr, "Fenster nicht gefunden\n");
        return 1;
    }
    Display* x = XOpenDisplay(nullptr);
    XSelectInput(x, static_cast<Window>(*anzeige), StructureNotifyMask);
    XSelectInput(x, static_cast<Window>(*anderes), StructureNotifyMask);
    ruhen(std::chrono::milliseconds(1500));  // both pages loaded

    const json args = {{"position", "oben"}, {"groesse", "normal"}, {"stil", "voll"}};
    std::vector<double> befehl, antwort, blank;
    // A run whose window the shell mapped again behind our back (see verbergen) sees no map;
    // it is left out and counted.
    int ausgelassen = 0;
    while (static_cast<int>(befehl.size()) < kLaeufe && ausgelassen < kLaeufe) {
        verbergen(shell, aufnahmeanzeige::kLabel, x, static_cast<Window>(*anzeige));
        verbergen(shell, "vergleich", x, static_cast<Window>(*anderes));
        std::optional<double> geantwortet;
        auto beginn = Clock::now();
        core.dispatcher().invoke("aufnahmeanzeige_zeigen", args, "main",
                                 [&](app::CommandResult) { geantwortet = ms_seit(beginn); });
        const bool gezeigt = warten_auf(x, static_cast<Window>(*anzeige), MapNotify);
        const double bis_abgebildet = ms_seit(beginn);
        while (!geantwortet) g_main_context_iteration(nullptr, FALSE);

        beginn = Clock::now();
        shell.show("vergleich");
        const bool verglichen = warten_auf(x, static_cast<Window>(*anderes), MapNotify);
        if (!gezeigt || !verglichen) {
            ++ausgelassen;
            continue;
        }
        blank.push_back(ms_seit(beginn));
        befehl.push_back(bis_abgebildet);
        antwort.push_back(*geantwortet);
    }
    XCloseDisplay(x);

    if (befehl.empty()) {
        std::fprintf(stderr, "Aufnahmeanzeige nie abgebildet\n");
        return 1;
    }
    const double b = median(befehl), v = median(blank);
    std::printf("Aufnahmeanzeige (Median aus %zu Laeufen, %d ausgelassen, Xvfb mit openbox)\n", befehl.size(),
                ausgelassen);
    std::printf("  %-46s %7.2f ms (Antwort nach %.2f ms)\n", "aufnahmeanzeige_zeigen bis abgebildet", b,
                median(antwort));
    std::printf("  %-46s %7.2f ms\n", "gleich gebautes Fenster zeigen bis abgebildet", v);
    std::printf("  %-46s %7.2f ms = %.2fx eines Bildes (16 ms)\n", "eigene Arbeit (Unterschied)", b - v, (b - v) / 16.0);
    return 0;
}
