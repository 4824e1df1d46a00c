#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/result.hpp"

namespace einstellungen {

// A file's whole text; none when it is not a regular file; "{path} nicht lesbar: …" otherwise.
app::Result<std::optional<std::string>> text_lesen(const std::filesystem::path& pfad);

// Where an administrator may put the policy, in order: the data folder (when it resolves),
// the ProgramData folder when that variable is set, and the system-wide /etc/wortfang.
std::vector<std::filesystem::path> richtlinie_orte();

// Checks that the text is JSON, renews the due backups and replaces the settings file in the
// folder the given rule resolves (only once the text passed). The error text, if any.
std::optional<std::string> schreiben(const std::string& inhalt,
                                     const std::function<app::Result<std::filesystem::path>()>& datenordner,
                                     std::filesystem::file_time_type jetzt);

// The first candidate that is a regular file, as text; none when there is no policy.
app::Result<std::optional<std::string>> richtlinie_lesen_aus(const std::vector<std::filesystem::path>& orte);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace einstellungen
