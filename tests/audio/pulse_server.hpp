// A private PulseAudio server whose microphones are pipe sources, and paced feeders that
// play PCM into them, and German speech to play. Shared by the recording and desktop tests
// and the benchmarks.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace audio_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class TempDir {
public:
    explicit TempDir(const char* prefix = "wortfang-audio") {
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& child) const { return path_ / child; }

private:
    fs::path path_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The current environment with some variables replaced.
inline std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const auto& [key, value] : overrides) replaced = replaced || text.rfind(key + "=", 0) == 0;
        if (!replaced) env.push_back(std::move(text));
    }
    for (const auto& [key, value] : overrides) env.push_back(key + "=" + value);
    return env;
}

inline std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        auto candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return name;
}

// File descriptors for a child's 0, 1 and 2; -1 means /dev/null.
struct ChildIo {
    int in = -1, out = -1, err = -1;
};

// A child process. It gets SIGKILL when the thread that started it ends, so a test that is
// killed on a timeout leaves no server or driver behind.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, ChildIo io = {}) {
        const std::string program = find_program(argv.at(0));
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const int fds[3] = {io.in < 0 ? null_fd : io.in, io.out < 0 ? null_fd : io.out, io.err < 0 ? null_fd : io.err};
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here to exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            for (int target = 0; target < 3; ++target) {
                if (fds[target] == target)
                    ::fcntl(target, F_SETFD, 0);
                else
                    ::dup2(fds[target], target);
            }
            ::execve(program.c_str(), args.data(), envp.data());
            ::_exit(127);
        }
        if (null_fd >= 0) ::close(null_fd);
        if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
    Child& operator=(Child&& other) noexcept {
        if (this != &other) {
            stop();
            pid_ = std::exchange(other.pid_, -1);
            status_ = other.status_;
        }
        return *this;
    }
    ~Child() { stop(); }

    pid_t pid() const { return pid_; }

    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = decode(status);
            return false;
        }
        return true;
    }

    // Waits for the child to end on its own; kills it once `limit` has passed. The exit code,
    // or 128 + signal.
    int wait(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (running()) {
            if (Clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
                pid_ = -1;
                status_ = decode(status);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        return status_;
    }

    // Asks the child to end, kills it if it does not within `grace`; always reaps it.
    int stop(std::chrono::milliseconds grace = 3000ms) {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        return wait(grace);
    }

private:
    static int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a tool to its end with no input; its output goes to /dev/null.
inline int run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env = environment_with({}),
                    std::chrono::milliseconds limit = 60s) {
    Child child(argv, env);
    return child.wait(limit);
}

// One virtual microphone: a pipe source with its own sample format.
struct VirtualMic {
    std::string source;       // PulseAudio name
    std::string description;  // what the program shows as the device name
    std::string format;       // "s16le" or "float32le"
    std::uint32_t rate;
    std::uint16_t channels;

    std::size_t frame_bytes() const { return (format == "s16le" ? 2u : 4u) * channels; }
};

// The two microphones the tests work with: the first is the default source.
inline std::vector<VirtualMic> standard_mics() {
    return {{"testmikro", "Testmikrofon", "s16le", 16000, 1}, {"studiomikro", "Studiomikrofon", "float32le", 48000, 2}};
}

class PulseServer {
public:
    explicit PulseServer(std::vector<VirtualMic> mics) : mics_(std::move(mics)) {
        std::ofstream config(dir_ / "server.pa");
        config << "load-module module-null-sink sink_name=lautsprecher\n";
        for (const auto& mic : mics_) {
            config << "load-module module-pipe-source source_name=" << mic.source << " file=" << fifo(mic.source).string()
                   << " format=" << mic.format << " rate=" << mic.rate << " channels=" << mic.channels
                   << " source_properties=device.description=\"" << mic.description << "\"\n";
        }
        if (!mics_.empty()) config << "set-default-source " << mics_.front().source << "\n";
        // Last, so a client that gets in finds every device in place.
        config << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << (dir_ / "native").string()
               << "\n";
        config.close();

        const int log_fd = ::open((dir_ / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ChildIo io;
        io.out = io.err = log_fd;
        auto env = environment_with({{"HOME", dir_.path().string()},
                                     {"XDG_RUNTIME_DIR", dir_.path().string()},
                                     {"XDG_CONFIG_HOME", (dir_ / "config").string()}});
        process_ = Child({"pulseaudio", "-n", "-F", (dir_ / "server.pa").string(), "--daemonize=no",
                          "--exit-idle-time=-1", "--log-target=stderr", "--disallow-exit"},
                         env, io);
        if (log_fd >= 0) ::close(log_fd);
        ready_ = wait_until_ready(15s);
    }
    ~PulseServer() { process_.stop(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool ready() const { return ready_; }
    // Sends the server a signal: SIGSTOP leaves requests unanswered, SIGKILL drops every client.
    void signal(int number) { ::kill(process_.pid(), number); }
    std::string log() const { return read_file(dir_ / "server.log"); }
    std::string address() const { return "unix:" + (dir_ / "native").string(); }
    fs::path fifo(const std::string& source) const { return dir_ / (source + ".fifo"); }
    const std::vector<VirtualMic>& mics() const { return mics_; }

    // Environment of a client of this server; `home` keeps its files out of the real home.
    std::vector<std::string> client_env(const fs::path& home) const {
        return environment_with({{"PULSE_SERVER", address()}, {"HOME", home.string()}});
    }

    int pactl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_tool(argv, client_env(dir_.path()), 20s);
    }

private:
    bool wait_until_ready(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        const auto socket_path = (dir_ / "native").string();
        while (Clock::now() < deadline) {
            if (!process_.running()) return false;
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
            const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (accepted) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    TempDir dir_{"wortfang-pulse"};
    std::vector<VirtualMic> mics_;
    Child process_;
    bool ready_ = false;
};

// Plays PCM into a pipe source in 10 ms chunks on a steady clock: a pipe source delivers
// exactly what is written, as fast as it is written. Queued content plays once; between
// and after, the fill pattern repeats (silence unless set).
//
// The server reads the pipe only while something records. Like a real microphone, sound
// that nobody takes is lost: once more than `keep` waits unread, it is thrown away, so a
// recording starts with at most that much older sound instead of a full pipe.
class Feeder {
public:
    Feeder(fs::path fifo, std::size_t frame_bytes, std::uint32_t rate, std::chrono::milliseconds keep = 100ms)
        : frame_bytes_(frame_bytes),
          chunk_bytes_(frame_bytes * (rate / 100)),
          keep_bytes_(frame_bytes * rate * static_cast<std::size_t>(keep.count()) / 1000),
          fill_(frame_bytes, 0) {
        fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        drain_fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 && drain_fd_ >= 0) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    Feeder(const PulseServer& server, const VirtualMic& mic, std::chrono::milliseconds keep = 100ms)
        : Feeder(server.fifo(mic.source), mic.frame_bytes(), mic.rate, keep) {}
    ~Feeder() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
        if (fd_ >= 0) ::close(fd_);
        if (drain_fd_ >= 0) ::close(drain_fd_);
    }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    bool ok() const { return fd_ >= 0 && drain_fd_ >= 0 && !failed_.load(); }
    std::size_t frame_bytes() const { return frame_bytes_; }

    void play(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(mutex_);
        queue_.insert(queue_.end(), bytes.begin(), bytes.end());
        drained_at_.reset();
    }

    void fill_with(std::vector<std::uint8_t> pattern) {
        std::lock_guard lock(mutex_);
        fill_ = std::move(pattern);
        fill_pos_ = 0;
    }

    // Frames that went into the pipe and were not thrown away: what the server could read.
    std::uint64_t frames_fed() const { return bytes_written_.load() / frame_bytes_ - dropped_frames_.load(); }

    // When the last queued byte went into the pipe; empty while content is still queued.
    std::optional<Clock::time_point> drained_at() const {
        std::lock_guard lock(mutex_);
        return drained_at_;
    }

    bool wait_drained(std::chrono::milliseconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (!drained_at()) {
            if (Clock::now() >= deadline || !ok()) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    void run(std::stop_token stop) {
        std::vector<std::uint8_t> chunk(chunk_bytes_);
        auto next = Clock::now();
        while (!stop.stop_requested()) {
            bool drained = false;
            {
                std::lock_guard lock(mutex_);
                const std::size_t from_queue = std::min(chunk.size(), queue_.size() - queue_pos_);
                std::memcpy(chunk.data(), queue_.data() + queue_pos_, from_queue);
                queue_pos_ += from_queue;
                if (from_queue > 0 && queue_pos_ == queue_.size()) {
                    queue_.clear();
                    queue_pos_ = 0;
                    drained = true;
                }
                for (std::size_t i = from_queue; i < chunk.size(); ++i) {
                    chunk[i] = fill_[fill_pos_];
                    fill_pos_ = (fill_pos_ + 1) % fill_.size();
                }
            }
            // Only on schedule: while catching up, the server has had no time to read yet.
            if (Clock::now() < next + 5ms) drop_unread();
            if (!write_all(chunk, stop)) {
                failed_ = true;
                return;
            }
            bytes_written_ += chunk.size();
            if (drained) {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) drained_at_ = Clock::now();
            }
            next += 10ms;
            // After a long stall the missed time is given up rather than sent in one burst.
            if (Clock::now() - next > 200ms) next = Clock::now();
            std::this_thread::sleep_until(next);
        }
    }

    void drop_unread() {
        int unread = 0;
        if (::ioctl(fd_, FIONREAD, &unread) != 0 || static_cast<std::size_t>(unread) <= keep_bytes_) return;
        // Whole frames from the oldest end, so the rest stays aligned.
        std::size_t left = static_cast<std::size_t>(unread) / frame_bytes_ * frame_bytes_;
        std::vector<std::uint8_t> sink(std::min<std::size_t>(left, 65536));
        while (left > 0) {
            ssize_t n = ::read(drain_fd_, sink.data(), std::min(left, sink.size()));
            if (n <= 0) break;
            left -= static_cast<std::size_t>(n);
        }
        dropped_frames_ += (static_cast<std::size_t>(unread) / frame_bytes_ * frame_bytes_ - left) / frame_bytes_;
    }

    bool write_all(const std::vector<std::uint8_t>& chunk, const std::stop_token& stop) {
        std::size_t done = 0;
        while (done < chunk.size()) {
            ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (stop.stop_requested()) return false;
            pollfd wait{fd_, POLLOUT, 0};
            ::poll(&wait, 1, 50);
        }
        return true;
    }

    const std::size_t frame_bytes_;
    const std::size_t chunk_bytes_;
    const std::size_t keep_bytes_;
    int fd_ = -1;
    int drain_fd_ = -1;  // our own read end, only for sound nobody took
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> queue_;
    std::size_t queue_pos_ = 0;
    std::vector<std::uint8_t> fill_;
    std::size_t fill_pos_ = 0;
    std::optional<Clock::time_point> drained_at_ = Clock::time_point{};
    std::atomic<std::uint64_t> bytes_written_{0};
    std::atomic<std::uint64_t> dropped_frames_{0};
    std::atomic<bool> failed_{false};
    std::jthread thread_;  // last: stopped before the rest goes
};

// German speech as s16 16 kHz mono, starting at its first non-zero sample and ending at its
// last loud one, so both ends can be found again in a recording. Made once per process.
inline const std::vector<std::int16_t>& german_speech() {
    static const std::vector<std::int16_t> speech = [] {
        TempDir dir("wortfang-speech");
        const auto wav = (dir / "satz.wav").string();
        const auto raw = (dir / "satz.raw").string();
        std::vector<std::int16_t> samples;
        if (run_tool({"espeak-ng", "-v", "de", "-w", wav, "Guten Morgen, bitte schreibe diesen Satz mit."}) != 0 ||
            run_tool({"sox", "-D", wav, "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16", "-c", "1", raw}) != 0)
            return samples;
        const std::string bytes = read_file(raw);
        samples.resize(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; });
        auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t v) { return std::abs(v) >= 656; });
        if (first == samples.end() || last == samples.rend()) return std::vector<std::int16_t>{};
        return std::vector<std::int16_t>(first, last.base());
    }();
    return speech;
}

template <class T>
std::vector<std::uint8_t> as_bytes(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

}  // namespace audio_test
