/*
 * Carries out table operations for callers that know a database and a table only by number. Those
 * numbers are resolved before a table is touched, and a failed lookup returns the resolver's
 * status. The listing calls share one protocol: the caller passes the room in its array through
 * count and gets the full total back. Record, index and query work is handed on to other engine
 * functions, while the value lists for triggers are built here.
 */
#include "lib/tdb/tableops.h"

#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/query.h"

#include <cstring>

namespace {
std::uint32_t resolve(std::uint32_t key, std::uint32_t table, VRDB_Table** out) {
    VRDB_Database* db = nullptr;
    return VRDB_resolve(key, table, &db, out);
}

bool isbytesfield(std::uint32_t type) {
    return type == VRDB_FT_TEXT || type == VRDB_FT_BYTES;
}
} // namespace

std::uint32_t VRDB_droptable(std::uint32_t key, std::uint32_t table) {
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    return rc != VRDB_OK ? rc : VRDB_freetable(t);
}

// Searches upward from 256 for the lowest free name: with 256 and 257 taken, *name becomes 258.
// Nothing is reserved, so a second call before a table is created under that name gives it again.
std::uint32_t VRDB_findhandle(std::uint32_t key, std::uint32_t* name) {
    VRDB_Database* db = nullptr;
    const std::uint32_t rc = VRDB_resolvedb(key, &db);
    if (rc != VRDB_OK)
        return rc;
    std::uint32_t n = 256;
    while (VRDB_findtable(db, n))
        ++n;
    *name = n;
    return VRDB_OK;
}

std::uint32_t VRDB_listtables(std::uint32_t key, std::uint32_t* names, std::uint32_t* count) {
    if (!count)
        return VRDB_EARG;
    VRDB_Database* db = nullptr;
    const std::uint32_t rc = VRDB_resolvedb(key, &db);
    if (rc != VRDB_OK)
        return rc;
    // With names null the value in *count is not read. With room for 2 and 5 tables, two names are
    // written and *count becomes 5, which tells the caller how large the array has to be.
    const std::uint32_t room = names ? *count : 0;
    std::uint32_t n = 0;
    for (VRDB_Table* t = db->tables; t; t = t->next, ++n)
        if (n < room)
            names[n] = t->name;
    *count = n;
    return VRDB_OK;
}

std::uint32_t VRDB_listfields(std::uint32_t key, std::uint32_t table, VRDB_FieldInfo* fields,
                              std::uint32_t* count) {
    if (!count)
        return VRDB_EARG;
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    const std::uint32_t room = fields ? *count : 0;
    for (std::uint32_t i = 0; i < t->fieldcount && i < room; ++i) {
        const VRDB_FieldDesc& f = t->fields[i];
        fields[i] = VRDB_FieldInfo{f.type >= VRDB_FT_PACKED1 ? VRDB_FT_TEXT : f.type, VRDB_END,
                                   f.name, f.width};
    }
    *count = t->fieldcount;
    return VRDB_OK;
}

std::uint32_t VRDB_listindexes(std::uint32_t key, std::uint32_t table, std::uint32_t* keys,
                               std::uint32_t* count) {
    if (!count)
        return VRDB_EARG;
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    const std::uint32_t room = keys ? *count : 0;
    std::uint32_t n = 0;
    for (VRDB_Index* ix = t->indexes; ix; ix = ix->next, ++n)
        if (n < room)
            keys[n] = ix->key;
    *count = n;
    return VRDB_OK;
}

std::uint32_t VRDB_getcapacity(std::uint32_t key, std::uint32_t table, std::uint16_t* capacity) {
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc == VRDB_OK)
        *capacity = t->capacity;
    return rc;
}

std::uint32_t VRDB_setcapacity(std::uint32_t key, std::uint32_t table, std::uint16_t capacity) {
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    // Capacity only grows here: the present value is refused as well as a smaller one.
    if (capacity <= t->capacity)
        return VRDB_EARG;
    return VRDB_allocrecords(t, capacity);
}

std::uint32_t VRDB_releasetable(std::uint32_t key, std::uint32_t table) {
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    return t->records ? VRDB_releaserecords(t) : VRDB_OK;
}

