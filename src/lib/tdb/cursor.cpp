/*
 * Opens cursors over a table, an index or a joined result set, moves them and copies the current
 * row into the caller's list of values. VRDB_declare compiles and plans the query, picks the kind
 * of cursor and links it into the engine's list; a fetch first moves the cursor, then reads fields
 * through record slots. Table cursors stand on a slot, the other kinds on a tree entry. The
 * functions at the end of the cursor list's life cycle matter to other code too: changes to tables
 * and indexes must be announced through them, so that open cursors do not keep entries that are
 * gone.
 */
#include "lib/tdb/cursor.h"

#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/packedtext.h"
#include "lib/tdb/query.h"
#include "lib/tdb/resultset.h"
#include "lib/tdb/table.h"

#include <cstring>
#include <new>

namespace {
// For cursors that stand on a tree entry; a table cursor has neither a result nor an index to take
// a tree from.
VRDB_Tree* treeof(VRDB_CursorNode* c) {
    return c->kind == VRDB_CUR_RESULT ? &c->result->tree : &c->index->tree;
}

bool readsindex(const VRDB_CursorNode* c) {
    return c->kind == VRDB_CUR_INDEX || c->kind == VRDB_CUR_TEMPINDEX;
}

// Reads one field of slot into a destination entry; a null row gives 0 or "".
void readinto(const VRDB_Table* t, std::uint8_t f, std::uint16_t slot, VRDB_Value* d) {
    const VRDB_FieldDesc& fd = t->fields[f];
    // A joined row can lack a record for one of its tables. Text, packed text included, gets just
    // a terminator, while a byte field is cleared over its full width.
    if (slot == VRDB_NOSLOT) {
        d->value = 0;
        if (d->buffer && (fd.type == VRDB_FT_TEXT || fd.type >= VRDB_FT_PACKED1))
            static_cast<char*>(d->buffer)[0] = 0;
        else if (d->buffer && fd.type == VRDB_FT_BYTES)
            std::memset(d->buffer, 0, fd.width / 8);
        return;
    }
    VRDB_getfield(t, &fd, slot, d);
}

// Where destination entry d names, looked up: its table's place and field.
std::uint32_t lookupcolumn(const VRDB_CursorNode* c, const VRDB_Value& d, std::uint8_t* tpos,
                           std::uint8_t* field) {
    const VRDB_Table* t;
    *tpos = 0;
    if (c->kind == VRDB_CUR_RESULT) {
        const VRDB_Query* q = c->result->query;
        std::uint32_t at = 0;
        // Table 0 or VRDB_END stands for the query's first table. Cursors on a single table or
        // index ignore the table name altogether.
        if (d.table != 0 && d.table != VRDB_END) {
            while (at < q->count && q->tables[at]->name != d.table)
                ++at;
            if (at == q->count)
                return VRDB_ENOTABLE;
        }
        *tpos = static_cast<std::uint8_t>(at);
        t = q->tables[at];
    } else {
        t = c->kind == VRDB_CUR_TABLE ? c->table : c->index->table;
    }
    *field = VRDB_findfield(t, d.field);
    return *field == VRDB_NOFIELD ? VRDB_ENOFIELD : VRDB_OK;
}

const VRDB_Table* tableat(const VRDB_CursorNode* c, std::uint8_t tpos) {
    if (c->kind == VRDB_CUR_RESULT)
        return c->result->query->tables[tpos];
    return c->kind == VRDB_CUR_TABLE ? c->table : c->index->table;
}

// The column of place i, from what earlier fetches found when it names the
// same table and field.
std::uint32_t column(VRDB_CursorNode* c, std::uint32_t i, const VRDB_Value& d, std::uint8_t* tpos,
                     std::uint8_t* field) {
    // The names are compared as well as the place, so a caller may pass a different destination
    // list on the next fetch and still get the right columns.
    if (i < c->columns && c->columntable[i] == d.table && c->columnfield[i] == d.field) {
        *tpos = c->columntpos[i];
        *field = c->columnfpos[i];
        return VRDB_OK;
    }
    const std::uint32_t rc = lookupcolumn(c, d, tpos, field);
    // Places are remembered without gaps: place 2 is not stored while only place 0 is known.
    // Places from kColumns on are looked up at each fetch.
    if (rc == VRDB_OK && i < VRDB_CursorNode::kColumns && i <= c->columns) {
        c->columntable[i] = d.table;
        c->columnfield[i] = d.field;
        c->columntpos[i] = *tpos;
        c->columnfpos[i] = *field;
        if (i == c->columns)
            ++c->columns;
    }
    return rc;
}

// Needs a cursor standing on a row, so it runs after a successful move. A null list copies
// nothing. On an unknown table or field it stops there, with the earlier entries already filled.
std::uint32_t copyrow(VRDB_CursorNode* c, VRDB_Value* dest) {
    std::uint32_t i = 0;
    for (VRDB_Value* d = dest; d && d->field != VRDB_END; ++d, ++i) {
        std::uint8_t tpos, f;
        if (const std::uint32_t rc = column(c, i, *d, &tpos, &f); rc != VRDB_OK)
            return rc;
        const VRDB_Table* t = tableat(c, tpos);
        std::uint16_t slot;
        if (c->kind == VRDB_CUR_RESULT)
            slot = c->entry->slots[tpos];
        else
            slot = c->kind == VRDB_CUR_TABLE ? c->slot : c->entry->slot;
        // Tells the caller the field's index in its table.
        d->position = f;
        readinto(t, f, slot, d);
    }
    return VRDB_OK;
}

std::uint32_t fetchtable(VRDB_CursorNode* c, std::uint32_t dir, std::int32_t count) {
    const VRDB_Table* t = c->table;
    if (t->live() == 0 || !t->records)
        return VRDB_EPASTEND;
    std::uint16_t s = c->slot;
    // Makes a scan by row number cheap: after row 41, asking for 42 takes one step instead of 42
    // from the start. The shortcut holds only if the cursor still stands on the remembered slot
    // and the table's generation is unchanged, since an insertion or deletion could shift the
    // numbering.
    if (dir == VRDB_FETCH_ABSOLUTE && s != VRDB_NOSLOT && s == c->rowslot &&
        c->rowgeneration == t->generation && count >= 0 &&
        (static_cast<std::uint32_t>(count) == c->rowindex ||
         static_cast<std::uint32_t>(count) == c->rowindex + 1)) {
        // The previous row is known: step on from it.
        if (static_cast<std::uint32_t>(count) == c->rowindex + 1 &&
            VRDB_nextlive(t, &s) != VRDB_OK) {
            c->slot = VRDB_NOSLOT;
            return VRDB_EPASTEND;
        }
        c->slot = c->rowslot = s;
        c->rowindex = static_cast<std::uint32_t>(count);
        return VRDB_OK;
    }
    // Kept aside because the loop below counts count down to 0.
    const std::int32_t absolute = dir == VRDB_FETCH_ABSOLUTE ? count : -1;
    if (dir == VRDB_FETCH_ABSOLUTE) {
        // Row 0 is the first live record, which need not be slot 0.
        s = 0;
        if (VRDB_isdeleted(t, s) && VRDB_nextlive(t, &s) != VRDB_OK) {
            c->slot = VRDB_NOSLOT;
            return VRDB_EPASTEND;
        }
    } else if (dir == VRDB_FETCH_FROMEND) {
        // Starts one past the last slot in use, so the step back lands on the last live record.
        // Count 0 means that record, -1 the one before it.
        s = t->slotsinuse;
        if (VRDB_prevlive(t, &s) != VRDB_OK)
            return VRDB_EBEFORESTART;
    }
    // Shared by the three directions: s is now the starting record, and deleted records do not
    // count as steps. For a relative fetch it is the cursor's own slot.
    for (; count > 0; --count) {
        if (VRDB_nextlive(t, &s) != VRDB_OK) {
            c->slot = VRDB_NOSLOT;
            return VRDB_EPASTEND;
        }
    }
    for (; count < 0; ++count) {
        if (VRDB_prevlive(t, &s) != VRDB_OK) {
            c->slot = s;
            return VRDB_EBEFORESTART;
        }
    }
    c->slot = s;
    // Also catches a relative fetch of 0 by a cursor that has already run past the end.
    if (s == VRDB_NOSLOT || s >= t->slotsinuse)
        return VRDB_EPASTEND;
    if (VRDB_isdeleted(t, s)) {
        // Standing on a deleted record (the cursor keeps its slot): read the next live one.
        if (VRDB_nextlive(t, &s) != VRDB_OK) {
            c->slot = VRDB_NOSLOT;
            return VRDB_EPASTEND;
        }
        c->slot = s;
    }
    // A relative move or one from the end does not know its row number, so only an absolute fetch
    // records one.
    if (absolute >= 0) {
        c->rowslot = s;
        c->rowindex = static_cast<std::uint32_t>(absolute);
        c->rowgeneration = t->generation;
    }
    return VRDB_OK;
}

std::uint32_t fetchtree(VRDB_CursorNode* c, std::uint32_t dir, std::int32_t count) {
    VRDB_Tree* tree = treeof(c);
    if (!tree->root)
        return VRDB_EPASTEND;
    const std::int64_t n = tree->count;
    // With no current entry, a relative fetch counts from the first one.
    VRDB_TreeEntry* e = c->entry ? c->entry : VRDB_treefirst(tree);
    if (dir == VRDB_FETCH_ABSOLUTE) {
        if (count < 0)
            return VRDB_EBEFORESTART;
        if (count >= n) {
            c->entry = nullptr;
            return VRDB_EPASTEND;
        }
        // The remembered entry serves only while the cursor stands on it and the tree's generation
        // is the same.
        const bool known =
            c->entry && c->entry == c->rowentry && c->rowgeneration == tree->generation;
        if (known && static_cast<std::uint32_t>(count) == c->rowindex) {
            e = c->entry;
        } else if (known && static_cast<std::uint32_t>(count) == c->rowindex + 1) {
            // The next entry exists here, because count was checked against the number of entries
            // above.
            e = VRDB_treenext(tree, c->entry);
        } else if (count > n / 2) {
            // Walks from the nearer end: with 100 entries, row 90 takes 9 steps back from row 99,
            // while row 42 takes 42 steps forward.
            e = VRDB_treelast(tree);
            for (std::int64_t i = n - 1; i > count; --i)
                e = VRDB_treeprev(tree, e);
        } else {
            e = VRDB_treefirst(tree);
            for (std::int32_t i = 0; i < count; ++i)
                e = VRDB_treenext(tree, e);
        }
        c->entry = e;
        c->rowentry = e;
        c->rowindex = static_cast<std::uint32_t>(count);
        c->rowgeneration = tree->generation;
        return VRDB_OK;
    }
    if (dir == VRDB_FETCH_FROMEND) {
        // Counts from the end are 0 or negative: 0 is the last row and -2 the third from the end.
        if (count > 0)
            return VRDB_EPASTEND;
        e = VRDB_treelast(tree);
        count = -count;
        for (; count > 0; --count) {
            VRDB_TreeEntry* p = VRDB_treeprev(tree, e);
            if (!p) {
                // Running out of rows leaves the cursor on the first one, although the call
                // reports an error.
                c->entry = e;
                return VRDB_EBEFORESTART;
            }
            e = p;
        }
        c->entry = e;
        return VRDB_OK;
    }
    for (; count > 0; --count) {
        e = VRDB_treenext(tree, e);
        if (!e) {
            // Past the end the cursor has no entry, whereas stepping back too far, below, leaves
            // it on the first.
            c->entry = nullptr;
            return VRDB_EPASTEND;
        }
    }
    for (; count < 0; ++count) {
        VRDB_TreeEntry* p = VRDB_treeprev(tree, e);
        if (!p) {
            c->entry = VRDB_treefirst(tree);
            return VRDB_EBEFORESTART;
        }
        e = p;
    }
    c->entry = e;
    return VRDB_OK;
}

void unlinkcursor(VRDB_CursorNode* c) {
    // Walks the links rather than the nodes, so the head of the list needs no special case.
    for (VRDB_CursorNode** link = &VRDB_engine().cursorlist; *link; link = &(*link)->next) {
        if (*link == c) {
            *link = c->next;
            return;
        }
    }
}

// Must run while e is still in the tree, since its neighbours are found from it. Stepping back is
// preferred, so that a following fetch of the next row gets the one after e.
void moveoff(VRDB_CursorNode* c, VRDB_Tree* tree, VRDB_TreeEntry* e) {
    VRDB_TreeEntry* prev = VRDB_treeprev(tree, e);
    c->entry = prev ? prev : VRDB_treenext(tree, e);
}
} // namespace

