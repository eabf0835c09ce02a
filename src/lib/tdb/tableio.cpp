/*
 * Checks table layouts and stored records that came from outside, and turns index descriptors into
 * bytes and back. VRDB_checklayout has to come first, since VRDB_checkrecords relies on the field
 * offsets, deleted bit and slot counts it has bounded. VRDB_readindex pulls a descriptor from a
 * byte source in stream order: head, keys, then an optional condition with its constants;
 * VRDB_writeindex lays out the same form. An index that was read stays empty until VRDB_indexload,
 * and joins its table only through VRDB_indexappend.
 */
#include "lib/tdb/tableio.h"

#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/packedtext.h"
#include "lib/tdb/table.h"

#include <cstring>
#include <initializer_list>

namespace {
constexpr std::uint32_t kBad = VRDB_ESIGNATURE;
// Condition constants longer than this cannot come from any field comparison.
constexpr std::uint32_t kMaxConstant = 65536;

bool validfield(const VRDB_FieldDesc& f, std::uint32_t bits) {
    std::uint32_t w = f.width;
    switch (f.type) {
    case VRDB_FT_TEXT:
    case VRDB_FT_BYTES:
        if (w == 0 || w % 8 || f.offset % 8)
            return false;
        break;
    case VRDB_FT_SIGNED:
    case VRDB_FT_UNSIGNED:
        if (w == 0 || w > 32)
            return false;
        break;
    case VRDB_FT_FLOAT:
        if (w != 32)
            return false;
        break;
    case VRDB_FT_PACKED1:
    case VRDB_FT_PACKED2:
    case VRDB_FT_PACKED4:
        w = 32; // the field holds a 32-bit offset whatever its declared width
        break;
    default:
        return false;
    }
    // Comparing w with the room left avoids a sum that could wrap. In a 16-byte record (128 bits)
    // a 32-bit field may start at bit 96 but not at 97.
    return f.offset <= bits && w <= bits - f.offset;
}

bool validkind(std::uint32_t kind) {
    return kind <= VRDB_K_FLOAT || kind == VRDB_K_FIELD ||
           (kind >= VRDB_K_RANGE && kind <= VRDB_K_RANGE3) || kind == VRDB_K_NONE;
}
} // namespace

// The top byte is cast before its shift because 0x80 << 24 does not fit a signed int. Bytes 78 56
// 34 12 give 0x12345678.
std::uint32_t VRDB_le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t VRDB_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void VRDB_put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void VRDB_put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint32_t VRDB_checklayout(const VRDB_Table* t) {
    // The upper limit keeps recordsize * 8 within 32 bits: 0x1FFFFFFF * 8 is 0xFFFFFFF8.
    if (t->recordsize < 4 || t->recordsize % 4 || t->recordsize > 0x1FFFFFFF)
        return kBad;
    const std::uint32_t bits = t->recordsize * 8;
    // The free-slot link fills the first two bytes of a deleted slot.
    if (t->deletedbit < 16 || t->deletedbit >= bits)
        return kBad;
    for (std::uint32_t i = 0; i < t->fieldcount; ++i)
        if (!validfield(t->fields[i], bits))
            return kBad;
    if (t->slotsinuse > t->capacity || t->freecount > t->slotsinuse)
        return kBad;
    return VRDB_OK;
}

