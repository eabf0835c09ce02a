#include "lib/platform/text/wordwrap.h"

#include <cstring>

const char* TEXT_wordwrap(char* destination, const char* source, int width) {
    // The first word is always taken; blank is the split point after the
    // words accepted so far.
    const char* blank = std::strchr(source, ' ');
    while (blank) {
        const char* end = blank + 1;
        while (*end && *end != ' ') {
            ++end;
        }
        if (end - source >= width) {
            const auto len = static_cast<std::size_t>(blank - source);
            std::memcpy(destination, source, len);
            destination[len] = '\0';
            return blank + 1;
        }
        if (!*end) {
            break;
        }
        blank = end;
    }
    const std::size_t len = std::strlen(source);
    std::memcpy(destination, source, len + 1);
    return source + len;
}
