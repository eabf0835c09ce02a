/*
 * Stores records in equal-sized slots and keeps track of which slots are free. A table is one
 * block holding the header and its name-sorted field descriptors; the slots sit in a second block
 * that can be released and made again. An insert takes a slot, zeroes it, writes the fields,
 * enters it in the indexes and then runs the triggers. A delete flags the slot and chains it into
 * a free list kept inside the deleted slots themselves, from which the next insert draws first.
 * Operations that move slots or storage raise the table's generation.
 */
#include "lib/tdb/table.h"

#include "lib/tdb/bits.h"
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/packedtext.h"

#include <cstring>
#include <new>

namespace {
void* ctx(const VRDB_Table* t) {
    return t->database ? t->database->memory : nullptr;
}

bool hasvarblock(const VRDB_Table* t) {
    return (t->flags & (VRDB_TF_VARBLOCK | VRDB_TF_CODED)) != 0;
}

// The first two bytes of a deleted slot hold the number of the next free slot, low byte first.
// They overlay field data, so a record's values must be read before the link is written.
std::uint16_t readlink(const std::uint8_t* rec) {
    return static_cast<std::uint16_t>(rec[0] | (rec[1] << 8));
}
void writelink(std::uint8_t* rec, std::uint16_t link) {
    rec[0] = static_cast<std::uint8_t>(link);
    rec[1] = static_cast<std::uint8_t>(link >> 8);
}

bool isbytesfield(std::uint32_t type) {
    return type == VRDB_FT_TEXT || type == VRDB_FT_BYTES;
}
// Binary search by name; the first descriptor is passed over when it is the
// place holder 0xFFFF.
std::uint8_t search(const VRDB_Table* table, std::uint32_t name) {
    int lo = 0;
    int hi = table->fieldcount - 1;
    if (hi >= 0 && table->fields[0].name == 0xFFFF)
        lo = 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const std::uint32_t n = table->fields[mid].name;
        if (n == name)
            return static_cast<std::uint8_t>(mid);
        if (n < name)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return VRDB_NOFIELD;
}

// A name held by no other descriptor: found the same way by any search.
bool unique(const VRDB_Table* t, std::uint8_t at) {
    // Descriptors are sorted by name, so equal names are neighbours and looking at both sides is
    // enough.
    const std::uint32_t name = t->fields[at].name;
    return (at == 0 || t->fields[at - 1].name != name) &&
           (at + 1 >= t->fieldcount || t->fields[at + 1].name != name);
}
} // namespace

VRDB_Table* VRDB_findtable(VRDB_Database* db, std::uint32_t name) {
    for (VRDB_Table* t = db ? db->tables : nullptr; t; t = t->next)
        if (t->name == name)
            return t;
    return nullptr;
}

// Names up to 127 are taken as positions; others go through an eight-entry memo before the binary
// search. The memo index folds the three low bytes: 0x41424344 gives 0x44 ^ 0x43 ^ 0x42 = 0x45,
// masked to entry 5.
std::uint8_t VRDB_findfield(const VRDB_Table* table, std::uint32_t name) {
    if (name <= 127)
        return name < table->fieldcount ? static_cast<std::uint8_t>(name) : VRDB_NOFIELD;
    VRDB_Table::FieldMemo& memo = table->fieldmemo[(name ^ name >> 8 ^ name >> 16) & 7];
    // A remembered position counts only if the descriptor there still carries the name. Names held
    // twice are neither stored nor answered from the memo, so the result is the one the search
    // would give.
    if (memo.name == name && memo.position < table->fieldcount &&
        table->fields[memo.position].name == name && unique(table, memo.position))
        return memo.position;
    const std::uint8_t found = search(table, name);
    if (found != VRDB_NOFIELD && unique(table, found))
        memo = VRDB_Table::FieldMemo{name, found};
    return found;
}

