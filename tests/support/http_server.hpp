// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: it records every request as
// it arrived (request line, headers as sent, body with Content-Length or chunked) and answers
// from a script: a reply, a hang until the client leaves or the server stops, a connection
// closed without a word, a body streamed without a length, or a file served with byte ranges
// (and, on request, ignored ranges, a lie about its length, or a connection that ends or stalls
// part-way). One request per connection, each connection on its own thread.
//
//   test_http::Server server;                        // port chosen by the system
//   server.script(test_http::Reply::json(200, R"({"text":"Hallo"})"));
//   ... request to server.url() + "/v1/audio/transcriptions" ...
//   server.requests().at(0).body                     // the bytes as they arrived
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace test_http {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

inline std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (same_letters(it->first, name)) return it->second;
    return std::nullopt;
}

struct Reply {
    enum class Kind { Answer, Hang, Close, Stream, File };
    Kind kind = Kind::Answer;
    int status = 200;
    Headers headers;
    std::string body;
    std::size_t stream_bytes = 0;
    // Kind::File: the file's bytes (shared, not copied per connection) and how to serve them.
    std::shared_ptr<const std::string> file = nullptr;
    bool ignore_range = false;      // answer 200 with the whole file even to a range request
    std::size_t extra_length = 0;   // a 206 names a whole length this much larger than the file
    std::size_t stop_at = std::string::npos;  // file offset where sending stops
    bool hold = false;              // after stop_at: keep the connection open instead of closing it

    // The file, with "Range: bytes=N-" answered by 206 (or 416 past its end).
    static Reply file_of(std::shared_ptr<const std::string> bytes) {
        Reply reply{Kind::File, 200, {}, {}};
        reply.file = std::move(bytes);
        return reply;
    }

    static Reply with(int status, std::string content_type, std::string body) {
        return {Kind::Answer, status, {{"Content-Type", std::move(content_type)}}, std::move(body)};
    }
    static Reply json(int status, std::string body) { return with(status, "application/json", std::move(body)); }
    // Keeps the connection open without answering until the client gives up or the server stops.
    static Reply hang() { return {Kind::Hang, 0, {}, {}}; }
    // Reads the request, then closes the connection without an answer.
    static Reply close() { return {Kind::Close, 0, {}, {}}; }
    // Status 200 and then `bytes` spaces without a length, until the client leaves.
    static Reply stream(std::size_t bytes) { return {Kind::Stream, 200, {{"Content-Type", "application/json"}}, {}, bytes}; }
};

