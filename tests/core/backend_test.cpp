// Which backend and OpenAI addresses a run uses, what it says about them, and what pages may reach.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/config.hpp"
#include "helpers.hpp"
#include "net/backend.hpp"

namespace {

using backend::Konfiguration;
using backend::Quelle;

// Takes the place of getenv: null for a variable that is not set, and an empty text for one set to
// nothing, so the tests can tell the two apart. The pointers lead into the map the function object
// owns and are valid only as long as it lives.
backend::Umgebung umgebung(std::map<std::string, std::string> werte) {
    return [werte = std::move(werte)](const char* name) -> const char* {
        auto it = werte.find(name);
        return it == werte.end() ? nullptr : it->second.c_str();
    };
}

// Address, key, OpenAI address and model source, in this order. All four texts differ, so values
// that end up in the wrong place show.
const Konfiguration kBau{{"https://bau.supabase.co", Quelle::Bau},
                         {"sb_publishable_bau", Quelle::Bau},
                         {"https://api.openai.com", Quelle::Bau},
                         {"https://modelle.bau/resolve/main", Quelle::Bau}};

TEST(Backend, EnvironmentReplacesOnlyWhatItHoldsText) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        Konfiguration expected;
    };
    const Case cases[] = {
        {"nothing set", {}, kBau},
        {"empty variables count as unset",
         {{"WORTFANG_BACKEND_URL", ""}, {"WORTFANG_BACKEND_KEY", ""}, {"WORTFANG_OPENAI_URL", ""}, {"WORTFANG_MODELLQUELLE", ""}},
         kBau},
        {"all four replaced, trailing slashes of addresses dropped",
         {{"WORTFANG_BACKEND_URL", "http://127.0.0.1:54321/"},
          {"WORTFANG_BACKEND_KEY", "geheim/"},
          {"WORTFANG_OPENAI_URL", "http://localhost:8080//"},
          {"WORTFANG_MODELLQUELLE", "http://127.0.0.1:9/modelle/"}},
         {{"http://127.0.0.1:54321", Quelle::Umgebung},
          {"geheim/", Quelle::Umgebung},
          {"http://localhost:8080", Quelle::Umgebung},
          {"http://127.0.0.1:9/modelle", Quelle::Umgebung}}},
        {"only the key",
         {{"WORTFANG_BACKEND_KEY", "k"}},
         {kBau.backend_url, {"k", Quelle::Umgebung}, kBau.openai_url, kBau.modellquelle}},
    };
    for (const auto& c : cases) {
        const auto k = backend::aufloesen(kBau, umgebung(c.env));
        // Compares text and source of each value, since a right text with the wrong source would
        // make the start lines name the wrong origin.
        for (auto [got, want] : {std::pair{&k.backend_url, &c.expected.backend_url},
                                 std::pair{&k.backend_key, &c.expected.backend_key},
                                 std::pair{&k.openai_url, &c.expected.openai_url},
                                 std::pair{&k.modellquelle, &c.expected.modellquelle}}) {
            EXPECT_EQ(got->text, want->text) << c.what;
            EXPECT_EQ(got->quelle, want->quelle) << c.what << ": " << got->text;
        }
    }
    // The model source is left out here and takes its default.
    const auto ohne = backend::aufloesen({{"https://x.supabase.co/", Quelle::Bau}, {}, {}}, umgebung({}));
    EXPECT_EQ(ohne.backend_url.text, "https://x.supabase.co") << "a build value is trimmed the same way";
}

