// Inserting a dictation into another program, in a private X display with a window manager:
//  - from calling text_einfuegen to the text being in the target's text field, and the
//    command's own duration, beside the fixed waits of the insertion (the floor);
//  - its parts: handing the focus back to the saved window, and typing Ctrl+V without waits
//    until the text arrives.
// Figures only; nothing passes or fails on time.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "kuerzel.hpp"
#include "main.hpp"
#include "messen.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/single_instance.hpp"
#include "zielfenster.hpp"
#include "stille_seite.hpp"

namespace {

using app::json;
using messen::Clock;
using messen::median;
using messen::kBodenAnkunftMs;
using messen::ms_seit;
using messen::pumpen_bis;
using messen::Ziel;
constexpr int kLaeufe = 7;
// Focus hand-back 200 + 200, between the keys 3 x 50, after the keys 300.
constexpr double kBodenBefehlMs = 850;

}  // namespace

int main() {
    if (!platform::gtk::init_toolkit()) {
        std::fprintf(stderr, "keine X-Anzeige\n");
        return 1;
    }
    std::FILE* still = std::fopen("/dev/null", "w");
    app::log::set_console_stream(still);

    messen::KernMitFenstern kern("einfuegen-bench", "default-src 'self'");
    auto& shell = kern.shell;
    auto& core = kern.core;
    auto hauptfenster = desktop_test::stilles_hauptfenster();
    hauptfenster.visible = true;

    Ziel ziel;
    if (!ziel.fenster) {
        std::fprintf(stderr, "Zielfenster erschien nicht\n");
        return 1;
    }
    if (!shell.create(hauptfenster)) return 1;

    std::vector<double> befehl_ms, ankunft_ms, fokus_ms, tippen_ms;
    for (int lauf = 0; lauf < kLaeufe; ++lauf) {
        const std::string text = "Diktat " + std::to_string(lauf);
        // As a dictation has it: the target saved, then the main window in front.
        pumpen_bis([&] { return platform::foreground_window() == ziel.fenster; });
        kuerzel::vordergrund_sichern(core);
        platform::clipboard::write_text(text);
        shell.show("main");
        shell.focus("main");
        pumpen_bis([&] { return shell.is_focused("main"); });

        std::optional<double> ende;
        const auto start = Clock::now();
        core.dispatcher().invoke("text_einfuegen", {{"verstecken", false}}, "main",
                                 [&](app::CommandResult) { ende = ms_seit(start); });
        std::optional<double> angekommen;
        pumpen_bis([&] {
            if (!angekommen && ziel.text().find(text) != std::string::npos) angekommen = ms_seit(start);
            return angekommen && ende;
        });
        if (!angekommen || !ende) {
            std::fprintf(stderr, "Lauf %d: Text kam nicht an\n", lauf);
            return 1;
        }
        befehl_ms.push_back(*ende);
        ankunft_ms.push_back(*angekommen);

        // The parts, without the fixed waits.
        shell.focus("main");
        pumpen_bis([&] { return shell.is_focused("main"); });
        auto t = Clock::now();
        kuerzel::vordergrund_zurueckgeben(core);
        pumpen_bis([&] { return platform::foreground_window() == ziel.fenster; });
        fokus_ms.push_back(ms_seit(t));

        const std::string davor = ziel.text();
        t = Clock::now();
        platform::send_key(platform::Key::Control, true);
        platform::send_key(platform::Key::V, true);
        platform::send_key(platform::Key::V, false);
        platform::send_key(platform::Key::Control, false);
        pumpen_bis([&] { return ziel.text() != davor; });
        tippen_ms.push_back(ms_seit(t));
    }
    app::log::set_console_stream(stdout);
    std::fclose(still);

    std::printf("Text einfuegen in ein anderes Programm (Median aus %d Laeufen)\n", kLaeufe);
    std::printf("  Aufruf bis Text im Zielfeld       %7.1f ms | Boden %4.0f ms (feste Wartezeiten) = %.3fx, %+.1f ms\n",
                median(ankunft_ms), kBodenAnkunftMs, median(ankunft_ms) / kBodenAnkunftMs,
                median(ankunft_ms) - kBodenAnkunftMs);
    std::printf("  text_einfuegen bis zur Antwort    %7.1f ms | Boden %4.0f ms (feste Wartezeiten) = %.3fx, %+.1f ms\n",
                median(befehl_ms), kBodenBefehlMs, median(befehl_ms) / kBodenBefehlMs, median(befehl_ms) - kBodenBefehlMs);
    std::printf("  davon Fokus zurueckgeben          %7.1f ms (bis das Ziel das aktive Fenster ist)\n", median(fokus_ms));
    std::printf("  davon Strg+V ohne Pausen          %7.1f ms (bis der Text im Feld steht)\n", median(tippen_ms));
    return 0;
}
