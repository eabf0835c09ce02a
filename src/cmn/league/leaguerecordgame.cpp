// Recording a finished league game: box score, player game lines, season or
// playoff totals, standings, the players' condition and a news item. The box
// score goes in last: its row marks the game as played, so a game is recorded
// at most once.
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguecodemaps.h"
#include "cmn/league/leaguecondition.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leagueresultwriters.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguestatsreader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kGoaliePosition = 5; // set-up position code of a goalie

// Set-up player values: 0 the league player index, 1 the position code (0 an empty slot).
std::int32_t SlotPlayer(const CGameExecutor& e, int side, int slot) {
    return e.GetPlayerValue(side, 0, slot);
}
std::int32_t SlotPosition(const CGameExecutor& e, int side, int slot) {
    return e.GetPlayerValue(side, 1, slot);
}

// The team's dressed skaters: its roster may dress more than the 18 skater
// slots of a match. The dressed goalies are the ones the set-up holds.
int DressedSkaters(const CGameExecutor& e, int side, std::int32_t team) {
    // Goalies and skaters are counted from the 20 set-up slots; position 0 is an empty slot and
    // counts as neither.
    int goalies = 0, skaters = 0;
    for (int slot = 0; slot < 20; ++slot) {
        const int pos = SlotPosition(e, side, slot);
        goalies += pos == kGoaliePosition;
        skaters += pos >= 1 && pos < kGoaliePosition;
    }
    auto roster = std::make_unique<CLeagueRosterRecord>();
    *roster = CLeagueRosterRecord{};
    // State 2 asks for the rows with DRES 0 and 1 alike, so the loop below has to pick out the
    // dressed players itself.
    roster->state = 2;
    if (!CLeagueRosterInfoReader().ReadTeamRoster(team, roster.get()))
        return skaters;
    int dressed = 0;
    // The clamp keeps the loop inside the 40-entry array whatever count the record holds.
    for (int i = 0; i < std::clamp<int>(roster->playerCount, 0, LEAGUE_ROSTERPLAYERS); ++i)
        dressed += roster->dressed[i] == 1;
    // With 23 dressed in the roster and 2 goalies in the set-up this gives 21, although only 18
    // skaters fit the match. The larger number wins, so the result never falls below the skaters
    // actually set up.
    return std::max(skaters, dressed - goalies);
}

// The medical upgrade of a franchise team's general manager; 0 elsewhere.
std::int32_t MedicalLevel(CLeagueSeason& season, std::int32_t team) {
    if (!season.IsFranchise())
        return 0;
    CLeagueGMInfoReader reader;
    reader.ReadAllGMs(0);
    // The GM's index is compared with the team index, so a team without a GM row falls through to
    // level 0.
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        CLeagueGMRecord gm{};
        reader.GetGM(i, &gm);
        if (gm.index == team)
            return std::clamp(gm.upgrades[1], 0, 9); // MUPG
    }
    return 0;
}

} // namespace

