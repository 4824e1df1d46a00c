#include "fenster/screenshot.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/config.hpp"
#include "app/log.hpp"
#include "fenster/fenster.hpp"
#include "platform/screen_capture.hpp"

namespace screenshot {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;
namespace image = platform::image;

constexpr const char* kMain = config::kMainWindowLabel;
constexpr const char* kKeinBild = "No screenshot available";

// Long enough for the window manager to take the hidden main window off the screen.
constexpr auto kVerbergenWarten = std::chrono::milliseconds(150);

struct Aufnahme {
    int monitor = 0;
    image::Pixels pixels;
};

// Main thread: the primary monitor, else the first.
app::Result<Aufnahme> bildschirm_lesen() {
    auto liste = platform::screen::monitors();
    if (!liste) return app::fail(liste.error());
    if (liste->empty()) return app::fail("No monitor found");
    auto gewaehlt = std::find_if(liste->begin(), liste->end(), [](const auto& m) { return m.primary; });
    if (gewaehlt == liste->end()) gewaehlt = liste->begin();
    auto pixels = platform::screen::capture(*gewaehlt);
    if (!pixels) return app::fail(pixels.error());
    return Aufnahme{gewaehlt->index, std::move(*pixels)};
}

// Main thread. The flow `lauf` ends without a result: its capture goes, and the main window,
// hidden for the capture, comes back. False when it had ended already or another flow has
// started since.
bool lauf_beenden(app::App& app, std::uint64_t lauf) {
    {
        auto state = app.state<ScreenshotState>().lock();
        if (state->lauf != lauf || !state->laeuft) return false;
        state->laeuft = false;
        state->png.reset();
    }
    if (auto* shell = app.shell()) fenster::hochholen(*shell, kMain);
    return true;
}

// On a worker. Returns when the overlay stands or the flow ended.
app::Result<app::Done> aufnehmen(app::App& app, std::uint64_t lauf) {
    std::this_thread::sleep_for(kVerbergenWarten);
    auto aufnahme = app.runtime().wait_on_main(bildschirm_lesen);
    if (!aufnahme) return app::fail(aufnahme.error());
    auto png = image::png_encode(aufnahme->pixels, kPngStufe);
    if (!png) return app::fail(png.error());
    log::console("[SCREENSHOT] Bildschirm aufgenommen: " + std::to_string(aufnahme->pixels.width) + " x " +
                 std::to_string(aufnahme->pixels.height) + ", " + std::to_string(png->size()) + " Bytes PNG");
    aufnahme->pixels = {};

    return app.runtime().wait_on_main([&app, lauf, monitor = aufnahme->monitor,
                                       png = std::move(*png)]() mutable -> app::Result<app::Done> {
        {
            auto state = app.state<ScreenshotState>().lock();
            if (state->lauf != lauf || !state->laeuft) {
                log::console("[SCREENSHOT] Abgebrochen waehrend der Aufnahme");
                return app::Done{};
            }
            state->png = std::move(png);
        }
        auto* shell = app.shell();
        if (!shell) return app::fail("keine Fensteroberflaeche");
        auto config = overlay_config(monitor, fenster::aktuelles_theme(app));
        // However the overlay goes (Alt+F4, the window manager, anything but the page's own
        // crop or cancel), the flow ends with it: else the main window stayed hidden, the capture
        // in memory and every later start refused.
        config.on_destroyed = app.while_alive([lauf](app::App& kern) {
            if (lauf_beenden(kern, lauf)) log::console("[SCREENSHOT] Overlay geschlossen, abgebrochen");
        });
        if (auto gebaut = shell->create(config); !gebaut) return app::fail(gebaut.error());
        fenster::hochholen(*shell, kOverlayLabel);
        return app::Done{};
    });
}

void ablauf(app::App& app, std::uint64_t lauf) {
    try {
        if (auto fertig = aufnehmen(app, lauf); !fertig) {
            log::console_error("[SCREENSHOT] Error: " + fertig.error());
            app.runtime().main.post([&app, lauf] { lauf_beenden(app, lauf); });
        }
    } catch (const app::ShuttingDown&) {
        // The program ends; nobody is left to show anything to.
    }
}

CommandResult start_screenshot_flow(CommandContext& context, const json&) {
    auto& app = context.app;
    if (auto* shell = app.shell(); shell && shell->exists(kOverlayLabel)) return CommandResult::success();
    std::uint64_t lauf = 0;
    {
        auto state = app.state<ScreenshotState>().lock();
        if (state->laeuft) {
            log::console("[SCREENSHOT] Ablauf laeuft schon");
            return CommandResult::success();
        }
        state->laeuft = true;
        lauf = ++state->lauf;
    }
    // Hidden here rather than by the flow's thread: a cancel that follows at once must find it
    // hidden already, or a hide arriving after it would leave the program invisible. A failure
    // to hide is ignored: the capture then shows the main window, nothing worse.
    if (auto* shell = app.shell(); shell && shell->exists(kMain)) shell->hide(kMain);
    app.runtime().workers.post([&app, lauf] { ablauf(app, lauf); });
    return CommandResult::success();
}

CommandResult get_screenshot_base64(CommandContext& context, const json&) {
    auto state = context.app.state<ScreenshotState>().lock();
    if (!state->png) return CommandResult::failure(kKeinBild);
    return CommandResult::success(image::base64(*state->png));
}

// On a worker: decoding and encoding a large screen would hold up the windows; only the
// hand-over runs on the main thread.
CommandResult crop_and_finish(CommandContext& context, const json& args) {
    auto& app = context.app;
    std::vector<std::uint8_t> png;
    std::uint64_t lauf = 0;
    {
        auto state = app.state<ScreenshotState>().lock();
        if (!state->png) return CommandResult::failure(kKeinBild);
        png = *state->png;
        lauf = state->lauf;
    }
    auto bild = image::png_decode(png);
    if (!bild) return CommandResult::failure(bild.error());
    png = {};
    auto rechteck = zuschneiden({args["x"].get<std::uint32_t>(), args["y"].get<std::uint32_t>(),
                                 args["w"].get<std::uint32_t>(), args["h"].get<std::uint32_t>()},
                                bild->width, bild->height);
    if (!rechteck) return CommandResult::failure(rechteck.error());
    auto ausschnitt = image::png_encode(ausschneiden(*bild, *rechteck), kPngStufe);
    if (!ausschnitt) return CommandResult::failure(ausschnitt.error());
    json text = image::base64(*ausschnitt);

    return app.runtime().wait_on_main([&app, lauf, &text]() -> CommandResult {
        auto* shell = app.shell();
        if (!shell || !shell->exists(kMain)) return CommandResult::failure("Main window not found");
        {
            auto state = app.state<ScreenshotState>().lock();
            // Cancelled, or finished by another crop, while this one was cutting.
            if (!state->png || state->lauf != lauf) return CommandResult::failure(kKeinBild);
            state->png.reset();
            state->laeuft = false;
        }
        if (shell->exists(kOverlayLabel)) shell->close(kOverlayLabel);
        fenster::hochholen(*shell, kMain);
        app.events().emit_all("screenshot-crop-ready", text);
        log::console("[SCREENSHOT] Ausschnitt uebergeben");
        return CommandResult::success();
    });
}

CommandResult cancel_screenshot(CommandContext& context, const json&) {
    auto& app = context.app;
    {
        auto state = app.state<ScreenshotState>().lock();
        state->png.reset();
        state->laeuft = false;
    }
    if (auto* shell = app.shell()) {
        if (shell->exists(kOverlayLabel)) shell->close(kOverlayLabel);
        fenster::hochholen(*shell, kMain);
    }
    log::console("[SCREENSHOT] Abgebrochen");
    return CommandResult::success();
}

}  // namespace

