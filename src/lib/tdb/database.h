// Databases by caller-chosen key, the engine's pools and the scope stack that
// decides in which database a table name is found.
#pragma once

#include "lib/tdb/pool.h"

#include <cstdint>

struct VRDB_Table;
struct VRDB_CursorNode;
struct VRDB_MemFuncs;

struct VRDB_Database {
    VRDB_Database* next = nullptr; // databases in creation order
    VRDB_Table* tables = nullptr;
    std::uint32_t key = 0;
    void* memory = nullptr; // memory context from the memcreate callback
};

// Engine configuration: memory hint, then first block and growth of the
// expression-node, cursor-node, query-context and small-index pools.
struct VRDB_Config {
    std::uint32_t memsize;
    std::uint32_t nodefirst, nodegrowth;
    std::uint32_t cursorfirst, cursorgrowth;
    std::uint32_t queryfirst, querygrowth;
    std::uint32_t indexfirst, indexgrowth;
};

constexpr std::uint32_t VRDB_SCOPEMAX = 50;

struct VRDB_Scope {
    std::uint32_t key;
    std::uint32_t table; // 0: a plain entry that makes key the current database
};

struct VRDB_Engine {
    bool ready = false;
    VRDB_Config config{};
    void* memory = nullptr;
    VRDB_Database* databases = nullptr;
    VRDB_Scope scope[VRDB_SCOPEMAX] = {};
    std::uint32_t scopecount = 0;
    VRDB_Pool nodes, cursors, queries, indexes;
    VRDB_CursorNode* cursorlist = nullptr; // all open cursors, newest first
};

VRDB_Engine& VRDB_engine();

void VRDB_startup(VRDB_Config* config);
std::uint32_t VRDB_init(const VRDB_Config* config);
// Closes every database and destroys the pools (for tests and program end).
void VRDB_shutdown();
std::uint32_t VRDB_create(std::uint32_t key, std::uint32_t memsize);
std::uint32_t VRDB_close(std::uint32_t key);
VRDB_Database* VRDB_finddb(std::uint32_t key);

std::uint32_t VRDB_begin(std::uint32_t key, const std::uint32_t* tables, const std::uint32_t* keys);
std::uint32_t VRDB_end();
std::uint32_t VRDB_currentdb();
std::uint32_t VRDB_resolve(std::uint32_t key, std::uint32_t table, VRDB_Database** db,
                           VRDB_Table** out);
// Key 0 means the current database.
std::uint32_t VRDB_resolvedb(std::uint32_t key, VRDB_Database** db);
