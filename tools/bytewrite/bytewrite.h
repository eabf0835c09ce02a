// The byte writer every format writer under tools/ shares: little-endian
// appends and stores over the platform's byte helpers, big-endian stores for
// the formats that want them, padding, and whole files.
#pragma once

#include "lib/platform/core/lebytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bytewrite {

using Bytes = std::vector<std::uint8_t>;

// Appends at the end.
inline void Append8(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
}
inline void Append16(Bytes& out, std::uint32_t v) {
    out.resize(out.size() + 2);
    LE_store16(out.data() + out.size() - 2, v);
}
inline void Append24(Bytes& out, std::uint32_t v) {
    out.resize(out.size() + 3);
    LE_store24(out.data() + out.size() - 3, v);
}
inline void Append32(Bytes& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    LE_store32(out.data() + out.size() - 4, v);
}
inline void AppendFloat(Bytes& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Append32(out, v);
}
inline void AppendBytes(Bytes& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
// The text and its terminating zero; returns where it starts.
inline std::size_t AppendText(Bytes& out, std::string_view text) {
    const std::size_t at = out.size();
    AppendBytes(out, text);
    out.push_back(0);
    return at;
}

// Stores over bytes already there (the caller sized the buffer); a store
// past the end throws, as a writer's fault.
inline std::uint8_t* At(Bytes& out, std::size_t at, std::size_t n) {
    if (at > out.size() || n > out.size() - at)
        throw std::out_of_range("bytewrite::At - past the end");
    return out.data() + at;
}
inline void Put16(Bytes& out, std::size_t at, std::uint32_t v) {
    LE_store16(At(out, at, 2), v);
}
inline void Put24(Bytes& out, std::size_t at, std::uint32_t v) {
    LE_store24(At(out, at, 3), v);
}
inline void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
    LE_store32(At(out, at, 4), v);
}
inline void PutFloat(Bytes& out, std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, at, v);
}
// Reads back what a writer wrote (fixtures that damage a chosen field); a read
// past the end throws.
inline std::uint16_t Get16(const Bytes& in, std::size_t at) {
    return LE_load16(At(const_cast<Bytes&>(in), at, 2));
}
inline std::uint32_t Get32(const Bytes& in, std::size_t at) {
    return LE_load32(At(const_cast<Bytes&>(in), at, 4));
}
// The low `width` bytes (1..8) of `value`, least significant first.
void PutLE(std::uint8_t* p, std::uint64_t value, int width);
// The low `width` bytes (1..8) of `value`, most significant first.
void PutBE(std::uint8_t* p, std::uint64_t value, int width);

// Appends the low `width` bytes (1..8) of `value`, most significant first.
inline void AppendBE(Bytes& out, std::uint64_t value, int width) {
    out.resize(out.size() + std::size_t(width));
    PutBE(out.data() + out.size() - std::size_t(width), value, width);
}

// Zeros (or `fill`) up to the next multiple of `alignment`.
inline void Align(Bytes& out, std::size_t alignment, std::uint8_t fill = 0) {
    if (alignment > 1)
        out.resize((out.size() + alignment - 1) / alignment * alignment, fill);
}
inline std::size_t AlignUp(std::size_t n, std::size_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

// Writes the bytes to a file; false when it cannot be written whole.
bool WriteFile(const std::string& path, const Bytes& bytes);

} // namespace bytewrite
