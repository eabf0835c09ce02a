// Condition trees: nodes of two operands and an operator, bound to a
// statement's tables and evaluated against their current records.
#pragma once

#include <cstdint>

struct VRDB_Table;

// Operand kinds.
enum : std::uint32_t {
    VRDB_K_TEXT = 0,
    VRDB_K_BYTES = 1,
    VRDB_K_SIGNED = 2,
    VRDB_K_UNSIGNED = 3, // also every truth value
    VRDB_K_FLOAT = 4,
    VRDB_K_FIELD = 6,
    VRDB_K_RANGE = 7, // 7..9: value is the upper bound, aux the lower bound
    VRDB_K_RANGE2 = 8,
    VRDB_K_RANGE3 = 9,
    VRDB_K_SUBINT = 10, // 10, 11: child node taken as an unsigned integer
    VRDB_K_SUB = 11,
    VRDB_K_SUBFLOAT = 12,
    VRDB_K_NONE = 16,
};

// Operator codes: the low 16 bits are the row of the operator table.
enum : std::uint32_t {
    VRDB_OP_VALUE = 0,
    VRDB_OP_LT = 0x10001,
    VRDB_OP_LE = 0x10002,
    VRDB_OP_EQ = 0x10003,
    VRDB_OP_GT = 0x10004,
    VRDB_OP_GE = 0x10005,
    VRDB_OP_NE = 0x10006,
    VRDB_OP_BETWEEN = 0x10007,
    VRDB_OP_NOTBETWEEN = 0x10008,
    VRDB_OP_AND = 0x20009,
    VRDB_OP_OR = 0x2000a,
    VRDB_OP_XOR = 0x2000b,
    VRDB_OP_NOT = 0x2000c,
    VRDB_OP_ADD = 13,
    VRDB_OP_SUB = 14,
    VRDB_OP_DIV = 15,
    VRDB_OP_MUL = 16,
    VRDB_OP_PERCENT = 17,
    VRDB_OP_MIN = 18,
    VRDB_OP_MAX = 19,
    VRDB_OP_BITAND = 20,
    VRDB_OP_BITOR = 21,
    VRDB_OP_BITXOR = 22,
    VRDB_OP_BITNOT = 23,
    VRDB_OP_FDIV = 24,
    VRDB_OP_ROUND = 25,
    VRDB_OP_SQRT = 26,
    VRDB_OP_ASPERCENT = 27,
    VRDB_OP_ROWS = 28,
    VRDB_OP_COMPARISON = 0x10000,
    VRDB_OP_LOGICAL = 0x20000,
};

struct VRDB_Node;

struct VRDB_Operand {
    std::uint32_t kind = VRDB_K_NONE;
    std::uint32_t length = 0;  // text and byte constants: bytes
    std::uint32_t value = 0;   // number or float bits; field name (position once bound);
                               // range upper bound
    std::uint32_t aux = 0;     // field: table name, 0 or VRDB_END for the first table (index
                               // among the tables once bound); range lower bound
    const void* ptr = nullptr; // text or byte constant; child node of a sub-expression
};

struct VRDB_Node {
    VRDB_Operand left;
    VRDB_Operand right;
    std::uint32_t op = VRDB_OP_VALUE;
};

// Result of evaluating a node.
struct VRDB_Eval {
    std::uint32_t type = VRDB_K_UNSIGNED;
    std::uint32_t length = 0xFFFFFFFFu; // text and bytes: comparison limit
    std::uint32_t value = 0;
    std::uint32_t aux = 0;
    const void* ptr = nullptr;
};

constexpr std::uint32_t VRDB_BIND_STATEMENT = 0;
constexpr std::uint32_t VRDB_BIND_INDEX = 1;

// Binds src against tables[0..count) into engine nodes; *out is null when the
// tree holds always. Status 0, 2, 3 (index mode and a sub-expression), 7, 9.
std::uint32_t VRDB_bind(const VRDB_Node* src, VRDB_Node** out, VRDB_Table* const* tables,
                        std::uint32_t count, std::uint32_t mode);