// A query on one table becomes a cursor on the table or an index; a join is filled into a result
// set at once. VRDB_ENOROWS still leaves an open cursor, with out set, that the caller must close;
// other errors leave none.
std::uint32_t VRDB_declare(std::uint32_t dbkey, const VRDB_From* from, const VRDB_Node* condition,
                           VRDB_OrderItem* order, std::uint32_t number, std::uint32_t* rows,
                           VRDB_CursorNode** out) {
    if (rows)
        *rows = 0;
    VRDB_Engine& eng = VRDB_engine();
    void* mem = VRDB_pooltake(&eng.cursors);
    if (!mem)
        return VRDB_ENOMEM;
    auto* c = new (mem) VRDB_CursorNode{};
    VRDB_Query* q = nullptr;
    std::uint32_t rc = VRDB_querycompile(dbkey, from, condition, &q);
    if (rc == VRDB_OK) {
        c->database = q->tables[0]->database;
        if (q->count == 1) {
            rc = VRDB_planone(q, order, true);
            if (rc == VRDB_OK) {
                VRDB_Index* ix = q->t[0].index;
                if (!ix) {
                    c->kind = VRDB_CUR_TABLE;
                    c->table = q->tables[0];
                    c->slot = 0;
                } else {
                    c->kind = ix->temporary ? VRDB_CUR_TEMPINDEX : VRDB_CUR_INDEX;
                    c->index = ix;
                    // Counts this cursor as a user of the index; VRDB_cursorfree takes it back.
                    ++ix->users;
                    c->entry = VRDB_treefirst(&ix->tree);
                    // Detached from the query, which is freed just below, because the cursor keeps
                    // using the index.
                    q->t[0].index = nullptr;
                }
            }
            // Freed whether or not the plan succeeded: the cursor needs just the table or the
            // index from it.
            VRDB_queryfree(q);
        } else {
            rc = VRDB_planjoin(q);
            VRDB_ResultSet* rs = nullptr;
            if (rc == VRDB_OK)
                rc = VRDB_resultcreate(&rs, q, order);
            if (rc == VRDB_OK) {
                c->kind = VRDB_CUR_RESULT;
                c->result = rs;
                rc = VRDB_resultfill(rs);
                c->entry = VRDB_treefirst(&rs->tree);
                // Once the result set exists, it is what gets freed, here and in VRDB_cursorfree;
                // the query is reached through it. If planning or creation failed, the query is
                // freed directly instead.
                if (rc != VRDB_OK)
                    VRDB_resultfree(rs);
            } else {
                VRDB_queryfree(q);
            }
        }
    }
    if (rc != VRDB_OK) {
        // The cursor is not linked yet, so handing its memory back is enough.
        VRDB_poolgive(&eng.cursors, c);
        return rc;
    }
    // Linked last, so the functions that walk the list do not meet a half-built cursor.
    c->number = number;
    c->next = eng.cursorlist;
    eng.cursorlist = c;
    if (out)
        *out = c;
    const std::uint32_t n = VRDB_cursorrows(c);
    if (rows)
        *rows = n;
    return n ? VRDB_OK : VRDB_ENOROWS;
}

