// The parser and the per-statement execution of the query language.
#include "lib/tdb/language.h"

#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/resultset.h"
#include "lib/tdb/tableops.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {
// One set of work areas serves all statements. A statement takes entries from the top of these
// arrays while it is parsed, and popreleased gives them back in stack order.
VRDB_WorkAreas g_areas;

// Keeps the first error only, so that failures which follow from it do not hide the cause. Parsing
// goes on after an error with neutral values; argsok is the gate that stops the statement before
// it runs.
void fail(VRDB_Statement* s, std::uint32_t status) {
    if (!s->error)
        s->error = status;
}

int tok(const VRDB_Statement* s) {
    return s->tok[0].kind;
}

// ---- arguments ---------------------------------------------------------

const VRDB_Arg* nextarg(VRDB_Statement* s) {
    // Running out of arguments is an error of the statement, not of the reader: the callers return
    // 0 or null and the parse continues to its end.
    if (s->argpos >= s->nargs) {
        fail(s, VRDB_EARG);
        return nullptr;
    }
    return &s->args[s->argpos++];
}

std::uint32_t argint(VRDB_Statement* s) {
    const VRDB_Arg* a = nextarg(s);
    if (!a)
        return 0;
    if (a->kind != VRDB_ArgKind::Int) {
        fail(s, VRDB_EARG);
        return 0;
    }
    // Keeps the low 32 bits, so -1 travels as 0xFFFFFFFF. Narrower placeholders cut or sign-extend
    // this further in valueoperandof.
    return static_cast<std::uint32_t>(a->i);
}

// A text value: null, or terminated within its known size.
const char* argtext(VRDB_Statement* s) {
    const VRDB_Arg* a = nextarg(s);
    if (!a)
        return nullptr;
    if (a->kind == VRDB_ArgKind::Null)
        return nullptr;
    // With a known size the terminator must lie inside it: four bytes "abcd" without a zero are
    // refused. A size of 0 means there is no range to search, and the text is taken as given.
    if (a->kind != VRDB_ArgKind::Text || (a->size && !std::memchr(a->p, 0, a->size))) {
        fail(s, VRDB_EARG);
        return nullptr;
    }
    return static_cast<const char*>(a->p);
}

// A bytes value: its size must be known.
const VRDB_Arg* argbytes(VRDB_Statement* s) {
    const VRDB_Arg* a = nextarg(s);
    if (!a)
        return nullptr;
    // Unlike argtext, a null argument is refused here, because a bytes value has no terminator and
    // nothing else would say where it ends.
    if (a->kind != VRDB_ArgKind::Bytes || !a->size) {
        fail(s, VRDB_EARG);
        return nullptr;
    }
    return a;
}

std::uint32_t argfloat(VRDB_Statement* s) {
    const VRDB_Arg* a = nextarg(s);
    if (!a)
        return 0;
    if (a->kind != VRDB_ArgKind::Float) {
        fail(s, VRDB_EARG);
        return 0;
    }
    // The number is narrowed to single precision and carried as its bit pattern in an integer: 1.0
    // becomes 0x3F800000.
    return std::bit_cast<std::uint32_t>(static_cast<float>(a->f));
}

// ---- work areas --------------------------------------------------------

VRDB_Value* addvalue(VRDB_Statement* s, bool withdest) {
    VRDB_WorkAreas& w = g_areas;
    // Both arrays are checked before an entry is taken from either. A value without its
    // destination would shift the pairing by index that destof relies on.
    if (w.used[VRDB_W_VALUE] >= w.cap[VRDB_W_VALUE] ||
        (withdest && w.used[VRDB_W_DEST] >= w.cap[VRDB_W_DEST])) {
        fail(s, VRDB_ENOMEM);
        return nullptr;
    }
    VRDB_Value* v = &w.values[w.used[VRDB_W_VALUE]++];
    *v = VRDB_Value{0, VRDB_UNKNOWNNAME, VRDB_UNKNOWNNAME, 0, nullptr};
    ++s->nvalues;
    if (withdest) {
        w.dests[w.used[VRDB_W_DEST]++] = VRDB_Dest{};
        ++s->ndests;
        s->hasdests = true;
    }
    return v;
}

VRDB_Dest* destof(VRDB_Statement* s, const VRDB_Value* v) {
    // Value i belongs to destination i. This holds only for lists whose entries were all added
    // with a destination, as columns with targets, assignments and aggregates are.
    return s->dests + (v - s->values);
}

// Ends the value list (and its destinations).
void endvalues(VRDB_Statement* s) {
    // The end entry takes a destination too when the list has them, so both counts stay equal: two
    // columns with targets end as three values and three destinations. Readers of the list stop at
    // field == VRDB_END and do not use the count.
    if (VRDB_Value* v = addvalue(s, s->hasdests)) {
        v->table = VRDB_END;
        v->field = VRDB_END;
    }
}

VRDB_Node* newnode(VRDB_Statement* s) {
    VRDB_WorkAreas& w = g_areas;
    // A full area returns null with the error recorded; comparison and condition both have to cope
    // with that.
    if (w.used[VRDB_W_NODE] >= w.cap[VRDB_W_NODE]) {
        fail(s, VRDB_ENOMEM);
        return nullptr;
    }
    VRDB_Node* n = &w.nodes[w.used[VRDB_W_NODE]++];
    *n = VRDB_Node{};
    ++s->nnodes;
    return n;
}

// Tells nodes of the shared area from ready-made ones that a caller passed in as an argument. Only
// the former may be changed by the parser.
bool ownnode(const VRDB_Node* n) {
    return n >= g_areas.nodes && n < g_areas.nodes + g_areas.cap[VRDB_W_NODE];
}

void addfrom(VRDB_Statement* s, std::uint32_t table, std::uint32_t join, const VRDB_Node* cond) {
    VRDB_WorkAreas& w = g_areas;
    if (w.used[VRDB_W_FROM] >= w.cap[VRDB_W_FROM]) {
        fail(s, VRDB_ENOMEM);
        return;
    }
    w.froms[w.used[VRDB_W_FROM]++] = VRDB_From{table, join, cond};
    ++s->nfrom;
}

std::uint32_t tablecount(const VRDB_Statement* s) {
    // The end entry is counted in nfrom, so "a inner join b" has nfrom 3 and two tables.
    return s->nfrom ? s->nfrom - 1 : 0;
}

// ---- names and conditions ----------------------------------------------

std::uint32_t name(VRDB_Statement* s) {
    // A token that is neither a name nor a name placeholder gives VRDB_UNKNOWNNAME and is skipped
    // all the same, so the parse moves on by one token in any case.
    std::uint32_t code = VRDB_UNKNOWNNAME;
    if (tok(s) == VRDB_T_NAME) {
        const auto* c = reinterpret_cast<const unsigned char*>(s->tok[0].start);
        // The four characters are packed with the first one highest: "ABCD" becomes 0x41424344.
        code = (std::uint32_t{c[0]} << 24) | (std::uint32_t{c[1]} << 16) |
               (std::uint32_t{c[2]} << 8) | c[3];
    } else if (tok(s) == VRDB_T_R4) {
        code = argint(s);
        // A name taken from an argument can differ from call to call, so this flag stops keep and
        // keepfetch from storing the parse under its text.
        s->namearg = true;
    }
    VRDB_shift(s);
    return code;
}

void fieldref(VRDB_Statement* s, std::uint32_t* table, std::uint32_t* field) {
    // The first name may be the table or the field; only a dot after it decides. In "T.F" the
    // first name is the table, and a lone "F" leaves the table unknown.
    const std::uint32_t first = name(s);
    if (tok(s) == VRDB_T_DOT) {
        VRDB_shift(s);
        *table = first;
        *field = name(s);
    } else {
        *table = VRDB_UNKNOWNNAME;
        *field = first;
    }
}

// ---- parse sites --------------------------------------------------------

std::uint8_t* areabase(const VRDB_Statement* s, std::uint8_t area) {
    // Arguments can end up in values, destinations or nodes only, so these are the areas a site
    // may name; nodes are the default case here and in areabytes, which must agree.
    switch (area) {
    case VRDB_W_VALUE:
        return reinterpret_cast<std::uint8_t*>(s->values);
    case VRDB_W_DEST:
        return reinterpret_cast<std::uint8_t*>(s->dests);
    default:
        return reinterpret_cast<std::uint8_t*>(s->nodes);
    }
}

std::uint32_t areabytes(const VRDB_Statement* s, std::uint8_t area) {
    switch (area) {
    case VRDB_W_VALUE:
        return s->nvalues * sizeof(VRDB_Value);
    case VRDB_W_DEST:
        return s->ndests * sizeof(VRDB_Dest);
    default:
        return s->nnodes * sizeof(VRDB_Node);
    }
}

// Notes that the argument read last went to p, of the statement's own entries.
void note(VRDB_Statement* s, std::uint8_t area, int token, const void* p) {
    // A parse that will not be kept (or a kept one being run) needs no sites.
    if (s->nocache)
        return;
    // The place is stored as a byte offset from the start of the statement's own entries, because
    // a later run gets its entries at other addresses in the work areas.
    const auto* b = areabase(s, area);
    const auto* q = static_cast<const std::uint8_t*>(p);
    // If the place is null or outside the statement's entries, such as the scratch node of
    // comparison, or if the site list is full, a replay could not put the argument back. The parse
    // is then given up for keeping, but still runs this time.
    if (!p || q < b || q >= b + areabytes(s, area) || s->nsites == VRDB_Statement::kMaxSites) {
        s->nocache = true;
        return;
    }
    s->sites[s->nsites++] = VRDB_Statement::Site{area, static_cast<std::int8_t>(token),
                                                 static_cast<std::uint32_t>(q - b)};
}

// A constant or placeholder value of a condition; false when the token is none.
bool valueoperandof(VRDB_Statement* s, const int k, VRDB_Operand* op) {
    std::uint32_t v;
    switch (k) {
    case VRDB_T_INTEGER:
        *op = VRDB_Operand{VRDB_K_SIGNED, 0, s->tok[0].value, 0, nullptr};
        return true;
    case VRDB_T_REAL:
        *op = VRDB_Operand{VRDB_K_FLOAT, 0, s->tok[0].value, 0, nullptr};
        return true;
    case VRDB_T_LITERAL:
        *op = VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, s->tok[0].text};
        return true;
    // The signed placeholders cut the argument to their width and extend the sign again: 200 read
    // as one byte becomes -56, stored as 0xFFFFFFC8. The four-byte kind below needs no such step.
    case VRDB_T_D1:
        v = argint(s);
        *op = VRDB_Operand{VRDB_K_SIGNED, 0,
                           static_cast<std::uint32_t>(static_cast<std::int8_t>(v)), 0, nullptr};
        return true;
    case VRDB_T_D2:
        v = argint(s);
        *op = VRDB_Operand{VRDB_K_SIGNED, 0,
                           static_cast<std::uint32_t>(static_cast<std::int16_t>(v)), 0, nullptr};
        return true;
    case VRDB_T_D4:
        *op = VRDB_Operand{VRDB_K_SIGNED, 0, argint(s), 0, nullptr};
        return true;
    // The unsigned placeholders mask instead: 300 read as one byte becomes 44.
    case VRDB_T_U1:
        *op = VRDB_Operand{VRDB_K_UNSIGNED, 0, argint(s) & 0xFFu, 0, nullptr};
        return true;
    case VRDB_T_U2:
        *op = VRDB_Operand{VRDB_K_UNSIGNED, 0, argint(s) & 0xFFFFu, 0, nullptr};
        return true;
    case VRDB_T_U4:
        *op = VRDB_Operand{VRDB_K_UNSIGNED, 0, argint(s), 0, nullptr};
        return true;
    // Both float widths end up as a single-precision bit pattern, since an operand has 32 bits for
    // its number.
    case VRDB_T_F4:
    case VRDB_T_F8:
        *op = VRDB_Operand{VRDB_K_FLOAT, 0, argfloat(s), 0, nullptr};
        return true;
    case VRDB_T_S:
        *op = VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, argtext(s)};
        return true;
    case VRDB_T_B: {
        // When the argument is refused, the operand still gets a defined form with size 0 and no
        // pointer; the recorded error keeps the statement from running.
        const VRDB_Arg* a = argbytes(s);
        *op = VRDB_Operand{VRDB_K_BYTES, a ? static_cast<std::uint32_t>(a->size) : 0, 0, 0,
                           a ? a->p : nullptr};
        return true;
    }
    // The operand is left unwritten here, so a caller must look at the result before using it.
    default:
        return false;
    }
}

