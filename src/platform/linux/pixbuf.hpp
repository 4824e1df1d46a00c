#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/image.hpp"

namespace platform::image {

// The pixbuf's pixels packed as RGBA; a picture without alpha comes out opaque.
Pixels from_pixbuf(GdkPixbuf* pixbuf);

}  // namespace platform::image
