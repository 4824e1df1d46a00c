#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class InstanceLock { First, AlreadyRunning, Failed };

// Claims the machine-wide lock of this name. It is held until the process ends and
// is never given back explicitly.
InstanceLock claim_instance_lock(std::string_view name);

using ForeignWindow = std::uint64_t;

// A top-level window of any process with exactly this title.
std::optional<ForeignWindow> find_window_by_title(std::string_view title);

// Shows (restoring when minimised), raises, briefly pins on top and focuses the window.
bool bring_to_front(ForeignWindow window);

}  // namespace platform