// X of a comparison; *unknown when it names no known field.
void operand(VRDB_Statement* s, VRDB_Operand* op, bool* unknown) {
    // One pair of parentheses around a single operand is accepted, which lets a field be written
    // as "(F)". Deeper nesting belongs to condition, not to this function.
    const bool paren = tok(s) == VRDB_T_LPAREN;
    if (paren)
        VRDB_shift(s);
    if (tok(s) == VRDB_T_NAME || tok(s) == VRDB_T_R4) {
        std::uint32_t table, field;
        fieldref(s, &table, &field);
        *op = VRDB_Operand{VRDB_K_FIELD, 0, field, table, nullptr};
        *unknown = field == VRDB_UNKNOWNNAME;
    } else {
        const int k = tok(s);
        // Comparing the argument position before and after shows whether the token consumed an
        // argument. Constants leave it alone and need no site, as they are part of the text.
        const std::uint32_t before = s->argpos;
        if (!valueoperandof(s, k, op)) {
            *op = VRDB_Operand{VRDB_K_FIELD, 0, VRDB_UNKNOWNNAME, VRDB_UNKNOWNNAME, nullptr};
            *unknown = true;
        } else if (s->argpos != before) {
            note(s, VRDB_W_NODE, k, op);
        }
        VRDB_shift(s);
    }
    if (paren && tok(s) == VRDB_T_RPAREN)
        VRDB_shift(s);
}

bool isneutral(const VRDB_Node* n) {
    return n && ownnode(n) && n->op == VRDB_OP_VALUE && n->left.kind == VRDB_K_UNSIGNED &&
           n->right.kind == VRDB_K_UNSIGNED && n->right.value == 1;
}

VRDB_Node* comparison(VRDB_Statement* s) {
    VRDB_Node* n = newnode(s);
    VRDB_Node scratch;
    // Without room for a node the comparison is read into a scratch one, so that its tokens and
    // arguments are still consumed in step. The caller gets null, and the error is already
    // recorded.
    VRDB_Node* into = n ? n : &scratch;
    bool lunknown = false;
    bool runknown = false;
    operand(s, &into->left, &lunknown);
    switch (tok(s)) {
    case VRDB_T_LT:
        into->op = VRDB_OP_LT;
        break;
    case VRDB_T_LE:
        into->op = VRDB_OP_LE;
        break;
    case VRDB_T_EQ:
        into->op = VRDB_OP_EQ;
        break;
    case VRDB_T_GT:
        into->op = VRDB_OP_GT;
        break;
    case VRDB_T_GE:
        into->op = VRDB_OP_GE;
        break;
    case VRDB_T_NE:
        into->op = VRDB_OP_NE;
        break;
    default:
        // The error is recorded, yet the operator's place and the right side are skipped as usual.
        fail(s, VRDB_EARG); // a comparison without a comparison operator means nothing
        break;
    }
    VRDB_shift(s);
    operand(s, &into->right, &runknown);
    if (lunknown || runknown) {
        s->nocache = true; // an argument's value may have been dropped
        // Neutral: holds under "and"; "or" makes it false.
        into->op = VRDB_OP_VALUE;
        // The pair of unsigned values with 1 on the right is the pattern isneutral looks for. The
        // left value is the part condition may later clear to 0.
        into->left = VRDB_Operand{VRDB_K_UNSIGNED, 0, 1, 0, nullptr};
        into->right = VRDB_Operand{VRDB_K_UNSIGNED, 0, 1, 0, nullptr};
    }
    return n;
}

// C = A [("and" or "or") C]: right-associative, one precedence.
VRDB_Node* condition(VRDB_Statement* s, int depth = 0) {
    // Each parenthesis and each "and" or "or" goes one level deeper, so this limits flat chains as
    // well as nesting: 65 comparisons in a row are accepted, the 66th is reached at depth 65 and
    // refused.
    if (depth > 64) {
        fail(s, VRDB_ENOMEM);
        return nullptr;
    }
    VRDB_Node* a = nullptr;
    if (tok(s) == VRDB_T_LPAREN) {
        VRDB_shift(s);
        a = condition(s, depth + 1);
        VRDB_shift(s); // the closing parenthesis, unchecked
    } else if (tok(s) == VRDB_T_EXPR) {
        s->nocache = true; // a ready node of the caller's
        const VRDB_Arg* arg = nextarg(s);
        // The caller's node is linked into the tree as it is, not copied, so it has to stay valid
        // while the statement runs. A null argument stands for an absent condition and is no
        // error.
        if (arg && arg->kind == VRDB_ArgKind::Node)
            a = const_cast<VRDB_Node*>(static_cast<const VRDB_Node*>(arg->p));
        else if (arg && arg->kind != VRDB_ArgKind::Null)
            fail(s, VRDB_EARG);
        VRDB_shift(s);
    } else {
        a = comparison(s);
    }
    if (tok(s) != VRDB_T_AND && tok(s) != VRDB_T_OR)
        return a;
    const std::uint32_t op = tok(s) == VRDB_T_AND ? VRDB_OP_AND : VRDB_OP_OR;
    VRDB_shift(s);
    // Everything after the operator becomes the right side. So "a and b or c" is read as "a and (b
    // or c)"; a text that means the other grouping must write its parentheses.
    VRDB_Node* rest = condition(s, depth + 1);
    VRDB_Node* n = newnode(s);
    if (!n)
        return nullptr;
    if (op == VRDB_OP_OR) {
        if (isneutral(a))
            a->left.value = 0;
        if (isneutral(rest))
            rest->left.value = 0;
    }
    n->op = op;
    n->left = VRDB_Operand{VRDB_K_SUB, 0, 0, 0, a};
    n->right = VRDB_Operand{VRDB_K_SUB, 0, 0, 0, rest};
    return n;
}

// T {join} ["where" C], the from-list ended.
void fromlist(VRDB_Statement* s) {
    addfrom(s, name(s), VRDB_JOIN_FIRST, nullptr);
    // The words of a join are counted, not checked: only "inner" or "left" is looked at, and
    // "outer", "join" and "on" are stepped over by position.
    while (tok(s) == VRDB_T_INNER || tok(s) == VRDB_T_LEFT) {
        const std::uint32_t join = tok(s) == VRDB_T_INNER ? VRDB_JOIN_INNER : VRDB_JOIN_LEFT;
        VRDB_shift(s);
        if (join == VRDB_JOIN_LEFT)
            VRDB_shift(s); // outer
        VRDB_shift(s);     // join
        const std::uint32_t table = name(s);
        VRDB_shift(s); // on
        // The condition is parsed before the entry is added, so its nodes are in place when the
        // entry points at them. It ends at the first token that is neither "and" nor "or", which
        // is where the next join or "where" begins.
        addfrom(s, table, join, condition(s));
    }
    // The end entry is added even after an error, as the from-list has no other end: tablecount
    // subtracts it, and walks such as fromtables stop at it.
    addfrom(s, VRDB_END, 0, nullptr);
    if (tok(s) == VRDB_T_WHERE) {
        VRDB_shift(s);
        s->root = condition(s);
    }
}

// K: F [asc | desc | %S] {and F [...]}; keys of unknown fields are dropped.
void sortkeys(VRDB_Statement* s) {
    for (;;) {
        std::uint32_t table, field;
        fieldref(s, &table, &field);
        std::uint32_t desc = 0;
        if (tok(s) == VRDB_T_ASC) {
            VRDB_shift(s);
        } else if (tok(s) == VRDB_T_DESC) {
            desc = 1;
            VRDB_shift(s);
        } else if (tok(s) == VRDB_T_SORT) {
            // The direction comes from an argument and goes into the order list, which is not one
            // of the areas a site can point into. A kept parse would repeat the old direction, so
            // this one is not kept.
            s->nocache = true;
            desc = argint(s) != 0;
            VRDB_shift(s);
        }
        if (field != VRDB_UNKNOWNNAME) {
            // The limit holds norder to VRDB_MAXSORTKEYS at most, which is then the index where
            // orderlist puts its end entry.
            if (s->norder == VRDB_MAXSORTKEYS)
                fail(s, VRDB_ENOMEM);
            else
                s->order[s->norder++] = VRDB_OrderItem{table, field, desc, 0};
        }
        // "and" joins sort keys just as it joins conditions. A "where" condition has therefore
        // been read completely before the sort keys start.
        if (tok(s) != VRDB_T_AND)
            break;
        VRDB_shift(s);
    }
}

void orderby(VRDB_Statement* s) {
    if (tok(s) == VRDB_T_ORDER) {
        VRDB_shift(s);
        VRDB_shift(s); // by
        sortkeys(s);
    }
}

VRDB_OrderItem* orderlist(VRDB_Statement* s) {
    // Closes the list in place and returns null when it has no keys. That covers both a text
    // without "order by" and one whose keys were all dropped as unknown.
    s->order[s->norder] = VRDB_OrderItem{0, VRDB_END, 0, 0};
    return s->norder ? s->order : nullptr;
}

// The variable of placeholder k after "into" from argument a (null: none was
// given) into out; false when a does not fit k.
bool bindtarget(int k, const VRDB_Arg* a, VRDB_Dest* out) {
    // Fills in kind, width and size from the placeholder and takes the address only if the
    // argument fits. A null argument is accepted without an address: the column is still read
    // over, but nothing is stored for it.
    bool ok = true;
    if (k >= VRDB_T_D1 && k <= VRDB_T_U4) {
        // Indexed by the distance from VRDB_T_D1, so the token kinds D1, D2, D4, U1, U2 and U4
        // must stay consecutive in this order. VRDB_T_U2 is index 4: two bytes, giving an unsigned
        // width of 16 bits.
        static constexpr std::uint8_t kBytes[] = {1, 2, 4, 1, 2, 4};
        const std::uint8_t bytes = kBytes[k - VRDB_T_D1];
        out->kind = k <= VRDB_T_D4 ? VRDB_D_SIGNED : VRDB_D_UNSIGNED;
        out->width = bytes * 8u;
        ok = !a || a->kind == VRDB_ArgKind::Null ||
             (a->kind == VRDB_ArgKind::OutInt && a->bytes == bytes && a->writable);
    } else if (k == VRDB_T_F4 || k == VRDB_T_F8) {
        const std::uint8_t bytes = k == VRDB_T_F4 ? 4 : 8;
        out->kind = VRDB_D_FLOAT;
        out->width = bytes * 8u;
        ok = !a || a->kind == VRDB_ArgKind::Null ||
             (a->kind == VRDB_ArgKind::OutFloat && a->bytes == bytes && a->writable);
    } else if (k == VRDB_T_S || k == VRDB_T_B) {
        const VRDB_ArgKind want = k == VRDB_T_S ? VRDB_ArgKind::Text : VRDB_ArgKind::Bytes;
        out->kind = k == VRDB_T_S ? VRDB_D_TEXT : VRDB_D_BYTES;
        if (a && a->kind != VRDB_ArgKind::Null) {
            // The size is demanded because the read paths compare it with what a field can write,
            // and choose between the variable itself and staging.
            if (a->kind != want || !a->writable || !a->size)
                ok = false; // text targets need their size
            else
                out->size = static_cast<std::uint32_t>(a->size);
        }
    }
    if (ok && a && a->kind != VRDB_ArgKind::Null)
        out->address = const_cast<void*>(a->p);
    return ok;
}