std::uint32_t VRDB_checkrecords(const VRDB_Table* t) {
    if (t->freecount) {
        if (!t->records)
            return kBad;
        // Each listed slot is below the high-water mark, deleted and listed once.
        std::uint8_t seen[65536 / 8] = {};
        std::uint16_t s = t->firstfree;
        for (std::uint32_t i = 0; i < t->freecount; ++i) {
            // The order of the tests matters: the slot is bounded before its record is read. The
            // bitmap has one bit for each 16-bit slot number, so slot 10 is bit 2 of byte 1. A
            // link back to an earlier slot fails here instead of being followed in a circle.
            if (s >= t->slotsinuse || !VRDB_isdeleted(t, s) || (seen[s >> 3] & (1 << (s & 7))))
                return kBad;
            seen[s >> 3] |= static_cast<std::uint8_t>(1 << (s & 7));
            s = VRDB_le16(t->record(s));
        }
    }
    if ((t->flags & VRDB_TF_CODED) && t->varblock && !VRDB_checkcodetree(t->varblock, t->varsize))
        return kBad;
    for (std::uint32_t i = 0; i < t->fieldcount; ++i) {
        const VRDB_FieldDesc& f = t->fields[i];
        if (f.type < VRDB_FT_PACKED1 || !t->records)
            continue;
        // Deleted slots are skipped, since their first bytes hold a free-list link instead of
        // field data.
        for (std::uint16_t s = 0; s < t->slotsinuse; ++s)
            if (!VRDB_isdeleted(t, s) && !VRDB_checkpacked(t, &f, t->record(s)))
                return kBad;
    }
    return VRDB_OK;
}

namespace {
// Owns the constants that node's operands point to, so readcondition can return at any step and
// what it had read is still freed. The node must not be used once this object is gone.
struct Loaded {
    VRDB_Node node;
    std::uint8_t* data[2] = {nullptr, nullptr};
    ~Loaded() {
        VRDB_memfree(VRDB_engine().memory, data[0]);
        VRDB_memfree(VRDB_engine().memory, data[1]);
    }
};

// Reads 40 fixed bytes, two operands of 16 bytes and the operator at byte 32, then the constants,
// left before right. On failure out may be partly filled.
std::uint32_t readcondition(const VRDB_Source& src, Loaded& out) {
    std::uint8_t raw[40];
    std::uint32_t rc = src.read(src.self, raw, sizeof raw);
    if (rc != VRDB_OK)
        return rc;
    VRDB_Operand* side[2] = {&out.node.left, &out.node.right};
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t* w = raw + 16 * i;
        VRDB_Operand& o = *side[i];
        o.kind = VRDB_le32(w);
        o.length = VRDB_le32(w + 4);
        o.value = VRDB_le32(w + 8);
        o.aux = VRDB_le32(w + 12);
        if (!validkind(o.kind))
            return kBad;
        // The condition belongs to the table being read, whatever name it was stored under.
        if (o.kind == VRDB_K_FIELD)
            o.aux = 0;
    }
    out.node.op = VRDB_le32(raw + 32);
    for (int i = 0; i < 2; ++i) {
        VRDB_Operand& o = *side[i];
        if (o.kind != VRDB_K_TEXT && o.kind != VRDB_K_BYTES)
            continue;
        // The limit is checked before allocating, so a length from the source cannot make length +
        // 1 wrap to 0.
        if (o.length > kMaxConstant)
            return kBad;
        out.data[i] = static_cast<std::uint8_t*>(VRDB_memalloc(VRDB_engine().memory, o.length + 1));
        if (!out.data[i])
            return VRDB_ENOMEM;
        if (o.length && (rc = src.read(src.self, out.data[i], o.length)) != VRDB_OK)
            return rc;
        out.data[i][o.length] = 0; // a stored text need not carry its terminator
        o.ptr = out.data[i];
    }
    return VRDB_OK;
}
} // namespace

