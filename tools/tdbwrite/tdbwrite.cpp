/*
 * Builds tables in memory and writes them as one file image, with a CRC after the file header, the
 * directory, each table header and each table body. The constructor lays out the fields; slots are
 * then added and filled. The string mode must be chosen before strings are added, since choosing
 * it empties the variable block. A separate pass can walk a finished image and recompute its CRCs,
 * relying on the same layout the writer uses.
 */
#include "tdbwrite/tdbwrite.h"

#include "bytewrite/bytewrite.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tdbw {
namespace {
using bytewrite::Append16;
using bytewrite::Append32;

bool bytesfield(std::uint32_t type) {
    return type == kText || type == kBytes;
}

// Balanced code tree over chars[lo, hi); returns the entry that refers to it.
std::uint16_t buildtree(std::vector<std::uint8_t>& tree, const std::string& chars, std::size_t lo,
                        std::size_t hi, int& nodes, std::vector<std::string>& codes,
                        const std::string& prefix, int forced = -1) {
    // A leaf entry holds the character in its high byte and zero in the low one: 'a' gives 0x6100.
    if (hi - lo == 1 && forced < 0) {
        codes[std::uint8_t(chars[lo])] = prefix;
        return std::uint16_t(std::uint8_t(chars[lo]) << 8);
    }
    const int node = forced >= 0 ? forced : nodes++;
    if (std::size_t(node + 1) * 4 > tree.size())
        tree.resize(std::size_t(node + 1) * 4);
    std::uint16_t e0, e1;
    if (hi - lo == 1) { // a single character still needs a root node
        codes[std::uint8_t(chars[lo])] = prefix + "0";
        // Both branches hold the same character, so either bit leads to it.
        e0 = e1 = std::uint16_t(std::uint8_t(chars[lo]) << 8);
    } else {
        // Halving keeps code lengths within one bit of each other: a, b and c get the codes 0, 10
        // and 11.
        const std::size_t mid = lo + (hi - lo) / 2;
        e0 = buildtree(tree, chars, lo, mid, nodes, codes, prefix + "0");
        e1 = buildtree(tree, chars, mid, hi, nodes, codes, prefix + "1");
    }
    bytewrite::Put16(tree, node * 4, e0);
    bytewrite::Put16(tree, node * 4 + 2, e1);
    return std::uint16_t(node); // an inner node: high byte 0, low byte its number
}

// Collects the body twice: b goes into the file and forcrc is what the CRC covers. They differ
// only in the padding, which counts as zeros whatever padfill is.
std::vector<std::uint8_t> tablebody(const Table& t, std::uint32_t& bodycrc) {
    std::vector<std::uint8_t> b;
    for (const Field& f : t.fields) {
        Append32(b, f.type);
        Append32(b, f.offset);
        Append32(b, f.name);
        Append32(b, f.width);
    }
    // Records are left out only when both flags are set; either one alone still stores them.
    if ((t.flags & (kOnDemand | kNoRecords)) != (kOnDemand | kNoRecords))
        b.insert(b.end(), t.records.begin(), t.records.end());
    std::vector<std::uint8_t> forcrc = b;
    // An explicit varsize decides whether the block is written and how it is padded (13 gets 3
    // bytes), but varblock itself is copied whole.
    const std::uint32_t varsize = t.varsize == 0xFFFFFFFFu ? t.varblock.size() : t.varsize;
    if ((t.flags & (kPlainStrings | kCodedStrings)) && varsize) {
        b.insert(b.end(), t.varblock.begin(), t.varblock.end());
        forcrc.insert(forcrc.end(), t.varblock.begin(), t.varblock.end());
        if (varsize % 8) {
            const std::size_t pad = 8 - varsize % 8;
            b.insert(b.end(), pad, t.padfill);
            forcrc.insert(forcrc.end(), pad, 0);
        }
    }
    const std::size_t before = b.size();
    for (const Index& ix : t.indexes) {
        Append32(b, ix.key);
        b.push_back(std::uint8_t(ix.keys.size()));
        b.push_back(ix.duplicates ? 1 : 0);
        b.push_back(ix.condition ? 1 : 0);
        b.push_back(0);
        for (const IndexKey& k : ix.keys) {
            Append32(b, k.field);
            Append32(b, k.ascending ? 1 : 0);
        }
        if (ix.condition) {
            const Condition& c = *ix.condition;
            // Both operand heads come first, 16 bytes each, then op and a zero word, 40 bytes in
            // all, before any operand data; reseal steps over conditions by this layout.
            for (const Operand* o : {&c.left, &c.right}) {
                Append32(b, o->kind);
                Append32(b, o->length);
                Append32(b, o->value);
                Append32(b, o->table);
            }
            Append32(b, c.op);
            Append32(b, 0);
            for (const Operand* o : {&c.left, &c.right})
                if (o->kind <= 1)
                    b.insert(b.end(), o->data.begin(), o->data.end());
        }
    }
    forcrc.insert(forcrc.end(), b.begin() + before, b.end());
    bodycrc = crc(forcrc.data(), forcrc.size());
    return b;
}
} // namespace

