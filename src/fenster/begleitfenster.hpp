#pragma once
// The first-start and the introduction window: the account form and the guide of the first
// start, each opened while it is due (the way back into the program leads to it then) or again
// on demand. One table says what sets them apart.
//
//   view       erststart_oeffnen {nachholen?}      the account form; due unless added later
//   view       einfuehrung_oeffnen                 the guide, always due
//   its page   erststart_fertig / einfuehrung_fertig   no longer due, window closed

#include "app/dispatcher.hpp"
#include "platform/window_shell.hpp"

namespace begleitfenster {

inline constexpr const char* kErststart = "erststart";
inline constexpr const char* kEinfuehrung = "einfuehrung";

// The window of that label (kErststart or kEinfuehrung); `nachholen` opens the account form
// to add an account later, with its own page and title.
platform::WindowConfig window_config(std::string_view label, bool nachholen, platform::Theme theme);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace begleitfenster