bool istarget(int k) {
    // The range relies on the integer and float placeholders being consecutive from VRDB_T_D1 to
    // VRDB_T_F8; the text and bytes kinds are tested by themselves.
    return (k >= VRDB_T_D1 && k <= VRDB_T_F8) || k == VRDB_T_S || k == VRDB_T_B;
}

// The placeholder of kind k after "into": the caller's variable.
void target(VRDB_Statement* s, int k, VRDB_Dest* d) {
    VRDB_Dest out;
    const VRDB_Arg* a = nullptr;
    // Only a real placeholder consumes an argument. With another token after "into" the default
    // destination is written, and an unread argument is then caught by argsok.
    if (istarget(k)) {
        a = nextarg(s);
        if (!bindtarget(k, a, &out))
            fail(s, VRDB_EARG);
    }
    // After an error anywhere in the statement no address is handed on, so a later step has
    // nothing to write through.
    if (s->error)
        out.address = nullptr;
    if (d)
        *d = out;
    if (a)
        note(s, VRDB_W_DEST, k, d);
}

void intotarget(VRDB_Statement* s, VRDB_Dest* d) {
    target(s, tok(s), d);
    VRDB_shift(s);
}

// F ["into" P] {"and" F ["into" P]}
void columns(VRDB_Statement* s, bool withinto) {
    for (;;) {
        std::uint32_t table, field;
        fieldref(s, &table, &field);
        VRDB_Value* v = addvalue(s, withinto);
        if (v) {
            v->table = table;
            v->field = field;
        }
        // If the value area was full and the list is still empty, this wraps to 0xFFFFFFFF, and
        // the bounds tests below then skip the write. The kinds array has one-byte elements, so
        // its size in bytes is its length.
        const std::uint32_t at = s->nvalues - 1;
        if (at < sizeof s->intokinds)
            s->intokinds[at] = -1;
        // The placeholder kind is noted next to the column, with -1 for a column without "into".
        // keepfetch stores these kinds, and a repeated fetch binds its targets from them without
        // reading tokens.
        if (withinto && tok(s) == VRDB_T_INTO) {
            VRDB_shift(s);
            if (at < sizeof s->intokinds)
                s->intokinds[at] = static_cast<std::int8_t>(tok(s));
            intotarget(s, v ? destof(s, v) : nullptr);
        }
        if (tok(s) != VRDB_T_AND)
            break;
        VRDB_shift(s);
    }
}

// The value of kind k assigned to table.field, into v and its destination.
void assignvalue(VRDB_Statement* s, int k, VRDB_Value* v, std::uint32_t table,
                 std::uint32_t field) {
    // Here the destination names no variable. It carries the kind and size of the assigned value,
    // which stagebytes needs to decide about padding.
    VRDB_Dest d;
    std::uint32_t value = 0;
    const void* buffer = nullptr;
    const std::uint32_t before = s->argpos;
    switch (k) {
    case VRDB_T_LITERAL:
        buffer = s->tok[0].text;
        d.kind = VRDB_D_TEXT;
        break;
    case VRDB_T_S:
        buffer = argtext(s);
        d.kind = VRDB_D_TEXT;
        break;
    case VRDB_T_B:
        if (const VRDB_Arg* a = argbytes(s)) {
            buffer = a->p;
            d.size = static_cast<std::uint32_t>(a->size);
        }
        d.kind = VRDB_D_BYTES;
        break;
    default: {
        // Numbers go through the same code as operands of a condition, so a placeholder cuts and
        // extends its argument alike in "set" and "where". Numbers travel in value; text and bytes
        // travel by pointer in buffer.
        VRDB_Operand op;
        if (valueoperandof(s, k, &op)) {
            value = op.value;
            d.kind = op.kind;
        }
        break;
    }
    }
    // Without an entry the argument has still been consumed, which keeps the following
    // placeholders matched to their own arguments.
    if (v) {
        *v = VRDB_Value{value, table, field, 0, const_cast<void*>(buffer)};
        *destof(s, v) = d;
    }
    // An argument was read, so its place is recorded. On a replay restore calls this function
    // again with the same token kind and the table and field kept in the entry.
    if (s->argpos != before)
        note(s, VRDB_W_VALUE, k, v);
}

// F = V {and F = V}
void assignments(VRDB_Statement* s) {
    for (;;) {
        std::uint32_t table, field;
        fieldref(s, &table, &field);
        VRDB_shift(s); // =
        VRDB_Value* v = addvalue(s, true);
        // The token is passed before it is skipped, because a literal's text is read from the
        // token itself.
        assignvalue(s, tok(s), v, table, field);
        VRDB_shift(s);
        if (tok(s) != VRDB_T_AND)
            break;
        VRDB_shift(s);
    }
}

// count|min|max|sum ( F | * ) into P {and ...}
void aggregates(VRDB_Statement* s) {
    for (;;) {
        const int func = tok(s);
        VRDB_shift(s);
        VRDB_shift(s); // (
        std::uint32_t table = VRDB_UNKNOWNNAME;
        std::uint32_t field = VRDB_UNKNOWNNAME;
        bool star = false;
        if (tok(s) == VRDB_T_STAR) {
            star = true;
            VRDB_shift(s);
        } else {
            fieldref(s, &table, &field);
        }
        VRDB_shift(s); // )
        VRDB_shift(s); // into
        VRDB_Value* v = addvalue(s, true);
        if (v) {
            v->table = table;
            v->field = star ? 0 : field;
            // Position is not a field position here: the low byte holds the function's token and
            // bit 0x100 marks a star. "count(*)" is stored as VRDB_T_COUNT | 0x100, and
            // runaggregates takes it apart again.
            v->position = static_cast<std::uint32_t>(func) | (star ? 0x100u : 0u);
        }
        intotarget(s, v ? destof(s, v) : nullptr);
        if (tok(s) != VRDB_T_AND)
            break;
        VRDB_shift(s);
    }
}

// Arguments the statement did not read, the end marker aside, are a mismatch.
bool argsok(VRDB_Statement* s) {
    // VRDB_queryargs has already taken the end marker off nargs. A statement with three
    // placeholders and four arguments fails here, before anything has run.
    if (!s->error && s->argpos != s->nargs)
        fail(s, VRDB_EARG);
    return s->error == 0;
}

void finish(VRDB_QueryResult* r, std::uint32_t status, std::uint32_t rows) {
    r->status = status;
    r->rows = static_cast<std::uint16_t>(rows);
}

// These codes report an empty selection or a position off either end, not a failed operation.
// Aggregates and selects into a table carry on with them, so that an empty source still gives a
// result.
bool tolerable(std::uint32_t rc) {
    return rc == VRDB_OK || rc == VRDB_EBEFORESTART || rc == VRDB_EPASTEND || rc == VRDB_ENOROWS;
}

// ---- staging -------------------------------------------------------------

std::uint8_t* stage(VRDB_Statement* s, std::uint32_t n) {
    // The request itself must fit, but its rounding need not. Pieces are handed out in steps of
    // eight bytes, so 13 bytes use up 16, and the cap below keeps the fill level from passing the
    // buffer's end after the last piece. Nothing is returned singly; resetrecord empties the
    // buffer for the next statement.
    if (s->scratchfill + n > VRDB_SCRATCH)
        return nullptr;
    std::uint8_t* p = s->scratch + s->scratchfill;
    s->scratchfill += (n + 7) & ~7u;
    if (s->scratchfill > VRDB_SCRATCH)
        s->scratchfill = VRDB_SCRATCH;
    return p;
}

// Points a text or bytes entry at its variable, or at staging when the
// variable is shorter than what a read of field fd writes. False: no room.
// Bytes a read of field fd writes into a text or bytes variable.
std::uint32_t readbytes(const VRDB_FieldDesc& fd) {
    // This is the largest amount a read can write, not the length of the stored text. With a width
    // of 64 bits a text field needs 9 bytes, one of them for the terminator, and a bytes field
    // needs 8. Packed types share one upper bound, whatever their own width.
    if (fd.type >= VRDB_FT_PACKED1)
        return VRDB_PACKEDTEXTMAX;
    return fd.type == VRDB_FT_TEXT ? fd.width / 8 + 1 : fd.width / 8;
}

bool pointtarget(VRDB_Statement* s, VRDB_Value& v, const VRDB_Dest& d, const VRDB_FieldDesc& fd) {
    const std::uint32_t need = readbytes(fd);
    // A variable of sufficient size is read into directly. A shorter one gets a staged buffer, and
    // the store step after the read brings the text to the variable within its own size.
    if (d.size >= need) {
        v.buffer = d.address;
        return true;
    }
    v.buffer = stage(s, need);
    return v.buffer != nullptr;
}

// Points text and bytes entries at their variables, or at staging when a
// variable is shorter than what the read writes. False: no staging room.
bool preparetargets(VRDB_Statement* s, VRDB_Value* values, const VRDB_Dest* dests,
                    VRDB_Table* const* tables, std::uint32_t count) {
    for (std::uint32_t i = 0; values[i].field != VRDB_END; ++i) {
        VRDB_Value& v = values[i];
        const VRDB_Dest& d = dests[i];
        v.buffer = nullptr;
        // Numbers come back in the entry's value and need no buffer, and neither does an entry
        // without an address. The buffer was cleared first, since these entries may carry a
        // pointer from an earlier use.
        if ((d.kind != VRDB_D_TEXT && d.kind != VRDB_D_BYTES) || !d.address)
            continue;
        std::uint32_t t = 0;
        // A table of 0 or VRDB_END means the first table. Any other name is searched for; if it or
        // the field is not found the entry keeps its null buffer, and this function does not treat
        // that as a failure.
        if (v.table != 0 && v.table != VRDB_END) {
            while (t < count && tables[t]->name != v.table)
                ++t;
        }
        if (t >= count)
            continue;
        const std::uint8_t f = VRDB_findfield(tables[t], v.field);
        if (f == VRDB_NOFIELD)
            continue;
        if (!pointtarget(s, v, d, tables[t]->fields[f]))
            return false;
    }
    return true;
}

