// Remote recognition against a local HTTP server: the bytes each route sends, what each answer
// becomes, failures without an answer, the size limit of the OpenAI route, and worker commands
// that keep answering while requests hang.
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "audio/wav_writer.hpp"
#include "diktat/fernerkennung.hpp"
#include "helpers.hpp"
#include "http_server.hpp"
#include "main.hpp"
#include "net/backend.hpp"
#include "platform/linux/glib_main_thread.hpp"

namespace core_test {
namespace {

using app::json;
using namespace std::chrono_literals;
using test_http::Reply;

// Generous: only a starved worker pool or a hung request takes this long.
constexpr auto kLimit = 30s;

// The header is told the data size in bytes, two for each sample; samples of several channels must
// come interleaved.
std::string wav_bytes(std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    const auto header = audio::wav_header(channels, rate, static_cast<std::uint32_t>(samples.size() * 2));
    std::string wav(header.begin(), header.end());
    for (auto s : samples) {
        // Low byte first, as WAV wants it: 0x0A0D is stored as 0D 0A. Going through the unsigned
        // type keeps the sign out of the shift, so -32768 becomes 00 80.
        wav += static_cast<char>(static_cast<std::uint16_t>(s) & 0xFF);
        wav += static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
    }
    return wav;
}

std::string boundary_of(const test_http::Request& request) {
    // Takes the rest of the header after "boundary=", whose length is 9, so the boundary has to be
    // the last parameter and unquoted. Without one the result is empty.
    const auto type = request.header("Content-Type").value_or("");
    const auto at = type.find("boundary=");
    return at == std::string::npos ? std::string() : type.substr(at + 9);
}

// The form as the service expects it, byte for byte.
std::string openai_form(const std::string& boundary, const std::string& wav, const std::optional<std::string>& language) {
    const std::string dash = "--" + boundary;
    std::string form = dash +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                       "Content-Type: audio/wav\r\n\r\n" +
                       wav + "\r\n" + dash + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n";
    // Without a language the whole part is missing, rather than present and empty.
    if (language) form += dash + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\n" + *language + "\r\n";
    return form + dash + "--\r\n";
}

// The bytes of the form's file part.
std::string file_part(const test_http::Request& request) {
    // The file is the first part of the form, so the first blank line ends its headers. The end is
    // looked for with the full boundary, since the recording itself may contain a line break
    // followed by dashes.
    const auto start = request.body.find("\r\n\r\n") + 4;
    const auto end = request.body.find("\r\n--" + boundary_of(request), start);
    return request.body.substr(start, end - start);
}

// Runs the whole core against a local server. Members are destroyed in reverse order, so core goes
// before main_thread, which it was built with, and before the server and the folder.
class FernerkennungTest : public testing::Test {
protected:
    FernerkennungTest() {
        wortfang::build_core(core);
        // The OpenAI address comes from the configuration, so it is pointed at the local server
        // here. The relay route takes its address with each call and needs no such step.
        core.state<backend::Konfiguration>().lock()->openai_url.text = server.url();
    }
    ~FernerkennungTest() override {
        // Stopped first, so that requests still hanging on it end before the core is destroyed.
        server.stop();
        g_main_loop_unref(loop);
    }

    app::CommandResult call(std::string_view name, json args) { return call_turning(core, loop, name, std::move(args)); }

    // Starts a command; the answer arrives on whichever thread gives it.
    std::shared_future<app::CommandResult> start(std::string_view name, json args) {
        // The callback must be copyable and a promise is not, hence the shared pointer, which also
        // keeps the promise alive until the answer comes. The shared future lets a test read the
        // answer more than once.
        auto answer = std::make_shared<std::promise<app::CommandResult>>();
        auto future = answer->get_future().share();
        core.dispatcher().invoke(name, std::move(args), "main",
                                 [answer](app::CommandResult result) { answer->set_value(std::move(result)); });
        return future;
    }

    std::string recording(const std::string& name, const std::string& bytes) {
        write_text(dir / name, bytes);
        return (dir / name).string();
    }

