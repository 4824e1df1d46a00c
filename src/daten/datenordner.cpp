/*
 * Settles where the data lives by trying the program folder before the user's; the command handler
 * goes through the parameterless function, which feeds the rule the platform's two candidates.
 */
#include "daten/datenordner.hpp"

#include <system_error>

#include "app/config.hpp"
#include "app/log.hpp"
#include "platform/paths.hpp"

namespace datenordner {

namespace fs = std::filesystem;

app::Result<fs::path> datenordner_aus(const std::optional<fs::path>& programmordner,
                                      const std::optional<fs::path>& nutzerordner) {
    if (programmordner) {
        if (platform::files_creatable_in(*programmordner)) return *programmordner;
        app::log::info("wortfang::ablage",
                       "[ABLAGE] " + programmordner->string() + " ist nicht beschreibbar - weiche in den Nutzerordner aus");
    }
    // Reached with an unknown program folder as well as an unwritable one; while the program
    // folder is writable, a missing user folder is no error.
    if (!nutzerordner) return app::fail("Nutzerordner nicht ermittelbar: kein Datenverzeichnis des Nutzers bekannt");
    std::error_code ec;
    // A folder that already exists is no error here, so repeated calls pass; with `ec`, a file
    // system failure becomes the result's error text instead of an exception.
    fs::create_directories(*nutzerordner, ec);
    if (ec) return app::fail("Nutzerordner nicht anlegbar: " + ec.message());
    return *nutzerordner;
}

app::Result<fs::path> datenordner() {
    return datenordner_aus(platform::executable_dir(), platform::user_data_dir(config::kIdentifier));
}

namespace {

app::CommandResult datenordner_pfad(app::CommandContext&, const app::json&) {
    auto ordner = datenordner();
    if (!ordner) return app::CommandResult::failure(ordner.error());
    return app::CommandResult::success(ordner->string());
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("datenordner_pfad", datenordner_pfad);
}

}  // namespace datenordner