// The same for a fetch from cursor c, whose columns the cursor keeps.
bool preparefetch(VRDB_Statement* s, VRDB_Value* values, const VRDB_Dest* dests,
                  VRDB_CursorNode* c) {
    for (std::uint32_t i = 0; values[i].field != VRDB_END; ++i) {
        VRDB_Value& v = values[i];
        const VRDB_Dest& d = dests[i];
        v.buffer = nullptr;
        if ((d.kind != VRDB_D_TEXT && d.kind != VRDB_D_BYTES) || !d.address)
            continue;
        const VRDB_Table* t = nullptr;
        std::uint8_t f = 0;
        // The cursor is asked by column index, so a result cursor over several tables answers with
        // the table the column really comes from. Failure is left for the fetch itself to report.
        if (VRDB_cursorcolumn(c, i, v, &t, &f) != VRDB_OK)
            continue;
        // A one-table cursor reads its own table whatever the entry names;
        // an entry naming another one gets no buffer, as above.
        if (c->kind != VRDB_CUR_RESULT && v.table != 0 && v.table != VRDB_END && t->name != v.table)
            continue;
        if (!pointtarget(s, v, d, t->fields[f]))
            return false;
    }
    return true;
}

// Tables of a from-list as the engine will resolve them (unresolved: left out).
std::uint32_t fromtables(const VRDB_Statement* s, VRDB_Table** tables) {
    std::uint32_t n = 0;
    for (const VRDB_From* f = s->from; f->table != VRDB_END && n < VRDB_MAXTABLES; ++f) {
        VRDB_Database* db = nullptr;
        // Stops at the first table that does not resolve, so the array is a prefix of the
        // from-list without gaps and the tables after the failing one are left out as well.
        if (VRDB_resolve(s->dbkey, f->table, &db, &tables[n]) != VRDB_OK)
            break;
        ++n;
    }
    return n;
}

// Bytes values shorter than their field are padded with zeros in staging; a
// text value given to a bytes field is copied up to its terminator, so neither
// is read past its end.
bool stagebytes(VRDB_Statement* s, std::uint32_t key, std::uint32_t tablename) {
    VRDB_Database* db = nullptr;
    VRDB_Table* t = nullptr;
    if (VRDB_resolve(key, tablename, &db, &t) != VRDB_OK)
        return true; // the statement reports it
    for (std::uint32_t i = 0; s->values[i].field != VRDB_END; ++i) {
        VRDB_Value& v = s->values[i];
        const VRDB_Dest& d = s->dests[i];
        if ((d.kind != VRDB_D_BYTES && d.kind != VRDB_D_TEXT) || !v.buffer)
            continue;
        const std::uint8_t f = VRDB_findfield(t, v.field);
        if (f == VRDB_NOFIELD)
            continue;
        const bool text = d.kind == VRDB_D_TEXT;
        if (text && t->fields[f].type != VRDB_FT_BYTES)
            continue; // text fields stop at the terminator themselves
        // Bytes given to a text field are written whole, zero bytes and all.
        if (!text && t->fields[f].type == VRDB_FT_TEXT)
            v.value = VRDB_WHOLETEXT;
        // Field widths are in bits. A 3-byte value for a 64-bit bytes field gets eight zeroed
        // bytes of staging with its three at the front. Text is measured only up to the field's
        // width, so "abcdef" for a 32-bit bytes field is cut to "abcd".
        const std::uint32_t need = t->fields[f].width / 8;
        const std::size_t have = text ? ::strnlen(static_cast<const char*>(v.buffer), need)
                                      : std::min<std::size_t>(d.size, need);
        // A bytes value that covers its field is used where it lies. Text is copied whatever its
        // length.
        if (!text && have >= need)
            continue;
        std::uint8_t* p = stage(s, need);
        if (!p)
            return false;
        std::memset(p, 0, need);
        std::memcpy(p, v.buffer, have);
        v.buffer = p;
    }
    return true;
}

// ---- parsed texts --------------------------------------------------------

// A statement text parsed once is kept as its parse with the places its
// arguments went; run again, the copy takes the new arguments there, read and
// checked by the same placeholder code, and the text is not parsed again.
// Names stay names: tables and fields are looked up when the statement runs.
enum Run : std::uint8_t {
    RUN_NONE,
    RUN_SELECTONE,
    RUN_AGGREGATES,
    RUN_UPDATE,
    RUN_REMOVE,
    RUN_INSERTSET,
};

// A parse detached from the statement that made it. Node pointers are replaced by indexes, because
// the next run places its nodes elsewhere in the work areas, and the vectors own their entries
// after the statement's are given back.
struct Parsed {
    std::uint64_t stamp = 0;
    Run run = RUN_NONE;
    std::uint32_t kind = 0, dbkey = 0, destkey = 0, dest = 0;
    bool star = false, hasdests = false;
    std::int32_t root = -1; // node index
    std::vector<VRDB_Value> values;
    std::vector<VRDB_Dest> dests;
    std::vector<VRDB_From> froms;
    std::vector<std::int32_t> fromnodes; // condition per from entry, -1 for none
    std::vector<VRDB_Node> nodes;
    std::vector<std::int32_t> children; // per node: left and right child, -1 for none
    std::vector<VRDB_OrderItem> order;
    std::vector<VRDB_Statement::Site> sites;
    VRDB_PlanMemo memo; // the plan of its last run
};
// A small table in which each stamp has exactly one slot, its value modulo 32. Stamps 5 and 37
// share slot 5, and keeping one drops the other; the stored stamp is what tells them apart.
Parsed g_parsed[32];

Parsed& parsedslot(std::uint64_t stamp) {
    return g_parsed[stamp % (sizeof g_parsed / sizeof g_parsed[0])];
}

// The kept plan of the parse s runs, or none.
VRDB_PlanMemo* memoof(const VRDB_Statement* s) {
    // A stamp of 0 marks a text that has none. The slot must still hold this very text, otherwise
    // the plan would belong to a different one. The statement functions call keep before they run,
    // so the first run can already fill the memo.
    if (!s->textstamp)
        return nullptr;
    Parsed& p = parsedslot(s->textstamp);
    return p.stamp == s->textstamp && p.run != RUN_NONE ? &p.memo : nullptr;
}

// Operands of these kinds point to another node, and that pointer must be turned into an index and
// back. Kinds outside the range get no child when a parse is kept or restored.
bool issubkind(std::uint32_t kind) {
    return kind >= VRDB_K_SUBINT && kind <= VRDB_K_SUBFLOAT;
}

std::int32_t nodeindex(const VRDB_Statement* s, const void* p, bool* ok) {
    if (!p)
        return -1;
    const auto* n = static_cast<const VRDB_Node*>(p);
    // A caller's own node cannot be stored as an index, nor relied on to exist at the next call,
    // so the flag makes keep give up the parse.
    if (n < s->nodes || n >= s->nodes + s->nnodes) {
        *ok = false; // a node that is not the statement's own
        return -1;
    }
    return static_cast<std::int32_t>(n - s->nodes);
}

// Keeps the parse of s, just checked, when its text alone decided it.
void keep(const VRDB_Statement* s, Run run) {
    // The last test demands that each argument read was recorded as a site; a count that differs
    // means that a replay would lose one. The parse has to be kept before the statement runs,
    // because running it overwrites buffers and field positions in the same entries.
    if (!s->textstamp || s->nocache || s->namearg || s->error || s->argpos != s->nsites)
        return;
    Parsed p;
    p.stamp = s->textstamp;
    p.run = run;
    p.kind = s->kind;
    p.dbkey = s->dbkey;
    p.destkey = s->destkey;
    p.dest = s->dest;
    p.star = s->star;
    p.hasdests = s->hasdests;
    bool ok = true;
    p.root = nodeindex(s, s->root, &ok);
    p.values.assign(s->values, s->values + s->nvalues);
    p.dests.assign(s->dests, s->dests + s->ndests);
    p.froms.assign(s->from, s->from + s->nfrom);
    for (const VRDB_From& f : p.froms)
        p.fromnodes.push_back(nodeindex(s, f.condition, &ok));
    p.nodes.assign(s->nodes, s->nodes + s->nnodes);
    // The copied nodes still hold addresses within the statement's own array, which is what lets
    // nodeindex convert them. The children of node i are stored at 2 * i and 2 * i + 1.
    for (const VRDB_Node& n : p.nodes) {
        for (const VRDB_Operand* o : {&n.left, &n.right})
            p.children.push_back(issubkind(o->kind) ? nodeindex(s, o->ptr, &ok) : -1);
    }
    p.order.assign(s->order, s->order + s->norder);
    p.sites.assign(s->sites, s->sites + s->nsites);
    // The whole slot is replaced, its plan memo included, so a plan never stays behind for a parse
    // it was not made for.
    if (ok)
        parsedslot(s->textstamp) = std::move(p);
}

// Puts the kept parse of s's text into s with s's arguments; false when the
// text is not known or the work areas have no room (the text is then parsed).
bool restore(VRDB_Statement* s, Run* run) {
    // Nothing in the statement or the areas is changed until all the tests below have passed. A
    // false result therefore leaves the statement ready for the ordinary parse.
    if (!s->textstamp)
        return false;
    const Parsed& p = parsedslot(s->textstamp);
    if (p.stamp != s->textstamp || p.run == RUN_NONE)
        return false;
    VRDB_WorkAreas& w = g_areas;
    const auto room = [](int area, std::size_t n) {
        return g_areas.used[area] + n <= g_areas.cap[area];
    };
    if (!room(VRDB_W_VALUE, p.values.size()) || !room(VRDB_W_DEST, p.dests.size()) ||
        !room(VRDB_W_FROM, p.froms.size()) || !room(VRDB_W_NODE, p.nodes.size()) ||
        p.order.size() > VRDB_MAXSORTKEYS)
        return false;
    // This also turns note into a no-op, so binding the arguments below through the usual
    // placeholder code records no sites again.
    s->nocache = true; // run from the kept parse, never kept again
    s->kind = p.kind;
    s->dbkey = p.dbkey;
    s->destkey = p.destkey;
    s->dest = p.dest;
    s->star = p.star;
    s->hasdests = p.hasdests;
    s->nvalues = static_cast<std::uint32_t>(p.values.size());
    s->ndests = static_cast<std::uint32_t>(p.dests.size());
    s->nfrom = static_cast<std::uint32_t>(p.froms.size());
    s->nnodes = static_cast<std::uint32_t>(p.nodes.size());
    s->norder = static_cast<std::uint32_t>(p.order.size());
    // The entries are claimed in one go. The statement's arrays begin at the old fill levels, set
    // by resetrecord, so the copies below land exactly in the claimed ranges, and popreleased
    // later returns the same counts.
    w.used[VRDB_W_VALUE] += s->nvalues;
    w.used[VRDB_W_DEST] += s->ndests;
    w.used[VRDB_W_FROM] += s->nfrom;
    w.used[VRDB_W_NODE] += s->nnodes;
    const auto at = [s](std::int32_t i) { return i < 0 ? nullptr : s->nodes + i; };
    // Whatever came from the last call's arguments is cleared; the sites refill it.
    for (std::uint32_t i = 0; i < s->nvalues; ++i) {
        s->values[i] = p.values[i];
        s->values[i].buffer = nullptr;
    }
    for (std::uint32_t i = 0; i < s->ndests; ++i) {
        s->dests[i] = p.dests[i];
        s->dests[i].address = nullptr;
    }
    for (std::uint32_t i = 0; i < s->nfrom; ++i) {
        s->from[i] = p.froms[i];
        s->from[i].condition = at(p.fromnodes[i]);
    }
    // Children are looked up by index in this statement's own node array. As the array is already
    // claimed in full, a parent may point at a node that is copied after it.
    for (std::uint32_t i = 0; i < s->nnodes; ++i) {
        s->nodes[i] = p.nodes[i];
        VRDB_Operand* o[2] = {&s->nodes[i].left, &s->nodes[i].right};
        for (int k = 0; k < 2; ++k)
            o[k]->ptr = issubkind(o[k]->kind) ? at(p.children[2 * i + k]) : nullptr;
    }
    s->root = at(p.root);
    for (std::uint32_t i = 0; i < s->norder; ++i)
        s->order[i] = p.order[i];
    // The sites are in the order in which the arguments were first read, and the binding functions
    // take arguments one after another, so each gets its own again. A wrong kind or a missing
    // argument is recorded as an error here, and VRDB_execute checks for it before running.
    for (const VRDB_Statement::Site& site : p.sites) {
        std::uint8_t* where = areabase(s, site.area) + site.at;
        if (site.area == VRDB_W_NODE) {
            valueoperandof(s, site.token, reinterpret_cast<VRDB_Operand*>(where));
        } else if (site.area == VRDB_W_VALUE) {
            auto* v = reinterpret_cast<VRDB_Value*>(where);
            // Table and field are handed back in because assignvalue rewrites the whole entry, not
            // just its value.
            assignvalue(s, site.token, v, v->table, v->field);
        } else {
            target(s, site.token, reinterpret_cast<VRDB_Dest*>(where));
        }
    }
    *run = p.run;
    return true;
}

