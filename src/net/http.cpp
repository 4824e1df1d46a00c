#include "net/http.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/text.hpp"

namespace http {

namespace {

using app::text::equal_ignoring_case;
using app::text::trimmed;

// libcurl's process-wide set-up, once; its error text when that failed.
const std::optional<std::string>& setup_failure() {
    static std::once_flag once;
    static std::optional<std::string> failure;
    std::call_once(once, [] {
        if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            failure = curl_easy_strerror(code);
    });
    return failure;
}

// Where libcurl stands in the bytes of one form part.
struct Cursor {
    std::string_view data;
    std::size_t at = 0;
};

std::size_t read_part(char* into, std::size_t size, std::size_t count, void* arg) {
    auto* cursor = static_cast<Cursor*>(arg);
    const std::size_t n = std::min(size * count, cursor->data.size() - cursor->at);
    std::memcpy(into, cursor->data.data() + cursor->at, n);
    cursor->at += n;
    return n;
}

int seek_part(void* arg, curl_off_t offset, int origin) {
    auto* cursor = static_cast<Cursor*>(arg);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > cursor->data.size())
        return CURL_SEEKFUNC_CANTSEEK;
    cursor->at = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// The answer's body as it arrives, up to its limit.
struct Body {
    std::string& text;
    std::size_t limit;
    bool too_large = false;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* arg) {
    auto* body = static_cast<Body*>(arg);
    const std::size_t n = size * count;
    if (n > body->limit - body->text.size()) {
        body->too_large = true;
        return 0;  // anything but n ends the transfer
    }
    body->text.append(data, n);
    return n;
}

std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " Bytes";
}

// Why a header line must not go out; none when it may.
std::optional<std::string> header_refusal(std::string_view line) {
    const auto colon = line.find(':');
    const auto name = line.substr(0, colon);
    if (std::ranges::any_of(name, app::text::control)) return "Steuerzeichen im Namen einer Kopfzeile, Anfrage nicht gesendet";
    if (colon != std::string_view::npos && std::ranges::any_of(line.substr(colon), app::text::control))
        return "Steuerzeichen in der Kopfzeile „" + std::string(name) + "“, Anfrage nicht gesendet";
    return std::nullopt;
}

std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* arg) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(arg);
    const std::string_view line(data, size * count);
    // A status line starts another answer (after an interim one): only the last one counts.
    if (line.starts_with("HTTP/")) {
        headers->clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        headers->emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return size * count;
}

int ask_cancelled(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return (*static_cast<const std::function<bool()>*>(arg))() ? 1 : 0;
}

// What every request of the client sets: errors into `error`, the final answer's headers
// collected, the cancel hook asked.
void set_common(CURL* curl, char* error, std::vector<std::pair<std::string, std::string>>& headers,
                const std::function<bool()>& cancelled) {
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Signals belong to the program; name look-ups must not use SIGALRM for their deadline.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An address handed in by a caller must not reach local files or other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    if (cancelled) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ask_cancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancelled);
    }
}

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeFree {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// Where one fetch stands while libcurl calls back.
struct Fetching {
    const Fetch& fetch;
    CURL* curl;
    Response& response;
    bool head_told = false;
    bool refused = false;  // a callback said false
    bool success = false;  // the final answer is 2xx

    bool tell_head() {
        if (head_told) return !refused;
        head_told = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        success = response.status >= 200 && response.status < 300;
        if (fetch.on_head && !fetch.on_head(response)) refused = true;
        return !refused;
    }
};

constexpr std::size_t kErrorBodyLimit = 64 * 1024;

std::size_t fetch_body(char* data, std::size_t size, std::size_t count, void* arg) {
    auto* at = static_cast<Fetching*>(arg);
    const std::size_t n = size * count;
    if (!at->tell_head()) return 0;
    if (!at->success) {
        at->response.body.append(data, std::min(n, kErrorBodyLimit - std::min(kErrorBodyLimit, at->response.body.size())));
        return n;
    }
    if (at->fetch.on_body && !at->fetch.on_body(std::string_view(data, n))) {
        at->refused = true;
        return 0;
    }
    return n;
}

std::string fetch_failure(CURLcode code, const char* detail) {
    switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return "Verbindung vorzeitig beendet";
    case CURLE_OPERATION_TIMEDOUT: return "keine Daten mehr vom Server";
    case CURLE_COULDNT_CONNECT: return "Server nicht erreichbar";
    case CURLE_COULDNT_RESOLVE_HOST: return "Servername unbekannt";
    case CURLE_TOO_MANY_REDIRECTS: return "zu viele Weiterleitungen";
    case CURLE_UNSUPPORTED_PROTOCOL: return "nur http(s)-Adressen und Weiterleitungen zu https erlaubt";
    case CURLE_PEER_FAILED_VERIFICATION: return "Zertifikat des Servers ungültig";
    default: return detail[0] ? std::string(detail) : std::string(curl_easy_strerror(code));
    }
}

}  // namespace

