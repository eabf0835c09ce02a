/*
 * Expands a format that comes from data without letting it decide which arguments are read.
 * STR_format copies plain runs, parses each conversion itself and hands snprintf a rebuilt spec
 * for one checked argument at a time. Pieces go through Out, which drops whatever exceeds the
 * remaining room, so the write position never passes the byte kept for the terminator.
 */
#include "lib/platform/text/strformat.h"

#include <cstdio>
#include <cstring>

namespace {

struct Out {
    char* at;
    std::size_t left; // room before the terminator

    void put(const char* s, std::size_t n) {
        const std::size_t k = n < left ? n : left;
        std::memcpy(at, s, k);
        at += k;
        left -= k;
    }
};

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::size_t STR_format(char* out, std::size_t size, const char* format, const StrArg* args,
                       std::size_t count) {
    if (!out || size == 0)
        return 0;
    Out o{out, size - 1};
    std::size_t next = 0;
    for (const char* p = format ? format : ""; *p;) {
        if (*p != '%') {
            const char* end = std::strchr(p, '%');
            const std::size_t n = end ? std::size_t(end - p) : std::strlen(p);
            o.put(p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            o.put("%", 1);
            p += 2;
            continue;
        }
        // The conversion: flags, at most two digits of width and of
        // precision, then its letter.
        const char* q = p + 1;
        while (isFlag(*q) && q - p < 6)
            ++q;
        for (int d = 0; d < 2 && isDigit(*q); ++d)
            ++q;
        if (*q == '.') {
            ++q;
            for (int d = 0; d < 2 && isDigit(*q); ++d)
                ++q;
        }
        const char c = *q;
        const bool numeric = c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'c';
        const bool text = c == 's';
        const StrArg* arg = next < count && args ? &args[next] : nullptr;
        // The cursor next stays put on a mismatch, so "%s %d" with the single number 7 prints "%s
        // 7".
        if (!arg ||
            !((numeric && arg->kind == StrArg::Number) || (text && arg->kind == StrArg::Text))) {
            // Not one this caller supplied: shown as written.
            const std::size_t n = c ? std::size_t(q - p + 1) : std::size_t(q - p);
            // At the end of the format c is the terminator and is left out of n, so the loop still
            // meets it and stops.
            o.put(p, n);
            p += n;
            continue;
        }
        // The parsing limits bound this: "%", five flags, two digits, a dot and two digits are 11
        // characters; "ll", the letter and a zero make 15.
        char spec[16];
        const std::size_t specLength = std::size_t(q - p);
        std::memcpy(spec, p, specLength);
        char piece[256];
        int n;
        if (text) {
            spec[specLength] = 's';
            spec[specLength + 1] = '\0';
            n = std::snprintf(piece, sizeof piece, spec, arg->text ? arg->text : "");
        } else if (c == 'c') {
            spec[specLength] = 'c';
            spec[specLength + 1] = '\0';
            n = std::snprintf(piece, sizeof piece, spec,
                              int(static_cast<unsigned char>(arg->number)));
        } else {
            // The number is 64-bit, so "%5d" is rebuilt as "%5lld"; without "ll" snprintf would
            // read the wrong type.
            spec[specLength] = 'l';
            spec[specLength + 1] = 'l';
            spec[specLength + 2] = c;
            spec[specLength + 3] = '\0';
            n = std::snprintf(piece, sizeof piece, spec, static_cast<long long>(arg->number));
        }
        // snprintf returns the length it wanted, which for a long text can exceed piece; at most
        // 255 characters are there to copy.
        if (n > 0)
            o.put(piece, std::size_t(n) < sizeof piece ? std::size_t(n) : sizeof piece - 1);
        ++next;
        p = q + 1;
    }
    *o.at = '\0';
    return std::size_t(o.at - out);
}