TEST(Backend, StartLinesNameTheSourcesButNeverTheKey) {
    core_test::ConsoleCapture console;
    // The OpenAI address is not set in the environment, so its line must name the build, while the
    // other three name their variable.
    backend::melden(backend::aufloesen(kBau, umgebung({{"WORTFANG_BACKEND_URL", "http://127.0.0.1:54321"},
                                                       {"WORTFANG_BACKEND_KEY", "sb_publishable_umgebung"},
                                                       {"WORTFANG_MODELLQUELLE", "http://127.0.0.1:9/modelle"}})));
    // A second report with empty address and key: they are still listed, as "leer", rather than
    // passed over.
    backend::melden({{}, {}, kBau.openai_url});
    const std::string text = console.text();
    // Each line is searched with its line break, so nothing may follow the source in brackets.
    // That matters most for the key, whose line says only whether it is set.
    for (const char* line : {"[BACKEND] Adresse: http://127.0.0.1:54321 (Umgebung WORTFANG_BACKEND_URL)",
                             "[BACKEND] Schluessel: gesetzt (Umgebung WORTFANG_BACKEND_KEY)",
                             "[BACKEND] OpenAI: https://api.openai.com (Bau)", "[BACKEND] Adresse: leer (Bau)",
                             "[BACKEND] Schluessel: leer (Bau)",
                             "[BACKEND] Modellquelle: http://127.0.0.1:9/modelle (Umgebung WORTFANG_MODELLQUELLE)"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    // Both the built key and the one from the environment begin with this text, so a leak of
    // either would be found.
    EXPECT_EQ(text.find("sb_publishable"), std::string::npos) << text;
}

TEST(Backend, PagesFindTheResolvedValuesUnderTheirNames) {
    // The comparison covers the whole object, so pages get exactly these three values: the address
    // already trimmed, and no model source.
    const auto k = backend::aufloesen(kBau, umgebung({{"WORTFANG_BACKEND_URL", "http://127.0.0.1:54321/"}}));
    EXPECT_EQ(backend::seitenwerte(k), app::json({{"backendUrl", "http://127.0.0.1:54321"},
                                                  {"backendKey", kBau.backend_key.text},
                                                  {"openaiUrl", kBau.openai_url.text}}));
}

TEST(Backend, OriginOnlyOfPlainHttpAddresses) {
    struct Case {
        const char* address;
        const char* origin;  // null: refused
    };
    // Ports run from 1 to 65535, so 0 and 65536 are refused, as is a colon without a number. The
    // path is checked although it is dropped: a semicolon or line break in it refuses the whole
    // address.
    const Case cases[] = {
        {"https://abc.supabase.co", "https://abc.supabase.co"},
        {"http://127.0.0.1:54321", "http://127.0.0.1:54321"},
        {"https://example.org:8443/backend/v1", "https://example.org:8443"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"", nullptr},
        {"abc.supabase.co", nullptr},
        {"ftp://abc.supabase.co", nullptr},
        {"wss://abc.supabase.co", nullptr},
        {"HTTPS://abc.supabase.co", nullptr},
        {"https://", nullptr},
        {"https:///pfad", nullptr},
        {"https://user:pw@abc.supabase.co", nullptr},
        {"https://*.supabase.co", nullptr},
        {"https://[::1]:8080", nullptr},
        {"https://abc.supabase.co:", nullptr},
        {"https://abc.supabase.co:0", nullptr},
        {"https://abc.supabase.co:65536", nullptr},
        {"https://abc.supabase.co:80a", nullptr},
        {"https://abc.supabase.co?x=1", nullptr},
        {"https://abc.supabase.co; script-src *", nullptr},
        {"https://abc.supabase.co/pfad; script-src *", nullptr},
        {"https://abc.supabase.co/\nX-Kopf: 1", nullptr},
        {"https://.supabase.co", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = backend::ursprung(c.address);
        if (c.origin) {
            // The substitute text makes a wrongly refused address fail with a readable message
            // instead of reading an empty optional.
            EXPECT_EQ(got.value_or("(keine)"), c.origin) << c.address;
        } else {
            // The message is built only when the check fails, and then there is a value to
            // dereference.
            EXPECT_FALSE(got) << c.address << " -> " << *got;
        }
    }
}

TEST(Backend, PolicyLetsPagesReachTheConfiguredOriginsAndNothingElse) {
    // The part of the policy that follows the connect sources; every expected policy below must
    // end in it unchanged.
    const std::string after = config::kPolicyAfterConnect;
    {
        // Has its own block, so this capture has ended before the one further down begins.
        core_test::ConsoleCapture console;
        // The origins are added in the order backend, then OpenAI, each with one space in front.
        // The slash and the path /v1 are gone, and the key does not appear in the policy.
        const auto policy = backend::inhaltsrichtlinie(
            {{"http://127.0.0.2:54321/", Quelle::Umgebung}, {"k", Quelle::Bau}, {"https://openai.test/v1", Quelle::Umgebung}});
        EXPECT_EQ(policy, std::string(config::kPolicyUpToConnectEnd) + " http://127.0.0.2:54321 https://openai.test" + after);
        EXPECT_EQ(console.text(), "") << "nothing to warn about";
    }
    // With no addresses the result is the fixed policy to the letter, without a stray space.
    EXPECT_EQ(backend::inhaltsrichtlinie({{}, {}, {}}), config::kContentSecurityPolicy) << "nothing set, nothing added";
    // Nothing else: no wildcard, no local server nobody configured, no inline script.
    const std::string fest = config::kContentSecurityPolicy;
    // Searched as plain substrings, so a star or a local address anywhere in the fixed policy
    // fails, whichever directive it stands in.
    for (const char* nie : {"*", "localhost", "127.0.0.1", "ws:", "unsafe-eval"})
        EXPECT_EQ(fest.find(nie), std::string::npos) << nie << " in " << fest;
    // The semicolons on both sides make this the complete directive, so a further script source
    // such as 'unsafe-inline' after 'self' would fail here.
    EXPECT_NE(fest.find("; script-src 'self';"), std::string::npos) << fest;

    core_test::ConsoleCapture console;
    // An unusable backend address is left out by itself: the OpenAI origin is still added and the
    // rest of the policy is untouched, so nothing of the text after the semicolon gets in.
    const auto policy = backend::inhaltsrichtlinie(
        {{"https://x.test; script-src *", Quelle::Umgebung}, {}, {"https://api.openai.com", Quelle::Bau}});
    EXPECT_EQ(policy, std::string(config::kPolicyUpToConnectEnd) + " https://api.openai.com" + after);
    // The refused address is quoted whole in the warning, so a user can see which setting keeps
    // pages from reaching the backend.
    EXPECT_NE(console.text().find("[WARN][wortfang::backend] [BACKEND] keine http(s)-Adresse, bleibt ausserhalb der "
                                  "Inhaltsrichtlinie: \"https://x.test; script-src *\""),
              std::string::npos)
        << console.text();
}

}  // namespace
