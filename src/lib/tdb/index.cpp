/*
 * Keeps a table's indexes, each a tree of entries that hold a slot number and the key values taken
 * from that record. An index is made in a fixed order: create it, set its keys, attach the
 * condition, prepare the entry pool, and only then insert. Entries are looked up by the record's
 * current keys, so a removal or a find has to come before the record changes and an update after
 * it. When a removal, a refused update or a clear drops entries, cursors are told before the
 * memory goes back to the pool.
 */
#include "lib/tdb/index.h"

#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/table.h"

#include <new>
#include <vector>

namespace {
void* ctx(const VRDB_Index* ix) {
    return ix->table && ix->table->database ? ix->table->database->memory : nullptr;
}

// An index covers one table, so the address of the single slot serves as the slots array. The
// compiled filter stays in the index from call to call.
bool holds(const VRDB_Index* ix, std::uint16_t slot) {
    if (!ix->condition)
        return true;
    VRDB_Table* tables[1] = {ix->table};
    return VRDB_filterholds(ix->filter, ix->condition, tables, &slot);
}

// Fills the index's spare entry from the record as it stands now and searches for equal keys. If
// the record has already been changed, its old entry is not found under the new keys.
VRDB_TreeEntry* findslot(VRDB_Index* ix, std::uint16_t slot) {
    if (!ix->probe || !ix->table->records)
        return nullptr;
    ix->probe->slot = slot;
    ix->probe->slots = nullptr;
    VRDB_fillkeys(&ix->tree, ix->probe);
    for (VRDB_TreeEntry* e = VRDB_treefindequal(&ix->tree, ix->probe); e;
         e = VRDB_treenext(&ix->tree, e)) {
        if (e->slot == slot)
            return e;
        // Records with equal keys sit side by side, so the walk goes on until the slot matches.
        // Looking for slot 9 with key 5 among (5, slot 2), (5, slot 9), (7, slot 3), it may pass
        // slot 2 but gives up at key 7.
        if (VRDB_keycompare(&ix->tree, e, ix->probe, ix->tree.keycount) != 0)
            break;
    }
    return nullptr;
}

void appendindex(VRDB_Table* t, VRDB_Index* ix) {
    VRDB_Index** link = &t->indexes;
    while (*link)
        link = &(*link)->next;
    *link = ix;
    ix->next = nullptr;
}

void removeentry(VRDB_Index* ix, VRDB_TreeEntry* e) {
    VRDB_cursorsentrygone(ix, e);
    VRDB_treeunlink(&ix->tree, e);
    VRDB_poolgive(&ix->store, e);
    ix->changed = 1;
}
} // namespace

// The index and its keys share one block, the keys directly behind the VRDB_Index. Up to two keys
// come from the engine's pool, more from its general memory, and VRDB_IX_POOLED records which, so
// that VRDB_indexdestroy returns the block to the right place.
VRDB_Index* VRDB_indexcreate(VRDB_Table* table, std::uint32_t key, std::uint32_t keycount,
                             bool duplicates) {
    VRDB_Engine& eng = VRDB_engine();
    void* mem;
    bool pooled = false;
    if (keycount <= 2) {
        mem = VRDB_pooltake(&eng.indexes);
        pooled = mem != nullptr;
    } else {
        mem = VRDB_memalloc(eng.memory, sizeof(VRDB_Index) + keycount * sizeof(VRDB_Key));
    }
    if (!mem)
        return nullptr;
    auto* ix = new (mem) VRDB_Index{};
    static std::uint32_t serials = 0;
    ix->serial = ++serials;
    ix->table = table;
    ix->key = key;
    ix->duplicates = duplicates ? 1 : 0;
    ix->flags = pooled ? VRDB_IX_POOLED : 0;
    ix->keys = reinterpret_cast<VRDB_Key*>(ix + 1);
    for (std::uint32_t i = 0; i < keycount; ++i)
        new (&ix->keys[i]) VRDB_Key{};
    ix->tree.keys = ix->keys;
    ix->tree.keycount = keycount;
    // A spare entry for lookups and key comparisons, so that these take nothing from the entry
    // pool.
    ix->probe = static_cast<VRDB_TreeEntry*>(VRDB_memalloc(ctx(ix), VRDB_entrysize(keycount)));
    if (!ix->probe) {
        VRDB_indexdestroy(ix);
        return nullptr;
    }
    return ix;
}

