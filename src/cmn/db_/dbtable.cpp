/*
 * Remembers each registered table's fields, record count and capacity, and learns of later changes
 * through a trigger. Make appends to one static list, which Find, the trigger and the bulk calls
 * walk from its head. The trigger gets a key and a name instead of an object, so a change reaches
 * its flag by that walk.
 */
#include "cmn/db_/dbtable.h"

#include "cmn/db_/dbname.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/index.h"
#include "lib/tdb/table.h"

#include <initializer_list>
#include <new>

dbTable* dbTable::s_first = nullptr;
dbTable* dbTable::s_last = nullptr;
std::uint32_t dbTable::s_count = 0;

dbTable* dbTable::Make(std::uint32_t key, std::uint32_t name) {
    std::uint32_t count = 0;
    if (VRDB_listfields(key, name, nullptr, &count) != VRDB_OK)
        return nullptr;
    // The first listing gave only the count; the extra entry holds the end marker.
    auto* fields = static_cast<VRDB_FieldInfo*>(
        MEM_alloc("Dstabase", (count + 1) * sizeof(VRDB_FieldInfo), 0));
    if (!fields)
        return nullptr;
    VRDB_listfields(key, name, fields, &count);
    fields[count] = VRDB_FieldInfo{0, 0, VRDB_END, 0};

    dbTable* t = new dbTable;
    if (!t) {
        MEM_freebuffer(fields);
        return nullptr;
    }
    t->m_name = name;
    t->m_swapped = __builtin_bswap32(name);
    t->m_key = key;
    t->m_fields = fields;
    t->m_fieldcount = count;
    // The failure exits lie above this point, so a failed Make leaves neither a trigger nor a list
    // entry.
    VRDB_addtrigger(key, name, Mark);
    std::uint32_t indexes = 0;
    VRDB_listindexes(key, name, nullptr, &indexes);
    t->m_hasindexes = indexes > 0;
    VRDB_gettableinfo(key, name, nullptr, &t->m_records);
    VRDB_getcapacity(key, name, &t->m_capacity);

    // In an empty list there is no tail to hang on, so the object becomes the head.
    t->m_prev = s_last;
    (s_last ? s_last->m_next : s_first) = t;
    s_last = t;
    ++s_count;
    return t;
}

dbTable* dbTable::Find(std::uint32_t name) {
    for (dbTable* t = s_first; t; t = t->m_next)
        if (t->m_name == name)
            return t;
    return nullptr;
}

void dbTable::Mark(std::uint32_t dbkey, std::uint32_t table, std::uint32_t, VRDB_Value*,
                   VRDB_Value*) {
    for (dbTable* t = s_first; t; t = t->m_next)
        if (t->m_name == table && t->m_key == dbkey) {
            t->m_changed = true;
            return;
        }
}

void dbTable::FreeAll() {
    while (dbTable* t = s_first) {
        // The link is read before the delete, as it goes with the object.
        s_first = t->m_next;
        VRDB_cleartriggers(t->m_key, t->m_name);
        MEM_freebuffer(t->m_fields);
        delete t;
    }
    s_last = nullptr;
    s_count = 0;
}

void dbTable::ReregisterAll() {
    for (dbTable* t = s_first; t; t = t->m_next) {
        // Clearing first keeps a table that still has its trigger from getting a second one.
        VRDB_cleartriggers(t->m_key, t->m_name);
        VRDB_addtrigger(t->m_key, t->m_name, Mark);
        t->m_changed = false;
    }
}

void dbTable::ClearAllChanged() {
    for (dbTable* t = s_first; t; t = t->m_next)
        t->m_changed = false;
}

void dbTable::ResetCapacity() {
    VRDB_releasetable(m_key, m_name);
    VRDB_setcapacity(m_key, m_name, m_capacity);
}

void dbTable::SetCapacity(std::uint16_t n) {
    // m_capacity stays as it is, so ResetCapacity still goes back to the value from Make.
    m_records = n;
    VRDB_releasetable(m_key, m_name);
    VRDB_setcapacity(m_key, m_name, n);
}

std::uint32_t dbTable::CreateIndex(std::uint32_t f1, std::uint32_t f2, std::uint32_t f3) {
    // Three fields and the end entry fit; a zero argument takes no slot, so f1 alone gives one key
    // and then the end.
    VRDB_OrderItem keys[4] = {};
    std::uint32_t n = 0;
    for (std::uint32_t f : {f1, f2, f3})
        if (f)
            keys[n++] = VRDB_OrderItem{0, f, 0, 0};
    keys[n] = VRDB_OrderItem{0, VRDB_END, 0, 0};
    return VRDB_createindex(m_key, m_name, DB_name("I001"), keys, nullptr, true);
}

std::uint32_t dbTable::DropIndex() {
    return VRDB_dropindex(m_key, m_name, DB_name("I001"));
}
