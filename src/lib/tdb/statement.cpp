/*
 * Runs statements over whole sets of rows: copying a table, inserting from a query, updating,
 * deleting, reading one row, aggregating and building a table from a cursor. Those with a
 * condition compile and plan a query, then step through it with VRDB_rowfirst and its successors,
 * which leave the current combined row in q->slots. Writers to an existing table hold VRDB_TF_BUSY
 * on it while rows change, so a nested write to it gets VRDB_EBUSY. Within a row, index entries
 * are looked up before keys change, and insert and update triggers fire once the indexes match the
 * record.
 */
#include "lib/tdb/statement.h"

#include "lib/tdb/bits.h"
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/query.h"
#include "lib/tdb/resultset.h"
#include "lib/tdb/table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// Longest field list a statement takes. It sizes the per-entry arrays on the stack, and a longer
// list gets VRDB_ENOMEM.
constexpr std::uint32_t kMaxEntries = 128;

bool isbytes(std::uint32_t type) {
    return type == VRDB_FT_TEXT || type == VRDB_FT_BYTES;
}
// Relies on the packed types having the highest type numbers.
bool ispacked(std::uint32_t type) {
    return type >= VRDB_FT_PACKED1;
}
// VRDB_copytable and VRDB_insertselect refuse such a table as their destination.
bool hasvarblock(const VRDB_Table* t) {
    return (t->flags & (VRDB_TF_VARBLOCK | VRDB_TF_CODED)) != 0;
}
// Buffer bytes that reading a field needs (text: its terminator too).
std::uint32_t readsize(const VRDB_FieldDesc& f) {
    // Widths are in bits, so a 160-bit text needs 20 + 1 bytes. Packed text gets the largest
    // decoded size whatever its width, and numbers need no buffer because they travel in the value
    // itself.
    if (ispacked(f.type))
        return VRDB_PACKEDTEXTMAX;
    return isbytes(f.type) ? f.width / 8 + 1 : 0;
}

std::uint32_t entrycount(const VRDB_Value* values) {
    std::uint32_t n = 0;
    while (values && values[n].field != VRDB_END)
        ++n;
    return n;
}

// Position of a table name among the query's tables; 0 and VRDB_END name the first.
std::uint32_t tableof(const VRDB_Query* q, std::uint32_t name, std::uint32_t* tpos) {
    *tpos = 0;
    if (name == 0 || name == VRDB_END)
        return VRDB_OK;
    // The first match wins, so in a self-join a name reaches only the first use of the table.
    for (std::uint32_t i = 0; i < q->count; ++i) {
        if (q->tables[i]->name == name) {
            *tpos = i;
            return VRDB_OK;
        }
    }
    return VRDB_ENOTABLE;
}

// Resolves entries to (table position, field position).
std::uint32_t resolveentries(const VRDB_Query* q, VRDB_Value* values, std::uint8_t* tpos) {
    for (std::uint32_t i = 0; values && values[i].field != VRDB_END; ++i) {
        // Checked before tpos[i] is written, as the callers' arrays have kMaxEntries places: 128
        // entries pass, a 129th does not.
        if (i >= kMaxEntries)
            return VRDB_ENOMEM;
        std::uint32_t t = 0;
        const std::uint32_t rc = tableof(q, values[i].table, &t);
        if (rc != VRDB_OK)
            return rc;
        const std::uint8_t f = VRDB_findfield(q->tables[t], values[i].field);
        if (f == VRDB_NOFIELD)
            return VRDB_ENOFIELD;
        tpos[i] = static_cast<std::uint8_t>(t);
        values[i].position = f;
    }
    return VRDB_OK;
}

// Reads one field of a row; a null row gives 0, an empty text or zero bytes.
void readfield(const VRDB_Table* t, std::uint8_t f, std::uint16_t slot, VRDB_Value* v) {
    const VRDB_FieldDesc& fd = t->fields[f];
    if (slot == VRDB_NOSLOT) {
        v->value = 0;
        if (v->buffer)
            std::memset(v->buffer, 0, isbytes(fd.type) ? fd.width / 8 + (fd.type == 0) : 1);
        return;
    }
    VRDB_getfield(t, &fd, slot, v);
}

// Needs a successful resolveentries for the same query, which fills tpos and the field positions
// used here.
void readentries(const VRDB_Query* q, VRDB_Value* values, const std::uint8_t* tpos) {
    for (std::uint32_t i = 0; values[i].field != VRDB_END; ++i)
        readfield(q->tables[tpos[i]], static_cast<std::uint8_t>(values[i].position),
                  q->slots[tpos[i]], &values[i]);
}

// On success the caller must free *q. A memo that VRDB_planrecall accepts replaces the planning
// step, and a fresh plan is kept in the memo for later calls. If planning fails, the query is
// freed here and *q is null, so callers simply return the code.
std::uint32_t compileplan(std::uint32_t key, const VRDB_From* from, const VRDB_Node* cond,
                          VRDB_Query** q, VRDB_PlanMemo* memo = nullptr) {
    std::uint32_t rc = VRDB_querycompile(key, from, cond, q);
    if (rc != VRDB_OK)
        return rc;
    if (memo && VRDB_planrecall(*q, *memo))
        return VRDB_OK;
    rc = VRDB_queryplan(*q);
    if (rc != VRDB_OK) {
        VRDB_queryfree(*q);
        *q = nullptr;
    } else if (memo) {
        VRDB_plankeep(*q, memo);
    }
    return rc;
}

