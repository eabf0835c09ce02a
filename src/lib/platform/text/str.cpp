/*
 * Turns single-byte game text into what its callers need: STR_towide widens it to UTF-16 and
 * STR_formatnames fills names into it. Both write into the caller's buffer, end it with a zero and
 * cut what does not fit. A null text or format reads as empty.
 */
#include "lib/platform/text/str.h"

namespace {

// Windows-1252 0x80..0x9F; the five codes it leaves undefined map to the C1
// control of the same value.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::size_t STR_towide(char16_t* out, std::size_t size, const char* text) {
    if (!out || size == 0)
        return 0;
    std::size_t n = 0;
    // Only 0x80..0x9F needs the table; elsewhere Windows-1252 and Unicode agree, so 0xE9 becomes
    // 0x00E9 while 0x80 becomes 0x20AC.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
         *p && n + 1 < size; ++p)
        out[n++] = (*p >= 0x80 && *p < 0xA0) ? CP1252_HIGH[*p - 0x80] : char16_t(*p);
    out[n] = 0;
    return n;
}

std::size_t STR_formatnames(char* out, std::size_t size, const char* format,
                            const char* const* names, std::size_t count) {
    if (!out || size == 0)
        return 0;
    std::size_t n = 0;
    std::size_t next = 0;
    auto put = [&](char c) {
        if (n + 1 < size)
            out[n++] = c;
    };
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const char* name = next < count && names ? names[next] : nullptr;
            // With one name, "%s-%s" gives the name and a dash: the second "%s" is consumed but
            // adds nothing.
            ++next;
            for (const char* q = name ? name : ""; *q; ++q)
                put(*q);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else {
            put(*p);
        }
    }
    out[n] = '\0';
    return n;
}