// ---- statements ----------------------------------------------------------

void runselectone(VRDB_Statement* s, VRDB_QueryResult* r) {
    VRDB_Table* tables[VRDB_MAXTABLES];
    // The tables are resolved here only to learn the field sizes for the text targets; the select
    // resolves the from-list by itself.
    const std::uint32_t n = fromtables(s, tables);
    if (!preparetargets(s, s->values, s->dests, tables, n))
        return finish(r, VRDB_ENOMEM, 0);
    const std::uint32_t rc = VRDB_selectinto(s->dbkey, s->from, s->root, s->values, memoof(s));
    // Numbers and staged texts reach the variables only after a row has been found.
    if (rc == VRDB_OK)
        VRDB_storevalues(s->values, s->dests);
    finish(r, rc, rc == VRDB_OK ? 1 : 0);
}

void selectone(VRDB_Statement* s, VRDB_QueryResult* r) {
    columns(s, true);
    endvalues(s);
    VRDB_shift(s); // from
    fromlist(s);
    // Everything is parsed at this point and nothing has run, so a bad or surplus argument fails
    // the statement without touching a table. The order is check, keep, run, and the other kept
    // statements follow it too.
    if (!argsok(s))
        return finish(r, s->error, 0);
    keep(s, RUN_SELECTONE);
    runselectone(s, r);
}

void runaggregates(VRDB_Statement* s, VRDB_QueryResult* r) {
    // The end entry is not a column. The limit of 128 matches the fixed arrays that track which
    // columns are served and which share a pass.
    const std::uint32_t n = s->nvalues - 1;
    bool done[128] = {};
    if (n > 128)
        return finish(r, VRDB_ENOMEM, 0);
    std::uint32_t rc = VRDB_OK;
    std::uint32_t rows = 0;
    for (std::uint32_t i = 0; i < n && tolerable(rc); ++i) {
        if (done[i])
            continue;
        VRDB_Value* col = s->values;
        std::uint32_t group[128];
        std::uint32_t size = 0;
        group[size++] = i;
        done[i] = true;
        bool hascount = (col[i].position & 0xFF) == VRDB_T_COUNT;
        const bool star = col[i].position & 0x100;
        // One call of VRDB_aggregate yields row count, smallest, largest and sum of a field, so
        // columns of the same field share it. A count needs no particular field and may join a
        // group that has none yet. For "min(a), max(a), count(b), sum(c)" the first call serves
        // the first three and a second one serves the sum.
        for (std::uint32_t j = i + 1; j < n; ++j) {
            if (done[j])
                continue;
            const bool jcount = (col[j].position & 0xFF) == VRDB_T_COUNT;
            const bool jstar = col[j].position & 0x100;
            const bool same =
                jstar == star && col[j].table == col[i].table && col[j].field == col[i].field;
            if (same || (jcount && !hascount)) {
                group[size++] = j;
                done[j] = true;
                hascount = hascount || jcount;
            }
        }
        // A count that ended up alone on a single table is asked from the table with the
        // condition, without an aggregate call.
        if (size == 1 && hascount && tablecount(s) == 1) {
            std::uint16_t count = 0;
            rc = VRDB_gettableinfo(s->dbkey, s->from[0].table, s->root, &count);
            col[i].value = count;
            rows = count;
            continue;
        }
        VRDB_Aggregate agg{};
        std::uint32_t seen = 0;
        rc = VRDB_aggregate(s->dbkey, s->from, s->root, col[i].field, col[i].table, &agg, &seen,
                            star, memoof(s));
        // The row count reported for the statement is that of the last group evaluated.
        rows = seen;
        for (std::uint32_t g = 0; g < size; ++g) {
            VRDB_Value& c = col[group[g]];
            switch (c.position & 0xFF) {
            case VRDB_T_COUNT:
                c.value = agg.rows;
                break;
            case VRDB_T_MIN:
                c.value = agg.smallest;
                break;
            case VRDB_T_MAX:
                c.value = agg.largest;
                break;
            // The parser lets in only count, min, max and sum, so what is left here is the sum.
            default:
                c.value = agg.sum;
                break;
            }
        }
    }
    // No variable has been written yet: results are stored after the last group, so an error in a
    // later group leaves the targets of the earlier ones alone.
    if (!tolerable(rc))
        return finish(r, rc, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        s->values[i].buffer = nullptr;
    VRDB_storevalues(s->values, s->dests);
    finish(r, rc, rows);
}

void selectaggregate(VRDB_Statement* s, VRDB_QueryResult* r, bool run) {
    s->kind = VRDB_S_AGGREGATE;
    aggregates(s);
    endvalues(s);
    VRDB_shift(s); // from
    fromlist(s);
    if (!argsok(s))
        return finish(r, s->error, 0);
    // declare passes false to have the text parsed and its arguments checked without computing
    // anything.
    if (run) {
        keep(s, RUN_AGGREGATES);
        runaggregates(s, r);
    }
}

// "select into [D.]T (* | F {and F}) from S ... [order by K]", parsed.
void parseselecttable(VRDB_Statement* s) {
    VRDB_shift(s); // into
    // "D.T" names a database before the table, a lone "T" uses the statement's own database. The
    // first name is read before it is known which of the two it is.
    const std::uint32_t first = name(s);
    s->destkey = s->dbkey;
    if (tok(s) == VRDB_T_DOT) {
        VRDB_shift(s);
        s->destkey = first;
        s->dest = name(s);
    } else {
        s->dest = first;
    }
    if (tok(s) == VRDB_T_STAR) {
        s->star = true;
        VRDB_shift(s);
    } else {
        columns(s, false);
    }
    // After a star the list consists of this end entry alone, and runselecttable goes by the star
    // flag.
    endvalues(s);
    VRDB_shift(s); // from
    fromlist(s);
    orderby(s);
}

// Runs a parsed select into a table; status and rows copied.
std::uint32_t runselecttable(VRDB_Statement* s, std::uint32_t* rows) {
    *rows = 0;
    std::uint32_t number = 0;
    std::uint32_t count = 0;
    // The source is opened as a cursor with the sort order applied, so the rows reach the new
    // table already ordered. On a real failure nothing is left to close, which is why the function
    // returns at once.
    std::uint32_t rc = VRDB_opencursor(s->dbkey, s->from, s->root, orderlist(s), &number, &count);
    if (!tolerable(rc))
        return rc;
    // Field and table take two words per column, and one more pair is reserved for the end marker.
    // Both loops below stop at VRDB_MAXFIELDS columns.
    std::uint32_t pairs[2 * (VRDB_MAXFIELDS + 1)];
    std::uint32_t n = 0;
    if (s->star) {
        // A star over one table is spelled out as its fields, each with table 0. Over a join the
        // list stays empty apart from its end pair.
        if (tablecount(s) == 1) {
            VRDB_FieldInfo info[VRDB_MAXFIELDS];
            std::uint32_t fields = VRDB_MAXFIELDS;
            rc = VRDB_listfields(s->dbkey, s->from[0].table, info, &fields);
            for (std::uint32_t i = 0; rc == VRDB_OK && i < fields && i < VRDB_MAXFIELDS; ++i) {
                pairs[n++] = info[i].name;
                pairs[n++] = 0;
            }
        }
    } else {
        for (std::uint32_t i = 0; s->values[i].field != VRDB_END && n < 2 * VRDB_MAXFIELDS; ++i) {
            pairs[n++] = s->values[i].field;
            pairs[n++] = s->values[i].table;
        }
    }
    pairs[n] = pairs[n + 1] = VRDB_END;
    if (rc == VRDB_OK || tolerable(rc))
        rc = VRDB_selecttable(s->destkey, s->dest, number, pairs, rows);
    // The cursor is closed whether or not the copy worked. Its own status is returned only when
    // there is no earlier one to report.
    const std::uint32_t closed = VRDB_closecursor(number);
    return rc == VRDB_OK ? closed : rc;
}

void declare(VRDB_Statement* s, VRDB_QueryResult* r) {
    const VRDB_Arg* a = nextarg(s);
    VRDB_Cursor* cursor = nullptr;
    if (a && a->kind == VRDB_ArgKind::Cursor)
        cursor = static_cast<VRDB_Cursor*>(const_cast<void*>(a->p));
    else if (a)
        fail(s, VRDB_EARG);
    VRDB_shift(s);
    // Both forms open a cursor. The fast one also keeps this statement record, so that its "into"
    // list can serve the later fetches.
    const bool fast = tok(s) == VRDB_T_FASTCURSOR;
    s->kind = fast ? VRDB_S_FASTCURSOR : VRDB_S_CURSOR;
    VRDB_shift(s); // (fast)cursor
    VRDB_shift(s); // for
    VRDB_shift(s); // select
    const int k = tok(s);
    if (k >= VRDB_T_COUNT && k <= VRDB_T_SUM) {
        // An aggregate opens no cursor.
        selectaggregate(s, r, false);
        s->kind = VRDB_S_PLAIN;
        // The handle is cleared so that it does not go on referring to something opened earlier.
        if (cursor && !s->error)
            *cursor = VRDB_Cursor{};
        return finish(r, s->error, 0);
    }
    if (k == VRDB_T_INTO) {
        parseselecttable(s);
        s->kind = fast ? VRDB_S_PLAIN : VRDB_S_CURSORTABLE;
        if (!argsok(s))
            return finish(r, s->error, 0);
        if (!cursor)
            return finish(r, VRDB_ENOCURSOR, 0);
        *cursor = VRDB_Cursor{};
        if (fast)
            return finish(r, VRDB_OK, 0);
        std::uint32_t rows = 0;
        const std::uint32_t rc = runselecttable(s, &rows);
        if (rc != VRDB_OK)
            return finish(r, rc, rows);
        // The cursor reads the new table alone.
        s->from[0] = VRDB_From{s->dest, VRDB_JOIN_FIRST, nullptr};
        s->from[1] = VRDB_From{VRDB_END, 0, nullptr};
        s->root = nullptr;
        // The new table lives in the destination database, so the cursor opened below has to look
        // there. The sort keys are dropped because the rows were already put in order while the
        // table was filled.
        s->dbkey = s->destkey;
        s->norder = 0;
    } else {
        if (k == VRDB_T_STAR) {
            VRDB_shift(s);
            endvalues(s);
        } else {
            columns(s, true);
            endvalues(s);
        }
        VRDB_shift(s); // from
        fromlist(s);
        orderby(s);
    }
    if (!argsok(s)) {
        // With the kind set back to plain, VRDB_queryargs releases the record. Left as a fast
        // cursor it would keep its work area entries with no cursor to free them.
        s->kind = VRDB_S_PLAIN;
        return finish(r, s->error, 0);
    }
    if (!cursor) {
        s->kind = VRDB_S_PLAIN;
        return finish(r, VRDB_ENOCURSOR, 0);
    }
    // Row 0 is the first row a fetch will ask for. The handle is written even when opening fails,
    // and its status goes back in the result.
    cursor->row = 0;
    cursor->table = s->from[0].table;
    cursor->statement = nullptr;
    std::uint32_t number = 0;
    std::uint32_t rows = 0;
    const std::uint32_t rc =
        VRDB_opencursor(s->dbkey, s->from, s->root, orderlist(s), &number, &rows);
    cursor->handle = number;
    // From here the cursor points into the statement stack: the record and its entries stay taken
    // until VRDB_freecursor releases them. An ordinary cursor drops its column list, and each
    // fetch brings its own.
    if (s->kind == VRDB_S_FASTCURSOR && tolerable(rc))
        cursor->statement = s;
    else
        s->kind = VRDB_S_CURSOR;
    finish(r, rc, rows);
}

void createindex(VRDB_Statement* s, VRDB_QueryResult* r) {
    s->kind = VRDB_S_INDEX;
    // The index identifier is the first placeholder of the text, so its argument must be read
    // before those of the condition.
    s->indexname = argint(s);
    VRDB_shift(s);
    if (tok(s) == VRDB_T_UNIQUE) {
        s->unique = true;
        VRDB_shift(s);
    }
    VRDB_shift(s); // index
    VRDB_shift(s); // on
    addfrom(s, name(s), VRDB_JOIN_FIRST, nullptr);
    addfrom(s, VRDB_END, 0, nullptr);
    if (tok(s) == VRDB_T_WHERE) {
        VRDB_shift(s);
        s->root = condition(s);
    }
    orderby(s);
    if (!argsok(s))
        return finish(r, s->error, 0);
    // This also catches an "order by" whose keys were all unknown, since sortkeys drops those
    // without an error.
    if (s->norder == 0)
        return finish(r, VRDB_EARG, 0); // an index needs at least one key
    finish(r,
           VRDB_createindex(s->dbkey, s->from[0].table, s->indexname, orderlist(s), s->root,
                            s->unique),
           0);
}

// Column lists of fetch statements by the text they were parsed from.
struct CompiledFetch {
    // Longer lists are not kept and are parsed at each fetch.
    static constexpr std::uint32_t kMax = 16;
    std::uint64_t stamp = 0;
    std::uint32_t count = 0;
    std::uint32_t table[kMax];
    std::uint32_t field[kMax];
    // The placeholder kind after "into", or -1 for a column that has none and takes no argument.
    std::int8_t into[kMax];
    // The address of this list also serves as its identity: a cursor remembers it to see whether
    // its cells were found for the same list.
    VRDB_Value values[kMax + 1]; // the columns as a list, with its end entry
    // The variables of the last run, bound from its arguments (after the cursor).
    bool bound = false;
    // Counts the cursor argument as well, while args starts with the one after it: a fetch with
    // two targets has nargs 3 and two entries in args.
    std::uint32_t nargs = 0;
    VRDB_Arg args[kMax];
    VRDB_Dest dests[kMax];
};
CompiledFetch g_fetches[32];

CompiledFetch& fetchslot(std::uint64_t stamp) {
    return g_fetches[stamp % (sizeof g_fetches / sizeof g_fetches[0])];
}

const CompiledFetch* compiledfetch(const VRDB_Statement* s) {
    if (!s->textstamp)
        return nullptr;
    const CompiledFetch& f = fetchslot(s->textstamp);
    return f.stamp == s->textstamp ? &f : nullptr;
}

// Whether two argument lists bind the same variables.
bool sameargs(const VRDB_Arg* a, const VRDB_Arg* b, std::uint32_t n) {
    // Compares where the variables are and how large, not what they contain, as their contents
    // change with each row.
    for (std::uint32_t i = 0; i < n; ++i)
        if (a[i].kind != b[i].kind || a[i].bytes != b[i].bytes || a[i].writable != b[i].writable ||
            a[i].p != b[i].p || a[i].size != b[i].size)
            return false;
    return true;
}

// Keeps a column list that its text alone decided: names as written, no error.
void keepfetch(const VRDB_Statement* s) {
    // The end entry is left out of the count. Should the list be empty through an error, the
    // subtraction may wrap, but the error test below stops that case before the count is used.
    const std::uint32_t n = s->nvalues - 1;
    if (!s->textstamp || s->error || s->namearg || n > CompiledFetch::kMax ||
        n > sizeof s->intokinds)
        return;
    CompiledFetch& f = fetchslot(s->textstamp);
    f.stamp = s->textstamp;
    f.count = n;
    // A binding left from the text that had this slot before must not be taken for one of this
    // text.
    f.bound = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        f.table[i] = s->values[i].table;
        f.field[i] = s->values[i].field;
        f.into[i] = s->intokinds[i];
        f.values[i] = VRDB_Value{0, f.table[i], f.field[i], 0, nullptr};
    }
    f.values[n] = VRDB_Value{0, VRDB_END, VRDB_END, 0, nullptr};
}

