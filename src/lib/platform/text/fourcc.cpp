/*
 * Turns a name's hash into four printable characters; the mapping loses information, so different
 * names can share an identifier.
 */
#include "lib/platform/text/fourcc.h"

#include "lib/platform/text/fehash.h"

#include <cstring>

namespace {
constexpr char kAlphabet[] = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
static_assert(sizeof kAlphabet == 65);

} // namespace

std::uint32_t FOURCC_fromname(const char* name) {
    const std::uint32_t h = FEHashUpper(name);
    unsigned char bytes[4];
    std::memcpy(bytes, &h, 4);
    for (unsigned char& b : bytes) {
        if (b == 0 || !std::memchr(kAlphabet, b, 64)) {
            // The mask gives 0..63, so 0xFF picks '_'.
            b = static_cast<unsigned char>(kAlphabet[b & 63]);
        }
    }
    std::uint32_t id;
    std::memcpy(&id, bytes, 4);
    return id;
}
