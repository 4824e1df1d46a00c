// The pixel work of the screenshot: clamping a crop to the picture, cutting it out, and the
// PNG and Base64 round trip through the real encoder and decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fenster/screenshot.hpp"
#include "platform/image.hpp"

namespace core_test {
namespace {

using platform::image::Pixels;
using screenshot::Rechteck;

// Every pixel different: red is the column, green the row, blue and alpha fixed.
Pixels muster(int breite, int hoehe) {
    // Coordinates are stored in one byte each, so the pixels differ only up to 256 columns and
    // rows; the tests stay far below that.
    Pixels bild{breite, hoehe, {}};
    // Rows on the outside give the usual layout, with pixel (x, y) at byte (y * breite + x) * 4.
    // In a picture 7 wide, (2, 1) starts at byte 36.
    for (int y = 0; y < hoehe; ++y)
        for (int x = 0; x < breite; ++x)
            bild.rgba.insert(bild.rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, 255});
    return bild;
}

TEST(ScreenshotZuschnitt, ClampsToThePictureAndRefusesWhatKeepsNoPixel) {
    struct Fall {
        const char* name;
        Rechteck wunsch;
        std::optional<Rechteck> erwartet;
    };
    // A picture of 100 x 50.
    const std::vector<Fall> faelle = {
        {"inside", {10, 5, 20, 10}, Rechteck{10, 5, 20, 10}},
        {"the whole picture", {0, 0, 100, 50}, Rechteck{0, 0, 100, 50}},
        {"past the right edge", {90, 0, 30, 10}, Rechteck{90, 0, 10, 10}},
        {"past the bottom", {0, 45, 10, 30}, Rechteck{0, 45, 10, 5}},
        {"past both, with the largest sizes", {99, 49, 4294967295u, 4294967295u}, Rechteck{99, 49, 1, 1}},
        {"starts on the right edge", {100, 0, 10, 10}, std::nullopt},
        {"starts below the picture", {0, 4294967295u, 10, 10}, std::nullopt},
        {"zero width", {10, 10, 0, 10}, std::nullopt},
        {"zero height", {10, 10, 10, 0}, std::nullopt},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Sizes are cut to what is left: from column 90 of 100, a width of 30 becomes 10. The
        // largest sizes guard against adding first, as 99 + 4294967295 wraps round to 98 in 32
        // bits and would seem to fit.
        auto r = screenshot::zuschneiden(fall.wunsch, 100, 50);
        if (!fall.erwartet) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().find("Ausschnitt leer"), std::string::npos) << r.error();
            // The message has to name the size of the picture, so the caller can see why nothing
            // was left.
            EXPECT_NE(r.error().find("100 x 50"), std::string::npos) << r.error();
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((std::vector<std::uint32_t>{r->x, r->y, r->w, r->h}),
                  (std::vector<std::uint32_t>{fall.erwartet->x, fall.erwartet->y, fall.erwartet->w, fall.erwartet->h}));
    }
}

TEST(ScreenshotZuschnitt, CutsTheRectanglesPixelsRowByRow) {
    const Pixels bild = muster(7, 5);
    // Takes columns 2 to 4 and rows 1 to 4, down to the last row of the picture.
    const Pixels teil = screenshot::ausschneiden(bild, {2, 1, 3, 4});
    ASSERT_EQ(teil.width, 3);
    ASSERT_EQ(teil.height, 4);
    // 48 bytes, so the rows follow each other without padding.
    ASSERT_EQ(teil.rgba.size(), 3u * 4u * 4u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
            // The width of the cut-out counts here, not that of the picture: (1, 2) lies at byte
            // 28 and must hold red 3 and green 3.
            const std::uint8_t* p = &teil.rgba[static_cast<std::size_t>((y * 3 + x) * 4)];
            EXPECT_EQ(p[0], 2 + x) << x << "," << y;
            EXPECT_EQ(p[1], 1 + y) << x << "," << y;
        }
}

TEST(ScreenshotBild, PngRoundTripKeepsEveryPixelAtEveryLevel) {
    const Pixels bild = muster(33, 17);
    // PNG is lossless, so the level may change the size of the file but no pixel.
    for (int stufe : {0, screenshot::kPngStufe, 9}) {
        SCOPED_TRACE(stufe);
        auto png = platform::image::png_encode(bild, stufe);
        ASSERT_TRUE(png) << png.error();
        // Also guards the next line, which reads bytes 1 to 3 of the signature, where the letters
        // stand.
        ASSERT_GT(png->size(), 8u);
        EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
        auto zurueck = platform::image::png_decode(*png);
        ASSERT_TRUE(zurueck) << zurueck.error();
        EXPECT_EQ(zurueck->width, 33);
        EXPECT_EQ(zurueck->height, 17);
        EXPECT_EQ(zurueck->rgba, bild.rgba);
    }
}

TEST(ScreenshotBild, BrokenInputIsAnErrorNotACrash) {
    // Starts like a PNG but breaks off inside the eight-byte signature.
    const std::vector<std::uint8_t> kaputt = {0x89, 'P', 'N', 'G', 1, 2, 3};
    auto gelesen = platform::image::png_decode(kaputt);
    ASSERT_FALSE(gelesen);
    EXPECT_EQ(gelesen.error().rfind("PNG nicht lesbar: ", 0), 0u) << gelesen.error();
    EXPECT_FALSE(platform::image::png_decode({}));

    // One side of zero is enough to make the picture empty, even with a height of 10.
    auto leer = platform::image::png_encode(Pixels{0, 10, {}}, 1);
    ASSERT_FALSE(leer);
    EXPECT_NE(leer.error().find("leeres Bild"), std::string::npos) << leer.error();
}

TEST(ScreenshotBild, Base64IsTheStandardAlphabetWithPaddingAndNoBreaks) {
    auto text = [](std::string s) {
        return platform::image::base64(std::vector<std::uint8_t>(s.begin(), s.end()));
    };
    EXPECT_EQ(text(""), "");
    // One byte, 0x41, gives the six-bit groups 16 and 16, both Q; two padding signs fill the block
    // of four.
    EXPECT_EQ(text("A"), "QQ==");
    EXPECT_EQ(text("AB"), "QUI=");
    // The groups are 62, 63, 63, 62, the two places where the URL variant of the alphabet would
    // differ.
    EXPECT_EQ(text("\xfb\xff\xfe"), "+//+");
    // 100 bytes become 136 characters, long enough for an encoder that wraps lines at 64 or 76 to
    // show it.
    EXPECT_EQ(text(std::string(100, 'x')).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace core_test
