// The seed writers' one way to write a corpus file: the bytes, after an
// optional first byte the fuzz target reads as its mode. False when the file
// cannot be written whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline bool SEED_Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
                       int mode = -1) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = mode < 0 || std::fputc(mode, f) != EOF;
    ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
