// Outside JSON: the nesting limit on its edge, and which refusal says what.
#include <gtest/gtest.h>

#include <string>

#include "app/json_parse.hpp"

namespace core_test {
namespace {

// Depth counts the opening brackets: 2 gives "[[]]", and 0 gives an empty text.
std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Builds from the inside out, so 2 gives {"a":{"a":1}}. The innermost number adds no level.
std::string objects(std::size_t depth) {
    std::string text = "1";
    for (std::size_t i = 0; i < depth; ++i) text = R"({"a":)" + text + "}";
    return text;
}

TEST(JsonParse, NestingPastTheLimitIsRefusedWhateverFollows) {
    const std::string too_deep = "JSON tiefer als 64 Ebenen verschachtelt";
    // The error also selects the kind of check: empty means parsed, the nesting text must match in
    // full, and anything else is a prefix. In the later branch, {} closes again before the arrays
    // open, so the depth is 1 + 64 = 65.
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // empty: parsed
    } cases[] = {
        {"64 arrays", arrays(64), ""},
        {"65 arrays", arrays(65), too_deep},
        {"64 objects", objects(64), ""},
        {"65 objects", objects(65), too_deep},
        {"mixed, 64 levels", "[" + objects(63) + "]", ""},
        {"mixed, 65 levels", "[[" + objects(63) + "]]", too_deep},
        {"a later branch 65 levels deep", "[1,{}," + arrays(64) + "]", too_deep},
        {"50,000 levels, never closed", std::string(50000, '['), too_deep},
        {"broken before the limit", "[[1,]" + arrays(100) + "]", "[json.exception.parse_error"},
        {"text after the value", "{} x", "[json.exception.parse_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto value = app::parse_json(c.text);
        // Both functions get the same text, so their verdicts on nesting cannot drift apart
        // unnoticed.
        const auto nesting = app::nesting_error(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(value) << value.error();
            EXPECT_FALSE(nesting);
        } else if (c.error == too_deep) {
            ASSERT_FALSE(value);
            EXPECT_EQ(value.error(), too_deep);
            EXPECT_EQ(nesting, too_deep);
        } else {
            ASSERT_FALSE(value);
            // rfind with position 0 matches only at the start, which makes this a prefix test; the
            // rest of the parser's message is left open.
            EXPECT_EQ(value.error().rfind(c.error, 0), 0u) << value.error();
            EXPECT_FALSE(nesting) << "a broken text is its reader's to report";
        }
    }
}

}  // namespace
}  // namespace core_test
