// One object per table of the master database: what the table looked like
// when it was loaded, and a changed flag that the table's trigger sets.
#pragma once

#include "lib/platform/memory/mem.h"
#include "lib/tdb/tableops.h"

#include <cstdint>

class dbTable : public MemObject {
public:
    // Makes the object of a table and appends it to the list; null when the
    // table does not exist or memory runs out.
    static dbTable* Make(std::uint32_t key, std::uint32_t name);
    // First object (oldest first) of the name; null when none.
    static dbTable* Find(std::uint32_t name);
    static dbTable* First() { return s_first; }
    static std::uint32_t Count() { return s_count; }
    static void FreeAll();
    // After a saved set replaced tables: fresh triggers, changed flags clear.
    static void ReregisterAll();
    static void ClearAllChanged();

    dbTable* Next() const { return m_next; }
    // Releases the records and restores the capacity at load.
    void ResetCapacity();
    // Releases the records and makes n the capacity (and the records at load).
    void SetCapacity(std::uint16_t n);
    // Unique index 'I001' over up to three fields (0 ends the list), ascending.
    std::uint32_t CreateIndex(std::uint32_t f1, std::uint32_t f2 = 0, std::uint32_t f3 = 0);
    std::uint32_t DropIndex();

    std::uint32_t Name() const { return m_name; }
    std::uint32_t Key() const { return m_key; }
    bool HasIndexes() const { return m_hasindexes; }
    bool Changed() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    std::uint16_t RecordsAtLoad() const { return m_records; }
    std::uint16_t CapacityAtLoad() const { return m_capacity; }
    const VRDB_FieldInfo* Fields() const { return m_fields; } // ends with name 0xFFFFFFFF
    std::uint32_t FieldCount() const { return m_fieldcount; }

private:
    static void Mark(std::uint32_t dbkey, std::uint32_t table, std::uint32_t kind,
                     VRDB_Value* oldvalues, VRDB_Value* newvalues);

    dbTable* m_next = nullptr;
    dbTable* m_prev = nullptr;
    bool m_hasindexes = false;
    std::uint32_t m_name = 0;
    VRDB_FieldInfo* m_fields = nullptr; // "Dstabase" block
    std::uint32_t m_fieldcount = 0;
    std::uint16_t m_records = 0;
    std::uint16_t m_capacity = 0;
    std::uint32_t m_swapped = 0; // the name in the other byte order
    std::uint32_t m_key = 0;
    bool m_changed = false;

    static dbTable* s_first;
    static dbTable* s_last;
    static std::uint32_t s_count;
};