struct Client::Handle {
    explicit Handle(CURL* handle) : curl(handle) {}
    ~Handle() { curl_easy_cleanup(curl); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    CURL* curl;
};

Client::Client(std::unique_ptr<Handle> handle, std::chrono::milliseconds deadline)
    : handle_(std::move(handle)), deadline_(deadline) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

app::Result<Client> Client::create(std::chrono::milliseconds deadline) {
    if (const auto& failure = setup_failure()) return app::fail(*failure);
    CURL* curl = curl_easy_init();
    if (!curl) return app::fail("libcurl liefert keinen Handle");
    return Client(std::make_unique<Handle>(curl), deadline);
}

app::Result<Response> Client::post(const Request& request) {
    // The value is the caller's (a key, a token): it is never repeated in the error.
    for (const auto& line : request.headers)
        if (auto refusal = header_refusal(line)) return app::fail(*refusal);
    CURL* curl = handle_->curl;
    curl_easy_reset(curl);
    const auto out_of_memory = [] { return app::fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY)); };

    std::unique_ptr<curl_slist, HeaderListFree> headers;
    auto add_header = [&](const std::string& line) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer) return false;  // the list so far stays whole
        if (!headers) headers.reset(longer);
        return true;
    };
    for (const auto& line : request.headers)
        if (!add_header(line)) return out_of_memory();
    // The body follows the headers at once: waiting for a "100 Continue" first would hold a
    // large upload up for a second wherever the server does not send one.
    if (!add_header("Expect:")) return out_of_memory();

    std::unique_ptr<curl_mime, MimeFree> form;
    std::vector<Cursor> cursors;
    cursors.reserve(request.form.size());  // libcurl keeps pointers to them
    if (!request.form.empty()) {
        form.reset(curl_mime_init(curl));
        if (!form) return out_of_memory();
        for (const auto& part : request.form) {
            curl_mimepart* added = curl_mime_addpart(form.get());
            if (!added) return out_of_memory();
            Cursor& cursor = cursors.emplace_back(Cursor{part.data});
            CURLcode code = curl_mime_name(added, part.name.c_str());
            if (code == CURLE_OK)
                code = curl_mime_data_cb(added, static_cast<curl_off_t>(part.data.size()), read_part, seek_part, nullptr,
                                         &cursor);
            if (code == CURLE_OK && part.file_name) code = curl_mime_filename(added, part.file_name->c_str());
            if (code == CURLE_OK && part.content_type) code = curl_mime_type(added, part.content_type->c_str());
            if (code != CURLE_OK) return app::fail(curl_easy_strerror(code));
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
    }

    Response response;
    Body body{response.body, request.body_limit};
    char error[CURL_ERROR_SIZE] = "";
    set_common(curl, error, response.headers, request.cancelled);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline_.count()));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Certificates: libcurl's defaults are the system's store and checking peer and host.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // An answer that announces more is refused before its body; one that does not is cut off
    // by the write callback.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // The handle must not keep pointers to this call's buffers, headers and form.
    curl_easy_reset(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) return app::fail("Anfrage abgebrochen");
    if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && body.too_large))
        return app::fail("Antwort größer als " + size_text(request.body_limit) + ", Übertragung abgebrochen");
    if (code != CURLE_OK) return app::fail(error[0] ? std::string(error) : std::string(curl_easy_strerror(code)));
    return response;
}

app::Result<Response> Client::fetch(const Fetch& fetch) {
    CURL* curl = handle_->curl;
    curl_easy_reset(curl);
    Response response;
    Fetching at{fetch, curl, response};
    char error[CURL_ERROR_SIZE] = "";
    set_common(curl, error, response.headers, fetch.cancelled);
    std::string range;
    if (fetch.from) range = std::to_string(*fetch.from) + "-";
    curl_easy_setopt(curl, CURLOPT_URL, fetch.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (fetch.from) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "WortFang");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(fetch.stall.count()));
    // A stalled transfer: less than one byte a second for the whole stall time.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<long long>(1, fetch.stall.count() / 1000)));
    // Larger pieces: fewer calls per byte on a fast line.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, fetch_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &at);

    CURLcode code = curl_easy_perform(curl);
    // An answer without a body (a 404 without text, an empty file) is told at its end.
    if (code == CURLE_OK && !at.tell_head()) code = CURLE_WRITE_ERROR;
    curl_easy_reset(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) return app::fail("Anfrage abgebrochen");
    if (code == CURLE_WRITE_ERROR && at.refused) return app::fail("vom Empfänger beendet");
    if (code != CURLE_OK) return app::fail(fetch_failure(code, error));
    return response;
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (equal_ignoring_case(it->first, name)) return it->second;
    return std::nullopt;
}

std::optional<std::string> charset(const Response& response) {
    const auto type = response.header("Content-Type");
    if (!type) return std::nullopt;
    std::string_view rest(*type);
    for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
        rest = rest.substr(semicolon + 1);
        const auto parameter = rest.substr(0, rest.find(';'));
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || !equal_ignoring_case(trimmed(parameter.substr(0, equals)), "charset")) continue;
        auto value = trimmed(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> text(const Response& response) {
    const auto declared = charset(response);
    const auto& body = response.body;
    if (!declared || equal_ignoring_case(*declared, "utf-8") || equal_ignoring_case(*declared, "utf8")) {
        if (!g_utf8_validate_len(body.data(), body.size(), nullptr)) return std::nullopt;
        return body;
    }
    gsize written = 0;
    GError* error = nullptr;
    gchar* converted =
        g_convert(body.data(), static_cast<gssize>(body.size()), "UTF-8", declared->c_str(), nullptr, &written, &error);
    if (!converted) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string result(converted, written);
    g_free(converted);
    return result;
}

}  // namespace http
