#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/json_parse.hpp"

// Where the hosted backend and OpenAI are reached, and where models are downloaded from. The
// build fixes the values; an environment variable replaces one of them for a single run, so
// tests can point everything at local servers.
//
//   auto konfiguration = backend::aufloesen(backend::bauwerte(), std::getenv);   once, at start
//   backend::melden(konfiguration);                  which source applies; the key never appears
//   options.content_security_policy = backend::inhaltsrichtlinie(konfiguration);
//   *app.state<backend::Konfiguration>().lock() = konfiguration;   the core's routes read it
//   shell.bind(app, backend::seitenwerte(konfiguration));            pages find it on their bridge
namespace backend {

// Environment variables that replace a build value when they hold text.
inline constexpr const char* kUmgebungBackendUrl = "WORTFANG_BACKEND_URL";
inline constexpr const char* kUmgebungBackendKey = "WORTFANG_BACKEND_KEY";
inline constexpr const char* kUmgebungOpenaiUrl = "WORTFANG_OPENAI_URL";
inline constexpr const char* kUmgebungModellquelle = "WORTFANG_MODELLQUELLE";

enum class Quelle { Bau, Umgebung };

struct Wert {
    std::string text;
    Quelle quelle = Quelle::Bau;
};

struct Konfiguration {
    Wert backend_url;  // base address of the hosted backend; empty: none set up
    Wert backend_key;  // its publishable key
    Wert openai_url;   // base address of OpenAI's interface
    Wert modellquelle{};  // base address of the model files; a file's address is this + "/" + its name
};

// The variable's text, or null when it is not set.
using Umgebung = std::function<const char*(const char* name)>;

// The values this program was built with.
Konfiguration bauwerte();

// A set, non-empty variable replaces the build value; any other leaves it. Addresses lose
// trailing slashes, so callers append paths beginning with "/".
Konfiguration aufloesen(const Konfiguration& bau, const Umgebung& umgebung);

// One log line per value with its source; the key only as "gesetzt" or "leer".
void melden(const Konfiguration& konfiguration);

// What every page finds on its bridge: {backendUrl, backendKey, openaiUrl}, texts, empty when unset.
app::json seitenwerte(const Konfiguration& konfiguration);

// "scheme://host[:port]" of an http(s) address; none for anything else (other schemes, user
// names, queries right after the host, spaces or control characters).
std::optional<std::string> ursprung(std::string_view adresse);

// The pages' content-security policy with the origins of both addresses added to the places
// they may connect to. An address that is not a plain http(s) address stays out, with a warning.
std::string inhaltsrichtlinie(const Konfiguration& konfiguration);

}  // namespace backend
