/*
 * Stores integers by shifting, whatever the host's byte order, and writes whole buffers to disk.
 */
#include "bytewrite/bytewrite.h"

#include <cstdio>

namespace bytewrite {

void PutLE(std::uint8_t* p, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i, value >>= 8)
        p[i] = std::uint8_t(value);
}

void PutBE(std::uint8_t* p, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        p[i] = std::uint8_t(value);
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first, so a short write still closes the file and a failed flush returns false.
    return std::fclose(f) == 0 && ok;
}

} // namespace bytewrite
