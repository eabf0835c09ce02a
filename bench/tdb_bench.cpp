// The table database against SQLite in memory on the same league-like data:
// 4,000 players, 30 teams. Point lookups by index, a filtered scan, an
// aggregate by team, a join, updates and the reading of a whole table. SQLite statements are
// prepared once (outside the timing) and updates run inside one transaction per batch; the table
// database is handed its statement text on every call, as the game does, one call a fetched row
// (it parses a text once and keeps the parse; a fetch by a known text binds its variables and
// reads through the columns its cursor found for it; a one-table select, aggregate or update keeps
// its plan while its table is unchanged; tables are looked up and conditions bound on every call).
//
// SQLite runs three ways: as configured by default (serialized connection,
// the team index), at its best for reads (no connection mutex, covering
// indexes for the scan, the aggregate and the join) and at its best for
// updates (no connection mutex, no index beyond the ones the statement needs,
// as extra indexes only slow its updates). At the end the ratio of the table
// database's time to each SQLite time of the same run is printed per shape.
#include "lib/platform/memory/mem.h"
#include "lib/tdb/database.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr int kPlayers = 4000;
constexpr int kTeams = 30;
constexpr int kBatch = 100; // updates per iteration

// Packs four characters into a number, the first in the highest byte: "XDNI" gives 0x58444E49. The
// array reference of length 5 accepts a four-character literal with its terminator and rejects
// other lengths at compile time. The statement texts spell the same names in the same order, so
// both spellings must change together.
std::uint32_t code(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Deterministic data: a small linear congruential generator.
struct Gen {
    // The fixed seed gives the same rows on every run, so results can be compared between runs.
    std::uint32_t s = 2004;
    std::uint32_t next(std::uint32_t n) {
        // The arithmetic wraps at 32 bits by design. The low eight bits are dropped because they
        // repeat quickly in such a generator. From 2004 the first state is 54645027, which shifted
        // is 213457, and modulo 30 that is 7, so player 0 is in team 7. n must not be zero.
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

struct Player {
    int index, team, goals, assists;
    float rating;
    char name[16];
};

// Fills one static table on the first call and returns it afterwards, so both databases are loaded
// from identical rows. The order of the next() calls is part of the data: adding or moving one
// changes all the values drawn after it.
const Player* players() {
    static Player p[kPlayers];
    static bool made = false;
    if (!made) {
        Gen g;
        for (int i = 0; i < kPlayers; ++i) {
            p[i].index = i;
            p[i].team = static_cast<int>(g.next(kTeams));
            // Goals run from 0 to 60 and assists from 0 to 80. The limits in the scan and join
            // benchmarks select from these ranges.
            p[i].goals = static_cast<int>(g.next(61));
            p[i].assists = static_cast<int>(g.next(81));
            p[i].rating = static_cast<float>(g.next(1000)) / 10.0f;
            std::snprintf(p[i].name, sizeof p[i].name, "Player%04d", i);
        }
        made = true;
    }
    return p;
}

// Aborts rather than returning, so a failed statement cannot end up as a fast time in the results.
// The SQLite step checks pass 0 as the code.
void fail(const char* what, std::uint32_t rc) {
    std::fprintf(stderr, "%s failed: %u\n", what, rc);
    std::abort();
}

// ---- the table database -------------------------------------------------

// Database 1 has the indexes SQLite has by default, database 2 also those
// SQLite has at its best for reads, so that each comparison has the same indexes on both sides.
struct Tdb {
    // The memory functions go in before startup, and the pools are set up before the first
    // database is created.
    Tdb() {
        MEM_ensureinit();
        VRDB_setmemfuncs(VRDB_heapmemfuncs());
        VRDB_Config config;
        VRDB_startup(&config);
        VRDB_init(&config);
        VRDB_initpools(3, 127, 80, 6, 30);
        for (std::uint32_t key : {1u, 2u})
            make(key);
    }
    // Creates and loads one database. VRDB_begin makes it the current one, which matters because
    // the statements below name tables but no database. The matching VRDB_end lets the next call
    // begin the other key.
    void make(std::uint32_t key) {
        VRDB_create(key, 0);
        VRDB_begin(key, nullptr, nullptr);
        VRDB_Database* db = VRDB_finddb(key);
        // Each list ends with a VRDB_END entry. The last number of a field is its width in bits,
        // matching the sizes in the insert statements: 16 for %u2, 8 for %u1, 32 for %f4. The
        // ranges fit: player indexes stay below 4000, teams below 30 and assists at or below 80.
        const VRDB_FieldSpec play[] = {{3, 0, code("XDNI"), 16},  {3, 0, code("MAET"), 8},
                                       {0, 0, code("EMAN"), 128}, {2, 0, code("LAOG"), 16},
                                       {3, 0, code("TSSA"), 8},   {4, 0, code("GTRA"), 32},
                                       {0, 0, VRDB_END, 0}};
        const VRDB_FieldSpec team[] = {{3, 0, code("XDNI"), 8},
                                       {0, 0, code("EMAN"), 128},
                                       {0, 0, code("YTIC"), 128},
                                       {0, 0, VRDB_END, 0}};
        // The tables are created for exactly the number of rows loaded below, so raising the row
        // count means raising the constants.
        VRDB_createtable(db, code("YALP"), play, kPlayers);
        VRDB_createtable(db, code("MAET"), team, kTeams);
        for (int t = 0; t < kTeams; ++t) {
            char name[16], city[16];
            std::snprintf(name, sizeof name, "Team%02d", t);
            std::snprintf(city, sizeof city, "City%02d", t);
            // Statements that return no rows pass nullptr for the result. The variable arguments
            // are closed by VRDB_ENDMARK, and their order and types must follow the format marks
            // in the text.
            const std::uint32_t rc = VRDB_query(
                nullptr, "insert into 'MAET' set 'XDNI' = %u1 and 'EMAN' = %s and 'YTIC' = %s", t,
                name, city, VRDB_ENDMARK);
            if (rc)
                fail("team insert", rc);
        }
        const Player* p = players();
        for (int i = 0; i < kPlayers; ++i) {
            const std::uint32_t rc =
                VRDB_query(nullptr,
                           "insert into 'YALP' set 'XDNI' = %u2 and 'MAET' = %u1 and 'EMAN' = %s "
                           "and 'LAOG' = %d2 and 'TSSA' = %u1 and 'GTRA' = %f4",
                           p[i].index, p[i].team, p[i].name, p[i].goals, p[i].assists, p[i].rating,
                           VRDB_ENDMARK);
            if (rc)
                fail("player insert", rc);
        }
        // The indexes are made after the rows are in. Both databases get these three: players by
        // index, players by team, and teams by index.
        const char* indexes[] = {
            "create %i unique index on 'YALP' order by 'YALP'.'XDNI'",
            "create %i index on 'YALP' order by 'YALP'.'MAET'",
            "create %i unique index on 'MAET' order by 'MAET'.'XDNI'",
        };
        // Each index needs a name of its own, paired by position with the statement above.
        const std::uint32_t keys[] = {code("1XDI"), code("2XDI"), code("3XDI")};
        for (int i = 0; i < 3; ++i)
            if (const std::uint32_t rc = VRDB_query(nullptr, indexes[i], keys[i]))
                fail("index", rc);
        // Database 2 adds an index on goals for the scan and the join, and one on team and goals
        // for the aggregate. Both contain the goals column, so an update of goals would have to
        // maintain them. That is why the update benchmark stays on database 1.
        if (key == 2) {
            if (const std::uint32_t rc = VRDB_query(
                    nullptr, "create %i index on 'YALP' order by 'YALP'.'LAOG'", code("4XDI")))
                fail("index", rc);
            if (const std::uint32_t rc = VRDB_query(
                    nullptr, "create %i index on 'YALP' order by 'YALP'.'MAET' and 'YALP'.'LAOG'",
                    code("5XDI")))
                fail("index", rc);
        }
        VRDB_end();
    }
    ~Tdb() {
        VRDB_freepools();
        VRDB_shutdown();
    }
};

// Makes database key the current one while a benchmark runs.
struct Tdb_use {
    // The static object is built on the first use, loading both databases before any timing loop
    // starts, and lives until the program exits. Later uses only switch the current database.
    explicit Tdb_use(std::uint32_t key) {
        static Tdb t;
        VRDB_begin(key, nullptr, nullptr);
    }
    ~Tdb_use() { VRDB_end(); }
};

void BM_Tdb_PointLookup(benchmark::State& state, std::uint32_t key) {
    Tdb_use use(key);
    int k = 0;
    char name[17];
    std::int32_t goals = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 4000, so the walk visits every player once before it repeats,
        // in an order that is not sequential: 3919, 3838, 3757 and so on. The SQLite lookup uses
        // the same walk.
        k = (k + 7919) % kPlayers;
        const std::uint32_t rc =
            VRDB_query(nullptr,
                       "select 'YALP'.'EMAN' into %s and 'YALP'.'LAOG' into %d4 from 'YALP' where "
                       "'YALP'.'XDNI' = %d4\n",
                       name, &goals, k, VRDB_ENDMARK);
        if (rc)
            fail("lookup", rc);
        benchmark::DoNotOptimize(goals);
    }
}

// Declares a cursor, then fetches its rows one call at a time, as many as the declare reported.
// The limits pass players with 51 to 60 goals and fewer than 20 assists. The cursor is declared
// and freed inside the loop, so both costs are part of the time.
void BM_Tdb_FilteredScan(benchmark::State& state, std::uint32_t key) {
    Tdb_use use(key);
    std::int64_t rows = 0;
    for (auto _ : state) {
        VRDB_Cursor c;
        VRDB_QueryResult r{};
        VRDB_query(&r,
                   "declare %c cursor for select * from 'YALP' where 'YALP'.'LAOG' > %d4 and "
                   "'YALP'.'TSSA' < %d4\n",
                   &c, 50, 20, VRDB_ENDMARK);
        // Room for the 16 characters of the field and a terminator.
        char name[17];
        std::int32_t goals = 0;
        for (int i = 0; i < r.rows; ++i) {
            VRDB_QueryResult f{};
            VRDB_query(&f, "fetch from %c 'YALP'.'EMAN' into %s and 'YALP'.'LAOG' into %d4\n", &c,
                       name, &goals, VRDB_ENDMARK);
            benchmark::DoNotOptimize(goals);
        }
        rows += r.rows;
        VRDB_freecursor(&c);
    }
    // Rows per iteration. The data is the same on both sides, so this figure should equal the one
    // from the SQLite scan, and a difference means the two queries do not select the same rows.
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// One iteration runs 30 separate statements, one per team, and the SQLite side does the same
// instead of grouping in one query.
void BM_Tdb_AggregateByTeam(benchmark::State& state, std::uint32_t key) {
    Tdb_use use(key);
    for (auto _ : state) {
        for (int t = 0; t < kTeams; ++t) {
            std::int32_t sum = 0;
            std::uint32_t n = 0;
            const std::uint32_t rc = VRDB_query(
                nullptr,
                "select sum('YALP'.'LAOG') into %d4 and count(*) into %u4 from 'YALP' where "
                "'YALP'.'MAET' = %d4\n",
                &sum, &n, t, VRDB_ENDMARK);
            if (rc)
                fail("aggregate", rc);
            benchmark::DoNotOptimize(sum);
        }
    }
}

// Every player's team number exists once in the team table, so the join yields one row for each
// player with 56 to 60 goals. Each fetch takes a column from both tables.
void BM_Tdb_Join(benchmark::State& state, std::uint32_t key) {
    Tdb_use use(key);
    std::int64_t rows = 0;
    for (auto _ : state) {
        VRDB_Cursor c;
        VRDB_QueryResult r{};
        VRDB_query(&r,
                   "declare %c cursor for select * from 'YALP' inner join 'MAET' on "
                   "'MAET'.'XDNI' = 'YALP'.'MAET' where 'YALP'.'LAOG' > %d4\n",
                   &c, 55, VRDB_ENDMARK);
        char name[17], team[17];
        for (int i = 0; i < r.rows; ++i) {
            VRDB_QueryResult f{};
            VRDB_query(&f, "fetch from %c 'YALP'.'EMAN' into %s and 'MAET'.'EMAN' into %s\n", &c,
                       name, team, VRDB_ENDMARK);
            benchmark::DoNotOptimize(team[0]);
        }
        rows += r.rows;
        VRDB_freecursor(&c);
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_Tdb_Updates(benchmark::State& state, std::uint32_t key) {
    Tdb_use use(key);
    int k = 0;
    int v = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            k = (k + 7919) % kPlayers;
            // The value cycles through 0 to 60, starting with 1 for player 3919. A player comes
            // round again after 4000 updates, and as 4000 modulo 61 is 35, the value written then
            // differs from the last one, so these are real changes.
            v = (v + 1) % 61;
            const std::uint32_t rc = VRDB_query(
                nullptr, "update 'YALP' set 'YALP'.'LAOG' = %d2 where 'YALP'.'XDNI' = %d4\n", v, k,
                VRDB_ENDMARK);
            if (rc)
                fail("update", rc);
        }
    }
}

// A whole table through a fast cursor, as the cached tables read theirs.
void BM_Tdb_ReadTable(benchmark::State& state, std::uint32_t key) {
    // The destinations are bound once, when the cursor is declared, and the fetch text names none.
    // The variables must therefore outlive the cursor, which is why they are declared outside the
    // loop.
    Tdb_use use(key);
    std::uint32_t index = 0;
    char name[17];
    std::int32_t goals = 0;
    for (auto _ : state) {
        VRDB_Cursor c;
        VRDB_QueryResult r{};
        VRDB_query(&r,
                   "declare %c fastcursor for select 'XDNI' into %u4 and 'EMAN' into %s and "
                   "'LAOG' into %d4 from 'YALP'\n",
                   &c, &index, name, &goals, VRDB_ENDMARK);
        for (int i = 0; i < r.rows; ++i) {
            VRDB_QueryResult f{};
            VRDB_query(&f, "fetch from %c\n", &c, VRDB_ENDMARK);
            benchmark::DoNotOptimize(goals);
        }
        VRDB_freecursor(&c);
    }
}

// ---- SQLite ----------------------------------------------------------------

struct Lite {
    sqlite3* db = nullptr;
    sqlite3_stmt* lookup = nullptr;
    sqlite3_stmt* scan = nullptr;
    sqlite3_stmt* aggregate = nullptr;
    sqlite3_stmt* join = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* all = nullptr;

    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql, static_cast<std::uint32_t>(sqlite3_errcode(db)));
    }
    // The caller owns the returned statement and has to finalize it. The -1 makes SQLite read the
    // text up to its terminator.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(sql, static_cast<std::uint32_t>(sqlite3_errcode(db)));
        return st;
    }

    enum Mode { kDefault, kBestReads, kBestUpdates };

    // Opens, creates, loads, indexes and prepares, in that order. Each open of ":memory:" makes a
    // separate private database, so the three modes share nothing and updates in one are not seen
    // in another.
    explicit Lite(Mode mode) {
        if (mode == kDefault)
            sqlite3_open(":memory:", &db);
        else
            sqlite3_open_v2(":memory:", &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr);
        // An INTEGER PRIMARY KEY is the table's own row key in SQLite, so lookups by idx need no
        // extra index.
        exec("CREATE TABLE team (idx INTEGER PRIMARY KEY, name TEXT, city TEXT)");
        exec("CREATE TABLE player (idx INTEGER PRIMARY KEY, team INTEGER, name TEXT, goals "
             "INTEGER, assists INTEGER, rating REAL)");
        exec("BEGIN");
        sqlite3_stmt* t = prepare("INSERT INTO team VALUES (?, ?, ?)");
        for (int i = 0; i < kTeams; ++i) {
            char name[16], city[16];
            std::snprintf(name, sizeof name, "Team%02d", i);
            std::snprintf(city, sizeof city, "City%02d", i);
            sqlite3_bind_int(t, 1, i);
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed here as the buffers are
            // rewritten for the next row.
            sqlite3_bind_text(t, 2, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(t, 3, city, -1, SQLITE_TRANSIENT);
            sqlite3_step(t);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(t);
        }
        sqlite3_finalize(t);
        sqlite3_stmt* p = prepare("INSERT INTO player VALUES (?, ?, ?, ?, ?, ?)");
        const Player* pl = players();
        for (int i = 0; i < kPlayers; ++i) {
            sqlite3_bind_int(p, 1, pl[i].index);
            sqlite3_bind_int(p, 2, pl[i].team);
            sqlite3_bind_text(p, 3, pl[i].name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(p, 4, pl[i].goals);
            sqlite3_bind_int(p, 5, pl[i].assists);
            sqlite3_bind_double(p, 6, pl[i].rating);
            sqlite3_step(p);
            sqlite3_reset(p);
        }
        sqlite3_finalize(p);
        exec("COMMIT");
        // The team index also holds goals, so the sum needs nothing else. The goals index starts
        // with the column both range conditions use, followed by assists for the scan's filter,
        // team for the join and name for the output. Dropping a column would send a query back to
        // the table.
        if (mode == kBestReads) {
            // Every read answered from one index without visiting the table.
            exec("CREATE INDEX player_team ON player (team, goals)");
            exec("CREATE INDEX player_goals ON player (goals, assists, team, name)");
        } else {
            exec("CREATE INDEX player_team ON player (team)");
        }
        // Prepared once the indexes exist, so that the plans can use them.
        lookup = prepare("SELECT name, goals FROM player WHERE idx = ?");
        scan = prepare("SELECT name, goals FROM player WHERE goals > ? AND assists < ?");
        aggregate = prepare("SELECT SUM(goals), COUNT(*) FROM player WHERE team = ?");
        join = prepare("SELECT player.name, team.name FROM player INNER JOIN team ON team.idx = "
                       "player.team WHERE player.goals > ?");
        update = prepare("UPDATE player SET goals = ? WHERE idx = ?");
        all = prepare("SELECT idx, name, goals FROM player");
    }
    ~Lite() {
        // Statements go first, because sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (sqlite3_stmt* st : {lookup, scan, aggregate, join, update, all})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

// The first call builds all three connections, whichever mode is asked for. The benchmarks call
// this before their loops, so loading is not timed.
Lite& lite(Lite::Mode mode) {
    static Lite d(Lite::kDefault), r(Lite::kBestReads), u(Lite::kBestUpdates);
    return mode == Lite::kDefault ? d : mode == Lite::kBestReads ? r : u;
}

void BM_Sqlite_PointLookup(benchmark::State& state, Lite::Mode mode) {
    Lite& l = lite(mode);
    int k = 0;
    char name[17];
    for (auto _ : state) {
        k = (k + 7919) % kPlayers;
        sqlite3_bind_int(l.lookup, 1, k);
        if (sqlite3_step(l.lookup) != SQLITE_ROW)
            fail("lookup", 0);
        // The text belongs to the statement and is valid only until the next step or reset, so it
        // is copied before the reset below. The table database also delivers a copy, which keeps
        // the work comparable.
        std::snprintf(name, sizeof name, "%s", sqlite3_column_text(l.lookup, 0));
        const int goals = sqlite3_column_int(l.lookup, 1);
        benchmark::DoNotOptimize(goals);
        benchmark::DoNotOptimize(name[0]);
        sqlite3_reset(l.lookup);
    }
}

void BM_Sqlite_FilteredScan(benchmark::State& state, Lite::Mode mode) {
    Lite& l = lite(mode);
    std::int64_t rows = 0;
    char name[17];
    for (auto _ : state) {
        sqlite3_bind_int(l.scan, 1, 50);
        sqlite3_bind_int(l.scan, 2, 20);
        // Stepping until no row is left replaces the row count that the table database gives in
        // advance.
        while (sqlite3_step(l.scan) == SQLITE_ROW) {
            std::snprintf(name, sizeof name, "%s", sqlite3_column_text(l.scan, 0));
            const int goals = sqlite3_column_int(l.scan, 1);
            benchmark::DoNotOptimize(goals);
            ++rows;
        }
        sqlite3_reset(l.scan);
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_Sqlite_AggregateByTeam(benchmark::State& state, Lite::Mode mode) {
    Lite& l = lite(mode);
    for (auto _ : state) {
        for (int t = 0; t < kTeams; ++t) {
            sqlite3_bind_int(l.aggregate, 1, t);
            // An aggregate without GROUP BY returns exactly one row even if no player matches, so
            // anything but a row is an error. For an empty team the sum would be NULL, read as 0.
            if (sqlite3_step(l.aggregate) != SQLITE_ROW)
                fail("aggregate", 0);
            const int sum = sqlite3_column_int(l.aggregate, 0);
            const int n = sqlite3_column_int(l.aggregate, 1);
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(n);
            sqlite3_reset(l.aggregate);
        }
    }
}

void BM_Sqlite_Join(benchmark::State& state, Lite::Mode mode) {
    Lite& l = lite(mode);
    std::int64_t rows = 0;
    char name[17], team[17];
    for (auto _ : state) {
        sqlite3_bind_int(l.join, 1, 55);
        while (sqlite3_step(l.join) == SQLITE_ROW) {
            std::snprintf(name, sizeof name, "%s", sqlite3_column_text(l.join, 0));
            std::snprintf(team, sizeof team, "%s", sqlite3_column_text(l.join, 1));
            benchmark::DoNotOptimize(team[0]);
            ++rows;
        }
        sqlite3_reset(l.join);
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_Sqlite_Updates(benchmark::State& state, Lite::Mode mode) {
    Lite& l = lite(mode);
    int k = 0;
    int v = 0;
    for (auto _ : state) {
        // The transaction is inside the timed loop, so its begin and commit are shared by 100
        // updates. Without it each update would be a transaction of its own.
        l.exec("BEGIN");
        for (int i = 0; i < kBatch; ++i) {
            k = (k + 7919) % kPlayers;
            v = (v + 1) % 61;
            sqlite3_bind_int(l.update, 1, v);
            sqlite3_bind_int(l.update, 2, k);
            // An update returns no rows, so success is SQLITE_DONE here, not SQLITE_ROW as in the
            // queries.
            if (sqlite3_step(l.update) != SQLITE_DONE)
                fail("update", 0);
            sqlite3_reset(l.update);
        }
        l.exec("COMMIT");
    }
}
void BM_Sqlite_ReadTable(benchmark::State& state, Lite::Mode mode) {
    Lite& l = lite(mode);
    char name[17];
    for (auto _ : state) {
        // No values are bound, so the reset after the last row is enough to run the statement
        // again.
        while (sqlite3_step(l.all) == SQLITE_ROW) {
            const int index = sqlite3_column_int(l.all, 0);
            std::snprintf(name, sizeof name, "%s", sqlite3_column_text(l.all, 1));
            const int goals = sqlite3_column_int(l.all, 2);
            benchmark::DoNotOptimize(index);
            benchmark::DoNotOptimize(goals);
        }
        sqlite3_reset(l.all);
    }
}
} // namespace

// Registers four runs per shape, a table database run beside each SQLite run. The best variant
// uses database 2 only for the read mode, otherwise database 1. The resulting names, such as
// BM_Tdb_Join/best, are what main looks up.
#define SHAPE(name, mode)                                                                          \
    BENCHMARK_CAPTURE(BM_Tdb_##name, default, 1);                                                  \
    BENCHMARK_CAPTURE(BM_Sqlite_##name, default, Lite::kDefault);                                  \
    BENCHMARK_CAPTURE(BM_Tdb_##name, best, (mode) == Lite::kBestReads ? 2 : 1);                    \
    BENCHMARK_CAPTURE(BM_Sqlite_##name, best, mode)

SHAPE(PointLookup, Lite::kBestReads);
SHAPE(FilteredScan, Lite::kBestReads);
SHAPE(AggregateByTeam, Lite::kBestReads);
SHAPE(Join, Lite::kBestReads);
// Updates change the goals that the scan, aggregate and join read, so this stays after them:
// benchmarks run in the order they are registered by default. ReadTable may follow, since it reads
// every row whatever the values are.
SHAPE(Updates, Lite::kBestUpdates);
SHAPE(ReadTable, Lite::kBestReads);

namespace {
// Keeps each run's processor time per iteration for the ratios (wall time
// would count what other work on the machine takes); with repetitions, the
// median of them, as the machine may be shared.
class Times : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    // Called as runs finish. The run name carries no aggregate suffix, so a median lands under the
    // same key as its single runs and replaces their value. Once a name has a median, later single
    // runs no longer overwrite it. The base class call keeps the normal console output.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[name] = ns[name] = r.GetAdjustedCPUTime();
            else if (r.run_type == Run::RT_Iteration && !medians.count(name))
                ns[name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    // Remembers which names have had a median, which the ns map alone cannot tell.
    std::map<std::string, double> medians;
};
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Times times;
    // All runs finish before the table is printed, as the ratios need both sides.
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\n%-16s %12s %12s   (table database time / SQLite time)\n", "shape", "default",
                "best");
    // These names must match the SHAPE lines above, or the shape prints as 0.00.
    for (const char* shape :
         {"PointLookup", "FilteredScan", "AggregateByTeam", "Join", "Updates", "ReadTable"}) {
        // Below 1 means the table database was faster: 500 ns against 1000 ns gives 0.50. A run
        // that is absent, for example because a filter left it out, gives 0.00 instead of a
        // division.
        auto ratio = [&](const char* variant) {
            const auto a = times.ns.find(std::string("BM_Tdb_") + shape + "/" + variant);
            const auto b = times.ns.find(std::string("BM_Sqlite_") + shape + "/" + variant);
            return a == times.ns.end() || b == times.ns.end() || b->second <= 0
                       ? 0.0
                       : a->second / b->second;
        };
        std::printf("%-16s %12.2f %12.2f\n", shape, ratio("default"), ratio("best"));
    }
    benchmark::Shutdown();
    return 0;
}
