/*
 * Computes an MD5 digest over data that may arrive in pieces. After MD5_init, MD5_update gathers
 * bytes in a 64-byte buffer and passes each full one to block, which mixes it into the state.
 * MD5_final feeds the padding and the length through MD5_update too, so it changes the state, and
 * the context needs MD5_init before it can be used again. The fill level of the buffer is not
 * stored but derived from the byte count.
 */
#include "lib/net/md5.h"

#include "lib/platform/core/lebytes.h"

#include <cstring>

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must lie within 1 to 31, as a shift by 32 is undefined; the table's values run from 4 to 23.
std::uint32_t rotl(std::uint32_t x, int n) {
    return x << n | x >> (32 - n);
}

void block(std::uint32_t state[4], const std::uint8_t* p) {
    std::uint32_t m[16];
    // Words are read as little-endian whatever the machine, as MD5 requires.
    for (int i = 0; i < 16; ++i)
        m[i] = LE_load32(p + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all 16 words once in its own order; this one starts with 1, 6, 11,
            // 0.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The four variables change places at each step, so the old d is saved before it is
        // overwritten.
        std::uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    // Adding to the earlier state, not replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void MD5_init(MD5Context* c) {
    c->state[0] = 0x67452301;
    c->state[1] = 0xefcdab89;
    c->state[2] = 0x98badcfe;
    c->state[3] = 0x10325476;
    c->count = 0;
}

void MD5_update(MD5Context* c, const void* data, std::int32_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!p)
        return;
    // A negative length means a terminated string, whose terminator is not hashed.
    std::size_t n = length < 0 ? std::strlen(static_cast<const char*>(data)) : std::size_t(length);
    // Must be read before the count grows, since it tells where the waiting bytes end.
    std::uint32_t used = c->count % 64;
    c->count += std::uint32_t(n);
    while (n > 0) {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and 6 begin the next.
        std::size_t take = 64 - used < n ? 64 - used : n;
        std::memcpy(c->buffer + used, p, take);
        used += std::uint32_t(take);
        p += take;
        n -= take;
        if (used == 64) {
            block(c->state, c->buffer);
            used = 0;
        }
    }
}

void MD5_final(MD5Context* c, void* out, std::int32_t length) {
    // Taken before the padding, because MD5_update counts those bytes as well.
    std::uint64_t bits = std::uint64_t(c->count) * 8;
    std::uint8_t pad[72] = {0x80};
    std::uint32_t used = c->count % 64;
    // Pads to 56 bytes modulo 64, leaving 8 for the length, with at least one byte: 10 used gives
    // 46, 56 gives 64, 60 gives 60. The length then fills the block exactly, so nothing is left
    // waiting.
    std::uint32_t padlength = used < 56 ? 56 - used : 120 - used;
    std::uint8_t size[8];
    LE_store32(size, std::uint32_t(bits));
    LE_store32(size + 4, std::uint32_t(bits >> 32));
    MD5_update(c, pad, std::int32_t(padlength));
    MD5_update(c, size, 8);
    std::uint8_t digest[16];
    for (int i = 0; i < 4; ++i)
        LE_store32(digest + 4 * i, c->state[i]);
    // The length chooses the form: 16 gives the raw digest, 33 or more gives 32 hex digits and a
    // terminator. With other values nothing is written.
    if (length == 16) {
        std::memcpy(out, digest, 16);
    } else if (length >= 33) {
        static const char hex[] = "0123456789abcdef";
        auto* text = static_cast<char*>(out);
        for (int i = 0; i < 16; ++i) {
            text[2 * i] = hex[digest[i] >> 4];
            text[2 * i + 1] = hex[digest[i] & 15];
        }
        text[32] = '\0';
    }
}
