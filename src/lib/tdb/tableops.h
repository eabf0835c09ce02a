// Table-level operations of the engine's interface: listings, capacity, row
// counts, index creation and removal, triggers.
#pragma once

#include "lib/tdb/table.h"

#include <cstdint>

struct VRDB_Node;
struct VRDB_OrderItem;

// Field information entry: packed-text types are reported as text.
struct VRDB_FieldInfo {
    std::uint32_t type;
    std::uint32_t unused; // 0xFFFFFFFF
    std::uint32_t name;
    // In bits, as declared: a 10-byte text has 80.
    std::uint32_t width;
};
// Arrays of this struct cross the engine's interface, so its four 32-bit words must stay free of
// padding.
static_assert(sizeof(VRDB_FieldInfo) == 16);

std::uint32_t VRDB_droptable(std::uint32_t key, std::uint32_t table);
std::uint32_t VRDB_findhandle(std::uint32_t key, std::uint32_t* name);
// count is required and holds the array's room on entry and the full total on return; names may be
// null to ask for the total alone.
std::uint32_t VRDB_listtables(std::uint32_t key, std::uint32_t* names, std::uint32_t* count);
std::uint32_t VRDB_listfields(std::uint32_t key, std::uint32_t table, VRDB_FieldInfo* fields,
                              std::uint32_t* count);
std::uint32_t VRDB_listindexes(std::uint32_t key, std::uint32_t table, std::uint32_t* keys,
                               std::uint32_t* count);
std::uint32_t VRDB_getcapacity(std::uint32_t key, std::uint32_t table, std::uint16_t* capacity);
std::uint32_t VRDB_setcapacity(std::uint32_t key, std::uint32_t table, std::uint16_t capacity);
// Succeeds without doing anything when the table has no record storage.
std::uint32_t VRDB_releasetable(std::uint32_t key, std::uint32_t table);
// rows receives the number of rows that meet condition, or the live count when condition is null.
std::uint32_t VRDB_gettableinfo(std::uint32_t key, std::uint32_t table, const VRDB_Node* condition,
                                std::uint16_t* rows);
std::uint32_t VRDB_createindex(std::uint32_t key, std::uint32_t table, std::uint32_t indexkey,
                               VRDB_OrderItem* keys, const VRDB_Node* condition, bool unique);
std::uint32_t VRDB_dropindex(std::uint32_t key, std::uint32_t table, std::uint32_t indexkey);
// Returns VRDB_ETRIGGEREXISTS for a function already registered and VRDB_ENOMEM when no slot is
// free.
std::uint32_t VRDB_addtrigger(std::uint32_t key, std::uint32_t table, VRDB_Trigger fn);
std::uint32_t VRDB_cleartriggers(std::uint32_t key, std::uint32_t table);
