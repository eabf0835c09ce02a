#include "cmn/league/leaguegamereader.h"

#include "lib/tdb/query_language.h"

bool CLeagueGameReader::ReadGame(std::int32_t game, CLeagueGameRecord* out) {
    if (!out)
        return false;
    CLeagueGameRecord g = *out;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'HCSL'.'_NOM' into %d4 and 'HCSL'.'_YAD' into %d4 and 'HCSL'.'EMOH' into "
               "%d4 and 'HCSL'.'YAWA' into %d4 and 'HCSL'.'TATS' into %d4 and 'HCSL'.'NUOR' into "
               "%d4 from 'HCSL' where 'HCSL'.'XDNI' = %d4\n",
               &g.month, &g.day, &g.home, &g.away, &g.status, &g.round, game, VRDB_ENDMARK);
    if (r.status != 0 || r.rows == 0)
        return false;
    g.game = game;
    *out = g;
    return true;
}
