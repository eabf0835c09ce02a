/*
 * Converts between Windows-1252 and Unicode with one table for the bytes 0x80..0x9F; every other
 * byte equals its code point. The decoders index the table, while the encoder searches it for the
 * index. The holes differ by direction: the UTF-8 form shows them as U+FFFD, the UTF-16 form keeps
 * the byte value so that the encoder can give the same byte back. A null pointer yields an empty
 * string.
 */
#include "sys/cp1252.h"

#include <cstdint>

namespace sys {

namespace {

// Code points of 0x80..0x9F; 0 where the code page leaves a hole (shown as
// U+FFFD).
constexpr std::uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are enough, as no code point passed here exceeds 0xFFFF: 0x20AC becomes E2 82 AC.
void put(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string utf8_from_cp1252(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        std::uint32_t cp = *p;
        if (cp >= 0x80 && cp < 0xA0)
            cp = kHigh[cp - 0x80] ? kHigh[cp - 0x80] : 0xFFFD;
        put(out, cp);
    }
    return out;
}

std::u16string utf16_from_cp1252(const char* text) {
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        std::uint32_t cp = *p;
        if (cp >= 0x80 && cp < 0xA0 && kHigh[cp - 0x80])
            cp = kHigh[cp - 0x80];
        out += char16_t(cp);
    }
    return out;
}

std::string cp1252_from_utf16(const char16_t* text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; text && i < length && text[i] != 0; ++i) {
        const char16_t c = text[i];
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            out += char(c);
            continue;
        }
        // Stays '?' unless the table has the character: U+2019 sits at index 18, so it becomes
        // byte 0x92.
        char byte = '?';
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] == c || (kHigh[k] == 0 && c == 0x80 + k)) // the holes keep their value
                byte = char(0x80 + k);
        out += byte;
    }
    return out;
}

} // namespace sys
