/*
 * Loads a database image from a stream in two phases. First the header, the directory and the
 * selected tables are read, checked against their stored CRCs and staged as detached tables, each
 * marked to be created, merged into an existing table or used to refill one. Then the staged
 * tables are applied in directory order: created ones are linked into the database, the others
 * have their records copied over. A failure in the first phase leaves the database's tables as
 * they were; one in the second keeps what was already applied.
 */
#include "lib/tdb/reader.h"

#include "lib/tdb/crc.h"
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableio.h"

#include <cstring>

namespace {
enum Action { kCreate, kMerge, kRefill };

// Owns table until it is linked into the database or freed with the staging area. The target is
// borrowed and may itself be a table staged earlier in the same load.
struct Staged {
    VRDB_Table* table = nullptr;  // detached until applied
    VRDB_Table* target = nullptr; // merge and refill: the existing table
    Action action = kCreate;
};

// Both CRC registers run over the same bytes but are compared at different points: a after the
// header and after the directory, b after each table's header and after its body. Whatever is
// consumed from the stream must also be added to position, because the gaps between tables are
// worked out from it.
struct Reader {
    const VRDB_StreamFuncs* funcs;
    void* state;
    std::uint64_t position = 0;
    std::uint32_t a = VRDB_CRCSTART;
    std::uint32_t b = VRDB_CRCSTART;

    std::uint32_t readcrc(void* dst, std::uint32_t n) {
        if (n == 0)
            return VRDB_OK;
        std::uint32_t got = 0;
        const std::uint32_t rc = funcs->read(state, dst, n, &got);
        if (rc != VRDB_OK)
            return rc;
        // A partial read counts as a failure; position and both registers move only after a full
        // one.
        if (got != n)
            return VRDB_ESHORTREAD;
        position += n;
        a = VRDB_crc(a, dst, n);
        b = VRDB_crc(b, dst, n);
        return VRDB_OK;
    }

    // Reads past readcrc on purpose: the stored value must not enter either register. The compared
    // register starts afresh whether or not it matched, the other one keeps running.
    std::uint32_t checkstored(std::uint32_t& reg) {
        std::uint8_t raw[4];
        std::uint32_t got = 0;
        const std::uint32_t rc = funcs->read(state, raw, 4, &got);
        if (rc != VRDB_OK)
            return rc;
        if (got != 4)
            return VRDB_ESHORTREAD;
        position += 4;
        const bool ok = VRDB_le32(raw) == reg;
        reg = VRDB_CRCSTART;
        return ok ? VRDB_OK : VRDB_ECRC;
    }

