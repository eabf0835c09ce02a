/*
 * Reads player contracts and keeps the free-agent lists. A league player's contract is queried on
 * each call, while stock contracts are loaded into two heap blocks, the rows and a table from
 * source id to row, which LEAGUE_GetStockContract then uses without a contract query.
 * LEAGUE_LoadStockContracts must run before that lookup and replaces what an earlier load left.
 * Free-agent rows are read as player indices, and the reader resolves each into a full record.
 */
#include "cmn/league/leaguecontracts.h"

#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/query_language.h"

#include <cstring>

namespace {

// Table and field names are spelled backwards in the query text: 'ALPL' is LPLA and 'ENOM' is
// MONE.
constexpr const char kReadContract[] = "select 'ALPL'.'ENOM' into %d4 and 'ALPL'.'RAEY' into %d4 "
                                       "from 'ALPL' where 'ALPL'.'XDNI' = %d4\n";
constexpr const char kLoadStockContracts[] =
    "declare %c fastcursor for select 'VRZS'.'ENOM' into %d4 and 'VRZS'.'RAEY' into %d4 and "
    "'VRZS'.'XDNI' into %d4 from 'VRZS' order by 'VRZS'.'XDNI' asc\n";
constexpr const char kLeagueFreeAgents[] = "declare %c cursor for select * from 'ERFL'\n";
constexpr const char kFreeAgents[] = "declare %c cursor for select * from 'EERF'\n";
constexpr const char kFetchLeagueFreeAgent[] = "fetch from %c 'ERFL'.'XDNI' into %d4\n";
constexpr const char kFetchFreeAgent[] = "fetch from %c 'EERF'.'XDNI' into %d4\n";
constexpr const char kAddLeagueFreeAgent[] = "insert into 'ERFL' set 'ERFL'.'XDNI' = %d4\n";
constexpr const char kAddFreeAgent[] = "insert into 'EERF' set 'EERF'.'XDNI' = %d4\n";
constexpr const char kRemoveLeagueFreeAgent[] = "delete from 'ERFL' where 'ERFL'.'XDNI' = %d4\n";
constexpr const char kRemoveFreeAgent[] = "delete from 'EERF' where 'EERF'.'XDNI' = %d4\n";

constexpr std::int32_t kLookupSize = 4096;

struct StockContract {
    std::int32_t salary; // MONE, whole units
    std::int32_t years;
    std::int32_t index;
};

StockContract* g_contracts = nullptr;
// Source id to position in g_contracts, -1 for none. Both blocks are owned here until
// LEAGUE_FreeStockContracts.
std::int16_t* g_lookup = nullptr;
std::int32_t g_contractCount = 0;

} // namespace

bool CLeaguePlayerContractReader::ReadContract(std::int32_t playerIndex, CLeagueContract* out) {
    if (!out)
        return false;
    std::int32_t money = 0, years = 0;
    VRDB_QueryResult r{};
    VRDB_query(&r, kReadContract, &money, &years, playerIndex, VRDB_ENDMARK);
    if (!LEAGUE_Found(r))
        return false;
    out->salary = money * 10;
    out->years = years;
    out->player = playerIndex;
    return true;
}

void LEAGUE_FreeStockContracts() {
    if (g_contracts)
        MEM_freebuffer(g_contracts);
    if (g_lookup)
        MEM_freebuffer(g_lookup);
    g_contracts = nullptr;
    g_lookup = nullptr;
    g_contractCount = 0;
}

