#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/result.hpp"
#include "daten/einstellungen.hpp"

// The core side of voice commands: the main window's check resolves a spoken command into one
// action, the core checks its payload against a fixed rule for its type and starts it without
// waiting. Shell command lines also need the permission flag, which the views set from the
// user's setting and which an administrator's policy holds off: the policy is read again for
// every shell action, so one installed while the program runs counts from the next action.
//
//   view      invoke("execute_voice_action", {actionType, payload})   worker thread
//   module    pruefen: the payload against its type's rule; a refusal is the answer
//   platform  opens the address, starts the application or runs the command line, and returns
//             as soon as it started
namespace sprachbefehle {

// What an action does once it passed its rule.
enum class Art { Adresse, Programm, Befehlszeile };

// The action's kind, or the refusal text when its type is unknown or the payload breaks the
// type's rule (a shell command line also while `shell_erlaubt` is off). Starts nothing.
app::Result<Art> pruefen(std::string_view action_type, std::string_view payload, bool shell_erlaubt);

// Why the administrator's policy in these places keeps shell commands off; none when it leaves
// them to the user. A policy that cannot be read or understood keeps them off as well.
std::optional<std::string> richtlinie_sperrt(const std::vector<einstellungen::Richtlinienort>& orte);

// Sets the permission flag, to true only when the policy in these places allows it, and returns
// it. Logs the new state when it changed, and why a request to allow was not followed.
bool freigabe_setzen(std::atomic<bool>& flagge, bool erlaubt, const std::vector<einstellungen::Richtlinienort>& orte);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace sprachbefehle
