/*
 * Turns a name into a four-character id by hashing it without regard to ASCII case, then forcing
 * each byte of the hash into a 64-character alphabet.
 */
#include "lib/platform/fourcc.h"

#include <cstring>

namespace {
constexpr char kAlphabet[] = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
static_assert(sizeof kAlphabet == 65);

std::uint32_t hashUpper(const char* name) {
    std::uint32_t h = 0xFFFFFFFFu;
    if (name) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
            unsigned c = *p;
            if (c >= 'a' && c <= 'z') {
                c -= 32;
            }
            h = h * 33 + c;
        }
    }
    return h;
}
} // namespace

std::uint32_t FOURCC_fromname(const char* name) {
    const std::uint32_t h = hashUpper(name);
    unsigned char bytes[4];
    std::memcpy(bytes, &h, 4);
    for (unsigned char& b : bytes) {
        // Bytes already in the alphabet stay. A null name hashes to 0xFFFFFFFF; 0xFF & 63 is 63,
        // so its id is "____".
        if (b == 0 || !std::memchr(kAlphabet, b, 64)) {
            b = static_cast<unsigned char>(kAlphabet[b & 63]);
        }
    }
    std::uint32_t id;
    std::memcpy(&id, bytes, 4);
    return id;
}
