/*
 * Keeps the news items in a fixed array and shows them through a second array of positions that
 * SetFilter builds. Load fills the items from the table and Save writes them back, both numbering
 * rows from 0, so a row's index is its place in the array. GetItem goes through the filter, while
 * RemoveItem takes a place in the unfiltered array. AddItem leaves the filter alone, so SetFilter
 * has to run again before a new item shows.
 */
#include "cmn/league/leaguenews.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguetables.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <cstring>

namespace {

// Table and field tags are spelled backwards in the statements: 'SWNL' is the table LNWS.
constexpr const char kCountNews[] = "declare %c cursor for select * from 'SWNL'\n";
// Values bind by position: type, date, the fourteen parameters, and the row index last, because it
// belongs to the where clause.
constexpr const char kReadNews[] =
    "select 'SWNL'.'EPYT' into %d1 and 'SWNL'.'ETAD' into %d2 and 'SWNL'.'10AP' into %d2 and "
    "'SWNL'.'20AP' into %d2 and 'SWNL'.'30AP' into %d2 and 'SWNL'.'40AP' into %d2 and "
    "'SWNL'.'50AP' into %d2 and 'SWNL'.'60AP' into %d2 and 'SWNL'.'70AP' into %d2 and "
    "'SWNL'.'80AP' into %d2 and 'SWNL'.'90AP' into %d2 and 'SWNL'.'01AP' into %d2 and "
    "'SWNL'.'11AP' into %d2 and 'SWNL'.'21AP' into %d2 and 'SWNL'.'31AP' into %d2 and "
    "'SWNL'.'41AP' into %d2 from 'SWNL' where 'SWNL'.'XDNI' = %d4\n";
constexpr const char kDeleteNews[] = "delete from 'SWNL' where 'SWNL'.'XDNI' = %d4\n";
// Here the row index comes first, unlike in the read statement; the argument list in Save follows
// this order.
constexpr const char kInsertNews[] =
    "insert into 'SWNL' set 'SWNL'.'XDNI' = %d4 and 'SWNL'.'EPYT' = %d1 and 'SWNL'.'ETAD' = %d2 "
    "and 'SWNL'.'10AP' = %d2 and 'SWNL'.'20AP' = %d2 and 'SWNL'.'30AP' = %d2 and 'SWNL'.'40AP' = "
    "%d2 and 'SWNL'.'50AP' = %d2 and 'SWNL'.'60AP' = %d2 and 'SWNL'.'70AP' = %d2 and 'SWNL'.'80AP' "
    "= %d2 and 'SWNL'.'90AP' = %d2 and 'SWNL'.'01AP' = %d2 and 'SWNL'.'11AP' = %d2 and "
    "'SWNL'.'21AP' = %d2 and 'SWNL'.'31AP' = %d2 and 'SWNL'.'41AP' = %d2\n";

} // namespace

CLeagueNews::CLeagueNews() {
    SetFilter(LNEWS_ALL, 0, 0, 0, 0);
}

void CLeagueNews::AddItem(const CLeagueNewsItem& item) {
    if (m_count < LEAGUE_MAXNEWS) {
        m_items[m_count++] = item;
        return;
    }
    // Full list: the 63 newer items move down one place over the oldest, and the new one takes
    // place 63.
    std::memmove(&m_items[0], &m_items[1], sizeof(CLeagueNewsItem) * (LEAGUE_MAXNEWS - 1));
    m_items[LEAGUE_MAXNEWS - 1] = item;
}

void CLeagueNews::SetFilter(std::int32_t mode, std::uint16_t date, std::uint8_t type,
                            std::int16_t value1, std::int16_t value2) {
    // An unknown mode keeps the present filter instead of emptying it.
    if (mode < LNEWS_ALL || mode > LNEWS_PARAMS)
        return;
    m_filtered = 0;
    for (std::int32_t i = 0; i < m_count; ++i) {
        const CLeagueNewsItem& it = m_items[i];
        const bool take =
            mode == LNEWS_ALL || (mode == LNEWS_TYPE && it.type == type) ||
            (mode == LNEWS_DATE && it.date == date) ||
            (mode == LNEWS_PARAMS && (it.params[0] == value1 || it.params[1] == value2));
        // Positions are kept, not copies, so the shown items follow the array's order and go stale
        // when items move.
        if (take)
            m_filter[m_filtered++] = std::uint16_t(i);
    }
}

