#include "daten/dateien.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "app/dispatcher.hpp"
#include "app/json_parse.hpp"

namespace dateien {

namespace fs = std::filesystem;

namespace {

bool valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) >> 6) != 0x2) return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Appends what is left of an open file; the system's error text on failure.
std::optional<std::string> alles_lesen(int fd, std::string& inhalt) {
    char puffer[65536];
    for (;;) {
        const auto n = ::read(fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);  // a folder ends here too
        if (n == 0) return std::nullopt;
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
}

// Writes the whole text, dates the file when asked, makes it durable and closes it.
std::optional<std::string> fuellen(int fd, std::string_view inhalt, const timespec* geaendert) {
    std::optional<std::string> fehler;
    std::size_t geschrieben = 0;
    while (!fehler && geschrieben < inhalt.size()) {
        const auto n = ::write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fehler = std::strerror(errno);
        } else {
            geschrieben += static_cast<std::size_t>(n);
        }
    }
    if (!fehler && geaendert) {
        const timespec zeiten[2] = {{0, UTIME_OMIT}, *geaendert};
        if (::futimens(fd, zeiten) != 0) fehler = std::strerror(errno);
    }
    // On disk before a rename makes it the real file, so a crash cannot leave an empty one.
    if (!fehler && ::fsync(fd) != 0) fehler = std::strerror(errno);
    if (::close(fd) != 0 && !fehler) fehler = std::strerror(errno);
    return fehler;
}

// Fills the open temporary file and renames it over the target; the temporary file does not
// outlive a failure.
std::optional<ErsetzenFehler> einsetzen(int fd, const fs::path& temporaer, const fs::path& ziel, std::string_view inhalt,
                                        const timespec* geaendert) {
    std::optional<ErsetzenFehler> fehler;
    if (auto geschrieben = fuellen(fd, inhalt, geaendert)) {
        fehler = ErsetzenFehler{ErsetzenFehler::Schritt::schreiben, *geschrieben, temporaer};
    } else if (std::rename(temporaer.c_str(), ziel.c_str()) != 0) {
        fehler = ErsetzenFehler{ErsetzenFehler::Schritt::umbenennen, std::strerror(errno), temporaer};
    }
    if (fehler) {
        std::error_code ignoriert;
        fs::remove(temporaer, ignoriert);
    }
    return fehler;
}

// Creates a temporary file beside the target under a name no other entry has. O_EXCL never
// opens what is there already, a link to another file included; O_NOFOLLOW says so twice.
int frisch_anlegen(const fs::path& ziel, fs::path& temporaer) {
    static std::atomic<unsigned> zaehler{0};
    for (;;) {
        temporaer = ziel;
        temporaer += "." + std::to_string(::getpid()) + "-" + std::to_string(zaehler++) + ".tmp";
        const int fd = ::open(temporaer.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

}  // namespace


app::Result<std::string> lesen(const fs::path& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return app::fail(std::strerror(errno));
    std::string inhalt;
    // Recordings run to tens of megabytes: one allocation instead of growing step by step.
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) inhalt.reserve(static_cast<std::size_t>(info.st_size));
    auto fehler = alles_lesen(fd, inhalt);
    ::close(fd);
    if (fehler) return app::fail(*fehler);
    return inhalt;
}

app::Result<std::string> text_lesen(const fs::path& pfad) {
    auto inhalt = lesen(pfad);
    if (!inhalt) return inhalt;
    if (!valid_utf8(*inhalt)) return app::fail("kein gueltiges UTF-8");
    return inhalt;
}

std::optional<std::string> json_fehler(const std::string& text) {
    auto wert = app::parse_json(text);
    if (!wert) return wert.error();
    return std::nullopt;
}

std::optional<ErsetzenFehler> ersetzen(const fs::path& ziel, std::string_view inhalt) {
    fs::path temporaer;
    const int fd = frisch_anlegen(ziel, temporaer);
    if (fd < 0) return ErsetzenFehler{ErsetzenFehler::Schritt::schreiben, std::strerror(errno), temporaer};
    return einsetzen(fd, temporaer, ziel, inhalt, nullptr);
}

std::optional<std::string> kopieren(const fs::path& quelle, const fs::path& ziel) {
    const int quell_fd = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC);
    if (quell_fd < 0) return std::strerror(errno);
    struct stat angaben {};
    std::string inhalt;
    std::optional<std::string> fehler;
    if (::fstat(quell_fd, &angaben) != 0) {
        fehler = std::strerror(errno);
    } else {
        fehler = alles_lesen(quell_fd, inhalt);
    }
    ::close(quell_fd);
    if (fehler) return fehler;
    fs::path temporaer;
    const int fd = frisch_anlegen(ziel, temporaer);
    if (fd < 0) return std::strerror(errno);
    if (auto ersetzt = einsetzen(fd, temporaer, ziel, inhalt, &angaben.st_mtim)) return ersetzt->fehler;
    return std::nullopt;
}

}  // namespace dateien
