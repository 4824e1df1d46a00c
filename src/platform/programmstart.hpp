#pragma once

#include <string>

#include "app/result.hpp"

// Starting programs for a voice command: an application by the name a user says, and a
// command line through the system's command interpreter. Both return once the program has
// started, never wait for it, and leave it independent: it outlives this process, holds none of
// its descriptors (the single-instance socket least of all) and is never left as a zombie.
// Any thread.
namespace platform {

// Starts what the desktop knows by this bare name (letters, digits, "-", "." and "_"). The
// error text says why nothing started, including when the name resolves to nothing.
app::Result<app::Done> start_application(const std::string& name);

// Hands the whole command line to the command interpreter as one argument. An error only when
// the interpreter cannot be started; what the command itself does is not awaited.
app::Result<app::Done> start_command_line(const std::string& command_line);

}  // namespace platform
