/*
 * Hashes names regardless of case: "a" and "A" both wrap round, modulo 2^32, to 32.
 */
#include "lib/platform/text/fehash.h"

std::uint32_t FEHashUpper(const char* text) {
    std::uint32_t h = 0xFFFFFFFFu;
    if (!text)
        return h;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned c = *p;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        h = h * 33 + c;
    }
    return h;
}
