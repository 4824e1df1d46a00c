#pragma once

#include "app/dispatcher.hpp"
#include "platform/window_shell.hpp"

// The first-start window: the account form, on the first start or to add an account later.
namespace erststart_fenster {

inline constexpr const char* kLabel = "erststart";

// `nachholen`: opened to add an account later, with its own page and title.
platform::WindowConfig window_config(bool nachholen, platform::Theme theme);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace erststart_fenster
