#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

enum class InstanceLock { First, AlreadyRunning, Failed };

// Claims this user's lock of this name: one copy per user, and another user's copy (or anyone
// else) can never hold it. It is held until the process ends and is never given back explicitly.
InstanceLock claim_instance_lock(std::string_view name);

// Where this user's lock of this name lives: in the runtime folder ($XDG_RUNTIME_DIR) when it is
// the user's own and closed to everyone else, else in the user's cache folder. None when neither
// is the user's; the lock then cannot be claimed.
std::optional<std::filesystem::path> instance_lock_file(std::string_view name);

using ForeignWindow = std::uint64_t;

// A top-level window of any process with exactly this title.
std::optional<ForeignWindow> find_window_by_title(std::string_view title);

// Shows (restoring when minimised), raises, briefly pins on top and focuses the window.
bool bring_to_front(ForeignWindow window);

}  // namespace platform