std::uint32_t VRDB_cursorrows(const VRDB_CursorNode* c) {
    switch (c->kind) {
    case VRDB_CUR_TABLE:
        return c->table->live();
    case VRDB_CUR_RESULT:
        return c->result->rows;
    default:
        return c->index->count();
    }
}

std::uint32_t VRDB_fetch(VRDB_CursorNode* c, std::uint32_t direction, std::int32_t count,
                         VRDB_Value* destination) {
    // On a failed move the destination is left as it was.
    const std::uint32_t rc = VRDB_fetchmove(c, direction, count);
    if (rc != VRDB_OK)
        return rc;
    return copyrow(c, destination);
}

std::uint32_t VRDB_fetchmove(VRDB_CursorNode* c, std::uint32_t direction, std::int32_t count) {
    if (!c)
        return VRDB_ENOCURSOR;
    return c->kind == VRDB_CUR_TABLE ? fetchtable(c, direction, count)
                                     : fetchtree(c, direction, count);
}

// Resolves a column once; VRDB_readcell can then read it for row after row without looking up
// names.
std::uint32_t VRDB_cursorcell(VRDB_CursorNode* c, std::uint32_t place, const VRDB_Value& d,
                              VRDB_Cell* cell) {
    const std::uint32_t rc = column(c, place, d, &cell->tpos, &cell->field);
    if (rc == VRDB_OK)
        cell->table = tableat(c, cell->tpos);
    return rc;
}

