/*
 * Turns a league's game into the set-up of a match executor. SetUpGame resets the executor, writes
 * the match values, rules and sliders, then each side's team, players and lines;
 * SetUpTeamsAndArena follows, because it reads back what the first step wrote, and ends with the
 * executor's own check. The executor is the shared state between the steps: team value 10, for
 * example, is written early and later decides which uniform a side wears. The exhibition league
 * supplies its own game numbers and arena choice, and loads and saves its database image.
 */
#include "cmn/league/league.h"

#include "cmn/db_/dbjob.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguecodemaps.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelineslots.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leagueteaminforeader.h"
#include "lib/platform/threads/timer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Set-up codes of the match executor that a league game writes.
constexpr int kSkaterLayout = 1, kGoalieLayout = 0;
constexpr int kEmptySlot = 255;    // a line place no dressed player holds
constexpr int kRuleClockSpeed = 1; // the rules hold the minutes the pages show, 5..20

// Turns a roster index into the player's record number in the executor. An index of -1 from
// LinePlayer and a map entry of -1, a player who got no record, both end as kEmptySlot.
std::int32_t SlotOf(const std::int32_t* slotMap, int count, int rosterIndex) {
    return rosterIndex >= 0 && rosterIndex < count && slotMap[rosterIndex] >= 0
               ? slotMap[rosterIndex]
               : kEmptySlot;
}

// The roster player that holds a place of a line kind; -1 when no dressed one does.
int LinePlayer(const CLeagueRosterRecord& roster, int kind, int slot) {
    const int byte = ROSTER_SlotByte(kind, slot);
    if (byte < 0)
        return -1;
    // The count comes from a stored record, so it is clamped before it indexes the arrays. If
    // several dressed players are marked for the same place, the first in roster order gets it.
    for (int i = 0; i < std::clamp<int>(roster.playerCount, 0, LEAGUE_ROSTERPLAYERS); ++i)
        if (roster.dressed[i] == 1 && roster.lineSlots[i][byte] != 0)
            return i;
    return -1;
}

// Writes what skaters and goalies share; SetUpSkater and SetUpGoalie call it first and then add
// the ratings in their own layout.
void SetUpPlayer(CGameExecutor* e, int side, const CLeaguePlayerRecord& p, int slot) {
    e->SetPlayerText(side, 0, slot, p.firstName);
    e->SetPlayerText(side, 1, slot, p.lastName);
    e->SetPlayerValue(side, 0, slot, p.playerIndex);
    e->SetPlayerValue(side, 2, slot, p.audioId);
    e->SetPlayerValue(side, 3, slot, p.artId);
    e->SetPlayerValue(side, 12, slot, p.ratings[LRAT_INJURYTYPE]);
    e->SetPlayerValue(side, 17, slot, 0);
    // Position indexes a map, so a stored value outside 0 to 4 is forced into range.
    e->SetPlayerValue(side, 1, slot, LEAGUE_MapSetupCodeA[std::clamp<int>(p.position, 0, 4)]);
    // Entry i is written under LEAGUE_MapSetupCodeB[i], so the order here must match that map. The
    // zeros at 5, 7 and 8 hold their places for codes without a source field.
    const std::uint8_t appearance[12] = {p.visor,  p.neckGuard, p.skin,   p.maskVariant,
                                         p.rookie, 0,           p.jersey, 0,
                                         0,        p.stick,     p.hbra,   p.skates};
    for (int i = 0; i < 12; ++i)
        e->SetPlayerValue(side, LEAGUE_MapSetupCodeB[i], slot, appearance[i]);
}

void SetUpSkater(CGameExecutor* e, int side, const CLeaguePlayerRecord& p, int slot) {
    SetUpPlayer(e, side, p, slot);
    e->SetPlayerRating(kSkaterLayout, side, 0, slot, p.height);
    e->SetPlayerRating(kSkaterLayout, side, 1, slot, p.weight);
    e->SetPlayerRating(kSkaterLayout, side, 21, slot, p.hand);
    for (int i = 0; i < 24; ++i)
        e->SetPlayerRating(kSkaterLayout, side, LEAGUE_MapSetupCodeC[i], slot, p.ratings[i]);
}

