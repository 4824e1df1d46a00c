// What a remote recognition request costs the core itself (reading the file, Base64 or the form,
// building and sending the request, reading the answer), for a 10 s and a 2 min recording at
// 48 kHz stereo 16-bit, on both routes. Beside each request, in the same run and alternately,
// the same request bytes go over loopback through a plain socket to the same local server;
// the core's own time is the request's time less that transfer, printed as a share of it.
// No display, no network. Figures only; nothing passes or fails on time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/log.hpp"
#include "audio/wav_writer.hpp"
#include "diktat/fernerkennung.hpp"
#include "http_server.hpp"
#include "messen.hpp"

namespace {

namespace fs = std::filesystem;
using messen::median;

double ms_fuer(const std::function<void()>& aufruf) {
    const auto start = messen::Clock::now();
    aufruf();
    return messen::ms_seit(start);
}

// A recording of speech-like level: a 220 Hz tone with a little noise, both channels.
void aufnahme_schreiben(const fs::path& pfad, int sekunden) {
    const std::uint32_t frames = 48000u * static_cast<std::uint32_t>(sekunden);
    const auto kopf = audio::wav_header(2, 48000, frames * 4);
    std::string wav(kopf.begin(), kopf.end());
    wav.reserve(kopf.size() + frames * 4);
    unsigned zufall = 1;
    for (std::uint32_t i = 0; i < frames; ++i) {
        zufall = zufall * 1103515245u + 12345u;
        const double ton = 8000.0 * std::sin(2 * std::numbers::pi * 220.0 * i / 48000.0);
        const auto probe = static_cast<std::uint16_t>(static_cast<std::int16_t>(ton + static_cast<int>(zufall >> 24) - 128));
        for (int kanal = 0; kanal < 2; ++kanal) {
            wav += static_cast<char>(probe & 0xFF);
            wav += static_cast<char>(probe >> 8);
        }
    }
    std::ofstream(pfad, std::ios::binary) << wav;
}

// Sends the bytes to the server and reads its answer to the end: the transfer alone.
bool uebertragen(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adresse.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
    for (std::size_t gesendet = 0; ok && gesendet < bytes.size();) {
        const auto n = ::send(fd, bytes.data() + gesendet, bytes.size() - gesendet, MSG_NOSIGNAL);
        ok = n > 0;
        if (ok) gesendet += static_cast<std::size_t>(n);
    }
    char puffer[4096];
    while (ok && ::recv(fd, puffer, sizeof puffer, 0) > 0) {
    }
    ::close(fd);
    return ok;
}

struct Weg {
    const char* name;
    std::function<bool(const std::string& datei)> anfrage;  // false on failure
};

}  // namespace

int main() {
    // The core's log lines would drown the figures.
    std::FILE* still = std::fopen("/dev/null", "w");
    app::log::set_console_stream(still);

    std::string muster = (fs::temp_directory_path() / "wortfang-bench-XXXXXX").string();
    if (!mkdtemp(muster.data())) return 1;
    const fs::path ordner = muster;

    test_http::Server server(test_http::Reply::json(200, R"({"text":"Bitte schicke mir die Unterlagen bis Freitag."})"));
    const Weg wege[] = {
        {"OpenAI (Formular)",
         [&](const std::string& datei) { return fernerkennung::openai(server.url(), {datei, "sk-bench", "de", http::kDefaultDeadline, {}}).ok(); }},
        {"Relais (Base64)",
         [&](const std::string& datei) {
             return fernerkennung::endpunkt(server.url() + "/functions/v1/transcribe", {datei, "token", "de", http::kDefaultDeadline, {}}).ok();
         }},
    };
    struct Laenge {
        const char* name;
        int sekunden;
        int laeufe;
    } laengen[] = {{"10 s", 10, 21}, {"2 min", 120, 9}};

    std::printf("Fernerkennung gegen einen lokalen Server, 48 kHz Stereo 16 Bit (Median, abwechselnd gemessen)\n");
    std::printf("  %-18s %-6s %9s %12s %14s %12s %10s\n", "Weg", "Dauer", "Anfrage", "Anfrage, ms", "Uebertragung, ms",
                "eigene, ms", "Anteil");
    for (const auto& laenge : laengen) {
        const auto datei = (ordner / (std::string("aufnahme-") + std::to_string(laenge.sekunden) + ".wav")).string();
        aufnahme_schreiben(datei, laenge.sekunden);
        for (const auto& weg : wege) {
            // Once to warm the page cache and to learn the request's bytes as they went out.
            server.clear();
            if (!weg.anfrage(datei)) {
                std::printf("  %-18s %-6s Anfrage fehlgeschlagen\n", weg.name, laenge.name);
                continue;
            }
            const auto gesehen = server.requests().at(0);
            const std::string bytes = gesehen.head + "\r\n" + gesehen.body;
            std::vector<double> anfrage_ms, uebertragung_ms;
            bool ok = true;
            for (int i = 0; i < laenge.laeufe && ok; ++i) {
                server.clear();
                anfrage_ms.push_back(ms_fuer([&] { ok = weg.anfrage(datei) && ok; }));
                server.clear();
                uebertragung_ms.push_back(ms_fuer([&] { ok = uebertragen(server.port(), bytes) && ok; }));
            }
            if (!ok) {
                std::printf("  %-18s %-6s Lauf fehlgeschlagen\n", weg.name, laenge.name);
                continue;
            }
            const double anfrage = median(anfrage_ms);
            const double uebertragung = median(uebertragung_ms);
            std::printf("  %-18s %-6s %6.1f MiB %12.1f %16.1f %12.1f %9.0f %%\n", weg.name, laenge.name,
                        static_cast<double>(bytes.size()) / (1024.0 * 1024.0), anfrage, uebertragung,
                        anfrage - uebertragung, 100.0 * (anfrage - uebertragung) / uebertragung);
        }
    }
    std::printf("  (eigene = Anfrage - Uebertragung: Datei lesen, kodieren, Anfrage bauen und senden, Antwort lesen;\n"
                "   Anteil = eigene / Uebertragung derselben Bytes ueber Loopback)\n");

    server.stop();
    std::error_code ec;
    fs::remove_all(ordner, ec);
    app::log::set_console_stream(stdout);
    std::fclose(still);
    return 0;
}