// Makes no checks: the cell must come from this cursor, and the last move must have succeeded.
void VRDB_readcell(const VRDB_CursorNode* c, const VRDB_Cell& cell, VRDB_Value* d) {
    std::uint16_t slot;
    if (c->kind == VRDB_CUR_RESULT)
        slot = c->entry->slots[cell.tpos];
    else
        slot = c->kind == VRDB_CUR_TABLE ? c->slot : c->entry->slot;
    readinto(cell.table, cell.field, slot, d);
}

std::uint32_t VRDB_cursorcolumn(VRDB_CursorNode* c, std::uint32_t place, const VRDB_Value& d,
                                const VRDB_Table** table, std::uint8_t* field) {
    std::uint8_t tpos = 0;
    // On failure table is set to null and field must not be relied on.
    const std::uint32_t rc = column(c, place, d, &tpos, field);
    *table = rc == VRDB_OK ? tableat(c, tpos) : nullptr;
    return rc;
}

// The pointer is invalid afterwards. A permanent index outlives its cursors, while a temporary one
// goes with its last user.
std::uint32_t VRDB_cursorfree(VRDB_CursorNode* c) {
    unlinkcursor(c);
    if (readsindex(c)) {
        VRDB_Index* ix = c->index;
        if (ix->users)
            --ix->users;
        // Asks the index rather than the cursor's kind whether it is temporary.
        if (ix->temporary && ix->users == 0)
            VRDB_indexfree(ix);
    } else if (c->kind == VRDB_CUR_RESULT) {
        VRDB_resultfree(c->result);
    }
    // The node was built by placement new in pool memory, so it is destroyed by hand before the
    // memory goes back.
    c->~VRDB_CursorNode();
    VRDB_poolgive(&VRDB_engine().cursors, c);
    return VRDB_OK;
}

