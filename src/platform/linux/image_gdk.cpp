/*
 * Converts images between PNG bytes and tightly packed RGBA pixels through gdk-pixbuf, and turns
 * bytes into base64 text. Decoding feeds a loader and copies its picture out with from_pixbuf;
 * encoding wraps the caller's pixels and lets the library write them to memory. The functions
 * share no state, and PNG failures come back as results carrying a message.
 */
#include <glib.h>

#include <cstring>
#include <string>

#include "platform/linux/gerror.hpp"
#include "platform/linux/pixbuf.hpp"

namespace platform::image {

Pixels from_pixbuf(GdkPixbuf* pixbuf) {
    Pixels pixels;
    pixels.width = gdk_pixbuf_get_width(pixbuf);
    pixels.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Rows may be padded: three RGB pixels take 9 bytes, yet the stride is often 12. Source rows
    // therefore step by stride, output rows by width * 4.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const auto row_bytes = static_cast<std::size_t>(pixels.width) * 4;
    pixels.rgba.resize(row_bytes * static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        const guchar* from = source + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* to = pixels.rgba.data() + static_cast<std::size_t>(y) * row_bytes;
        if (channels == 4) {
            std::memcpy(to, from, row_bytes);
            continue;
        }
        // Without alpha the pixels widen from three bytes to four and become fully opaque.
        for (int x = 0; x < pixels.width; ++x, from += channels, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
    return pixels;
}

app::Result<std::vector<std::uint8_t>> png_encode(const Pixels& pixels, int compression) {
    if (pixels.width <= 0 || pixels.height <= 0)
        return app::fail("PNG nicht kodierbar: leeres Bild " + std::to_string(pixels.width) + " x " +
                         std::to_string(pixels.height));
    // A view of the caller's pixels, not a copy.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, pixels.width,
                                                 pixels.height, pixels.width * 4, nullptr, nullptr);
    if (!pixbuf) return app::fail("PNG nicht kodierbar: Bild nicht anlegbar");
    // The PNG writer takes its level as text, from 0 to 9; other values make the save fail.
    const std::string level = std::to_string(compression);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved =
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, "compression", level.c_str(), nullptr);
    g_object_unref(pixbuf);
    if (!saved) return app::fail("PNG nicht kodierbar: " + platform::taken(error).message);
    // The buffer is GLib's allocation, so it is copied and then released with g_free.
    std::vector<std::uint8_t> png(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return png;
}

app::Result<Pixels> png_decode(std::span<const std::uint8_t> png) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
    if (!loader) return app::fail("PNG nicht lesbar: " + platform::taken(error).message);
    const bool read = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error);
    // Closed in any case; after a failed write its own error says nothing new.
    const bool closed = gdk_pixbuf_loader_close(loader, read ? &error : nullptr);
    // The picture belongs to the loader and is complete only after a successful close.
    GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!pixbuf) {
        g_object_unref(loader);
        return app::fail("PNG nicht lesbar: " + (error ? platform::taken(error).message : std::string("kein Bild")));
    }
    // Copied before the loader goes, since that may free the picture.
    Pixels pixels = from_pixbuf(pixbuf);
    g_object_unref(loader);
    return pixels;
}

// Each three bytes give four characters, the last group padded with "=": 4 bytes make 8.
std::string base64(std::span<const std::uint8_t> bytes) {
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string result(text);
    g_free(text);
    return result;
}

}  // namespace platform::image
