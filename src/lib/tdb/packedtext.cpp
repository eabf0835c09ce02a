/*
 * Reads text out of a table's variable block, where a record's field holds a 32-bit offset to a
 * length followed by the text. In coded blocks the tree starts at the block's first byte, so the
 * same block supplies both the tree and the code bits. Decoding goes from node to node, one bit
 * per step, until a character turns up. The two check functions test a block and its values ahead
 * of use, and the readers still keep to the block's bounds themselves.
 */
#include "lib/tdb/packedtext.h"

#include "lib/tdb/bits.h"
#include "lib/tdb/table.h"

#include <cstring>

namespace {
// The field type fixes how many length bytes precede the text.
std::uint32_t lengthbytes(std::uint32_t type) {
    return type == VRDB_FT_PACKED1 ? 1 : type == VRDB_FT_PACKED2 ? 2 : 4;
}

bool readlength(const VRDB_Table* t, std::uint32_t type, std::uint32_t p, std::uint32_t* len) {
    const std::uint32_t n = lengthbytes(type);
    // Subtracting instead of adding keeps an offset near the top of the 32-bit range from wrapping
    // past the test.
    if (p >= t->varsize || t->varsize - p < n)
        return false;
    std::uint32_t v = 0;
    // Big-endian: the bytes 0x01 0x04 give 1 * 256 + 4 = 260.
    for (std::uint32_t i = 0; i < n; ++i)
        v = (v << 8) | t->varblock[p + i];
    *len = v;
    return true;
}

// Depth-first walk: 0 unseen, 1 on the path, 2 done.
bool walk(const std::uint8_t* block, std::size_t size, std::uint32_t node, std::uint8_t* state,
          int depth) {
    // A node takes four bytes, two for each bit value. Meeting a node that is still on the path
    // means a cycle.
    if (depth > 256 || (node + 1) * 4 > size || state[node] == 1)
        return false;
    // A subtree reached from two parents is walked once, which keeps the work linear in the nodes.
    if (state[node] == 2)
        return true;
    state[node] = 1;
    for (int b = 0; b < 2; ++b) {
        const std::uint8_t lo = block[node * 4 + b * 2];
        const std::uint8_t hi = block[node * 4 + b * 2 + 1];
        // A nonzero hi is a character and ends the code; a zero hi makes lo the number of the next
        // node.
        if (hi == 0 && !walk(block, size, lo, state, depth + 1))
            return false;
    }
    state[node] = 2;
    return true;
}
} // namespace

std::size_t VRDB_decodetext(const std::uint8_t* code, std::size_t codebytes,
                            const std::uint8_t* tree, std::size_t treebytes, std::uint32_t count,
                            char* destination, std::size_t capacity) {
    std::size_t out = 0;
    std::size_t bit = 0; // shared by all characters, most significant bit first
    const std::size_t bits = codebytes * 8;
    // One byte stays free for the terminator, which is written even for a count of 0, so capacity
    // must be at least 1.
    for (std::uint32_t c = 0; c < count && out + 1 < capacity; ++c) {
        std::uint32_t node = 0;
        int steps = 0;
        for (;;) {
            // The step limit ends a code that circles through the tree; the characters decoded so
            // far are kept.
            if (bit >= bits || ++steps > 256 || (node + 1) * 4 > treebytes) {
                destination[out] = 0;
                return out;
            }
            // Bit 10 lies in byte 1 and is shifted down by 7 - 2 = 5.
            const unsigned b = (code[bit >> 3] >> (7 - (bit & 7))) & 1;
            ++bit;
            const std::uint8_t lo = tree[node * 4 + b * 2];
            const std::uint8_t hi = tree[node * 4 + b * 2 + 1];
            if (hi != 0) {
                destination[out++] = static_cast<char>(hi);
                break;
            }
            node = lo;
        }
    }
    destination[out] = 0;
    return out;
}

void VRDB_packedget(const VRDB_Table* table, const VRDB_FieldDesc* field,
                    const std::uint8_t* record, char* destination) {
    // Set first so that the early return below leaves an empty text.
    destination[0] = 0;
    std::uint32_t p = 0;
    VRDB_bitget(record, field->offset, 32, &p, false);
    std::uint32_t len = 0;
    if (p == VRDB_EMPTYTEXT || !table->varblock || !readlength(table, field->type, p, &len))
        return;
    const std::uint32_t start = p + lengthbytes(field->type);
    const std::uint8_t* data = table->varblock + start;
    const std::size_t avail = table->varsize - start;
    // Here len counts characters, not bytes, so the code may use whatever is left of the block.
    if (table->flags & VRDB_TF_CODED) {
        VRDB_decodetext(data, avail, table->varblock, table->varsize, len, destination,
                        VRDB_PACKEDTEXTMAX);
        return;
    }
    std::size_t n = len < avail ? len : avail;
    if (n > VRDB_PACKEDTEXTMAX - 1)
        n = VRDB_PACKEDTEXTMAX - 1;
    std::memcpy(destination, data, n);
    destination[n] = 0;
}

bool VRDB_checkcodetree(const std::uint8_t* block, std::size_t size) {
    // Child numbers are single bytes, so 256 states cover every node the walk can reach.
    std::uint8_t state[256] = {};
    return walk(block, size, 0, state, 0);
}

bool VRDB_checkpacked(const VRDB_Table* table, const VRDB_FieldDesc* field,
                      const std::uint8_t* record) {
    std::uint32_t p = 0;
    VRDB_bitget(record, field->offset, 32, &p, false);
    if (p == VRDB_EMPTYTEXT)
        return true;
    std::uint32_t len = 0;
    if (!table->varblock || !readlength(table, field->type, p, &len))
        return false;
    const std::uint32_t start = p + lengthbytes(field->type);
    if (table->flags & VRDB_TF_CODED)
        return true; // code bits are bounded while decoding
    // readlength has made sure start is not past varsize, so the subtraction cannot wrap.
    return len <= table->varsize - start;
}