// slots[i] is the current record of tables[i], VRDB_NOSLOT for none.
void VRDB_evaluate(const VRDB_Node* node, VRDB_Eval* out, VRDB_Table* const* tables,
                   const std::uint16_t* slots);
bool VRDB_holds(const VRDB_Node* node, VRDB_Table* const* tables, const std::uint16_t* slots);
// Reads one operand (field, constant or sub-expression) as the evaluation does.
void VRDB_readoperand(const VRDB_Operand* op, VRDB_Eval* out, VRDB_Table* const* tables,
                      const std::uint16_t* slots);
std::uint32_t VRDB_exprcopy(const VRDB_Node* src, VRDB_Node** out);
void VRDB_exprfree(VRDB_Node* node);
bool VRDB_usesfield(const VRDB_Node* node, std::uint32_t table, std::uint32_t field);
// Same single comparison: operands and operator equal, constants by content.
bool VRDB_samecomparison(const VRDB_Node* a, const VRDB_Node* b);
// The comparisons reached from the root through "and" nodes only.
std::uint32_t VRDB_andterms(const VRDB_Node* root, const VRDB_Node** out, std::uint32_t max);
// A fresh engine node, or null when the node pool is exhausted.
VRDB_Node* VRDB_nodealloc();
// Mirrors a comparison for swapped operands.
std::uint32_t VRDB_mirror(std::uint32_t op);

// A condition made of comparisons of number fields with number constants or
// number fields joined by "and", compiled to a flat list read straight from the records;
// other conditions are evaluated as trees. Owned beside the condition it
// was compiled from and compiled again when handed another one.
// A number field read straight from its record's 32-bit word.
struct VRDB_FilterField {
    std::uint32_t word; // byte offset of the field's 32-bit word
    std::uint8_t up;    // left shift that puts the field's top bit at bit 31
    std::uint8_t down;  // right shift that brings it back down: 32 - width
    std::uint8_t type;  // VRDB_FT_SIGNED, VRDB_FT_UNSIGNED or VRDB_FT_FLOAT
    std::uint8_t tpos;  // the table's position
};

struct VRDB_FilterTerm {
    VRDB_FilterField left;
    VRDB_FilterField right; // when byfield
    std::uint32_t constant; // otherwise the compared value
    std::uint8_t accept;    // outcomes that hold: 1 below, 2 equal, 4 above
    std::uint8_t compare;   // VRDB_FT_SIGNED, VRDB_FT_UNSIGNED (also float =, !=) or VRDB_FT_FLOAT
    bool byfield;
};

// Without member initialisers: a query keeps one per table and creates them
// unset, and only ready has to be cleared before the first use ({} does it).
struct VRDB_Filter {
    static constexpr std::uint32_t kMaxTerms = 8;
    const VRDB_Node* tree; // what it was compiled from
    bool ready;
    bool flat;          // terms hold the whole condition
    std::uint8_t count; // 0xFF: tested once, not compiled yet
    VRDB_FilterTerm terms[kMaxTerms];
};

// Whether cond holds exactly when part and *rest both hold (rest null:
// part alone): cond is part, or an "and" of part and another truth value.
bool VRDB_splitand(const VRDB_Node* cond, const VRDB_Node* part, const VRDB_Node** rest);

// VRDB_holds(node, ...), through f compiled from node.
bool VRDB_filterholds(VRDB_Filter& f, const VRDB_Node* node, VRDB_Table* const* tables,
                      const std::uint16_t* slots);

using VRDB_OperatorFn = void (*)(const VRDB_Eval& left, const VRDB_Eval& right, std::uint32_t limit,
                                 VRDB_Eval& out);
extern const VRDB_OperatorFn VRDB_operators[VRDB_OP_ROWS][5];