// Next accepted row after moving table t on (t = 0 drops the rest of a join).
std::uint32_t rownextfrom(VRDB_Query* q, std::uint32_t t) {
    // Only the first step starts at table t. When the residual condition rejects a row, the search
    // goes on from the innermost table, so no combination is passed over.
    std::uint32_t rc = VRDB_scannext(q, t);
    while (rc == VRDB_OK && !VRDB_holds(q->residual, q->tables, q->slots))
        rc = VRDB_scannext(q, q->count - 1);
    return rc;
}

// Called once the record is written and indexed, so triggers meet a complete row. The event code
// is 0 here; VRDB_update passes 2.
void finishinsert(VRDB_Table* t, std::uint16_t slot) {
    t->flags |= VRDB_TF_CHANGED;
    if (VRDB_hastriggers(t)) {
        VRDB_recordvalues(t, slot, t->newvalues);
        VRDB_firetriggers(t, 0);
    }
}

// Staging buffers of one statement, from engine memory.
struct Buffers {
    std::uint8_t* block = nullptr;
    // Releases the block on every return path, so the statements need no cleanup of their own for
    // it.
    ~Buffers() { VRDB_memfree(VRDB_engine().memory, block); }
    // Asks for at least one byte, so null means only that memory ran out. Call it once per object:
    // a second call would drop the first block without freeing it.
    std::uint8_t* make(std::size_t n) {
        block = static_cast<std::uint8_t*>(VRDB_memalloc(VRDB_engine().memory, n ? n : 1));
        if (block)
            std::memset(block, 0, n ? n : 1);
        return block;
    }
};

// Compares a stored number field with the value that writing would store.
bool sameNumber(const VRDB_Table* t, const VRDB_FieldDesc& f, std::uint16_t slot,
                std::uint32_t value) {
    std::uint32_t cur = 0;
    // Reads the raw bits without sign extension, to match the masked value. In a 5-bit field the
    // mask is 31: writing -1 compares as 31, and writing 37 compares as 5. A width of 32 has its
    // own case because shifting a 32-bit number by 32 is undefined.
    VRDB_bitget(t->record(slot), f.offset, f.width, &cur, false);
    const std::uint32_t mask = f.width >= 32 ? 0xFFFFFFFFu : (1u << f.width) - 1;
    return cur == (value & mask);
}
} // namespace

// Matches fields by name: destination fields without a source stay zero, and source fields without
// a destination are dropped. A failing row does not stop the copy. The last error is returned at
// the end, while *rows counts the rows that did arrive.
std::uint32_t VRDB_copytable(std::uint32_t srckey, std::uint32_t srcname, std::uint32_t dstkey,
                             std::uint32_t dstname, std::uint32_t* rows) {
    if (rows)
        *rows = 0;
    VRDB_Database* db = nullptr;
    VRDB_Table* s = nullptr;
    VRDB_Table* d = nullptr;
    std::uint32_t rc = VRDB_resolve(srckey, srcname, &db, &s);
    if (rc == VRDB_OK)
        rc = VRDB_resolve(dstkey, dstname, &db, &d);
    if (rc != VRDB_OK)
        return rc;
    if (d->flags & VRDB_TF_BUSY)
        return VRDB_EBUSY;
    if (hasvarblock(d))
        return VRDB_EVARBLOCK;
    std::uint8_t map[VRDB_MAXFIELDS];
    std::uint32_t bufsize = 1;
    for (std::uint32_t i = 0; i < d->fieldcount; ++i) {
        map[i] = VRDB_findfield(s, d->fields[i].name);
        if (map[i] != VRDB_NOFIELD) {
            const std::uint32_t need = readsize(s->fields[map[i]]);
            const std::uint32_t dneed = readsize(d->fields[i]);
            // One buffer serves all fields in turn, so it has the size of the largest need on
            // either side.
            bufsize = std::max(bufsize, std::max(need, dneed));
        }
    }
    Buffers buf;
    if (!buf.make(bufsize))
        return VRDB_ENOMEM;
    d->flags |= VRDB_TF_BUSY;
    std::uint32_t remembered = VRDB_OK;
    std::uint32_t count = 0;
    // Fixed before the loop, so that copying a table into itself does not go on into slots
    // appended past this point.
    const std::uint16_t end = s->slotsinuse;
    for (std::uint16_t slot = 0; slot < end && s->records; ++slot) {
        if (VRDB_isdeleted(s, slot))
            continue;
        // An on-demand table gets its record storage with the first row that needs it. If that
        // fails, the next live row tries again.
        if ((d->flags & VRDB_TF_ONDEMAND) && !d->records) {
            rc = VRDB_allocrecords(d, d->declaredcapacity);
            if (rc != VRDB_OK) {
                remembered = rc;
                continue;
            }
        }
        std::uint16_t to = 0;
        bool fromfree = false;
        rc = VRDB_takeslot(d, &to, &fromfree);
        if (rc != VRDB_OK) {
            remembered = rc;
            continue;
        }
        std::uint8_t* rec = d->record(to);
        // The slot may have been used before, and fields without a source must read as zero.
        std::memset(rec, 0, d->recordsize);
        for (std::uint32_t i = 0; i < d->fieldcount; ++i) {
            if (map[i] == VRDB_NOFIELD)
                continue;
            VRDB_Value v{0, 0, d->fields[i].name, i, buf.block};
            // Cleared for each field so that no bytes of a longer earlier value remain behind a
            // shorter one.
            std::memset(buf.block, 0, bufsize);
            VRDB_getfield(s, &s->fields[map[i]], slot, &v);
            VRDB_putfield(d, &d->fields[i], rec, &v);
        }
        rc = VRDB_indexall(d, to);
        if (rc != VRDB_OK) {
            // The record is not in the table without its index entries, so its slot goes back;
            // fromfree, set by VRDB_takeslot, is passed along to undo the right kind of taking.
            VRDB_giveslot(d, to, fromfree);
            remembered = rc;
            continue;
        }
        ++count;
        finishinsert(d, to);
    }
    // Cursors are told once for the whole copy, and not at all if no row arrived.
    if (count)
        VRDB_cursorsinserted(d);
    d->flags &= ~VRDB_TF_BUSY;
    if (rows)
        *rows = count;
    return remembered;
}