VRDB_CursorNode* VRDB_findcursor(std::uint32_t number) {
    // Number 0 is not a handle, so a cursor declared with it is reached by pointer only.
    if (number == 0)
        return nullptr;
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next)
        if (c->number == number)
            return c;
    return nullptr;
}

// True if some open cursor reads the table directly, through an index or as part of a join.
bool VRDB_tableinuse(const VRDB_Table* table) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next) {
        if ((c->kind == VRDB_CUR_TABLE && c->table == table) ||
            (readsindex(c) && c->index->table == table) ||
            (c->kind == VRDB_CUR_RESULT && VRDB_queryuses(c->result->query, table)))
            return true;
    }
    return false;
}

// A join's rows were collected when it was opened, so a new record can add some and the set is
// rebuilt. The current entry is passed by address so that the rebuild can change it.
void VRDB_cursorsinserted(const VRDB_Table* table) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next)
        if (c->kind == VRDB_CUR_RESULT && VRDB_queryuses(c->result->query, table))
            VRDB_resultrebuild(c->result, &c->entry);
}

// Result rows hold record slots, not values, so an update needs a rebuild only if the field is a
// sort key or takes part in a condition.
void VRDB_cursorsupdated(const VRDB_Table* table, std::uint32_t field) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next) {
        if (c->kind != VRDB_CUR_RESULT)
            continue;
        VRDB_ResultSet* rs = c->result;
        const VRDB_Query* q = rs->query;
        bool uses = false;
        for (std::uint32_t k = 0; k < rs->tree.keycount && !uses; ++k)
            uses = rs->keys[k].table == table && rs->keys[k].field == field;
        // Checks each position, because a query may name the same table more than once.
        for (std::uint32_t t = 0; t < q->count && !uses; ++t) {
            if (q->tables[t] != table)
                continue;
            uses = VRDB_usesfield(q->residual, t, field);
            // The condition attached to one table can also refer to a field of another, so the
            // conditions of all the query's tables are searched.
            for (std::uint32_t u = 0; u < q->count && !uses; ++u)
                uses = VRDB_usesfield(q->t[u].condition, t, field);
        }
        if (uses)
            VRDB_resultrebuild(rs, &c->entry);
    }
}

