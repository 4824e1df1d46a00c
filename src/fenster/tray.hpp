#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "platform/tray.hpp"

// The tray icon: its menu, what each item does, and the switch between idle and recording.
//
//   setup:  tray::erstellen(app)       builds the icon with the menu below
//   click:  the left button            -> fenster::hauptfenster_holen
//   menu:   tray::menue_gewaehlt(app, "settings_hotkeys") and so on, by item identifier
//   views:  set_tray_icon {recording}  -> picture and tooltip
namespace tray {

inline constexpr const char* kId = "main-tray";
inline constexpr const char* kTooltipRuhe = "WortFang";
inline constexpr const char* kTooltipAufnahme = "WortFang – Aufnahme läuft";

// The menu top to bottom; an empty id is a separator.
const std::vector<platform::TrayMenuItem>& menue();

struct TrayState {
    std::unique_ptr<platform::Tray> symbol;  // none before the setup step and in tests without one
};

// Builds the icon in its idle state and keeps it in TrayState. Main thread. Fails when the
// pictures or the menu cannot be built; a desktop without a tray host is no failure.
app::Result<app::Done> erstellen(app::App& app);

// What the menu item with this identifier does; unknown identifiers do nothing. Main thread.
void menue_gewaehlt(app::App& app, std::string_view id);

// Picture and tooltip for a running recording or for idle. Main thread.
void symbol_setzen(app::App& app, bool aufnahme);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace tray
