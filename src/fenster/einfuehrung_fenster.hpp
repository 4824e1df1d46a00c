#pragma once

#include "app/dispatcher.hpp"
#include "platform/window_shell.hpp"

// The introduction window: the guide of the first start, and again on demand.
namespace einfuehrung_fenster {

inline constexpr const char* kLabel = "einfuehrung";

platform::WindowConfig window_config(platform::Theme theme);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace einfuehrung_fenster
