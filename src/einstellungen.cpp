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

namespace {

bool valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) >> 6) != 0x2) return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

}  // namespace

app::Result<std::optional<std::string>> text_lesen(const fs::path& pfad) {
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) return std::optional<std::string>();
    std::ifstream datei(pfad, std::ios::binary);
    std::ostringstream text;
    if (datei) text << datei.rdbuf();
    if (!datei || datei.bad()) return app::fail(pfad.string() + " nicht lesbar: " + std::strerror(errno));
    auto inhalt = text.str();
    if (!valid_utf8(inhalt)) return app::fail(pfad.string() + " nicht lesbar: kein gueltiges UTF-8");
    return std::optional<std::string>(std::move(inhalt));
}

app::Result<std::optional<std::string>> richtlinie_lesen_aus(const std::vector<fs::path>& orte) {
    for (const auto& ort : orte) {
        auto text = text_lesen(ort);
        if (!text) return app::fail(text.error());
        if (!*text) continue;
        app::log::info("wortfang::einstellungen", "[RICHTLINIE] aktiv aus " + ort.string());
        return text;
    }
    return std::optional<std::string>();
}

namespace {

app::CommandResult richtlinie_lesen(app::CommandContext&, const app::json&) {
    auto text = richtlinie_lesen_aus(richtlinie_orte());
    if (!text) return app::CommandResult::failure(text.error());
    return app::CommandResult::success(*text ? app::json(**text) : app::json(nullptr));
}

app::CommandResult einstellungen_lesen(app::CommandContext&, const app::json&) {
    auto ordner = ablage::datenordner();
    if (!ordner) return app::CommandResult::failure(ordner.error());
    auto text = text_lesen(*ordner / "einstellungen.json");
    if (!text) return app::CommandResult::failure(text.error());
    return app::CommandResult::success(*text ? app::json(**text) : app::json(nullptr));
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("einstellungen_lesen", einstellungen_lesen);
    dispatcher.set_handler("richtlinie_lesen", richtlinie_lesen);
}

}  // namespace einstellungen
