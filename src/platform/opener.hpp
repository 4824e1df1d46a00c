#pragma once

#include <filesystem>
#include <string>

#include "app/result.hpp"

// Handing things to the desktop's own programs: the browser for a web address, the file
// manager for a folder. The program the user chose as default for the kind is started
// directly with the address as its argument, never through a shell; the call returns once it
// started, without waiting for it. Any thread.
namespace platform {

// An error when no program is registered for the address's scheme or it cannot be started.
app::Result<app::Done> open_uri(const std::string& uri);

// The folder in the program registered for folders; an error when there is none or the
// folder cannot be read.
app::Result<app::Done> open_folder(const std::filesystem::path& folder);

}  // namespace platform
