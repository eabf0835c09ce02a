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

// Two files in one input: the first's length (32 bits, little-endian), the
// first, then the second, as the targets that read a pair split them.
template <class A, class B> std::vector<std::uint8_t> SEED_Pair(const A& first, const B& second) {
    const std::uint32_t n = std::uint32_t(first.size());
    std::vector<std::uint8_t> bytes = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                                       std::uint8_t(n >> 24)};
    bytes.insert(bytes.end(), first.begin(), first.end());
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}
