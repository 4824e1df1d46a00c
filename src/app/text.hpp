#pragma once
// Plain-text helpers the modules share. ASCII only: names, keys, header fields and list
// entries compare by their ASCII letters; any other byte is kept as it is.

#include <string>
#include <string_view>

namespace app::text {

// Space, tab, line feed, carriage return, vertical tab and form feed.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// Without the white space at either end.
inline std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

// Nothing but white space, or empty.
inline bool blank(std::string_view text) { return text.find_first_not_of(kWhitespace) == std::string_view::npos; }

// A control character that must not pass into a log line or a header: below space except tab,
// and DEL.
inline bool control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view text) {
    std::string klein(text);
    for (auto& c : klein) c = lower(c);
    return klein;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace app::text