    json openai_args(const std::string& file, const std::string& key, const std::optional<std::string>& language) {
        return {{"filePath", file}, {"apiKey", key}, {"language", language ? json(*language) : json(nullptr)}};
    }
    // The token is fixed so that a test can search the log for it.
    json relay_args(const std::string& file, const std::string& url, const std::optional<std::string>& language) {
        return {{"filePath", file},
                {"endpunkt", url},
                {"token", "tok-123"},
                {"language", language ? json(*language) : json(nullptr)}};
    }

    ConsoleCapture console;
    TempDir dir;
    // The answer for requests for which a test has scripted nothing.
    test_http::Server server{Reply::json(200, R"({"text":"Hallo"})")};
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    platform::gtk::GlibMainThread main_thread;
    app::App core{main_thread};
};

// The second case has an empty key and no language: the request still goes out, with nothing after
// "Bearer " and without the language part.
TEST_F(FernerkennungTest, OpenAiGetsTheRecordingAsAFormInItsOrderAndTheKeyIsNeverLogged) {
    // Bytes that would break a form written as text: NUL, CR LF, something like a boundary.
    const std::string wav = wav_bytes(2, 48000, {0, 1, -1, 0x0A0D, 0x2D2D, 32767, -32768});
    const std::string file = recording("a.wav", wav);
    struct Case {
        std::string key;
        std::optional<std::string> language;
    } cases[] = {{"sk-geheim-4711", "de"}, {"", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE("key '" + c.key + "'");
        server.clear();
        server.script(Reply::json(200, R"({"text":"  Guten Morgen. "})"));
        auto result = call("transcribe_audio", openai_args(file, c.key, c.language));
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.value, "  Guten Morgen. ") << "returned as sent, not trimmed";

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.request_line, "POST /v1/audio/transcriptions HTTP/1.1");
        // Looked for in the raw head, with both line ends, so that the empty key's trailing space
        // is part of the check.
        EXPECT_NE(request.head.find("\r\nAuthorization: Bearer " + c.key + "\r\n"), std::string::npos) << request.head;
        EXPECT_EQ(request.header("Content-Type").value_or("").rfind("multipart/form-data; boundary=", 0), 0u);
        const auto boundary = boundary_of(request);
        ASSERT_FALSE(boundary.empty());
        // Comparing the whole body covers the order of the parts and the recording's bytes at
        // once.
        EXPECT_EQ(request.body, openai_form(boundary, wav, c.language));
    }
    const auto log = console.text();
    EXPECT_NE(log.find("[TRANSCRIBE] Method: OpenAI API"), std::string::npos) << log;
    EXPECT_NE(log.find("[TRANSCRIBE] Starting transcription for: " + file), std::string::npos) << log;
    EXPECT_NE(log.find("[TRANSCRIBE] API key present: true"), std::string::npos) << log;
    EXPECT_NE(log.find("[TRANSCRIBE] API key present: false"), std::string::npos) << log;
    // The spaces around the text count: two in front, 13 for the words and one behind make 16.
    EXPECT_NE(log.find("[TRANSCRIBE] Success: 16 characters"), std::string::npos) << log;
    EXPECT_EQ(log.find("geheim"), std::string::npos) << log;
}

TEST_F(FernerkennungTest, RelayGetsTheRecordingAsBase64InJson) {
    // The bytes FB FF fill the last two places of the Base64 alphabet, so "+/8=" tells the
    // standard alphabet from the URL one and shows the padding. 00 10 83 gives "ABCD" and needs
    // its length spelled out, as the literal starts with a NUL. A missing language leaves the
    // field out instead of sending null, and an empty recording is sent as an empty string.
    struct Case {
        std::string bytes;
        std::optional<std::string> language;
        std::string body;
    } cases[] = {
        {"\xFB\xFF", "de", R"({"audio":"+/8=","language":"de"})"},
        {"\xFB\xFF", std::nullopt, R"({"audio":"+/8="})"},
        {std::string("\0\x10\x83", 3), "en", R"({"audio":"ABCD","language":"en"})"},
        {"", std::nullopt, R"({"audio":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.clear();
        auto result = call("transcribe_endpunkt", relay_args(recording("r.wav", c.bytes), server.url() + "/functions/v1/transcribe", c.language));
        ASSERT_TRUE(result.ok) << result.error;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].request_line, "POST /functions/v1/transcribe HTTP/1.1");
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-123");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[0].body, c.body);
    }
    EXPECT_EQ(console.text().find("tok-123"), std::string::npos);
}

