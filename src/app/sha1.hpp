#pragma once

// SHA-1 of a byte stream, for checking downloaded files against published sums (not for
// anything that must resist a forger).
//
//   app::Sha1 sum;
//   sum.update(bytes);  ...                          // in as many pieces as convenient
//   sum.hex()                                        // 40 lower-case hex digits; ends the sum
//   app::sha1_of_file(path)                          // a whole file, or why it could not be read

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/result.hpp"

namespace app {

class Sha1 {
public:
    Sha1();
    void update(std::string_view bytes);
    // The digest; the object takes no more bytes afterwards.
    std::array<std::uint8_t, 20> digest();
    std::string hex();

private:
    void block(const std::uint8_t* data);

    std::uint32_t state_[5];
    std::uint64_t length_ = 0;  // bytes so far
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
};

// Reads the file in large pieces; `cancelled` is asked between them and ends the read with an
// error when true.
app::Result<std::string> sha1_of_file(const std::filesystem::path& path, const std::function<bool()>& cancelled = {});

}  // namespace app