void LEAGUE_LoadStockContracts() {
    LEAGUE_FreeStockContracts();
    dbQueryGuard guard;
    // The query binds the addresses of these fields and each plain fetch below fills them again,
    // so row has to live as long as the cursor is read.
    StockContract row{};
    VRDB_QueryResult r{};
    if (VRDB_query(&r, kLoadStockContracts, guard.Cursor(), &row.salary, &row.years, &row.index,
                   VRDB_ENDMARK) != 0) {
        VRDB_freecursor(guard.Cursor());
        return;
    }
    const std::int32_t rows = r.rows;
    if (rows > 0) {
        g_lookup = static_cast<std::int16_t*>(
            MEM_alloc(MEM_filelinetag(__FILE__, __LINE__), sizeof(std::int16_t) * kLookupSize, 0));
        g_contracts = static_cast<StockContract*>(
            MEM_alloc(MEM_filelinetag(__FILE__, __LINE__), sizeof(StockContract) * rows, 0));
        if (!g_lookup || !g_contracts) {
            VRDB_freecursor(guard.Cursor());
            LEAGUE_FreeStockContracts();
            return;
        }
        // Bytes of 0xFF make every 16-bit entry -1, the mark for an id without a contract.
        std::memset(g_lookup, 0xFF, sizeof(std::int16_t) * kLookupSize);
        for (std::int32_t i = 0; i < rows; ++i) {
            if (VRDB_query(&r, "fetch from %c\n", guard.Cursor(), VRDB_ENDMARK) != 0 || r.rows == 0)
                break;
            g_contracts[i] = row;
            // The count follows the rows really fetched, so a fetch that stops early leaves a
            // shorter but usable cache.
            g_contractCount = i + 1;
            // Ids past the lookup table cannot be found; they are skipped.
            if (row.index >= 0 && row.index < kLookupSize)
                g_lookup[row.index] = std::int16_t(i);
        }
    }
    VRDB_freecursor(guard.Cursor());
}

bool LEAGUE_GetStockContract(std::int32_t playerIndex, CLeagueContract* out) {
    if (!out || !g_lookup || !g_contracts)
        return false;
    // Stock contracts are keyed by source id, not by player index, so the index goes through the
    // global map first; only source table 0 counts as stock.
    const CLeaguePlayerState source = LEAGUE_GetGlobalPlayerSource(playerIndex);
    if (source.sourceTable != 0 || source.sourceId < 0 || source.sourceId >= kLookupSize)
        return false;
    const std::int32_t entry = g_lookup[source.sourceId];
    if (entry < 0 || entry >= g_contractCount)
        return false;
    out->salary = g_contracts[entry].salary;
    out->years = g_contracts[entry].years;
    out->player = g_contracts[entry].index;
    return true;
}

void CLeagueFreeAgentsReader::List(bool league) {
    // Freeing the list first leaves it empty when the query fails or finds nothing.
    m_players.Free();
    VRDB_QueryResult r{};
    if (VRDB_query(&r, league ? kLeagueFreeAgents : kFreeAgents, Cursor(), VRDB_ENDMARK) == 0 &&
        r.rows > 0 && m_players.Reset(r.rows, MEM_filelinetag(__FILE__, __LINE__))) {
        const std::int32_t rows = m_players.Room();
        CLeaguePlayerInfoReader info;
        std::int32_t n = 0;
        for (std::int32_t i = 0; i < rows; ++i) {
            std::int32_t index = -1;
            if (VRDB_query(&r, league ? kFetchLeagueFreeAgent : kFetchFreeAgent, Cursor(), &index,
                           VRDB_ENDMARK) != 0 ||
                r.rows == 0)
                break;
            // n moves on only after a successful read, so the next player overwrites a slot that
            // could not be filled: three rows with the second unreadable give a count of 2 without
            // a gap.
            CLeaguePlayerRecord* p = m_players.Slot(n);
            const bool read = league ? info.ReadPlayer(index, p) : info.ReadGlobalPlayer(index, p);
            if (read)
                ++n;
        }
        m_players.SetCount(n);
    }
    VRDB_freecursor(Cursor());
}

void CLeagueFreeAgentsReader::ReadAll() {
    List(LEAGUE_IsSeasonActive());
}

void CLeagueFreeAgentsReader::ReadStockFreeAgents() {
    List(false);
}

// The season state at the time of the call picks the list, as in ReadAll, so a player added during
// a season has to be removed during one as well.
bool CLeagueFreeAgentWriter::Add(std::int32_t playerIndex) {
    VRDB_QueryResult r{};
    VRDB_query(&r, LEAGUE_IsSeasonActive() ? kAddLeagueFreeAgent : kAddFreeAgent, playerIndex,
               VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

bool CLeagueFreeAgentWriter::Remove(std::int32_t playerIndex) {
    VRDB_QueryResult r{};
    VRDB_query(&r, LEAGUE_IsSeasonActive() ? kRemoveLeagueFreeAgent : kRemoveFreeAgent, playerIndex,
               VRDB_ENDMARK);
    return LEAGUE_Found(r);
}
