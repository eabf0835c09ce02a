#include "cmn/league/leaguearenareader.h"

#include "cmn/league/leaguereaderwritermixin.h"
#include "lib/tdb/query_language.h"

LeagueArenaSource CLeagueArenaReader::GetArenaId(std::int32_t arenaIndex) {
    LeagueArenaSource source;
    VRDB_QueryResult r{};
    if (LEAGUE_IsSeasonActive())
        VRDB_query(&r,
                   "select 'ERAL'.'__DI' into %d4 and 'ERAL'.'ELBT' into %d4 from 'ERAL' where "
                   "'ERAL'.'XDNI' = %d4\n",
                   &source.sourceId, &source.sourceTable, arenaIndex, VRDB_ENDMARK);
    else
        VRDB_query(&r,
                   "select 'NERA'.'__DI' into %d4 and 'NERA'.'ELBT' into %d4 from 'NERA' where "
                   "'NERA'.'XDNI' = %d4\n",
                   &source.sourceId, &source.sourceTable, arenaIndex, VRDB_ENDMARK);
    if (r.status != 0 || r.rows == 0)
        source = LeagueArenaSource{};
    return source;
}
