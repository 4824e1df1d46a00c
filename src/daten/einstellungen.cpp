#include "daten/einstellungen.hpp"

#include <system_error>

#include "app/json_parse.hpp"
#include "app/log.hpp"
#include "daten/dateien.hpp"
#include "daten/datenordner.hpp"
#include "daten/sicherung.hpp"
#include "platform/paths.hpp"

namespace einstellungen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "wortfang::einstellungen";
constexpr const char* kRichtlinie = "richtlinie.json";

}  // namespace

// A portable copy lies in a folder its user owns, so its program folder has no administrator;
// an installation in a protected folder has one.
std::vector<Richtlinienort> richtlinie_orte() {
    std::vector<Richtlinienort> orte{{platform::admin_config_dir() / kRichtlinie}};
    const auto programmordner = platform::executable_dir();
    if (programmordner) orte.push_back({*programmordner / kRichtlinie});
    if (auto daten = datenordner::datenordner(); daten && (!programmordner || *daten != *programmordner))
        orte.push_back({*daten / kRichtlinie, true});
    return orte;
}

app::Result<std::optional<std::string>> text_lesen(const fs::path& pfad) {
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) return std::optional<std::string>();
    auto text = dateien::text_lesen(pfad);
    if (!text) return app::fail(pfad.string() + " nicht lesbar: " + text.error());
    return std::optional<std::string>(std::move(*text));
}

std::optional<std::string> schreiben(const std::string& inhalt, const std::function<app::Result<fs::path>()>& datenordner,
                                      fs::file_time_type jetzt) {
    // Only a check: what is written is the text itself, byte for byte.
    if (auto fehler = dateien::json_fehler(inhalt)) return "Einstellungen sind kein gueltiges JSON: " + *fehler;
    auto gefunden = datenordner();
    if (!gefunden) return gefunden.error();
    const auto& ordner = *gefunden;
    const auto datei = ordner / "einstellungen.json";
    std::error_code ec;
    if (fs::is_regular_file(datei, ec)) sicherung::erneuern(ordner, jetzt);
    if (auto fehler = dateien::ersetzen(datei, inhalt)) {
        if (fehler->schritt == dateien::ErsetzenFehler::Schritt::schreiben)
            return fehler->temporaer.string() + " nicht schreibbar: " + fehler->fehler;
        return datei.string() + " nicht ersetzbar: " + fehler->fehler;
    }
    return std::nullopt;
}

app::Result<std::optional<std::string>> richtlinie_lesen_aus(const std::vector<Richtlinienort>& orte) {
    for (const auto& ort : orte) {
        std::error_code ec;
        if (!fs::is_regular_file(ort.datei, ec)) continue;
        // Otherwise the user could lift every lock with a file of their own.
        const auto fremd = ort.beim_nutzer ? std::optional<std::string>("liegt im Datenordner des Nutzers")
                                           : platform::changeable_by_others(ort.datei);
        if (fremd) {
            app::log::warn(kTarget, "[RICHTLINIE] " + ort.datei.string() + " wird ignoriert: " + *fremd);
            continue;
        }
        auto text = text_lesen(ort.datei);
        if (!text) return app::fail(text.error());
        if (!*text) continue;
        app::log::info(kTarget, "[RICHTLINIE] aktiv aus " + ort.datei.string());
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
    auto ordner = datenordner::datenordner();
    if (!ordner) return app::CommandResult::failure(ordner.error());
    const auto pfad = *ordner / "einstellungen.json";
    auto text = text_lesen(pfad);
    if (!text) return app::CommandResult::failure(text.error());
    // Broken JSON goes to the page, which falls back on its cache; too deep a nesting ends here.
    if (*text)
        if (auto fehler = app::nesting_error(**text)) return app::CommandResult::failure(pfad.string() + " nicht lesbar: " + *fehler);
    return app::CommandResult::success(*text ? app::json(**text) : app::json(nullptr));
}

app::CommandResult einstellungen_schreiben(app::CommandContext&, const app::json& args) {
    const auto& inhalt = args.at("inhalt").get_ref<const std::string&>();
    if (auto fehler = schreiben(inhalt, datenordner::datenordner, fs::file_time_type::clock::now()))
        return app::CommandResult::failure(*fehler);
    return app::CommandResult::success();
}

// The transfer files lie wherever the user chose in the dialog; a file already there is
// replaced only by a complete new one.
app::CommandResult export_schreiben(app::CommandContext&, const app::json& args) {
    const auto& pfad = args.at("pfad").get_ref<const std::string&>();
    if (auto fehler = dateien::ersetzen(pfad, args.at("inhalt").get_ref<const std::string&>()))
        return app::CommandResult::failure(pfad + " nicht schreibbar: " + fehler->fehler);
    return app::CommandResult::success();
}

app::CommandResult import_lesen(app::CommandContext&, const app::json& args) {
    const auto& pfad = args.at("pfad").get_ref<const std::string&>();
    auto text = dateien::text_lesen(pfad);
    if (!text) return app::CommandResult::failure(pfad + " nicht lesbar: " + text.error());
    // The page checks the contents; only a nesting deeper than outside JSON may have ends here.
    if (auto fehler = app::nesting_error(*text)) return app::CommandResult::failure(pfad + " nicht lesbar: " + *fehler);
    return app::CommandResult::success(std::move(*text));
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("einstellungen_lesen", einstellungen_lesen);
    dispatcher.set_handler("richtlinie_lesen", richtlinie_lesen);
    dispatcher.set_handler("einstellungen_schreiben", einstellungen_schreiben);
    dispatcher.set_handler("export_schreiben", export_schreiben);
    dispatcher.set_handler("import_lesen", import_lesen);
}

}  // namespace einstellungen
