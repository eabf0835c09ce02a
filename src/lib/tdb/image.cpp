/*
 * Turns one table into a flat byte image and back. An image is a 32-byte header, 16 bytes per
 * field, the record slots and then the permanent indexes; export and import have to agree on that
 * order and on the header offsets. Import builds and checks a complete detached table first and
 * changes the database's list only afterwards, so a bad image leaves an existing table as it was.
 */
#include "lib/tdb/image.h"

#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableio.h"
#include "lib/tdb/tableops.h"

#include <cstring>

namespace {
struct MemSource {
    const std::uint8_t* p;
    std::size_t left;

    // All or nothing: a read longer than what is left copies nothing and leaves the position
    // alone.
    static std::uint32_t read(void* self, void* dst, std::size_t n) {
        auto* s = static_cast<MemSource*>(self);
        if (n > s->left)
            return VRDB_ESHORTREAD;
        std::memcpy(dst, s->p, n);
        s->p += n;
        s->left -= n;
        return VRDB_OK;
    }
};

// Export asks this once while sizing and again while writing, so the answer must not change in
// between. An index freed while in use has become temporary and is left out too.
bool exported(const VRDB_Index* ix) {
    return !ix->temporary;
}

std::uint32_t parse(VRDB_Database* db, std::uint32_t name, const std::uint8_t* image,
                    std::size_t size, VRDB_Table** out) {
    *out = nullptr;
    MemSource ms{image, size};
    const VRDB_Source src{&ms, MemSource::read};
    std::uint8_t h[32];
    std::uint32_t rc = src.read(src.self, h, 32);
    if (rc != VRDB_OK)
        return rc;
    const std::uint32_t fieldcount = h[28];
    if (fieldcount > VRDB_MAXFIELDS)
        return VRDB_ESIGNATURE;
    VRDB_Table* t = VRDB_tablealloc(db, fieldcount);
    if (!t)
        return VRDB_ENOMEM;
    t->name = name;
    // These two flags describe the state of a live table, not its layout, so an image cannot set
    // them on the new one.
    t->flags = VRDB_le32(h + 8) & ~(VRDB_TF_BUSY | VRDB_TF_NORECORDS);
    t->recordsize = VRDB_le32(h + 12);
    t->deletedbit = VRDB_le32(h + 16);
    t->capacity = t->declaredcapacity = VRDB_le16(h + 20);
    t->slotsinuse = VRDB_le16(h + 22);
    t->freecount = VRDB_le16(h + 24);
    t->firstfree = VRDB_le16(h + 26);
    // Read straight into the descriptors, so VRDB_FieldDesc has to keep the 16-byte order type,
    // offset, name, width that export writes.
    rc = src.read(src.self, t->fields, fieldcount * sizeof(VRDB_FieldDesc));
    if (rc == VRDB_OK)
        rc = VRDB_checklayout(t);
    if (rc == VRDB_OK && t->capacity) {
        const std::size_t bytes = static_cast<std::size_t>(t->capacity) * t->recordsize;
        // Compared before allocating: 100 slots of 64 bytes with 1000 bytes left is a short read,
        // and the 6400 bytes are never requested.
        if (bytes > ms.left) {
            rc = VRDB_ESHORTREAD;
        } else {
            t->records = static_cast<std::uint8_t*>(VRDB_memalloc(db->memory, bytes));
            rc = t->records ? src.read(src.self, t->records, bytes) : VRDB_ENOMEM;
        }
    }
    if (rc == VRDB_OK)
        rc = VRDB_checkrecords(t);
    for (std::uint32_t i = 0; rc == VRDB_OK && i < h[29]; ++i) {
        VRDB_Index* ix = nullptr;
        rc = VRDB_readindex(src, t, &ix);
        if (rc == VRDB_OK) {
            // Appended before it is loaded, because destroying the table is the only cleanup on
            // failure.
            VRDB_indexappend(t, ix);
            rc = VRDB_indexload(ix);
        }
    }
    if (rc != VRDB_OK) {
        VRDB_tabledestroy(t);
        return rc;
    }
    *out = t;
    return VRDB_OK;
}
} // namespace