// Takes each byte from its top bit down and does not invert the result, so passing an earlier
// result as reg continues it over further data.
std::uint32_t crc(const std::uint8_t* data, std::size_t n, std::uint32_t reg) {
    for (std::size_t i = 0; i < n; ++i) {
        reg ^= std::uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    return reg;
}

// The length counts the terminating zero, so it matches the size of data: a text of two characters
// has length 3.
Operand Operand::text(std::string_view t) {
    Operand o{0, std::uint32_t(t.size() + 1), 0, 0, {}};
    o.data.assign(t.begin(), t.end());
    o.data.push_back(0);
    return o;
}

// Bits count from the lowest bit of byte 0, and value goes in low bit first: offset 6 with width 4
// fills bits 6 and 7 of one byte and bits 0 and 1 of the next. Neighbouring bits are kept.
void bitset(std::uint8_t* rec, std::uint32_t offset, std::uint32_t width, std::uint32_t value) {
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint32_t bit = offset + i;
        if ((value >> i) & 1)
            rec[bit / 8] |= std::uint8_t(1 << (bit % 8));
        else
            rec[bit / 8] &= std::uint8_t(~(1 << (bit % 8)));
    }
}

// Uses the bit order of bitset; bits above width come back as zero, so signed values are not
// sign-extended.
std::uint32_t bitget(const std::uint8_t* rec, std::uint32_t offset, std::uint32_t width) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint32_t bit = offset + i;
        v |= std::uint32_t((rec[bit / 8] >> (bit % 8)) & 1) << i;
    }
    return v;
}

Table::Table(std::uint32_t n, std::vector<FieldSpec> specs, std::uint16_t cap) {
    name = n;
    capacity = cap;
    std::stable_sort(specs.begin(), specs.end(),
                     [](const FieldSpec& a, const FieldSpec& b) { return a.name < b.name; });
    std::uint32_t sum = 0;
    for (const FieldSpec& s : specs) {
        fields.push_back(Field{s.type, 0, s.name, s.width});
        sum += s.width;
    }
    std::uint32_t bit = 0;
    // Places 32-bit fields first, then 16-bit ones, other whole-byte widths and last the rest, so
    // every whole-byte field starts on a byte boundary, as setbytes needs. Fields of 1, 32 and 16
    // bits land at bits 48, 0 and 32.
    for (int group = 0; group < 4; ++group) {
        for (Field& f : fields) {
            const int g = f.width == 32 ? 0 : f.width == 16 ? 1 : f.width % 8 == 0 ? 2 : 3;
            if (g == group) {
                f.offset = bit;
                bit += f.width;
            }
        }
    }
    if (sum < 16)
        sum = 16;
    // Rounds up to 32-bit words with at least one bit to spare for the deleted flag at the very
    // end: 31 bits of fields give 4 bytes, 32 bits give 8.
    recordsize = (sum + 32) / 32 * 4;
    deletedbit = recordsize * 8 - 1;
    records.assign(std::size_t(capacity) * recordsize, 0);
}

int Table::field(std::uint32_t fieldname) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == fieldname)
            return int(i);
    return -1;
}

// Hands out slots in order and does not reuse removed ones, since remove leaves slotsinuse as it
// is.
std::uint16_t Table::add() {
    if (slotsinuse >= capacity)
        throw std::out_of_range("tdbw::Table::add - table full");
    return slotsinuse++;
}

// The free list runs through the records, the first two bytes of a removed one holding the
// previous head. In a fresh table, removing slots 2 and then 5 leaves firstfree at 5, slot 5
// pointing to 2 and slot 2 holding 0xFFFF as the end. The link overwrites field data in those
// bytes.
void Table::remove(std::uint16_t slot) {
    std::uint8_t* rec = record(slot);
    bitset(rec, deletedbit, 1, 1);
    LE_store16(rec, firstfree);
    firstfree = slot;
    ++freecount;
}

void Table::set(std::uint16_t slot, std::uint32_t fieldname, std::uint32_t value) {
    const int f = field(fieldname);
    if (f < 0)
        throw std::invalid_argument("tdbw::Table::set - no such field");
    const Field& fd = fields[std::size_t(f)];
    // A packed field keeps a 32-bit offset into varblock in the record, whatever its stated width.
    bitset(record(slot), fd.offset, fd.type >= kPacked1 ? 32 : fd.width, value);
}