// The relay route turns whatever the server answers into a value: text and grund if they are
// strings, plus the HTTP status as _status. Where the body is not a JSON object, grund becomes
// "anbieter". The OpenAI route yields the bare text, or an error for a status other than 200 or a
// body without text.
TEST_F(FernerkennungTest, EachAnswerBecomesItsResult) {
    const std::string file = recording("a.wav", wav_bytes(1, 16000, {1, 2, 3}));
    // Carries a body of its own, so that the test can tell the answer taken as it is from one
    // fetched at the new address.
    Reply redirect = Reply::json(302, R"({"text":"umgeleitet"})");
    redirect.headers.emplace_back("Location", "/anderswo");
    struct Case {
        const char* what;
        bool relay;
        Reply reply;
        std::optional<json> value;  // none: fails with `error`
        // If it ends with ": ", only this beginning is compared, because the parser's own words
        // follow.
        std::string error;
        // The sizes are in bytes: " Grüße " counts 9, as ü and ß take two each. Long answers are
        // cut at 300 bytes without splitting a character: after 299 x the two-byte ü would
        // straddle the limit, so the cut falls before it, and 299 + 2 + 5000 gives the 5301 shown.
        // For the relay, 10 bytes of JSON and 290 z make up the 300, while the returned value
        // stays whole.
        std::string log;  // a line that must appear
    } cases[] = {
        {"relay text, nothing else taken", true, Reply::json(200, R"({"dauer":1.5,"text":"Hallo","extra":[[1]]})"),
         json::parse(R"({"text":"Hallo","_status":200})"), "", "[TRANSCRIBE] Method: Endpunkt"},
        {"relay fields of other types left out", true, Reply::json(200, R"({"text":5,"grund":{"x":"y"}})"),
         json::parse(R"({"_status":200})"), "", ""},
        {"relay HTML page", true, Reply::with(502, "text/html", "<html><body>Bad Gateway</body></html>"),
         json::parse(R"({"grund":"anbieter","_status":502})"), "",
         R"([WARN][wortfang::fernerkennung] [TRANSCRIBE] Endpunkt antwortet 502: {"grund":"anbieter","_status":502})"},
        {"relay refusal", true, Reply::json(403, R"({"grund":"kontingent","details":{"a":1}})"),
         json::parse(R"({"grund":"kontingent","_status":403})"), "",
         R"([TRANSCRIBE] Endpunkt antwortet 403: {"grund":"kontingent","_status":403})"},
        {"relay array", true, Reply::json(200, "[1,2]"), json::parse(R"({"grund":"anbieter","_status":200})"), "", ""},
        {"relay redirect not followed", true, redirect, json::parse(R"({"text":"umgeleitet","_status":302})"), "", ""},
        {"openai text", false, Reply::json(200, R"({"text":" Grüße ","language":"de"})"), json(" Grüße "), "",
         "[TRANSCRIBE] Success: 9 characters"},
        {"openai without text", false, Reply::json(200, R"({"txt":"Hallo"})"), std::nullopt, "No text in response", ""},
        {"openai text not a string", false, Reply::json(200, R"({"text":5})"), std::nullopt, "No text in response", ""},
        {"openai array", false, Reply::json(200, R"([{"text":"Hallo"}])"), std::nullopt, "No text in response", ""},
        {"openai not JSON", false, Reply::json(200, "Hallo"), std::nullopt, "Failed to parse response: ", ""},
        {"openai refusal", false, Reply::json(401, R"({"error":"invalid key"})"), std::nullopt,
         R"(API error: {"error":"invalid key"})",
         R"([ERROR][wortfang::fernerkennung] [TRANSCRIBE] API error 401: {"error":"invalid key"})"},
        {"openai Latin-1 body", false, Reply::with(400, "text/plain; charset=ISO-8859-1", "Schl\xFCssel ung\xFCltig"),
         std::nullopt, "API error: Schlüssel ungültig", "[TRANSCRIBE] API error 400: Schlüssel ungültig"},
        {"openai windows-1252 body, quoted", false, Reply::with(500, "text/plain; charset=\"windows-1252\"", "5 \x80"),
         std::nullopt, "API error: 5 €", ""},
        {"openai broken UTF-8", false, Reply::with(500, "text/plain", "\xFF\xFE kaputt"), std::nullopt,
         "API error: Unknown error", ""},
        {"openai unknown charset", false, Reply::with(500, "text/plain; charset=x-gibt-es-nicht", "Fehler"),
         std::nullopt, "API error: Unknown error", ""},
        {"openai redirect not followed", false, redirect, std::nullopt, R"(API error: {"text":"umgeleitet"})", ""},
        {"openai long refusal, cut", false, Reply::with(500, "text/html", std::string(299, 'x') + "ü" + std::string(5000, 'y')),
         std::nullopt, "API error: " + std::string(299, 'x') + "... (5301 Bytes)",
         "[TRANSCRIBE] API error 500: " + std::string(299, 'x') + "... (5301 Bytes)\n"},
        {"relay long refusal, cut", true, Reply::json(429, R"({"grund":")" + std::string(5000, 'z') + R"("})"),
         json{{"grund", std::string(5000, 'z')}, {"_status", 429}}, "",
         R"([TRANSCRIBE] Endpunkt antwortet 429: {"grund":")" + std::string(290, 'z') + "... (5026 Bytes)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clear();
        server.script(c.reply);
        // The console text grows over the cases, so each one searches only what was added since
        // this point.
        const std::size_t log_before = console.text().size();
        auto result = c.relay ? call("transcribe_endpunkt", relay_args(file, server.url() + "/r", "de"))
                              : call("transcribe_audio", openai_args(file, "sk", "de"));
        if (c.value) {
            ASSERT_TRUE(result.ok) << result.error;
            // Comparing the dumped text makes the order of the keys count as well as their values.
            EXPECT_EQ(result.value.dump(), c.value->dump());
        } else {
            ASSERT_FALSE(result.ok) << result.value.dump();
            if (c.error.ends_with(": ")) {
                EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
            } else {
                EXPECT_EQ(result.error, c.error);
            }
        }
        // A followed redirect would show up here as a second request.
        EXPECT_EQ(server.requests().size(), 1u) << "one request, nothing followed";
        const auto log = console.text().substr(log_before);
        if (!c.log.empty()) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        // A relay answer with status 200 logs no warning, even if it was unreadable and became
        // "anbieter".
        if (c.relay && c.value && (*c.value)["_status"] == 200) {
            EXPECT_EQ(log.find("Endpunkt antwortet"), std::string::npos) << "no warning on 200: " << log;
        }
    }
}

