// Inside of the query language: tokens, the statement record and the work
// areas its parse structures come from.
#pragma once

#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/query.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/statement.h"
#include "lib/tdb/table.h"

#include <cstdint>

// Token kinds.
enum : int {
    VRDB_T_UNKNOWN = -1,
    VRDB_T_SELECT = 0,
    VRDB_T_INSERT = 1,
    VRDB_T_FETCH = 2,
    VRDB_T_WHERE = 3,
    VRDB_T_DELETE = 4,
    VRDB_T_FROM = 5,
    VRDB_T_INTO = 6,
    VRDB_T_INNER = 7,
    VRDB_T_JOIN = 8,
    VRDB_T_LEFT = 9,
    VRDB_T_OUTER = 10,
    VRDB_T_UPDATE = 11,
    VRDB_T_ON = 12,
    VRDB_T_SET = 13,
    VRDB_T_USE = 14,
    VRDB_T_ORDER = 15,
    VRDB_T_BY = 16,
    VRDB_T_ASC = 17,
    VRDB_T_DESC = 18,
    VRDB_T_DECLARE = 19,
    VRDB_T_CREATE = 20,
    VRDB_T_INDEX = 21,
    VRDB_T_CURSOR = 22,
    VRDB_T_FASTCURSOR = 23,
    VRDB_T_FOR = 24,
    VRDB_T_UNIQUE = 25,
    VRDB_T_COUNT = 26,
    VRDB_T_MIN = 27,
    VRDB_T_MAX = 28,
    VRDB_T_SUM = 29,
    VRDB_T_IDENT = 30,
    VRDB_T_INTEGER = 31,
    VRDB_T_REAL = 32,
    VRDB_T_LITERAL = 33,
    VRDB_T_NAME = 34,
    VRDB_T_D1 = 35,
    VRDB_T_D2 = 36,
    VRDB_T_D4 = 37,
    VRDB_T_U1 = 38,
    VRDB_T_U2 = 39,
    VRDB_T_U4 = 40,
    VRDB_T_F4 = 41,
    VRDB_T_F8 = 42,
    VRDB_T_S = 43,
    VRDB_T_B = 44,
    VRDB_T_I = 45,
    VRDB_T_C = 46,
    VRDB_T_R4 = 47,
    VRDB_T_R8 = 48,
    VRDB_T_SORT = 49, // %S
    VRDB_T_EXPR = 50, // %E
    VRDB_T_LE = 51,
    VRDB_T_GE = 52,
    VRDB_T_EQ = 53,
    VRDB_T_NE = 54,
    VRDB_T_AND = 55,
    VRDB_T_OR = 56,
    VRDB_T_LT = 57,
    VRDB_T_GT = 58,
    VRDB_T_LPAREN = 59,
    VRDB_T_RPAREN = 60,
    VRDB_T_DOT = 61,
    VRDB_T_NOT = 62,
    VRDB_T_MINUS = 63,
    VRDB_T_STAR = 64,
    VRDB_T_PERCENT = 66,
    VRDB_T_PLUS = 67,
    VRDB_T_CARET = 68,
    VRDB_T_AMP = 69,
    VRDB_T_BAR = 70,
    VRDB_T_TILDE = 71,
    VRDB_T_END = 72,
};

// Statement kinds.
enum : std::uint32_t {
    VRDB_S_PLAIN = 0,
    VRDB_S_CURSOR = 1,
    VRDB_S_FASTCURSOR = 2,
    VRDB_S_INDEX = 3,
    VRDB_S_SELECTTABLE = 4,
    VRDB_S_CURSORTABLE = 5,
    VRDB_S_COPYRECORDS = 6,
    VRDB_S_COPYFIELDS = 7,
    VRDB_S_AGGREGATE = 8,
    VRDB_S_FETCH = 9,
    VRDB_S_RELEASED = 10,
};

constexpr std::uint32_t VRDB_LITERALPOOL = 100;
constexpr std::uint32_t VRDB_MAXIDENT = 48;
constexpr std::uint32_t VRDB_MAXSORTKEYS = 7;
constexpr std::uint32_t VRDB_SCRATCH = 2048;
constexpr std::uint32_t VRDB_UNKNOWNNAME = 0xFFFFFFFFu;

struct VRDB_Token {
    int kind = VRDB_T_END;
    std::uint32_t value = 0;     // integer, float bits, identifier length
    const char* start = nullptr; // quoted name: its four characters
    const char* text = nullptr;  // bracketed literal: its copy in the pool
};

