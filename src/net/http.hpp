#pragma once

// Outgoing HTTP requests of the core: one blocking POST per call, for every part of the core
// that talks to a remote service. Only http and https, no redirects, certificates checked
// against the system's store, a total deadline per request, a cap on the answer's size, and
// no header line with a control character in it. Besides, one streaming GET for large files
// (models), whose body goes to the caller piece by piece; see `fetch`.
//
//   auto client = http::Client::create();            // 180 s for the whole request
//   if (!client) ... client.error()                  // libcurl could not be set up
//   http::Request request{url};
//   request.headers = {"Authorization: Bearer " + key};
//   request.form = {{"file", bytes, "audio.wav", "audio/wav"}, {"model", "whisper-1"}};
//   auto response = client->post(request);           // blocks the calling thread
//   if (!response) ... response.error()              // no answer: refused, malformed URL, deadline,
//                                                    // answer too large, header refused
//   response->status, response->body, http::text(*response)
//
// Any thread but the main one; a client belongs to one thread at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/result.hpp"

namespace http {

inline constexpr std::chrono::milliseconds kDefaultDeadline = std::chrono::seconds(180);

// What the services answer is small JSON; a server sending more is broken or hostile, and
// every byte of it would be held in memory.
inline constexpr std::size_t kJsonBodyLimit = 4 * 1024 * 1024;

// One part of a multipart/form-data body. The bytes are not copied: they must outlive the
// request.
struct Part {
    std::string name;
    std::string_view data;
    std::optional<std::string> file_name;
    std::optional<std::string> content_type;
};

struct Request {
    std::string url;
    // "Name: value", sent as written; a control character (tab aside) anywhere in a line
    // refuses the request before anything is sent: CR LF would start a header of its own.
    std::vector<std::string> headers;
    // Sent as it is (not copied) when `form` is empty.
    std::string_view body;
    // Parts in this order; the Content-Type header with its boundary is set by the client.
    std::vector<Part> form;
    // Asked about once a second while the request is under way; true ends it.
    std::function<bool()> cancelled;
    // The transfer ends with an error once the answer's body would grow past this.
    std::size_t body_limit = kJsonBodyLimit;
};

struct Response {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final answer, in order
    std::string body;

    // Value of the last header of that name (any letter case).
    std::optional<std::string> header(std::string_view name) const;
};

// A GET for a large file. Redirects are followed (a file host hands over to its delivery
// network), at most five and only to https addresses, so a redirect never leaves encryption;
// the first address may be http or https. There is no total deadline: a transfer ends when no
// byte arrived for `stall`.
struct Fetch {
    std::string url;
    // Sent as "Range: bytes=N-"; whether the server honoured it shows in the status (206) and
    // Content-Range of the answer handed to `on_head`.
    std::optional<std::uint64_t> from;
    // Asked about at least once a second; true ends the transfer.
    std::function<bool()> cancelled;
    // The final answer's status and headers, once, before its first body byte (or at its end
    // when it has none); false ends the transfer.
    std::function<bool(const Response& head)> on_head;
    // Body bytes of a 2xx answer, in order; false ends the transfer (a write failed). Other
    // answers' bodies are kept in the result instead, up to 64 KiB.
    std::function<bool(std::string_view bytes)> on_body;
    std::chrono::milliseconds stall = std::chrono::seconds(30);
};

class Client {
public:
    // Fails only when libcurl cannot be initialised; the error is its text.
    static app::Result<Client> create(std::chrono::milliseconds deadline = kDefaultDeadline);

    // Sends the request and waits for the whole answer, at most the deadline from the start.
    // Any status is an answer; the error is libcurl's text when none arrived (malformed URL,
    // other scheme, refused connection, TLS failure, deadline passed, cancelled), or ours for a
    // body past the request's limit or a header line refused.
    app::Result<Response> post(const Request& request);

    // Runs the GET; the answer carries status and headers (and the body of an answer other than
    // 2xx). The error, when no complete answer arrived, is a short German reason: "Verbindung
    // vorzeitig beendet", "Server nicht erreichbar", ..., "Anfrage abgebrochen" after
    // `cancelled`, "vom Empfänger beendet" after a callback said false, else libcurl's text.
    app::Result<Response> fetch(const Fetch& fetch);

    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

private:
    struct Handle;
    Client(std::unique_ptr<Handle> handle, std::chrono::milliseconds deadline);

    std::unique_ptr<Handle> handle_;
    std::chrono::milliseconds deadline_;
};

// The charset parameter of the answer's Content-Type, as written; none when absent.
std::optional<std::string> charset(const Response& response);

// The body as UTF-8 text, decoded by the charset the answer declares (UTF-8 when it declares
// none); none when the body is not valid in that charset or the charset is unknown.
std::optional<std::string> text(const Response& response);

}  // namespace http