struct Request {
    std::string request_line;  // "POST /path HTTP/1.1"
    std::string method;
    std::string target;
    std::string head;  // request line and header lines as sent, up to the empty line
    Headers headers;   // values without the blanks around them
    bool chunked = false;
    std::string body;  // as sent; a chunked body joined

    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

class Server {
public:
    explicit Server(Reply fallback = Reply::json(200, "{}")) : fallback_(std::move(fallback)) {
        if (::pipe(wake_) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::system_error(errno, std::generic_category(), "listen");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~Server() {
        stop();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The reply for the next connection; replies queue up in order, the fallback follows.
    void script(Reply reply) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(reply));
    }
    void set_fallback(Reply reply) {
        std::lock_guard lock(mutex_);
        fallback_ = std::move(reply);
    }

    // Body bytes the streamed replies handed to the network so far.
    std::size_t streamed() const {
        std::lock_guard lock(mutex_);
        return streamed_;
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    // True once `count` requests have arrived in full.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    }

    // Ends hanging connections and the listener and waits for every thread. Idempotent.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            stopped_ = true;
        }
        // Never read: every poll on the pipe sees it from now on.
        [[maybe_unused]] auto written = ::write(wake_[1], "x", 1);
        acceptor_.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& connection : connections) connection.join();
        ::close(listener_);
    }

private:
    // Waits until `fd` is readable; false when the server stops first.
    bool readable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[1].revents & POLLIN)) return false;
            if (fds[0].revents) return true;
        }
    }

    void accept_loop() {
        while (readable(listener_)) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            Reply reply = fallback_;
            if (!script_.empty()) {
                reply = std::move(script_.front());
                script_.pop_front();
            }
            connections_.emplace_back([this, fd, reply = std::move(reply)] {
                serve(fd, reply);
                ::close(fd);
            });
        }
    }

    // Appends what arrives next; false at the end of the stream or when the server stops.
    bool receive(int fd, std::string& into) {
        if (!readable(fd)) return false;
        char buffer[256 * 1024];
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // Bytes of the stream from `at` on, reading more as needed; false when the stream ends first.
    bool take(int fd, std::string& data, std::size_t& at, std::size_t count, std::string& into) {
        while (data.size() - at < count)
            if (!receive(fd, data)) return false;
        into.append(data, at, count);
        at += count;
        return true;
    }

    bool line(int fd, std::string& data, std::size_t& at, std::string& into) {
        std::size_t end;
        while ((end = data.find("\r\n", at)) == std::string::npos)
            if (!receive(fd, data)) return false;
        into = data.substr(at, end - at);
        at = end + 2;
        return true;
    }

    // False once the other side is gone.
    static bool send_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void stream(int fd, std::size_t bytes) {
        if (!send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")) return;
        const std::string block(64 * 1024, ' ');
        for (std::size_t left = bytes; left > 0;) {
            const auto n = std::min(left, block.size());
            if (!send_all(fd, std::string_view(block).substr(0, n))) return;
            left -= n;
            std::lock_guard lock(mutex_);
            streamed_ += n;
        }
        ::shutdown(fd, SHUT_WR);
    }

    void serve_file(int fd, const Reply& reply, const Request& request) {
        const std::string& bytes = *reply.file;
        std::size_t from = 0;
        if (auto range = request.header("Range"); range && !reply.ignore_range && range->rfind("bytes=", 0) == 0)
            from = std::stoul(range->substr(6));
        std::string head;
        if (from >= bytes.size() && from > 0) {
            send_all(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(bytes.size()) +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        const std::size_t length = bytes.size() - from;
        if (from > 0) {
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                   std::to_string(from + length - 1) + "/" + std::to_string(bytes.size() + reply.extra_length) + "\r\n";
        } else {
            head = "HTTP/1.1 200 OK\r\n";
        }
        head += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) +
                "\r\nConnection: close\r\n\r\n";
        if (!send_all(fd, head)) return;
        const std::size_t end = std::min(bytes.size(), reply.stop_at);
        for (std::size_t at = from; at < end;) {
            const std::size_t n = std::min<std::size_t>(end - at, 256 * 1024);
            if (!send_all(fd, std::string_view(bytes).substr(at, n))) return;
            at += n;
        }
        if (end < bytes.size() && reply.hold) {
            std::string ignored;
            while (receive(fd, ignored)) ignored.clear();
            return;
        }
        ::shutdown(fd, SHUT_WR);
    }

    static const char* reason(int status) {
        switch (status) {
            case 100: return "Continue";
            case 200: return "OK";
            case 302: return "Found";
            case 404: return "Not Found";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 413: return "Payload Too Large";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            default: return "Status";
        }
    }

    bool read_request(int fd, Request& request) {
        std::string data;
        std::size_t head_end;
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos)
            if (!receive(fd, data)) return false;
        request.head = data.substr(0, head_end + 2);
        std::size_t at = head_end + 4;
        std::size_t line_end = request.head.find("\r\n");
        request.request_line = request.head.substr(0, line_end);
        const auto first_space = request.request_line.find(' ');
        const auto second_space = request.request_line.find(' ', first_space + 1);
        request.method = request.request_line.substr(0, first_space);
        request.target = request.request_line.substr(first_space + 1, second_space - first_space - 1);
        for (std::size_t start = line_end + 2; start < request.head.size(); start = line_end + 2) {
            line_end = request.head.find("\r\n", start);
            const std::string_view header(request.head.data() + start, line_end - start);
            const auto colon = header.find(':');
            if (colon == std::string_view::npos) continue;
            auto value = header.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
        }
        if (auto expect = request.header("Expect"); expect && same_letters(*expect, "100-continue"))
            send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        if (auto encoding = request.header("Transfer-Encoding"); encoding && same_letters(*encoding, "chunked")) {
            request.chunked = true;
            for (;;) {
                std::string size_line;
                if (!line(fd, data, at, size_line)) return false;
                const std::size_t size = std::stoul(size_line.substr(0, size_line.find(';')), nullptr, 16);
                if (size == 0) break;
                std::string crlf;
                if (!take(fd, data, at, size, request.body) || !line(fd, data, at, crlf)) return false;
            }
            for (std::string trailer = "-"; !trailer.empty();)
                if (!line(fd, data, at, trailer)) return false;
        } else if (auto length = request.header("Content-Length")) {
            if (!take(fd, data, at, std::stoul(*length), request.body)) return false;
        }
        return true;
    }

    void serve(int fd, const Reply& reply) {
        Request request;
        if (!read_request(fd, request)) return;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        arrived_.notify_all();
        switch (reply.kind) {
            case Reply::Kind::Close: return;
            case Reply::Kind::Hang: {
                // Until the client hangs up (it reads as the end of the stream) or the server stops.
                std::string ignored;
                while (receive(fd, ignored)) ignored.clear();
                return;
            }
            case Reply::Kind::Stream: stream(fd, reply.stream_bytes); return;
            case Reply::Kind::File: serve_file(fd, reply, request); return;
            case Reply::Kind::Answer: break;
        }
        std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) answer += name + ": " + value + "\r\n";
        answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        answer += reply.body;
        send_all(fd, answer);
        ::shutdown(fd, SHUT_WR);
    }

    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Reply> script_;
    Reply fallback_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::size_t streamed_ = 0;
    bool stopped_ = false;
};

}  // namespace test_http