// 50,000 arrays inside each other are 100 KB; copying or printing such a value recursively
// overflowed a worker's stack.
TEST_F(FernerkennungTest, AnAnswerNestedTooDeepIsRefusedOnEachRoute) {
    const std::string file = recording("a.wav", wav_bytes(1, 16000, {1, 2, 3}));
    const std::string tief = std::string(50000, '[') + std::string(50000, ']');
    // In the second body the deep value sits beside a usable text; the answer is refused as a
    // whole and the text is not rescued from it.
    for (const std::string& body : {tief, R"({"text":"Hallo","grund":)" + tief + "}"}) {
        SCOPED_TRACE(body.substr(0, 20));
        server.script(Reply::json(200, body));
        auto openai = call("transcribe_audio", openai_args(file, "sk", "de"));
        EXPECT_FALSE(openai.ok);
        EXPECT_EQ(openai.error, "Failed to parse response: JSON tiefer als 64 Ebenen verschachtelt");

        // For the relay an unreadable answer is still a result, and it keeps the status the server
        // sent.
        for (int status : {200, 403}) {
            server.script(Reply::json(status, body));
            auto relay = call("transcribe_endpunkt", relay_args(file, server.url(), "de"));
            ASSERT_TRUE(relay.ok) << relay.error;
            EXPECT_EQ(relay.value, (json{{"grund", "anbieter"}, {"_status", status}}));
        }
    }
    EXPECT_NE(console.text().find("[TRANSCRIBE] Endpunkt-Antwort nicht lesbar: JSON tiefer als 64 Ebenen verschachtelt"),
              std::string::npos)
        << console.text();
}

