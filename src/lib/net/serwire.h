// Frames of the serial transport on the line:
//   "G" "S" L (L xor 0xFF) A[4] B[4] data[L] checksum[2] "\r\n"
// with little-endian words and a checksum over A, B and the data.
#pragma once

#include <cstdint>

constexpr int SERWIRE_OVERHEAD = 16;
constexpr int SERWIRE_MAXDATA = 255;

struct SerFrame {
    std::uint32_t a, b;
    const std::uint8_t* data; // inside the scanned buffer
    int length;
};

// h = h * 13 + byte over A, B (least significant byte first) and the data;
// the low 16 bits are sent.
std::uint16_t SERWIRE_checksum(std::uint32_t a, std::uint32_t b, const std::uint8_t* data,
                               int length);
// Writes one frame; the bytes written (length + 16), or 0 when length is
// outside 0..255 or the frame does not fit in size.
int SERWIRE_write(std::uint8_t* out, int size, std::uint32_t a, std::uint32_t b,
                  const std::uint8_t* data, int length);
// Looks for the first whole, valid frame in count bytes. Returns the offset
// just past it (the frame is in *frame), or 0 when there is none yet; then
// *discard is how many leading bytes can never start a frame and may go.
int SERWIRE_scan(const std::uint8_t* bytes, int count, SerFrame* frame, int* discard);
