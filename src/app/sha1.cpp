/*
 * Computes SHA-1 over bytes that arrive in pieces of any size, and over whole files. update()
 * gathers input into 64-byte blocks and block() mixes each into the five state words; digest()
 * feeds the padding through update() too and then writes the state out. That changes the running
 * state, so an object yields its sum once, through either digest() or hex().
 */
#include "app/sha1.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace app {

namespace {

// n must lie between 1 and 31, as a shift by 32 is undefined; the rounds use 1, 5 and 30.
inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so neither alignment nor the host's byte order matters: 12 34 56 78 becomes
// 0x12345678.
inline std::uint32_t big_endian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

Sha1::Sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

// The 80 rounds, unrolled five at a time so the working variables change names instead of
// places; the message schedule is a 16-word ring computed as it is needed.
#define WF_SHA1_W(i) (w[(i) & 15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define WF_SHA1_R0(v, x, y, z, u, i) u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + rotl(v, 5); x = rotl(x, 30);
// Same mixing as R0, but from round 16 on the word is derived. Round 16 computes w[0] from w[13],
// w[8], w[2] and the old w[0], overwriting it, so rounds must run in ascending order and each
// expand the word once.
#define WF_SHA1_R1(v, x, y, z, u, i) u += ((x & (y ^ z)) ^ z) + WF_SHA1_W(i) + 0x5A827999u + rotl(v, 5); x = rotl(x, 30);
#define WF_SHA1_R2(v, x, y, z, u, i) u += (x ^ y ^ z) + WF_SHA1_W(i) + 0x6ED9EBA1u + rotl(v, 5); x = rotl(x, 30);
#define WF_SHA1_R3(v, x, y, z, u, i) u += (((x | y) & z) | (x & y)) + WF_SHA1_W(i) + 0x8F1BBCDCu + rotl(v, 5); x = rotl(x, 30);
#define WF_SHA1_R4(v, x, y, z, u, i) u += (x ^ y ^ z) + WF_SHA1_W(i) + 0xCA62C1D6u + rotl(v, 5); x = rotl(x, 30);
// Each round passes the names shifted by one; after five they are back in place, so groups can
// follow each other directly.
#define WF_SHA1_FIVE(R, i) \
    R(a, b, c, d, e, (i)) R(e, a, b, c, d, (i) + 1) R(d, e, a, b, c, (i) + 2) R(c, d, e, a, b, (i) + 3) R(b, c, d, e, a, (i) + 4)

void Sha1::block(const std::uint8_t* data) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = big_endian(data + 4 * i);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    // Only rounds 0 to 15 read message words directly, so the group starting at 15 is written out
    // to switch macros after its first round.
    WF_SHA1_FIVE(WF_SHA1_R0, 0) WF_SHA1_FIVE(WF_SHA1_R0, 5) WF_SHA1_FIVE(WF_SHA1_R0, 10)
    WF_SHA1_R0(a, b, c, d, e, 15) WF_SHA1_R1(e, a, b, c, d, 16) WF_SHA1_R1(d, e, a, b, c, 17)
    WF_SHA1_R1(c, d, e, a, b, 18) WF_SHA1_R1(b, c, d, e, a, 19)
    WF_SHA1_FIVE(WF_SHA1_R2, 20) WF_SHA1_FIVE(WF_SHA1_R2, 25) WF_SHA1_FIVE(WF_SHA1_R2, 30) WF_SHA1_FIVE(WF_SHA1_R2, 35)
    WF_SHA1_FIVE(WF_SHA1_R3, 40) WF_SHA1_FIVE(WF_SHA1_R3, 45) WF_SHA1_FIVE(WF_SHA1_R3, 50) WF_SHA1_FIVE(WF_SHA1_R3, 55)
    WF_SHA1_FIVE(WF_SHA1_R4, 60) WF_SHA1_FIVE(WF_SHA1_R4, 65) WF_SHA1_FIVE(WF_SHA1_R4, 70) WF_SHA1_FIVE(WF_SHA1_R4, 75)
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

#undef WF_SHA1_W
#undef WF_SHA1_R0
#undef WF_SHA1_R1
#undef WF_SHA1_R2
#undef WF_SHA1_R3
#undef WF_SHA1_R4
#undef WF_SHA1_FIVE

// Between calls buffered_ stays below 64. With 10 bytes held, 100 new ones first fill the block
// with 54, and the remaining 46 are kept for later.
void Sha1::update(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    length_ += size;
    if (buffered_ > 0) {
        const std::size_t n = std::min(size, 64 - buffered_);
        std::memcpy(buffer_ + buffered_, data, n);
        buffered_ += n;
        data += n;
        size -= n;
        if (buffered_ < 64) return;
        block(buffer_);
        buffered_ = 0;
    }
    for (; size >= 64; data += 64, size -= 64) block(data);
    std::memcpy(buffer_, data, size);
    buffered_ = size;
}

std::array<std::uint8_t, 20> Sha1::digest() {
    // Taken before padding, because update() counts the padding bytes in length_ as well.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80;
    update(std::string_view(reinterpret_cast<const char*>(&one), 1));
    const std::uint8_t zero[64] = {};
    // Zeros up to byte 56 of a block leave room for the 8 length bytes. After a 3-byte message and
    // the 0x80, buffered_ is 4 and 116 % 64 = 52 zeros follow; at 60 it takes 60, running into the
    // next block.
    update(std::string_view(reinterpret_cast<const char*>(zero), (64 + 56 - buffered_) % 64));
    std::uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(std::string_view(reinterpret_cast<const char*>(tail), 8));
    std::array<std::uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return out;
}

std::string Sha1::hex() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : digest()) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

app::Result<std::string> sha1_of_file(const std::filesystem::path& path, const std::function<bool()>& cancelled) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return app::fail(std::strerror(errno));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr std::size_t kPiece = 1 << 20;
    auto buffer = std::make_unique<char[]>(kPiece);
    Sha1 sum;
    for (;;) {
        // Asked before each read, so a cancellation waits for at most one piece of 1 MiB.
        if (cancelled && cancelled()) {
            ::close(fd);
            return app::fail("abgebrochen");
        }
        const ssize_t n = ::read(fd, buffer.get(), kPiece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close() may change errno.
            const int error = errno;
            ::close(fd);
            return app::fail(std::strerror(error));
        }
        // Only zero means the end; a short read is simply added. An empty file gives the sum of no
        // bytes, not an error.
        if (n == 0) break;
        sum.update(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return sum.hex();
}

}  // namespace app
