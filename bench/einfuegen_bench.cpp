// Inserting a dictation into another program, in a private X display with a window manager,
// with the user's text put back afterwards: from calling text_einfuegen to the target being
// active again, to the text being in its text field, and to the answer. Side by side in one
// run: following what the desktop reports (the focus hand-back and the target's reading
// confirmed) and only waiting fixed times, as on a desktop that reports nothing (the floor).
// Figures only; nothing passes or fails on time.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/log.hpp"
#include "diktat/zielfenster.hpp"
#include "main.hpp"
#include "messen.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/single_instance.hpp"
#include "stille_seite.hpp"
#include "zielfenster.hpp"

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

    // One insertion as a dictation makes it: the target saved, the main window in front, the
    // user's text put back afterwards. Times from the call: the target active again, its text
    // field holding the text, the answer.
    struct Zeiten {
        std::vector<double> fokus, ankunft, befehl;
    };
    auto einfuegen = [&](const std::string& text, Zeiten& zeiten) -> bool {
        pumpen_bis([&] { return platform::foreground_window() == ziel.fenster; });
        zielfenster::sichern(core);
        platform::clipboard::write_text("vom Nutzer");
        bool gesichert = false;
        core.dispatcher().invoke("zwischenablage_sichern", json::object(), "main",
                                 [&](app::CommandResult) { gesichert = true; });
        pumpen_bis([&] { return gesichert; });
        platform::clipboard::write_text(text);
        shell.show("main");
        shell.focus("main");
        pumpen_bis([&] { return shell.is_focused("main"); });

        std::optional<double> ende, angekommen, fokus;
        const auto start = Clock::now();
        core.dispatcher().invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}}, "main",
                                 [&](app::CommandResult) { ende = ms_seit(start); });
        pumpen_bis([&] {
            if (!fokus && platform::foreground_window() == ziel.fenster) fokus = ms_seit(start);
            if (!angekommen && ziel.text().find(text) != std::string::npos) angekommen = ms_seit(start);
            return angekommen && ende;
        });
        if (!angekommen || !ende || !fokus) return false;
        zeiten.fokus.push_back(*fokus);
        zeiten.ankunft.push_back(*angekommen);
        zeiten.befehl.push_back(*ende);
        return true;
    };

    Zeiten fest, bestaetigt;
    for (int lauf = 0; lauf < kLaeufe; ++lauf) {
        for (bool folgen : {false, true}) {
            platform::follow_desktop(folgen);
            const std::string text = std::string(folgen ? "Bestaetigt " : "Fest ") + std::to_string(lauf);
            if (!einfuegen(text, folgen ? bestaetigt : fest)) {
                std::fprintf(stderr, "Lauf %d: Text kam nicht an\n", lauf);
                return 1;
            }
        }
    }
    platform::follow_desktop(true);
    app::log::set_console_stream(stdout);
    std::fclose(still);

    std::printf("Text einfuegen in ein anderes Programm, das sofort liest, mit Zuruecklegen (Median aus %d Laeufen)\n",
                kLaeufe);
    std::printf("                                    bestaetigt |   feste Wartezeiten (Boden)\n");
    std::printf("  Aufruf bis Ziel aktiv             %7.1f ms | %7.1f ms\n", median(bestaetigt.fokus), median(fest.fokus));
    std::printf("  Aufruf bis Text im Zielfeld       %7.1f ms | %7.1f ms (%4.0f ms)\n", median(bestaetigt.ankunft),
                median(fest.ankunft), kBodenAnkunftMs);
    std::printf("  text_einfuegen bis zur Antwort    %7.1f ms | %7.1f ms (%4.0f ms)\n", median(bestaetigt.befehl),
                median(fest.befehl), kBodenBefehlMs);
    std::vector<double> nach_fokus;
    for (std::size_t i = 0; i < bestaetigt.ankunft.size(); ++i)
        nach_fokus.push_back(bestaetigt.ankunft[i] - bestaetigt.fokus[i]);
    std::printf("  bestaetigt: Ziel aktiv bis Text im Feld %.1f ms (Ziel: unter 50 ms), Antwort %s 100 ms\n",
                median(nach_fokus), median(bestaetigt.befehl) < 100 ? "unter" : "ueber");
    return 0;
}
