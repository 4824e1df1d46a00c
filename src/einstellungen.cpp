#include "einstellungen.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ablage.hpp"
#include "app/log.hpp"

namespace einstellungen {

namespace fs = std::filesystem;

std::vector<fs::path> richtlinie_orte() {
    std::vector<fs::path> orte;
    if (auto ordner = ablage::datenordner()) orte.push_back(*ordner / "richtlinie.json");
    if (const char* program_data = std::getenv("ProgramData"); program_data && *program_data)
        orte.push_back(fs::path(program_data) / "WortFang" / "richtlinie.json");
    orte.push_back("/etc/wortfang/richtlinie.json");
    return orte;
}

app::Result<std::optional<std::string>> richtlinie_lesen_aus(const std::vector<fs::path>& orte) {
    for (const auto& ort : orte) {
        std::error_code ec;
        if (!fs::is_regular_file(ort, ec)) continue;
        std::ifstream datei(ort, std::ios::binary);
        std::ostringstream text;
        if (datei) text << datei.rdbuf();
        if (!datei || datei.bad()) return app::fail(ort.string() + " nicht lesbar: " + std::strerror(errno));
        app::log::info("wortfang::einstellungen", "[RICHTLINIE] aktiv aus " + ort.string());
        return std::optional<std::string>(text.str());
    }
    return std::optional<std::string>();
}

namespace {

app::CommandResult richtlinie_lesen(app::CommandContext&, const app::json&) {
    auto text = richtlinie_lesen_aus(richtlinie_orte());
    if (!text) return app::CommandResult::failure(text.error());
    return app::CommandResult::success(*text ? app::json(**text) : app::json(nullptr));
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("richtlinie_lesen", richtlinie_lesen);
}

}  // namespace einstellungen
