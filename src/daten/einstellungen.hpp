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

// A place the policy is looked for in. A file there counts only while nobody but the
// administrator can change it; a file in a place of the user's is reported and never read.
struct Richtlinienort {
    std::filesystem::path datei;
    bool beim_nutzer = false;  // the user's data folder: never counts, whoever owns it
};

// In order: the administrator's folder of this computer, the program folder, and, only to report
// a policy put there, the data folder when it is not the program folder. No environment variable
// adds or moves a place.
std::vector<Richtlinienort> richtlinie_orte();

// Checks that the text is JSON, renews the due backups and replaces the settings file in the
// folder the given rule resolves (only once the text passed). The error text, if any.
std::optional<std::string> schreiben(const std::string& inhalt,
                                     const std::function<app::Result<std::filesystem::path>()>& datenordner,
                                     std::filesystem::file_time_type jetzt);

// The first policy file that counts, as text; none when there is no policy. A file that does not
// count is logged as ignored; one that counts but cannot be read is the error.
app::Result<std::optional<std::string>> richtlinie_lesen_aus(const std::vector<Richtlinienort>& orte);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace einstellungen