// Takes a finished game from the executor and adds it to the stored records. The tests up to the
// existing box score write nothing; after them each side's standings are updated, then its 20
// slots one by one, and the game-wide steps follow once both sides are done.
void CLeagueSeason::RecordGameResult(CGameExecutor* executor) {
    if (!executor || LEAGUE_HasNoResult(*executor))
        return;
    const CGameExecutor& e = *executor;
    const std::int32_t gameIndex = e.GetMatchValue(0);
    CLeagueGameRecord game{};
    {
        CLeagueGameReader games;
        if (!games.ReadGame(gameIndex, &game)) {
            LEAGUE_SetError("CLeagueSeason::RecordGameResult - no game %d", gameIndex);
            return;
        }
    }
    // The two kinds select which rows are read and updated below, season or playoffs, for the
    // standings and the player statistics separately.
    int standingsKind = 2, statsKind = 2;
    GetPlayoffFlags(&standingsKind, &statsKind);
    {
        CLeagueBoxScore existing{};
        // This has to come before the first write: standings and totals are read, increased and
        // written back, so a second run would count the game twice.
        if (CLeagueGameStatReader().ReadGameStats(gameIndex, &existing))
            return; // recorded before
    }
    CLeagueBoxScore box{};
    box.game = gameIndex;
    box.overtime = LEAGUE_GetResultValue(e, 3) == 1 ? 1 : 0;
    box.shootout = LEAGUE_GetResultValue(e, 4) == 1 ? 1 : 0;
    const bool extra = box.overtime || box.shootout;
    int stars[2][3];
    // A star is a slot number across both teams, 20 per side: 27 is slot 7 of the away team. The
    // other side gets -1, which no slot equals.
    for (int i = 0; i < 3; ++i) {
        const int star = LEAGUE_GetResultValue(e, i);
        stars[0][i] = star < 20 ? star : -1;
        stars[1][i] = star >= 20 ? star - 20 : -1;
    }
    const std::int32_t score[2] = {LEAGUE_GetTeamStat(e, 0, 0), LEAGUE_GetTeamStat(e, 1, 0)};
    const std::int32_t teams[2] = {game.home, game.away};
    const std::uint16_t day = CurrentDay();

    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s;
        const std::int32_t team = teams[s];
        // Not constant: it drops during the slot loop as skaters are injured, so later skaters are
        // judged against the smaller number.
        int dressed = DressedSkaters(e, s, team);
        CLeagueStandings st{};
        // Cleared beforehand because the outcome of the read is not tested.
        st.Clear();
        CLeagueStandingsReader().ReadStandings(team, Year(), standingsKind, &st);

        // The block is copied over a CLeagueBoxScore::Side as a whole, so code n must match the
        // n-th integer of that struct: 0 is the score, 5 the power-play chances, 24 the penalties.
        std::int32_t block[26];
        for (int code = 0; code < 26; ++code)
            block[code] = LEAGUE_GetTeamStat(e, s, LEAGUE_MapTeamStatCode[code]);
        std::memcpy(s == 0 ? &box.home : &box.away, block, sizeof block);

        int result;
        // Exactly one of the five counters grows. A 3-2 overtime game adds to OTW for the winner
        // and OTL for the loser, leaving W and L alone.
        if (score[s] > score[o]) {
            result = LRES_WIN;
            ++(extra ? st.OTW : st.W);
        } else if (score[s] == score[o]) {
            result = LRES_TIE;
            ++st.T;
        } else {
            result = extra ? LRES_OTLOSS : LRES_LOSS;
            ++(extra ? st.OTL : st.L);
        }
        // The last ten results move one place down and the oldest drops out. The ranges overlap,
        // so the copy must run from the back.
        std::copy_backward(st.last, st.last + 9, st.last + 10);
        st.last[0] = result;
        st.AddResultToStreaks(result);
        // The home and away splits have no overtime column: an overtime loss counts in HLOS or
        // ALOS like any other loss.
        if (s == 0)
            ++(result == LRES_WIN ? st.HWIN : result == LRES_TIE ? st.HTIE : st.HLOS);
        else
            ++(result == LRES_WIN ? st.AWIN : result == LRES_TIE ? st.ATIE : st.ALOS);
        st.GF += score[s];
        st.GA += score[o];
        // The side's own values 5 to 7 go into three counters, and the opponent's same values into
        // the three counterparts. If the opponent has 4 in value 5 and 1 in value 6, TSH grows by
        // 4 and PPGA by 1.
        st.PPT += LEAGUE_GetTeamStat(e, s, 5);
        st.PPGF += LEAGUE_GetTeamStat(e, s, 6);
        st.SHGF += LEAGUE_GetTeamStat(e, s, 7);
        st.TSH += LEAGUE_GetTeamStat(e, o, 5);
        st.PPGA += LEAGUE_GetTeamStat(e, o, 6);
        st.SHGA += LEAGUE_GetTeamStat(e, o, 7);
        CLeagueStandingsWriter().WriteStandings(st);

        const std::int32_t medical = MedicalLevel(*this, team);
        for (int slot = 0; slot < 20; ++slot) {
            const int pos = SlotPosition(e, s, slot);
            if (pos < 1 || pos > kGoaliePosition)
                continue; // an empty slot is nobody, never player 0
            const std::int32_t player = SlotPlayer(e, s, slot);
            const bool star = std::find(stars[s], stars[s] + 3, slot) != stars[s] + 3;
            CLeaguePlayerGameStats line{};
            line.player = player;
            line.game = gameIndex;
            CLeaguePlayerStats totals{};
            totals.Clear();
            totals.kind = statsKind;
            LeaguePlayerCondition condition;
            bool changed = false;
            if (pos == kGoaliePosition) {
                const auto stat = [&](int code) { return LEAGUE_GetGoalieStat(e, s, slot, code); };
                line.goalsAgainst = stat(4);
                line.shotsAgainst = stat(5);
                // Whole minutes only: 3599 seconds are stored as 59.
                line.minutes = stat(0) / 60;
                // A goalie who never played keeps his totals and games count unchanged, but his
                // game line is still inserted, with decision 0.
                if (stat(0) > 0) {
                    CLeagueStatsReader().ReadPlayerStats(player, Year(), &totals, 0, statsKind);
                    totals.goals += stat(1);
                    totals.assists += stat(2);
                    totals.penaltyMinutes += stat(3);
                    totals.goalieTime += stat(0);
                    totals.goalsAgainst += stat(4);
                    totals.shotsAgainst += stat(5);
                    // Only the goalie with a non-zero value 6 gets the decision: 1 win, 2 loss, 3
                    // tie, an overtime loss being 2. The shutout hangs on it too, so a 0-0 game
                    // gives him both a tie and a shutout.
                    if (stat(6) != 0) {
                        if (result == LRES_WIN) {
                            ++totals.wins;
                            line.decision = 1;
                        } else if (result == LRES_TIE) {
                            ++totals.ties;
                            line.decision = 3;
                        } else {
                            ++totals.losses;
                            line.decision = 2;
                        }
                        if (score[o] == 0)
                            ++totals.shutouts;
                    }
                    ++totals.games;
                    // The bool adds 1 when the player was one of the three stars, so f017 counts
                    // such games.
                    totals.f017 += star;
                    CLeagueStatsWriter().WritePlayerStats(totals, 0);
                }
                CLeaguePlayerGameStatWriter().Insert(line, 0);
                // In an online client league changed stays false, so the game brings no injury and
                // no injury news there.
                if (!IsOnlineClientLeague())
                    changed = LEAGUE_ApplyGoalieRest(e, s, slot, totals, day, &condition);
            } else {
                const auto stat = [&](int code) { return LEAGUE_GetSkaterStat(e, s, slot, code); };
                line.goals = stat(1);
                line.assists = stat(2);
                line.shots = stat(6);
                line.plusMinus = stat(5);
                CLeagueStatsReader().ReadPlayerStats(player, Year(), &totals, 1, statsKind);
                totals.goals += stat(1);
                totals.assists += stat(2);
                totals.penaltyMinutes += stat(3);
                totals.timeOnIce += stat(0);
                totals.f008 += stat(4);
                totals.plusMinus += stat(5);
                totals.shots += stat(6);
                totals.ppGoals += stat(7);
                totals.shGoals += stat(8);
                totals.gwGoals += stat(9);
                totals.gtGoals += stat(10);
                totals.f002 += stat(11);
                totals.f003 += stat(12);
                totals.f009 += stat(13);
                totals.f010 += stat(14);
                // Unlike goalies, skaters are credited with a game for being in the set-up,
                // without a test of their ice time.
                ++totals.games;
                totals.f017 += star;
                CLeagueStatsWriter().WritePlayerStats(totals, 1);
                CLeaguePlayerGameStatWriter().Insert(line, 1);
                if (!IsOnlineClientLeague())
                    changed = LEAGUE_ApplySkaterConditions(e, s, slot, day, &condition,
                                                           dressed > 20, medical);
            }
            if (changed) {
                CLeaguePlayerWriter().SetInjury(player, condition.kind, condition.endDay);
                // Only a skater's injury worse than day-to-day lowers the count; goalies were
                // never part of it.
                if (pos != kGoaliePosition && condition.kind > LCOND_DAYTODAY)
                    --dressed;
                // The table takes the end day, the news the days left: an end on day 120 recorded
                // on day 113 is reported as 7.
                PostInjuryNews(day, team, player, condition.kind, condition.endDay - day);
            }
        }
    }
    // Without this row the game does not count as played, so neither the news item nor the playoff
    // step may follow.
    if (!CLeagueGameStatWriter().Insert(box))
        return;
    if (m_news) {
        CLeagueNewsItem item{};
        item.type = 1;
        item.date = day;
        item.params[0] = std::int16_t(game.home);
        item.params[1] = std::int16_t(game.away);
        item.params[2] = std::int16_t(gameIndex);
        item.params[3] = std::int16_t(score[0]);
        item.params[4] = std::int16_t(score[1]);
        m_news->AddItem(item);
    }
    OnPlayoffGameRecorded(executor);
}
