// The query session that brackets a batch of statements: work areas and the
// master database's scope entry live from the outermost Begin to its End.
#pragma once

#include "lib/tdb/query_language.h"

#include <cstdint>

class dbQuerySession {
public:
    static dbQuerySession* Get();
    void Begin();
    void End();
    bool Started() const { return m_started; }
    std::uint32_t Nesting() const { return m_nesting; }

private:
    bool m_started = false;
    std::uint32_t m_scopes = 0; // the master database's scope entries this session made
    std::uint32_t m_nesting = 0;
};

// Begin when made, End when it goes; the base of the league's readers and
// writers, which declare their cursors on the guard's own cursor variable.
class dbQueryGuard {
public:
    dbQueryGuard() { dbQuerySession::Get()->Begin(); }
    virtual ~dbQueryGuard();
    dbQueryGuard(const dbQueryGuard&) = delete;
    dbQueryGuard& operator=(const dbQueryGuard&) = delete;

    VRDB_Cursor* Cursor() { return &m_cursor; }

private:
    VRDB_Cursor m_cursor;
};