struct VRDB_Statement {
    const VRDB_Arg* args = nullptr; // only during the VRDB_query call
    std::uint32_t nargs = 0;
    std::uint32_t argpos = 0;
    std::uint32_t kind = VRDB_S_PLAIN;
    std::uint32_t dbkey = 0;   // "use" prefix; 0: the scope stack decides
    std::uint32_t destkey = 0; // database of a qualified destination
    std::uint32_t dest = VRDB_UNKNOWNNAME;
    VRDB_Cursor* cursor = nullptr;
    std::uint32_t indexname = 0;
    bool unique = false;
    bool star = false;         // "*" instead of a column list
    bool hasdests = false;     // took as many destination entries as value entries
    std::uint32_t nvalues = 0; // entries taken, terminator included
    VRDB_Value* values = nullptr;
    VRDB_Dest* dests = nullptr;
    std::uint32_t ndests = 0;
    std::uint32_t nfrom = 0; // entries taken, terminator included
    VRDB_From* from = nullptr;
    VRDB_Node* root = nullptr;
    std::uint32_t nnodes = 0;
    VRDB_Node* nodes = nullptr;
    VRDB_OrderItem order[VRDB_MAXSORTKEYS + 1];
    std::uint32_t norder = 0;
    std::uint32_t error = 0; // first argument or limit failure of the parse
    // Lexer state: the current token and, while scanning, the next one.
    VRDB_Token tok[2];
    const char* pos = nullptr;
    const VRDB_Token* replay = nullptr; // tokens of a text scanned before, or none
    std::uint32_t nreplay = 0;
    std::uint32_t nextreplay = 0;
    const char* base = nullptr; // the text the replayed tokens' offsets refer to
    void* replayslot = nullptr; // where the replayed tokens are kept, held until VRDB_lexend
    // Names the text whose tokens are replayed, unique over the process's
    // scans (0: none); a statement compiled from it is found by it.
    std::uint64_t textstamp = 0;
    bool namearg = false; // a name was read from an argument
    // Per value entry: the placeholder kind after "into", -1 for none.
    std::int8_t intokinds[32];
    // Where the parse put each argument's value, in the order they were read,
    // so that a text parsed once takes new arguments into a copy of its parse.
    struct Site {
        std::uint8_t area; // VRDB_W_VALUE, VRDB_W_DEST or VRDB_W_NODE
        std::int8_t token; // the placeholder
        std::uint32_t at;  // byte offset from the statement's first entry of the area
    };
    static constexpr std::uint32_t kMaxSites = 32;
    Site sites[kMaxSites];
    std::uint32_t nsites = 0;
    bool nocache = false; // the parse depended on more than the text
    char literals[VRDB_LITERALPOOL];
    std::uint32_t litfill = 0;
    // Staging for text and bytes shorter than their fields, and listed fields.
    std::uint8_t scratch[VRDB_SCRATCH];
    std::uint32_t scratchfill = 0;
};

struct VRDB_WorkAreas {
    VRDB_Statement* statements = nullptr;
    VRDB_Value* values = nullptr;
    VRDB_Dest* dests = nullptr;
    VRDB_From* froms = nullptr;
    VRDB_Node* nodes = nullptr;
    std::uint32_t cap[5] = {};
    std::uint32_t used[5] = {};
};
enum { VRDB_W_STATEMENT, VRDB_W_VALUE, VRDB_W_DEST, VRDB_W_FROM, VRDB_W_NODE };

VRDB_WorkAreas& VRDB_workareas();

// Lexer: fills both token slots / moves slot 2 into slot 1 and scans one more.
void VRDB_lexstart(VRDB_Statement* s, const char* text);
void VRDB_shift(VRDB_Statement* s);
// A text scanned before and replayed since: its first token's kind, and in
// *stamp the stamp its statements carry; VRDB_T_UNKNOWN for any other text.
int VRDB_knowntext(const char* text, std::uint64_t* stamp);
// The statement no longer reads its tokens.
void VRDB_lexend(VRDB_Statement* s);
// Scans one token at *pos (for tests of the lexer); literals go to s's pool.
VRDB_Token VRDB_scan(VRDB_Statement* s, const char** pos);

// Parses and runs the statement (the dispatcher).
void VRDB_execute(VRDB_Statement* s, VRDB_QueryResult* result);