void Table::setfloat(std::uint16_t slot, std::uint32_t fieldname, float value) {
    std::uint32_t bits;
    // Copies the bit pattern, since passing the float on would convert the number: 1.0f is stored
    // as 0x3F800000.
    std::memcpy(&bits, &value, 4);
    set(slot, fieldname, bits);
}

void Table::setbytes(std::uint16_t slot, std::uint32_t fieldname, std::string_view bytes) {
    const int f = field(fieldname);
    if (f < 0 || !bytesfield(fields[std::size_t(f)].type))
        throw std::invalid_argument("tdbw::Table::setbytes - no such text field");
    const Field& fd = fields[std::size_t(f)];
    std::uint8_t* dst = record(slot) + fd.offset / 8;
    // Clearing first wipes what a longer earlier value left behind. Longer input is cut, and input
    // that fills the field gets no terminating zero.
    std::memset(dst, 0, fd.width / 8);
    std::memcpy(dst, bytes.data(), std::min<std::size_t>(bytes.size(), fd.width / 8));
}

std::uint32_t Table::get(std::uint16_t slot, std::uint32_t fieldname) const {
    const int f = field(fieldname);
    const Field& fd = fields[std::size_t(f)];
    return bitget(records.data() + slot * recordsize, fd.offset,
                  fd.type >= kPacked1 ? 32 : fd.width);
}

void Table::plainstrings() {
    flags = (flags & ~kCodedStrings) | kPlainStrings;
    varblock.clear();
}

void Table::codedstrings(std::string_view alphabet) {
    flags = (flags & ~kPlainStrings) | kCodedStrings;
    std::string chars(alphabet);
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    // Character 0 cannot be coded, because its leaf entry would be 0, the same as a reference to
    // node 0.
    chars.erase(std::remove(chars.begin(), chars.end(), '\0'), chars.end());
    codes_.assign(256, std::string());
    // The tree takes the start of the block, and string offsets count it: the alphabet abc needs
    // two nodes of 4 bytes, so the first string gets offset 8.
    varblock.clear();
    int nodes = 1;
    if (!chars.empty())
        buildtree(varblock, chars, 0, chars.size(), nodes, codes_, "", 0);
}

std::uint32_t Table::addstring(std::uint32_t type, std::string_view text) {
    const std::uint32_t at = std::uint32_t(varblock.size());
    const int lenbytes = type == kPacked1 ? 1 : type == kPacked2 ? 2 : 4;
    varblock.resize(at + std::size_t(lenbytes));
    // The length counts the characters of the text, not the bytes their codes take.
    bytewrite::PutBE(varblock.data() + at, text.size(), lenbytes); // lengths are big-endian
    if (flags & kCodedStrings) {
        std::string bits;
        for (char c : text) {
            const std::string& code = codes_[std::uint8_t(c)];
            if (code.empty())
                throw std::invalid_argument("tdbw::Table::addstring - character not coded");
            bits += code;
        }
        // Packs the codes from the top bit down and fills up the last byte with zeros: 101 becomes
        // 0xA0.
        for (std::size_t i = 0; i < bits.size(); i += 8) {
            std::uint8_t byte = 0;
            for (std::size_t j = 0; j < 8; ++j)
                if (i + j < bits.size() && bits[i + j] == '1')
                    byte |= std::uint8_t(0x80 >> j);
            varblock.push_back(byte);
        }
    } else {
        varblock.insert(varblock.end(), text.begin(), text.end());
    }
    return at;
}

void Table::setstring(std::uint16_t slot, std::uint32_t fieldname, std::string_view text) {
    const int f = field(fieldname);
    if (f < 0)
        throw std::invalid_argument("tdbw::Table::setstring - no such field");
    set(slot, fieldname, addstring(fields[std::size_t(f)].type, text));
}

