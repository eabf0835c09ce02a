// The nested-loop join scan over a planned query.
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/query.h"
#include "lib/tdb/table.h"

namespace {
// Moves table t to its first (restart) or next matching row. A left-joined
// table without any match gives one null row.
bool advance(VRDB_Query* q, std::uint32_t t, bool restart) {
    VRDB_QueryTable& qt = q->t[t];
    VRDB_Table* table = qt.table;
    if (restart) {
        // started stays true until a real row passes, which tells the end of the table that a left
        // join found no match.
        qt.started = true;
        qt.nullrow = false;
        qt.nextslot = 0;
        qt.next = nullptr;
        if (qt.index) {
            if (qt.position) {
                VRDB_Eval v;
                // The operand may read the current rows of other tables, so the probe is computed
                // anew at each restart.
                VRDB_readoperand(&qt.position->right, &v, q->tables, q->slots);
                qt.probe = VRDB_Probe{v.value, v.ptr, v.length};
                qt.next = VRDB_treeseek(&qt.index->tree, qt.probe, qt.position->op);
            } else {
                qt.next = VRDB_treefirst(&qt.index->tree);
            }
        }
    } else if (qt.nullrow) {
        // The null row stands alone; nothing follows it until the next restart.
        return false;
    }
    for (;;) {
        std::uint16_t slot;
        if (qt.index) {
            VRDB_TreeEntry* e = qt.next;
            if (!e)
                break;
            // Steps on before the row is handed out, because VRDB_delete takes the current entry
            // out of the index before it asks for the next row.
            qt.next = qt.range == VRDB_RANGE_ONE ? nullptr : VRDB_treenext(&qt.index->tree, e);
            slot = e->slot;
            // The filters read q->slots, so the slot is stored before any test.
            q->slots[t] = slot;
            if (qt.position && qt.range == VRDB_RANGE_TEST &&
                !VRDB_filterholds(qt.posfilter, qt.position, q->tables, q->slots)) {
                // A failed test within the range skips just this entry; beyond the range the
                // sorted tree has no further match.
                if (VRDB_withinrange(&qt.index->tree, e, qt.probe, qt.position->op))
                    continue;
                qt.next = nullptr; // past the range
                break;
            }
        } else {
            if (qt.nextslot >= table->slotsinuse)
                break;
            slot = static_cast<std::uint16_t>(qt.nextslot++);
            q->slots[t] = slot;
        }
        if (VRDB_isdeleted(table, slot))
            continue;
        // With an index position that holds, a condition that is the position alone holds.
        if ((qt.index && qt.poscovers) ||
            VRDB_filterholds(qt.filter, qt.condition, q->tables, q->slots)) {
            qt.started = false; // a real row has been seen
            return true;
        }
    }
    if (restart && qt.started && t > 0 && qt.join == VRDB_JOIN_LEFT) {
        qt.nullrow = true;
        q->slots[t] = VRDB_NOSLOT;
        return true;
    }
    q->slots[t] = VRDB_NOSLOT;
    return false;
}
} // namespace

// Puts table t and those after it on their first matching combination. If the inner tables find
// nothing, t moves on and they start again.
std::uint32_t VRDB_scanfirst(VRDB_Query* q, std::uint32_t t) {
    for (bool ok = advance(q, t, true); ok; ok = advance(q, t, false)) {
        if (t + 1 == q->count || VRDB_scanfirst(q, t + 1) == VRDB_OK)
            return VRDB_OK;
    }
    return VRDB_ENOROWS;
}

// Works like an odometer: with three tables and t = 2, an exhausted table 2 makes table 1 advance,
// and table 2 then restarts for the new row.
std::uint32_t VRDB_scannext(VRDB_Query* q, std::uint32_t t) {
    for (;;) {
        if (advance(q, t, false)) {
            if (t + 1 == q->count || VRDB_scanfirst(q, t + 1) == VRDB_OK)
                return VRDB_OK;
            continue;
        }
        if (t == 0)
            return VRDB_ENOROWS;
        --t;
    }
}

// The residual condition is tested once all tables have a row, null rows included; a rejected
// combination moves the innermost table on.
std::uint32_t VRDB_rowfirst(VRDB_Query* q) {
    if (q->count == 0)
        return VRDB_ENOROWS;
    std::uint32_t rc = VRDB_scanfirst(q, 0);
    while (rc == VRDB_OK && !VRDB_filterholds(q->residualfilter, q->residual, q->tables, q->slots))
        rc = VRDB_scannext(q, q->count - 1);
    return rc;
}

std::uint32_t VRDB_rownext(VRDB_Query* q) {
    std::uint32_t rc;
    do
        rc = VRDB_scannext(q, q->count - 1);
    while (rc == VRDB_OK && !VRDB_filterholds(q->residualfilter, q->residual, q->tables, q->slots));
    return rc;
}
