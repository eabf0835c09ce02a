// Result sets: the accepted combined rows of a join, sorted by ordering items.
#pragma once

#include "lib/tdb/pool.h"
#include "lib/tdb/tree.h"

#include <cstdint>

struct VRDB_Query;
struct VRDB_OrderItem;
struct VRDB_Table;

struct VRDB_ResultSet {
    VRDB_Query* query = nullptr; // owned
    std::uint32_t rows = 0;
    VRDB_Pool rowstore;  // rows (tree entries)
    VRDB_Pool slotstore; // slot arrays
    std::uint8_t changed = 0;
    VRDB_Tree tree;
    VRDB_Key* keys = nullptr; // tree.keycount keys (same block)
};

// Keys from the ordering items (table 0 = the first table); no list orders by
// the first table's slot. Status 0, 2, 7, 9.
std::uint32_t VRDB_resultcreate(VRDB_ResultSet** out, VRDB_Query* query,
                                const VRDB_OrderItem* order);
// Appends the query's current combined row.
std::uint32_t VRDB_resultadd(VRDB_ResultSet* rs);
// Runs the whole scan, adding every accepted row.
std::uint32_t VRDB_resultfill(VRDB_ResultSet* rs);
// Recomputes all rows; *position moves to the row equal to it or the next one.
std::uint32_t VRDB_resultrebuild(VRDB_ResultSet* rs, VRDB_TreeEntry** position);
// Removes every row that holds slot of table (at any position of the query).
void VRDB_resultremoveslot(VRDB_ResultSet* rs, const VRDB_Table* table, std::uint16_t slot);
bool VRDB_rowholds(const VRDB_ResultSet* rs, const VRDB_TreeEntry* row, const VRDB_Table* table,
                   std::uint16_t slot);
// Frees the rows, the query context and the set.
void VRDB_resultfree(VRDB_ResultSet* rs);
