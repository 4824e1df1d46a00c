#pragma once

// The whisper.cpp models the program offers to download, compiled in: file name, size, SHA-1
// and what each is good for. Sizes and sums are the whisper.cpp project's published ones; a
// size given there only in MiB or GiB is that figure in bytes (the server's own length is what
// a download is checked against), and a model published without a sum is checked by loading it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace stt {

struct CatalogueModel {
    std::string_view file;
    std::uint64_t size;                     // bytes
    std::optional<std::string_view> sha1;   // 40 lower-case hex digits
    std::string_view description;           // German, one line
};

// In the order the settings show them: fast and small first.
const std::vector<CatalogueModel>& model_catalogue();

// The entry of that exact file name; none for anything else.
const CatalogueModel* find_in_catalogue(std::string_view file);

// The default download for this computer: base with at most two logical processors, the
// quantised small otherwise (what the choice rule prefers).
std::string_view recommended_model(int threads);

}  // namespace stt
