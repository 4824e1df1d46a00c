// The floating button's click until "start-background-recording" is sent, in a private X
// display with a window manager (bench/run.sh):
//  - the command schwebeknopf_geklickt as the page sends it, beside a worker command that only
//    sends an event (schwebeknopf_zustand): the difference is the click's own work, deciding
//    and saving the foreground window;
//  - a real click with the mouse (XTest) on the button's page, beside one frame at 60 Hz.
// Figures only; nothing passes or fails on time.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/log.hpp"
#include "fenster/schwebeknopf.hpp"
#include "messen.hpp"
#include "stille_seite.hpp"

namespace {

using app::json;
using messen::Clock;
using messen::median;
using messen::pumpen_bis;
constexpr int kLaeufe = 41;
constexpr double kBildMs = 1000.0 / 60;

double p90(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() * 9 / 10];
}

}  // namespace

int main() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return 1;
    }
    // Figures on standard output, the core's lines beside them on the error stream.
    app::log::set_console_stream(stderr);
    // The page keeps its style and script inline, as the program's own policy allows.
    messen::KernMitFenstern kern("schwebeknopf-bench", config::kContentSecurityPolicy);
    auto& shell = kern.shell;
    auto& core = kern.core;
    if (!shell.create(desktop_test::stilles_hauptfenster())) return 1;
    schwebeknopf::erzeugen(core);

    std::optional<Clock::time_point> gesendet;
    std::string gesucht;
    core.events().observe([&](std::optional<std::string_view>, std::string_view name, const json&) {
        if (name == gesucht && !gesendet) gesendet = Clock::now();
    });
    auto befehl = [&](const char* name, json args) {
        bool fertig = false;
        core.dispatcher().invoke(name, std::move(args), "schwebeknopf", [&](app::CommandResult) { fertig = true; });
        pumpen_bis([&] { return fertig; });
    };
    befehl("set_dictation_mode", {{"enabled", true}});
    befehl("schwebeknopf_zeigen", {{"x", 300}, {"y", 300}});

    // Command until its event is sent, as the page would call it.
    auto bis_ereignis = [&](const char* name, const json& args, const char* ereignis) -> std::optional<double> {
        gesucht = ereignis;
        gesendet.reset();
        const auto start = Clock::now();
        core.dispatcher().invoke(name, args, "schwebeknopf", [](app::CommandResult) {});
        if (!pumpen_bis([&] { return gesendet.has_value(); })) return std::nullopt;
        return std::chrono::duration<double, std::milli>(*gesendet - start).count();
    };
    std::vector<double> klick_ms, bezug_ms;
    for (int lauf = 0; lauf < kLaeufe; ++lauf) {
        auto bezug = bis_ereignis("schwebeknopf_zustand", {{"nimmtAuf", false}}, "knopf-zustand");
        auto klick = bis_ereignis("schwebeknopf_geklickt", json::object(), "start-background-recording");
        if (!bezug || !klick) {
            std::fprintf(stderr, "Lauf %d: kein Ereignis\n", lauf);
            return 1;
        }
        bezug_ms.push_back(*bezug);
        klick_ms.push_back(*klick);
    }

    // A real click: the page must have loaded, so the first clicks may find nobody listening.
    Display* maus = XOpenDisplay(nullptr);
    const auto ort = shell.outer_position("schwebeknopf").value_or(platform::Point{300, 300});
    XTestFakeMotionEvent(maus, -1, ort.x + 26, ort.y + 26, CurrentTime);
    XFlush(maus);
    std::vector<double> echt_ms;
    gesucht = "start-background-recording";
    for (int versuch = 0; versuch < 200 && static_cast<int>(echt_ms.size()) < kLaeufe; ++versuch) {
        gesendet.reset();
        const auto start = Clock::now();
        XTestFakeButtonEvent(maus, 1, True, CurrentTime);
        XTestFakeButtonEvent(maus, 1, False, CurrentTime);
        XFlush(maus);
        if (pumpen_bis([&] { return gesendet.has_value(); }, 1000))
            echt_ms.push_back(std::chrono::duration<double, std::milli>(*gesendet - start).count());
        pumpen_bis([] { return false; }, 60);  // no double clicks
    }
    XCloseDisplay(maus);
    if (echt_ms.empty()) {
        std::fprintf(stderr, "Die Seite des Knopfs meldete keinen Klick\n");
        return 1;
    }

    std::printf("Schwebeknopf: Klick bis \"start-background-recording\" gesendet ist (Median, p90 aus %d Laeufen)\n",
                kLaeufe);
    std::printf("  schwebeknopf_geklickt             %6.3f ms, p90 %6.3f | Bezug %6.3f ms (Befehl, der nur ein Ereignis sendet) "
                "= %.2fx, %+.3f ms\n",
                median(klick_ms), p90(klick_ms), median(bezug_ms), median(klick_ms) / median(bezug_ms),
                median(klick_ms) - median(bezug_ms));
    std::printf("  echter Mausklick auf die Seite    %6.3f ms, p90 %6.3f | ein Bild bei 60 Hz %4.1f ms = %.2fx (%zu Klicks)\n",
                median(echt_ms), p90(echt_ms), kBildMs, median(echt_ms) / kBildMs, echt_ms.size());
    return 0;
}