void VRDB_indexsetkey(VRDB_Index* ix, std::uint32_t i, std::uint8_t field, bool ascending) {
    VRDB_Key& k = ix->keys[i];
    k.table = ix->table;
    k.tpos = 0;
    k.field = field;
    k.ascending = ascending ? 1 : 0;
    // The key is the slot number itself. There is no field behind it, so this returns before
    // fields is indexed.
    if (field == VRDB_SLOTKEY) {
        k.type = VRDB_FT_UNSIGNED;
        return;
    }
    const VRDB_FieldDesc& f = ix->table->fields[field];
    k.type = f.type <= VRDB_FT_FLOAT ? f.type : VRDB_FT_UNSIGNED;
    k.bytes = f.width / 8;
    // Makes VRDB_indexupdate file the entry anew every time instead of comparing stored keys.
    if (f.type == VRDB_FT_TEXT || f.type == VRDB_FT_BYTES)
        ix->flags |= VRDB_IX_TEXT;
}

std::uint32_t VRDB_indexprepare(VRDB_Index* ix, std::uint32_t first) {
    // Remembered because VRDB_indexclear makes the pool again with the same first size.
    ix->firstblock = first;
    if (!VRDB_poolcreate(&ix->store, ctx(ix), VRDB_entrysize(ix->tree.keycount), first, 100))
        return VRDB_ENOMEM;
    return VRDB_OK;
}

std::uint32_t VRDB_indexfill(VRDB_Index* ix) {
    const VRDB_Table* t = ix->table;
    std::vector<std::uint16_t> live;
    live.reserve(t->live());
    for (std::uint16_t s = 0; s < t->slotsinuse; ++s)
        if (!VRDB_isdeleted(t, s))
            live.push_back(s);
    return VRDB_indexinsertall(ix, live.data(), static_cast<std::uint32_t>(live.size()));
}

// The key list ends at VRDB_END, and the positions found are written into the caller's array. All
// names are looked up before anything is allocated. The index joins the table's list only once it
// is filled, so a duplicate in a unique index or a lack of memory leaves the table unchanged.
std::uint32_t VRDB_indexbuild(VRDB_Table* table, std::uint32_t key, VRDB_OrderItem* keys,
                              const VRDB_Node* condition, bool unique) {
    std::uint32_t n = 0;
    while (keys[n].field != VRDB_END)
        ++n;
    for (std::uint32_t i = 0; i < n; ++i) {
        keys[i].position = VRDB_findfield(table, keys[i].field);
        if (keys[i].position == VRDB_NOFIELD)
            return VRDB_ENOFIELD;
    }
    VRDB_Index* ix = VRDB_indexcreate(table, key, n, !unique);
    if (!ix)
        return VRDB_ENOMEM;
    for (std::uint32_t i = 0; i < n; ++i)
        VRDB_indexsetkey(ix, i, static_cast<std::uint8_t>(keys[i].position),
                         keys[i].descending == 0);
    VRDB_Table* tables[1] = {table};
    std::uint32_t rc = VRDB_bind(condition, &ix->condition, tables, 1, VRDB_BIND_INDEX);
    // A conditional index is expected to hold fewer records: with a capacity of 200 the first size
    // is 55 entries instead of 205.
    if (rc == VRDB_OK)
        rc = VRDB_indexprepare(ix, condition ? table->capacity / 4 + 5 : table->capacity + 5u);
    if (rc == VRDB_OK)
        rc = VRDB_indexfill(ix);
    if (rc != VRDB_OK) {
        VRDB_indexdestroy(ix);
        return rc;
    }
    appendindex(table, ix);
    return VRDB_OK;
}

