#include "app/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "app/text.hpp"

namespace app::log {

std::optional<Level> level_from_number(std::int64_t number) {
    if (number < 1 || number > 5) return std::nullopt;
    return static_cast<Level>(number);
}

std::string_view level_name(Level level) {
    switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
    }
    return "INFO";
}

namespace {

void append_escaped(std::string& line, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (app::text::control(c)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            line += code;
        } else {
            line += c;
        }
    }
}

}  // namespace

std::string format_record(Level level, std::string_view target, std::string_view message,
                          const std::tm& t) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d][", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string line;
    line.reserve(message.size() + target.size() + 40);
    line += stamp;
    line += level_name(level);
    line += "][";
    line += target;
    line += "] ";
    append_escaped(line, message);
    line += '\n';
    return line;
}

std::string rotation_stamp(const std::tm& t) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string excerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    // Back to the start of the character the limit falls into.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " Bytes)";
}

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm result{};
    localtime_r(&now, &result);
    return result;
}

RotatingFile::RotatingFile(std::filesystem::path path, std::uint64_t limit_bytes, Clock clock)
    : path_(std::move(path)), limit_(limit_bytes), clock_(std::move(clock)) {
    open();
}

RotatingFile::~RotatingFile() {
    if (file_) std::fclose(file_);
}

namespace {

// Records tell what the user dictated, which services answered and where files lie: only the
// user may read them, also a log that an older version created for everyone.
std::FILE* open_private(const std::filesystem::path& path, bool append) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) return nullptr;
    // Fails only for a file of another user, which the log then cannot make private anyway.
    [[maybe_unused]] const int changed = ::fchmod(fd, 0600);
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) ::close(fd);
    return file;
}

// "_<N>" of a set-aside name: N, or 1 without it; none when the rest is no such suffix.
std::optional<unsigned long> number_of(std::string_view suffix) {
    if (suffix.empty()) return 1;
    if (suffix.size() < 2 || suffix.size() > 10 || suffix[0] != '_') return std::nullopt;
    unsigned long number = 0;
    for (const char c : suffix.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    return number;
}

bool stamp_like(std::string_view text) {
    constexpr std::string_view kForm = "dddd-dd-dd_dd-dd-dd";
    if (text.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return false;
    }
    return true;
}

}  // namespace

void RotatingFile::prune() const {
    const auto stem = path_.stem().string() + "_";
    const auto extension = path_.extension().string();
    struct Candidate {
        std::string stamp;
        unsigned long number;
        std::filesystem::path path;
    };
    std::vector<Candidate> found;
    std::error_code ec;
    // Stepped with an error code: the logger never throws.
    for (std::filesystem::directory_iterator it(path_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        const auto name = entry.path().filename().string();
        if (!name.starts_with(stem) || !name.ends_with(extension) || name.size() < stem.size() + extension.size())
            continue;
        const std::string_view middle =
            std::string_view(name).substr(stem.size(), name.size() - stem.size() - extension.size());
        const auto stamp = middle.substr(0, 19);
        const auto number = number_of(middle.substr(stamp.size()));
        std::error_code kind_error;
        if (!stamp_like(stamp) || !number || !entry.is_regular_file(kind_error)) continue;
        found.push_back({std::string(stamp), *number, entry.path()});
    }
    if (found.size() <= kKeptSetAside) return;
    // Newest first: by the stamp, and within one second by the number the name took.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    for (auto old = found.begin() + static_cast<std::ptrdiff_t>(kKeptSetAside); old != found.end(); ++old)
        std::filesystem::remove(old->path, ec);  // one that will not go is tried again next time
}

bool RotatingFile::open() {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    prune();
    file_ = open_private(path_, true);
    if (!file_) return false;
    // The size is read once here and then counted, so the file is not stat'ed per record.
    auto existing = std::filesystem::file_size(path_, ec);
    size_ = ec ? 0 : existing;
    return true;
}

namespace {

enum class SetAside { done, name_taken, failed };

// Renames without ever replacing a file that is already there.
SetAside set_aside(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return SetAside::done;
    if (errno == EEXIST) return SetAside::name_taken;
    if (errno != EINVAL && errno != ENOSYS) return SetAside::failed;
    // A file system that cannot refuse by itself: look first (only this process writes here).
    std::error_code ec;
    const bool taken = std::filesystem::exists(to, ec);
    if (ec) return SetAside::failed;
    if (taken) return SetAside::name_taken;
    std::filesystem::rename(from, to, ec);
    return ec ? SetAside::failed : SetAside::done;
}

}  // namespace

void RotatingFile::rotate() {
    std::fclose(file_);
    file_ = nullptr;
    const auto name = path_.stem().string() + "_" + rotation_stamp(clock_());
    const auto extension = path_.extension().string();
    // An older file of the same second keeps its name; this one takes the next free "_2", "_3", ...
    auto outcome = SetAside::name_taken;
    for (int number = 1; outcome == SetAside::name_taken; ++number) {
        const auto suffix = number == 1 ? std::string() : "_" + std::to_string(number);
        outcome = set_aside(path_, path_.parent_path() / (name + suffix + extension));
    }
    if (outcome == SetAside::failed) {
        // Could not set it aside: keep appending rather than emptying the old records.
        file_ = open_private(path_, true);
        return;
    }
    prune();
    file_ = open_private(path_, false);
    size_ = 0;
}

bool RotatingFile::write(std::string_view record) {
    if (!file_ && !open()) return false;
    if (size_ > 0 && size_ + record.size() > limit_) {
        rotate();
        if (!file_) return false;
    }
    auto written = std::fwrite(record.data(), 1, record.size(), file_);
    std::fflush(file_);
    size_ += written;
    return written == record.size();
}

namespace {

struct Logger {
    std::mutex mutex;
    std::unique_ptr<RotatingFile> file;
    std::FILE* console = stdout;
};

Logger& logger() {
    static Logger instance;
    return instance;
}

}  // namespace

void init(const std::filesystem::path& folder, std::string_view package_name) {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    l.file = std::make_unique<RotatingFile>(folder / (std::string(package_name) + ".log"),
                                            kFileLimitBytes);
}

void shutdown() {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    l.file.reset();
}

void write(Level level, std::string_view target, std::string_view message) {
    if (level < kLowestLevel) return;
    auto record = format_record(level, target, message, local_now());
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    std::fwrite(record.data(), 1, record.size(), l.console);
    std::fflush(l.console);
    if (l.file) l.file->write(record);
}

void console(std::string_view line) {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    std::fwrite(line.data(), 1, line.size(), l.console);
    std::fputc('\n', l.console);
    std::fflush(l.console);
}

void console_error(std::string_view line) {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void set_console_stream(std::FILE* stream) {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    l.console = stream;
}

}  // namespace app::log
