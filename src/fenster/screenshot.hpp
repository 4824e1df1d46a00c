#pragma once

// A screen region for the AI actions: the screen is captured, the user marks a rectangle in a
// full-screen overlay, and the cut-out reaches the main view as Base64 PNG.
//
//   start_screenshot_flow  main thread: claims the flow, hides the main window, hands the
//                          rest to a worker, returns null
//     worker               waits, captures on the main thread,
//                          encodes the PNG, stores it, builds the overlay on the main thread
//   overlay page           get_screenshot_base64, the user drags a rectangle
//   crop_and_finish        worker: decodes, cuts, encodes; then on the main thread closes the
//                          overlay, empties the state, brings the main window back and sends
//                          "screenshot-crop-ready"
//   cancel_screenshot      main thread: empties the state, closes the overlay, main window back
//
// Any failure of the flow also ends it, and so does the overlay going any other way (closed by
// the window manager): the flow is released, the capture dropped and the main window comes back.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/result.hpp"
#include "platform/image.hpp"
#include "platform/window_shell.hpp"

namespace screenshot {

inline constexpr const char* kOverlayLabel = "screenshot-overlay";

// PNG bytes of the last captured screen, and the flow that took it.
struct ScreenshotState {
    std::optional<std::vector<std::uint8_t>> png;
    // Set from a start until its crop, cancel or failure; a second start meanwhile does
    // nothing. The capture takes a while before the overlay exists to say so.
    bool laeuft = false;
    // Counts the starts: a flow that was cancelled while it captured must not store or show
    // anything once it is done.
    std::uint64_t lauf = 0;
};

// A rectangle in pixels of the captured image.
struct Rechteck {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
};

// The rectangle clamped to a picture of that size: x and y to its width and height, w and h
// to what is left from there. A rectangle that keeps no pixel is an error.
app::Result<Rechteck> zuschneiden(Rechteck wunsch, int breite, int hoehe);

// The pixels of a rectangle that lies inside the picture.
platform::image::Pixels ausschneiden(const platform::image::Pixels& bild, Rechteck rechteck);

// The overlay over the captured monitor: without frame, transparent, on top, no task-bar
// entry, shown and focused.
platform::WindowConfig overlay_config(int monitor, platform::Theme theme);

// Compression of the stored capture and of the cut-out: the fastest level that still
// compresses, so neither the capture nor the crop keeps the user waiting on a large screen.
inline constexpr int kPngStufe = 1;

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace screenshot
