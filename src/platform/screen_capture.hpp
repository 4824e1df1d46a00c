#pragma once

#include <vector>

#include "app/result.hpp"
#include "platform/image.hpp"
#include "platform/window_shell.hpp"

// What the monitors show, read from the display. Main thread only: the toolkit's display
// connection lives there.
namespace platform::screen {

struct CaptureMonitor {
    int index = 0;  // in the display's list of monitors; names the monitor to windows too
    bool primary = false;
    Point position;  // physical pixels
    Size size;       // physical pixels
};

// The display's monitors in its order; an error when there is no display.
app::Result<std::vector<CaptureMonitor>> monitors();

// The monitor's whole content in its physical resolution, opaque.
app::Result<image::Pixels> capture(const CaptureMonitor& monitor);

}  // namespace platform::screen