// The goalie layout numbers its ratings differently from the skater one: hand is 9 here and 21
// there, and only the first 21 ratings are used, through a map of their own.
void SetUpGoalie(CGameExecutor* e, int side, const CLeaguePlayerRecord& p, int slot) {
    SetUpPlayer(e, side, p, slot);
    e->SetPlayerRating(kGoalieLayout, side, 0, slot, p.height);
    e->SetPlayerRating(kGoalieLayout, side, 1, slot, p.weight);
    e->SetPlayerRating(kGoalieLayout, side, 9, slot, p.hand);
    e->SetPlayerRating(kGoalieLayout, side, 25, slot, 0);
    e->SetPlayerRating(kGoalieLayout, side, 24, slot, 0);
    for (int i = 0; i < 21; ++i)
        e->SetPlayerRating(kGoalieLayout, side, LEAGUE_MapSetupCodeD[i], slot, p.ratings[i]);
}

// Needs a finished slotMap, since it resolves each line place to a player's record number. Places
// that nobody with a record holds are written as kEmptySlot, not skipped.
void SetUpLines(CGameExecutor* e, int side, const CLeagueRosterRecord& roster,
                const std::int32_t* slotMap) {
    const int n = std::clamp<int>(roster.playerCount, 0, LEAGUE_ROSTERPLAYERS);
    const auto slot = [&](int kind, int pos) {
        return SlotOf(slotMap, n, LinePlayer(roster, kind, pos));
    };
    // Kinds 0-14 fill the executor's six line-up tables in order.
    struct Table {
        int firstKind, units, positions;
    };
    // Each row is first kind, units, positions per unit. Table 2 starts at kind 7 with 2 units of
    // 5, so its unit 1 reads kind 8; the next row must then start at 9.
    constexpr Table kTables[6] = {{0, 4, 3}, {4, 3, 2},  {7, 2, 5},
                                  {9, 2, 4}, {11, 2, 4}, {13, 2, 3}};
    for (int t = 0; t < 6; ++t)
        for (int u = 0; u < kTables[t].units; ++u)
            for (int pos = 0; pos < kTables[t].positions; ++pos)
                e->SetLineup(t, side, u, pos, slot(kTables[t].firstKind + u, pos));
    // These single lines go into byte groups 2, 1 and 3; group 0, the goalies, is filled by
    // SetUpRosters, which has a fallback for them.
    for (int pos = 0; pos < 5; ++pos)
        e->SetLineupByte(2, side, pos, slot(ROSTER_LINE_HERO, pos));
    for (int pos = 0; pos < 2; ++pos)
        e->SetLineupByte(1, side, pos, slot(ROSTER_LINE_EXTRA, pos));
    for (int pos = 0; pos < 5; ++pos)
        e->SetLineupByte(3, side, pos, slot(ROSTER_LINE_SHOOTOUT, pos));
}

} // namespace

bool CLeague::SetUpGame(CGameExecutor* executor, int game) {
    if (!executor) {
        LEAGUE_SetError("CLeague::SetUpGame - no executor");
        return false;
    }
    // Zeroed first, so a field that GetGameSetup leaves alone reaches the executor as 0.
    LeagueGameSetup r{};
    GetGameSetup(game, &r);
    executor->Reset();
    executor->SetMatchValue(0, game);
    executor->SetMatchValue(1, r.seed);
    executor->SetMatchValue(2, r.gameValue2);
    executor->SetMatchValue(3, r.gameValue3);
    // The result is not looked at: unreadable rules do not stop the set-up.
    SetRulesAndTweaks(executor);
    // Must come before SetUpRosters, which reads value 10 back to choose uniforms. Both sides get
    // the same number.
    executor->SetTeamValue(0, 10, r.teamValue10);
    executor->SetTeamValue(1, 10, r.teamValue10);
    // Read only after SetRulesAndTweaks has written the options from the league's rules.
    const int level = executor->GetOption(0);
    SetGameRules(executor, 0, level);
    SetGameRules(executor, 1, level);
    // Both sides are set up before the results are joined, so a failure at home does not leave the
    // away side empty.
    const bool home = SetUpRosters(executor, 0, r.home);
    const bool away = SetUpRosters(executor, 1, r.away);
    return home && away;
}

