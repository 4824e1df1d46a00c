/*
 * Reads, checks, writes and copies whole files, handing failures back as text in the return value.
 * Reading and writing go straight to POSIX calls, so short transfers and interrupted calls are
 * handled here. Replacing a file builds on the plain write: the new text is flushed to a temporary
 * file, and only then does a rename put it in place. The functions share no state.
 */
#include "dateien.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "app/dispatcher.hpp"

namespace dateien {

namespace fs = std::filesystem;

namespace {

// Takes the sequence length from the lead byte, then wants 10xxxxxx in each following byte. C3 A4
// passes as one two-byte step; a lone C3 at the end fails, since index 0 + 1 reaches the size 1.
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

}  // namespace

app::Result<std::string> text_lesen(const fs::path& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return app::fail(std::strerror(errno));
    std::string inhalt;
    char puffer[65536];
    for (;;) {
        const auto n = ::read(fd, puffer, sizeof puffer);
        // A signal cut the call short before it read anything, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string fehler = std::strerror(errno);  // a folder ends here too
            ::close(fd);
            return app::fail(fehler);
        }
        if (n == 0) break;
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!valid_utf8(inhalt)) return app::fail("kein gueltiges UTF-8");
    return inhalt;
}

std::optional<std::string> json_fehler(const std::string& text) {
    // The parsed value is thrown away; only whether parsing throws matters.
    try {
        [[maybe_unused]] const auto wert = app::json::parse(text);
    } catch (const app::json::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

std::optional<std::string> schreiben(const fs::path& pfad, std::string_view inhalt) {
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    std::size_t geschrieben = 0;
    // write may take fewer bytes than offered, so each round goes on behind what was accepted.
    // Empty text skips the loop and leaves an empty file.
    while (geschrieben < inhalt.size()) {
        const auto n = ::write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string fehler = std::strerror(errno);
            ::close(fd);
            return fehler;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    // On disk before a rename makes it the real file, so a crash cannot leave an empty one.
    const bool auf_platte = ::fsync(fd) == 0;
    // Saved at once because close may overwrite errno. It is used only when fsync failed, and that
    // error then wins over one from close.
    const int fsync_fehler = errno;
    if (::close(fd) != 0 && auf_platte) return std::strerror(errno);
    if (!auf_platte) return std::strerror(fsync_fehler);
    return std::nullopt;
}

// Both paths must lie on the same file system, as rename cannot move a file across two.
std::optional<ErsetzenFehler> ersetzen(const fs::path& ziel, const fs::path& temporaer, std::string_view inhalt) {
    if (auto fehler = schreiben(temporaer, inhalt)) return ErsetzenFehler{ErsetzenFehler::Schritt::schreiben, *fehler};
    if (std::rename(temporaer.c_str(), ziel.c_str()) != 0) {
        // Taken before the removal, which may change errno.
        std::string fehler = std::strerror(errno);
        std::error_code ignoriert;
        fs::remove(temporaer, ignoriert);
        return ErsetzenFehler{ErsetzenFehler::Schritt::umbenennen, fehler};
    }
    return std::nullopt;
}

std::optional<std::string> kopieren(const fs::path& quelle, const fs::path& ziel) {
    std::error_code ec;
    fs::copy_file(quelle, ziel, fs::copy_options::overwrite_existing, ec);
    if (ec) return ec.message();
    // The time is set after the content, since writing would change it again. If this step fails,
    // an error is returned although the copied content is in place.
    const auto zeit = fs::last_write_time(quelle, ec);
    if (!ec) fs::last_write_time(ziel, zeit, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace dateien
