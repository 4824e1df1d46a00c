#pragma once
// The local fake of the hosted backend (tests/support/fake-backend.mjs) as a process of its own,
// for tests that start the real program against it, and plain requests to it from the test:
// its control paths, and a sign-in as the program's backend client makes it.
//
//   FakeBackend fake({{"users", {{{"email", e}, {"password", k}}}}});
//   fake.url(), fake.schluessel()                  // for WORTFANG_BACKEND_URL / _KEY
//   const auto sitzung = fake.anmelden(e, k);      // the session the client would store
//   fake.anfragen("/functions/v1/transcribe")      // what reached it there
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "programm.hpp"

extern char** environ;

namespace desktop_test {

struct HttpAntwort {
    long status = 0;  // 0: no answer
    std::string body;
};

// One request, waiting at most 10 s for the whole answer.
inline HttpAntwort http_anfrage(const std::string& methode, const std::string& url,
                                const std::vector<std::string>& kopfzeilen = {}, const std::string& body = {}) {
    HttpAntwort antwort;
    CURL* curl = curl_easy_init();
    if (!curl) return antwort;
    curl_slist* kopf = nullptr;
    for (const auto& zeile : kopfzeilen) kopf = curl_slist_append(kopf, zeile.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, methode.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, kopf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    if (!body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &antwort.body);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* daten, size_t, size_t n, void* ziel) {
        static_cast<std::string*>(ziel)->append(daten, n);
        return n;
    });
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &antwort.status);
    curl_slist_free_all(kopf);
    curl_easy_cleanup(curl);
    return antwort;
}

class FakeBackend {
public:
    // `optionen`: what the fake takes on its command line (users, switches, scripted relay replies).
    explicit FakeBackend(const nlohmann::json& optionen = nlohmann::json::object()) {
        const std::string text = optionen.dump();
        // Its stdin is a pipe only this process holds: should the test die, the fake ends too.
        int leitung[2];
        if (pipe2(leitung, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe for the fake backend";
            return;
        }
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, leitung[0], 0);
        posix_spawn_file_actions_addopen(&aktionen, 1, ausgabe_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
        std::vector<char*> argv{const_cast<char*>("node"), const_cast<char*>(FAKE_BACKEND),
                                const_cast<char*>(text.c_str()), nullptr};
        EXPECT_EQ(posix_spawnp(&pid_, "node", &aktionen, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&aktionen);
        ::close(leitung[0]);
        stdin_ = leitung[1];
        eventually([&] {
            const auto ausgabe = read_file(ausgabe_);
            const auto at = ausgabe.find("PORT ");
            if (at == std::string::npos || ausgabe.find('\n', at) == std::string::npos) return false;
            port_ = std::stoi(ausgabe.substr(at + 5));
            return true;
        });
        if (port_ > 0) schluessel_ = steuern("GET", "config").value("key", "");
    }
    ~FakeBackend() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (stdin_ >= 0) ::close(stdin_);
    }
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    bool laeuft() const { return port_ > 0; }
    std::string url() const { return std::string("http://") + kHost + ":" + std::to_string(port_); }
    // The publishable key it requires.
    const std::string& schluessel() const { return schluessel_; }
    // What it wrote, for a failure message.
    std::string ausgabe() const { return read_file(ausgabe_); }

    // A control path under /__fake/; its JSON answer, null when there was none.
    nlohmann::json steuern(const std::string& methode, const std::string& pfad, const nlohmann::json& body = nullptr) {
        const auto antwort = http_anfrage(methode, url() + "/__fake/" + pfad, {"Content-Type: application/json"},
                                          body.is_null() ? std::string() : body.dump());
        return nlohmann::json::parse(antwort.body, nullptr, false);
    }

    // The requests it logged whose path begins with `pfad` ({method, path, headers, body, ...}).
    nlohmann::json anfragen(const std::string& pfad) { return steuern("GET", "requests?path=" + pfad); }

    // A password sign-in of a known user: the session as the backend's client stores it (the
    // token answer as it came). Null when refused.
    nlohmann::json anmelden(const std::string& email, const std::string& kennwort) {
        const auto antwort =
            http_anfrage("POST", url() + "/auth/v1/token?grant_type=password",
                         {"apikey: " + schluessel_, "Content-Type: application/json"},
                         nlohmann::json{{"email", email}, {"password", kennwort}}.dump());
        auto sitzung = nlohmann::json::parse(antwort.body, nullptr, false);
        if (antwort.status != 200 || !sitzung.is_object() || !sitzung.contains("access_token")) {
            ADD_FAILURE() << "sign-in refused: " << antwort.status << " " << antwort.body;
            return nullptr;
        }
        return sitzung;
    }

    // The local-storage key under which the backend's client keeps its session for this
    // address: "sb-", the first dot-separated label of the host name, "-auth-token".
    static std::string sitzungsschluessel() {
        const std::string host = kHost;
        return "sb-" + host.substr(0, host.find('.')) + "-auth-token";
    }

    // A page script that puts `sitzung` where the main window's client looks for it, before the
    // page's own scripts run: the program starts signed in.
    static std::string sitzung_im_hauptfenster(const nlohmann::json& sitzung) {
        return "\nif (window.__WORTFANG__.label === 'main') localStorage.setItem(" +
               nlohmann::json(sitzungsschluessel()).dump() + ", " + nlohmann::json(sitzung.dump()).dump() + ");\n";
    }

private:
    static constexpr const char* kHost = "127.0.0.1";

    fs::path ausgabe_ = session_dir() / "fake-backend.out";
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
    std::string schluessel_;
};

}  // namespace desktop_test