    // Lets VRDB_readindex draw its bytes through readcrc, so index data counts in the CRCs and the
    // position like the rest of the body.
    static std::uint32_t sourceread(void* self, void* dst, std::size_t n) {
        return static_cast<Reader*>(self)->readcrc(dst, static_cast<std::uint32_t>(n));
    }
};

void freestaged(Staged* staged, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (staged[i].table)
            VRDB_tabledestroy(staged[i].table);
}

// Reads one table body into a detached table.
std::uint32_t loadtable(Reader& r, VRDB_Database* db, const std::uint8_t* h, VRDB_Table** out) {
    *out = nullptr;
    // The busy flag is dropped: a loaded table does not take it over from the image.
    const std::uint32_t flags = VRDB_le32(h) & ~VRDB_TF_BUSY;
    const std::uint32_t fieldcount = h[24];
    if (fieldcount > VRDB_MAXFIELDS)
        return VRDB_ESIGNATURE;
    VRDB_Table* t = VRDB_tablealloc(db, fieldcount);
    if (!t)
        return VRDB_ENOMEM;
    t->flags = flags;
    t->recordsize = VRDB_le32(h + 4);
    t->deletedbit = VRDB_le32(h + 8);
    t->varsize = VRDB_le32(h + 12);
    t->capacity = t->declaredcapacity = VRDB_le16(h + 16);
    t->slotsinuse = VRDB_le16(h + 18);
    t->freecount = VRDB_le16(h + 20);
    t->firstfree = VRDB_le16(h + 22);
    // Only both flags together mean that the image holds no records. Capacity then becomes 0 and
    // no record block is read, while declaredcapacity keeps the size for a later allocation.
    const bool norecords =
        (flags & (VRDB_TF_ONDEMAND | VRDB_TF_NORECORDS)) == (VRDB_TF_ONDEMAND | VRDB_TF_NORECORDS);
    if (norecords)
        t->capacity = 0;
    std::uint32_t rc = r.readcrc(t->fields, fieldcount * sizeof(VRDB_FieldDesc));
    // The layout must pass before recordsize is used to size and read the record block.
    if (rc == VRDB_OK)
        rc = VRDB_checklayout(t);
    if (rc == VRDB_OK && t->capacity) {
        const std::size_t size = static_cast<std::size_t>(t->capacity) * t->recordsize;
        t->records = static_cast<std::uint8_t*>(VRDB_memalloc(db->memory, size));
        rc = t->records ? r.readcrc(t->records, static_cast<std::uint32_t>(size)) : VRDB_ENOMEM;
    }
    if (rc == VRDB_OK && (flags & (VRDB_TF_VARBLOCK | VRDB_TF_CODED)) && t->varsize) {
        t->varblock = static_cast<std::uint8_t*>(VRDB_memalloc(db->memory, t->varsize));
        rc = t->varblock ? r.readcrc(t->varblock, t->varsize) : VRDB_ENOMEM;
        // The block is padded to a multiple of 8: 13 bytes are followed by 3 to skip, 16 by none.
        if (rc == VRDB_OK && t->varsize % 8) {
            // Padding counts as zeros in the CRC whatever the file holds.
            const std::uint32_t pad = 8 - t->varsize % 8;
            rc = r.funcs->skip(r.state, pad);
            if (rc == VRDB_OK) {
                const std::uint8_t zeros[8] = {};
                r.position += pad;
                r.a = VRDB_crc(r.a, zeros, pad);
                r.b = VRDB_crc(r.b, zeros, pad);
            }
        }
    } else if (rc == VRDB_OK) {
        // With no block read, varsize must not go on announcing one.
        t->varsize = 0;
    }
    if (rc == VRDB_OK)
        rc = VRDB_checkrecords(t);
    const VRDB_Source src{&r, Reader::sourceread};
    // Each index joins the table as soon as it is read, so destroying the table covers the earlier
    // ones when a later one fails.
    for (std::uint32_t i = 0; rc == VRDB_OK && i < h[25]; ++i) {
        VRDB_Index* ix = nullptr;
        rc = VRDB_readindex(src, t, &ix);
        if (rc == VRDB_OK)
            VRDB_indexappend(t, ix);
    }
    if (rc != VRDB_OK) {
        VRDB_tabledestroy(t);
        return rc;
    }
    *out = t;
    return VRDB_OK;
}

bool hasvarblock(const VRDB_Table* t) {
    return (t->flags & (VRDB_TF_VARBLOCK | VRDB_TF_CODED)) != 0;
}

// The checks of a merge that come before any record moves.
std::uint32_t checkmerge(VRDB_Table* t, const VRDB_Table* h) {
    if (hasvarblock(t) || hasvarblock(h))
        return VRDB_EVARBLOCK;
    const std::uint32_t live = h->live();
    // An on-demand table without records has no block yet; merge will allocate the declared
    // capacity, so the room is judged by that.
    const std::uint32_t capacity = (live > 0 && (t->flags & VRDB_TF_ONDEMAND) && !t->records)
                                       ? t->declaredcapacity
                                       : t->capacity;
    // Room is the slots past slotsinuse plus the free list: capacity 100 with 90 slots in use and
    // 5 of them free leaves 100 - 90 + 5 = 15.
    if (live > capacity - t->slotsinuse + t->freecount)
        return VRDB_EFULL;
    // Merging copies whole records as raw bytes, so the field descriptors, the record size and the
    // deleted bit must agree exactly.
    if (t->fieldcount != h->fieldcount ||
        std::memcmp(t->fields, h->fields, t->fieldcount * sizeof(VRDB_FieldDesc)) != 0 ||
        t->recordsize != h->recordsize || t->deletedbit != h->deletedbit)
        return VRDB_ELAYOUT;
    return VRDB_OK;
}

// A refill first empties the table, so only its layout and size can refuse.
std::uint32_t checkrefill(const VRDB_Table* t, const VRDB_Table* h) {
    if (hasvarblock(t) || hasvarblock(h))
        return VRDB_EVARBLOCK;
    // Slots in use are left out of the sum because they will be emptied first. A table not yet
    // allocated has capacity 0, and its declared capacity decides.
    const std::uint32_t room =
        t->capacity > t->declaredcapacity ? t->capacity : t->declaredcapacity;
    if (h->live() > room)
        return VRDB_EFULL;
    if (t->fieldcount != h->fieldcount ||
        std::memcmp(t->fields, h->fields, t->fieldcount * sizeof(VRDB_FieldDesc)) != 0 ||
        t->recordsize != h->recordsize || t->deletedbit != h->deletedbit)
        return VRDB_ELAYOUT;
    return VRDB_OK;
}

// Deletes every record of a table with index and cursor upkeep.
void deleteall(VRDB_Table* t) {
    for (std::uint16_t s = 0; s < t->slotsinuse && t->records; ++s) {
        if (VRDB_isdeleted(t, s))
            continue;
        // Cursors and indexes are told while the record is still in place; the deletion itself
        // comes last.
        VRDB_cursorsdeleting(t, s);
        for (VRDB_Index* ix = t->indexes; ix; ix = ix->next)
            VRDB_indexremove(ix, s);
        VRDB_deleterecord(t, s);
    }
    // Once each slot is free the table goes back to its untouched state, which lets the following
    // merge copy the staged records as one block.
    if (t->freecount == t->slotsinuse) {
        t->slotsinuse = 0;
        t->freecount = 0;
        t->firstfree = VRDB_NOSLOT;
    }
}

// Indexes the records already copied into slots from up to, but not including, to. A refusal does
// not stop the loop: that record is taken out, the others stay, and the code of the last refusal
// is returned.
std::uint32_t indexnew(VRDB_Table* t, std::uint16_t from, std::uint16_t to) {
    std::uint32_t last = VRDB_OK;
    for (std::uint32_t s = from; s < to; ++s) {
        const auto slot = static_cast<std::uint16_t>(s);
        if (VRDB_isdeleted(t, slot))
            continue;
        const std::uint32_t rc = VRDB_indexall(t, slot);
        if (rc != VRDB_OK) {
            // A refused record leaves the table again through the free list.
            VRDB_giveslot(t, slot, true);
            last = rc;
        }
    }
    return last;
}

// Copies the live records of h into t by the cheapest way that fits: the whole block into an empty
// table, the whole block behind the existing records, or one record at a time. The checks run
// again although staging made them, because tables applied earlier in the same load may have used
// up room in t.
std::uint32_t merge(VRDB_Table* t, const VRDB_Table* h) {
    std::uint32_t rc = checkmerge(t, h);
    if (rc != VRDB_OK)
        return rc;
    const std::uint32_t live = h->live();
    if (live > 0 && (t->flags & VRDB_TF_ONDEMAND) && !t->records) {
        rc = VRDB_allocrecords(t, t->declaredcapacity);
        if (rc != VRDB_OK)
            return rc;
    }
    const std::uint16_t u = h->slotsinuse;
    if (u == 0)
        return VRDB_OK;
    // Plans kept for statements remember the table's generation, so it must move on before the
    // records change.
    ++t->generation;
    const std::size_t rs = t->recordsize;
    // Free records hold the number of the next free slot. Copied to the same slot numbers, those
    // links stay valid, so the free list is taken over as it is.
    if (t->slotsinuse == 0 && u <= t->capacity) {
        std::memcpy(t->records, h->records, u * rs);
        t->slotsinuse = u;
        t->freecount = h->freecount;
        t->firstfree = h->firstfree;
        rc = indexnew(t, 0, u);
    } else if (h->freecount == 0 && t->slotsinuse + u <= t->capacity) {
        // Without free records in h there are no links to renumber. With 40 slots in use and 10 to
        // add, the copies fill slots 40 to 49, and the free list of t is left alone.
        const std::uint16_t from = t->slotsinuse;
        std::memcpy(t->record(from), h->records, u * rs);
        t->slotsinuse = static_cast<std::uint16_t>(from + u);
        rc = indexnew(t, from, t->slotsinuse);
    } else {
        for (std::uint16_t s = 0; s < u; ++s) {
            if (VRDB_isdeleted(h, s))
                continue;
            // Loading takes slots from the end first, then from the free list.
            std::uint16_t slot;
            bool fromfree = false;
            if (t->slotsinuse < t->capacity) {
                slot = t->slotsinuse++;
            } else if (t->freecount > 0 && t->firstfree < t->slotsinuse) {
                slot = t->firstfree;
                // The first two bytes of a free record name the next free slot; they must be read
                // before the copy below overwrites them.
                t->firstfree = VRDB_le16(t->record(slot));
                --t->freecount;
                fromfree = true;
            } else {
                return VRDB_EFULL;
            }
            std::memcpy(t->record(slot), h->record(s), rs);
            rc = VRDB_indexall(t, slot);
            if (rc != VRDB_OK) {
                // Unlike the block copies, this path stops at the first refused record; those
                // merged before it stay. The flag tells VRDB_giveslot whether the slot came from
                // the free list or from the end.
                VRDB_giveslot(t, slot, fromfree);
                return rc;
            }
        }
    }
    return rc;
}

// Bits count from the lowest of each byte: i = 10 is byte 1, mask 4.
bool selected(const std::uint8_t* bits, std::uint32_t i) {
    return bits[i >> 3] & (1u << (i & 7));
}
} // namespace