app::Result<Rechteck> zuschneiden(Rechteck wunsch, int breite, int hoehe) {
    const auto b = static_cast<std::uint32_t>(std::max(breite, 0));
    const auto h = static_cast<std::uint32_t>(std::max(hoehe, 0));
    Rechteck r;
    r.x = std::min(wunsch.x, b);
    r.y = std::min(wunsch.y, h);
    r.w = std::min(wunsch.w, b - r.x);
    r.h = std::min(wunsch.h, h - r.y);
    if (r.w == 0 || r.h == 0)
        return app::fail("Ausschnitt leer: " + std::to_string(wunsch.w) + " x " + std::to_string(wunsch.h) +
                         " Pixel ab " + std::to_string(wunsch.x) + ", " + std::to_string(wunsch.y) +
                         " liegt nicht im Bild von " + std::to_string(b) + " x " + std::to_string(h) + " Pixeln");
    return r;
}

image::Pixels ausschneiden(const image::Pixels& bild, Rechteck r) {
    image::Pixels teil;
    teil.width = static_cast<int>(r.w);
    teil.height = static_cast<int>(r.h);
    const std::size_t zeile = std::size_t{r.w} * 4;
    const std::size_t quelle_zeile = static_cast<std::size_t>(bild.width) * 4;
    teil.rgba.resize(zeile * r.h);
    for (std::uint32_t y = 0; y < r.h; ++y)
        std::memcpy(teil.rgba.data() + y * zeile, bild.rgba.data() + (r.y + y) * quelle_zeile + std::size_t{r.x} * 4,
                    zeile);
    return teil;
}

platform::WindowConfig overlay_config(int monitor, platform::Theme theme) {
    // Full screen for one flow, focused for the keys that end it, closed at its end.
    auto config = fenster::schwebendes_fenster(kOverlayLabel, "screenshot-overlay.html", "WortFang – Bildschirmausschnitt",
                                               {800, 600});
    config.visible = true;
    config.focus_on_show = true;
    config.hide_on_close = false;
    config.fullscreen_monitor = monitor;
    config.theme = theme;
    return config;
}

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("start_screenshot_flow", start_screenshot_flow);
    dispatcher.set_handler("get_screenshot_base64", get_screenshot_base64);
    dispatcher.set_handler("crop_and_finish", crop_and_finish);
    dispatcher.set_handler("cancel_screenshot", cancel_screenshot);
}

}  // namespace screenshot
