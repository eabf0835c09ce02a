/*
 * Keeps the process's single engine: its memory pools, the list of databases found by key, and the
 * stack of scopes that decides which database key 0 stands for. VRDB_init must succeed before a
 * database can be created, and calling it on a running engine shuts that one down first. Each
 * database has a memory context of its own, while its descriptor lives in engine memory, so the
 * engine's context is released last. VRDB_begin and VRDB_end push and pop scopes, and VRDB_resolve
 * searches them from the top to turn a key and a table name into pointers.
 */
#include "lib/tdb/database.h"

#include "lib/tdb/cursor.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/query.h"
#include "lib/tdb/table.h"

#include <new>

namespace {
VRDB_Engine g_engine;

const VRDB_Config kDefaults{0, 100, 20, 10, 10, 5, 5, 100, 20};

// Also runs when VRDB_init fails halfway, at which point the pools after the failing one have not
// been created by that call.
void destroypools(VRDB_Engine& e) {
    VRDB_pooldestroy(&e.nodes);
    VRDB_pooldestroy(&e.cursors);
    VRDB_pooldestroy(&e.queries);
    VRDB_pooldestroy(&e.indexes);
}
} // namespace

VRDB_Engine& VRDB_engine() {
    return g_engine;
}

void VRDB_startup(VRDB_Config* config) {
    if (config)
        *config = kDefaults;
}

std::uint32_t VRDB_init(const VRDB_Config* config) {
    const VRDB_MemFuncs* mf = VRDB_getmemfuncs();
    if (!mf)
        return VRDB_EARG;
    if (g_engine.ready)
        VRDB_shutdown();
    VRDB_Engine& e = g_engine;
    e.config = config ? *config : kDefaults;
    e.databases = nullptr;
    e.scopecount = 0;
    e.cursorlist = nullptr;
    e.memory = nullptr;
    if (mf->memcreate(0, e.config.memsize, &e.memory) != 0)
        return VRDB_ENOMEM;
    const VRDB_Config& c = e.config;
    if (!VRDB_poolcreate(&e.nodes, e.memory, sizeof(VRDB_Node), c.nodefirst, c.nodegrowth) ||
        !VRDB_poolcreate(&e.cursors, e.memory, sizeof(VRDB_CursorNode), c.cursorfirst,
                         c.cursorgrowth) ||
        !VRDB_poolcreate(&e.queries, e.memory, sizeof(VRDB_Query), c.queryfirst, c.querygrowth) ||
        !VRDB_poolcreate(&e.indexes, e.memory, sizeof(VRDB_Index) + 2 * sizeof(VRDB_Key),
                         c.indexfirst, c.indexgrowth)) {
        destroypools(e);
        mf->memrelease(e.memory);
        return VRDB_ENOMEM;
    }
    // Set last: until then VRDB_create refuses and VRDB_shutdown returns at once.
    e.ready = true;
    return VRDB_OK;
}

void VRDB_shutdown() {
    VRDB_Engine& e = g_engine;
    if (!e.ready)
        return;
    // Cursors point into tables, so they go before the tables do. VRDB_cursorfree has to take the
    // head off cursorlist, or the loop would not end.
    while (e.cursorlist)
        VRDB_cursorfree(e.cursorlist);
    while (e.databases) {
        VRDB_Database* db = e.databases;
        while (VRDB_Table* t = db->tables) {
            db->tables = t->next;
            VRDB_tabledestroy(t);
        }
        // The link and the memory context are read out before the descriptor holding them is
        // freed.
        e.databases = db->next;
        if (const VRDB_MemFuncs* mf = VRDB_getmemfuncs())
            mf->memrelease(db->memory);
        VRDB_memfree(e.memory, db);
    }
    destroypools(e);
    if (const VRDB_MemFuncs* mf = VRDB_getmemfuncs())
        mf->memrelease(e.memory);
    // Back to the initial state, so no scope entry or pool pointer survives into the next
    // VRDB_init.
    e = VRDB_Engine{};
}

VRDB_Database* VRDB_finddb(std::uint32_t key) {
    for (VRDB_Database* db = g_engine.databases; db; db = db->next)
        if (db->key == key)
            return db;
    return nullptr;
}

std::uint32_t VRDB_create(std::uint32_t key, std::uint32_t memsize) {
    if (!g_engine.ready)
        return VRDB_EARG;
    if (VRDB_finddb(key))
        return VRDB_EDBEXISTS;
    void* context = nullptr;
    const VRDB_MemFuncs* mf = VRDB_getmemfuncs();
    if (mf->memcreate(key, memsize, &context) != 0)
        return VRDB_ENOMEM;
    void* mem = VRDB_memalloc(g_engine.memory, sizeof(VRDB_Database));
    // The new context is not yet reachable from the database list, so it has to be released here
    // or it would be lost.
    if (!mem) {
        mf->memrelease(context);
        return VRDB_ENOMEM;
    }
    auto* db = new (mem) VRDB_Database{};
    db->key = key;
    db->memory = context;
    VRDB_Database** link = &g_engine.databases;
    while (*link)
        link = &(*link)->next;
    *link = db;
    return VRDB_OK;
}

