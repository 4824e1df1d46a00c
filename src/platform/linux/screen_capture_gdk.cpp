/*
 * Lists the monitors of the default GDK display and reads one monitor's rectangle out of the root
 * window. Both functions keep to device pixels in CaptureMonitor: monitors multiplies GDK's
 * logical geometry by the scale, and capture divides before it asks GDK for the picture. A missing
 * display, root window or pixbuf comes back as an error result.
 */
#include <gdk/gdk.h>

#include <string>

#include "platform/linux/pixbuf.hpp"
#include "platform/screen_capture.hpp"

namespace platform::screen {

app::Result<std::vector<CaptureMonitor>> monitors() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return app::fail("Keine Anzeige geoeffnet");
    // GDK gives null when no monitor is marked as primary; no entry compares equal to it then, and
    // the list has no primary.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<CaptureMonitor> list;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        // At scale 2, a logical 1920 x 1080 at x 1920 is listed as 3840 x 2160 at x 3840.
        list.push_back({i, monitor == primary, {geometry.x * scale, geometry.y * scale},
                        {geometry.width * scale, geometry.height * scale}});
    }
    return list;
}

app::Result<image::Pixels> capture(const CaptureMonitor& monitor) {
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return app::fail("Bildschirm nicht lesbar: kein Wurzelfenster");
    // The root window counts in the toolkit's logical pixels and hands back device pixels.
    const int scale = gdk_window_get_scale_factor(root);
    // Integer division: with scale 2, x 3840 becomes 1920 again.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, monitor.position.x / scale, monitor.position.y / scale,
                                                   monitor.size.width / scale, monitor.size.height / scale);
    if (!pixbuf)
        return app::fail("Bildschirm nicht lesbar: " + std::to_string(monitor.size.width) + " x " +
                         std::to_string(monitor.size.height) + " ab " + std::to_string(monitor.position.x) + ", " +
                         std::to_string(monitor.position.y));
    image::Pixels pixels = image::from_pixbuf(pixbuf);
    // GDK handed over a reference of our own, so it is dropped here, after the conversion has read
    // the pixbuf.
    g_object_unref(pixbuf);
    return pixels;
}

}  // namespace platform::screen