std::vector<std::uint8_t> write(const File& file) {
    std::vector<std::uint8_t> out;
    out.push_back(file.signature[0]);
    out.push_back(file.signature[1]);
    for (int i = 0; i < 3; ++i)
        out.push_back(file.version[i]);
    for (int i = 0; i < 3; ++i)
        out.push_back(file.spare[i]);
    Append32(out, file.word8);
    Append32(out, file.word12);
    Append32(out, std::uint32_t(file.tables.size()));
    Append32(out, crc(out.data(), out.size()));

    std::vector<std::vector<std::uint8_t>> bodies;
    std::vector<std::uint32_t> at;
    std::uint32_t pos = 0;
    for (const Table& t : file.tables) {
        std::vector<std::uint8_t> b;
        Append32(b, t.flags);
        Append32(b, t.recordsize);
        Append32(b, t.deletedbit);
        Append32(b, t.varsize == 0xFFFFFFFFu ? std::uint32_t(t.varblock.size()) : t.varsize);
        Append16(b, t.capacity);
        Append16(b, t.slotsinuse);
        Append16(b, t.freecount);
        Append16(b, t.firstfree);
        b.push_back(std::uint8_t(t.fields.size()));
        b.push_back(std::uint8_t(t.indexes.size()));
        b.insert(b.end(), t.reserved, t.reserved + 6);
        // The table header must come to exactly 32 bytes by now; reseal reads it, and finds this
        // CRC, by fixed offsets.
        Append32(b, crc(b.data(), 32));
        std::uint32_t bodycrc = 0;
        std::vector<std::uint8_t> body = tablebody(t, bodycrc);
        b.insert(b.end(), body.begin(), body.end());
        Append32(b, bodycrc);
        at.push_back(pos);
        pos += std::uint32_t(b.size());
        bodies.push_back(std::move(b));
    }
    std::vector<std::uint8_t> dir;
    for (std::size_t i = 0; i < file.tables.size(); ++i) {
        Append32(dir, file.tables[i].name);
        // Given offsets change only the directory, not where the bodies lie; tables beyond the end
        // of that list get their real offset.
        Append32(dir, i < file.offsets.size() ? file.offsets[i] : at[i]);
    }
    out.insert(out.end(), dir.begin(), dir.end());
    Append32(out, crc(dir.data(), dir.size()));
    for (const auto& b : bodies)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

void reseal(std::vector<std::uint8_t>& b) {
    using bytewrite::Get16;
    using bytewrite::Get32;
    using bytewrite::Put32;
    const std::size_t n = b.size();
    if (n < 24)
        return;
    Put32(b, 20, crc(b.data(), 20));
    // Held in 64 bits so that a damaged count times 8 cannot wrap around and pass the check below.
    const std::uint64_t count = Get32(b, 16);
    const std::size_t dir = 24;
    if (dir + count * 8 + 4 > n)
        return;
    Put32(b, dir + count * 8, crc(&b[dir], count * 8));
    const std::uint64_t base = dir + count * 8 + 4;
    std::uint64_t pos = base;
    for (std::uint64_t i = 0; i < count; ++i) {
        // A directory offset can move the walk forward but not back: one that lies before the end
        // of the previous table is replaced by that end, so tables already done are not written
        // over.
        pos = std::max<std::uint64_t>(pos, base + Get32(b, dir + i * 8 + 4));
        if (pos + 36 > n)
            return;
        const std::uint8_t* h = &b[pos];
        Put32(b, pos + 32, crc(h, 32));
        const std::uint32_t flags = Get32(b, pos);
        // Rebuilds the body's size from the header by the rules of tablebody: 16 bytes a field,
        // then the records, then the variable block.
        std::uint64_t size = 16ull * h[24];
        if ((flags & (kOnDemand | kNoRecords)) != (kOnDemand | kNoRecords))
            size += std::uint64_t(Get16(b, pos + 16)) * Get32(b, pos + 4);
        const std::uint32_t varsize = Get32(b, pos + 12);
        std::uint64_t pad = 0;
        if ((flags & (kPlainStrings | kCodedStrings)) && varsize) {
            size += varsize;
            pad = varsize % 8 ? 8 - varsize % 8 : 0;
        }
        const std::uint64_t body = pos + 36;
        std::uint64_t end = body + size + pad;
        for (std::uint32_t k = 0; k < h[25]; ++k) {
            if (end + 8 > n)
                return;
            const std::uint8_t* ix = &b[end];
            std::uint64_t length = 8 + 8ull * ix[4];
            if (ix[6] == 1) { // a condition and its operands' data
                if (end + length + 40 > n)
                    return;
                const std::size_t c = end + length;
                length += 40;
                // Kinds 0 and 1 are the ones followed by data, whose size is the second word of
                // the operand's head.
                for (int side = 0; side < 2; ++side)
                    if (Get32(b, c + 16 * side) <= 1)
                        length += Get32(b, c + 16 * side + 4);
            }
            end += length;
        }
        if (end + 4 > n || body + size > n)
            return;
        // The padding counts as zeros, whatever it holds.
        std::vector<std::uint8_t> forcrc(b.begin() + std::ptrdiff_t(body),
                                         b.begin() + std::ptrdiff_t(end));
        std::fill_n(forcrc.begin() + std::ptrdiff_t(size), pad, 0);
        Put32(b, end, crc(forcrc.data(), forcrc.size()));
        pos = end + 4;
    }
}

} // namespace tdbw