// The column list of a fetch text parsed before, as it was, with this call's
// targets: every entry taken at once, no token read.
void knowncolumns(VRDB_Statement* s, const CompiledFetch& known) {
    s->nocache = true; // the kept list is not kept again
    VRDB_WorkAreas& w = g_areas;
    const std::uint32_t n = known.count + 1; // with the end entry
    // Room for the full list is tested once, which lets the loop below write entries without
    // further checks.
    if (w.used[VRDB_W_VALUE] + n > w.cap[VRDB_W_VALUE] ||
        w.used[VRDB_W_DEST] + n > w.cap[VRDB_W_DEST]) {
        // Short of room: one by one, as a parse fails there.
        for (std::uint32_t i = 0; i < known.count; ++i) {
            VRDB_Value* v = addvalue(s, true);
            if (v) {
                v->table = known.table[i];
                v->field = known.field[i];
            }
            if (known.into[i] >= 0)
                target(s, known.into[i], v ? destof(s, v) : nullptr);
        }
        endvalues(s);
        return;
    }
    w.used[VRDB_W_VALUE] += n;
    w.used[VRDB_W_DEST] += n;
    s->nvalues += n;
    s->ndests += n;
    s->hasdests = true;
    // The statement has no entries yet at this point, so the list starts at index 0. target reads
    // the arguments in column order, just as the parse did, and columns without "into" read none.
    for (std::uint32_t i = 0; i < known.count; ++i) {
        s->values[i] = VRDB_Value{0, known.table[i], known.field[i], 0, nullptr};
        s->dests[i] = VRDB_Dest{};
        if (known.into[i] >= 0)
            target(s, known.into[i], &s->dests[i]);
    }
    s->values[known.count] = VRDB_Value{0, VRDB_END, VRDB_END, 0, nullptr};
    s->dests[known.count] = VRDB_Dest{};
}

// Reads row of cursor c straight into the variables, in one pass over the
// columns once each is found (the cursor keeps where they are); a missing
// column fails the fetch before any variable is written. advance, when
// given, is the cursor's next row, stepped as the fetch is made. False, with
// nothing done, when the list is longer than this handles, and, without a
// statement s to stage text in, when a variable is too short or a column is
// missing: the fetch is then made the ordinary way.
bool readrow(VRDB_Statement* s, VRDB_QueryResult* r, VRDB_CursorNode* c, std::uint32_t row,
             std::uint16_t* advance, const VRDB_Value* values, const VRDB_Dest* dests) {
    constexpr std::uint32_t kCells = 32;
    VRDB_Cell cells[kCells];
    void* buffers[kCells];
    std::uint32_t columnrc = VRDB_OK;
    std::uint32_t n = 0;
    for (; values[n].field != VRDB_END; ++n) {
        if (n == kCells)
            return false;
        buffers[n] = nullptr;
        // Once a column is missing, the rest of the list is only walked to its end. The error is
        // held back until the cursor has been moved.
        if (columnrc != VRDB_OK)
            continue;
        columnrc = VRDB_cursorcell(c, n, values[n], &cells[n]);
        if (columnrc != VRDB_OK && !s)
            return false;
        const VRDB_Dest& d = dests[n];
        if (columnrc != VRDB_OK || (d.kind != VRDB_D_TEXT && d.kind != VRDB_D_BYTES) || !d.address)
            continue;
        // A one-table cursor reads its own table whatever the entry names; an
        // entry naming another one gets no text.
        const VRDB_Table* t = cells[n].table;
        if (c->kind != VRDB_CUR_RESULT && values[n].table != 0 && values[n].table != VRDB_END &&
            t->name != values[n].table)
            continue;
        const std::uint32_t need = readbytes(t->fields[cells[n].field]);
        // The same choice as in pointtarget: read straight into a variable that is large enough,
        // otherwise into staging.
        if (d.size >= need) {
            buffers[n] = d.address;
            continue;
        }
        if (!s)
            return false;
        buffers[n] = stage(s, need);
        if (!buffers[n]) {
            finish(r, VRDB_ENOMEM, 0);
            return true;
        }
    }
    if (advance)
        ++*advance;
    // The status of the move comes first and a missing column second, so a loop that runs past its
    // last row sees the end of the rows even when its list names an unknown column.
    std::uint32_t rc = VRDB_fetchmove(c, VRDB_FETCH_ABSOLUTE, static_cast<std::int32_t>(row));
    if (rc == VRDB_OK)
        rc = columnrc;
    if (rc != VRDB_OK) {
        finish(r, rc, 0);
        return true;
    }
    // Reading and storing go cell by cell, through a fresh value each time. The entries of the
    // list stay unchanged, which matters where the list belongs to a declaration or is a kept one.
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!dests[i].address)
            continue;
        VRDB_Value v{};
        v.buffer = buffers[i];
        VRDB_readcell(c, cells[i], &v);
        VRDB_storevalue(v, dests[i]);
    }
    finish(r, VRDB_OK, 1);
    return true;
}

void fetch(VRDB_Statement* s, VRDB_QueryResult* r) {
    s->kind = VRDB_S_FETCH;
    // A known text is not read again: its first argument is the cursor, as
    // it is for any text.
    const CompiledFetch* known = compiledfetch(s);
    if (!known)
        VRDB_shift(s); // from
    const VRDB_Arg* a = nextarg(s);
    VRDB_Cursor* cursor = nullptr;
    if (a && a->kind == VRDB_ArgKind::Cursor)
        cursor = static_cast<VRDB_Cursor*>(const_cast<void*>(a->p));
    else if (a)
        fail(s, VRDB_EARG);
    if (!known)
        VRDB_shift(s);
    // With a fast cursor the columns and targets come from the declaration, so this text
    // contributes only the cursor argument and its own list is not parsed.
    VRDB_Statement* fast = cursor ? cursor->statement : nullptr;
    if (!fast) {
        if (known) {
            knowncolumns(s, *known);
        } else if (tok(s) != VRDB_T_END) {
            columns(s, true);
        }
        if (!known)
            endvalues(s);
        if (!argsok(s))
            return finish(r, s->error, 0);
        if (!known)
            keepfetch(s);
    } else if (s->error) {
        return finish(r, s->error, 0);
    }
    if (!cursor)
        return finish(r, VRDB_ENOCURSOR, 0);
    VRDB_Value* values = fast ? fast->values : s->values;
    VRDB_Dest* dests = fast ? fast->dests : s->dests;
    // The row number moves on before the cursor is looked up, so a fetch that fails further down
    // has still used up its row: after a failure at row 4 the next call asks for row 5.
    const std::uint32_t row = cursor->row++;
    VRDB_CursorNode* c = VRDB_findcursor(cursor->handle);
    if (!c)
        return finish(r, VRDB_ENOCURSOR, 0);
    // Given a statement to stage in, this declines only lists of more than 32 columns; those take
    // the slower way below.
    if (readrow(s, r, c, row, nullptr, values, dests))
        return;
    // For a fast cursor this writes buffers into the declaration's entries, while the staging
    // belongs to the current statement. They are set afresh for each fetch, so a pointer into old
    // staging is not used again.
    if (!preparefetch(s, values, dests, c))
        return finish(r, VRDB_ENOMEM, 0);
    const std::uint32_t rc =
        VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, static_cast<std::int32_t>(row), values);
    if (rc == VRDB_OK)
        VRDB_storevalues(values, dests);
    finish(r, rc, rc == VRDB_OK ? 1 : 0);
}