// Sorts the descriptors by name but hands out bit offsets by width, so position and place in the
// record are unrelated. Widths 8, 32, 1 and 16 get offsets 48, 0, 56 and 32, and the sum returned
// is 57.
std::uint32_t VRDB_layoutfields(VRDB_FieldDesc* out, const VRDB_FieldSpec* fields,
                                std::uint32_t count) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Insertion in name order; equal names go behind.
        std::uint32_t at = i;
        while (at > 0 && out[at - 1].name > fields[i].name) {
            out[at] = out[at - 1];
            --at;
        }
        out[at] = VRDB_FieldDesc{fields[i].type, 0, fields[i].name, fields[i].width};
        sum += fields[i].width;
    }
    // 32-bit fields come first, then 16-bit ones, then other whole-byte widths, then the rest.
    // Whole-byte fields therefore start on a byte boundary, which VRDB_putfield relies on when it
    // divides the offset by 8.
    std::uint32_t bit = 0;
    for (int group = 0; group < 4; ++group) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t w = out[i].width;
            const int g = w == 32 ? 0 : w == 16 ? 1 : (w % 8 == 0) ? 2 : 3;
            if (g != group)
                continue;
            out[i].offset = bit;
            bit += w;
        }
    }
    return sum;
}

VRDB_Table* VRDB_tablealloc(VRDB_Database* db, std::uint32_t fieldcount) {
    // The descriptors follow the header in the same allocation, so freeing the table frees them
    // too.
    void* mem = VRDB_memalloc(db ? db->memory : nullptr,
                              sizeof(VRDB_Table) + fieldcount * sizeof(VRDB_FieldDesc));
    if (!mem)
        return nullptr;
    auto* t = new (mem) VRDB_Table{};
    t->database = db;
    t->fields = reinterpret_cast<VRDB_FieldDesc*>(t + 1);
    t->fieldcount = static_cast<std::uint8_t>(fieldcount);
    std::memset(t->fields, 0, fieldcount * sizeof(VRDB_FieldDesc));
    return t;
}

// Checks the whole field list before allocating and links the table in last, so a failure leaves
// the database's list as it was. Names below 128 are refused because VRDB_findfield reads them as
// positions.
std::uint32_t VRDB_createtable(VRDB_Database* db, std::uint32_t name, const VRDB_FieldSpec* fields,
                               std::uint16_t capacity, VRDB_Table** out) {
    std::uint32_t count = 0;
    std::uint32_t sum = 0;
    for (const VRDB_FieldSpec* f = fields; f && f->name != VRDB_END; ++f) {
        if (f->name < 128)
            return VRDB_EARG;
        if (++count > VRDB_MAXFIELDS)
            return VRDB_ETOOMANYFIELDS;
        sum += f->width;
    }
    if (sum < 16)
        sum = 16;
    VRDB_Table* t = VRDB_tablealloc(db, count);
    if (!t)
        return VRDB_ENOMEM;
    t->name = name;
    // Rounds up to 4-byte units with at least one bit to spare for the deleted flag, the slot's
    // last bit. A sum of 31 gives 4 bytes and flag bit 31; a sum of 32 gives 8 bytes and flag bit
    // 63.
    t->recordsize = (sum + 32) / 32 * 4;
    t->deletedbit = t->recordsize * 8 - 1;
    t->capacity = t->declaredcapacity = capacity;
    if (capacity) {
        t->records = static_cast<std::uint8_t*>(
            VRDB_memalloc(db->memory, static_cast<std::size_t>(capacity) * t->recordsize));
        if (!t->records) {
            VRDB_memfree(db->memory, t);
            return VRDB_ENOMEM;
        }
    }
    VRDB_layoutfields(t->fields, fields, count);
    VRDB_Table** link = &db->tables;
    while (*link)
        link = &(*link)->next;
    *link = t;
    if (out)
        *out = t;
    return VRDB_OK;
}

void VRDB_tabledestroy(VRDB_Table* t) {
    while (VRDB_Index* ix = t->indexes) {
        t->indexes = ix->next;
        VRDB_indexdestroy(ix);
    }
    // Fetched now because the pointer to the database is gone once the table is destroyed.
    void* c = ctx(t);
    VRDB_memfree(c, t->oldvalues);
    VRDB_memfree(c, t->records);
    VRDB_memfree(c, t->varblock);
    t->~VRDB_Table();
    VRDB_memfree(c, t);
}

