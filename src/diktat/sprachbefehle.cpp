#include "diktat/sprachbefehle.hpp"

#include <glib.h>

#include <array>
#include <memory>

#include "app/json_parse.hpp"
#include "app/log.hpp"
#include "daten/einstellungen.hpp"
#include "platform/opener.hpp"
#include "platform/programmstart.hpp"

namespace sprachbefehle {

namespace fs = std::filesystem;
namespace log = app::log;

namespace {

constexpr const char* kTarget = "wortfang::voice_commands";

// Compared byte for byte: "HTTPS://" is not "https://".
constexpr std::array<std::string_view, 13> kAdressanfaenge{
    "http://",    "https://",          "ms-settings:",              "ms-photos:",  "ms-paint:",
    "ms-windows-store:", "microsoft.windows.camera:", "outlookcal:", "outlookmail:", "bingmaps:",
    "xbox:",      "feedback-hub:",     "mswindowsmusic:",
};

// Characters the command interpreter treats as more than text. Under sh a line break ends a
// command like ";" does, and a NUL would cut the line short where the check no longer looks.
constexpr std::string_view kVerboteneZeichen{"$&;<>`|\n\r\0", 11};

constexpr const char* kShellGesperrt =
    "Sprachbefehle duerfen auf diesem Rechner keine Programme starten. Einzuschalten in den Einstellungen unter "
    "Datenschutz.";

// Unicode's "alphabetic or numeric", as close as GLib's classes come: letters, every kind of
// number (digits, letter numbers such as Roman numerals, other numbers such as superscripts), and
// the combining marks that carry vowels in many scripts (most of which Unicode counts as
// alphabetic). Enclosing marks, punctuation, symbols and spaces stay out.
bool alphanumerisch(gunichar zeichen) {
    switch (g_unichar_type(zeichen)) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_NON_SPACING_MARK: return true;
    default: return false;
    }
}

bool sicherer_programmname(std::string_view name) {
    // Refuses invalid UTF-8 and any NUL byte before a character is looked at.
    if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) return false;
    const char* ende = name.data() + name.size();
    for (const char* p = name.data(); p < ende; p = g_utf8_next_char(p)) {
        const gunichar zeichen = g_utf8_get_char(p);
        if (zeichen != '-' && zeichen != '.' && zeichen != '_' && !alphanumerisch(zeichen)) return false;
    }
    return true;
}

}  // namespace

app::Result<Art> pruefen(std::string_view action_type, std::string_view payload, bool shell_erlaubt) {
    if (action_type == "open_url") {
        for (auto anfang : kAdressanfaenge)
            if (payload.starts_with(anfang)) return Art::Adresse;
        return app::fail("Invalid URL scheme — only http/https and Windows URIs allowed: " + std::string(payload));
    }
    if (action_type == "open_app") {
        if (!sicherer_programmname(payload)) return app::fail("Unsafe app name rejected: " + std::string(payload));
        return Art::Programm;
    }
    if (action_type == "shell") {
        if (!shell_erlaubt) return app::fail(kShellGesperrt);
        if (payload.find_first_of(kVerboteneZeichen) != std::string_view::npos)
            return app::fail("Forbidden characters in shell command: " + std::string(payload));
        return Art::Befehlszeile;
    }
    return app::fail("Unknown action type: " + std::string(action_type));
}

std::optional<std::string> richtlinie_sperrt(const std::vector<einstellungen::Richtlinienort>& orte) {
    auto text = einstellungen::richtlinie_lesen_aus(orte);
    if (!text) return "Richtlinie nicht lesbar: " + text.error();
    if (!text->has_value()) return std::nullopt;
    std::string_view inhalt = **text;
    if (inhalt.starts_with("\xEF\xBB\xBF")) inhalt.remove_prefix(3);
    const auto gelesen = app::parse_json(inhalt);
    if (!gelesen) return "Richtlinie ist kein gueltiges JSON";
    const auto& richtlinie = *gelesen;
    if (!richtlinie.is_object()) return "Richtlinie ist kein JSON-Objekt";
    const auto wert = richtlinie.find("shellBefehleErlauben");
    // Null leaves the setting to the user; any other value but true reads as the default, off.
    if (wert == richtlinie.end() || wert->is_null() || *wert == true) return std::nullopt;
    return "von der Richtlinie festgesetzt (shellBefehleErlauben: " + wert->dump() + ")";
}

bool freigabe_setzen(std::atomic<bool>& flagge, bool erlaubt, const std::vector<einstellungen::Richtlinienort>& orte) {
    if (erlaubt) {
        if (auto grund = richtlinie_sperrt(orte)) {
            log::warn(kTarget, "[VOICE-CMD] Programmstart per Sprachbefehl bleibt gesperrt: " + *grund);
            erlaubt = false;
        }
    }
    if (flagge.exchange(erlaubt) != erlaubt)
        log::info(kTarget, std::string("[VOICE-CMD] Programmstart per Sprachbefehl ") + (erlaubt ? "erlaubt" : "gesperrt"));
    return erlaubt;
}

namespace {

app::CommandResult ausfuehren(std::atomic<bool>& flagge, const app::json& args) {
    const auto typ = args.at("actionType").get<std::string>();
    const auto payload = args.at("payload").get<std::string>();
    log::console("[VOICE-CMD] execute_voice_action type=" + typ + " payload=" + payload);
    // Asked again before every shell action: a policy installed meanwhile turns the flag off.
    const bool shell_erlaubt =
        typ == "shell" && flagge.load() && freigabe_setzen(flagge, true, einstellungen::richtlinie_orte());
    auto art = pruefen(typ, payload, shell_erlaubt);
    if (!art) {
        if (typ == "shell") log::warn(kTarget, "[VOICE-CMD] abgelehnt: " + art.error());
        return app::CommandResult::failure(art.error());
    }
    switch (*art) {
    case Art::Adresse:
        log::console("[VOICE-CMD] Opening URL: " + payload);
        if (auto geoeffnet = platform::open_uri(payload); !geoeffnet)
            return app::CommandResult::failure("Failed to open URL: " + geoeffnet.error());
        break;
    case Art::Programm:
        log::console("[VOICE-CMD] Opening app: " + payload);
        if (auto gestartet = platform::start_application(payload); !gestartet)
            return app::CommandResult::failure("Failed to open app '" + payload + "': " + gestartet.error());
        break;
    case Art::Befehlszeile:
        log::console("[VOICE-CMD] Executing shell command: " + payload);
        if (auto gestartet = platform::start_command_line(payload); !gestartet)
            return app::CommandResult::failure("Failed to execute command '" + payload + "': " + gestartet.error());
        break;
    }
    return app::CommandResult::success();
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    // One flag per core, off until a view sends the setting; never stored.
    auto flagge = std::make_shared<std::atomic<bool>>(false);
    dispatcher.set_handler("execute_voice_action", [flagge](app::CommandContext&, const app::json& args) {
        return ausfuehren(*flagge, args);
    });
    dispatcher.set_handler("set_shell_befehle_erlaubt", [flagge](app::CommandContext&, const app::json& args) {
        // The answer is the state that holds, which the policy may keep off whatever was asked.
        return app::CommandResult::success(
            freigabe_setzen(*flagge, args.at("erlaubt").get<bool>(), einstellungen::richtlinie_orte()));
    });
    dispatcher.set_handler("log_voice_cmd", [](app::CommandContext&, const app::json& args) {
        log::console("[VOICE-CMD] " + args.at("message").get<std::string>());
        return app::CommandResult::success();
    });
}

}  // namespace sprachbefehle
