#include "fenster/begleitfenster.hpp"

#include <string>

#include "app/app.hpp"
#include "app/log.hpp"
#include "fenster/fenster.hpp"

namespace begleitfenster {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace log = app::log;

struct Art {
    const char* label;
    const char* tag;  // opens its log lines
    fenster::Faellig flagge;
    const char* seite;
    const char* titel;
    const char* seite_nachholen;  // none: it is never opened to add something later
    const char* titel_nachholen;
    platform::Size groesse, mindestens;
    // Closed by the user while due: the line logged, and whether the main view comes up as
    // after a finished set-up (else the set-up stays open). A window that cannot be built
    // counts as closed so.
    const char* geschlossen;
    bool geschlossen_ist_vorbei;
    const char* fertig;  // logged when its page finishes
};

constexpr Art kArten[] = {
    {kErststart, "[ERSTSTART]", &fenster::FensterState::erststart_faellig, "erststart.html", "WortFang einrichten",
     "erststart.html?nachholen=1", "WortFang – Konto", {860, 620}, {700, 520}, "Fenster geschlossen, Einrichtung offen",
     false, "Einrichtung abgeschlossen"},
    {kEinfuehrung, "[EINFUEHRUNG]", &fenster::FensterState::einfuehrung_faellig, "einfuehrung.html",
     "WortFang einrichten", nullptr, nullptr, {780, 600}, {660, 520}, "Fenster geschlossen — Panel kommt hoch", true,
     "abgeschlossen"},
};

const Art& art(std::string_view label) {
    for (const auto& a : kArten)
        if (label == a.label) return a;
    return kArten[0];
}

CommandResult oeffnen(const Art& a, CommandContext& context, const json& args) {
    auto& app = context.app;
    const bool nachholen = a.seite_nachholen && app::optional_bool(args, "nachholen").value_or(false);
    auto config = window_config(a.label, nachholen, fenster::aktuelles_theme(app));
    config.on_destroyed = app.while_alive([&a](app::App& kern) {
        if (!fenster::loesen(kern, a.flagge)) return;
        log::console(std::string(a.tag) + " " + a.geschlossen);
        if (a.geschlossen_ist_vorbei) fenster::einrichtung_vorbei_melden(kern);
    });
    std::function<void(app::App&)> misslungen;
    if (a.geschlossen_ist_vorbei) misslungen = fenster::einrichtung_vorbei_melden;
    fenster::begleitfenster_oeffnen(app, std::move(config), a.flagge, !nachholen, a.tag, std::move(misslungen));
    return CommandResult::success();
}

CommandResult fertig(const Art& a, CommandContext& context) {
    fenster::begleitfenster_schliessen(context.app, a.label, a.flagge);
    log::console(std::string(a.tag) + " " + a.fertig);
    return CommandResult::success();
}

}  // namespace

platform::WindowConfig window_config(std::string_view label, bool nachholen, platform::Theme theme) {
    const auto& a = art(label);
    const bool anders = nachholen && a.seite_nachholen;
    return fenster::gewoehnliches_fenster(a.label, anders ? a.seite_nachholen : a.seite,
                                          anders ? a.titel_nachholen : a.titel, a.groesse, a.mindestens, theme);
}

void register_handlers(app::Dispatcher& dispatcher) {
    for (const auto& a : kArten) {
        const std::string name = a.label;
        dispatcher.set_handler(name + "_oeffnen",
                               [&a](CommandContext& context, const json& args) { return oeffnen(a, context, args); });
        dispatcher.set_handler(name + "_fertig", [&a](CommandContext& context, const json&) { return fertig(a, context); });
    }
}

}  // namespace begleitfenster
