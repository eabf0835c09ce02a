/*
 * Compiles a from list and a condition into a query context taken from the engine's pool, and
 * frees such contexts. Compilation resolves each table and binds its own condition, then binds the
 * overall condition and pushes what it can down to single tables; what is left becomes the
 * residual. The context owns the trees stored in it, so a failed compile passes the half-built
 * context to the freeing function, while a tree not yet stored is freed on the spot.
 */
#include "lib/tdb/query.h"

#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/table.h"

#include <new>

namespace {
bool issub(std::uint32_t kind) {
    return kind >= VRDB_K_SUBINT && kind <= VRDB_K_SUBFLOAT;
}

// Moves every comparison of a field with a constant that hangs from the root
// through "and" nodes only into its table's condition; returns what is left.
std::uint32_t split(VRDB_Query* q, VRDB_Node* n, VRDB_Node** left) {
    *left = n;
    if (!n)
        return VRDB_OK;
    if (n->op == VRDB_OP_AND) {
        VRDB_Node* rest[2] = {nullptr, nullptr};
        VRDB_Operand* side[2] = {&n->left, &n->right};
        for (int i = 0; i < 2; ++i) {
            if (!issub(side[i]->kind))
                return VRDB_OK; // an "and" over plain operands stays residual
        }
        // Each child is unhooked while it is split, and its remainder is hooked back before the
        // result code is looked at. On a failure no moved comparison can then be reached both from
        // this node and from its table.
        for (int i = 0; i < 2; ++i) {
            auto* child = static_cast<VRDB_Node*>(const_cast<void*>(side[i]->ptr));
            side[i]->ptr = nullptr;
            const std::uint32_t rc = split(q, child, &rest[i]);
            side[i]->ptr = rest[i];
            if (rc != VRDB_OK)
                return rc;
        }
        if (rest[0] && rest[1])
            return VRDB_OK;
        *left = rest[0] ? rest[0] : rest[1];
        // Blanking the operands keeps VRDB_exprfree from following them into the surviving side.
        // With "T0.a = 5 and T0.b = T1.c" the first part moves to table 0, the second replaces the
        // "and", and the emptied node alone is freed.
        n->left = n->right = VRDB_Operand{};
        VRDB_exprfree(n);
        return VRDB_OK;
    }
    // A comparison that still has its constant on the left does not match here and stays residual.
    if ((n->op & VRDB_OP_COMPARISON) && n->left.kind == VRDB_K_FIELD &&
        n->right.kind <= VRDB_K_FLOAT) {
        VRDB_QueryTable& qt = q->t[n->left.aux];
        VRDB_Node* joined = nullptr;
        const std::uint32_t rc = VRDB_andjoin(qt.condition, n, &joined);
        if (rc != VRDB_OK)
            return rc;
        qt.condition = joined;
        *left = nullptr;
    }
    return VRDB_OK;
}
} // namespace

VRDB_Query* VRDB_querycreate() {
    void* mem = VRDB_pooltake(&VRDB_engine().queries);
    // Default-initialised: the compiled conditions are set up table by table
    // as the query is compiled; clearing all would cost more than the query.
    return mem ? new (mem) VRDB_Query : nullptr;
}

void VRDB_queryfree(VRDB_Query* q) {
    if (!q)
        return;
    // Entries past count are walked too; their initialisers left condition and index null.
    for (std::uint32_t i = 0; i < VRDB_MAXTABLES; ++i) {
        VRDB_QueryTable& qt = q->t[i];
        VRDB_exprfree(qt.condition);
        // A temporary index that still has users outlives the query.
        if (qt.index && qt.index->temporary && qt.index->users == 0) {
            VRDB_indexfree(qt.index);
        }
    }
    VRDB_exprfree(q->residual);
    // The pool links given-back objects through their first word, so the object must be finished
    // before it goes back.
    q->~VRDB_Query();
    VRDB_poolgive(&VRDB_engine().queries, q);
}

std::uint32_t VRDB_andjoin(VRDB_Node* a, VRDB_Node* b, VRDB_Node** out) {
    if (!a || !b) {
        *out = a ? a : b;
        return VRDB_OK;
    }
    VRDB_Node* n = VRDB_nodealloc();
    // On this failure neither tree is taken and *out is untouched: the caller still owns both.
    if (!n)
        return VRDB_ENOMEM;
    n->op = VRDB_OP_AND;
    n->left = VRDB_Operand{VRDB_K_SUB, 0, 0, 0, a};
    n->right = VRDB_Operand{VRDB_K_SUB, 0, 0, 0, b};
    *out = n;
    return VRDB_OK;
}

std::uint32_t VRDB_querycompile(std::uint32_t dbkey, const VRDB_From* from,
                                const VRDB_Node* condition, VRDB_Query** out) {
    *out = nullptr;
    VRDB_Query* q = VRDB_querycreate();
    if (!q)
        return VRDB_ENOMEM;
    std::uint32_t rc = VRDB_OK;
    q->residualfilter.ready = false;
    for (const VRDB_From* f = from; f && f->table != VRDB_END && rc == VRDB_OK; ++f) {
        if (q->count == VRDB_MAXTABLES) {
            rc = VRDB_ETOOMANYTABLES;
            break;
        }
        const std::uint32_t i = q->count;
        VRDB_Database* db = nullptr;
        rc = VRDB_resolve(dbkey, f->table, &db, &q->tables[i]);
        if (rc != VRDB_OK)
            break;
        q->t[i].table = q->tables[i];
        q->t[i].filter.ready = q->t[i].posfilter.ready = false;
        q->t[i].join = i == 0 ? VRDB_JOIN_FIRST : (f->join == 1 ? VRDB_JOIN_LEFT : VRDB_JOIN_INNER);
        // Counted before binding. The bind sees i + 1 tables, so the third entry's condition can
        // refer to tables 0 to 2 but not to later ones.
        q->count = i + 1;
        rc = VRDB_bind(f->condition, &q->t[i].condition, q->tables, i + 1, VRDB_BIND_STATEMENT);
    }
    if (rc == VRDB_OK && q->count == 0)
        rc = VRDB_ENOTABLE;
    if (rc == VRDB_OK) {
        VRDB_Node* bound = nullptr;
        rc = VRDB_bind(condition, &bound, q->tables, q->count, VRDB_BIND_STATEMENT);
        // The context does not hold this tree yet, so VRDB_queryfree would not reach it.
        if (rc != VRDB_OK) {
            VRDB_exprfree(bound);
        } else if (q->count == 1) {
            VRDB_Node* joined = nullptr;
            rc = VRDB_andjoin(q->t[0].condition, bound, &joined);
            if (rc == VRDB_OK)
                q->t[0].condition = joined;
            else
                VRDB_exprfree(bound);
        } else {
            // On a failure the tree stays whole: moved parts belong to their tables.
            rc = split(q, bound, &q->residual);
        }
    }
    if (rc != VRDB_OK) {
        VRDB_queryfree(q);
        return rc;
    }
    *out = q;
    return VRDB_OK;
}

bool VRDB_queryuses(const VRDB_Query* q, const VRDB_Table* table) {
    for (std::uint32_t i = 0; i < q->count; ++i)
        if (q->tables[i] == table)
            return true;
    return false;
}
