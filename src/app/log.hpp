#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace app::log {

// Numbering matches what the views send through the bridge.
enum class Level : int { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

std::optional<Level> level_from_number(std::int64_t number);
std::string_view level_name(Level level);

// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n", local time. A record is always one line:
// line breaks and other control characters (tab aside) in the message are written as "\n",
// "\r" and "\xNN", so text from a page or a service cannot forge records of its own.
std::string format_record(Level level, std::string_view target, std::string_view message,
                          const std::tm& local_time);

// Local time "YYYY-MM-DD_HH-MM-SS" used for the name of a set-aside log file.
std::string rotation_stamp(const std::tm& local_time);

std::tm local_now();

// How many set-aside files are kept beside the log; older ones are deleted.
inline constexpr std::size_t kKeptSetAside = 10;

// A log file that is set aside once the next record would push it past the limit, as
// "<stem>_<stamp>.log", or "<stem>_<stamp>_2.log" and so on when that name is taken: no
// set-aside file is ever replaced, but only the newest `kKeptSetAside` are kept (looked at when
// the file is opened and after each rotation). The log and the files it creates are readable
// by their owner only. Not thread-safe on its own; the logger serialises access.
class RotatingFile {
public:
    using Clock = std::function<std::tm()>;

    RotatingFile(std::filesystem::path path, std::uint64_t limit_bytes, Clock clock = local_now);
    ~RotatingFile();
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // Returns false when the record could not be written (the caller keeps going).
    bool write(std::string_view record);
    std::uint64_t size() const { return size_; }

private:
    bool open();
    void rotate();
    void prune() const;

    std::filesystem::path path_;
    std::uint64_t limit_;
    Clock clock_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

inline constexpr std::uint64_t kFileLimitBytes = 5'000'000;
inline constexpr Level kLowestLevel = Level::Info;

// Opens the log file "<package>.log" in the given folder. Without a call to init
// records go to standard output only.
void init(const std::filesystem::path& folder, std::string_view package_name);
void shutdown();

void write(Level level, std::string_view target, std::string_view message);

inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }

// Bytes of an outside text (a service's answer) that a record carries at most.
inline constexpr std::size_t kExcerptBytes = 300;

// The text as a record carries it: whole up to the limit, else its beginning (whole UTF-8
// characters) and "... (<n> Bytes)".
std::string excerpt(std::string_view text, std::size_t limit = kExcerptBytes);

// Progress lines that are seen on a console only and never reach the log file.
void console(std::string_view line);

// Console lines about failures, on the error stream.
void console_error(std::string_view line);

// Where records and console lines are echoed; standard output unless a driver needs it for data.
void set_console_stream(std::FILE* stream);

}  // namespace app::log