std::uint32_t VRDB_exporttable(std::uint32_t key, std::uint32_t table, std::uint8_t* dst,
                               std::size_t* size) {
    VRDB_Database* db = nullptr;
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = VRDB_resolve(key, table, &db, &t);
    if (rc != VRDB_OK)
        return rc;
    // Released storage on demand is exported at its declared capacity, every slot empty,
    // so that the imported copy takes the inserts the original takes.
    const std::uint16_t capacity = t->records ? t->capacity : t->declaredcapacity;
    const std::size_t records = static_cast<std::size_t>(capacity) * t->recordsize;
    // The 2 stands for the header, which is as long as two field entries: 3 fields and 10 slots of
    // 20 bytes give (3 + 2) * 16 + 200 = 280 bytes before the indexes.
    std::size_t total = (t->fieldcount + 2u) * 16 + records;
    std::uint32_t nindexes = 0;
    for (const VRDB_Index* ix = t->indexes; ix; ix = ix->next) {
        if (exported(ix)) {
            total += VRDB_writeindex(ix, nullptr);
            ++nindexes;
        }
    }
    if (size)
        *size = total;
    // A first call without dst yields the size to allocate; dst must have room for the whole
    // total, as size is only written here.
    if (!dst)
        return VRDB_OK;
    // Bytes 0 to 7, 30 and 31 stay zero; parse does not read them.
    std::memset(dst, 0, 32);
    VRDB_put32(dst + 8, t->flags & ~VRDB_TF_NORECORDS);
    VRDB_put32(dst + 12, t->recordsize);
    VRDB_put32(dst + 16, t->deletedbit);
    VRDB_put16(dst + 20, capacity);
    VRDB_put16(dst + 22, t->slotsinuse);
    VRDB_put16(dst + 24, t->freecount);
    VRDB_put16(dst + 26, t->firstfree);
    dst[28] = t->fieldcount;
    dst[29] = static_cast<std::uint8_t>(nindexes);
    std::uint8_t* p = dst + 32;
    for (std::uint32_t i = 0; i < t->fieldcount; ++i, p += 16) {
        VRDB_put32(p, t->fields[i].type);
        VRDB_put32(p + 4, t->fields[i].offset);
        VRDB_put32(p + 8, t->fields[i].name);
        VRDB_put32(p + 12, t->fields[i].width);
    }
    if (t->records)
        std::memcpy(p, t->records, records);
    else
        std::memset(p, 0, records);
    p += records;
    for (const VRDB_Index* ix = t->indexes; ix; ix = ix->next)
        if (exported(ix))
            p += VRDB_writeindex(ix, p);
    return VRDB_OK;
}

std::uint32_t VRDB_importtable(std::uint32_t key, std::uint32_t name, const std::uint8_t* image,
                               std::size_t size, bool replace) {
    VRDB_Database* db = nullptr;
    std::uint32_t rc = VRDB_resolvedb(key, &db);
    if (rc != VRDB_OK)
        return rc;
    if (!image)
        return VRDB_EARG;
    VRDB_Table* old = VRDB_findtable(db, name);
    if (old && !replace)
        return VRDB_OK;
    VRDB_Table* t = nullptr;
    rc = parse(db, name, image, size, &t);
    if (rc != VRDB_OK)
        return rc;
    VRDB_Trigger triggers[3] = {};
    if (old) {
        // Triggers are not part of the image, so they are saved before the old table goes and
        // added again below.
        std::memcpy(triggers, old->triggers, sizeof triggers);
        rc = VRDB_freetable(old);
        if (rc != VRDB_OK) {
            VRDB_tabledestroy(t);
            return rc;
        }
    }
    VRDB_Table** link = &db->tables;
    while (*link)
        link = &(*link)->next;
    *link = t;
    // Done after linking, since VRDB_addtrigger is given the table by name.
    for (VRDB_Trigger fn : triggers)
        if (fn)
            VRDB_addtrigger(db->key, name, fn);
    return VRDB_OK;
}
