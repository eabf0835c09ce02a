/*
 * Turns condition trees into a bound form and tests them against rows, each row given as one slot
 * per table. VRDB_bind copies a tree into pool nodes, replaces table and field names by positions,
 * and folds away parts that hold for every row. A null tree therefore means true throughout.
 * VRDB_holds answers for one row, with shortcuts for simple comparisons and a fallback to
 * VRDB_evaluate, while VRDB_filterholds flattens a tree into a list of comparisons when it is
 * tested repeatedly. The tables and slots arrays must keep the order used at binding, and bound
 * trees own their nodes and constants until VRDB_exprfree.
 */
#include "lib/tdb/expr.h"

#include "lib/tdb/bits.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/table.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace {
const char kEmptyText[1] = {0};

bool issub(std::uint32_t kind) {
    return kind >= VRDB_K_SUBINT && kind <= VRDB_K_SUBFLOAT;
}
bool isconst(std::uint32_t kind) {
    return kind <= VRDB_K_FLOAT;
}
bool isrange(std::uint32_t kind) {
    return kind >= VRDB_K_RANGE && kind <= VRDB_K_RANGE3;
}

// Releases what an operand owns: the copied bytes of a constant, or a whole child tree through
// VRDB_exprfree. Other kinds own nothing, so for them just the pointer is cleared.
void freeoperand(VRDB_Operand& o) {
    if (o.kind == VRDB_K_TEXT || o.kind == VRDB_K_BYTES)
        VRDB_memfree(VRDB_engine().memory, const_cast<void*>(o.ptr));
    else if (issub(o.kind))
        VRDB_exprfree(static_cast<VRDB_Node*>(const_cast<void*>(o.ptr)));
    o.ptr = nullptr;
}

// Copies a text or byte constant into engine memory.
bool copyconst(const VRDB_Operand& src, VRDB_Operand& dst, bool bound) {
    // The pointer is cleared before the allocation, so that on failure the half-built tree does
    // not hold, and later free, the source's memory.
    dst = src;
    dst.ptr = nullptr;
    std::size_t n = src.length;
    // While binding, a text's size is measured with its terminator, so "abc" gets length 4. Copies
    // of bound trees take the recorded length instead. An empty constant still gets one byte,
    // which keeps ptr non-null.
    if (src.kind == VRDB_K_TEXT && bound)
        n = src.ptr ? std::strlen(static_cast<const char*>(src.ptr)) + 1 : 1;
    void* mem = VRDB_memalloc(VRDB_engine().memory, n ? n : 1);
    if (!mem)
        return false;
    if (src.ptr)
        std::memcpy(mem, src.ptr, n);
    else
        std::memset(mem, 0, n ? n : 1);
    dst.length = static_cast<std::uint32_t>(n);
    dst.ptr = mem;
    return true;
}

// Carries the tables of one binding through the mutual recursion of operand and node. Positions in
// tables become the table numbers stored in bound field operands.
struct Binder {
    VRDB_Table* const* tables;
    std::uint32_t count;
    std::uint32_t mode;