TEST_F(FernerkennungTest, WithoutAnAnswerEachRouteFailsWithItsText) {
    const std::string wav = wav_bytes(1, 16000, {1, 2, 3});
    const std::string file = recording("a.wav", wav);
    // Bound but not listening: connections to it are refused, and no one else can take the port.
    const int unused = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at 0, so the system picks a free one; getsockname then tells which. It
    // comes in network byte order, hence ntohs when the address is put together.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string secret = recording("geheim.txt", "nur lokal");

    struct Case {
        const char* what;
        std::string address;
        std::optional<Reply> reply;
        std::string detail;  // part of libcurl's text
    } cases[] = {
        {"refused port", refused, std::nullopt, "Failed to connect to 127.0.0.1 port"},
        {"malformed URL", "http://[127.0.0.1", std::nullopt, "URL"},
        {"local file", "file://" + secret, std::nullopt, "\"file\""},
        {"other protocol", "ftp://127.0.0.1:1/x", std::nullopt, "\"ftp\""},
        {"closed without answer", server.url(), Reply::close(), "Empty reply from server"},
        {"hang past the deadline", server.url(), Reply::hang(), "timed out"},
    };
    for (bool relay : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(relay ? "relay: " : "openai: ") + c.what);
            // Only the cases that reach the local server need a scripted answer; the others fail
            // before or while connecting.
            if (c.reply) server.script(*c.reply);
            // Called directly instead of as a command, because the test sets the address and a
            // short deadline of 500 ms itself. The hanging case would otherwise wait for the
            // regular one.
            const fernerkennung::Auftrag auftrag{file, "sk", "de", 500ms, {}};
            std::string error;
            if (relay) {
                auto result = fernerkennung::endpunkt(c.address, auftrag);
                ASSERT_FALSE(result.ok()) << result->dump();
                error = result.error();
                EXPECT_EQ(error.rfind("Endpunkt nicht erreichbar: ", 0), 0u) << error;
            } else {
                auto result = fernerkennung::openai(c.address, auftrag);
                ASSERT_FALSE(result.ok()) << *result;
                error = result.error();
                EXPECT_EQ(error.rfind("API request failed: ", 0), 0u) << error;
            }
            // The fixed beginning tells which route failed; the detail shows that it failed for
            // the reason meant by the case.
            EXPECT_NE(error.find(c.detail), std::string::npos) << error;
        }
    }
    ::close(unused);
    EXPECT_EQ(read_text(dir / "geheim.txt"), "nur lokal");

    // The recording cannot be read, which has an error text of its own on each route, apart from
    // the ones for a failed request.
    for (const auto& [command, error] : {std::pair{"transcribe_audio", "Failed to read audio file: "},
                                         std::pair{"transcribe_endpunkt", "Aufnahme nicht lesbar: "}}) {
        const auto missing = (dir / "fehlt.wav").string();
        auto result = call(command, std::string(command) == "transcribe_audio"
                                        ? openai_args(missing, "sk", std::nullopt)
                                        : relay_args(missing, server.url(), std::nullopt));
        EXPECT_EQ(result.error, std::string(error) + "No such file or directory");
    }
}

