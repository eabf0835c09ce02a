#include "cmn/db_/dbsession.h"

#include "cmn/db_/dbname.h"
#include "lib/tdb/database.h"
#include "lib/tdb/query_language.h"

dbQuerySession* dbQuerySession::Get() {
    static dbQuerySession session;
    return &session;
}

void dbQuerySession::Begin() {
    if (!m_started) {
        m_started = true;
        VRDB_initpools(3, 127, 80, 6, 30);
        VRDB_begin(DB_MASTERKEY, nullptr, nullptr);
    }
    ++m_nesting;
}

void dbQuerySession::End() {
    if (m_nesting == 0)
        return;
    if (--m_nesting == 0 && m_started) {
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