    // Binds one operand; *istrue tells whether it counts as true for folding.
    std::uint32_t operand(const VRDB_Operand& src, VRDB_Operand& dst, bool* istrue) {
        *istrue = false;
        if (src.kind == VRDB_K_TEXT || src.kind == VRDB_K_BYTES)
            return copyconst(src, dst, true) ? VRDB_OK : VRDB_ENOMEM;
        if (src.kind == VRDB_K_FIELD) {
            std::uint32_t t = 0;
            // Table name 0 or VRDB_END means the first table, t = 0. Another name must be among
            // the query's tables.
            if (src.aux != 0 && src.aux != VRDB_END) {
                while (t < count && tables[t]->name != src.aux)
                    ++t;
                if (t >= count)
                    return VRDB_ENOTABLE;
            } else if (count == 0) {
                return VRDB_ENOTABLE;
            }
            const std::uint8_t f = VRDB_findfield(tables[t], src.value);
            if (f == VRDB_NOFIELD)
                return VRDB_ENOFIELD;
            // From here on value is the field's position and aux the table's place, no longer
            // names: field position 3 of the second table gives value 3 and aux 1.
            dst = VRDB_Operand{VRDB_K_FIELD, 0, f, t, nullptr};
            return VRDB_OK;
        }
        if (issub(src.kind)) {
            VRDB_Node* child = nullptr;
            dst = VRDB_Operand{src.kind, 0, 0, 0, nullptr};
            const std::uint32_t rc = node(static_cast<const VRDB_Node*>(src.ptr), &child);
            // Stored even when rc is an error, so that freeing the parent also frees the part of
            // the child already built. Success with a null child means that the child was folded
            // to true.
            dst.ptr = child;
            if (rc == VRDB_OK && !child)
                *istrue = true;
            return rc;
        }
        // Folding tests the raw value against 1. A constant 2 or a float 1.0, whose bits are
        // 0x3F800000, is left for evaluation.
        dst = src;
        dst.ptr = nullptr;
        *istrue = (src.kind == VRDB_K_SIGNED || src.kind == VRDB_K_UNSIGNED ||
                   src.kind == VRDB_K_FLOAT) &&
                  src.value == 1;
        return VRDB_OK;
    }

    std::uint32_t node(const VRDB_Node* src, VRDB_Node** out) {
        *out = nullptr;
        if (!src)
            return VRDB_OK;
        // An index condition has to be a single node without sub-expressions.
        if (mode == VRDB_BIND_INDEX && (issub(src->left.kind) || issub(src->right.kind)))
            return VRDB_EARG;
        VRDB_Node* n = VRDB_nodealloc();
        if (!n)
            return VRDB_ENOMEM;
        *out = n; // owned by the caller's tree even when binding fails below
        n->op = src->op;
        bool ltrue = false;
        bool rtrue = true;
        std::uint32_t rc = operand(src->left, n->left, &ltrue);
        if (rc != VRDB_OK)
            return rc;
        if (src->op != VRDB_OP_VALUE) {
            rc = operand(src->right, n->right, &rtrue);
            if (rc != VRDB_OK)
                return rc;
            // Puts the field on the left, so that 5 < f becomes f > 5. The check for unsigned
            // fields below, fastcompare and flatten look for the field there and would miss the
            // unswapped form. The truth flags have to move with their operands.
            if (n->right.kind == VRDB_K_FIELD && isconst(n->left.kind) &&
                (src->op & (VRDB_OP_COMPARISON | VRDB_OP_LOGICAL))) {
                std::swap(n->left, n->right);
                std::swap(ltrue, rtrue);
                n->op = VRDB_mirror(n->op);
            }
        } else {
            n->right = VRDB_Operand{};
        }
        // Folding of trivially true sides.
        if (n->op == VRDB_OP_AND && (ltrue || rtrue)) {
            if (ltrue && rtrue) {
                VRDB_exprfree(n);
                *out = nullptr;
                return VRDB_OK;
            }
            VRDB_Operand& drop = ltrue ? n->left : n->right;
            const VRDB_Operand keep = ltrue ? n->right : n->left;
            freeoperand(drop);
            // keep has taken over what the surviving side owns. Clearing both operands stops
            // VRDB_exprfree(n) from freeing it along with the node.
            n->left = n->right = VRDB_Operand{};
            if (issub(keep.kind)) {
                *out = static_cast<VRDB_Node*>(const_cast<void*>(keep.ptr));
                VRDB_exprfree(n);
                return VRDB_OK;
            }
            // The survivor is a plain operand, not a tree that could replace the node, so f AND 1
            // becomes a node that just yields f.
            n->op = VRDB_OP_VALUE;
            n->left = keep;
            ltrue = false;
        } else if (n->op == VRDB_OP_OR && (ltrue || rtrue)) {
            // One true side decides an OR, so the other side is freed with the node whatever it
            // contains.
            VRDB_exprfree(n);
            *out = nullptr;
            return VRDB_OK;
        } else if (n->op != VRDB_OP_AND && n->op != VRDB_OP_OR) {
            // Under other operators a child folded to true still has to supply its value, so it
            // becomes the constant 1. This is the value VRDB_evaluate gives for a null tree.
            if (ltrue && issub(n->left.kind)) {
                freeoperand(n->left);
                n->left = VRDB_Operand{VRDB_K_UNSIGNED, 0, 1, 0, nullptr};
            }
            if (n->op != VRDB_OP_VALUE && rtrue && issub(n->right.kind)) {
                freeoperand(n->right);
                n->right = VRDB_Operand{VRDB_K_UNSIGNED, 0, 1, 0, nullptr};
            }
        }
        // A node that only yields a true constant holds always.
        if (n->op == VRDB_OP_VALUE && ltrue) {
            VRDB_exprfree(n);
            *out = nullptr;
            return VRDB_OK;
        }
        if (n->left.kind == VRDB_K_FIELD && isconst(n->right.kind)) {
            const VRDB_Table* t = tables[n->left.aux];
            // Against an unsigned field a signed constant keeps its bits but changes kind, so -1
            // stands for 4294967295. After that f >= 0 holds for every value, as well as for a
            // missing row, which reads as 0, and the node is dropped. A parent AND then sees a
            // true side and folds in turn.
            if (t->fields[n->left.value].type == VRDB_FT_UNSIGNED) {
                if (n->right.kind == VRDB_K_SIGNED)
                    n->right.kind = VRDB_K_UNSIGNED;
                if (n->op == VRDB_OP_GE && n->right.kind == VRDB_K_UNSIGNED &&
                    n->right.value == 0) {
                    VRDB_exprfree(n);
                    *out = nullptr;
                }
            }
        }
        return VRDB_OK;
    }
};

