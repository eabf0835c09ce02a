// Cursors: a position in a table, an index or a result set, moved by fetch,
// and kept valid while records change underneath them.
#pragma once

#include <cstdint>

struct VRDB_Database;
struct VRDB_Table;
struct VRDB_Index;
struct VRDB_ResultSet;
struct VRDB_TreeEntry;
struct VRDB_Value;
struct VRDB_From;
struct VRDB_Node;
struct VRDB_OrderItem;

enum : std::uint8_t {
    VRDB_CUR_TABLE = 0,     // a table in slot order
    VRDB_CUR_INDEX = 1,     // a permanent index
    VRDB_CUR_TEMPINDEX = 2, // a temporary index
    VRDB_CUR_RESULT = 3,    // a result set
};

// Fetch directions.
enum : std::uint32_t {
    VRDB_FETCH_RELATIVE = 0,
    VRDB_FETCH_ABSOLUTE = 1,
    VRDB_FETCH_FROMEND = 2,
};

// Where a column of a cursor's rows lives.
struct VRDB_Cell {
    const VRDB_Table* table;
    std::uint8_t tpos;  // the table's place in the query (0: kinds 0-2)
    std::uint8_t field; // position in table
};

struct VRDB_CursorNode {
    VRDB_Database* database = nullptr;
    VRDB_CursorNode* next = nullptr;             // all open cursors, newest first
    void (*changed)(VRDB_CursorNode*) = nullptr; // left empty in this system
    std::uint32_t number = 0;                    // 1..255
    VRDB_Table* table = nullptr;                 // kind 0
    VRDB_Index* index = nullptr;                 // kinds 1, 2
    VRDB_ResultSet* result = nullptr;            // kind 3
    std::uint16_t slot = 0;                      // kind 0 position (VRDB_NOSLOT: none)
    VRDB_TreeEntry* entry = nullptr;             // kinds 1-3 position, null: none
    // Kinds 1-3: the 0-based row of entry, valid while entry and the tree's
    // generation are those recorded, so that reading row after row steps on.
    // Kind 0 likewise with the slot and the table's generation.
    VRDB_TreeEntry* rowentry = nullptr;
    std::uint32_t rowindex = 0;
    std::uint32_t rowgeneration = 0;
    std::uint16_t rowslot = 0xFFFF;
    std::uint8_t kind = VRDB_CUR_TABLE;
    // The columns fetches read, by place in the destination list: the names
    // and where they were found. The cursor's tables and their fields stay
    // as they are while it is open, so a fetch that names the same columns
    // again reads them without looking them up.
    static constexpr int kColumns = 8;
    std::uint8_t columns = 0; // places known
    std::uint32_t columntable[kColumns];
    std::uint32_t columnfield[kColumns];
    std::uint8_t columntpos[kColumns]; // the table's place in the query (0: kinds 0-2)
    std::uint8_t columnfpos[kColumns]; // the field's position in it
    // A column list whose cells are known (the query language's kept fetch
    // lists): the list, the text it came from, and per column its cell and
    // the bytes a text or bytes variable must hold to be read into
    // directly (0: a number, or no text is read).
    const void* boundlist = nullptr;
    std::uint64_t boundstamp = 0;
    std::uint8_t boundcount = 0;
    std::uint16_t boundneed[kColumns];
    VRDB_Cell boundcells[kColumns];
};

// The table and field position that destination entry place of a fetch from
// c names; 7 or 9 when there is none.
std::uint32_t VRDB_cursorcolumn(VRDB_CursorNode* c, std::uint32_t place, const VRDB_Value& d,
                                const VRDB_Table** table, std::uint8_t* field);

std::uint32_t VRDB_declare(std::uint32_t dbkey, const VRDB_From* from, const VRDB_Node* condition,
                           VRDB_OrderItem* order, std::uint32_t number, std::uint32_t* rows,
                           VRDB_CursorNode** out = nullptr);
std::uint32_t VRDB_fetch(VRDB_CursorNode* cursor, std::uint32_t direction, std::int32_t count,
                         VRDB_Value* destination);
// The move of a fetch alone: the cursor stands on the row, nothing is read.
std::uint32_t VRDB_fetchmove(VRDB_CursorNode* cursor, std::uint32_t direction, std::int32_t count);

// The cell that destination entry place of a fetch names; 7 or 9 when there
// is none.
std::uint32_t VRDB_cursorcell(VRDB_CursorNode* c, std::uint32_t place, const VRDB_Value& d,
                              VRDB_Cell* cell);
// Reads a cell of the row the cursor stands on into d, as a fetch does (a
// null row gives 0 or an empty text).
void VRDB_readcell(const VRDB_CursorNode* c, const VRDB_Cell& cell, VRDB_Value* d);
std::uint32_t VRDB_cursorfree(VRDB_CursorNode* cursor);
VRDB_CursorNode* VRDB_findcursor(std::uint32_t number);
// Row count of a cursor.
std::uint32_t VRDB_cursorrows(const VRDB_CursorNode* cursor);

// Upkeep, called by the record operations.
bool VRDB_tableinuse(const VRDB_Table* table);
void VRDB_cursorsinserted(const VRDB_Table* table);
// Before the slot of a record being deleted is freed: moves cursors off it
// and removes the record from temporary indexes and result sets.
void VRDB_cursorsdeleting(const VRDB_Table* table, std::uint16_t slot);
// Result sets over table that order or filter by field are rebuilt.
void VRDB_cursorsupdated(const VRDB_Table* table, std::uint32_t field);
// After a table's record storage was released: temporary indexes and result
// sets over it drop what pointed into the old records.
void VRDB_cursorsreleased(const VRDB_Table* table);
void VRDB_cursorsentrygone(const VRDB_Index* index, VRDB_TreeEntry* entry);
void VRDB_cursorsindexcleared(const VRDB_Index* index);
void VRDB_cursorsindextemporary(const VRDB_Index* index);
// Closes every cursor of a database.
void VRDB_cursorscloseall(const VRDB_Database* db);

// Cursor handles of the interface: numbers 1..255.
std::uint32_t VRDB_opencursor(std::uint32_t dbkey, const VRDB_From* from,
                              const VRDB_Node* condition, VRDB_OrderItem* order,
                              std::uint32_t* number, std::uint32_t* rows);
std::uint32_t VRDB_fetchcursor(std::uint32_t number, std::uint32_t direction, std::int32_t count,
                               VRDB_Value* destination);
std::uint32_t VRDB_closecursor(std::uint32_t number);
