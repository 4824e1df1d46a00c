/*
 * Settles which backend, OpenAI and model addresses and which key apply to this run, and derives
 * from them what the log and the pages get. aufloesen lays the environment over the result of
 * bauwerte; melden, seitenwerte and inhaltsrichtlinie then work on the resolved values. ursprung
 * cuts an address down to the origin that the policy needs. Nothing is stored here: the caller
 * keeps the Konfiguration and passes it in.
 */
#include "net/backend.hpp"

#include <cctype>

#include "app/config.hpp"
#include "app/log.hpp"

#include <nlohmann/json.hpp>

namespace backend {

namespace {

constexpr std::string_view kTarget = "wortfang::backend";

std::string ohne_schraegstrich_am_ende(std::string adresse) {
    while (!adresse.empty() && adresse.back() == '/') adresse.pop_back();
    return adresse;
}

// An empty umgebung function, an unset variable and an empty one all leave the build value.
// Slashes are trimmed whichever source won, but only for addresses: a key may end in "/" and must
// stay as it is.
Wert waehlen(const Wert& bau, const char* variable, const Umgebung& umgebung, bool adresse) {
    const char* text = umgebung ? umgebung(variable) : nullptr;
    Wert wert = text && *text ? Wert{text, Quelle::Umgebung} : bau;
    if (adresse) wert.text = ohne_schraegstrich_am_ende(std::move(wert.text));
    return wert;
}

std::string herkunft(const Wert& wert, const char* variable) {
    return wert.quelle == Quelle::Umgebung ? std::string(" (Umgebung ") + variable + ")" : " (Bau)";
}

std::string adresse_zeigen(const Wert& wert) { return wert.text.empty() ? "leer" : wert.text; }

bool host_zeichen(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

}  // namespace

Konfiguration bauwerte() {
    // The values are matched to the fields of Konfiguration by position. As they share one type, a
    // swapped pair would still compile; the same holds for aufloesen.
    return {{config::kBackendUrl, Quelle::Bau},
            {config::kBackendKey, Quelle::Bau},
            {config::kOpenaiUrl, Quelle::Bau},
            {config::kModellquelle, Quelle::Bau}};
}

Konfiguration aufloesen(const Konfiguration& bau, const Umgebung& umgebung) {
    return {waehlen(bau.backend_url, kUmgebungBackendUrl, umgebung, true),
            waehlen(bau.backend_key, kUmgebungBackendKey, umgebung, false),
            waehlen(bau.openai_url, kUmgebungOpenaiUrl, umgebung, true),
            waehlen(bau.modellquelle, kUmgebungModellquelle, umgebung, true)};
}

void melden(const Konfiguration& k) {
    app::log::info(kTarget, "[BACKEND] Adresse: " + adresse_zeigen(k.backend_url) +
                                herkunft(k.backend_url, kUmgebungBackendUrl));
    app::log::info(kTarget, std::string("[BACKEND] Schluessel: ") + (k.backend_key.text.empty() ? "leer" : "gesetzt") +
                                herkunft(k.backend_key, kUmgebungBackendKey));
    app::log::info(kTarget,
                   "[BACKEND] OpenAI: " + adresse_zeigen(k.openai_url) + herkunft(k.openai_url, kUmgebungOpenaiUrl));
    app::log::info(kTarget, "[BACKEND] Modellquelle: " + adresse_zeigen(k.modellquelle) +
                                herkunft(k.modellquelle, kUmgebungModellquelle));
}

app::json seitenwerte(const Konfiguration& k) {
    return {{"backendUrl", k.backend_url.text}, {"backendKey", k.backend_key.text}, {"openaiUrl", k.openai_url.text}};
}

std::optional<std::string> ursprung(std::string_view adresse) {
    for (char c : adresse)
        if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ') return std::nullopt;
    std::string_view schema;
    for (std::string_view s : {"http://", "https://"})
        if (adresse.substr(0, s.size()) == s) schema = s;
    if (schema.empty()) return std::nullopt;
    std::string_view rest = adresse.substr(schema.size());
    // Without a slash or colon find gives npos, and substr then takes everything to the end.
    const std::size_t ende = rest.find('/');
    const std::string_view autoritaet = rest.substr(0, ende);
    const std::size_t doppelpunkt = autoritaet.find(':');
    const std::string_view host = autoritaet.substr(0, doppelpunkt);
    if (host.empty() || host.front() == '.' || host.front() == '-') return std::nullopt;
    for (char c : host)
        if (!host_zeichen(c)) return std::nullopt;
    if (doppelpunkt != std::string_view::npos) {
        const std::string_view port = autoritaet.substr(doppelpunkt + 1);
        // Five digits at most keep nummer at or below 99999, so it cannot overflow; "70000" passes
        // here and fails the range check below.
        if (port.empty() || port.size() > 5) return std::nullopt;
        unsigned nummer = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            nummer = nummer * 10 + static_cast<unsigned>(c - '0');
        }
        if (nummer == 0 || nummer > 65535) return std::nullopt;
    }
    return std::string(schema) + std::string(autoritaet);
}

std::string inhaltsrichtlinie(const Konfiguration& k) {
    std::string ziele;
    for (const Wert* wert : {&k.backend_url, &k.openai_url}) {
        // An empty address means none is set up, so it is passed over without a warning.
        if (wert->text.empty()) continue;
        if (auto u = ursprung(wert->text)) {
            // The leading space separates this origin from the source before it in the policy's
            // list.
            ziele += " " + *u;
        } else {
            // Written as a JSON string in pure ASCII, so line breaks in the address cannot split
            // the log entry; invalid UTF-8 is replaced, where dump would otherwise throw.
            app::log::warn(kTarget, "[BACKEND] keine http(s)-Adresse, bleibt ausserhalb der Inhaltsrichtlinie: " +
                                        nlohmann::json(wert->text).dump(-1, ' ', true,
                                                                         nlohmann::json::error_handler_t::replace));
        }
    }
    return config::kPolicyUpToConnectEnd + ziele + config::kPolicyAfterConnect;
}

}  // namespace backend