// Reads a bound field operand from its table's current row. Widths and offsets are in bits; texts
// and byte fields are addressed in whole bytes and are pointed to inside the record, not copied,
// so the result is usable only as long as the record stays in place.
void fieldvalue(const VRDB_Operand* op, VRDB_Eval* out, VRDB_Table* const* tables,
                const std::uint16_t* slots) {
    const VRDB_Table* t = tables[op->aux];
    const VRDB_FieldDesc& f = t->fields[op->value];
    const std::uint16_t slot = slots[op->aux];
    if (f.type == VRDB_FT_TEXT || f.type == VRDB_FT_BYTES) {
        out->type = f.type;
        out->length = f.width / 8;
        out->value = 0;
        // A missing row reads as an empty text (or zero bytes of its width).
        if (slot == VRDB_NOSLOT) {
            // The limit is the empty text's own size, so no comparison reads past it.
            out->ptr = kEmptyText;
            out->length = f.type == VRDB_FT_BYTES ? 0 : 1;
        } else {
            out->ptr = t->record(slot) + f.offset / 8;
        }
        return;
    }
    // Numbers are extracted from their bits, with sign extension for signed fields. A type beyond
    // the number types is read as 32 unsigned bits, and a missing row leaves the 0 set here.
    out->ptr = nullptr;
    out->length = 0;
    out->type = f.type <= VRDB_FT_FLOAT ? f.type : VRDB_K_UNSIGNED;
    out->value = 0;
    if (slot != VRDB_NOSLOT)
        VRDB_bitget(t->record(slot), f.offset, f.type <= VRDB_FT_FLOAT ? f.width : 32, &out->value,
                    f.type == VRDB_FT_SIGNED);
}

std::int32_t truncf32(float f) {
    // Written as a negated range test so that NaN, which fails both comparisons, also ends up
    // here. The lower bound is the next float below -2147483648, so that value itself still
    // converts. Casting a float outside the range would be undefined in C++.
    if (!(f > -2147483904.0f && f < 2147483648.0f))
        return INT32_MIN; // the processor's value for out-of-range conversions
    return static_cast<std::int32_t>(f);
}
} // namespace

// The node is constructed anew in its pool block, so both operands start out empty and a tree
// abandoned halfway can be freed.
VRDB_Node* VRDB_nodealloc() {
    void* mem = VRDB_pooltake(&VRDB_engine().nodes);
    return mem ? new (mem) VRDB_Node{} : nullptr;
}

