// Indexes: ordered trees of a table's live records keyed by up to a few fields,
// optionally limited to the records that satisfy a stored condition.
#pragma once

#include "lib/tdb/expr.h"
#include "lib/tdb/pool.h"
#include "lib/tdb/tree.h"

#include <cstdint>

struct VRDB_Table;
struct VRDB_Node;

enum : std::uint8_t {
    VRDB_IX_TEXT = 0x01,   // some key field is text or bytes
    VRDB_IX_POOLED = 0x04, // the object came from the small-index pool
};

// Ordering and key list item; a list ends with field == VRDB_END.
struct VRDB_OrderItem {
    std::uint32_t table;      // table name (result sets; 0 = the first table)
    std::uint32_t field;      // field name or position
    std::uint32_t descending; // non-zero: descending
    std::uint32_t position;   // field position, filled when resolved
};

struct VRDB_Index {
    VRDB_Table* table = nullptr;
    VRDB_Index* next = nullptr;     // indexes of the table in creation order
    VRDB_Node* condition = nullptr; // bound; only records that satisfy it are entries
    mutable VRDB_Filter filter;     // condition, compiled
    std::uint32_t key = 0;          // identifier; 0 once dropped while in use
    std::uint32_t serial = 0;       // unique over the process's indexes: kept plans know it
    VRDB_Pool store;                // entries
    std::uint8_t flags = 0;
    std::uint8_t users = 0;     // cursors reading through the index
    std::uint8_t changed = 0;   // set by every insertion or removal
    std::uint8_t temporary = 0; // freed when its last user goes
    std::uint8_t duplicates = 1;
    std::uint32_t firstblock = 0; // entries in the store's first block
    VRDB_Tree tree;
    VRDB_Key* keys = nullptr;        // tree.keycount keys (same block)
    VRDB_TreeEntry* probe = nullptr; // scratch entry for searches by record

    std::uint32_t count() const { return tree.count; }
};

// A new index without store; null when memory runs out.
VRDB_Index* VRDB_indexcreate(VRDB_Table* table, std::uint32_t key, std::uint32_t keycount,
                             bool duplicates);
// Sets key i to a field position (or 127 for the slot number).
void VRDB_indexsetkey(VRDB_Index* index, std::uint32_t i, std::uint8_t field, bool ascending);
// Makes the entry store with room for first entries.
std::uint32_t VRDB_indexprepare(VRDB_Index* index, std::uint32_t first);
// Inserts every live slot below the slots in use, in slot order.
std::uint32_t VRDB_indexfill(VRDB_Index* index);
std::uint32_t VRDB_indexbuild(VRDB_Table* table, std::uint32_t key, VRDB_OrderItem* keys,
                              const VRDB_Node* condition, bool unique);
// Temporary index over table ordered by the list (none: slot number); condition
// is bound against the table alone and copied. No entries are inserted.
std::uint32_t VRDB_tempindex(VRDB_Index** out, VRDB_Table* table, const VRDB_OrderItem* order,
                             const VRDB_Node* condition);
std::uint32_t VRDB_indexinsert(VRDB_Index* index, std::uint16_t slot);
// Inserts the slots in this order, as VRDB_indexinsert one by one would; an
// empty index that takes duplicates is built at once as a balanced tree.
// tested: the slots are known to satisfy the index's condition.
std::uint32_t VRDB_indexinsertall(VRDB_Index* index, const std::uint16_t* slots, std::uint32_t n,
                                  bool tested = false);
std::uint32_t VRDB_indexremove(VRDB_Index* index, std::uint16_t slot);
VRDB_TreeEntry* VRDB_indexfind(VRDB_Index* index, std::uint16_t slot);
void VRDB_indexupdate(VRDB_Index* index, VRDB_TreeEntry* found, std::uint16_t slot);
void VRDB_indexclear(VRDB_Index* index);
std::uint32_t VRDB_indexfree(VRDB_Index* index);
void VRDB_indexdestroy(VRDB_Index* index); // frees without unlinking
VRDB_Index* VRDB_findindex(const VRDB_Table* table, std::uint32_t key);