// A file of `bytes` bytes: a 48 kHz stereo WAV header and a 440 Hz tone at half scale.
std::string tone_file(const fs::path& path, std::uintmax_t bytes) {
    // The header takes 44 bytes, so `bytes` must be at least that; anything less would wrap
    // around.
    const auto data_bytes = static_cast<std::uint32_t>(bytes - 44);
    const auto header = audio::wav_header(2, 48000, data_bytes);
    std::string wav(header.begin(), header.end());
    wav.resize(bytes);
    // A frame is four bytes, two channels of two bytes each. Bytes left over at the end that do
    // not fill a frame stay zero from the resize.
    for (std::size_t at = 44, frame = 0; at + 4 <= bytes; at += 4, ++frame) {
        const double t = static_cast<double>(frame) / 48000.0;
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(16384.0 * std::sin(2 * std::numbers::pi * 440.0 * t))));
        // Both channels get the same sample, so averaging them to mono keeps the level, which the
        // peak check relies on.
        for (std::size_t k = 0; k < 4; k += 2) {
            wav[at + k] = static_cast<char>(s & 0xFF);
            wav[at + k + 1] = static_cast<char>(s >> 8);
        }
    }
    write_text(path, wav);
    return wav;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Starts with the highest byte and shifts the lower ones in: 80 3E 00 00 gives 0x3E80, which
    // is 16000. The unsigned cast keeps bytes from 0x80 up from spreading their sign over the
    // value.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Sends one recording of exactly the limit and one a single frame longer, then reads the sent
// header and samples to see whether the second is still the same sound in a smaller form.
TEST_F(FernerkennungTest, OpenAiGetsARecordingAboveItsLimitAs16kHzMono) {
    // At the limit the file goes as it is; one frame more and it goes converted.
    const auto at_limit = (dir / "grenze.wav").string();
    const std::string unchanged = tone_file(at_limit, fernerkennung::kOpenaiHoechstBytes);
    ASSERT_TRUE(call("transcribe_audio", openai_args(at_limit, "sk", "de")).ok);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole recordings.
    EXPECT_TRUE(file_part(server.requests().at(0)) == unchanged) << "changed at the limit";
    EXPECT_EQ(console.text().find("16 kHz mono"), std::string::npos);

    const auto above = (dir / "lang.wav").string();
    const std::string original = tone_file(above, fernerkennung::kOpenaiHoechstBytes + 4);
    server.clear();
    ASSERT_TRUE(call("transcribe_audio", openai_args(above, "sk", "de")).ok);
    const std::string sent = file_part(server.requests().at(0));
    ASSERT_GT(sent.size(), 44u);
    EXPECT_EQ(sent.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first eight bytes of the file, and the data size at offset 40
    // leaves out the 44 of the header. Both must match the converted length, not the one of the
    // recording on disk.
    EXPECT_EQ(u32_at(sent, 4), sent.size() - 8);
    EXPECT_EQ(sent[22] | sent[23] << 8, 1) << "channels";
    EXPECT_EQ(u32_at(sent, 24), 16000u) << "rate";
    EXPECT_EQ(sent[34] | sent[35] << 8, 16) << "bits";
    EXPECT_EQ(u32_at(sent, 40), sent.size() - 44);
    // Four bytes a frame in the recording, two in what was sent. From 48 kHz to 16 kHz a third of
    // the frames remain; the tolerance of 2 leaves room for rounding at the ends.
    const double frames = static_cast<double>(original.size() - 44) / 4;
    EXPECT_NEAR(static_cast<double>((sent.size() - 44) / 2), frames / 3, 2) << "the same length of sound";
    int peak = 0;
    for (std::size_t at = 44; at + 1 < sent.size(); at += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(
                                  static_cast<std::uint8_t>(sent[at]) | static_cast<std::uint8_t>(sent[at + 1]) << 8))));
    // The tone was made with a peak of 16384, half of full scale. A conversion that summed the
    // channels or dropped to half would miss this by far; the 400 allow for resampling.
    EXPECT_NEAR(peak, 16384, 400) << "the tone keeps its level";
    EXPECT_NE(console.text().find("gesendet als 16 kHz mono"), std::string::npos) << console.text();

    // The relay has no such limit: its body carries every byte of the file.
    server.clear();
    ASSERT_TRUE(call("transcribe_endpunkt", relay_args(above, server.url(), std::nullopt)).ok);
    // Base64 turns every three bytes, or a begun group of them, into four characters. The division
    // rounds up: 4 bytes give (4 + 2) / 3 = 2 groups and 8 characters.
    EXPECT_EQ(server.requests().at(0).body.size(), std::string(R"({"audio":""})").size() + (original.size() + 2) / 3 * 4);
}