// Gives the operator for exchanged sides, not its negation: < becomes >, not >=. Operators such as
// = and AND read the same either way and are returned unchanged.
std::uint32_t VRDB_mirror(std::uint32_t op) {
    switch (op) {
    case VRDB_OP_LT:
        return VRDB_OP_GT;
    case VRDB_OP_LE:
        return VRDB_OP_GE;
    case VRDB_OP_GT:
        return VRDB_OP_LT;
    case VRDB_OP_GE:
        return VRDB_OP_LE;
    default:
        return op;
    }
}

// On an error *out may hold a partly built tree, which the caller still has to pass to
// VRDB_exprfree. Success with a null *out means that the condition holds for every row.
std::uint32_t VRDB_bind(const VRDB_Node* src, VRDB_Node** out, VRDB_Table* const* tables,
                        std::uint32_t count, std::uint32_t mode) {
    Binder b{tables, count, mode};
    return b.node(src, out);
}

void VRDB_readoperand(const VRDB_Operand* op, VRDB_Eval* out, VRDB_Table* const* tables,
                      const std::uint16_t* slots) {
    switch (op->kind) {
    case VRDB_K_FIELD:
        fieldvalue(op, out, tables, slots);
        return;
    case VRDB_K_SUBINT:
    case VRDB_K_SUB: {
        VRDB_Eval child;
        VRDB_evaluate(static_cast<const VRDB_Node*>(op->ptr), &child, tables, slots);
        *out = VRDB_Eval{};
        // The parent wants an integer, so a float result is truncated towards zero: 2.7 becomes 2.
        // Other results pass on their bits.
        out->value = child.type == VRDB_K_FLOAT
                         ? static_cast<std::uint32_t>(truncf32(std::bit_cast<float>(child.value)))
                         : child.value;
        return;
    }
    case VRDB_K_SUBFLOAT: {
        VRDB_Eval child;
        VRDB_evaluate(static_cast<const VRDB_Node*>(op->ptr), &child, tables, slots);
        // Integers are converted by value, which depends on the child's type: the bits 0xFFFFFFFF
        // give -1.0 when signed and about 4.29e9 otherwise.
        float f = std::bit_cast<float>(child.value);
        if (child.type == VRDB_K_SIGNED)
            f = static_cast<float>(static_cast<std::int32_t>(child.value));
        else if (child.type != VRDB_K_FLOAT)
            f = static_cast<float>(child.value);
        *out = VRDB_Eval{VRDB_K_FLOAT, 0, std::bit_cast<std::uint32_t>(f), 0, nullptr};
        return;
    }
    case VRDB_K_TEXT:
        // A bound text constant knows its size (terminator included); a text
        // comparison stops at the terminator anyway, a bytes one must not pass it.
        *out = VRDB_Eval{VRDB_K_TEXT, op->length ? op->length : 0xFFFFFFFFu, 0, 0,
                         op->ptr ? op->ptr : kEmptyText};
        if (!op->ptr)
            out->length = 1;
        return;
    case VRDB_K_BYTES:
        *out = VRDB_Eval{VRDB_K_BYTES, op->length, 0, 0, op->ptr ? op->ptr : kEmptyText};
        if (!op->ptr)
            out->length = 0;
        return;
    default:
        *out = VRDB_Eval{op->kind, 0, op->value, op->aux, nullptr};
        if (isrange(op->kind))
            out->type = VRDB_K_UNSIGNED;
        return;
    }
}

void VRDB_evaluate(const VRDB_Node* node, VRDB_Eval* out, VRDB_Table* const* tables,
                   const std::uint16_t* slots) {
    if (!node) {
        *out = VRDB_Eval{VRDB_K_UNSIGNED, 0, 1, 0, nullptr};
        return;
    }
    VRDB_Eval left;
    VRDB_readoperand(&node->left, &left, tables, slots);
    VRDB_Eval right;
    // The shorter side limits how many bytes the operator may look at: a 20-byte field against the
    // constant "abc", length 4, gives a limit of 4.
    std::uint32_t limit = left.length;
    if (node->op != VRDB_OP_VALUE) {
        VRDB_readoperand(&node->right, &right, tables, slots);
        if ((right.type == VRDB_K_TEXT || right.type == VRDB_K_BYTES) && right.length < limit)
            limit = right.length;
    }
    // The low 16 bits of op select the row of the operator table, and the left operand's type
    // selects the column. The bits above are class flags such as VRDB_OP_COMPARISON.
    const std::uint32_t row = node->op & 0xFFFF;
    const std::uint32_t type = left.type <= VRDB_K_FLOAT ? left.type : VRDB_K_UNSIGNED;
    VRDB_OperatorFn fn = row < VRDB_OP_ROWS ? VRDB_operators[row][type] : nullptr;
    if (!fn) {
        // Combinations the operator table has no function for yield false.
        *out = VRDB_Eval{VRDB_K_UNSIGNED, 0, 0, 0, nullptr};
        return;
    }
    fn(left, right, limit, *out);
}