// The order must already carry field positions and the condition must already be bound, as it is
// only copied. Without an order the single key is the slot number. The index is returned empty,
// and filling it is left to the caller.
std::uint32_t VRDB_tempindex(VRDB_Index** out, VRDB_Table* table, const VRDB_OrderItem* order,
                             const VRDB_Node* condition) {
    *out = nullptr;
    std::uint32_t n = 0;
    while (order && order[n].field != VRDB_END)
        ++n;
    VRDB_Index* ix = VRDB_indexcreate(table, 0, n ? n : 1, true);
    if (!ix)
        return VRDB_ENOMEM;
    ix->temporary = 1;
    if (n == 0)
        VRDB_indexsetkey(ix, 0, VRDB_SLOTKEY, true);
    for (std::uint32_t i = 0; i < n; ++i)
        VRDB_indexsetkey(ix, i, static_cast<std::uint8_t>(order[i].position),
                         order[i].descending == 0);
    std::uint32_t rc = VRDB_exprcopy(condition, &ix->condition);
    if (rc == VRDB_OK)
        rc = VRDB_indexprepare(ix, condition ? table->capacity / 4 + 5 : table->capacity + 5u);
    if (rc != VRDB_OK) {
        VRDB_indexdestroy(ix);
        return rc;
    }
    // A member of the table's list like any index, so that inserts, updates,
    // deletes and releases of storage keep it current.
    appendindex(table, ix);
    *out = ix;
    return VRDB_OK;
}

std::uint32_t VRDB_indexinsert(VRDB_Index* ix, std::uint16_t slot) {
    // A record that fails the condition is simply not indexed, which counts as success.
    if (!holds(ix, slot))
        return VRDB_OK;
    auto* e = static_cast<VRDB_TreeEntry*>(VRDB_pooltake(&ix->store));
    if (!e)
        return VRDB_ENOMEM;
    e->slot = slot;
    e->slots = nullptr;
    VRDB_fillkeys(&ix->tree, e);
    if (!VRDB_treeinsert(&ix->tree, e, !ix->duplicates)) {
        VRDB_poolgive(&ix->store, e);
        return VRDB_EDUPLICATE;
    }
    ix->changed = 1;
    return VRDB_OK;
}

std::uint32_t VRDB_indexinsertall(VRDB_Index* ix, const std::uint16_t* slots, std::uint32_t n,
                                  bool tested) {
    // Building in one go needs an empty tree and allowed duplicates; a unique index has to have
    // each entry checked as it goes in. On this path the condition is tested again whatever tested
    // says, and the first failure stops the loop with the earlier entries kept.
    if (ix->tree.root || !ix->duplicates) {
        for (std::uint32_t i = 0; i < n; ++i)
            if (const std::uint32_t rc = VRDB_indexinsert(ix, slots[i]); rc != VRDB_OK)
                return rc;
        return VRDB_OK;
    }
    // Kept from call to call: a cursor's declaration allocates nothing here.
    static std::vector<VRDB_TreeEntry*> entries;
    entries.clear();
    entries.reserve(n);
    std::uint32_t rc = VRDB_OK;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!tested && !holds(ix, slots[i]))
            continue;
        auto* e = static_cast<VRDB_TreeEntry*>(VRDB_pooltake(&ix->store));
        if (!e) {
            rc = VRDB_ENOMEM; // what was taken before stays, as one by one
            break;
        }
        e->slot = slots[i];
        e->slots = nullptr;
        VRDB_fillkeys(&ix->tree, e);
        entries.push_back(e);
    }
    if (entries.empty())
        return rc;
    VRDB_treebuild(&ix->tree, entries.data(), static_cast<std::uint32_t>(entries.size()));
    ix->changed = 1;
    return rc;
}

