#include "app/log.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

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
    line += message;
    line += '\n';
    return line;
}

std::string rotation_stamp(const std::tm& t) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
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

bool RotatingFile::open() {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    file_ = std::fopen(path_.c_str(), "ab");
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
        file_ = std::fopen(path_.c_str(), "ab");
        return;
    }
    file_ = std::fopen(path_.c_str(), "wb");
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
