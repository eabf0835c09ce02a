/*
 * Keeps the accepted combined rows of a query in a tree sorted by ordering keys. A set takes over
 * its query when it is created; filling it drives the query's row scan, copies each row's slot
 * numbers and keys into two pools and files the row in the tree. A row takes one item from each
 * pool, so both items are taken and given back together. Rebuilding drops both pools and scans
 * again, while removing a slot unlinks just the rows that hold it. The tree, the row count and the
 * changed flag have to move together.
 */
#include "lib/tdb/resultset.h"

#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/query.h"
#include "lib/tdb/table.h"

#include <cstring>
#include <new>
#include <vector>

namespace {
// Slots reserved per row: one per table of the query but at least four, so a two-table join gets 4
// slots (8 bytes) and a six-table join 6 slots (12 bytes).
std::uint32_t slotsper(const VRDB_ResultSet* rs) {
    return rs->query->count > 4 ? rs->query->count : 4;
}

// Makes both pools or neither: if the second fails, the first is destroyed again. The row size
// depends on tree.keycount, so the keys must be set up before this call.
bool makestores(VRDB_ResultSet* rs) {
    void* mem = VRDB_engine().memory;
    if (!VRDB_poolcreate(&rs->rowstore, mem, VRDB_entrysize(rs->tree.keycount), 100, 100))
        return false;
    if (!VRDB_poolcreate(&rs->slotstore, mem, 2 * slotsper(rs), 100, 100)) {
        VRDB_pooldestroy(&rs->rowstore);
        return false;
    }
    return true;
}

// A row of the query's current combined row with its keys, not yet filed.
VRDB_TreeEntry* takerow(VRDB_ResultSet* rs) {
    auto* row = static_cast<VRDB_TreeEntry*>(VRDB_pooltake(&rs->rowstore));
    auto* slots = static_cast<std::uint16_t*>(VRDB_pooltake(&rs->slotstore));
    // Either pool can fail on its own; what was taken goes back and no row is filed.
    if (!row || !slots) {
        VRDB_poolgive(&rs->rowstore, row);
        VRDB_poolgive(&rs->slotstore, slots);
        return nullptr;
    }
    // The scan overwrites the query's slot array with the next row, so each row keeps its own
    // copy.
    std::memcpy(slots, rs->query->slots, rs->query->count * sizeof(std::uint16_t));
    row->slots = slots;
    row->slot = slots[0];
    // Gets nothing but the tree and the row, so the slots must be in place by now.
    VRDB_fillkeys(&rs->tree, row);
    return row;
}
} // namespace

// On success the set owns the query. On an error *out is null and the query still belongs to the
// caller. The keys are first put together on the stack, so a bad table or field name returns
// before anything is allocated.
std::uint32_t VRDB_resultcreate(VRDB_ResultSet** out, VRDB_Query* q, const VRDB_OrderItem* order) {
    *out = nullptr;
    std::uint32_t n = 0;
    while (order && order[n].field != VRDB_END)
        ++n;
    const std::uint32_t nkeys = n ? n : 1;
    VRDB_Key keys[64];
    if (nkeys > 64)
        return VRDB_EARG;
    if (n == 0)
        keys[0] = VRDB_Key{q->tables[0], 0, VRDB_SLOTKEY, 1, VRDB_FT_UNSIGNED, 0};
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t tpos = 0;
        if (order[i].table != 0 && order[i].table != VRDB_END) {
            // The first use of a table name wins, so in a self-join an ordering item cannot reach
            // the second use.
            while (tpos < q->count && q->tables[tpos]->name != order[i].table)
                ++tpos;
            if (tpos == q->count)
                return VRDB_ENOTABLE;
        }
        VRDB_Table* t = q->tables[tpos];
        const std::uint8_t f = VRDB_findfield(t, order[i].field);
        if (f == VRDB_NOFIELD)
            return VRDB_ENOFIELD;
        const VRDB_FieldDesc& fd = t->fields[f];
        // The direction flag is 1 for ascending. Types numbered above VRDB_FT_FLOAT are keyed as
        // unsigned, and the width turns from bits into bytes: 160 becomes 20.
        keys[i] = VRDB_Key{
            t,
            static_cast<std::uint8_t>(tpos),
            f,
            static_cast<std::uint8_t>(order[i].descending == 0),
            static_cast<std::uint8_t>(fd.type <= VRDB_FT_FLOAT ? fd.type : VRDB_FT_UNSIGNED),
            fd.width / 8};
    }
    // One block holds the set and, right behind it at rs + 1, its keys, so one free releases both.
    void* mem =
        VRDB_memalloc(VRDB_engine().memory, sizeof(VRDB_ResultSet) + nkeys * sizeof(VRDB_Key));
    if (!mem)
        return VRDB_ENOMEM;
    auto* rs = new (mem) VRDB_ResultSet{};
    rs->query = q;
    rs->keys = reinterpret_cast<VRDB_Key*>(rs + 1);
    for (std::uint32_t i = 0; i < nkeys; ++i)
        new (&rs->keys[i]) VRDB_Key{keys[i]};
    rs->tree.keys = rs->keys;
    rs->tree.keycount = nkeys;
    if (!makestores(rs)) {
        // Detach the query first, or VRDB_resultfree would free what the caller still owns after a
        // failure.
        rs->query = nullptr;
        VRDB_resultfree(rs);
        return VRDB_ENOMEM;
    }
    *out = rs;
    return VRDB_OK;
}

