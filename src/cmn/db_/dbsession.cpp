#include "cmn/db_/dbsession.h"

#include "cmn/db_/dbname.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

dbQuerySession* dbQuerySession::Get() {
    static dbQuerySession session;
    return &session;
}

void dbQuerySession::Begin() {
    // An open session can lose its scope entry: a match packs the database
    // away and the engine's scopes go with it. The next Begin puts the
    // master database back in scope, or every statement would find none.
    const bool scope = !m_started || VRDB_currentdb() == 0;
    if (scope)
        m_scopes = 0; // the entries it had are gone with the engine's
    if (!m_started) {
        m_started = true;
        VRDB_initpools(3, 127, 80, 6, 30);
    }
    if (scope && VRDB_begin(DB_MASTERKEY, nullptr, nullptr) == VRDB_OK)
        ++m_scopes;
    ++m_nesting;
}

void dbQuerySession::End() {
    if (m_nesting == 0)
        return;
    if (--m_nesting == 0 && m_started) {
        for (; m_scopes > 0; --m_scopes)
            VRDB_end();
        VRDB_freepools();
        m_started = false;
    }
}

dbQueryGuard::~dbQueryGuard() {
    // A cursor left declared would outlive the session that owns its records.
    if (m_cursor.handle != 0 || m_cursor.statement)
        VRDB_freecursor(&m_cursor);
    dbQuerySession::Get()->End();
}
