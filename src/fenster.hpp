#pragma once

#include "app/dispatcher.hpp"

// The window commands of the views and the way back into the program.
namespace fenster {

// What a left click on the tray icon does: brings up the window the user must see now.
// Main thread.
void hauptfenster_holen(app::App& app);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace fenster