std::uint32_t VRDB_resultadd(VRDB_ResultSet* rs) {
    VRDB_TreeEntry* row = takerow(rs);
    if (!row)
        return VRDB_ENOMEM;
    VRDB_treeinsert(&rs->tree, row, false);
    ++rs->rows;
    rs->changed = 1;
    return VRDB_OK;
}

std::uint32_t VRDB_resultfill(VRDB_ResultSet* rs) {
    // With rows already filed, new ones are inserted one by one. VRDB_ENOROWS is the normal end of
    // the scan and becomes VRDB_OK; after another error the rows added so far stay.
    if (rs->tree.root) {
        std::uint32_t rc = VRDB_rowfirst(rs->query);
        while (rc == VRDB_OK) {
            rc = VRDB_resultadd(rs);
            if (rc != VRDB_OK)
                return rc;
            rc = VRDB_rownext(rs->query);
        }
        return rc == VRDB_ENOROWS ? VRDB_OK : rc;
    }
    // An empty set takes all its rows first and is then built at once.
    std::vector<VRDB_TreeEntry*> rows;
    std::uint32_t rc = VRDB_rowfirst(rs->query);
    while (rc == VRDB_OK) {
        VRDB_TreeEntry* row = takerow(rs);
        if (!row) {
            // Ends the scan but keeps the rows gathered so far: they are still built into the tree
            // below, and the error is returned.
            rc = VRDB_ENOMEM;
            break;
        }
        rows.push_back(row);
        rc = VRDB_rownext(rs->query);
    }
    VRDB_treebuild(&rs->tree, rows.data(), static_cast<std::uint32_t>(rows.size()));
    rs->rows += static_cast<std::uint32_t>(rows.size());
    if (!rows.empty())
        rs->changed = 1;
    return rc == VRDB_ENOROWS ? VRDB_OK : rc;
}

std::uint32_t VRDB_resultrebuild(VRDB_ResultSet* rs, VRDB_TreeEntry** position) {
    // Keep the row the cursor was on to find its place in the new rows.
    alignas(8) std::uint8_t saved[sizeof(VRDB_TreeEntry) + 4 * 64];
    std::uint16_t savedslots[VRDB_MAXTABLES];
    VRDB_TreeEntry* old = position ? *position : nullptr;
    const bool keep = old && rs->tree.keycount <= 64;
    auto* probe = reinterpret_cast<VRDB_TreeEntry*>(saved);
    if (keep) {
        std::memcpy(saved, old,
                    VRDB_entrysize(rs->tree.keycount) < sizeof(saved)
                        ? VRDB_entrysize(rs->tree.keycount)
                        : sizeof(saved));
        std::memcpy(savedslots, old->slots, rs->query->count * sizeof(std::uint16_t));
        // The copied entry still points at slots in the pool that is about to go, so it is turned
        // to the saved array.
        probe->slots = savedslots;
    }
    VRDB_pooldestroy(&rs->rowstore);
    VRDB_pooldestroy(&rs->slotstore);
    // The root pointed into the destroyed pool. With it null, VRDB_resultfill also takes the path
    // that builds the tree at once.
    rs->tree.root = nullptr;
    rs->tree.count = 0;
    rs->rows = 0;
    if (position)
        *position = nullptr;
    if (!makestores(rs))
        return VRDB_ENOMEM;
    const std::uint32_t rc = VRDB_resultfill(rs);
    if (keep && position) {
        for (VRDB_TreeEntry* e = VRDB_treefirst(&rs->tree); e; e = VRDB_treenext(&rs->tree, e)) {
            // Walks in key order to the first row not below the saved one. With keys 10, 20, 30
            // and the cursor on 20, losing 20 moves it to 30; if 30 is gone too, *position stays
            // null.
            if (VRDB_keycompare(&rs->tree, e, probe, rs->tree.keycount) >= 0) {
                *position = e;
                break;
            }
        }
    }
    return rc;
}

bool VRDB_rowholds(const VRDB_ResultSet* rs, const VRDB_TreeEntry* row, const VRDB_Table* table,
                   std::uint16_t slot) {
    // Looks at each position because a self-join has one table at several: slots (3, 7) over the
    // same table hold both 3 and 7.
    for (std::uint32_t i = 0; i < rs->query->count; ++i)
        if (rs->query->tables[i] == table && row->slots[i] == slot)
            return true;
    return false;
}

void VRDB_resultremoveslot(VRDB_ResultSet* rs, const VRDB_Table* table, std::uint16_t slot) {
    VRDB_TreeEntry* e = VRDB_treefirst(&rs->tree);
    while (e) {
        // Step on before unlinking, since the entry goes back to its pool and can no longer lead
        // to its successor.
        VRDB_TreeEntry* next = VRDB_treenext(&rs->tree, e);
        if (VRDB_rowholds(rs, e, table, slot)) {
            VRDB_treeunlink(&rs->tree, e);
            // The slot array goes first because its address is read from the row.
            VRDB_poolgive(&rs->slotstore, e->slots);
            VRDB_poolgive(&rs->rowstore, e);
            --rs->rows;
            rs->changed = 1;
        }
        e = next;
    }
}

void VRDB_resultfree(VRDB_ResultSet* rs) {
    if (!rs)
        return;
    VRDB_pooldestroy(&rs->rowstore);
    VRDB_pooldestroy(&rs->slotstore);
    VRDB_queryfree(rs->query);
    rs->~VRDB_ResultSet();
    VRDB_memfree(VRDB_engine().memory, rs);
}