void CLeague::SetGameRules(CGameExecutor* executor, int side, int level) {
    if (!executor)
        return;
    // Levels 0 and 1 give 0, higher ones 1. CLeagueExhibition has its own version, which also
    // makes value 3 depend on the level.
    executor->SetTeamValue(side, 11, level > 1 ? 1 : 0);
    executor->SetTeamValue(side, 3, 2);
    executor->SetTeamValue(side, 12, 8);
    executor->SetTeamValue(side, 13, 8);
    executor->SetTeamValue(side, 14, 0);
}

bool CLeague::SetRulesAndTweaks(CGameExecutor* executor) {
    if (!executor)
        return false;
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    CLeagueRulesReader rulesReader;
    const bool haveRules = rulesReader.ReadRules(rules);
    CLeagueTweaksReader tweaksReader;
    // The level picks the slider set, so the rules must be read first; the clamp keeps a stray
    // level within the four sets.
    tweaksReader.ReadTweaks(std::clamp(rules[LRULE_LEVEL], 0, 3), tweaks);
    // Word 0 of the rules is skipped: option i comes from rules[1 + i], and the tweaks below are
    // laid out the same way.
    for (int i = 0; i < 13; ++i) {
        std::int32_t v = rules[1 + i];
        if (i == kRuleClockSpeed)
            v = std::clamp(v - 5, 0, 15); // the executor holds ClockSpeed less 5
        executor->SetOption(LEAGUE_MapRuleCode[i], v);
    }
    for (int i = 0; i < 31; ++i)
        executor->SetSlider(LEAGUE_MapTweakCode[i], tweaks[1 + i]);
    return haveRules;
}

// Writes one side completely: team values and names, then the players, then the lines that refer
// to them. An unreadable team does not end it early; the rest is still written and false is
// returned at the end.
bool CLeague::SetUpRosters(CGameExecutor* executor, int side, int team) {
    if (!executor)
        return false;
    CLeagueTeamRecord t{};
    // ReadTeam answers 0 for success, unlike the readers here that return true.
    const bool found = CLeagueTeamInfoReader().ReadTeam(team, &t) == 0;
    executor->SetTeamValue(side, 0, team);
    executor->SetTeamValue(side, 1, t.audioId);
    executor->SetTeamValue(side, 2, t.artId);
    if (side == -1) {
        executor->SetTeamValue(side, 8, t.homeJersey);
        executor->SetTeamValue(side, 9, t.awayJersey);
    } else {
        const bool swap = executor->GetTeamValue(side, 10) == 1;
        // Value 5 says which uniform the side wears. With value 10 at 1, side 0 gets 1 and side 1
        // gets 0; otherwise it is the reverse. SetUpTeamsAndArena repeats this formula, so the two
        // must change together.
        executor->SetTeamValue(side, 5, (side == 0) == swap ? 1 : 0);
        executor->SetTeamValue(side, 8, swap ? t.awayJersey : t.homeJersey);
        executor->SetTeamValue(side, 9, swap ? t.homeJersey : t.awayJersey);
    }
    executor->SetTeamValue(side, 4, t.jrsy);
    executor->SetTeamValue(side, 6, t.orig);
    executor->SetTeamValue(side, 7, t.inau);
    executor->SetTeamText(side, 0, t.fullName);
    executor->SetTeamText(side, 1, t.shortName);
    executor->SetTeamText(side, 2, t.shortName);
    executor->SetTeamText(side, 3, t.abbreviation);
    // Each strategy is stored twice, at k and at k + 10.
    for (int k = 0; k < 10; ++k) {
        executor->SetTeamBits(side, k, t.strategies[k]);
        executor->SetTeamBits(side, k + 10, t.strategies[k]);
    }
    // Kept ahead of the roster read, because the line-ups below are taken from the record read
    // there.
    LEAGUE_LinePreparer().PrepareLines(team, IsCpuTeam(team));

    auto roster = std::make_unique<CLeagueRosterRecord>();
    *roster = CLeagueRosterRecord{};
    roster->state = 2;
    CLeagueRosterInfoReader().ReadTeamRoster(team, roster.get());
    const int n = std::clamp<int>(roster->playerCount, 0, LEAGUE_ROSTERPLAYERS);
    std::int32_t slotMap[LEAGUE_ROSTERPLAYERS];
    // Skaters count up from 0 to 17 and goalies from 18 to 19, so one number identifies a record
    // of either sort.
    int skaters = 0, goalies = 18;
    CLeaguePlayerInfoReader players;
    for (int j = 0; j < n; ++j) {
        // Set before the tests that may skip the player, so that every entry below n is defined.
        // Entries from n on are not, which is why SlotOf checks the count.
        slotMap[j] = -1;
        CLeaguePlayerRecord p{};
        if (roster->dressed[j] != 1 || !players.ReadPlayer(roster->players[j], &p))
            continue;
        // The block has 18 skater and 2 goalie records; more dressed players stay out.
        if (p.position == 4 && goalies < 20) {
            // Position 4 is the goalie. A third dressed goalie finds goalies at 20, fails both
            // tests and keeps -1, so line places that name him come out empty.
            slotMap[j] = goalies++;
            SetUpGoalie(executor, side, p, slotMap[j]);
        } else if (p.position != 4 && skaters < 18) {
            slotMap[j] = skaters++;
            SetUpSkater(executor, side, p, slotMap[j]);
        }
    }
    SetUpLines(executor, side, *roster, slotMap);
    for (int i = 0; i < 2; ++i) {
        // The match needs both goalie places to name a goalie record: without
        // a stored goalie line the dressed goalies take them in roster order.
        const int slot = SlotOf(slotMap, n, LinePlayer(*roster, ROSTER_LINE_GOALIES, i));
        executor->SetLineupByte(0, side, i, slot == kEmptySlot ? 18 + i : slot);
    }
    if (!found)
        LEAGUE_SetError("CLeague::SetUpRosters - team %d cannot be read", team);
    return found;
}