std::uint32_t VRDB_freetable(VRDB_Table* table) {
    if (VRDB_tableinuse(table))
        return VRDB_ETABLEINUSE;
    if (VRDB_Database* db = table->database) {
        for (VRDB_Table** link = &db->tables; *link; link = &(*link)->next) {
            if (*link == table) {
                *link = table->next;
                break;
            }
        }
    }
    VRDB_tabledestroy(table);
    return VRDB_OK;
}

// Makes or resizes the slot storage, keeping existing records and zeroing the added part. Going
// from 10 to 15 slots of 8 bytes clears bytes 80 to 119.
std::uint32_t VRDB_allocrecords(VRDB_Table* table, std::uint16_t capacity) {
    if (hasvarblock(table))
        return VRDB_EVARBLOCK;
    ++table->generation;
    const std::size_t size = static_cast<std::size_t>(capacity) * table->recordsize;
    std::uint8_t* block;
    if (!table->records) {
        block = static_cast<std::uint8_t*>(VRDB_memalloc(ctx(table), size));
        if (block)
            std::memset(block, 0, size);
    } else {
        const std::size_t old = static_cast<std::size_t>(table->capacity) * table->recordsize;
        block = static_cast<std::uint8_t*>(VRDB_memrealloc(ctx(table), table->records, old, size));
        if (block && size > old)
            std::memset(block + old, 0, size - old);
    }
    // A null block is a failure only when bytes were asked for; the table's pointer and capacity
    // are then left as they were.
    if (!block && size)
        return VRDB_ENOMEM;
    table->records = block;
    table->capacity = table->declaredcapacity = capacity;
    if (table->slotsinuse > capacity)
        table->slotsinuse = capacity; // only when shrinking, which callers never ask
    return VRDB_OK;
}

// Empties the table and drops its storage. The declared capacity stays, so an on-demand table can
// allocate the same number of slots at its next insert.
std::uint32_t VRDB_releaserecords(VRDB_Table* table) {
    if (hasvarblock(table))
        return VRDB_EVARBLOCK;
    ++table->generation;
    for (VRDB_Index* ix = table->indexes; ix; ix = ix->next)
        VRDB_indexclear(ix);
    VRDB_memfree(ctx(table), table->records);
    table->records = nullptr;
    table->capacity = 0;
    table->slotsinuse = 0;
    table->freecount = 0;
    table->firstfree = VRDB_NOSLOT;
    VRDB_cursorsreleased(table);
    return VRDB_OK;
}

void VRDB_markdeleted(VRDB_Table* table, std::uint16_t slot, bool deleted) {
    ++table->generation;
    VRDB_bitset(table->record(slot), table->deletedbit, 1, deleted ? 1 : 0);
}

// Reuses the most recently deleted slot before extending the high-water mark. After deleting slots
// 1 and then 3, the list runs 3, 1, end, and 3 is handed out first. The slot's old bytes, deleted
// flag included, are left for the caller to clear.
std::uint32_t VRDB_takeslot(VRDB_Table* table, std::uint16_t* slot, bool* fromfree) {
    ++table->generation;
    if (table->freecount > 0 && table->firstfree < table->slotsinuse) {
        const std::uint16_t s = table->firstfree;
        table->firstfree = readlink(table->record(s));
        --table->freecount;
        *slot = s;
        *fromfree = true;
        return VRDB_OK;
    }
    if (table->slotsinuse < table->capacity) {
        *slot = table->slotsinuse++;
        *fromfree = false;
        return VRDB_OK;
    }
    return VRDB_EFULL;
}

// Undoes VRDB_takeslot, with the fromfree value it returned. A slot that came from the high-water
// mark must be the last one taken, since only the mark is lowered.
void VRDB_giveslot(VRDB_Table* table, std::uint16_t slot, bool fromfree) {
    ++table->generation;
    if (fromfree) {
        std::uint8_t* rec = table->record(slot);
        // Zeroing comes first; done later it would wipe the deleted flag and the link.
        std::memset(rec, 0, table->recordsize);
        VRDB_markdeleted(table, slot, true);
        writelink(rec, table->firstfree);
        table->firstfree = slot;
        ++table->freecount;
    } else {
        --table->slotsinuse;
    }
}