// Runs in two passes: first cursors step off the rows about to go, then the rows are removed. The
// slot must still identify the record in the result rows at this point.
void VRDB_cursorsdeleting(const VRDB_Table* table, std::uint16_t slot) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next) {
        if (c->kind == VRDB_CUR_RESULT && VRDB_queryuses(c->result->query, table)) {
            VRDB_ResultSet* rs = c->result;
            if (c->entry && VRDB_rowholds(rs, c->entry, table, slot)) {
                VRDB_TreeEntry* e = c->entry;
                // Several neighbouring rows can hold the same record: if rows 4 to 6 share it, a
                // cursor on row 6 goes back to row 3. If no earlier row is left, the entry becomes
                // null and the next relative fetch counts from the first row.
                do
                    e = VRDB_treeprev(&rs->tree, e);
                while (e && VRDB_rowholds(rs, e, table, slot));
                c->entry = e;
            }
        }
    }
    // Rows go only after every cursor has moved off them.
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next)
        if (c->kind == VRDB_CUR_RESULT && VRDB_queryuses(c->result->query, table))
            VRDB_resultremoveslot(c->result, table, slot);
}

void VRDB_cursorsreleased(const VRDB_Table* table) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next) {
        if (c->kind == VRDB_CUR_RESULT && VRDB_queryuses(c->result->query, table))
            VRDB_resultrebuild(c->result, &c->entry);
    }
}

// To be called before the entry leaves the index's tree, as moveoff still walks from it.
void VRDB_cursorsentrygone(const VRDB_Index* index, VRDB_TreeEntry* entry) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next)
        if (readsindex(c) && c->index == index && c->entry == entry)
            moveoff(c, &c->index->tree, entry);
}

// The old entries are no longer to be touched, so the cursors lose their place and count from the
// first entry again.
void VRDB_cursorsindexcleared(const VRDB_Index* index) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next)
        if (readsindex(c) && c->index == index)
            c->entry = nullptr;
}

// Changes the label only; position and user count stay, and the index is freed when its last
// cursor closes.
void VRDB_cursorsindextemporary(const VRDB_Index* index) {
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c; c = c->next)
        if (c->kind == VRDB_CUR_INDEX && c->index == index)
            c->kind = VRDB_CUR_TEMPINDEX;
}

void VRDB_cursorscloseall(const VRDB_Database* db) {
    VRDB_CursorNode* c = VRDB_engine().cursorlist;
    while (c) {
        // Read before the cursor is freed, because its link goes with it.
        VRDB_CursorNode* next = c->next;
        if (c->database == db)
            VRDB_cursorfree(c);
        c = next;
    }
}

std::uint32_t VRDB_opencursor(std::uint32_t dbkey, const VRDB_From* from,
                              const VRDB_Node* condition, VRDB_OrderItem* order,
                              std::uint32_t* number, std::uint32_t* rows) {
    // With 1, 2 and 4 open, the new cursor gets 3. Each hit raises n and rescans from the head,
    // since the list is not sorted by number.
    std::uint32_t n = 1;
    for (VRDB_CursorNode* c = VRDB_engine().cursorlist; c;) {
        if (c->number == n) {
            ++n; // restart the search: the smallest free number is taken
            c = VRDB_engine().cursorlist;
        } else {
            c = c->next;
        }
    }
    if (number)
        *number = 0;
    if (n > 255)
        return VRDB_ENOCURSOR;
    const std::uint32_t rc = VRDB_declare(dbkey, from, condition, order, n, rows);
    // A cursor without rows is open too, so its number is handed out for closing it.
    if ((rc == VRDB_OK || rc == VRDB_ENOROWS) && number)
        *number = n;
    return rc;
}

std::uint32_t VRDB_fetchcursor(std::uint32_t number, std::uint32_t direction, std::int32_t count,
                               VRDB_Value* destination) {
    VRDB_CursorNode* c = VRDB_findcursor(number);
    return c ? VRDB_fetch(c, direction, count, destination) : VRDB_ENOCURSOR;
}

std::uint32_t VRDB_closecursor(std::uint32_t number) {
    // Number 0 is what a failed open leaves behind, so closing it counts as success.
    if (number == 0)
        return VRDB_OK;
    VRDB_CursorNode* c = VRDB_findcursor(number);
    return c ? VRDB_cursorfree(c) : VRDB_ENOCURSOR;
}
