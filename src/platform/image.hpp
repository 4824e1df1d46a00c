#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/result.hpp"

// Pictures as the screenshot needs them: plain RGBA pixels, PNG files and Base64 text.
// Any thread; nothing here touches a display.
namespace platform::image {

// 8 bits per channel in the order red, green, blue, alpha; rows follow each other without gaps.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// zlib's levels: 0 stores, 1 is the fastest that compresses, 9 the smallest.
app::Result<std::vector<std::uint8_t>> png_encode(const Pixels& pixels, int compression);

// Any PNG; pictures without alpha come back opaque.
app::Result<Pixels> png_decode(std::span<const std::uint8_t> png);

// Standard alphabet with padding, no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace platform::image
