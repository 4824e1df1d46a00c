// The HTTP client's guards against what comes from outside: answers larger than the request's
// limit end the transfer, and header lines with control characters never leave the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "http_server.hpp"
#include "net/http.hpp"

namespace core_test {
namespace {

using namespace std::chrono_literals;
using test_http::Reply;

// Generous: only a transfer that is not cut off takes this long.
constexpr auto kLimit = 60s;

// Sets the URL alone, so every other field keeps its default and a test shows just the field it is
// about. The last check of the next test relies on this to read the default body limit.
http::Request post_to(std::string url) {
    http::Request request;
    request.url = std::move(url);
    return request;
}

TEST(Http, AnAnswerPastTheLimitEndsTheTransfer) {
    constexpr std::size_t kCap = 1024 * 1024;
    // The cases sit on both sides of the limit: an announced 1,048,577 bytes must fail, while
    // 1,048,576 must pass with or without a length. A comparison that is off by one breaks one of
    // them.
    struct Case {
        const char* what;
        Reply reply;
        bool ok;
    } cases[] = {
        {"length announced above the limit", Reply::json(200, std::string(kCap + 1, ' ')), false},
        {"streamed without a length, 64 times the limit", Reply::stream(64 * kCap), false},
        {"exactly the limit", Reply::json(200, std::string(kCap, ' ')), true},
        {"streamed, exactly the limit", Reply::stream(kCap), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own server and client, so the count of streamed bytes and any
        // connection left by a cut transfer stay out of the next case.
        test_http::Server server;
        server.script(c.reply);
        auto client = http::Client::create(kLimit);
        ASSERT_TRUE(client) << client.error();
        auto request = post_to(server.url());
        request.body_limit = kCap;
        auto response = client->post(request);
        if (c.ok) {
            ASSERT_TRUE(response) << response.error();
            EXPECT_EQ(response->body.size(), kCap);
            continue;
        }
        ASSERT_FALSE(response) << response->body.size() << " bytes taken";
        EXPECT_EQ(response.error(), "Antwort größer als 1 MiB, Übertragung abgebrochen");
        server.stop();
        // The stream case offers 64 MiB, so a count under half of that shows the transfer ended
        // early. The bound is far above the 1 MiB limit because a sender can push data into socket
        // buffers that the client never takes.
        EXPECT_LT(server.streamed(), 32 * kCap) << "the stream was read on after the limit";
    }
    // No transfer happens here, "x" is just a placeholder; the default has to be 4,194,304 bytes.
    EXPECT_EQ(post_to("x").body_limit, 4u * 1024 * 1024) << "JSON answers get a few MiB by default";
}

TEST(Http, AHeaderWithAControlCharacterIsNotSent) {
    test_http::Server server;
    auto client = http::Client::create(kLimit);
    ASSERT_TRUE(client) << client.error();
    // The line with the zero byte is built with an explicit length of 26: 24 characters up to
    // "sk", the zero and the X. Without the length the string would end at the zero and hold no
    // control character at all.
    struct Case {
        std::string line;
        std::string error;
    } cases[] = {
        {"Authorization: Bearer sk\r\nX-Eingeschleust: 1", "Steuerzeichen in der Kopfzeile „Authorization“, Anfrage nicht gesendet"},
        {"Authorization: Bearer sk\nX-Eingeschleust: 1", "Steuerzeichen in der Kopfzeile „Authorization“, Anfrage nicht gesendet"},
        {"Authorization: Bearer sk\r", "Steuerzeichen in der Kopfzeile „Authorization“, Anfrage nicht gesendet"},
        {std::string("Authorization: Bearer sk\0X", 26), "Steuerzeichen in der Kopfzeile „Authorization“, Anfrage nicht gesendet"},
        {"Authorization: Bearer sk\x7F", "Steuerzeichen in der Kopfzeile „Authorization“, Anfrage nicht gesendet"},
        {"Authorization: Bearer \x1B[2J", "Steuerzeichen in der Kopfzeile „Authorization“, Anfrage nicht gesendet"},
        {"X-Eingeschleust: 1\r\nAuthorization: Bearer sk", "Steuerzeichen in der Kopfzeile „X-Eingeschleust“, Anfrage nicht gesendet"},
        {"X\r\nY: 1", "Steuerzeichen im Namen einer Kopfzeile, Anfrage nicht gesendet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto request = post_to(server.url());
        // The bad line comes second, after a harmless one, so checking the first line alone would
        // not pass.
        request.headers = {"Content-Type: application/json", c.line};
        auto response = client->post(request);
        ASSERT_FALSE(response) << response->status;
        EXPECT_EQ(response.error(), c.error);
        EXPECT_EQ(response.error().find("sk"), std::string::npos) << "the value is never repeated";
    }
    // The streamed message is evaluated only when the check fails, so at(0) is not reached on an
    // empty list.
    EXPECT_TRUE(server.requests().empty()) << server.requests().at(0).head;

    // A tab is part of a value like a space; the request goes out with the line as written.
    auto request = post_to(server.url());
    request.headers = {"X-Wert: a\tb"};
    auto response = client->post(request);
    ASSERT_TRUE(response) << response.error();
    ASSERT_EQ(server.requests().size(), 1u);
    // The line breaks on both sides are part of the search, so the header must stand as a complete
    // line of its own with the tab unchanged.
    EXPECT_NE(server.requests()[0].head.find("\r\nX-Wert: a\tb\r\n"), std::string::npos);
}

}  // namespace
}  // namespace core_test
