// The real program started with the backend and OpenAI addresses replaced for one run: its pages
// see the replacements and may connect to them, and the key never reaches the log.
#include <gtest/gtest.h>

#include "programm.hpp"

namespace {

using namespace desktop_test;

constexpr const char* kSchluessel = "sb_publishable_Testschluessel_nur_fuer_diesen_Lauf";

// The main page reports what its bridge offers, whether it can be changed, and which fetches the
// content-security policy blocked: the two configured origins, and one nobody configured.
std::string probe_script() {
    return std::string(R"JS(
      if (window.__WORTFANG__.label === 'main') (async () => {
        const w = window.__WORTFANG__;
        const k = w.konfiguration;
        const blocked = [];
        document.addEventListener('securitypolicyviolation', (e) => blocked.push(e.blockedURI));
        try { k.backendUrl = 'https://anders.test'; } catch (e) {}
        const versuch = (url) => fetch(url).then(() => 'erreicht', () => 'fehlgeschlagen');
        await versuch(k.backendUrl + '/functions/v1/transcribe');
        await versuch(k.openaiUrl + '/v1/audio/transcriptions');
        await versuch('http://127.0.0.4:9/fremd');
        // Reports arrive queued and in order: once the last fetch's is there, the others' would be.
        for (let i = 0; i < 200 && !blocked.some((u) => u.includes('127.0.0.4')); i++)
          await new Promise((resolve) => setTimeout(resolve, 50));
        w.log(3, 'TEST Konfiguration ' + JSON.stringify({
          backendUrl: k.backendUrl, openaiUrl: k.openaiUrl, schluesselStimmt: k.backendKey === ')JS") +
           kSchluessel + R"JS(',
          eingefroren: Object.isFrozen(k), blocked }));
      })();)JS";
}

TEST(Konfiguration, PagesSeeTheRunsOverridesAndTheKeyStaysOutOfTheLog) {
    Program program("konfiguration", probe_script(),
                    {"WORTFANG_BACKEND_URL=http://127.0.0.2:9/", std::string("WORTFANG_BACKEND_KEY=") + kSchluessel,
                     "WORTFANG_OPENAI_URL=http://127.0.0.3:9"});
    const std::string marker = "TEST Konfiguration ";
    std::string log;
    ASSERT_TRUE(eventually([&] { return (log = read_file(log_file())).find(marker) != std::string::npos; }))
        << program.text() << log;
    const auto from = log.find(marker) + marker.size();
    const auto page = nlohmann::json::parse(log.substr(from, log.find('\n', from) - from));

    EXPECT_EQ(page["backendUrl"], "http://127.0.0.2:9") << "the trailing slash is dropped";
    EXPECT_EQ(page["openaiUrl"], "http://127.0.0.3:9");
    EXPECT_EQ(page["schluesselStimmt"], true);
    EXPECT_EQ(page["eingefroren"], true);
    EXPECT_EQ(page["blocked"], nlohmann::json({"http://127.0.0.4:9/fremd"}))
        << "the configured origins are allowed, others are not";

    EXPECT_NE(log.find("[BACKEND] Adresse: http://127.0.0.2:9 (Umgebung WORTFANG_BACKEND_URL)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[BACKEND] Schluessel: gesetzt (Umgebung WORTFANG_BACKEND_KEY)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[BACKEND] OpenAI: http://127.0.0.3:9 (Umgebung WORTFANG_OPENAI_URL)\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find(kSchluessel), std::string::npos) << log;
    EXPECT_EQ(program.text().find(kSchluessel), std::string::npos) << program.text();
}

}  // namespace