// Expects SetUpGame to have run. Without withArena the arena's texts and bytes and the game
// context are left out, while the options, uniforms and check still run. The result is that of
// CheckSetup alone; an unreadable arena only leaves its values unwritten.
bool CLeague::SetUpTeamsAndArena(CGameExecutor* executor, bool withArena) {
    if (!executor)
        return false;
    LeagueArenaSetup a{};
    GetArenaSetup(executor, &a);
    executor->SetMatchFloat(a.value);
    if (withArena) {
        CLeagueArenaRecord arena{};
        if (CLeagueArenaReader().ReadArena(a.arenaTeam, &arena)) {
            executor->SetMatchText(0, arena.name);
            executor->SetMatchText(1, arena.city);
            executor->SetMatchWord(1, arena.artIndex);
            executor->SetMatchWord(0, std::uint16_t(arena.capacity));
            // Byte i goes out under LEAGUE_MapSetupCodeE[i], so a field added or moved here needs
            // the same change in that map.
            const std::uint8_t bytes[23] = {
                arena.acid, arena.aaid, arena.periodHorn, arena.goalHorn, arena.caid, arena.puck,
                arena.trim, arena.badd, arena.line,       arena.logo,     arena.door, arena.ad1,
                arena.ad2,  arena.ad3,  arena.low,        arena.med,      arena.high, arena.step,
                arena.roof, arena.tron, arena.type,       arena.wall,     arena.rail};
            for (int i = 0; i < 23; ++i)
                executor->SetMatchByte(LEAGUE_MapSetupCodeE[i], bytes[i]);
        }
    }
    ApplyArenaOptions(executor, a);
    if (withArena)
        BuildGameContext(executor);
    for (int s = 0; s < 2; ++s) {
        // Side 0 wears its first uniform unless swapped; the uniform the side
        // does not wear takes the place of the one it does.
        const bool swap = executor->GetTeamValue(0, 10) == 1;
        const int wears = (s == 0) == swap ? 1 : 0;
        // After SetUpRosters value 5 already agrees, so this acts only if value 5 or 10 has
        // changed since. With value 10 at 0 and side 0 showing 1, value 9 is copied over value 8.
        // Value 5 itself stays as it was.
        if (executor->GetTeamValue(s, 5) != wears) {
            if (s == 0)
                executor->SetTeamValue(s, 8, executor->GetTeamValue(s, 9));
            else
                executor->SetTeamValue(s, 9, executor->GetTeamValue(s, 8));
        }
    }
    return executor->CheckSetup();
}