// Without a condition the result is the table's own live count. Otherwise a query over this one
// table is compiled and its rows are walked. *rows is left alone when resolving or compiling
// fails, but is set to 0 when planning fails.
std::uint32_t VRDB_gettableinfo(std::uint32_t key, std::uint32_t table, const VRDB_Node* condition,
                                std::uint16_t* rows) {
    VRDB_Table* t = nullptr;
    std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    if (!condition) {
        *rows = static_cast<std::uint16_t>(t->live());
        return VRDB_OK;
    }
    const VRDB_From from[2] = {{table, 0, nullptr}, {VRDB_END, 0, nullptr}};
    VRDB_Query* q = nullptr;
    rc = VRDB_querycompile(key, from, condition, &q);
    if (rc != VRDB_OK)
        return rc;
    rc = VRDB_queryplan(q);
    std::uint32_t n = 0;
    if (rc == VRDB_OK) {
        for (std::uint32_t r = VRDB_rowfirst(q); r == VRDB_OK; r = VRDB_rownext(q))
            ++n;
    }
    // The query is freed whether or not the plan succeeded.
    VRDB_queryfree(q);
    *rows = static_cast<std::uint16_t>(n);
    return rc;
}

std::uint32_t VRDB_createindex(std::uint32_t key, std::uint32_t table, std::uint32_t indexkey,
                               VRDB_OrderItem* keys, const VRDB_Node* condition, bool unique) {
    // Key 0 is refused before the table is looked up, as in VRDB_dropindex, so no index made
    // through this call has it.
    if (indexkey == 0 || !keys)
        return VRDB_EARG;
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    if (VRDB_findindex(t, indexkey))
        return VRDB_EINDEXEXISTS;
    return VRDB_indexbuild(t, indexkey, keys, condition, unique);
}

std::uint32_t VRDB_dropindex(std::uint32_t key, std::uint32_t table, std::uint32_t indexkey) {
    if (indexkey == 0)
        return VRDB_EARG;
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    VRDB_Index* ix = VRDB_findindex(t, indexkey);
    return ix ? VRDB_indexfree(ix) : VRDB_ENOINDEX;
}

// The value lists are made when the table has none yet and are then kept: a refused trigger does
// not remove them, nor does VRDB_cleartriggers, so later calls reuse them.
std::uint32_t VRDB_addtrigger(std::uint32_t key, std::uint32_t table, VRDB_Trigger fn) {
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc != VRDB_OK)
        return rc;
    if (!t->oldvalues) {
        // Old and new lists in one block, each followed by its text buffers.
        const std::size_t list = (t->fieldcount + 1u) * sizeof(VRDB_Value);
        std::size_t buffers = 0;
        // Each buffer has one byte more than its field: 80 bits need 10 + 1 bytes.
        for (std::uint32_t i = 0; i < t->fieldcount; ++i)
            if (isbytesfield(t->fields[i].type))
                buffers += t->fields[i].width / 8 + 1;
        // Rounding up to 8 keeps the second half's value list aligned: 69 bytes of list and
        // buffers become 72.
        const std::size_t half = (list + buffers + 7) & ~std::size_t{7};
        auto* block = static_cast<std::uint8_t*>(VRDB_memalloc(t->database->memory, 2 * half));
        if (!block)
            return VRDB_ENOMEM;
        // Zeroing leaves the buffer pointer null in values that get no buffer below.
        std::memset(block, 0, 2 * half);
        for (int h = 0; h < 2; ++h) {
            auto* values = reinterpret_cast<VRDB_Value*>(block + h * half);
            std::uint8_t* buf = block + h * half + list;
            for (std::uint32_t i = 0; i < t->fieldcount; ++i) {
                values[i].field = t->fields[i].name;
                values[i].position = i;
                if (isbytesfield(t->fields[i].type)) {
                    values[i].buffer = buf;
                    buf += t->fields[i].width / 8 + 1;
                }
            }
            // oldvalues becomes the start of the block and newvalues a pointer into it, so the two
            // can only be freed together, through oldvalues.
            values[t->fieldcount].field = VRDB_END;
            values[t->fieldcount].table = VRDB_END;
            (h ? t->newvalues : t->oldvalues) = values;
        }
    }
    // The whole array is searched before a slot is filled, so one function cannot take two slots.
    for (VRDB_Trigger f : t->triggers)
        if (f == fn)
            return VRDB_ETRIGGEREXISTS;
    for (VRDB_Trigger& f : t->triggers) {
        if (!f) {
            f = fn;
            return VRDB_OK;
        }
    }
    return VRDB_ENOMEM;
}

std::uint32_t VRDB_cleartriggers(std::uint32_t key, std::uint32_t table) {
    VRDB_Table* t = nullptr;
    const std::uint32_t rc = resolve(key, table, &t);
    if (rc == VRDB_OK)
        for (VRDB_Trigger& f : t->triggers)
            f = nullptr;
    return rc;
}