// Each entry names a field that is read from the query and written to the destination field of the
// same name. The return is VRDB_ENOROWS only if the scan ended without one row inserted; an error
// that stops the loop is returned with *rows set to the rows inserted before it.
std::uint32_t VRDB_insertselect(std::uint32_t key, const VRDB_From* from,
                                const VRDB_Node* condition, VRDB_Value* values,
                                std::uint32_t dstkey, std::uint32_t dstname, std::uint32_t* rows) {
    if (rows)
        *rows = 0;
    VRDB_Database* db = nullptr;
    VRDB_Table* d = nullptr;
    std::uint32_t rc = VRDB_resolve(dstkey, dstname, &db, &d);
    if (rc != VRDB_OK)
        return rc;
    if (d->flags & VRDB_TF_BUSY)
        return VRDB_EBUSY;
    if (hasvarblock(d))
        return VRDB_EVARBLOCK;
    const std::uint32_t n = entrycount(values);
    if (n > kMaxEntries)
        return VRDB_ENOMEM;
    std::uint8_t dpos[kMaxEntries];
    // An entry unknown to the destination keeps VRDB_NOFIELD here: it is still read from the query
    // but not stored.
    for (std::uint32_t i = 0; i < n; ++i)
        dpos[i] = VRDB_findfield(d, values[i].field);
    VRDB_Query* q = nullptr;
    rc = compileplan(key, from, condition, &q);
    if (rc != VRDB_OK)
        return rc;
    std::uint8_t tpos[kMaxEntries];
    rc = resolveentries(q, values, tpos);
    Buffers buf;
    if (rc == VRDB_OK) {
        std::size_t total = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t need = readsize(q->tables[tpos[i]]->fields[values[i].position]);
            // The value passes through one buffer on its way, so the larger of the two fields
            // decides.
            if (dpos[i] != VRDB_NOFIELD)
                need = std::max(need, readsize(d->fields[dpos[i]]));
            total += need;
        }
        if (!buf.make(total)) {
            rc = VRDB_ENOMEM;
        } else {
            std::size_t at = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                std::uint32_t need = readsize(q->tables[tpos[i]]->fields[values[i].position]);
                if (dpos[i] != VRDB_NOFIELD)
                    need = std::max(need, readsize(d->fields[dpos[i]]));
                // Same sizes in the same order as the first pass, so the pieces lie side by side:
                // needs of 21, 0 and 9 bytes give offset 0, no buffer and offset 21, with a total
                // of 30.
                values[i].buffer = need ? buf.block + at : nullptr;
                at += need;
            }
        }
    }
    if (rc != VRDB_OK) {
        VRDB_queryfree(q);
        return rc;
    }
    // Set only after the last check that returns early, so the flag is cleared in one place below.
    d->flags |= VRDB_TF_BUSY;
    std::uint32_t count = 0;
    for (rc = VRDB_rowfirst(q); rc == VRDB_OK; rc = VRDB_rownext(q)) {
        readentries(q, values, tpos);
        if ((d->flags & VRDB_TF_ONDEMAND) && !d->records) {
            rc = VRDB_allocrecords(d, d->declaredcapacity);
            if (rc != VRDB_OK)
                break;
        }
        std::uint16_t to = 0;
        bool fromfree = false;
        rc = VRDB_takeslot(d, &to, &fromfree);
        // Unlike in VRDB_copytable, a table that can take no more rows ends the statement.
        if (rc != VRDB_OK)
            break;
        std::uint8_t* rec = d->record(to);
        std::memset(rec, 0, d->recordsize);
        for (std::uint32_t i = 0; i < n; ++i)
            if (dpos[i] != VRDB_NOFIELD)
                VRDB_putfield(d, &d->fields[dpos[i]], rec, &values[i]);
        // A row the indexes refuse is left out without an error code: its slot goes back and the
        // scan goes on.
        if (VRDB_indexall(d, to) != VRDB_OK) {
            VRDB_giveslot(d, to, fromfree);
            continue;
        }
        ++count;
        finishinsert(d, to);
    }
    // The block is freed when buf goes out of scope, so the caller's entries must not keep
    // pointers into it.
    for (std::uint32_t i = 0; i < n; ++i)
        values[i].buffer = nullptr;
    if (count)
        VRDB_cursorsinserted(d);
    d->flags &= ~VRDB_TF_BUSY;
    VRDB_queryfree(q);
    if (rc == VRDB_ENOROWS && count)
        rc = VRDB_OK;
    if (rows)
        *rows = count;
    return rc;
}