// In options 9 and 8 the value 2 leaves the choice to the arena set-up and is replaced here; other
// values stand. Option 10 is overwritten in any case, so GetArenaSetup must supply a tieBreak
// worth keeping.
void CLeague::ApplyArenaOptions(CGameExecutor* executor, const LeagueArenaSetup& a) {
    if (executor->GetOption(9) == 2)
        executor->SetOption(9, a.kind);
    if (executor->GetOption(8) == 2)
        executor->SetOption(8, a.kind2);
    executor->SetOption(10, a.tieBreak);
}

CLeagueExhibition::CLeagueExhibition() {
    // The database manager reloads the general managers' defaults.
    DB_postjob(DBJOB_GMDEFAULTS, nullptr, 0, true);
}

// Always fails, so CLeagueHolder::NewLeague with this type drops the league again and returns
// false.
bool CLeagueExhibition::Create(const char*, const CLeagueCreateSettings*) {
    LEAGUE_SetError("CLeagueExhibition::Create - an exhibition league is loaded, not created");
    return false;
}

bool CLeagueExhibition::LoadFromFile(const char* path) {
    // Set before the name is checked, so the point values change even when the load fails.
    LEAGUE_SetPointValues(2, 1, 2, 1);
    if (!LEAGUE_CheckName("CLeagueExhibition::LoadFromFile", path))
        return false;
    CLeagueDbImageStore store;
    if (!store.LoadImage(kImageNumber, path))
        return false;
    // Remembered only after a successful load, as the file SaveToFile writes back to. A path
    // longer than the buffer is cut.
    std::snprintf(m_fileName, sizeof m_fileName, "%s", path);
    return true;
}

bool CLeagueExhibition::SaveToFile() {
    if (!LEAGUE_CheckName("CLeagueExhibition::SaveToFile", m_fileName))
        return false;
    CLeagueDbImageStore store;
    return store.SaveImage(kImageNumber, m_fileName, 0);
}

// The kind is the game number given to SetUpGame. The teams, 17 at home against 0, are the same
// for every kind; only gameValue3 and the seed differ.
void CLeagueExhibition::GetGameSetup(int kind, LeagueGameSetup* out) {
    if (!out)
        return;
    out->home = 17;
    out->away = 0;
    out->teamValue10 = 1;
    out->gameValue2 = 1;
    switch (kind) {
    case 0:
        out->gameValue3 = 1;
        break;
    case 1:
        out->gameValue3 = 2;
        break;
    case 2:
        out->gameValue3 = 3;
        break;
    case 3:
        out->gameValue3 = 10;
        break;
    default:
        out->gameValue3 = 0;
        break;
    }
    // Kinds 0 and 3 take a new seed from the timer, while 1 and 2 start from the same seed each
    // time. Other kinds leave the field as the caller set it, which is 0 from SetUpGame.
    if (kind == 0 || kind == 3)
        out->seed = TIMER_getcount();
    else if (kind == 1 || kind == 2)
        out->seed = 0;
}

void CLeagueExhibition::SetGameRules(CGameExecutor* executor, int side, int level) {
    if (!executor)
        return;
    executor->SetTeamValue(side, 11, level > 1 ? 1 : 0);
    // Level 0 gives 0 in both values 3 and 11, level 1 gives 2 and 0, and level 2 or more gives 2
    // and 1.
    executor->SetTeamValue(side, 3, level != 0 ? 2 : 0);
    executor->SetTeamValue(side, 12, 8);
    executor->SetTeamValue(side, 13, 8);
    executor->SetTeamValue(side, 14, 0);
}

void CLeagueExhibition::GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) {
    if (!executor || !out)
        return;
    // The home team's arena is used, read from the executor, so SetUpRosters must have written
    // side 0 before.
    out->arenaTeam = executor->GetTeamValue(0, 0);
    CLeagueArenaRecord arena{};
    CLeagueArenaReader reader;
    // If the arena cannot be read, both kinds keep the caller's values, 0 from SetUpTeamsAndArena.
    if (reader.ReadArena(out->arenaTeam, &arena)) {
        out->kind = arena.type;
        out->kind2 = arena.type;
    }
    // Hands option 10 back unchanged, so ApplyArenaOptions leaves the tie-break as it is.
    out->tieBreak = executor->GetOption(10);
    out->value = 1.0f;
}

bool CLeagueExhibition::BuildGameContext(CGameExecutor* executor) {
    // An exhibition reads the shipped 2002 records, without the season before.
    return LEAGUE_Logic().BuildGameContext(executor, 2002, 0, false);
}
