/*
 * Keeps entries that stand for one or more record slots in key order, in a red-black tree linked
 * through parent pointers. VRDB_fillkeys must give an entry its key words before it is inserted or
 * compared; comparisons then work from those words and, for text and bytes, from the records
 * behind them. Entries come in singly through VRDB_treeinsert or all at once through
 * VRDB_treebuild. Lookups descend to the leftmost match, and VRDB_treenext and VRDB_treeprev walk
 * on from there. Entries are neither allocated nor freed here, and adding or unlinking one moves
 * the tree's generation on.
 */
#include "lib/tdb/tree.h"

#include "lib/tdb/bits.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/table.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace {
const char kEmpty[1] = {0};

// An entry with a slots array covers several tables, and tpos picks the one this key belongs to;
// otherwise the entry has a single slot.
std::uint16_t slotof(const VRDB_Key& k, const VRDB_TreeEntry* e) {
    return e->slots ? e->slots[k.tpos] : e->slot;
}

const unsigned char* bytesof(const VRDB_Key& k, const VRDB_TreeEntry* e, std::uint32_t v) {
    const std::uint16_t slot = slotof(k, e);
    if (slot == VRDB_NOSLOT || !k.table->records)
        return reinterpret_cast<const unsigned char*>(kEmpty);
    return k.table->record(slot) + v;
}