bool CLeagueNews::GetItem(std::int32_t i, CLeagueNewsItem* out) const {
    if (!out || i < 0 || i >= m_filtered) {
        LEAGUE_SetError("CLeagueNews::GetItem - item %d outside the %d shown", i, m_filtered);
        return false;
    }
    *out = m_items[m_filter[i]];
    return true;
}

void CLeagueNews::RemoveItem(std::int32_t position) {
    if (position < 0 || position >= m_count)
        return;
    // Closes the gap: removing place 2 of 5 moves 5 - 2 - 1 = 2 items, and removing the last moves
    // none.
    std::memmove(&m_items[position], &m_items[position + 1],
                 sizeof(CLeagueNewsItem) * std::size_t(m_count - position - 1));
    --m_count;
    // Every item again: a narrower filter would name moved positions.
    SetFilter(LNEWS_ALL, 0, 0, 0, 0);
}

std::int32_t CLeagueNews::CountRows() {
    VRDB_QueryResult r{};
    const std::uint32_t status = VRDB_query(&r, kCountNews, Cursor(), VRDB_ENDMARK);
    // Released whatever the status was, as the count is already in the result.
    VRDB_freecursor(Cursor());
    // An empty table is reported as a status of its own; it counts as 0 rows, while other failures
    // give -1.
    if (status == VRDB_ENOROWS)
        return 0;
    return status == 0 ? r.rows : -1;
}

bool CLeagueNews::Load() {
    std::int32_t rows = CountRows();
    if (rows < 0)
        return false;
    if (rows > LEAGUE_MAXNEWS)
        rows = LEAGUE_MAXNEWS;
    bool ok = true;
    for (std::int32_t i = 0; i < rows; ++i) {
        CLeagueNewsItem& it = m_items[i];
        std::int16_t* p = it.params;
        VRDB_QueryResult r{};
        VRDB_query(&r, kReadNews, &it.type, &it.date, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5],
                   &p[6], &p[7], &p[8], &p[9], &p[10], &p[11], &p[12], &p[13], i, VRDB_ENDMARK);
        // One index without a row makes the result false, but the remaining rows are still read.
        if (!LEAGUE_Found(r))
            ok = false;
    }
    m_count = rows;
    SetFilter(LNEWS_ALL, 0, 0, 0, 0);
    return ok;
}

bool CLeagueNews::Save() {
    // Counts the rows now stored, not the items in memory, since these are the ones to delete.
    std::int32_t rows = CountRows();
    if (rows < 0)
        return false;
    if (rows > LEAGUE_MAXNEWS)
        rows = LEAGUE_MAXNEWS;
    // Refused before anything is deleted when the items cannot all go in.
    dbManager* m = dbManager::Get();
    const std::uint32_t table = LEAGUE_TagCode("LNWS");
    // The deleted rows make room first: with 60 records, all of them news, and 64 items to store,
    // 60 - 60 + 64 = 64 records must fit.
    if (!m || m->GetRecordCount(table) - rows + m_count > m->GetTableCapacity(table)) {
        LEAGUE_SetError("CLeagueNews::Save - LNWS cannot hold %d items", m_count);
        return false;
    }
    bool ok = true;
    VRDB_QueryResult r{};
    for (std::int32_t i = 0; i < rows; ++i) {
        VRDB_query(&r, kDeleteNews, i, VRDB_ENDMARK);
        // A delete is judged by its status alone; an insert below must also report a changed row.
        ok = ok && r.status == 0;
    }
    for (std::int32_t i = 0; i < m_count; ++i) {
        const CLeagueNewsItem& it = m_items[i];
        const std::int16_t* p = it.params;
        // Rows are numbered afresh from 0 without gaps, which is what lets Load find them by
        // counting up to the row total.
        VRDB_query(&r, kInsertNews, i, std::int32_t(it.type), std::int32_t(it.date),
                   std::int32_t(p[0]), std::int32_t(p[1]), std::int32_t(p[2]), std::int32_t(p[3]),
                   std::int32_t(p[4]), std::int32_t(p[5]), std::int32_t(p[6]), std::int32_t(p[7]),
                   std::int32_t(p[8]), std::int32_t(p[9]), std::int32_t(p[10]), std::int32_t(p[11]),
                   std::int32_t(p[12]), std::int32_t(p[13]), VRDB_ENDMARK);
        if (!LEAGUE_Found(r)) {
            LEAGUE_SetError("CLeagueNews::Save - item %d not stored (%u)", i, r.status);
            ok = false;
        }
    }
    return ok;
}
