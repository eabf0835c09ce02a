/*
 * Lays out string tables whose offsets count from the first byte of the member. The offset areas
 * are reserved first and filled in as each text is appended.
 */
#include "strtabwrite/string_table_writer.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/files/pack.h"

namespace strtabwrite {

using bytewrite::Put32;

std::vector<std::uint8_t> string_table(const std::vector<StringEntry>& entries) {
    const std::size_t n = entries.size();
    // Reserves the 16-byte header and both arrays, zero-filled; with two entries the first text
    // starts at byte 32.
    std::vector<std::uint8_t> out(16 + 8 * n);
    Put32(out, 0, 0xFEFEFEFE);
    Put32(out, 4, std::uint32_t(n));
    for (std::size_t i = 0; i < n; ++i) {
        Put32(out, 16 + 4 * i, entries[i].id);
        // The current size is where the next text begins, so this must come before the insert.
        Put32(out, 16 + 4 * n + 4 * i, std::uint32_t(out.size()));
        out.insert(out.end(), entries[i].text.begin(), entries[i].text.end());
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> bare_string_table(const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> out(4 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Put32(out, 4 * i, std::uint32_t(out.size()));
        out.insert(out.end(), texts[i].begin(), texts[i].end());
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> packed(const std::vector<std::uint8_t>& bytes) {
    // Allocates for the largest possible result, then cuts the buffer to the size the packer
    // returns.
    std::vector<std::uint8_t> out(PACK_maxpackedsize(bytes.size()));
    out.resize(PACK_packto(bytes.data(), std::uint32_t(bytes.size()), out.data(), true));
    return out;
}

} // namespace strtabwrite
