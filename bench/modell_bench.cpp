// Model downloads, side by side in one run: the core's download of a 512 MiB file from a local
// server against the curl program fetching the same file from the same server into the same
// folder (alternately, median of the runs), and what the check after the transfer costs per
// GiB: the SHA-1 in memory (ours beside GLib's) and over the downloaded file.
// No display, no network. Figures only; nothing passes or fails on time.
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/log.hpp"
#include "app/sha1.hpp"
#include "http_server.hpp"
#include "messen.hpp"
#include "stt/model_download.hpp"

namespace {

namespace fs = std::filesystem;
using messen::Clock;
using messen::median;
using messen::ms_seit;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr double kGiB = 1024.0 * 1024 * 1024;

// curl as a user would run it: silent, into a file; false when it failed.
bool curl_holen(const std::string& url, const fs::path& ziel) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("curl", "curl", "-s", "-f", "-o", ziel.c_str(), url.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double mib_pro_s(std::size_t bytes, double ms) { return static_cast<double>(bytes) / kMiB / (ms / 1000.0); }

}  // namespace

int main() {
    std::FILE* still = std::fopen("/dev/null", "w");
    app::log::set_console_stream(still);

    // In the build tree, on the disk models are downloaded to, not in a memory file system.
    const fs::path ordner = fs::canonical("/proc/self/exe").parent_path() / "modell-bench";
    fs::remove_all(ordner);
    fs::create_directories(ordner);

    constexpr std::size_t kGroesse = 512 * kMiB;
    auto datei = std::make_shared<std::string>(kGroesse, '\0');
    unsigned zufall = 1;
    for (auto& c : *datei) {
        zufall = zufall * 1103515245u + 12345u;
        c = static_cast<char>(zufall >> 24);
    }
    app::Sha1 vorab;
    vorab.update(*datei);
    const std::string summe = vorab.hex();
    test_http::Server server(test_http::Reply::file_of(datei));
    const std::string url = server.url() + "/ggml-bench.bin";

    std::vector<double> eigene_ms, curl_ms, pruefen_ms;
    constexpr int kLaeufe = 5;
    bool ok = true;
    for (int i = 0; i < kLaeufe + 1 && ok; ++i) {  // the first round only warms up
        stt::DownloadJob job;
        job.file = "ggml-bench.bin";
        job.url = url;
        job.folder = ordner;
        job.sha1 = summe;
        std::optional<Clock::time_point> uebertragen;
        job.checking = [&] { uebertragen = Clock::now(); };
        const auto start = Clock::now();
        auto ergebnis = stt::download_model(job);
        const double gesamt = ms_seit(start);
        ok = ergebnis && uebertragen;
        if (!ok) {
            std::printf("Download fehlgeschlagen: %s\n", ergebnis ? "kein Pruefschritt" : ergebnis.error().c_str());
            break;
        }
        const double transfer = std::chrono::duration<double, std::milli>(*uebertragen - start).count();
        fs::remove(ordner / "ggml-bench.bin");

        const auto curl_start = Clock::now();
        ok = curl_holen(url, ordner / "curl.bin") && fs::file_size(ordner / "curl.bin") == kGroesse;
        const double curl = ms_seit(curl_start);
        fs::remove(ordner / "curl.bin");
        if (!ok) {
            std::printf("curl fehlgeschlagen\n");
            break;
        }
        if (i == 0) continue;
        eigene_ms.push_back(transfer);
        pruefen_ms.push_back(gesamt - transfer);
        curl_ms.push_back(curl);
    }

    if (ok) {
        const double eigen = median(eigene_ms), curl = median(curl_ms), pruefen = median(pruefen_ms);
        std::printf("Modell-Download von einem lokalen Server, %zu MiB (Median aus %d, abwechselnd gemessen)\n",
                    kGroesse / kMiB, kLaeufe);
        std::printf("  %-34s %10s %10s\n", "Weg", "ms", "MiB/s");
        std::printf("  %-34s %10.0f %10.0f\n", "WortFang (libcurl in den Kern)", eigen, mib_pro_s(kGroesse, eigen));
        std::printf("  %-34s %10.0f %10.0f\n", "curl (Programm)", curl, mib_pro_s(kGroesse, curl));
        std::printf("  Verhaeltnis WortFang / curl (Durchsatz): %.2f (Ziel >= 0.9)\n", curl / eigen);
        std::printf("  Pruefen danach (fsync, Groesse, SHA-1 der Datei): %.0f ms = %.0f ms/GiB\n", pruefen,
                    pruefen * kGiB / static_cast<double>(kGroesse));
    }

    // The sum alone, over the same bytes in memory, ours beside GLib's.
    std::vector<double> eigen_ms, glib_ms, datei_ms;
    fs::path kopie = ordner / "summe.bin";
    {
        std::FILE* f = std::fopen(kopie.c_str(), "wb");
        std::fwrite(datei->data(), 1, datei->size(), f);
        std::fclose(f);
    }
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        app::Sha1 sum;
        sum.update(*datei);
        const bool gleich = sum.hex() == summe;
        eigen_ms.push_back(ms_seit(start));
        start = Clock::now();
        gchar* glib = g_compute_checksum_for_data(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(datei->data()), datei->size());
        glib_ms.push_back(ms_seit(start));
        if (!gleich || summe != glib) std::printf("  Summen weichen ab!\n");
        g_free(glib);
        start = Clock::now();
        auto aus_datei = app::sha1_of_file(kopie);
        datei_ms.push_back(ms_seit(start));
        if (!aus_datei || *aus_datei != summe) std::printf("  Summe der Datei weicht ab!\n");
    }
    const double faktor = kGiB / static_cast<double>(kGroesse);
    std::printf("Pruefsumme SHA-1 je GiB (Median aus 5)\n");
    std::printf("  %-34s %8.0f ms/GiB\n", "eigene, im Speicher", median(eigen_ms) * faktor);
    std::printf("  %-34s %8.0f ms/GiB\n", "GLib, im Speicher", median(glib_ms) * faktor);
    std::printf("  %-34s %8.0f ms/GiB\n", "eigene, Datei (Seitencache)", median(datei_ms) * faktor);

    server.stop();
    fs::remove_all(ordner);
    return ok ? 0 : 1;
}
