/*
 * Builds string tables as bytes, either with a header and ids or as bare offsets, with texts ended
 * by a zero. Offsets count from the table's first byte.
 */
#include "support/string_table_writer.h"

#include "lib/platform/files/pack.h"

namespace testsupport {

namespace {

void put_le(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = std::uint8_t(v >> (8 * i));
}

} // namespace

std::vector<std::uint8_t> string_table(const std::vector<StringEntry>& entries) {
    const std::size_t n = entries.size();
    // Ids and offsets get their room first, so out.size() is where the next text lands. For two
    // entries the ids sit at 16 and 20, the offsets at 24 and 28, and the first text at 32.
    std::vector<std::uint8_t> out(16 + 8 * n);
    put_le(out, 0, 0xFEFEFEFE);
    put_le(out, 4, std::uint32_t(n));
    for (std::size_t i = 0; i < n; ++i) {
        put_le(out, 16 + 4 * i, entries[i].id);
        put_le(out, 16 + 4 * n + 4 * i, std::uint32_t(out.size()));
        out.insert(out.end(), entries[i].text.begin(), entries[i].text.end());
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> bare_string_table(const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> out(4 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        put_le(out, 4 * i, std::uint32_t(out.size()));
        out.insert(out.end(), texts[i].begin(), texts[i].end());
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> packed(const std::vector<std::uint8_t>& bytes) {
    // Sized for the worst case, then trimmed to the length PACK_packto returns.
    std::vector<std::uint8_t> out(PACK_maxpackedsize(bytes.size()));
    out.resize(PACK_packto(bytes.data(), std::uint32_t(bytes.size()), out.data(), true));
    return out;
}

} // namespace testsupport