std::uint32_t VRDB_loadstream(VRDB_Database* db, const std::uint32_t* filter, const char* name,
                              std::uint32_t mode, const VRDB_StreamFuncs* funcs) {
    if (!db || !funcs)
        return VRDB_EARG;
    alignas(16) std::uint8_t state[VRDB_STREAMSTATE] = {};
    Reader r{funcs, state};
    std::uint32_t rc = funcs->open(state, 0, name, 1);
    if (rc != VRDB_OK)
        return rc;
    void* mem = VRDB_engine().memory;
    std::uint8_t* dir = nullptr;
    Staged* staged = nullptr;
    std::uint32_t nstaged = 0;
    std::uint32_t n = 0;
    // Runs once; a break leads to the shared cleanup below, which also closes the stream.
    do {
        std::uint8_t header[16];
        if ((rc = r.readcrc(header, 16)) != VRDB_OK)
            break;
        if (header[0] != 'D' || header[1] != 'B') {
            rc = VRDB_ESIGNATURE;
            break;
        }
        if (header[2] != 0 || header[3] != 8 || header[4] != 0) {
            rc = VRDB_EVERSION;
            break;
        }
        std::uint8_t raw[4];
        if ((rc = r.readcrc(raw, 4)) != VRDB_OK || (rc = r.checkstored(r.a)) != VRDB_OK)
            break;
        n = VRDB_le32(raw);
        // Register a was restarted by the comparison; b has run over the header as well and is
        // restarted by hand.
        r.b = VRDB_CRCSTART;
        const std::size_t setbytes = (static_cast<std::size_t>(n) + 7) / 8;
        const std::size_t dirbytes = static_cast<std::size_t>(n) * 8;
        // One allocation holds the directory, 8 bytes per table with the name first and the offset
        // second, and behind it one selection bit per table. For 10 tables that is 80 + 2 bytes,
        // and the extra byte keeps the size above zero for an empty directory.
        dir = static_cast<std::uint8_t*>(VRDB_memalloc(mem, dirbytes + setbytes + 1));
        if (!dir) {
            rc = VRDB_ENOMEM;
            break;
        }
        std::uint8_t* set = dir + dirbytes;
        if ((rc = r.readcrc(dir, static_cast<std::uint32_t>(dirbytes))) != VRDB_OK ||
            (rc = r.checkstored(r.a)) != VRDB_OK)
            break;
        std::uint32_t count = n;
        if (!filter) {
            // Bits past the last table may be set too; the loops stop at n and do not look at
            // them.
            std::memset(set, 0xFF, setbytes);
        } else {
            std::memset(set, 0, setbytes);
            count = 0;
            // A name missing from the directory fails the load before any table is read. A name
            // listed twice is counted once, so count matches the number of set bits and can size
            // the staging array.
            for (const std::uint32_t* f = filter; *f != VRDB_END && rc == VRDB_OK; ++f) {
                std::uint32_t i = 0;
                while (i < n && VRDB_le32(dir + 8 * i) != *f)
                    ++i;
                if (i == n)
                    rc = VRDB_ENOTABLE;
                else if (!selected(set, i))
                    set[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7)), ++count;
            }
            if (rc != VRDB_OK)
                break;
        }
        if (count) {
            staged = static_cast<Staged*>(VRDB_memalloc(mem, count * sizeof(Staged)));
            if (!staged) {
                rc = VRDB_ENOMEM;
                break;
            }
        }
        // Directory offsets count from here, just behind the directory's stored CRC.
        const std::uint64_t base = r.position;
        for (std::uint32_t i = 0; i < n && rc == VRDB_OK; ++i) {
            if (!selected(set, i))
                continue;
            const std::uint64_t at = base + VRDB_le32(dir + 8 * i + 4);
            if (at > r.position) {
                // A skip beyond 4 GiB cannot be asked for; the next read fails instead.
                const std::uint64_t gap = at - r.position;
                if (gap <= 0xFFFFFFFFu)
                    funcs->skip(state, static_cast<std::uint32_t>(gap));
                r.position = at;
            }
            r.b = VRDB_CRCSTART;
            std::uint8_t th[32];
            if ((rc = r.readcrc(th, 32)) != VRDB_OK || (rc = r.checkstored(r.b)) != VRDB_OK)
                break;
            if (mode > VRDB_LOAD_REFILL) {
                rc = VRDB_EARG;
                break;
            }
            const std::uint32_t tname = VRDB_le32(dir + 8 * i);
            // Existence as the load will see it: earlier tables of this file count.
            VRDB_Table* existing =
                (mode == VRDB_LOAD_REPLACE) ? nullptr : VRDB_findtable(db, tname);
            // A table staged earlier is not in the database yet, so the lookup above cannot find
            // it. It makes a second table of that name a duplicate in new mode and a merge or
            // refill target in the other two.
            VRDB_Table* createdhere = nullptr;
            for (std::uint32_t s = 0; s < nstaged; ++s)
                if (staged[s].action == kCreate && staged[s].table->name == tname)
                    createdhere = staged[s].table;
            if (!existing && mode != VRDB_LOAD_REPLACE)
                existing = createdhere; // merged into once it is made
            Staged& st = staged[nstaged];
            // The array is raw memory, so each entry is set up before use.
            st = Staged{};
            if (mode == VRDB_LOAD_NEW && (existing || createdhere)) {
                rc = VRDB_ETABLEEXISTS;
                break;
            }
            st.action = kCreate;
            if (existing && mode == VRDB_LOAD_MERGE)
                st.action = kMerge;
            if (existing && mode == VRDB_LOAD_REFILL)
                st.action = kRefill;
            st.target = st.action == kCreate ? nullptr : existing;
            rc = loadtable(r, db, th, &st.table);
            if (rc != VRDB_OK)
                break;
            st.table->name = tname;
            // From here on freestaged covers the table; when loadtable fails it has already
            // destroyed its own.
            ++nstaged;
            if ((rc = r.checkstored(r.b)) != VRDB_OK)
                break;
            if (st.action == kCreate) {
                // Done while staging, so that an index that fails to load still leaves the
                // database unchanged.
                for (VRDB_Index* ix = st.table->indexes; ix && rc == VRDB_OK; ix = ix->next)
                    rc = VRDB_indexload(ix);
            } else {
                while (VRDB_Index* ix = st.table->indexes) {
                    st.table->indexes = ix->next; // the existing table keeps its own indexes
                    VRDB_indexdestroy(ix);
                }
                // The target is judged as it stands now, before anything staged has been applied
                // to it.
                if (st.action == kMerge)
                    rc = checkmerge(st.target, st.table);
                else
                    rc = checkrefill(st.target, st.table);
            }
        }
    } while (false);

    // The whole image has been read and checked: only now does the database change.
    if (rc == VRDB_OK) {
        // A full replacement clears the database first. With a filter, only tables of the same
        // names give way, one by one as their successors are linked.
        if (mode == VRDB_LOAD_REPLACE && !filter) {
            VRDB_Table* t = db->tables;
            while (t) {
                VRDB_Table* next = t->next;
                VRDB_freetable(t); // a table a cursor reads stays
                t = next;
            }
        }
        // Directory order matters: a table created here must be linked before a later entry merges
        // into it. The loop stops at the first failure, and entries applied before it are not
        // undone.
        for (std::uint32_t i = 0; i < nstaged && rc == VRDB_OK; ++i) {
            Staged& st = staged[i];
            if (st.action == kCreate) {
                if (mode == VRDB_LOAD_REPLACE && filter)
                    if (VRDB_Table* old = VRDB_findtable(db, st.table->name))
                        VRDB_freetable(old);
                // Appending at the end keeps the tables in the order of the directory.
                VRDB_Table** link = &db->tables;
                while (*link)
                    link = &(*link)->next;
                *link = st.table;
                // The database owns the table now; clearing the pointer keeps freestaged from
                // destroying it.
                st.table = nullptr;
                continue;
            }
            // Must come before merge, whose room check counts the slots freed here.
            if (st.action == kRefill)
                deleteall(st.target);
            rc = merge(st.target, st.table);
            if (rc == VRDB_OK)
                st.target->flags |= VRDB_TF_CHANGED;
        }
    }
    // Destroys the sources of merges and refills as well as tables that were not applied.
    freestaged(staged, nstaged);
    VRDB_memfree(mem, staged);
    VRDB_memfree(mem, dir);
    // The first error is reported and the result of closing is dropped. After a successful load
    // the close decides, so a failure returned from there can follow changes already made.
    if (rc != VRDB_OK) {
        funcs->close(state);
        return rc;
    }
    return funcs->close(state);
}

std::uint32_t VRDB_open(std::uint32_t key, const char* name, std::uint32_t mode,
                        const VRDB_StreamFuncs* funcs) {
    VRDB_Database* db = VRDB_finddb(key);
    if (!db)
        return VRDB_ENODB;
    // The null filter selects each table in the directory.
    return VRDB_loadstream(db, nullptr, name, mode, funcs);
}