void runinsertset(VRDB_Statement* s, VRDB_QueryResult* r) {
    if (!stagebytes(s, s->destkey, s->dest))
        return finish(r, VRDB_ENOMEM, 0);
    VRDB_Database* db = nullptr;
    VRDB_Table* t = nullptr;
    std::uint32_t rc = VRDB_resolve(s->destkey, s->dest, &db, &t);
    // Field names are turned into positions, which is what the insertion works with. An unknown
    // name ends the loop and no record is inserted.
    for (std::uint32_t i = 0; rc == VRDB_OK && s->values[i].field != VRDB_END; ++i) {
        const std::uint8_t f = VRDB_findfield(t, s->values[i].field);
        if (f == VRDB_NOFIELD)
            rc = VRDB_ENOFIELD;
        s->values[i].position = f;
    }
    if (rc == VRDB_OK)
        rc = VRDB_insertrecord(t, s->values);
    finish(r, rc, rc == VRDB_OK ? 1 : 0);
}

void insert(VRDB_Statement* s, VRDB_QueryResult* r) {
    VRDB_shift(s); // into
    const std::uint32_t first = name(s);
    s->destkey = s->dbkey;
    if (tok(s) == VRDB_T_DOT) {
        VRDB_shift(s);
        s->destkey = first;
        s->dest = name(s);
    } else {
        s->dest = first;
    }
    // "insert into T set ..." writes one record from the given values. The other two forms copy
    // records from a select, either whole or by a list of fields.
    if (tok(s) == VRDB_T_SET) {
        VRDB_shift(s);
        assignments(s);
        endvalues(s);
        if (!argsok(s))
            return finish(r, s->error, 0);
        keep(s, RUN_INSERTSET);
        return runinsertset(s, r);
    }
    bool whole = false;
    if (tok(s) == VRDB_T_STAR) {
        whole = true;
        s->kind = VRDB_S_COPYRECORDS;
        VRDB_shift(s);
    } else {
        s->kind = VRDB_S_COPYFIELDS;
        columns(s, false);
        endvalues(s);
    }
    VRDB_shift(s); // select
    VRDB_shift(s); // *
    VRDB_shift(s); // from
    fromlist(s);
    if (!argsok(s))
        return finish(r, s->error, 0);
    std::uint32_t rows = 0;
    std::uint32_t rc;
    // A condition may sit in "where" or in an entry of the from-list. The direct table copy below
    // is taken only if both are absent, there is one source table and a star was given; otherwise
    // records have to be selected first.
    bool joinconditions = false;
    for (std::uint32_t i = 0; i < tablecount(s); ++i)
        joinconditions = joinconditions || s->from[i].condition;
    if (whole && tablecount(s) == 1 && !s->root && !joinconditions) {
        rc = VRDB_copytable(s->dbkey, s->from[0].table, s->destkey, s->dest, &rows);
        return finish(r, rc, rows);
    }
    if (whole) {
        // One value entry per field of the first source table.
        VRDB_FieldInfo info[VRDB_MAXFIELDS];
        std::uint32_t fields = VRDB_MAXFIELDS;
        rc = VRDB_listfields(s->dbkey, s->from[0].table, info, &fields);
        if (rc != VRDB_OK)
            return finish(r, rc, 0);
        // The star becomes a list of the source's field names, so a filtered copy of whole records
        // runs through the same code as a copy by fields. The entries use table 0, the first
        // source.
        for (std::uint32_t i = 0; i < fields && i < VRDB_MAXFIELDS; ++i) {
            if (VRDB_Value* v = addvalue(s, false))
                *v = VRDB_Value{0, 0, info[i].name, 0, nullptr};
        }
        endvalues(s);
        // addvalue may have run out of room after argsok had already passed, so the error needs a
        // second look.
        if (s->error)
            return finish(r, s->error, 0);
    }
    rc = VRDB_insertselect(s->dbkey, s->from, s->root, s->values, s->destkey, s->dest, &rows);
    finish(r, rc, rows);
}

void runupdate(VRDB_Statement* s, VRDB_QueryResult* r) {
    // Padding uses the updated table, the first and only real entry of the from-list.
    if (!stagebytes(s, s->dbkey, s->from[0].table))
        return finish(r, VRDB_ENOMEM, 0);
    std::uint32_t rows = 0;
    const std::uint32_t rc = VRDB_update(s->dbkey, s->from, s->root, s->values, &rows, memoof(s));
    finish(r, rc, rows);
}

void update(VRDB_Statement* s, VRDB_QueryResult* r) {
    addfrom(s, name(s), VRDB_JOIN_FIRST, nullptr);
    addfrom(s, VRDB_END, 0, nullptr);
    VRDB_shift(s); // set
    // The assignments come before "where" in the text, and so do their arguments.
    assignments(s);
    endvalues(s);
    if (tok(s) == VRDB_T_WHERE) {
        VRDB_shift(s);
        s->root = condition(s);
    }
    if (!argsok(s))
        return finish(r, s->error, 0);
    keep(s, RUN_UPDATE);
    runupdate(s, r);
}

void runremove(VRDB_Statement* s, VRDB_QueryResult* r) {
    std::uint32_t rows = 0;
    // No plan memo is passed here, unlike for the other kept statements that search for records.
    const std::uint32_t rc = VRDB_delete(s->dbkey, s->from, s->root, &rows);
    finish(r, rc, rows);
}

void remove(VRDB_Statement* s, VRDB_QueryResult* r) {
    VRDB_shift(s); // from
    fromlist(s);
    if (!argsok(s))
        return finish(r, s->error, 0);
    keep(s, RUN_REMOVE);
    runremove(s, r);
}

void select(VRDB_Statement* s, VRDB_QueryResult* r) {
    const int k = tok(s);
    // The first token after "select" decides the form: an aggregate function, "into" for a new
    // table, or otherwise a list of columns that reads a single row. The range needs the four
    // function tokens to be consecutive.
    if (k >= VRDB_T_COUNT && k <= VRDB_T_SUM)
        return selectaggregate(s, r, true);
    if (k == VRDB_T_INTO) {
        s->kind = VRDB_S_SELECTTABLE;
        parseselecttable(s);
        if (!argsok(s))
            return finish(r, s->error, 0);
        std::uint32_t rows = 0;
        const std::uint32_t rc = runselecttable(s, &rows);
        return finish(r, rc, rows);
    }
    selectone(s, r);
}

// Pops released records from the top of the statement stack.
void popreleased() {
    VRDB_WorkAreas& w = g_areas;
    // Only the top of the stack can be given back, because the entries of the statements lie one
    // after another. With fast cursors A and then B open, releasing A just marks it; releasing B
    // later pops both.
    while (w.used[VRDB_W_STATEMENT] > 0) {
        VRDB_Statement& top = w.statements[w.used[VRDB_W_STATEMENT] - 1];
        if (top.kind != VRDB_S_RELEASED)
            break;
        // The counters in the record say how many entries it took, so any code that claims entries
        // must add the same number to both the area and the statement.
        w.used[VRDB_W_VALUE] -= top.nvalues;
        w.used[VRDB_W_DEST] -= top.ndests;
        w.used[VRDB_W_FROM] -= top.nfrom;
        w.used[VRDB_W_NODE] -= top.nnodes;
        --w.used[VRDB_W_STATEMENT];
    }
}

void resetrecord(VRDB_Statement* s) {
    s->args = nullptr;
    s->nargs = s->argpos = 0;
    s->kind = VRDB_S_PLAIN;
    s->dbkey = s->destkey = 0;
    s->dest = VRDB_UNKNOWNNAME;
    s->cursor = nullptr;
    s->indexname = 0;
    s->unique = s->star = s->hasdests = s->namearg = s->nocache = false;
    s->nsites = 0;
    s->nvalues = s->ndests = s->nfrom = s->nnodes = s->norder = 0;
    s->root = nullptr;
    s->error = 0;
    s->scratchfill = 0;
    VRDB_WorkAreas& w = g_areas;
    // The arrays start at the current tops of the areas. The entries of a statement stay
    // contiguous only as long as nobody else claims any before it is done.
    s->values = w.values + w.used[VRDB_W_VALUE];
    s->dests = w.dests + w.used[VRDB_W_DEST];
    s->from = w.froms + w.used[VRDB_W_FROM];
    s->nodes = w.nodes + w.used[VRDB_W_NODE];
}
} // namespace

VRDB_WorkAreas& VRDB_workareas() {
    return g_areas;
}

void VRDB_execute(VRDB_Statement* s, VRDB_QueryResult* r) {
    Run run = RUN_NONE;
    // A text kept earlier skips the parse altogether. Its arguments are checked as after a parse,
    // as restore reports success even when binding them recorded an error.
    if (restore(s, &run)) {
        if (!argsok(s))
            return finish(r, s->error, 0);
        switch (run) {
        case RUN_SELECTONE:
            return runselectone(s, r);
        case RUN_AGGREGATES:
            return runaggregates(s, r);
        case RUN_UPDATE:
            return runupdate(s, r);
        case RUN_REMOVE:
            return runremove(s, r);
        // Only RUN_INSERTSET is left for this case, since restore turns down an empty slot.
        default:
            return runinsertset(s, r);
        }
    }
    // An optional "use D" in front replaces the database for the rest of the statement. The
    // destination falls back to it when it names none of its own.
    if (tok(s) == VRDB_T_USE) {
        VRDB_shift(s);
        s->dbkey = name(s);
    }
    const int k = tok(s);
    VRDB_shift(s);
    switch (k) {
    case VRDB_T_SELECT:
        return select(s, r);
    case VRDB_T_INSERT:
        return insert(s, r);
    case VRDB_T_FETCH:
        return fetch(s, r);
    case VRDB_T_DELETE:
        return remove(s, r);
    case VRDB_T_UPDATE:
        return update(s, r);
    case VRDB_T_DECLARE:
    case VRDB_T_CREATE:
        // "declare" and "create" are interchangeable here; the placeholder that follows, cursor or
        // index identifier, tells which statement is meant.
        if (tok(s) == VRDB_T_C)
            return declare(s, r);
        if (tok(s) == VRDB_T_I)
            return createindex(s, r);
        return;
    default:
        return; // an unknown first word does nothing
    }
}