std::uint32_t VRDB_indexall(VRDB_Table* table, std::uint16_t slot) {
    for (VRDB_Index* ix = table->indexes; ix; ix = ix->next) {
        const std::uint32_t rc = VRDB_indexinsert(ix, slot);
        if (rc != VRDB_OK) {
            // Only the indexes ahead of the refusing one have accepted the slot, so the removal
            // stops there.
            for (VRDB_Index* back = table->indexes; back != ix; back = back->next)
                VRDB_indexremove(back, slot);
            return rc;
        }
    }
    return VRDB_OK;
}

bool VRDB_hastriggers(const VRDB_Table* table) {
    return table->triggers[0] || table->triggers[1] || table->triggers[2];
}

// Passes on the table's own value lists, which the caller must have filled beforehand with
// VRDB_recordvalues.
void VRDB_firetriggers(VRDB_Table* table, std::uint32_t kind) {
    const std::uint32_t key = table->database ? table->database->key : 0;
    VRDB_Value* oldv = kind == 0 ? nullptr : table->oldvalues;
    VRDB_Value* newv = kind == 1 ? nullptr : table->newvalues;
    for (VRDB_Trigger fn : table->triggers)
        if (fn)
            fn(key, table->name, kind, oldv, newv);
}

void VRDB_putfield(const VRDB_Table*, const VRDB_FieldDesc* f, std::uint8_t* record,
                   const VRDB_Value* value) {
    if (isbytesfield(f->type)) {
        // Without a buffer the field keeps what the record holds, which is zeros during an insert.
        if (!value->buffer)
            return;
        const std::uint32_t n = f->width / 8;
        std::uint8_t* dst = record + f->offset / 8;
        if (f->type == VRDB_FT_TEXT && value->value != VRDB_WHOLETEXT) {
            // A shorter caller text is copied up to its terminator; the rest is zeroed.
            const char* src = static_cast<const char*>(value->buffer);
            std::uint32_t i = 0;
            for (; i < n && src[i]; ++i)
                dst[i] = static_cast<std::uint8_t>(src[i]);
            std::memset(dst + i, 0, n - i);
        } else {
            std::memcpy(dst, value->buffer, n);
        }
        return;
    }
    if (f->type >= VRDB_FT_PACKED1)
        return;
    VRDB_bitset(record, f->offset, f->width, value->value);
}

std::uint32_t VRDB_insertrecord(VRDB_Table* table, VRDB_Value* values, std::uint16_t* outslot) {
    if (hasvarblock(table))
        return VRDB_EVARBLOCK;
    if (table->flags & VRDB_TF_BUSY)
        return VRDB_EBUSY;
    // Held until the end, triggers included, so a trigger that inserts into the same table gets
    // VRDB_EBUSY.
    table->flags |= VRDB_TF_BUSY;
    std::uint32_t rc = VRDB_OK;
    if ((table->flags & VRDB_TF_ONDEMAND) && !table->records)
        rc = VRDB_allocrecords(table, table->declaredcapacity);
    std::uint16_t slot = 0;
    bool fromfree = false;
    if (rc == VRDB_OK)
        rc = VRDB_takeslot(table, &slot, &fromfree);
    if (rc == VRDB_OK) {
        std::uint8_t* rec = table->record(slot);
        // Clears the deleted flag and the free-list link a reused slot still carries, and gives
        // fields not in the list the value zero.
        std::memset(rec, 0, table->recordsize);
        for (const VRDB_Value* v = values; v && v->field != VRDB_END; ++v)
            if (v->position < table->fieldcount)
                VRDB_putfield(table, &table->fields[v->position], rec, v);
        // The indexes receive just the slot number, so the fields have to be in place by now.
        rc = VRDB_indexall(table, slot);
        if (rc != VRDB_OK) {
            VRDB_giveslot(table, slot, fromfree);
        } else {
            VRDB_cursorsinserted(table);
            table->flags |= VRDB_TF_CHANGED;
            if (VRDB_hastriggers(table)) {
                VRDB_recordvalues(table, slot, table->newvalues);
                VRDB_firetriggers(table, 0);
            }
            if (outslot)
                *outslot = slot;
        }
    }
    table->flags &= ~VRDB_TF_BUSY;
    return rc;
}

