// Feeds arbitrary bytes to the league's readers through a saved table set:
// byte 0 picks the set's kind, the rest is its image (checksum made right,
// as in the saved-set target), restored into the database; then the
// schedule, the standings, the players, the rosters, the draft picks and the
// rules are read as the league code reads them, with the indexes the rows
// themselves name. Nothing may crash or read past a record, and each kind's
// tables go back to what they were before the next input.
#include "cmn/db_/dbsavefile.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leaguestandings.h"
#include "db_set_support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> gBaseline[DB_SAVEKINDS];

bool Start() {
    if (!dbsetfuzz::Start())
        return false;
    for (int kind = 0; kind < DB_SAVEKINDS; ++kind) {
        gBaseline[kind].resize(DB_buildset(kind, nullptr));
        if (!gBaseline[kind].empty())
            DB_buildset(kind, gBaseline[kind].data());
    }
    return true;
}

std::int32_t Clip(std::int32_t v) {
    return v < -1 || v > 4096 ? -1 : v;
}

void ReadAll() {
    std::vector<std::int32_t> teams = {0, 1, 29, 92, -1};
    {
        CLeagueGameReader games;
        games.ReadAllGames();
        for (std::int32_t i = 0; i < games.Count() && i < 64; ++i) {
            CLeagueGameRecord g{};
            if (games.GetGame(i, &g) && teams.size() < 12)
                teams.push_back(Clip(g.home));
        }
        games.CountGames();
        for (std::int32_t t : teams) {
            games.ReadTeamGamesOfMonth(t, 10, true);
            LEAGUE_FindLastGameOfTeam(&games, t);
        }
        char practice[LEAGUE_PRACTICEDAYS + 1];
        games.ReadPractice(practice, sizeof practice);
    }
    {
        CLeagueStandingsReader standings;
        for (std::int32_t t : teams)
            for (std::int32_t kind : {0, 1}) {
                CLeagueStandings s{};
                standings.ReadStandings(t, 2004, kind, &s);
            }
    }
    std::vector<std::int32_t> players = {0, 1, -1};
    {
        CLeagueRosterInfoReader rosters;
        for (std::int32_t t : teams) {
            CLeagueRosterRecord r{};
            r.state = 2;
            if (rosters.ReadTeamRoster(t, &r))
                for (int i = 0;
                     i < r.playerCount && i < LEAGUE_ROSTERPLAYERS && players.size() < 24; ++i)
                    players.push_back(r.players[i]);
        }
        rosters.BuildPlayerTeamMap();
        rosters.ReadDraftPicks();
        for (std::int32_t i = 0; i <= rosters.DraftPickCount() && i < 64; ++i) {
            CLeagueDraftPick p{};
            rosters.GetDraftPick(i, &p);
        }
        for (std::int32_t p : players) {
            rosters.GetPlayerTeam(p);
            rosters.GetTeamFromMap(p);
        }
    }
    {
        CLeaguePlayerInfoReader info;
        info.ReadPlayerList(false);
        for (std::int32_t i = 0; i < info.ListCount() && players.size() < 32; ++i)
            players.push_back(info.GetListEntry(i));
        info.ReadInjuredPlayers(false);
        for (std::int32_t i = 0; i < info.InjuredCount() && i < 16; ++i) {
            std::int32_t player = 0, type = 0, length = 0;
            info.GetInjury(i, &player, &type, &length);
        }
        for (std::int32_t p : players) {
            CLeaguePlayerRecord r{};
            info.ReadPlayerState(p);
            info.ReadPlayer(p, &r);
            info.ReadLeagueSkaterRatings(p, &r);
            info.ReadLeagueGoalieRatings(p, &r);
        }
    }
    {
        CLeagueRulesReader rules;
        std::int32_t values[14] = {};
        rules.ReadRules(values);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        if (!Start())
            std::abort();
        std::atexit(dbsetfuzz::Stop);
        return true;
    }();
    (void)started;
    if (size < 1 || size > (1u << 20))
        return 0;
    const int kind = data[0] % DB_SAVEKINDS;
    std::vector<std::uint8_t> image(data + 1, data + size);
    if (image.size() >= 4) {
        std::uint32_t sum = 0;
        for (std::size_t i = 4; i < image.size(); ++i)
            sum += image[i];
        for (int i = 0; i < 4; ++i)
            image[std::size_t(i)] = std::uint8_t(sum >> (8 * i));
    }
    if (DB_restoreset(kind, image.data(), image.size()))
        ReadAll();
    if (!gBaseline[kind].empty() &&
        !DB_restoreset(kind, gBaseline[kind].data(), gBaseline[kind].size()))
        std::abort(); // the kind's own tables must go back
    APP_GetMessageQueue()->Update();
    return 0;
}
