// Feeds arbitrary line bytes, in pieces as a port delivers them, to the
// serial transport's frame reader, and checks what it finds: every frame
// lies inside the buffer and encodes back to exactly the bytes it came from,
// and what is kept between pieces is never more than one frame.
// Input: records of {piece length byte, bytes}.
#include "lib/net/serwire.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t line[2048];
    int count = 0;
    std::size_t at = 0;
    while (at < size) {
        std::size_t piece = std::size_t(data[at++]) * 2;
        if (piece > size - at)
            piece = size - at;
        if (piece > sizeof line - std::size_t(count))
            piece = sizeof line - std::size_t(count);
        std::memcpy(line + count, data + at, piece);
        count += int(piece);
        at += piece;
        for (;;) {
            SerFrame f{};
            int discard = -1;
            int end = SERWIRE_scan(line, count, &f, &discard);
            if (discard < 0 || discard > count || end < 0 || end > count)
                __builtin_trap();
            if (end == 0) {
                // What is kept is one unfinished candidate, so the reader's
                // buffer can never fill up and stall.
                if (count - discard >= SERWIRE_MAXDATA + SERWIRE_OVERHEAD)
                    __builtin_trap();
                std::memmove(line, line + discard, std::size_t(count - discard));
                count -= discard;
                break;
            }
            std::uint8_t again[SERWIRE_MAXDATA + SERWIRE_OVERHEAD];
            int n = SERWIRE_write(again, sizeof again, f.a, f.b, f.data, f.length);
            if (n != end - discard || std::memcmp(again, line + discard, std::size_t(n)) != 0)
                __builtin_trap();
            std::memmove(line, line + end, std::size_t(count - end));
            count -= end;
        }
    }
    return 0;
}
