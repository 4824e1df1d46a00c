#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/result.hpp"

// Factory reset: history, the program's own recordings, the settings file and its backups go;
// the policy, the models and the log stay.
namespace werksreset {

struct Phase {
    std::string titel;
    bool erledigt;
    std::optional<std::string> fehler;
};

struct Ergebnis {
    std::vector<Phase> phasen;
    bool vollstaendig() const;
    app::json to_json() const;
};

// Only the data folder's failure ends the reset early; every other failure is a phase's.
app::Result<Ergebnis> ausfuehren(const std::optional<std::string>& aufnahmen_ordner,
                                 const std::function<void()>& spracherkennung_beenden,
                                 const std::function<app::Result<std::filesystem::path>()>& datenordner);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace werksreset