std::uint32_t VRDB_close(std::uint32_t key) {
    VRDB_Database* db = VRDB_finddb(key);
    if (!db)
        return VRDB_ENODB;
    VRDB_cursorscloseall(db);
    // Relies on VRDB_freetable unlinking the head. If it reports an error, the database stays open
    // with its remaining tables, but its cursors are already closed.
    while (db->tables) {
        const std::uint32_t rc = VRDB_freetable(db->tables);
        if (rc != VRDB_OK)
            return rc;
    }
    for (VRDB_Database** link = &g_engine.databases; *link; link = &(*link)->next) {
        if (*link == db) {
            *link = db->next;
            break;
        }
    }
    VRDB_getmemfuncs()->memrelease(db->memory);
    VRDB_memfree(g_engine.memory, db);
    return VRDB_OK;
}

std::uint32_t VRDB_begin(std::uint32_t key, const std::uint32_t* tables,
                         const std::uint32_t* keys) {
    VRDB_Engine& e = g_engine;
    if (!VRDB_finddb(key))
        return VRDB_ENODB;
    if (e.scopecount >= VRDB_SCOPEMAX)
        return VRDB_ENOMEM;
    // The plain entry goes below its bindings, which is how VRDB_end finds where a scope starts.
    // It may take the 50th place while a binding may not: with 48 entries the plain one becomes
    // the 49th and the first binding is refused. Entries pushed before such a refusal stay until
    // VRDB_end pops them.
    e.scope[e.scopecount++] = VRDB_Scope{key, 0};
    for (std::uint32_t i = 0; tables && keys && tables[i] != VRDB_END && keys[i] != VRDB_END; ++i) {
        if (e.scopecount + 1 >= VRDB_SCOPEMAX)
            return VRDB_ENOMEM; // a binding may not become the 50th entry
        e.scope[e.scopecount++] = VRDB_Scope{keys[i], tables[i]};
    }
    return VRDB_OK;
}

std::uint32_t VRDB_end() {
    VRDB_Engine& e = g_engine;
    std::uint32_t n = e.scopecount;
    // Skips the bindings on top to reach the plain entry below them, then drops that too. With
    // plain 5, plain 7 and one binding, n goes from 3 to 2 and one entry remains, making 5 current
    // again.
    while (n > 0 && e.scope[n - 1].table != 0)
        --n;
    if (n == 0)
        return VRDB_ENODB;
    e.scopecount = n - 1;
    return VRDB_OK;
}

// Gives 0 when the stack has no plain entry. Callers then look up key 0, which succeeds if a
// database was created under that key.
std::uint32_t VRDB_currentdb() {
    const VRDB_Engine& e = g_engine;
    for (std::uint32_t i = e.scopecount; i-- > 0;)
        if (e.scope[i].table == 0)
            return e.scope[i].key;
    return 0;
}

std::uint32_t VRDB_resolvedb(std::uint32_t key, VRDB_Database** db) {
    if (key == 0)
        key = VRDB_currentdb();
    *db = VRDB_finddb(key);
    return *db ? VRDB_OK : VRDB_ENODB;
}

std::uint32_t VRDB_resolve(std::uint32_t key, std::uint32_t table, VRDB_Database** db,
                           VRDB_Table** out) {
    *out = nullptr;
    *db = nullptr;
    const VRDB_Engine& e = g_engine;
    // An explicit key bypasses the scopes. For key 0 the topmost binding of this table wins over
    // the current database; table 0 matches no binding, because 0 marks plain entries.
    if (key == 0) {
        bool named = false;
        for (std::uint32_t i = e.scopecount; i-- > 0 && !named;) {
            if (e.scope[i].table != table || table == 0)
                continue;
            named = true;
            key = e.scope[i].key;
            // A binding with key 0 defers to scopes opened after it. Plain entries below it,
            // including the one of its own VRDB_begin, are not considered, and without one above,
            // key stays 0.
            if (key == 0) {
                // The topmost plain entry above the binding.
                for (std::uint32_t j = e.scopecount; j-- > i + 1;) {
                    if (e.scope[j].table == 0) {
                        key = e.scope[j].key;
                        break;
                    }
                }
            }
        }
        if (!named)
            key = VRDB_currentdb();
    }
    *db = VRDB_finddb(key);
    if (!*db)
        return VRDB_ENODB;
    *out = VRDB_findtable(*db, table);
    return *out ? VRDB_OK : VRDB_ENOTABLE;
}
