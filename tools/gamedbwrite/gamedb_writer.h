// Builds a small game install in a folder: "db/db.viv" holding the master
// database "ZRV2004PC.tdb" and the auxiliary table files, and "db/tuning.viv"
// holding the tuning texts. Callers change the tables or texts before write().
#pragma once

#include "tdbwrite/tdbwrite.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gamedbwrite {

// Sizes of the league tables and their content (see GameDbWriter::leaguetables).
struct LeagueDbSize {
    int teams = 30;         // stock teams, team map and arena map rows (at most 30 in a league)
    int playersPerTeam = 4; // stock players in PLAY: indexes 0 .. teams * playersPerTeam - 1
    int customPlayers = 2;  // created players after them (PLAY source 1, CPBT rows)
    int scheduleGames = 40; // rows of every schedule file
    int playoffRoom = 105;  // schedule capacity kept for playoff games (15 series of 7)
    int scheduleMonths = 3; // games fill 28 days a month from October on, over this many months
    // Every stock team gets a roster of its stock players (biographies,
    // ratings and positions of a playing roster: 4 centres, 4 left and 4
    // right wings, 6 defencemen and 2 goalies in each 20) and an arena of
    // its own id; otherwise the stock tables keep their few fixed rows.
    bool stockRosters = false;
    // With stockRosters: stock players on no roster after the rostered ones
    // (the pool's free agents), in the same cycle of positions.
    int freeAgents = 0;
};

// Stock players in PLAY: the rostered ones, then the free agents.
inline int StockPlayers(const LeagueDbSize& z) {
    return z.teams * z.playersPerTeam + (z.stockRosters ? z.freeAgents : 0);
}

// The install's own database: every team with a full roster's worth of
// players and a regular season from October to the end of March, so that the
// day after its last game lies after 22 March.
inline LeagueDbSize LeagueInstallSize() {
    LeagueDbSize z;
    z.playersPerTeam = 20;
    z.scheduleMonths = 6;
    z.scheduleGames = 28 * z.scheduleMonths;
    z.stockRosters = true;
    return z;
}

struct GameDbWriter {
    GameDbWriter();

    tdbw::File master;                         // "ZRV2004PC.tdb"
    std::map<std::string, tdbw::File> aux;     // other members of "db/db.viv"
    std::map<std::string, std::string> tuning; // members of "db/tuning.viv"

    tdbw::Table& table(std::uint32_t name); // a master table (throws when absent)
    // Gives the league's tables, the maps and the stock teams the fields the
    // league binds (from the league's table catalogue) and fills the maps,
    // stock teams, created players and schedule files to the size. Tables
    // the database manager writes in its own layout (stock players and
    // ratings, stock arenas, rosters, rules, tweaks, general managers, draft
    // picks, practice, free agents) keep the manager's layout.
    void leaguetables(const LeagueDbSize& size);
    // The stock players, ratings, rosters and arenas of stockRosters.
    void stockrosters(const LeagueDbSize& size);

    // Writes db/db.viv and db/tuning.viv under root; false when it cannot.
    bool write(const std::string& root) const;
    // The two archives' bytes.
    void archives(std::vector<std::uint8_t>* dbOut, std::vector<std::uint8_t>* tuningOut) const;

    // Stock sizes of the built master database.
    static constexpr int kStockPlayers = 6; // 'TBPS' indexes 10..15
    static constexpr int kDefaultPlayers =
        2; // 'TBPD' indexes 100, 12 (the second shadows a stock one)
    static constexpr int kArenas = 3;
    static constexpr int kStockClubs = 4;
};

// An empty table of the given name with the fields the league tables carry
// in this fixture ('XDNI', 'RAEY' and 'EULA').
tdbw::Table gamedb_leaguetable(std::uint32_t name, std::uint16_t capacity);

} // namespace gamedbwrite