// Entries by their slot key, stably, in two counting passes of 8 bits (the
// slot numbers of a temporary index or of a result set's rows are below
// 65536); false when a key is not.
bool slotsort(VRDB_TreeEntry** entries, std::uint32_t n, bool ascending) {
    // The buffer keeps its capacity between calls and is shared by them, so two sorts must not run
    // at the same time.
    static std::vector<VRDB_TreeEntry*> spare;
    for (std::uint32_t i = 0; i < n; ++i)
        if (entries[i]->keys()[0] > 0xFFFFu)
            return false;
    spare.resize(n);
    // Inverting the 16 bits gives descending order without disturbing equal keys: slots 3 and 5
    // become 0xFFFC and 0xFFFA, so 5 comes first.
    const std::uint32_t flip = ascending ? 0 : 0xFFFFu;
    VRDB_TreeEntry** from = entries;
    VRDB_TreeEntry** to = spare.data();
    for (std::uint32_t shift = 0; shift < 16; shift += 8) {
        std::uint32_t at[257] = {};
        // Counts go one place up, so that the running sum turns at[b] into the first position for
        // digit b. For digits 2, 0, 2 the 0 goes to position 0 and the 2s start at position 1.
        for (std::uint32_t i = 0; i < n; ++i)
            ++at[(((from[i]->keys()[0] ^ flip) >> shift) & 0xFF) + 1];
        for (std::uint32_t b = 1; b < 257; ++b)
            at[b] += at[b - 1];
        for (std::uint32_t i = 0; i < n; ++i)
            to[at[((from[i]->keys()[0] ^ flip) >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // Two passes: the order is back in entries.
    return true;
}

// Stops at a terminator common to both, so bytes after it do not count; n is the limit for text
// that fills its field.
int textcmp(const unsigned char* a, const unsigned char* b, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int bytescmp(const unsigned char* a, const unsigned char* b, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Compares instead of subtracting, as a difference could overflow. Types other than signed and
// float, packed text offsets among them, compare as unsigned.
int numcmp(std::uint32_t type, std::uint32_t a, std::uint32_t b) {
    if (type == VRDB_FT_SIGNED) {
        const auto x = static_cast<std::int32_t>(a);
        const auto y = static_cast<std::int32_t>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (type == VRDB_FT_FLOAT) {
        const float x = std::bit_cast<float>(a);
        const float y = std::bit_cast<float>(b);
        return x > y ? 1 : x < y ? -1 : 0; // unordered values compare equal
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

int keycmp(const VRDB_Key& k, const VRDB_TreeEntry* a, const VRDB_TreeEntry* b, std::uint32_t i) {
    const std::uint32_t va = a->keys()[i];
    const std::uint32_t vb = b->keys()[i];
    int c;
    if (k.field != VRDB_SLOTKEY && k.type == VRDB_FT_TEXT) {
        // A null-row empty text must not be read at the field's width.
        const std::uint32_t n = k.bytes;
        const unsigned char* pa = bytesof(k, a, va);
        const unsigned char* pb = bytesof(k, b, vb);
        c = textcmp(pa, pb, n);
    } else if (k.field != VRDB_SLOTKEY && k.type == VRDB_FT_BYTES) {
        // Null rows are settled before bytescmp, which has no terminator to stop it. Two null rows
        // are equal, and one alone sorts lowest in an ascending key.
        const bool na = slotof(k, a) == VRDB_NOSLOT;
        const bool nb = slotof(k, b) == VRDB_NOSLOT;
        c = (na || nb) ? (na == nb ? 0
                          : na     ? -1
                                   : 1)
                       : bytescmp(bytesof(k, a, va), bytesof(k, b, vb), k.bytes);
    } else {
        c = numcmp(k.field == VRDB_SLOTKEY ? std::uint32_t{VRDB_FT_UNSIGNED}
                                           : std::uint32_t{k.type},
                   va, vb);
    }
    return k.ascending ? c : -c;
}

bool red(const VRDB_TreeEntry* e) {
    return e && e->colour == 1;
}

// x must have a right child, which takes its place. The sequence of entries stays the same, and
// colours are left to the caller.
void rotateleft(VRDB_Tree* t, VRDB_TreeEntry* x) {
    VRDB_TreeEntry* y = x->right;
    x->right = y->left;
    if (y->left)
        y->left->parent = x;
    y->parent = x->parent;
    if (!x->parent)
        t->root = y;
    else if (x == x->parent->left)
        x->parent->left = y;
    else
        x->parent->right = y;
    y->left = x;
    x->parent = y;
}

void rotateright(VRDB_Tree* t, VRDB_TreeEntry* x) {
    VRDB_TreeEntry* y = x->left;
    x->left = y->right;
    if (y->right)
        y->right->parent = x;
    y->parent = x->parent;
    if (!x->parent)
        t->root = y;
    else if (x == x->parent->right)
        x->parent->right = y;
    else
        x->parent->left = y;
    y->right = x;
    x->parent = y;
}

VRDB_TreeEntry* minimum(VRDB_TreeEntry* e) {
    while (e && e->left)
        e = e->left;
    return e;
}
VRDB_TreeEntry* maximum(VRDB_TreeEntry* e) {
    while (e && e->right)
        e = e->right;
    return e;
}

void transplant(VRDB_Tree* t, VRDB_TreeEntry* u, VRDB_TreeEntry* v) {
    if (!u->parent)
        t->root = v;
    else if (u == u->parent->left)
        u->parent->left = v;
    else
        u->parent->right = v;
    if (v)
        v->parent = u->parent;
}

// Links sorted entries [lo, hi) as a balanced subtree; the nodes of the one
// incomplete lowest level are red, so every path holds the same blacks.
VRDB_TreeEntry* link(VRDB_TreeEntry* const* e, std::uint32_t lo, std::uint32_t hi,
                     std::uint32_t depth, std::uint32_t reddepth, VRDB_TreeEntry* parent) {
    if (lo >= hi)
        return nullptr;
    // Taking the middle fills each level before the next one begins. With five entries, entry 2 is
    // the root, 1 and 4 are its children, and 0 and 3 lie on the lowest level.
    const std::uint32_t mid = lo + (hi - lo) / 2;
    VRDB_TreeEntry* n = e[mid];
    n->parent = parent;
    n->colour = depth == reddepth ? 1 : 0;
    n->left = link(e, lo, mid, depth + 1, reddepth, n);
    n->right = link(e, mid + 1, hi, depth + 1, reddepth, n);
    return n;
}

bool holdsop(int c, std::uint32_t op) {
    switch (op) {
    case VRDB_OP_LT:
        return c < 0;
    case VRDB_OP_LE:
        return c <= 0;
    case VRDB_OP_GT:
        return c > 0;
    case VRDB_OP_GE:
        return c >= 0;
    default:
        return c == 0;
    }
}
} // namespace

std::size_t VRDB_entrysize(std::uint32_t keycount) {
    return (sizeof(VRDB_TreeEntry) + 4 * keycount + 7) & ~std::size_t{7};
}

// The first key that differs decides. With n below keycount only the leading keys count, and n = 0
// makes all entries equal.
int VRDB_keycompare(const VRDB_Tree* tree, const VRDB_TreeEntry* a, const VRDB_TreeEntry* b,
                    std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        const int c = keycmp(tree->keys[i], a, b, i);
        if (c)
            return c;
    }
    return 0;
}

// Numbers are copied into the entry, but a text or bytes key only stores its byte offset in the
// record, which is read again at each comparison. While an entry is linked, the bytes of such a
// field must not change in a way that alters its order.
void VRDB_fillkeys(const VRDB_Tree* tree, VRDB_TreeEntry* entry) {
    for (std::uint32_t i = 0; i < tree->keycount; ++i) {
        const VRDB_Key& k = tree->keys[i];
        const std::uint16_t slot = slotof(k, entry);
        std::uint32_t v = 0;
        if (k.field == VRDB_SLOTKEY) {
            v = slot;
        } else if (slot != VRDB_NOSLOT) {
            const VRDB_FieldDesc& f = k.table->fields[k.field];
            // Packed text is keyed by its 32-bit offset, not by its characters.
            if (f.type == VRDB_FT_TEXT || f.type == VRDB_FT_BYTES)
                v = f.offset / 8;
            else
                VRDB_bitget(k.table->record(slot), f.offset, f.type <= VRDB_FT_FLOAT ? f.width : 32,
                            &v, f.type == VRDB_FT_SIGNED);
        }
        entry->keys()[i] = v;
    }
}

// Looks at the first key only and leaves its direction out: a negative result means the entry's
// value is below the probe's, in a descending tree too.
int VRDB_probecompare(const VRDB_Tree* tree, const VRDB_TreeEntry* e, const VRDB_Probe& p) {
    const VRDB_Key& k = tree->keys[0];
    const std::uint32_t v = e->keys()[0];
    if (k.field != VRDB_SLOTKEY && (k.type == VRDB_FT_TEXT || k.type == VRDB_FT_BYTES)) {
        const auto* a = bytesof(k, e, v);
        const auto* b = static_cast<const unsigned char*>(p.ptr ? p.ptr : kEmpty);
        // The probe may be another record's narrower text, not terminated at its width.
        if (k.type == VRDB_FT_TEXT)
            return textcmp(a, b, p.length < k.bytes ? p.length : k.bytes);
        if (slotof(k, e) == VRDB_NOSLOT)
            return p.length == 0 ? 0 : -1;
        return bytescmp(a, b, p.length < k.bytes ? p.length : k.bytes);
    }
    return numcmp(k.field == VRDB_SLOTKEY ? std::uint32_t{VRDB_FT_UNSIGNED} : std::uint32_t{k.type},
                  v, p.value);
}

bool VRDB_withinrange(const VRDB_Tree* tree, const VRDB_TreeEntry* e, const VRDB_Probe& probe,
                      std::uint32_t op) {
    const VRDB_Key& k = tree->keys[0];
    return op == VRDB_OP_EQ && k.field != VRDB_SLOTKEY && k.type == VRDB_FT_FLOAT &&
           VRDB_probecompare(tree, e, probe) == 0;
}

bool VRDB_treeinsert(VRDB_Tree* t, VRDB_TreeEntry* z, bool unique) {
    VRDB_TreeEntry* y = nullptr;
    VRDB_TreeEntry* x = t->root;
    int c = 0;
    while (x) {
        y = x;
        c = VRDB_keycompare(t, z, x, t->keycount);
        // Returning here leaves the tree as it was, and z stays with the caller.
        if (c == 0 && unique)
            return false;
        // Equal keys go right, so duplicates stay in the order they were inserted.
        x = c < 0 ? x->left : x->right;
    }
    z->parent = y;
    z->left = z->right = nullptr;
    z->colour = 1;
    if (!y)
        t->root = z;
    else if (c < 0)
        y->left = z;
    else
        y->right = z;
    // A red parent is never the root, so g exists. With a red uncle, recolouring moves the clash
    // of two reds two levels up; with a black one, one or two rotations end the loop.
    while (red(z->parent)) {
        VRDB_TreeEntry* p = z->parent;
        VRDB_TreeEntry* g = p->parent;
        if (p == g->left) {
            VRDB_TreeEntry* u = g->right;
            if (red(u)) {
                p->colour = u->colour = 0;
                g->colour = 1;
                z = g;
            } else {
                // An inner child is first turned to the outside, since the rotation around g would
                // otherwise leave the two reds joined.
                if (z == p->right) {
                    z = p;
                    rotateleft(t, z);
                    p = z->parent;
                }
                p->colour = 0;
                g->colour = 1;
                rotateright(t, g);
            }
        } else {
            VRDB_TreeEntry* u = g->left;
            if (red(u)) {
                p->colour = u->colour = 0;
                g->colour = 1;
                z = g;
            } else {
                if (z == p->left) {
                    z = p;
                    rotateright(t, z);
                    p = z->parent;
                }
                p->colour = 0;
                g->colour = 1;
                rotateleft(t, g);
            }
        }
    }
    // Recolouring may have reached the root and made it red.
    t->root->colour = 0;
    ++t->count;
    ++t->generation;
    return true;
}

// Meant for an empty tree: the root and count are replaced, not merged. The array is reordered in
// place, and equal entries keep their order, as with repeated inserts. Duplicates are not refused.
void VRDB_treebuild(VRDB_Tree* t, VRDB_TreeEntry** entries, std::uint32_t n) {
    if (n == 0)
        return;
    const bool byslot = t->keycount == 1 && t->keys[0].field == VRDB_SLOTKEY;
    if (byslot) {
        // The slot key without an order of its own among equal slots: stable.
        const bool asc = t->keys[0].ascending != 0;
        const auto before = [asc](const VRDB_TreeEntry* a, const VRDB_TreeEntry* b) {
            const std::uint32_t x = a->keys()[0], y = b->keys()[0];
            return asc ? x < y : x > y;
        };
        if (!std::is_sorted(entries, entries + n, before) && !slotsort(entries, n, asc))
            std::stable_sort(entries, entries + n, before);
    } else {
        const auto before = [t](const VRDB_TreeEntry* a, const VRDB_TreeEntry* b) {
            return VRDB_keycompare(t, a, b, t->keycount) < 0;
        };
        if (!std::is_sorted(entries, entries + n, before))
            std::stable_sort(entries, entries + n, before);
    }
    // Gives the depth of the incomplete level. For n = 5, bit_width(6) - 1 is 2: depths 0 and 1
    // hold three black nodes and the other two are red. For n = 7 it is 3, which no node reaches,
    // so all are black.
    const auto reddepth = static_cast<std::uint32_t>(std::bit_width(n + 1u) - 1);
    t->root = link(entries, 0, n, 0, reddepth, nullptr);
    t->root->colour = 0;
    t->count = n;
    t->generation += n;
}

void VRDB_treeunlink(VRDB_Tree* t, VRDB_TreeEntry* z) {
    ++t->generation;
    // x takes the vacated place and may be null, so its parent is tracked apart in xp.
    VRDB_TreeEntry* x;
    VRDB_TreeEntry* xp;
    int ycolour = z->colour;
    if (!z->left) {
        x = z->right;
        xp = z->parent;
        transplant(t, z, z->right);
    } else if (!z->right) {
        x = z->left;
        xp = z->parent;
        transplant(t, z, z->left);
    } else {
        // The successor itself is relinked into z's place and takes its colour. No keys are copied
        // between entries, so pointers to the remaining entries stay good.
        VRDB_TreeEntry* y = minimum(z->right);
        ycolour = y->colour;
        x = y->right;
        if (y->parent == z) {
            xp = y;
        } else {
            xp = y->parent;
            transplant(t, y, y->right);
            y->right = z->right;
            y->right->parent = y;
        }
        transplant(t, z, y);
        y->left = z->left;
        y->left->parent = y;
        y->colour = z->colour;
    }
    // Taking away a black node leaves the paths through x one black short. The loop passes that
    // shortage upward until a red node or a rotation makes up for it.
    if (ycolour == 0) {
        while (x != t->root && !red(x)) {
            if (x == xp->left) {
                VRDB_TreeEntry* w = xp->right;
                if (red(w)) {
                    w->colour = 0;
                    xp->colour = 1;
                    rotateleft(t, xp);
                    w = xp->right;
                }
                // Reddening w shortens its side to match, which moves the shortage to xp.
                if (!red(w->left) && !red(w->right)) {
                    w->colour = 1;
                    x = xp;
                    xp = x->parent;
                } else {
                    // Here only the near child is red: it is rotated to the far side, where the
                    // last rotation needs it.
                    if (!red(w->right)) {
                        w->left->colour = 0;
                        w->colour = 1;
                        rotateright(t, w);
                        w = xp->right;
                    }
                    w->colour = xp->colour;
                    xp->colour = 0;
                    if (w->right)
                        w->right->colour = 0;
                    rotateleft(t, xp);
                    x = t->root;
                    break;
                }
            } else {
                VRDB_TreeEntry* w = xp->left;
                if (red(w)) {
                    w->colour = 0;
                    xp->colour = 1;
                    rotateright(t, xp);
                    w = xp->left;
                }
                if (!red(w->right) && !red(w->left)) {
                    w->colour = 1;
                    x = xp;
                    xp = x->parent;
                } else {
                    if (!red(w->left)) {
                        w->right->colour = 0;
                        w->colour = 1;
                        rotateleft(t, w);
                        w = xp->left;
                    }
                    w->colour = xp->colour;
                    xp->colour = 0;
                    if (w->left)
                        w->left->colour = 0;
                    rotateright(t, xp);
                    x = t->root;
                    break;
                }
            }
        }
        if (x)
            x->colour = 0;
    }
    // With its links cleared, z no longer leads to its neighbours: VRDB_treenext would return null
    // for it. A walk that removes entries has to fetch the next one before unlinking.
    z->left = z->right = z->parent = nullptr;
    --t->count;
}

VRDB_TreeEntry* VRDB_treefirst(const VRDB_Tree* t) {
    return minimum(t->root);
}
VRDB_TreeEntry* VRDB_treelast(const VRDB_Tree* t) {
    return maximum(t->root);
}

// Null starts the walk and also ends it, so a caller has to stop on null or the walk begins again.
VRDB_TreeEntry* VRDB_treenext(const VRDB_Tree* t, VRDB_TreeEntry* e) {
    if (!e)
        return VRDB_treefirst(t);
    if (e->right)
        return minimum(e->right);
    VRDB_TreeEntry* p = e->parent;
    while (p && e == p->right) {
        e = p;
        p = p->parent;
    }
    return p;
}

VRDB_TreeEntry* VRDB_treeprev(const VRDB_Tree* t, VRDB_TreeEntry* e) {
    if (!e)
        return VRDB_treelast(t);
    if (e->left)
        return maximum(e->left);
    VRDB_TreeEntry* p = e->parent;
    while (p && e == p->left) {
        e = p;
        p = p->parent;
    }
    return p;
}

// The descent goes on to the left after a match, so the first of several equal entries is
// returned, or null when there is none.
VRDB_TreeEntry* VRDB_treefindequal(const VRDB_Tree* t, const VRDB_TreeEntry* probe) {
    VRDB_TreeEntry* x = t->root;
    VRDB_TreeEntry* found = nullptr;
    while (x) {
        const int c = VRDB_keycompare(t, x, probe, t->keycount);
        if (c == 0)
            found = x;
        x = c < 0 ? x->right : x->left;
    }
    return found;
}

// Tells how the entries after the start of a range relate to op. With an ascending integer key,
// all entries after the first one above 5 are above 5 too, which gives VRDB_RANGE_OPEN. For those
// below 5 the walk starts at the front and may leave the range, which gives VRDB_RANGE_TEST.
VRDB_Range VRDB_rangeshape(const VRDB_Tree* t, std::uint32_t op, bool unique) {
    if (t->keycount == 0)
        return VRDB_RANGE_TEST;
    const VRDB_Key& k = t->keys[0];
    if (k.field == VRDB_SLOTKEY || (k.type != VRDB_FT_SIGNED && k.type != VRDB_FT_UNSIGNED))
        return VRDB_RANGE_TEST;
    if (op == VRDB_OP_EQ) // unique over the first key only when it is the only one
        return unique && t->keycount == 1 ? VRDB_RANGE_ONE : VRDB_RANGE_TEST;
    const bool lower = op == VRDB_OP_GT || op == VRDB_OP_GE;
    const bool upper = op == VRDB_OP_LT || op == VRDB_OP_LE;
    return (k.ascending ? lower : upper) ? VRDB_RANGE_OPEN : VRDB_RANGE_TEST;
}

// Returns the first entry in tree order that meets op, or null. With ascending keys 2, 5, 5, 9 and
// probe 5, VRDB_OP_EQ and VRDB_OP_GE give the first 5, VRDB_OP_GT gives 9 and VRDB_OP_LT gives 2.
VRDB_TreeEntry* VRDB_treeseek(const VRDB_Tree* t, const VRDB_Probe& probe, std::uint32_t op) {
    if (!t->root || t->keycount == 0)
        return nullptr;
    const bool asc = t->keys[0].ascending != 0;
    if ((asc && (op == VRDB_OP_LT || op == VRDB_OP_LE)) ||
        (!asc && (op == VRDB_OP_GT || op == VRDB_OP_GE))) {
        // These ranges begin at the front of the tree, so if the first entry fails, none
        // qualifies.
        VRDB_TreeEntry* first = VRDB_treefirst(t);
        return holdsop(VRDB_probecompare(t, first, probe), op) ? first : nullptr;
    }
    VRDB_TreeEntry* x = t->root;
    VRDB_TreeEntry* found = nullptr;
    // A strict bound has to pass over entries equal to the probe.
    const bool after = (asc && op == VRDB_OP_GT) || (!asc && op == VRDB_OP_LT);
    const VRDB_Key& k = t->keys[0];
    // Number keys are compared in the descent itself: it runs for every row
    // of a join's inner tables.
    const bool chars =
        k.field != VRDB_SLOTKEY && (k.type == VRDB_FT_TEXT || k.type == VRDB_FT_BYTES);
    const std::uint32_t type = k.field == VRDB_SLOTKEY ? std::uint32_t{VRDB_FT_UNSIGNED} : k.type;
    if (!chars && op == VRDB_OP_EQ && type == VRDB_FT_UNSIGNED) {
        while (x) {
            const std::uint32_t v = x->keys()[0];
            if (v == probe.value)
                found = x;
            x = (asc ? v < probe.value : v > probe.value) ? x->right : x->left;
        }
        return found;
    }
    while (x) {
        int d = chars ? VRDB_probecompare(t, x, probe) : numcmp(type, x->keys()[0], probe.value);
        if (!asc)
            d = -d; // position in tree order
        if (op == VRDB_OP_EQ) {
            if (d == 0)
                found = x;
            x = d < 0 ? x->right : x->left;
        } else if (after) {
            if (d <= 0) {
                x = x->right;
            } else {
                found = x;
                x = x->left;
            }
        } else {
            if (d >= 0) {
                found = x;
                x = x->left;
            } else {
                x = x->right;
            }
        }
    }
    return found;
}
