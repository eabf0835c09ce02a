// Query contexts: the tables of a statement with their conditions, the index
// and positioning comparison chosen for each, and the state of the join scan.
#pragma once

#include "lib/tdb/expr.h"
#include "lib/tdb/tree.h"

#include <cstdint>

struct VRDB_Table;
struct VRDB_Index;
struct VRDB_OrderItem;

constexpr std::uint32_t VRDB_MAXTABLES = 10;
constexpr std::uint32_t VRDB_UNUSABLE = 0xFFFFFFFFu;

enum : std::uint8_t {
    VRDB_JOIN_INNER = 0,
    VRDB_JOIN_LEFT = 1,
    VRDB_JOIN_FIRST = 2,
};

// From-list entry; a list ends with table == VRDB_END.
struct VRDB_From {
    std::uint32_t table;        // table name
    std::uint32_t join;         // 1 left outer join, other values inner join
    const VRDB_Node* condition; // the table's own condition (unbound) or none
};

struct VRDB_QueryTable {
    VRDB_Table* table = nullptr;
    VRDB_Node* condition = nullptr;      // bound: this table's fields, constants, earlier tables
    VRDB_Index* index = nullptr;         // chosen index or none (slot order)
    const VRDB_Node* position = nullptr; // positioning comparison inside condition, or none
    VRDB_Node joinpos;                   // a join comparison turned around for positioning
    VRDB_Probe probe;                    // the positioning value of the current range
    VRDB_TreeEntry* next = nullptr;      // next entry to visit
    std::uint32_t nextslot = 0;          // next slot to visit without an index
    std::uint8_t join = VRDB_JOIN_INNER;
    bool nullrow = false; // the current row is the null row of a left join
    bool started = false;
    VRDB_Range range = VRDB_RANGE_TEST; // what of the position the walk must test
    bool poscovers = false;             // the condition says no more than the position
    // Last: left unset by creation, cleared as the query is compiled.
    VRDB_Filter filter;    // condition, compiled
    VRDB_Filter posfilter; // position, compiled
};

struct VRDB_Query {
    std::uint32_t count = 0;
    VRDB_Node* residual = nullptr; // tested on every complete row
    VRDB_QueryTable t[VRDB_MAXTABLES];
    VRDB_Table* tables[VRDB_MAXTABLES] = {};
    std::uint16_t slots[VRDB_MAXTABLES] = {}; // current slot per table, VRDB_NOSLOT for a null row
    VRDB_Filter residualfilter;
};

// The plan of a one-table statement, kept by the statement: a run with new
// arguments over a table whose records and indexes are as they were takes it
// instead of choosing again.
struct VRDB_PlanMemo {
    static constexpr std::uint32_t kIndexes = 8;
    const VRDB_Table* table = nullptr; // null: nothing kept
    std::uint32_t generation = 0;      // the table's
    std::uint32_t indexes = 0;         // the table's indexes, in list order:
    std::uint32_t serial[kIndexes];    // which,
    std::uint32_t key[kIndexes];       // under which key (0: dropped),
    std::uint32_t entries[kIndexes];   // with their trees' generations
    const VRDB_Index* index = nullptr; // the choice
    std::int32_t term = -1;            // the positioning comparison's place among the and-terms
};
// Keeps the plan of a planned one-table query / takes a kept plan for a
// query compiled from the same statement; false when the tables changed.
void VRDB_plankeep(const VRDB_Query* query, VRDB_PlanMemo* memo);
bool VRDB_planrecall(VRDB_Query* query, const VRDB_PlanMemo& memo);

VRDB_Query* VRDB_querycreate();
// Frees the compiled conditions, a temporary index nobody uses, and the context.
void VRDB_queryfree(VRDB_Query* query);
std::uint32_t VRDB_querycompile(std::uint32_t dbkey, const VRDB_From* from,
                                const VRDB_Node* condition, VRDB_Query** out);
// "and" of two bound trees (either may be null); 2 when no node is left.
std::uint32_t VRDB_andjoin(VRDB_Node* a, VRDB_Node* b, VRDB_Node** out);

std::uint32_t VRDB_plancost(const VRDB_Node* condition, const VRDB_OrderItem* order,
                            const VRDB_Index* index, std::uint32_t tpos,
                            const VRDB_Node** position);
std::uint32_t VRDB_planone(VRDB_Query* query, VRDB_OrderItem* order, bool allowtemp);
std::uint32_t VRDB_planjoin(VRDB_Query* query);
// One table: planone without ordering or temporary indexes; several: planjoin.
std::uint32_t VRDB_queryplan(VRDB_Query* query);

// 0: a combined row is ready in query->slots; 23: no more rows.
std::uint32_t VRDB_scanfirst(VRDB_Query* query, std::uint32_t t);
std::uint32_t VRDB_scannext(VRDB_Query* query, std::uint32_t t);
// First / next combined row that the residual condition accepts.
std::uint32_t VRDB_rowfirst(VRDB_Query* query);
std::uint32_t VRDB_rownext(VRDB_Query* query);
bool VRDB_queryuses(const VRDB_Query* query, const VRDB_Table* table);