void VRDB_deleterecord(VRDB_Table* table, std::uint16_t slot) {
    const bool triggers = VRDB_hastriggers(table);
    // The old values are taken before the link below overwrites the first two bytes of the record.
    if (triggers)
        VRDB_recordvalues(table, slot, table->oldvalues);
    VRDB_markdeleted(table, slot, true);
    writelink(table->record(slot), table->firstfree);
    table->firstfree = slot;
    ++table->freecount;
    table->flags |= VRDB_TF_CHANGED;
    if (triggers)
        VRDB_firetriggers(table, 1);
    // Once every handed-out slot is deleted, an on-demand table gives its storage back; the slot
    // number then refers to nothing.
    if ((table->flags & VRDB_TF_ONDEMAND) && table->freecount == table->slotsinuse)
        VRDB_releaserecords(table);
}

// Moves to the next slot not deleted; with slot 1 deleted, 0 leads to 2. At the end the slot
// becomes VRDB_NOSLOT, so another call starts over from the first record.
std::uint32_t VRDB_nextlive(const VRDB_Table* table, std::uint16_t* slot) {
    // Slot numbers are 16 bits wide: stepping from 0xFFFF starts at slot 0.
    std::uint32_t s = static_cast<std::uint16_t>(*slot + 1u);
    while (s < table->slotsinuse && VRDB_isdeleted(table, static_cast<std::uint16_t>(s)))
        ++s;
    if (s >= table->slotsinuse) {
        *slot = VRDB_NOSLOT;
        return VRDB_EPASTEND;
    }
    *slot = static_cast<std::uint16_t>(s);
    return VRDB_OK;
}

// Steps backwards. Any start beyond the high-water mark is pulled down to it, so VRDB_NOSLOT with
// 4 slots in use begins at slot 3. Unlike VRDB_nextlive, it leaves the slot unchanged when nothing
// is found.
std::uint32_t VRDB_prevlive(const VRDB_Table* table, std::uint16_t* slot) {
    std::int32_t s = *slot;
    if (s > table->slotsinuse)
        s = table->slotsinuse;
    for (--s; s >= 0; --s) {
        if (!VRDB_isdeleted(table, static_cast<std::uint16_t>(s))) {
            *slot = static_cast<std::uint16_t>(s);
            return VRDB_OK;
        }
    }
    return VRDB_EBEFORESTART;
}

void VRDB_getfield(const VRDB_Table* table, const VRDB_FieldDesc* f, std::uint16_t slot,
                   VRDB_Value* out) {
    const std::uint8_t* rec = table->record(slot);
    if (isbytesfield(f->type)) {
        if (!out->buffer)
            return;
        VRDB_bytesget(rec, f->offset, f->width, out->buffer);
        // Text filling its whole field is stored without a terminator, so one is added here, in
        // the byte after the field's width.
        if (f->type == VRDB_FT_TEXT)
            static_cast<char*>(out->buffer)[f->width / 8] = 0;
    } else if (f->type >= VRDB_FT_PACKED1) {
        if (out->buffer)
            VRDB_packedget(table, f, rec, static_cast<char*>(out->buffer));
    } else {
        VRDB_bitget(rec, f->offset, f->width, &out->value, f->type == VRDB_FT_SIGNED);
    }
}

// Fills a list in field order and ends it, so it needs room for fieldcount + 1 entries. Buffers
// must be set beforehand: a text or bytes entry with a null buffer gets its name and position but
// no data.
void VRDB_recordvalues(const VRDB_Table* table, std::uint16_t slot, VRDB_Value* values) {
    if (!values)
        return;
    for (std::uint32_t i = 0; i < table->fieldcount; ++i) {
        values[i].field = table->fields[i].name;
        values[i].position = i;
        VRDB_getfield(table, &table->fields[i], slot, &values[i]);
    }
    values[table->fieldcount].field = VRDB_END;
}
