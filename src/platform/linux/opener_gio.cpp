#include "platform/opener.hpp"

#include <gio/gio.h>

#include "platform/linux/gerror.hpp"

namespace platform {

app::Result<app::Done> open_uri(const std::string& uri) {
    // No launch context: the started program inherits this process's display and environment.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return taken(error);
    return app::Done{};
}

app::Result<app::Done> open_folder(const std::filesystem::path& folder) {
    GError* error = nullptr;
    char* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (!uri) return taken(error);
    auto opened = open_uri(uri);
    g_free(uri);
    return opened;
}

}  // namespace platform