namespace {
bool textdest(const VRDB_Dest& d) {
    return d.kind == VRDB_D_TEXT || d.kind == VRDB_D_BYTES;
}

// Finds the cells of a column list the text stamp names in cursor c and keeps
// them there; false when a column is missing or the list is too long.
bool bindcells(VRDB_CursorNode* c, const VRDB_Value* values, const VRDB_Dest* dests,
               std::uint32_t n, std::uint64_t stamp) {
    // The old binding is withdrawn before the cells are overwritten. If a column is missing
    // halfway, the cursor is left without a list and not with a mixture of two.
    c->boundlist = nullptr;
    if (n > VRDB_CursorNode::kColumns)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        VRDB_Cell& cell = c->boundcells[i];
        if (VRDB_cursorcell(c, i, values[i], &cell) != VRDB_OK)
            return false;
        // A one-table cursor reads its own table whatever the entry names; an
        // entry naming another one gets no text.
        const bool other = c->kind != VRDB_CUR_RESULT && values[i].table != 0 &&
                           values[i].table != VRDB_END && cell.table->name != values[i].table;
        // A need of 0 stands for a cell read without a buffer, as numbers are; boundread skips the
        // size test for it.
        c->boundneed[i] =
            !textdest(dests[i]) || other
                ? 0
                : static_cast<std::uint16_t>(readbytes(cell.table->fields[cell.field]));
    }
    // Set only after the last cell was found, this is what marks the binding as usable.
    c->boundlist = values;
    c->boundstamp = stamp;
    c->boundcount = static_cast<std::uint8_t>(n);
    return true;
}

// The row of a fetch by a known text: columns from what the cursor keeps,
// every variable large enough to be read into (nothing is staged). False,
// with nothing done, otherwise.
bool boundread(VRDB_QueryResult* r, VRDB_CursorNode* c, VRDB_Cursor* cursor,
               const VRDB_Value* values, const VRDB_Dest* dests, std::uint32_t n,
               std::uint64_t stamp) {
    // The address alone would not be enough: a kept list's slot can be taken over by another text
    // at the same address, and then only the stamp or count differs.
    if ((c->boundlist != values || c->boundstamp != stamp || c->boundcount != n) &&
        !bindcells(c, values, dests, n, stamp))
        return false;
    for (std::uint32_t i = 0; i < n; ++i)
        if (c->boundneed[i] && dests[i].address && dests[i].size < c->boundneed[i])
            return false;
    // The row number moves on here, after the last point at which the function can return false.
    // The ordinary fetch that follows a false result thus reads the same row and skips none.
    const std::uint32_t rc =
        VRDB_fetchmove(c, VRDB_FETCH_ABSOLUTE, static_cast<std::int32_t>(cursor->row++));
    if (rc != VRDB_OK) {
        finish(r, rc, 0);
        return true;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const VRDB_Dest& d = dests[i];
        if (!d.address)
            continue;
        VRDB_Value v{};
        v.buffer = c->boundneed[i] ? d.address : nullptr;
        VRDB_readcell(c, c->boundcells[i], &v);
        VRDB_storevalue(v, d);
    }
    finish(r, VRDB_OK, 1);
    return true;
}

// A fetch by a text run before reads its row without a statement record,
// the lexer or the parse: the cursor's columns and the text's targets are
// known, and only the arguments are bound. False, with nothing done, for
// anything else; the statement then runs the ordinary way and reports what
// is wrong with it.
bool knownfetch(VRDB_QueryResult* r, const char* text, const VRDB_Arg* args, std::uint32_t count) {
    const VRDB_WorkAreas& w = g_areas;
    // With no free statement record this way is declined as well, so the call ends in the same
    // VRDB_ENOMEM that the ordinary way reports.
    if (count == 0 || args[0].kind != VRDB_ArgKind::Cursor || !w.statements ||
        w.used[VRDB_W_STATEMENT] >= w.cap[VRDB_W_STATEMENT])
        return false;
    std::uint64_t stamp = 0;
    if (VRDB_knowntext(text, &stamp) != VRDB_T_FETCH)
        return false;
    auto* cursor = static_cast<VRDB_Cursor*>(const_cast<void*>(args[0].p));
    VRDB_CursorNode* c = VRDB_findcursor(cursor->handle);
    if (!c)
        return false;
    if (const VRDB_Statement* fast = cursor->statement) {
        // The declaration's into-list serves every fetch; nothing after the
        // cursor is read.
        if (fast < w.statements || fast >= w.statements + w.used[VRDB_W_STATEMENT] ||
            fast->kind != VRDB_S_FASTCURSOR)
            return false;
        // nvalues includes the end entry, which is not a column.
        const std::uint32_t n = fast->nvalues ? fast->nvalues - 1 : 0;
        return boundread(r, c, cursor, fast->values, fast->dests, n, stamp);
    }
    CompiledFetch& known = fetchslot(stamp);
    if (known.stamp != stamp)
        return false;
    // A loop fetches into the same variables row after row: their binding
    // from the last run serves while the arguments are the same.
    if (!known.bound || known.nargs != count || !sameargs(known.args, args + 1, count - 1)) {
        // Cleared first because the targets are overwritten one by one. If an argument does not
        // fit, the half-made binding is not reused by the next call.
        known.bound = false;
        // Argument 0 is the cursor. Take three columns of which the second has no "into": columns
        // one and three use arguments 1 and 2, the position ends at 3, and the call must have
        // passed exactly 3 arguments.
        std::uint32_t a = 1;
        for (std::uint32_t i = 0; i < known.count; ++i) {
            VRDB_Dest* d = &known.dests[i];
            *d = VRDB_Dest{};
            if (known.into[i] < 0)
                continue;
            if (a == count || !bindtarget(known.into[i], &args[a++], d))
                return false;
        }
        if (a != count)
            return false;
        // Each of these arguments was matched to one column, so there are at most as many as the
        // kept list has columns and they fit the array.
        std::copy(args + 1, args + count, known.args);
        known.nargs = count;
        known.bound = true;
    }
    return boundread(r, c, cursor, known.values, known.dests, known.count, stamp);
}
} // namespace

std::uint32_t VRDB_queryargs(VRDB_QueryResult* result, const char* text, const VRDB_Arg* args,
                             std::uint32_t count) {
    VRDB_QueryResult local;
    // A caller may leave out the result; the code below then writes to a local one and only the
    // returned status remains.
    VRDB_QueryResult* r = result ? result : &local;
    *r = VRDB_QueryResult{0, 0, 0, 0};
    // The marker is dropped when it is the last argument, so that it does not count as a surplus
    // one in argsok.
    if (count > 0 && args[count - 1].kind == VRDB_ArgKind::Int &&
        static_cast<std::uint32_t>(args[count - 1].i) == VRDB_ENDMARK)
        --count;
    if (knownfetch(r, text, args, count))
        return r->status;
    VRDB_WorkAreas& w = g_areas;
    if (!w.statements || w.used[VRDB_W_STATEMENT] >= w.cap[VRDB_W_STATEMENT]) {
        r->status = VRDB_ENOMEM;
        return r->status;
    }
    // The record is taken from the stack before it is reset, and it is the topmost one from here
    // on, which is what lets it claim entries in the work areas.
    VRDB_Statement* s = &w.statements[w.used[VRDB_W_STATEMENT]++];
    resetrecord(s);
    s->args = args;
    s->nargs = count;
    VRDB_lexstart(s, text);
    VRDB_execute(s, r);
    VRDB_lexend(s);
    // The argument array belongs to the caller and is not needed after the run, so a record that
    // stays for a fast cursor keeps no pointer to it.
    s->args = nullptr;
    // A fast cursor keeps its record and entries for the fetches to come. Any other statement is
    // marked and popped at once, along with released records directly beneath it.
    if (s->kind != VRDB_S_FASTCURSOR) {
        s->kind = VRDB_S_RELEASED;
        popreleased();
    }
    return r->status;
}

std::uint32_t VRDB_initpools(std::uint32_t statements, std::uint32_t values,
                             std::uint32_t destinations, std::uint32_t froms, std::uint32_t nodes) {
    // Earlier areas are freed first, even if the new sizes then turn out to be refused, so
    // statements and cursors from before do not carry over.
    VRDB_freepools();
    if (!statements || !values || !destinations || !froms || !nodes)
        return VRDB_EARG;
    VRDB_WorkAreas& w = g_areas;
    void* mem = VRDB_engine().memory;
    auto* st =
        static_cast<VRDB_Statement*>(VRDB_memalloc(mem, statements * sizeof(VRDB_Statement)));
    if (!st)
        return VRDB_ENOMEM;
    // The memory comes raw, so the records are constructed in place. The other areas need no such
    // step: their entries are assigned in full when they are taken.
    for (std::uint32_t i = 0; i < statements; ++i)
        new (&st[i]) VRDB_Statement{};
    w.statements = st;
    w.cap[VRDB_W_STATEMENT] = statements;
    w.values = static_cast<VRDB_Value*>(VRDB_memalloc(mem, values * sizeof(VRDB_Value)));
    if (!w.values)
        return VRDB_ENOMEM;
    // A capacity is set only once its memory exists. If a later area fails, those already made are
    // recorded in the work areas for VRDB_freepools to release, and the missing ones have capacity
    // 0, so taking an entry from them fails with VRDB_ENOMEM.
    w.cap[VRDB_W_VALUE] = values;
    w.dests = static_cast<VRDB_Dest*>(VRDB_memalloc(mem, destinations * sizeof(VRDB_Dest)));
    if (!w.dests)
        return VRDB_ENOMEM;
    w.cap[VRDB_W_DEST] = destinations;
    w.froms = static_cast<VRDB_From*>(VRDB_memalloc(mem, froms * sizeof(VRDB_From)));
    if (!w.froms)
        return VRDB_ENOMEM;
    w.cap[VRDB_W_FROM] = froms;
    w.nodes = static_cast<VRDB_Node*>(VRDB_memalloc(mem, nodes * sizeof(VRDB_Node)));
    if (!w.nodes)
        return VRDB_ENOMEM;
    w.cap[VRDB_W_NODE] = nodes;
    return VRDB_OK;
}

void VRDB_freepools() {
    VRDB_WorkAreas& w = g_areas;
    void* mem = VRDB_engine().memory;
    VRDB_memfree(mem, w.statements);
    VRDB_memfree(mem, w.values);
    VRDB_memfree(mem, w.dests);
    VRDB_memfree(mem, w.froms);
    VRDB_memfree(mem, w.nodes);
    // Pointers, fill levels and capacities are reset together. A cursor that still refers to an
    // old record then fails the range test in VRDB_freecursor.
    w = VRDB_WorkAreas{};
}

std::uint32_t VRDB_freecursor(VRDB_Cursor* cursor) {
    if (!cursor)
        return VRDB_ENOCURSOR;
    VRDB_WorkAreas& w = g_areas;
    VRDB_Statement* s = cursor->statement;
    // Only a record that is still one of the live records is released.
    if (s && s >= w.statements && s < w.statements + w.used[VRDB_W_STATEMENT] &&
        s->kind == VRDB_S_FASTCURSOR) {
        // Marking comes before popping: if newer fast cursors lie above this record, it stays on
        // the stack in released form until they are freed too.
        s->kind = VRDB_S_RELEASED;
        popreleased();
    }
    cursor->statement = nullptr;
    // The engine's cursor is closed for both forms, whether or not a statement record was
    // attached, and its status is the one returned.
    const std::uint32_t rc = VRDB_closecursor(cursor->handle);
    cursor->handle = 0;
    return rc;
}