// Hangs at least as many requests as the pool has threads and then asks for one more on another
// route. If a waiting request kept a pool thread busy, none would be left for it.
TEST_F(FernerkennungTest, WorkerCommandsAnswerWhileEveryWorkerWaitsForAnAnswer) {
    test_http::Server hanging(Reply::hang());
    // Only the OpenAI route moves to the hanging server; the fixture's own keeps answering the
    // relay.
    core.state<backend::Konfiguration>().lock()->openai_url.text = hanging.url();
    const std::string file = recording("a.wav", wav_bytes(1, 16000, {1, 2, 3}));
    const auto waiting = std::max<std::size_t>(4, core.runtime().workers.threads());
    std::vector<std::shared_future<app::CommandResult>> hung;
    for (std::size_t i = 0; i < waiting; ++i) hung.push_back(start("transcribe_audio", openai_args(file, "sk", "de")));
    // Waits until the requests have really arrived, because commands still in a queue would prove
    // nothing.
    ASSERT_TRUE(hanging.wait_for(waiting, kLimit)) << "the requests were not all under way at once";

    server.script(Reply::json(200, R"({"text":"Hallo"})"));
    auto other = start("transcribe_endpunkt", relay_args(file, server.url(), "de"));
    ASSERT_EQ(other.wait_for(kLimit), std::future_status::ready) << "starved behind the hanging requests";
    EXPECT_TRUE(other.get().ok) << other.get().error;
    // The hanging requests must still be open at this point, or the other answer would not have
    // come while they waited.
    for (auto& answer : hung) EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);

    // Stopping the server ends the open connections, so the requests fail and their answers
    // arrive. The detail depends on how the connection ended, so only the beginning of the error
    // is compared.
    hanging.stop();
    for (auto& answer : hung) {
        ASSERT_EQ(answer.wait_for(kLimit), std::future_status::ready);
        EXPECT_EQ(answer.get().error.rfind("API request failed: ", 0), 0u) << answer.get().error;
    }
}

// Covers both routes, since each passes the cancellation on with its own beginning of the error
// text.
TEST_F(FernerkennungTest, QuittingEndsARequestUnderWay) {
    server.set_fallback(Reply::hang());
    const std::string file = recording("a.wav", wav_bytes(1, 16000, {1, 2, 3}));
    auto openai = start("transcribe_audio", openai_args(file, "sk", "de"));
    auto relay = start("transcribe_endpunkt", relay_args(file, server.url(), "de"));
    // Both requests must be waiting at the server before the shutdown, so that it is a running
    // transfer that gets cancelled.
    ASSERT_TRUE(server.wait_for(2, kLimit));

    wortfang::shut_down(core);  // returns once the workers are done: not after the 180 s deadline
    // A wait of zero seconds: the answers have to be there by the time shut_down returns, not some
    // time later.
    ASSERT_EQ(openai.wait_for(0s), std::future_status::ready);
    ASSERT_EQ(relay.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(openai.get().error, "API request failed: Anfrage abgebrochen");
    EXPECT_EQ(relay.get().error, "Endpunkt nicht erreichbar: Anfrage abgebrochen");
}

}  // namespace
}  // namespace core_test