std::uint32_t VRDB_readindex(const VRDB_Source& src, VRDB_Table* t, VRDB_Index** out) {
    if (out)
        *out = nullptr;
    std::uint8_t head[8];
    std::uint32_t rc = src.read(src.self, head, sizeof head);
    if (rc != VRDB_OK)
        return rc;
    const std::uint32_t key = VRDB_le32(head);
    const std::uint32_t k = head[4];
    if (k == 0)
        return kBad;
    VRDB_Index* ix = nullptr;
    if (out) {
        ix = VRDB_indexcreate(t, key, k, head[5] != 0);
        if (!ix)
            return VRDB_ENOMEM;
    }
    // Keys are read and checked even with out null, so the source ends up just past the descriptor
    // either way.
    for (std::uint32_t i = 0; i < k && rc == VRDB_OK; ++i) {
        std::uint8_t kw[8];
        rc = src.read(src.self, kw, sizeof kw);
        if (rc != VRDB_OK)
            break;
        const std::uint8_t field = kw[0];
        if (field != VRDB_SLOTKEY && field >= t->fieldcount)
            rc = kBad;
        else if (ix)
            VRDB_indexsetkey(ix, i, field, kw[4] != 0);
    }
    if (rc == VRDB_OK && head[6] == 1) {
        Loaded cond;
        rc = readcondition(src, cond);
        if (rc == VRDB_OK && ix) {
            // The condition is bound against this table alone. cond and its constants are freed at
            // the end of this block, after VRDB_bind has returned.
            VRDB_Table* tables[1] = {t};
            rc = VRDB_bind(&cond.node, &ix->condition, tables, 1, VRDB_BIND_INDEX);
        }
    }
    // A half-read index is destroyed here and *out stays null, so the caller has nothing to clean
    // up.
    if (rc != VRDB_OK) {
        if (ix)
            VRDB_indexdestroy(ix);
        return rc;
    }
    if (out)
        *out = ix;
    return VRDB_OK;
}

std::uint32_t VRDB_indexload(VRDB_Index* ix) {
    std::uint32_t rc = VRDB_indexprepare(ix, ix->table->capacity + 5u);
    if (rc == VRDB_OK && ix->table->records)
        rc = VRDB_indexfill(ix);
    return rc;
}

void VRDB_indexappend(VRDB_Table* t, VRDB_Index* ix) {
    // Following the address of each link makes an empty list the same case as a filled one, and
    // indexes keep the order in which they were appended.
    VRDB_Index** link = &t->indexes;
    while (*link)
        link = &(*link)->next;
    *link = ix;
    ix->next = nullptr;
}

// Call it once with dst null for the size and again with a buffer of that size. Two keys and a
// condition with one 5-byte text take 8 + 16 + 40 + 5 = 69 bytes.
std::size_t VRDB_writeindex(const VRDB_Index* ix, std::uint8_t* dst) {
    const std::uint32_t k = ix->tree.keycount;
    const VRDB_Node* c = ix->condition;
    std::size_t size = 8 + 8 * k;
    if (c) {
        size += 40;
        for (const VRDB_Operand* o : {&c->left, &c->right})
            if (o->kind == VRDB_K_TEXT || o->kind == VRDB_K_BYTES)
                size += o->length;
    }
    if (!dst)
        return size;
    std::memset(dst, 0, size);
    VRDB_put32(dst, ix->key);
    dst[4] = static_cast<std::uint8_t>(k);
    dst[5] = ix->duplicates;
    dst[6] = c ? 1 : 0;
    std::uint8_t* p = dst + 8;
    for (std::uint32_t i = 0; i < k; ++i, p += 8) {
        VRDB_put32(p, ix->keys[i].field);
        VRDB_put32(p + 4, ix->keys[i].ascending);
    }
    if (!c)
        return size;
    const VRDB_Operand* side[2] = {&c->left, &c->right};
    for (int i = 0; i < 2; ++i) {
        const VRDB_Operand& o = *side[i];
        std::uint32_t value = o.value;
        std::uint32_t aux = o.aux;
        if (o.kind == VRDB_K_FIELD) {
            value = ix->table->fields[o.value].name; // written by name, table 0
            aux = 0;
        }
        VRDB_put32(p, o.kind);
        VRDB_put32(p + 4, o.kind <= VRDB_K_BYTES ? o.length : 0);
        VRDB_put32(p + 8, o.kind <= VRDB_K_BYTES ? 0 : value);
        VRDB_put32(p + 12, o.kind <= VRDB_K_BYTES ? 0 : aux);
        p += 16;
    }
    VRDB_put32(p, c->op);
    p += 8;
    for (int i = 0; i < 2; ++i) {
        const VRDB_Operand& o = *side[i];
        if ((o.kind == VRDB_K_TEXT || o.kind == VRDB_K_BYTES) && o.length) {
            // The terminator is left out; readcondition adds one when it loads the text.
            std::memcpy(p, o.ptr, o.length);
            p += o.length;
        }
    }
    return size;
}