namespace {
// A number field against a number constant by one of the six comparisons,
// decided as the operator table decides it; false when the node is another kind.
bool fastcompare(const VRDB_Node* n, VRDB_Table* const* tables, const std::uint16_t* slots,
                 bool* out) {
    const VRDB_Operand& l = n->left;
    const VRDB_Operand& r = n->right;
    const std::uint32_t row = n->op & 0xFFFF;
    // The return value tells whether this path applies, and *out holds the answer. Once the
    // constant is known to be a number its kind is ignored, and its bits are read as the field's
    // type.
    if (!(n->op & VRDB_OP_COMPARISON) || row < 1 || row > 6 || l.kind != VRDB_K_FIELD ||
        r.kind < VRDB_K_SIGNED || r.kind > VRDB_K_FLOAT)
        return false;
    const VRDB_Table* t = tables[l.aux];
    const VRDB_FieldDesc& f = t->fields[l.value];
    if (f.type < VRDB_FT_SIGNED || f.type > VRDB_FT_FLOAT)
        return false;
    std::uint32_t a = 0;
    const std::uint16_t slot = slots[l.aux];
    if (slot != VRDB_NOSLOT)
        VRDB_bitget(t->record(slot), f.offset, f.width, &a, f.type == VRDB_FT_SIGNED);
    const std::uint32_t b = r.value;
    // Row 3 is = and row 6 is !=. With equal bits the first gives true == true, the second true ==
    // false. By bit pattern, 0.0 and -0.0 are different.
    if (row == 3 || row == 6) {
        *out = (a == b) == (row == 3); // floats too: bit patterns
        return true;
    }
    int c;
    if (f.type == VRDB_FT_SIGNED) {
        const auto x = static_cast<std::int32_t>(a), y = static_cast<std::int32_t>(b);
        c = x < y ? -1 : x > y ? 1 : 0;
    } else if (f.type == VRDB_FT_UNSIGNED) {
        c = a < b ? -1 : a > b ? 1 : 0;
    } else {
        // Floats are compared directly because a three-way result cannot express NaN, for which
        // each of these four orderings must be false.
        const float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
        switch (row) {
        case 1:
            *out = x < y;
            break;
        case 2:
            *out = x <= y;
            break;
        case 4:
            *out = x > y;
            break;
        default:
            *out = x >= y;
            break;
        }
        return true;
    }
    *out = row == 1 ? c < 0 : row == 2 ? c <= 0 : row == 4 ? c > 0 : c >= 0;
    return true;
}

// A child whose value is a truth value (comparisons and logical operators).
bool truthchild(const VRDB_Operand& o) {
    if (o.kind != VRDB_K_SUBINT && o.kind != VRDB_K_SUB)
        return false;
    const auto* c = static_cast<const VRDB_Node*>(o.ptr);
    return !c || (c->op & (VRDB_OP_COMPARISON | VRDB_OP_LOGICAL)) != 0;
}
} // namespace

