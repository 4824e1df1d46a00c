#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace screenshot {

// PNG bytes of the last captured screen.
struct ScreenshotState {
    std::optional<std::vector<std::uint8_t>> png;
};

}  // namespace screenshot