// Call it while the record still holds the values it was filed under. A slot without an entry is
// no error.
std::uint32_t VRDB_indexremove(VRDB_Index* ix, std::uint16_t slot) {
    if (VRDB_TreeEntry* e = findslot(ix, slot))
        removeentry(ix, e);
    return VRDB_OK;
}

VRDB_TreeEntry* VRDB_indexfind(VRDB_Index* ix, std::uint16_t slot) {
    return findslot(ix, slot);
}

// Takes the entry that VRDB_indexfind returned before the record was changed, null if there was
// none. It then inserts, removes, refiles or leaves the entry alone, according to the new
// contents.
void VRDB_indexupdate(VRDB_Index* ix, VRDB_TreeEntry* found, std::uint16_t slot) {
    if (!found) {
        VRDB_indexinsert(ix, slot); // a unique refusal leaves the record out
        return;
    }
    if (!holds(ix, slot)) {
        removeentry(ix, found);
        return;
    }
    if (!(ix->flags & VRDB_IX_TEXT)) {
        ix->probe->slot = slot;
        ix->probe->slots = nullptr;
        VRDB_fillkeys(&ix->tree, ix->probe);
        bool same = true;
        for (std::uint32_t i = 0; i < ix->tree.keycount; ++i)
            same = same && ix->probe->keys()[i] == found->keys()[i];
        // Equal keys keep their place in the tree, so changed stays unset.
        if (same)
            return;
    }
    // The entry object is filed anew, so cursors standing on it stay on the
    // replacement; only a refusal moves them away.
    VRDB_treeunlink(&ix->tree, found);
    // The keys may change only while the entry is out of the tree: going from 5 to 9 in place
    // would leave it filed among the fives.
    VRDB_fillkeys(&ix->tree, found);
    if (!VRDB_treeinsert(&ix->tree, found, !ix->duplicates)) {
        VRDB_cursorsentrygone(ix, found);
        VRDB_poolgive(&ix->store, found);
    }
    ix->changed = 1;
}

void VRDB_indexclear(VRDB_Index* ix) {
    VRDB_cursorsindexcleared(ix);
    // Gives up all entries at once without unlinking them, hence the root and count are reset by
    // hand.
    VRDB_pooldestroy(&ix->store);
    ix->tree.root = nullptr;
    ix->tree.count = 0;
    VRDB_indexprepare(ix, ix->firstblock); // without memory the next insert fails with 2
    ix->changed = 1;
}

// Does not take the index off the table's list; the caller does that first. The probe is freed
// before the destructor runs because ctx reads the index, and the pooled flag is copied out for
// the same reason.
void VRDB_indexdestroy(VRDB_Index* ix) {
    VRDB_pooldestroy(&ix->store);
    VRDB_exprfree(ix->condition);
    VRDB_memfree(ctx(ix), ix->probe);
    VRDB_Engine& eng = VRDB_engine();
    const bool pooled = ix->flags & VRDB_IX_POOLED;
    ix->~VRDB_Index();
    if (pooled)
        VRDB_poolgive(&eng.indexes, ix);
    else
        VRDB_memfree(eng.memory, ix);
}

std::uint32_t VRDB_indexfree(VRDB_Index* ix) {
    // An index still in use stays in the table's list and is kept current, but with key 0 it can
    // no longer be found by key.
    if (ix->users) {
        ix->temporary = 1;
        ix->key = 0;
        VRDB_cursorsindextemporary(ix);
        return VRDB_OK;
    }
    for (VRDB_Index** link = &ix->table->indexes; *link; link = &(*link)->next) {
        if (*link == ix) {
            *link = ix->next;
            break;
        }
    }
    VRDB_indexdestroy(ix);
    return VRDB_OK;
}

VRDB_Index* VRDB_findindex(const VRDB_Table* table, std::uint32_t key) {
    // Key 0 marks temporary indexes, so asking for it finds nothing.
    for (VRDB_Index* ix = table->indexes; ix; ix = ix->next)
        if (ix->key == key && key != 0)
            return ix;
    return nullptr;
}