// Runs in stages that each depend on rc: lock the tables, resolve the entries, decide which
// indexes need re-filing, change the rows, tell the cursors. A failure skips the later stages but
// still reaches the unlocking at the end. *rows counts matched rows, including those whose values
// were already equal.
std::uint32_t VRDB_update(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                          VRDB_Value* values, std::uint32_t* rows, VRDB_PlanMemo* memo) {
    if (rows)
        *rows = 0;
    VRDB_Query* q = nullptr;
    std::uint32_t rc = compileplan(key, from, condition, &q, memo);
    if (rc != VRDB_OK)
        return rc;
    // Lock every table of the query once.
    bool marked[VRDB_MAXTABLES] = {};
    for (std::uint32_t t = 0; t < q->count && rc == VRDB_OK; ++t) {
        VRDB_Table* table = q->tables[t];
        bool seen = false;
        // A self-join lists one table twice; without this test its second place would meet the
        // flag just set and fail with VRDB_EBUSY.
        for (std::uint32_t u = 0; u < t; ++u)
            seen = seen || q->tables[u] == table;
        if (seen)
            continue;
        if (table->flags & VRDB_TF_BUSY) {
            rc = VRDB_EBUSY;
            break;
        }
        table->flags |= VRDB_TF_BUSY;
        // Remembers which flags this call set, so the end does not clear one that another
        // statement holds.
        marked[t] = true;
    }
    std::uint8_t tpos[kMaxEntries];
    if (rc == VRDB_OK)
        rc = resolveentries(q, values, tpos);
    // Index entries of the record being changed, found before its keys change.
    std::uint32_t nindexes = 0;
    // Counted per table position, so a table with two indexes that is joined to itself takes four
    // places.
    for (std::uint32_t t = 0; t < q->count; ++t)
        for (VRDB_Index* ix = q->tables[t]->indexes; ix; ix = ix->next)
            ++nindexes;
    Buffers found;
    // One block holds a pointer per index and then a flag byte per index. With 8-byte pointers and
    // 3 indexes that is 24 + 3 = 27 bytes, with the flags starting at byte 24.
    if (rc == VRDB_OK && !found.make(nindexes * (sizeof(VRDB_TreeEntry*) + 1)))
        rc = VRDB_ENOMEM;
    auto* entries = reinterpret_cast<VRDB_TreeEntry**>(found.block);
    // An index that allows duplicates and whose keys and condition read no
    // written field keeps every record where it is: re-filing it is a no-op.
    std::uint8_t* refile = found.block + nindexes * sizeof(VRDB_TreeEntry*);
    if (rc == VRDB_OK) {
        std::uint32_t k = 0;
        for (std::uint32_t t = 0; t < q->count; ++t) {
            for (VRDB_Index* ix = q->tables[t]->indexes; ix; ix = ix->next, ++k) {
                // A unique index of number keys that holds every live record
                // has the record and, its keys unread, keeps it where it is.
                const bool whole = !ix->condition && ix->count() == q->tables[t]->live();
                // Starts true for a unique index that may lack some record and for a text index;
                // the others become true only when an entry writes one of their key fields or a
                // field their condition reads.
                bool touched = (!ix->duplicates && !whole) || (ix->flags & VRDB_IX_TEXT);
                for (std::uint32_t i = 0; !touched && values[i].field != VRDB_END; ++i) {
                    if (tpos[i] != t)
                        continue;
                    for (std::uint32_t j = 0; j < ix->tree.keycount; ++j)
                        touched = touched || ix->keys[j].field == values[i].position;
                    touched = touched || VRDB_usesfield(ix->condition, 0, values[i].position);
                }
                // k runs over the tables in query order and their index lists in list order; apply
                // and the gather test below must count the same way.
                refile[k] = touched;
            }
        }
    }
    // Changed fields per table position, for the result-set cursors afterwards.
    std::uint64_t changedfields[VRDB_MAXTABLES][2] = {};
    std::uint32_t count = 0;
    // Applies the values to the current combined row.
    auto apply = [&]() {
        ++count;
        std::uint32_t changedtables = 0;
        std::uint32_t base = 0;
        for (std::uint32_t t = 0; t < q->count; ++t) {
            VRDB_Table* table = q->tables[t];
            const std::uint16_t slot = q->slots[t];
            std::uint32_t ixcount = 0;
            for (VRDB_Index* ix = table->indexes; ix; ix = ix->next)
                ++ixcount;
            if (slot == VRDB_NOSLOT) {
                // A null row has nothing to write, but its indexes still take up places, so base
                // moves past them.
                base += ixcount;
                continue;
            }
            bool changed = false;
            for (std::uint32_t i = 0; values[i].field != VRDB_END; ++i) {
                if (tpos[i] != t)
                    continue;
                const VRDB_FieldDesc& f = table->fields[values[i].position];
                // Packed fields are not written by an update; the entry is passed over.
                if (ispacked(f.type))
                    continue;
                // A number that would not change is skipped, so it causes no index work, trigger
                // or cursor notice by itself. Text and bytes are not compared and count as
                // changed.
                if (!isbytes(f.type) && sameNumber(table, f, slot, values[i].value))
                    continue;
                if (!changed) {
                    // Done once per record, ahead of its first write: the old values for triggers
                    // and the index entries can be had only while the record still has its old
                    // contents.
                    changed = true;
                    if (VRDB_hastriggers(table))
                        VRDB_recordvalues(table, slot, table->oldvalues);
                    std::uint32_t k = base;
                    for (VRDB_Index* ix = table->indexes; ix; ix = ix->next, ++k)
                        if (refile[k])
                            entries[k] = VRDB_indexfind(ix, slot);
                }
                VRDB_putfield(table, &f, table->record(slot), &values[i]);
                // One bit per field position in two 64-bit words: position 70 sets bit 6 of word
                // 1.
                changedfields[t][values[i].position / 64] |= std::uint64_t{1}
                                                             << (values[i].position % 64);
            }
            if (changed) {
                // Runs after all fields of the record are written, so each index is updated once
                // with the final keys.
                std::uint32_t k = base;
                for (VRDB_Index* ix = table->indexes; ix; ix = ix->next, ++k)
                    if (refile[k])
                        VRDB_indexupdate(ix, entries[k], slot);
                changedtables |= 1u << t;
            }
            base += ixcount;
        }
        // A second pass, so that triggers fire only when all tables of this combined row have been
        // written.
        for (std::uint32_t t = 0; t < q->count; ++t) {
            VRDB_Table* table = q->tables[t];
            if ((changedtables & (1u << t)) && VRDB_hastriggers(table)) {
                VRDB_recordvalues(table, q->slots[t], table->newvalues);
                VRDB_firetriggers(table, 2);
            }
        }
    };
    // When a written field keys an index the scan walks, a changed record
    // would be met again further on: the rows are then gathered first.
    bool gather = false;
    for (std::uint32_t t = 0, base = 0; rc == VRDB_OK && t < q->count; ++t) {
        std::uint32_t k = base;
        for (VRDB_Index* ix = q->tables[t]->indexes; ix; ix = ix->next, ++k)
            gather = gather || (ix == q->t[t].index && refile[k]);
        base = k;
    }
    if (rc == VRDB_OK && !gather) {
        for (rc = VRDB_rowfirst(q); rc == VRDB_OK; rc = VRDB_rownext(q))
            apply();
    } else if (rc == VRDB_OK) {
        void* mem = VRDB_engine().memory;
        const std::size_t width = q->count * sizeof(std::uint16_t);
        std::size_t cap = 0, n = 0;
        std::uint8_t* saved = nullptr;
        for (rc = VRDB_rowfirst(q); rc == VRDB_OK; rc = VRDB_rownext(q)) {
            // Room doubles from 64 rows. A row is one 16-bit slot per table, so with three tables
            // the first block is 64 * 6 = 384 bytes.
            if (n == cap) {
                const std::size_t more = cap ? 2 * cap : 64;
                auto* grown = static_cast<std::uint8_t*>(
                    saved ? VRDB_memrealloc(mem, saved, cap * width, more * width)
                          : VRDB_memalloc(mem, more * width));
                if (!grown) {
                    // No record has been changed yet, so running out of memory here leaves the
                    // tables as they were.
                    rc = VRDB_ENOMEM;
                    break;
                }
                saved = grown;
                cap = more;
            }
            std::memcpy(saved + n++ * width, q->slots, width);
        }
        // Anything but a scan that ran to its end skips the changes.
        if (rc == VRDB_ENOROWS) {
            for (std::size_t i = 0; i < n; ++i) {
                // apply works on q->slots, so each gathered row is put back there first. The
                // condition is not tested again.
                std::memcpy(q->slots, saved + i * width, width);
                apply();
            }
        }
        VRDB_memfree(mem, saved);
    }
    if (rc == VRDB_OK || rc == VRDB_ENOROWS) {
        for (std::uint32_t t = 0; t < q->count; ++t) {
            for (std::uint32_t w = 0; w < 2; ++w) {
                // Visits the set bits from the lowest up, as bits & (bits - 1) clears the lowest
                // one. Bit 6 of word 1 gives field 64 + 6 = 70 again.
                for (std::uint64_t bits = changedfields[t][w]; bits; bits &= bits - 1)
                    VRDB_cursorsupdated(
                        q->tables[t], w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
            }
        }
    }
    for (std::uint32_t t = 0; t < q->count; ++t)
        if (marked[t])
            q->tables[t]->flags &= ~VRDB_TF_BUSY;
    VRDB_queryfree(q);
    if (rc == VRDB_ENOROWS && count)
        rc = VRDB_OK;
    if (rows)
        *rows = count;
    return rc;
}

// Deletes from the query's first table only; the other tables just help to choose the rows. When
// nothing matches, *status is VRDB_ENOROWS while the return value is VRDB_OK.
std::uint32_t VRDB_delete(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                          std::uint32_t* rows, std::uint32_t* status) {
    if (rows)
        *rows = 0;
    if (status)
        *status = VRDB_OK;
    VRDB_Query* q = nullptr;
    std::uint32_t rc = compileplan(key, from, condition, &q);
    if (rc != VRDB_OK) {
        if (status)
            *status = rc;
        return rc;
    }
    VRDB_Table* t = q->tables[0];
    if (t->flags & VRDB_TF_BUSY) {
        VRDB_queryfree(q);
        if (status)
            *status = VRDB_EBUSY;
        return VRDB_EBUSY;
    }
    t->flags |= VRDB_TF_BUSY;
    std::uint32_t count = 0;
    for (rc = VRDB_rowfirst(q); rc == VRDB_OK;) {
        const std::uint16_t slot = q->slots[0];
        // Cursors are told first, while the record and its index entries are still in place.
        VRDB_cursorsdeleting(t, slot);
        // VRDB_indexremove gets only the slot, so the entries go before the record is deleted. An
        // error stops the statement with this record not deleted and not counted.
        for (VRDB_Index* ix = t->indexes; ix && rc == VRDB_OK; ix = ix->next)
            rc = VRDB_indexremove(ix, slot);
        if (rc != VRDB_OK)
            break;
        VRDB_deleterecord(t, slot);
        ++count;
        if (!t->records) {
            rc = VRDB_ENOROWS; // storage released: no live record is left
            break;
        }
        // Once the record is gone, its other join combinations have no meaning, so the scan moves
        // table 0 on. With first-table slot 4 matching three inner rows, slot 4 is deleted at the
        // first and the other two are dropped.
        rc = rownextfrom(q, VRDB_isdeleted(t, slot) ? 0 : q->count - 1);
    }
    t->flags &= ~VRDB_TF_BUSY;
    VRDB_queryfree(q);
    if (count) {
        if (rc == VRDB_ENOROWS)
            rc = VRDB_OK;
        // If all used slots are free, say 5 of 5, the table starts over at slot 0. The free chain
        // has to be cleared too, as it names slots that no longer count as used.
        if (t->freecount == t->slotsinuse) {
            ++t->generation;
            t->slotsinuse = 0;
            t->freecount = 0;
            t->firstfree = VRDB_NOSLOT;
        }
    }
    if (rows)
        *rows = count;
    if (status)
        *status = rc;
    return rc == VRDB_ENOROWS ? VRDB_OK : rc;
}

// Reads the first accepted row into the caller's entries and buffers. Further matches are ignored,
// and without a match the entries keep their contents.
std::uint32_t VRDB_selectinto(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                              VRDB_Value* values, VRDB_PlanMemo* memo) {
    VRDB_Query* q = nullptr;
    std::uint32_t rc = compileplan(key, from, condition, &q, memo);
    if (rc != VRDB_OK)
        return rc;
    rc = VRDB_rowfirst(q);
    if (rc == VRDB_OK) {
        std::uint8_t tpos[kMaxEntries];
        // Resolved only once a row exists, so an empty result reports VRDB_ENOROWS even if a field
        // name is wrong.
        rc = resolveentries(q, values, tpos);
        if (rc == VRDB_OK)
            readentries(q, values, tpos);
    }
    VRDB_queryfree(q);
    return rc;
}

// One pass gives count, smallest, largest and sum. The last three are raw 32-bit patterns to be
// read by the field's type, and they are filled only for number fields. Without any row the result
// is VRDB_ENOROWS.
std::uint32_t VRDB_aggregate(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                             std::uint32_t field, std::uint32_t table, VRDB_Aggregate* out,
                             std::uint32_t* rows, bool rowsonly, VRDB_PlanMemo* memo) {
    if (rows)
        *rows = 0;
    *out = VRDB_Aggregate{};
    VRDB_Query* q = nullptr;
    std::uint32_t rc = compileplan(key, from, condition, &q, memo);
    if (rc != VRDB_OK)
        return rc;
    std::uint32_t tp = 0;
    std::uint8_t f = 0;
    if (!rowsonly) {
        // With a single table the table argument is not looked at.
        rc = q->count == 1 ? VRDB_OK : tableof(q, table, &tp);
        if (rc == VRDB_OK) {
            f = VRDB_findfield(q->tables[tp], field);
            if (f == VRDB_NOFIELD)
                rc = VRDB_ENOFIELD;
        }
    }
    if (rc != VRDB_OK) {
        VRDB_queryfree(q);
        return rc;
    }
    const VRDB_Table* t = q->tables[tp];
    // Counting rows alone borrows the text type, which switches off the number work below and
    // leaves f unused.
    const std::uint32_t type = rowsonly ? VRDB_FT_TEXT : t->fields[f].type;
    const bool number = type == VRDB_FT_SIGNED || type == VRDB_FT_UNSIGNED || type == VRDB_FT_FLOAT;
    std::uint32_t n = 0;
    for (rc = VRDB_rowfirst(q); rc == VRDB_OK; rc = VRDB_rownext(q)) {
        ++n;
        if (!number)
            continue;
        // A null row of a left join counts as a row with the value 0, so it can become the
        // smallest or largest.
        std::uint32_t v = 0;
        if (q->slots[tp] != VRDB_NOSLOT)
            VRDB_bitget(t->record(q->slots[tp]), t->fields[f].offset, t->fields[f].width, &v,
                        type == VRDB_FT_SIGNED);
        // The first row sets both limits; starting from zero would give a wrong smallest for
        // all-positive values.
        if (n == 1) {
            out->smallest = out->largest = v;
        } else if (type == VRDB_FT_SIGNED) {
            // Compared as signed, since the pattern of -1, 0xFFFFFFFF, would otherwise be the
            // largest.
            if (static_cast<std::int32_t>(v) < static_cast<std::int32_t>(out->smallest))
                out->smallest = v;
            if (static_cast<std::int32_t>(v) > static_cast<std::int32_t>(out->largest))
                out->largest = v;
        } else if (type == VRDB_FT_UNSIGNED) {
            out->smallest = std::min(out->smallest, v);
            out->largest = std::max(out->largest, v);
        } else {
            const float fv = std::bit_cast<float>(v);
            if (fv < std::bit_cast<float>(out->smallest))
                out->smallest = v;
            if (fv > std::bit_cast<float>(out->largest))
                out->largest = v;
        }
        // Float patterns are turned into floats, added and turned back. Integers add modulo 2^32,
        // which suits both kinds: 5 plus the pattern of -2 gives 3.
        if (type == VRDB_FT_FLOAT)
            out->sum = std::bit_cast<std::uint32_t>(std::bit_cast<float>(out->sum) +
                                                    std::bit_cast<float>(v));
        else
            out->sum += v;
    }
    VRDB_queryfree(q);
    out->rows = n;
    if (rows)
        *rows = n;
    return rc == VRDB_ENOROWS && n ? VRDB_OK : rc;
}

// Creates a table from the fields listed as (field, table) pairs and copies the cursor's rows in
// the cursor's own order. The names and the row count are checked before the table is created, so
// those errors leave no table behind.
std::uint32_t VRDB_selecttable(std::uint32_t key, std::uint32_t newname, std::uint32_t cursor,
                               const std::uint32_t* pairs, std::uint32_t* rows) {
    if (rows)
        *rows = 0;
    VRDB_CursorNode* c = VRDB_findcursor(cursor);
    if (!c)
        return VRDB_ENOCURSOR;
    VRDB_Database* db = nullptr;
    std::uint32_t rc = VRDB_resolvedb(key, &db);
    if (rc != VRDB_OK)
        return rc;
    if (VRDB_findtable(db, newname))
        return VRDB_ETABLEEXISTS;
    // The cursor's tables: one, or the query of its result set.
    VRDB_Table* one[1] = {nullptr};
    VRDB_Table* const* tables = one;
    std::uint32_t tcount = 1;
    if (c->kind == VRDB_CUR_RESULT) {
        tables = c->result->query->tables;
        tcount = c->result->query->count;
    } else {
        one[0] = c->kind == VRDB_CUR_TABLE ? c->table : c->index->table;
    }
    VRDB_FieldSpec specs[VRDB_MAXFIELDS + 1];
    std::uint8_t srct[VRDB_MAXFIELDS];
    std::uint8_t srcf[VRDB_MAXFIELDS];
    std::uint32_t n = 0;
    std::uint32_t bufsize = 1;
    for (const std::uint32_t* p = pairs; p && p[0] != VRDB_END; p += 2) {
        std::uint32_t tp = 0;
        // Table 0 or VRDB_END means the cursor's first table; a name is looked up among its
        // tables.
        if (p[1] != 0 && p[1] != VRDB_END) {
            while (tp < tcount && tables[tp]->name != p[1])
                ++tp;
            if (tp == tcount)
                return VRDB_ENOTABLE;
        }
        const std::uint8_t f = VRDB_findfield(tables[tp], p[0]);
        if (f == VRDB_NOFIELD)
            return VRDB_ENOFIELD;
        const VRDB_FieldDesc& fd = tables[tp]->fields[f];
        bool twice = false;
        for (std::uint32_t i = 0; i < n; ++i)
            twice = twice || specs[i].name == fd.name;
        // Field names must be unique in the new table, so the first pair with a name wins and
        // later ones are dropped, even from another table.
        if (twice)
            continue;
        if (n == VRDB_MAXFIELDS)
            return VRDB_ETOOMANYFIELDS;
        // Packed text becomes plain text long enough for any decoded string.
        specs[n] = ispacked(fd.type)
                       ? VRDB_FieldSpec{VRDB_FT_TEXT, 0, fd.name, (VRDB_PACKEDTEXTMAX - 1) * 8}
                       : VRDB_FieldSpec{fd.type, 0, fd.name, fd.width};
        // Source table and field are kept per new field, in step with specs, for copyrow.
        srct[n] = static_cast<std::uint8_t>(tp);
        srcf[n] = f;
        bufsize = std::max(bufsize, readsize(fd));
        ++n;
    }
    // The end mark is why specs has one place more than VRDB_MAXFIELDS.
    specs[n] = VRDB_FieldSpec{0, 0, VRDB_END, 0};
    const std::uint32_t count = VRDB_cursorrows(c);
    // Slot numbers and the table's capacity are 16 bits wide.
    if (count > 0xFFFF)
        return VRDB_EFULL;
    Buffers buf;
    if (!buf.make(bufsize))
        return VRDB_ENOMEM;
    VRDB_Table* t = nullptr;
    rc = VRDB_createtable(db, newname, specs, static_cast<std::uint16_t>(count), &t);
    if (rc != VRDB_OK)
        return rc;
    // The new table exists at this point, but stays empty.
    if (count == 0)
        return VRDB_ENOROWS;
    std::uint8_t dpos[VRDB_MAXFIELDS];
    for (std::uint32_t i = 0; i < n; ++i)
        dpos[i] = VRDB_findfield(t, specs[i].name);
    std::uint16_t slots[VRDB_MAXTABLES];
    auto copyrow = [&](const std::uint16_t* from) {
        // Writes straight to the next unused slot, without VRDB_takeslot or index work, as the
        // table was only just created. The loops below must stop at count, its capacity.
        std::uint8_t* rec = t->record(t->slotsinuse);
        std::memset(rec, 0, t->recordsize);
        for (std::uint32_t i = 0; i < n; ++i) {
            VRDB_Value v{0, 0, specs[i].name, dpos[i], buf.block};
            std::memset(buf.block, 0, bufsize);
            // from has one slot per source table. A VRDB_NOSLOT in a left-joined row goes through
            // readfield and gives zero or empty values.
            readfield(tables[srct[i]], srcf[i], from[srct[i]], &v);
            VRDB_putfield(t, &t->fields[dpos[i]], rec, &v);
        }
        ++t->slotsinuse;
    };
    if (c->kind == VRDB_CUR_TABLE) {
        const VRDB_Table* src = c->table;
        for (std::uint16_t s = 0; s < src->slotsinuse && t->slotsinuse < count; ++s) {
            if (VRDB_isdeleted(src, s))
                continue;
            slots[0] = s;
            copyrow(slots);
        }
    } else {
        // Result rows bring slots for all their tables, while an index entry has the slot of its
        // one table. Walking the tree puts the records into key order.
        VRDB_Tree* tree = c->kind == VRDB_CUR_RESULT ? &c->result->tree : &c->index->tree;
        for (VRDB_TreeEntry* e = VRDB_treefirst(tree); e && t->slotsinuse < count;
             e = VRDB_treenext(tree, e)) {
            if (c->kind == VRDB_CUR_RESULT) {
                copyrow(e->slots);
            } else {
                slots[0] = e->slot;
                copyrow(slots);
            }
        }
    }
    t->flags |= VRDB_TF_CHANGED;
    if (rows)
        *rows = t->slotsinuse;
    return VRDB_OK;
}

// Entry i goes to dests[i], so both lists must be in the same order; the end mark is needed in
// values alone.
void VRDB_storevalues(const VRDB_Value* values, const VRDB_Dest* dests) {
    for (std::uint32_t i = 0; values && values[i].field != VRDB_END; ++i)
        VRDB_storevalue(values[i], dests[i]);
}

void VRDB_storevalue(const VRDB_Value& value, const VRDB_Dest& d) {
    // A destination without an address is skipped.
    if (!d.address)
        return;
    const std::uint32_t v = value.value;
    switch (d.kind) {
    case VRDB_D_SIGNED:
    case VRDB_D_UNSIGNED:
        // Narrow integers keep the low bits: 300 stored in 8 bits becomes 44. Widths other than 8
        // and 16 write four bytes. memcpy is used because the address need not be aligned.
        if (d.width == 8) {
            const auto b = static_cast<std::uint8_t>(v);
            std::memcpy(d.address, &b, 1);
        } else if (d.width == 16) {
            const auto h = static_cast<std::uint16_t>(v);
            std::memcpy(d.address, &h, 2);
        } else {
            std::memcpy(d.address, &v, 4);
        }
        break;
    case VRDB_D_FLOAT:
        // The value is a 32-bit float pattern, so a 64-bit destination gets it widened to double;
        // otherwise the pattern is copied as it is.
        if (d.width == 64) {
            const double x = std::bit_cast<float>(v);
            std::memcpy(d.address, &x, 8);
        } else {
            std::memcpy(d.address, &v, 4);
        }
        break;
    default:
        // Read into a staging buffer: copy what fits, text terminated.
        if (value.buffer && value.buffer != d.address && d.size) {
            const auto* src = static_cast<const char*>(value.buffer);
            auto* dst = static_cast<char*>(d.address);
            if (d.kind == VRDB_D_TEXT) {
                std::size_t k = 0;
                // Leaves room for the terminator: with size 4, "hello" becomes "hel" and a zero
                // byte.
                for (; k + 1 < d.size && src[k]; ++k)
                    dst[k] = src[k];
                dst[k] = 0;
            } else {
                std::memcpy(dst, src, d.size);
            }
        }
        break;
    }
}
