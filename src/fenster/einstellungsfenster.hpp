#pragma once

#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "platform/window_shell.hpp"

// The settings window: opened on a tab, brought to the front when it is open already.
// The settings tab the settings window shall open with.
struct EinstellungsReiter {
    std::optional<std::string> tab;
};

namespace einstellungsfenster {

inline constexpr const char* kLabel = "settings";

platform::WindowConfig window_config(platform::Theme theme);

// Stores `tab` for the view's next start (it asks with get_pending_settings_tab). A closed
// window is built on a later turn of the main loop; an open one gets "navigate-tab" and comes
// to the front. Main thread; returns before a new window exists.
void oeffnen(app::App& app, const std::optional<std::string>& tab);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace einstellungsfenster
