#pragma once

#include <glib.h>

#include "app/result.hpp"

namespace platform {

// A GLib failure as an error text; the GError is freed and cleared.
inline app::Error taken(GError*& error) {
    app::Error result{error ? error->message : "unbekannter Fehler"};
    g_clear_error(&error);
    return result;
}

}  // namespace platform