bool VRDB_holds(const VRDB_Node* node, VRDB_Table* const* tables, const std::uint16_t* slots) {
    if (!node)
        return true;
    // Fast paths with the results of the general evaluation below.
    bool v;
    if (fastcompare(node, tables, slots, &v))
        return v;
    if ((node->op == VRDB_OP_AND || node->op == VRDB_OP_OR) && truthchild(node->left) &&
        truthchild(node->right)) {
        const bool a = VRDB_holds(static_cast<const VRDB_Node*>(node->left.ptr), tables, slots);
        // The left side settles the result when it is false under AND or true under OR, and the
        // right side is then not evaluated. Otherwise the right side alone is the answer.
        if (a != (node->op == VRDB_OP_AND))
            return a;
        return VRDB_holds(static_cast<const VRDB_Node*>(node->right.ptr), tables, slots);
    }
    VRDB_Eval e;
    VRDB_evaluate(node, &e, tables, slots);
    // A bare text or byte value counts as true when its first byte is not zero, so an empty text
    // is false.
    if (e.type == VRDB_K_TEXT || e.type == VRDB_K_BYTES)
        return e.ptr && *static_cast<const char*>(e.ptr) != 0;
    return e.value != 0;
}

namespace {
// A number field within one 32-bit word, or false.
bool filterfield(const VRDB_Operand& o, VRDB_Table* const* tables, VRDB_FilterField* out) {
    if (o.kind != VRDB_K_FIELD)
        return false;
    const VRDB_FieldDesc& fd = tables[o.aux]->fields[o.value];
    // Widths of 0 are refused because readfield would then shift a 32-bit word by 32, which is
    // undefined.
    if (fd.type < VRDB_FT_SIGNED || fd.type > VRDB_FT_FLOAT || fd.width < 1 || fd.width > 32 ||
        (fd.offset & 31) + fd.width > 32)
        return false; // fields across two words keep the general path
    *out = VRDB_FilterField{(fd.offset >> 5) * 4,
                            static_cast<std::uint8_t>(32 - (fd.offset & 31) - fd.width),
                            static_cast<std::uint8_t>(32 - fd.width),
                            static_cast<std::uint8_t>(fd.type), static_cast<std::uint8_t>(o.aux)};
    return true;
}

// Adds the comparisons of node to f; false when the tree has another shape.
bool flatten(VRDB_Filter& f, const VRDB_Node* n, VRDB_Table* const* tables) {
    if (!n)
        return true;
    if (n->op == VRDB_OP_AND && truthchild(n->left) && truthchild(n->right))
        return flatten(f, static_cast<const VRDB_Node*>(n->left.ptr), tables) &&
               flatten(f, static_cast<const VRDB_Node*>(n->right.ptr), tables);
    const std::uint32_t row = n->op & 0xFFFF;
    if (!(n->op & VRDB_OP_COMPARISON) || row < 1 || row > 6 || f.count == VRDB_Filter::kMaxTerms)
        return false;
    VRDB_FilterTerm t{};
    // Rows 1..6 (<, <=, =, >, >=, !=) as the outcomes each accepts.
    static constexpr std::uint8_t kAccept[] = {0, 1, 3, 2, 4, 6, 5};
    t.accept = kAccept[row];
    if (!filterfield(n->left, tables, &t.left))
        return false;
    // = and != compare float bit patterns, as whole numbers do.
    t.compare = t.left.type == VRDB_FT_FLOAT && (row == 3 || row == 6)
                    ? std::uint8_t{VRDB_FT_UNSIGNED}
                    : t.left.type;
    if (n->right.kind >= VRDB_K_SIGNED && n->right.kind <= VRDB_K_FLOAT)
        t.constant = n->right.value;
    else if (filterfield(n->right, tables, &t.right))
        t.byfield = true; // read as its own type, compared as the left one's
    else
        return false;
    f.terms[f.count++] = t;
    return true;
}

// The field's value as the evaluation reads it; a missing row reads 0.
[[gnu::always_inline]] inline std::uint32_t
readfield(const VRDB_FilterField& f, VRDB_Table* const* tables, const std::uint16_t* slots) {
    const std::uint16_t slot = slots[f.tpos];
    if (slot == VRDB_NOSLOT)
        return 0;
    std::uint32_t w;
    // Copied bytewise because the word need not be aligned in memory. Records store words in
    // little-endian order, hence the swap on other machines.
    std::memcpy(&w, tables[f.tpos]->record(slot) + f.word, 4);
    if constexpr (std::endian::native != std::endian::little)
        w = __builtin_bswap32(w);
    // Shifting up first drops the neighbouring fields' bits. For signed fields the shift down is
    // arithmetic and spreads the sign bit.
    w <<= f.up;
    return f.type == VRDB_FT_SIGNED
               ? static_cast<std::uint32_t>(static_cast<std::int32_t>(w) >> f.down)
               : w >> f.down;
}

// 1 below, 2 equal, 4 above; 0 for floats that do not compare (NaN), which
// no ordering accepts.
template <class T> [[gnu::always_inline]] inline unsigned outcome(T x, T y) {
    return unsigned{x < y} | unsigned{x == y} << 1 | unsigned{x > y} << 2;
}

[[gnu::always_inline]] inline bool termholds(const VRDB_FilterTerm& t, VRDB_Table* const* tables,
                                             const std::uint16_t* slots) {
    const std::uint32_t a = readfield(t.left, tables, slots);
    const std::uint32_t b = t.byfield ? readfield(t.right, tables, slots) : t.constant;
    unsigned o;
    if (t.compare == VRDB_FT_UNSIGNED)
        o = outcome(a, b);
    else if (t.compare == VRDB_FT_SIGNED)
        o = outcome(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
    else
        o = outcome(std::bit_cast<float>(a), std::bit_cast<float>(b));
    // For f <= 7 with f at 7 the outcome is 2 and accept is 3, so a bit is shared and the term
    // holds. A NaN outcome of 0 shares none.
    return (o & t.accept) != 0;
}
} // namespace

// Finds part by address, not by content, as the whole condition or as a direct side of its top
// AND; deeper parts give false. On success *rest is what remains to be tested, null when that is
// nothing. It points into cond and must not be freed separately.
bool VRDB_splitand(const VRDB_Node* cond, const VRDB_Node* part, const VRDB_Node** rest) {
    *rest = nullptr;
    if (!cond || !part)
        return false;
    if (cond == part)
        return true;
    if (cond->op != VRDB_OP_AND || !truthchild(cond->left) || !truthchild(cond->right))
        return false;
    if (cond->left.ptr == part)
        *rest = static_cast<const VRDB_Node*>(cond->right.ptr);
    else if (cond->right.ptr == part)
        *rest = static_cast<const VRDB_Node*>(cond->left.ptr);
    else
        return false;
    return true;
}

// Same answer as VRDB_holds, for callers that test one tree on many rows. The compiled terms are
// tied to the tree by address alone, so a filter must be made unready before its tree is changed
// or another tree may take the same address. The tables must also stay the same, since field
// offsets are kept in the terms.
bool VRDB_filterholds(VRDB_Filter& f, const VRDB_Node* node, VRDB_Table* const* tables,
                      const std::uint16_t* slots) {
    if (!f.ready || f.tree != node) {
        // The first row is tested on the tree: a lookup of one row does not
        // pay for the compilation.
        f.tree = node;
        f.ready = true;
        f.flat = false;
        // 0xFF marks a tree that has been seen but not compiled. The second call with the same
        // tree finds it and runs flatten once; if that fails, flat stays false and later rows go
        // straight to the tree.
        f.count = 0xFF;
        return VRDB_holds(node, tables, slots);
    }
    if (f.count == 0xFF) {
        f.count = 0;
        f.flat = flatten(f, node, tables);
    }
    if (!f.flat)
        return VRDB_holds(node, tables, slots);
    for (std::uint32_t i = 0; i < f.count; ++i)
        if (!termholds(f.terms[i], tables, slots))
            return false;
    return true;
}

// Copies a bound tree with its constants, so both trees can be freed independently. As with
// VRDB_bind, *out may hold a partial copy after an error and is the caller's to free.
std::uint32_t VRDB_exprcopy(const VRDB_Node* src, VRDB_Node** out) {
    *out = nullptr;
    if (!src)
        return VRDB_OK;
    VRDB_Node* n = VRDB_nodealloc();
    if (!n)
        return VRDB_ENOMEM;
    n->op = src->op;
    *out = n;
    const VRDB_Operand* s[2] = {&src->left, &src->right};
    VRDB_Operand* d[2] = {&n->left, &n->right};
    for (int i = 0; i < 2; ++i) {
        if (s[i]->kind == VRDB_K_TEXT || s[i]->kind == VRDB_K_BYTES) {
            if (!copyconst(*s[i], *d[i], false))
                return VRDB_ENOMEM;
        } else if (issub(s[i]->kind)) {
            VRDB_Node* child = nullptr;
            *d[i] = *s[i];
            const std::uint32_t rc =
                VRDB_exprcopy(static_cast<const VRDB_Node*>(s[i]->ptr), &child);
            // Replaces the source's child pointer, copied just above, even on failure. Otherwise
            // freeing the partial copy would free nodes of the source tree.
            d[i]->ptr = child;
            if (rc != VRDB_OK)
                return rc;
        } else {
            *d[i] = *s[i];
        }
    }
    return VRDB_OK;
}

// Frees the operands first, which recurses through freeoperand into child trees, and then returns
// the node to its pool. The block may be reused from then on.
void VRDB_exprfree(VRDB_Node* node) {
    if (!node)
        return;
    freeoperand(node->left);
    freeoperand(node->right);
    VRDB_poolgive(&VRDB_engine().nodes, node);
}

// Expects a bound tree: table is the place in the query and field the position in that table, not
// their names.
bool VRDB_usesfield(const VRDB_Node* node, std::uint32_t table, std::uint32_t field) {
    if (!node)
        return false;
    for (const VRDB_Operand* o : {&node->left, &node->right}) {
        if (o->kind == VRDB_K_FIELD && o->aux == table && o->value == field)
            return true;
        if (issub(o->kind) && VRDB_usesfield(static_cast<const VRDB_Node*>(o->ptr), table, field))
            return true;
    }
    return false;
}

namespace {
bool sameoperand(const VRDB_Operand& a, const VRDB_Operand& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case VRDB_K_TEXT:
        // Texts match up to the terminator, whatever lengths are recorded. Both pointers must be
        // non-null, which copyconst ensures for bound trees.
        return std::strcmp(static_cast<const char*>(a.ptr), static_cast<const char*>(b.ptr)) == 0;
    case VRDB_K_BYTES:
        return a.length == b.length && std::memcmp(a.ptr, b.ptr, a.length) == 0;
    case VRDB_K_NONE:
        return true;
    default:
        if (issub(a.kind))
            return false; // sub-expressions are not single comparisons
        // aux takes part for fields, where it is the table, and for ranges; for plain numbers it
        // is ignored.
        return a.value == b.value &&
               (a.kind != VRDB_K_FIELD && !isrange(a.kind) ? true : a.aux == b.aux);
    }
}

void collect(const VRDB_Node* n, const VRDB_Node** out, std::uint32_t max, std::uint32_t* count) {
    if (!n)
        return;
    if (n->op != VRDB_OP_AND) {
        // Terms beyond max are counted but not stored, so a result larger than max tells the
        // caller that the list was cut short.
        if (*count < max)
            out[*count] = n;
        ++*count;
        return;
    }
    // Sides that are plain operands, such as a bare field under AND, are passed over without being
    // counted. The list can therefore cover less than the whole condition.
    for (const VRDB_Operand* o : {&n->left, &n->right})
        if (issub(o->kind))
            collect(static_cast<const VRDB_Node*>(o->ptr), out, max, count);
}
} // namespace

// Operands are compared side by side, without trying them exchanged. Binding makes this sufficient
// for 5 < f and f > 5, since both become f > 5. Comparisons that contain sub-expressions never
// match, not even with themselves by content.
bool VRDB_samecomparison(const VRDB_Node* a, const VRDB_Node* b) {
    if (!a || !b)
        return a == b;
    return a->op == b->op && sameoperand(a->left, b->left) && sameoperand(a->right, b->right);
}

// For (a = 1 AND b = 2) AND c = 3 this lists the three comparisons in that order and returns 3;
// with max 2 it stores the first two and still returns 3. The entries point into root, so they
// last as long as that tree.
std::uint32_t VRDB_andterms(const VRDB_Node* root, const VRDB_Node** out, std::uint32_t max) {
    std::uint32_t count = 0;
    collect(root, out, max, &count);
    return count;
}
