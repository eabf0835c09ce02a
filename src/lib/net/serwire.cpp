/*
 * Builds serial frames and finds them again in a received byte stream. The scanner tries each
 * offset in turn, so it regains step after noise, and accepts a frame only when its length pair,
 * trailer and checksum agree. Nothing is kept between calls: the caller drops the discarded bytes
 * and scans the rest again once more have arrived.
 */
#include "lib/net/serwire.h"

#include "lib/platform/core/lebytes.h"

#include <cstring>

std::uint16_t SERWIRE_checksum(std::uint32_t a, std::uint32_t b, const std::uint8_t* data,
                               int length) {
    std::uint32_t h = 0;
    for (int i = 0; i < 4; ++i)
        h = h * 13 + ((a >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i)
        h = h * 13 + ((b >> (8 * i)) & 0xFF);
    for (int i = 0; i < length; ++i)
        h = h * 13 + data[i];
    // Wrapping of the 32-bit sum does not disturb the low 16 bits. With a = 1, b = 0 and no data,
    // h ends as 13^7 = 62748517, which is sent as 30565.
    return std::uint16_t(h);
}

int SERWIRE_write(std::uint8_t* out, int size, std::uint32_t a, std::uint32_t b,
                  const std::uint8_t* data, int length) {
    if (length < 0 || length > SERWIRE_MAXDATA || length + SERWIRE_OVERHEAD > size)
        return 0;
    out[0] = 'G';
    out[1] = 'S';
    out[2] = std::uint8_t(length);
    out[3] = std::uint8_t(length ^ 0xFF);
    LE_store32(out + 4, a);
    LE_store32(out + 8, b);
    if (length > 0)
        std::memcpy(out + 12, data, std::size_t(length));
    LE_store16(out + 12 + length, SERWIRE_checksum(a, b, data, length));
    out[14 + length] = '\r';
    out[15 + length] = '\n';
    return length + SERWIRE_OVERHEAD;
}

namespace {

// Whether the n bytes at p (n < 4) may still grow into a frame start.
bool maystart(const std::uint8_t* p, int n) {
    if (n >= 1 && p[0] != 'G')
        return false;
    if (n >= 2 && p[1] != 'S')
        return false;
    if (n >= 4 && (p[2] ^ 0xFF) != p[3])
        return false;
    return true;
}

} // namespace

int SERWIRE_scan(const std::uint8_t* bytes, int count, SerFrame* frame, int* discard) {
    for (int at = 0; at < count; ++at) {
        const std::uint8_t* p = bytes + at;
        int left = count - at;
        if (!maystart(p, left < 4 ? left : 4))
            continue;
        if (left < 4) {
            *discard = at;
            return 0;
        }
        int length = p[2];
        if (left < length + SERWIRE_OVERHEAD) {
            // A frame may still be arriving here.
            *discard = at;
            return 0;
        }
        std::uint32_t a = LE_load32(p + 4), b = LE_load32(p + 8);
        // A failed candidate moves the scan on by one byte, not by its length, because a real
        // frame may begin inside it.
        if (p[14 + length] != '\r' || p[15 + length] != '\n' ||
            LE_load16(p + 12 + length) != SERWIRE_checksum(a, b, p + 12, length))
            continue;
        frame->a = a;
        frame->b = b;
        frame->data = p + 12;
        frame->length = length;
        *discard = at;
        // Three noise bytes before a frame with 5 data bytes give *discard = 3 and a return of 3 +
        // 5 + 16 = 24.
        return at + length + SERWIRE_OVERHEAD;
    }
    *discard = count;
    return 0;
}
