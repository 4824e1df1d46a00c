#pragma once

#include <string>

#include "app/result.hpp"

// Starting programs for a voice command: an application by the name a user says, and a
// command line through the system's command interpreter. Both return once the program has
// started, never wait for it, and leave it independent: it outlives this process, holds none of
// its descriptors (the single-instance lock least of all), reads and writes /dev/null instead of
// our standard input, output and error, and is never left as a zombie. Any thread.
namespace platform {

// Starts an application of the desktop's menu by this bare name (letters, digits, "-", "." and
// "_"), or the counterpart of a Windows name; never just any program in PATH. The error text
// (German) says why nothing started, including when the name is neither.
app::Result<app::Done> start_application(const std::string& name);

// Hands the whole command line to the command interpreter as one argument. An error only when
// the interpreter cannot be started; what the command itself does is not awaited.
app::Result<app::Done> start_command_line(const std::string& command_line);

}  // namespace platform
