// Statement execution: what the engine does with the lists a parsed statement
// hands it (from-list, condition, value lists): copy, insert from a query,
// update, delete, select of the first row, aggregates and select into a table.
#pragma once

#include <cstdint>

struct VRDB_From;
struct VRDB_Node;
struct VRDB_PlanMemo;
struct VRDB_Value;

// Result of one aggregate pass over a field.
struct VRDB_Aggregate {
    std::uint32_t rows;     // rows seen
    std::uint32_t largest;  // as the field's type: signed, unsigned or float bits
    std::uint32_t smallest; // same
    std::uint32_t sum;      // integers modulo 2^32; floats in float arithmetic
};

// Destination kinds of the caller's variables.
enum : std::uint32_t {
    VRDB_D_TEXT = 0,
    VRDB_D_BYTES = 1,
    VRDB_D_SIGNED = 2,
    VRDB_D_UNSIGNED = 3,
    VRDB_D_FLOAT = 4,
};

// One caller variable, parallel to a value entry.
struct VRDB_Dest {
    void* address = nullptr; // null: the entry is passed over
    std::uint32_t kind = VRDB_D_UNSIGNED;
    std::uint32_t width = 32; // bits: 8, 16, 32 or 64
    std::uint32_t size = 0;   // text and bytes: bytes the variable holds
};

// Each entry returns the status; rows (optional) receives the rows matched,
// changed or copied.
std::uint32_t VRDB_copytable(std::uint32_t srckey, std::uint32_t srcname, std::uint32_t dstkey,
                             std::uint32_t dstname, std::uint32_t* rows);
// Entries name fields of the destination and, by the same name, their source
// field in the query's tables (a name the destination lacks is read, not written).
std::uint32_t VRDB_insertselect(std::uint32_t key, const VRDB_From* from,
                                const VRDB_Node* condition, VRDB_Value* values,
                                std::uint32_t dstkey, std::uint32_t dstname, std::uint32_t* rows);
// memo (optional): the statement's kept plan, taken or kept anew (query.h).
std::uint32_t VRDB_update(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                          VRDB_Value* values, std::uint32_t* rows, VRDB_PlanMemo* memo = nullptr);
// Returns 0 also when nothing matched; *status then holds 23.
std::uint32_t VRDB_delete(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                          std::uint32_t* rows, std::uint32_t* status = nullptr);
// Text and bytes entries need buffers of width/8 + 1 bytes.
std::uint32_t VRDB_selectinto(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                              VRDB_Value* values, VRDB_PlanMemo* memo = nullptr);
// With rowsonly the field is not looked at: only the rows are counted.
std::uint32_t VRDB_aggregate(std::uint32_t key, const VRDB_From* from, const VRDB_Node* condition,
                             std::uint32_t field, std::uint32_t table, VRDB_Aggregate* out,
                             std::uint32_t* rows, bool rowsonly = false,
                             VRDB_PlanMemo* memo = nullptr);
// pairs: {field name, table name} ..., ended by {VRDB_END, VRDB_END}.
std::uint32_t VRDB_selecttable(std::uint32_t key, std::uint32_t newname, std::uint32_t cursor,
                               const std::uint32_t* pairs, std::uint32_t* rows);
// Copies fetched values into the variables; text and bytes read into a buffer
// other than the variable are copied, cut to the variable's size.
void VRDB_storevalues(const VRDB_Value* values, const VRDB_Dest* dests);
// The same for one entry.
void VRDB_storevalue(const VRDB_Value& value, const VRDB_Dest& dest);
