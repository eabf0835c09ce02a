// The set-up routines that take their values from the current league: the
// league's default rules, the default or stored gameplay sliders of the
// record's level, and the hand-over of the agreed set-up to the match.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/teamblock.h"
#include "lib/platform/core/lebytes.h"

#include <cstring>
#include <memory>

namespace {

CLeague* CurrentLeague() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetLeague() : nullptr;
}

// The league a set-up on this machine takes its teams and arena from: the
// current one, else the exhibition's, whose teams are the master database's
// own (no saved exhibition is needed to play one).
CLeague* SetupLeague() {
    if (CLeague* league = CurrentLeague())
        return league;
    static CLeagueExhibition* stock = new CLeagueExhibition;
    return stock;
}

// Packs the 31 sliders into the four AI-option words; the last field of the
// fourth word keeps its value.
void PackSliders(std::uint8_t* record, bool defaults) {
    const int level = int(LE_load32(record + GAMESETUP_RULES) & 3);
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    CLeagueTweaksReader reader;
    if (!(defaults ? reader.ReadDefaultTweaks(level, tweaks) : reader.ReadTweaks(level, tweaks)))
        return;
    for (int i = 0; i < 31; ++i)
        GAMESETUP_SetAIOption(record, i, tweaks[1 + i] & 15);
}

// Only a team the database lists (every stock and user-made one) is set up;
// one without stored strategies still plays, with none.
bool TeamListed(int team) {
    CLeagueTeamInfoReader reader;
    reader.ReadAllTeams(6, false);
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        CLeagueTeamRecord t{};
        reader.GetTeam(i, &t);
        if (t.teamIndex == team)
            return true;
    }
    return false;
}

} // namespace

void GAMESETUP_ResetRules(std::uint8_t* record) {
    if (!CurrentLeague())
        return;
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    CLeagueRulesReader reader;
    if (!reader.ReadDefaultRules(rules))
        return;
    // Stored order: level, then rules 0-10 of the word, then the hero rule (13).
    GAMESETUP_SetLevel(record, rules[LRULE_LEVEL] & 3);
    for (int rule = 0; rule <= 10; ++rule)
        GAMESETUP_SetRule(record, rule, rules[LRULE_CLOCKSPEED + rule]);
    GAMESETUP_SetRule(record, 13, rules[LRULE_USEHERO]);
}

void GAMESETUP_ResetAIOptions(std::uint8_t* record) {
    PackSliders(record, true);
}

void GAMESETUP_LoadAIOptions(std::uint8_t* record) {
    PackSliders(record, false);
}

void GAMESETUP_PackRules(std::uint8_t* record, int game) {
    CGameExecutorManager* manager = GAMEEXEC_GetManager();
    CGameExecutor* executor = manager->GetActiveExecutor();
    if (!executor)
        executor = manager->CreateExecutor(2);
    // A team without stored strategies still plays (with none): the rules
    // and sliders the league set stay.
    if (executor && reinterpret_cast<std::uint8_t*>(executor->Data()) == record) {
        SetupLeague()->SetUpGame(executor, game);
        return;
    }
    GAMESETUP_ResetAIOptions(record);
}

void GAMESETUP_ApplyTeamsToMatch(std::uint8_t*) {
    CLeague* league = CurrentLeague();
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (!league || !executor)
        return;
    executor->SetReady();
    league->SetUpTeamsAndArena(executor, true);
}

bool GAMESETUP_LoadTeam(std::uint8_t* record, int side, int team) {
    CLeague* league = SetupLeague();
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (!league || !executor || (side != 0 && side != 1) || team < 0 || team >= 255 ||
        reinterpret_cast<std::uint8_t*>(executor->Data()) != record)
        return false;
    if (!TeamListed(team))
        return false;
    league->SetUpRosters(executor, side, team);
    return true;
}

void GAMESETUP_HandOfflineSetupToMatch(std::uint8_t* record) {
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (executor && reinterpret_cast<std::uint8_t*>(executor->Data()) == record) {
        executor->SetReady();
        SetupLeague()->SetUpTeamsAndArena(executor, true);
    }
    GAMESETUP_ControlsToMatch(record);
}

bool GAMESETUP_LoadTeam(int team, int owner, OnlineTeamBlock* block) {
    if (!block || team < 0 || team >= 255 || !TeamListed(team))
        return false;
    CTeamBlockSetup setup;
    if (!setup.Usable())
        return false;
    SetupLeague()->SetUpRosters(&setup, -1, team);
    setup.Finish(owner, block);
    return true;
}

namespace {

constexpr int kPlayerSize = 76, kPlayerId = 4, kRatings = 48, kRatingsSize = 20;

bool EmptyPlayer(const std::uint8_t* p) {
    for (int i = 0; i < kPlayerSize; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

const std::uint8_t* Player(const OnlineTeamBlock& block, int i) {
    return block.bytes + TEAMBLOCK_PLAYERS + kPlayerSize * i;
}

} // namespace

bool GAMESETUP_VerifyTeam(const OnlineTeamBlock& block) {
    const auto team = std::int32_t(LE_load32(block.bytes + TEAMBLOCK_TEAM));
    auto mine = std::make_unique<OnlineTeamBlock>();
    if (!GAMESETUP_LoadTeam(team, 0, mine.get()))
        return false;
    // Each of this league's players is matched once, by id.
    bool matched[20] = {};
    int named = 0, dressed = 0;
    for (int q = 0; q < 20; ++q)
        dressed += !EmptyPlayer(Player(*mine, q));
    for (int p = 0; p < 20; ++p) {
        const std::uint8_t* theirs = Player(block, p);
        if (EmptyPlayer(theirs))
            continue;
        ++named;
        int found = -1;
        for (int q = 0; q < 20 && found < 0; ++q)
            if (!matched[q] && !EmptyPlayer(Player(*mine, q)) &&
                std::memcmp(Player(*mine, q) + kPlayerId, theirs + kPlayerId, 4) == 0)
                found = q;
        if (found < 0)
            return false;
        matched[found] = true;
        const std::uint8_t* own = Player(*mine, found);
        // Position (bits 0-2 of the first word) and the five rating words.
        if ((own[0] & 7) != (theirs[0] & 7) ||
            std::memcmp(own + kRatings, theirs + kRatings, kRatingsSize) != 0)
            return false;
    }
    return named == dressed;
}
