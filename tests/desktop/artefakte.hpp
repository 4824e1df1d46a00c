#pragma once
// Pictures for a person to look at, kept beside the build and never checked by a test.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace desktop_test {

inline void bild_ablegen(GdkPixbuf* bild, const std::string& name) {
    ASSERT_NE(bild, nullptr) << name;
    std::filesystem::create_directories(ARTEFAKTE_DIR);
    const std::string pfad = (std::filesystem::path(ARTEFAKTE_DIR) / (name + ".png")).string();
    EXPECT_TRUE(gdk_pixbuf_save(bild, pfad.c_str(), "png", nullptr, nullptr)) << pfad;
}

// The whole screen as it is now.
inline void bildschirm_ablegen(const std::string& name) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* bild = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    bild_ablegen(bild, name);
    if (bild) g_object_unref(bild);
}

}  // namespace desktop_test
