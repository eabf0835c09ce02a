#include "lib/platform/text/strformat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

class Sink {
public:
    Sink(char* out, std::size_t size) : out_(out), size_(size) {}
    void Put(const char* text, std::size_t n) {
        for (std::size_t k = 0; k < n && used_ + 1 < size_; ++k)
            out_[used_++] = text[k];
    }
    std::size_t Finish() {
        if (size_ > 0)
            out_[used_] = '\0';
        return used_;
    }

private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
};

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

bool Fits(StrArg::Kind kind, char conversion) {
    switch (conversion) {
    case 'd':
    case 'i':
        return kind == StrArg::Int;
    case 'c':
        return kind == StrArg::Char || kind == StrArg::Int;
    case 's':
        return kind == StrArg::Text;
    case 'f':
        return kind == StrArg::Real;
    default:
        return false;
    }
}

} // namespace

std::size_t STR_format(char* out, std::size_t size, const char* format,
                       std::initializer_list<StrArg> args) {
    if (!out || size == 0)
        return 0;
    Sink sink(out, size);
    const StrArg* next = args.begin();
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            sink.Put(p++, 1);
            continue;
        }
        if (p[1] == '%') {
            sink.Put("%", 1);
            p += 2;
            continue;
        }
        // The conversion: flags, width and precision of two digits at most.
        const char* q = p + 1;
        while (*q && std::strchr("-+ 0#", *q) && q - p < 6)
            ++q;
        for (int n = 0; n < 2 && Digit(*q); ++n)
            ++q;
        if (*q == '.') {
            ++q;
            for (int n = 0; n < 2 && Digit(*q); ++n)
                ++q;
        }
        const char conversion = *q;
        if (!conversion || next == args.end() || !Fits(next->kind, conversion)) {
            // Not one the caller supplied: the text as it stands.
            const std::size_t n = conversion ? std::size_t(q - p + 1) : std::strlen(p);
            sink.Put(p, n);
            p += n;
            continue;
        }
        char spec[16];
        const std::size_t specLength = std::size_t(q - p + 1);
        std::memcpy(spec, p, specLength);
        spec[specLength] = '\0';
        char piece[512];
        int n = 0;
        switch (conversion) {
        case 'd':
        case 'i':
            spec[specLength - 1] = 'l';
            spec[specLength] = 'l';
            spec[specLength + 1] = 'd';
            spec[specLength + 2] = '\0';
            n = std::snprintf(piece, sizeof piece, spec, static_cast<long long>(next->i));
            break;
        case 'c':
            n = std::snprintf(piece, sizeof piece, spec, int(next->i & 0xFF));
            break;
        case 's':
            n = std::snprintf(piece, sizeof piece, spec, next->s);
            break;
        default:
            n = std::snprintf(piece, sizeof piece, spec, next->d);
            break;
        }
        if (n > 0)
            sink.Put(piece, std::min<std::size_t>(std::size_t(n), sizeof piece - 1));
        ++next;
        p = q + 1;
    }
    return sink.Finish();
}
