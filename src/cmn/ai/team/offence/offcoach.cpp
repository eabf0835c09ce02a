/*
 * Turns match events into box-score counts and decides when a computer team pulls its goalie.
 * OFFCOACH_Subscribe ties the handlers to their events; from then on a handler copies the fields
 * it needs out of the event's record and adds to the statistics of teams and players. The
 * shoot-out keeps its own small table of results, filled by its own events and read through
 * SHOOTOUT_GetResult. Pulling or returning a goalie involves both the line-change code's toggle
 * and a bit in the side settings.
 */
#include "cmn/ai/team/offence/offcoach.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"

#include <cstring>

namespace {
constexpr int kRounds = 6;
// Per team, six round results, 0 open, 1 goal, 2 miss, followed by the number of goals.
std::uint8_t s_shootout[2][kRounds + 1];

std::int32_t Get(int team, std::size_t offset) {
    return STATS_GetTeamWord(team, static_cast<int>(offset));
}

void Add(int team, std::size_t offset) {
    STATS_AddTeamWord(team, static_cast<int>(offset), 1);
}

bool IsTeam(int team) {
    return team == 0 || team == 1;
}

void Recount(int team) {
    // Counting afresh instead of adding one means the same goal recorded twice still counts once.
    std::uint8_t n = 0;
    for (int r = 0; r < kRounds; ++r)
        n += s_shootout[team][r] == 1;
    s_shootout[team][kRounds] = n;
}

// The team and round of an attempt; false for a negative attempt.
bool RoundOf(std::int32_t attempt, int* team, int* round) {
    // Teams take turns, so attempt 7 is team 1 in round 3. Attempts from 12 on stay in round 5, so
    // attempt 14 writes there too.
    if (attempt < 0)
        return false;
    *team = attempt & 1;
    *round = attempt / 2 > 5 ? 5 : attempt / 2;
    return true;
}
} // namespace

// A player under a controller gets that controller's number; the rest get -1 for handles below 20
// and -2 from 20 up. No skater also gives -1.
std::int32_t COACH_GetStatIndex(const Skater* s) {
    if (!s)
        return -1;
    const CAIObject* a = AIOBJ_Get(s->handle);
    if (a && a->controller >= 0)
        return a->controller;
    return s->handle < 20 ? -1 : -2;
}

void OFFCOACH_CountShot(int team, bool insideZone) {
    Add(team, offsetof(TeamStatsRecord, shots));
    if (insideZone)
        Add(team, offsetof(TeamStatsRecord, zoneShots));
}

void OFFCOACH_CountEvent(int team, int id) {
    switch (id) {
    case EV_QUICK_SHOT:
        Add(team, offsetof(TeamStatsRecord, count28));
        break;
    case EV_PASS_RECEIVED:
        Add(team, offsetof(TeamStatsRecord, count29));
        break;
    case EV_PASS:
        Add(team, offsetof(TeamStatsRecord, count56));
        break;
    case EV_SHOT_FLAGGED:
        // A flagged shot counts only while there are fewer of them than quick shots, so the quick
        // shot must be counted before its flag.
        if (Get(team, offsetof(TeamStatsRecord, count58)) <
            Get(team, offsetof(TeamStatsRecord, count28)))
            Add(team, offsetof(TeamStatsRecord, count58));
        break;
    case EV_HIT:
        Add(team, offsetof(TeamStatsRecord, count90));
        break;
    case EV_ZONE_ENTRY:
        Add(team, offsetof(TeamStatsRecord, count94));
        break;
    default:
        break;
    }
}

void OFFCOACH_CountAdvantage(int team) {
    if (!IsTeam(team))
        return;
    Add(team, offsetof(TeamStatsRecord, powerPlayOpportunities));
    Add(1 - team, offsetof(TeamStatsRecord, timesShortHanded));
}

void OFFCOACH_ZoneSecond(int team) {
    Add(team, offsetof(TeamStatsRecord, zoneSeconds));
}

void OFFCOACH_PowerPlaySecond() {
    const int a = COACH_Get(0)->skatersAllowed, b = COACH_Get(1)->skatersAllowed;
    if (a != b)
        Add(a > b ? 0 : 1, offsetof(TeamStatsRecord, powerPlaySeconds));
}

void SHOOTOUT_Reset() {
    for (auto& team : s_shootout)
        for (std::uint8_t& b : team)
            b = 0;
}

std::uint8_t SHOOTOUT_GetResult(int team, int round) {
    if (!IsTeam(team) || round < 0 || round > kRounds)
        return 0;
    if (round == kRounds)
        return s_shootout[team][kRounds];
    const std::uint8_t v = s_shootout[team][round];
    // An attempt that has passed without a recorded goal shows as a miss. With attempts at 5, team
    // 0's round 2 is attempt 4 and an open 0 reads as 2, while team 1's is attempt 5 and is
    // returned as stored.
    if (team + 2 * round >= MATCH().attempts)
        return v;
    return v == 1 ? 1 : 2;
}

void SHOOTOUT_StartSuddenDeath() {
    for (int team = 0; team < 2; ++team) {
        // Later attempts all share the last column, so it is set to a miss and the total recounted
        // without any goal it held.
        s_shootout[team][5] = 2;
        Recount(team);
    }
}

void SHOOTOUT_RecordGoal(std::int32_t attempt) {
    int team = 0, round = 0;
    if (!RoundOf(attempt, &team, &round))
        return;
    s_shootout[team][round] = 1;
    Recount(team);
}

void SHOOTOUT_RecordMiss(std::int32_t attempt) {
    int team = 0, round = 0;
    if (RoundOf(attempt, &team, &round))
        s_shootout[team][round] = 2;
}

// Event handlers ----------------------------------------------------------

namespace {
constexpr std::uint32_t kGoaliePulledBit = 1u << 11;

TeamStatsRecord* TeamRecord(int team) {
    if (!IsTeam(team))
        return nullptr;
    return reinterpret_cast<TeamStatsRecord*>(&g_GameData.teamStats[team]);
}

// Gives null for a missing skater or a skater without a record, which turns the write helpers
// below into no-ops; callers rely on this and pass lookups unchecked.
std::uint8_t* Bytes(const Skater* s) {
    return s && s->stats ? reinterpret_cast<std::uint8_t*>(s->stats) : nullptr;
}
// The byte wraps: adding -1 to 0 stores 255, which is -1 when read as a signed byte.
void AddByte(const Skater* s, int place, int n) {
    if (std::uint8_t* b = Bytes(s))
        b[place] = static_cast<std::uint8_t>(b[place] + n);
}
void SetByte(const Skater* s, int place, std::uint8_t v) {
    if (std::uint8_t* b = Bytes(s))
        b[place] = v;
}
// Copied by memcpy because the place in the record need not be aligned for a 16-bit access.
void SetWord16(const Skater* s, int place, std::uint16_t v) {
    if (std::uint8_t* b = Bytes(s))
        std::memcpy(b + place, &v, 2);
}
std::uint32_t Word32(const Skater* s, int place) {
    std::uint32_t v = 0;
    if (const std::uint8_t* b = Bytes(s))
        std::memcpy(&v, b + place, 4);
    return v;
}
void SetWord32(const Skater* s, int place, std::uint32_t v) {
    if (std::uint8_t* b = Bytes(s))
        std::memcpy(b + place, &v, 4);
}
void SetBits(const Skater* s, int place, std::uint32_t bits) {
    SetWord32(s, place, Word32(s, place) | bits);
}
void ClearBits(const Skater* s, int place, std::uint32_t bits) {
    SetWord32(s, place, Word32(s, place) & ~bits);
}

void Inc16(std::uint16_t& w, int n = 1) {
    w = static_cast<std::uint16_t>(w + n);
}

// Missing arguments read as zero. The offset is not checked, so type and offset must lie within
// the record the event carries.
template <typename T> T Field(const MatchEvent* e, std::size_t offset) {
    T v{};
    if (e && e->args)
        std::memcpy(&v, static_cast<const std::uint8_t*>(e->args) + offset, sizeof v);
    return v;
}
std::int32_t Arg(const MatchEvent* e, int i) {
    return Field<std::int32_t>(e, 4 * static_cast<std::size_t>(i));
}
int TeamOfHandle(std::int32_t h) {
    return h >= 0 && h < 40 ? h / 20 : -1;
}
std::uint8_t GoalieHandle(const Coach* c) {
    return c && c->goalie ? static_cast<std::uint8_t>(c->goalie->handle) : 255;
}

// The shooter's shots (a skater's byte; a goalie's record has none) and the
// goalie's shots against, both stopping at their full value.
void CountPlayerShot(const Skater* shooter, const Skater* goalie) {
    if (std::uint8_t* b = Bytes(shooter); b && !AI_IsGoalie(shooter) && b[PSTAT_SHOTS] < 0xFF)
        ++b[PSTAT_SHOTS];
    if (std::uint8_t* b = Bytes(goalie); b && AI_IsGoalie(goalie)) {
        std::uint16_t against;
        std::memcpy(&against, b + PSTAT_SHOTS_AGAINST, 2);
        if (against < 0xFFFF)
            SetWord16(goalie, PSTAT_SHOTS_AGAINST, static_cast<std::uint16_t>(against + 1));
    }
}

// A shot on goal: the shooter's team, the shooter and the goalie count it
// (so the players' counts add up to the team's); every goalie's and skater's
// shot word starts again.
void OnShot(const MatchEvent* e) {
    if (MATCH().clockstopped)
        return; // a penalty shot or the shoot-out
    const Skater* shooter = SKATER_Get(Field<std::uint8_t>(e, evreact::kSaveShooter));
    if (!shooter || shooter->handle >= 40)
        return;
    // The position is turned into the team's own attacking direction, so one test against the blue
    // line serves both teams.
    float x = 0, z = 0;
    SKATER_FramePosition(shooter, true, &x, &z);
    OFFCOACH_CountShot(shooter->team, z > RINK_BLUELINE);
    const std::uint8_t goalie = Field<std::uint8_t>(e, evreact::kSaveGoalie);
    CountPlayerShot(shooter, goalie < 40 ? SKATER_Get(goalie) : nullptr);
    for (int team = 0; team < 2; ++team) {
        if (const Coach* c = COACH_Get(team))
            SetWord16(c->goalieInNet, PSTAT_GOALIE_SHOT_WORD, 0);
        // Covers the first 18 slots of each team; only the low five bits are cleared so that the
        // rest of the word survives.
        for (int i = 0; i < 18; ++i)
            ClearBits(SKATER_Get(team * 20 + i), PSTAT_SHOT_WORD, 0x1F);
    }
}

void CountFor(int team, int id) {
    // OFFCOACH_CountEvent does not test the team itself, so a handle outside 0 to 39, mapped to
    // -1, is stopped here.
    if (IsTeam(team))
        OFFCOACH_CountEvent(team, id);
}
void OnQuickShot(const MatchEvent* e) { // 28: the shooter
    CountFor(TeamOfHandle(Arg(e, 0)), EV_QUICK_SHOT);
}
void OnPassReceived(const MatchEvent* e) { // 29: the passer's team at byte 2
    CountFor(Field<std::uint8_t>(e, 2), EV_PASS_RECEIVED);
}
void OnPass(const MatchEvent* e) { // 56: the passer's handle first
    CountFor(TeamOfHandle(Field<std::uint16_t>(e, 0)), EV_PASS);
}
void OnShotFlagged(const MatchEvent* e) { // the shooter
    CountFor(TeamOfHandle(Arg(e, 0)), EV_SHOT_FLAGGED);
}
void OnHitCount(const MatchEvent* e) { // 90: the hitter
    const std::int32_t hitter = Field<std::int32_t>(e, offsetof(HitRecord, hitter));
    CountFor(TeamOfHandle(hitter), EV_HIT);
    // A skater's hits are his record's count that the stars and the league's
    // first extra count read.
    const Skater* s = TeamOfHandle(hitter) >= 0 ? SKATER_Get(hitter) : nullptr;
    if (std::uint8_t* b = Bytes(s); b && !AI_IsGoalie(s) && b[PSTAT_HITS] < 0xFF)
        ++b[PSTAT_HITS];
}
void OnZoneEntry(const MatchEvent* e) { // 94: the carrier's team, a match byte
    if (Arg(e, 1) == 0)
        CountFor(Arg(e, 0), EV_ZONE_ENTRY);
}

void OnPenaltyLog(const MatchEvent* e) { // 72
    if (!e || !e->args)
        return;
    PenaltyLogEvent rec;
    std::memcpy(&rec, e->args, sizeof rec);
    int minutes = 0;
    for (const PenaltyLogEntry& entry : rec.entries) {
        // Handles are stored plus one so that 0 can mean an empty entry; 25 stands for handle 24
        // of team 1.
        if (entry.code == 0 || entry.handlePlus1 == 0 || entry.handlePlus1 > 40)
            continue;
        // The severity is one bit per class: 8 gives 5 minutes, which adds 300 penalty seconds to
        // the team and 5 minutes to the player.
        switch (entry.severity) {
        case 2:
            minutes = 2;
            break;
        case 4:
            minutes = 4;
            break;
        case 8:
            minutes = 5;
            break;
        case 16:
            minutes = 10;
            break;
        default:
            break; // another class keeps the previous entry's minutes
        }
        const int handle = entry.handlePlus1 - 1;
        const int team = handle / 20;
        const Skater* s = SKATER_Get(handle);
        if (entry.severity == 16 && handle % 20 == 19)
            SetBits(s, PSTAT_SECOND_FLAGS, 1u << 30);
        TeamStatsRecord* r = TeamRecord(team);
        Inc16(r->penalties);
        Inc16(r->penaltySeconds, minutes * 60);
        AddByte(s, AI_IsGoalie(s) ? PSTAT_GOALIE_PENALTY_MIN : PSTAT_PENALTY_MINUTES, minutes);
        STATS_AddSideValue(team, minutes);
        if (entry.code == 39)
            SetBits(s, PSTAT_SECOND_FLAGS, 1u << 31);
    }
}

void OnAdvantage(const MatchEvent* e) { // 77: the team gaining it
    const int team = Arg(e, 0);
    if (!IsTeam(team))
        return;
    OFFCOACH_CountAdvantage(team);
    STATS_CountSideC(team);
    STATS_CountSideD(1 - team);
    g_GameData.statsByte = 1;
}

void OnClockSecond(const MatchEvent*) { // 78
    for (int team = 0; team < 2; ++team) {
        // The guard ends the walk after 41 players even if the list loops back on itself.
        int guard = 0;
        for (Skater* s = TEAMLIST_First(team, TEAMLIST_DEPTH); s && guard < 41;
             s = TEAMLIST_Next(s, TEAMLIST_DEPTH), ++guard) {
            ++s->shiftSeconds;
            if (s->stats)
                ++s->stats->timePlayed;
            // Equality, not a minimum, raises the cue once as the shift reaches five minutes and
            // not every second after.
            if (AI_IsGoalie(s) && s->shiftSeconds == 300)
                ZRVBC_BroadcastEvent(EV_STORY_CUE, team, 66);
        }
    }
}

void OnZoneSecond(const MatchEvent*) { // 79
    const Skater* carrier = AI_GetPuckCarrier();
    if (!carrier || carrier->handle >= 40)
        return;
    float x = 0, z = 0;
    SKATER_FramePosition(carrier, true, &x, &z);
    if (z > RINK_BLUELINE)
        OFFCOACH_ZoneSecond(carrier->team);
}

void OnPowerPlaySecond(const MatchEvent*) { // 80
    OFFCOACH_PowerPlaySecond();
}

void OnShootoutGoal(const MatchEvent* e) { // 84
    // Without arguments the attempt would read as 0 and book a goal for team 0, so they are tested
    // first.
    if (e && e->args)
        SHOOTOUT_RecordGoal(Field<std::int32_t>(e, offsetof(ShootoutGoalEvent, attempt)));
}
void OnShootoutMiss(const MatchEvent* e) { // 85
    if (e && e->args)
        SHOOTOUT_RecordMiss(Field<std::int32_t>(e, offsetof(ShootoutGoalEvent, attempt)));
}

// The game-deciding flags after a regular goal.
void MarkDecidingGoals(int scoring, const Skater* scorer) {
    // Works the deciding marks out afresh after each goal: it clears the old ones, logs the new
    // goal and then marks players for the present score. The team goal totals must already include
    // this goal.
    TeamStatsRecord* S = TeamRecord(scoring);
    TeamStatsRecord* O = TeamRecord(1 - scoring);
    for (int team = 0; team < 2; ++team) {
        for (int i = 0; i < 18; ++i) {
            const Skater* p = SKATER_Get(team * 20 + i);
            ClearBits(p, PSTAT_SECOND_FLAGS, 3u << 18);
            ClearBits(p, PSTAT_FIRST_FLAGS, 3u << 28);
        }
        SetByte(SKATER_Get(team * 20 + 18), PSTAT_OF_RECORD, 0);
        SetByte(SKATER_Get(team * 20 + 19), PSTAT_OF_RECORD, 0);
    }
    // Entries are numbered by the team's goals, so its third goal goes to entry 3; from the ninth
    // on they all share entry 9.
    const int i = S->goalsFor < 9 ? S->goalsFor : 9;
    S->logScoringGoalie[i] = GoalieHandle(COACH_Get(scoring));
    S->logConcedingGoalie[i] = GoalieHandle(COACH_Get(1 - scoring));
    S->logScorer[i] = AI_IsGoalie(scorer) ? 255 : static_cast<std::uint8_t>(scorer->handle);
    if (S->goalsFor + S->goalsAgainst == 1 && !AI_IsGoalie(scorer))
        SetBits(scorer, PSTAT_FIRST_FLAGS, 1u << 28);
    // A tied score has no winning goal, so the scorer gets the tying mark and both goalies the
    // record byte.
    if (S->goalsFor == O->goalsFor) {
        if (!AI_IsGoalie(scorer))
            SetBits(scorer, PSTAT_SECOND_FLAGS, 1u << 19);
        for (int team = 0; team < 2; ++team)
            if (const Coach* c = COACH_Get(team))
                SetByte(c->goalie, PSTAT_OF_RECORD, 1);
        return;
    }
    const int lead = S->goalsFor > O->goalsFor ? scoring : 1 - scoring;
    const TeamStatsRecord* L = TeamRecord(lead);
    const TeamStatsRecord* T = TeamRecord(1 - lead);
    // The winning goal is the leader's first beyond the other team's total. At 5 to 3 that is goal
    // 4, and goal 5 gets the other mark below. The limit of 7 keeps k at 8 or less, inside the
    // log.
    const int k = (T->goalsFor < 7 ? T->goalsFor : 7) + 1;
    SetByte(SKATER_Get(L->logScoringGoalie[k]), PSTAT_OF_RECORD, 1);
    SetByte(SKATER_Get(L->logConcedingGoalie[k]), PSTAT_OF_RECORD, 1);
    if (L->logScorer[k] != 255)
        SetBits(SKATER_Get(L->logScorer[k]), PSTAT_SECOND_FLAGS, 1u << 18);
    // Entry k + 1 holds a goal only once the leader has scored it.
    if (k + 1 < 10 && k + 1 <= L->goalsFor && L->logScorer[k + 1] != 255)
        SetBits(SKATER_Get(L->logScorer[k + 1]), PSTAT_FIRST_FLAGS, 1u << 29);
}

void CreditAssist(int team, const Skater* a) {
    STATS_CountSideAssist(team);
    AddByte(a, AI_IsGoalie(a) ? PSTAT_GOALIE_ASSISTS : PSTAT_ASSISTS, 1);
}

void PlusMinus(int team, int n) {
    const TeamLineup* l = TEAMLINEUP_Get(team);
    for (int i = 1; l && i <= 5; ++i)
        if (const Skater* s = l->slot[i]; s && !AI_IsGoalie(s))
            AddByte(s, PSTAT_PLUS_MINUS, n);
}

void OnGoalBooked(const MatchEvent* e) { // 22
    if (!e || !e->args)
        return;
    GoalRecord g;
    std::memcpy(&g, e->args, sizeof g);
    if (!g.announce || !IsTeam(g.team))
        return;
    const int S = g.team, O = 1 - g.team;
    const Skater* scorer = SKATER_Get(g.scorer);
    if (!scorer || scorer->handle >= 40)
        return;
    if (g.shootout) {
        // A shoot-out goal stays out of the team totals. The event dispatched here comes back to
        // OnShootoutGoal, which writes it to the round table; only the scorer's own count is
        // raised directly.
        const ShootoutGoalEvent so{MATCH().attempts, g_ZRVTimer.m_sim.GetRaw()};
        ZRVBC_DispatchPayload(EV_SHOOTOUT_GOAL, &so);
        STATS_CountGoal(COACH_GetStatIndex(scorer));
        return;
    }
    TeamStatsRecord* rs = TeamRecord(S);
    TeamStatsRecord* ro = TeamRecord(O);
    // A period outside 0 to 3 is booked in column 3, so the index stays in range.
    const int period = MATCH().period >= 0 && MATCH().period <= 3 ? MATCH().period : 3;
    ++rs->periodGoals[period];
    Inc16(rs->goalsFor);
    Inc16(ro->goalsAgainst);
    // Comes after the totals are raised, since it uses goalsFor as the log index and to tell who
    // leads.
    MarkDecidingGoals(S, scorer);
    const std::int32_t index = COACH_GetStatIndex(scorer);
    STATS_CountGoal(index);
    // skaterdiff is seen from the scoring team: positive is a power-play goal, negative a
    // short-handed one, zero neither.
    if (g.skaterdiff > 0) {
        STATS_CountPowerPlayGoal(index);
        STATS_CountPowerPlayGoalAgainst(O);
        Inc16(rs->powerPlayGoals);
        Inc16(ro->powerPlayGoalsAgainst);
    } else if (g.skaterdiff < 0) {
        STATS_CountShortHandedGoal(index);
        STATS_CountShortHandedGoalAgainst(O);
        Inc16(rs->shortHandedGoals);
        Inc16(ro->shortHandedGoalsAgainst);
    }
    if (g.shotbit)
        STATS_CountGoalKind(index);
    if (AI_IsGoalie(scorer)) {
        AddByte(scorer, PSTAT_GOALIE_GOALS, 1);
    } else {
        AddByte(scorer, PSTAT_GOALS, 1);
        if (g.skaterdiff > 0)
            AddByte(scorer, PSTAT_PP_GOALS, 1);
        else if (g.skaterdiff < 0)
            AddByte(scorer, PSTAT_SH_GOALS, 1);
    }
    // Without a beaten goalie in the record the net was empty; the goal then goes to the empty-net
    // count of the team's goalie and not to his goals against.
    if (const Skater* beaten = SKATER_Get(g.goalie); beaten && AI_IsGoalie(beaten)) {
        AddByte(beaten, PSTAT_GOALS_AGAINST, 1);
        SetWord16(beaten, PSTAT_CONCEDE_WORD, 0);
    } else {
        if (const Coach* c = COACH_Get(O))
            AddByte(c->goalie, PSTAT_EMPTY_NET_AGAINST, 1);
        Inc16(rs->emptyNetGoals);
        Inc16(ro->emptyNetGoalsAgainst);
    }
    if (const Skater* a1 = SKATER_Get(g.assist1); a1 && a1->handle < 40) {
        CreditAssist(S, a1);
        if (const Skater* a2 = SKATER_Get(g.assist2); a2 && a2->handle < 40)
            CreditAssist(S, a2);
    }
    const tPuckActor* puck = AI_GetPuck();
    if (g.clockstopped)
        Inc16(rs->penaltyShotGoals);
    else if (puck && puck->zoneLatch == 1)
        Inc16(rs->latchGoals);
    if (g.shotbit)
        Inc16(rs->quickShotGoals);
    // Power-play goals bring no plus or minus; even-strength and short-handed ones do.
    if (g.skaterdiff <= 0) {
        PlusMinus(S, 1);
        PlusMinus(O, -1);
    }
}

struct OffCoachSubscription {
    MatchEventId id;
    MatchEventCallback callback;
};
const OffCoachSubscription kHandlers[] = {
    {EV_SHOT_SAVED, OnShot},
    {EV_GOAL, OnGoalBooked},
    {EV_QUICK_SHOT, OnQuickShot},
    {EV_PASS_RECEIVED, OnPassReceived},
    {EV_PASS, OnPass},
    {EV_SHOT_FLAGGED, OnShotFlagged},
    {EV_PENALTY_LOG, OnPenaltyLog},
    {EV_ADVANTAGE_CHANGE, OnAdvantage},
    {EV_CLOCK_SECOND_END, OnClockSecond},
    {EV_LIVE_SECOND, OnZoneSecond},
    {EV_DECISION_STEP, OnPowerPlaySecond},
    {EV_SHOOTOUT_GOAL, OnShootoutGoal},
    {EV_SHOOTOUT_MISS, OnShootoutMiss},
    {EV_HIT, OnHitCount},
    {EV_ZONE_ENTRY, OnZoneEntry},
};
} // namespace

void OFFCOACH_Subscribe() {
    for (const OffCoachSubscription& h : kHandlers)
        ZRVBC_Subscribe(h.id, h.callback);
}

namespace {
// The table holds only the attempt: the shooter and the other team's goalie.
void PlaceAttempt(int team, std::int32_t shooter) {
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        AI_SetOnIcePlayer(i, nullptr, ONICE_NO_CODE);
    // Each team has six entries. For team 1 the shooter goes to entry 7 and team 0's goalie to
    // entry 0. A shooter of the wrong team is left out, as he would land in the other team's half.
    if (Skater* s = SKATER_Get(shooter); s && s->handle / AI_SKATERS_PER_TEAM == team)
        AI_SetOnIcePlayer(6 * team + 1, s, 4);
    if (const Skater* g = LINECHG_GetOpposingGoalie(team))
        AI_SetOnIcePlayer(6 * (1 - team), SKATER_Get(g->handle), 0);
}
} // namespace

void SHOOTOUT_SetupAttempt(std::int32_t attempt) {
    const int team = attempt & 1;
    // Five shooters per team take turns, so attempt 13 is team 1 with slot 1, the same as attempt
    // 3.
    const int slot = (attempt % 10 + 10) % 10 / 2; // a damaged negative count stays in range
    const std::int32_t shooter = LINECHG_GetAvailableSkater(team, slot);
    PlaceAttempt(team, shooter);
    GAME_SetShooter(shooter);
}

void SHOOTOUT_RestoreShooter() {
    // Rebuilds the table from the stored shooter, whose handle also gives the team, without
    // choosing a new one.
    const std::int32_t shooter = GAME_GetShooter();
    if (shooter < 0 || shooter >= 2 * AI_SKATERS_PER_TEAM)
        return;
    PlaceAttempt(shooter / AI_SKATERS_PER_TEAM, shooter);
}

// Goalie pulls ---------------------------------------------------------------

namespace {
// The zone byte the pulls read: 3 while team 0 carries the puck in its
// attacking zone, 2 for team 1, else 0.
int ZoneByte() {
    const Skater* carrier = AI_GetPuckCarrier();
    if (!carrier || carrier->handle >= 40)
        return 0;
    float x = 0, z = 0;
    SKATER_FramePosition(carrier, true, &x, &z);
    return z > RINK_BLUELINE ? (carrier->team == 0 ? 3 : 2) : 0;
}

float OwnPuckZ(const Coach* c) {
    const TeamLineup* l = c ? c->lineup : nullptr;
    return l && l->ownPuck ? l->ownPuck[1] : 0.0f;
}

void PutBack(Coach* c) {
    // The call is a toggle, so it may only be made while the net is empty; otherwise it would pull
    // the goalie.
    if (!c->goalieInNet)
        LINECHG_ToggleGoaliePulled(c->team, 0);
    g_GameData.sideSettings[c->team] &= ~kGoaliePulledBit;
}
} // namespace

bool COACH_ShouldPullGoalie(Coach* c) {
    if (!c || !IsTeam(c->team))
        return false;
    const Coach* o = COACH_Get(1 - c->team);
    // Exactly one goal behind, and only in the period numbered 2; a tie or a larger deficit keeps
    // the goalie in.
    if (!o || c->goals != o->goals - 1 || MATCH().period != 2)
        return false;
    // The random part is drawn again on every call, so the pull does not come at a fixed second.
    if (MATCH().secondsleft > 45 + AIUTIL_Random(30))
        return false;
    // With possession, the puck must be well inside the attacking zone: 480 past the blue line
    // when carried, 720 when loose. Without possession this is not asked.
    if (RULES().possessionTeam == c->team) {
        const float depth = RINK_BLUELINE + (AI_GetPuckCarrier() ? 480.0f : 720.0f);
        if (OwnPuckZ(c) < depth)
            return false;
    }
    // Play state 2 rules the pull out for team 0 and 3 for team 1.
    return RULES().ruleevent.playstate != c->team + 2;
}

bool COACH_CanPullNow(const Coach* c) {
    if (!c || !IsTeam(c->team) || GAMESTATE_Get() == 2)
        return false;
    const Skater* carrier = AI_GetPuckCarrier();
    return carrier && carrier->team == c->team && ZoneByte() == (c->team == 0 ? 3 : 2) &&
           c->goalieInNet != nullptr;
}

void COACH_PullGoalieAtFaceoff(Coach* c) {
    if (!c || !IsTeam(c->team))
        return;
    // A side with a controller decides for itself; here its goalie is only put back when the net
    // is empty and the pull option is off.
    if (CTRL_SideHasController(c->team)) {
        if (!c->goalieInNet && !c->pullGoalieOption)
            PutBack(c);
        return;
    }
    // The spot's row 0..4 runs from negative to positive z.
    const FaceoffSpot spot = RULES_GetFaceoffSpot();
    // Row 2 is the centre and belongs to neither half, so a face-off there changes nothing for a
    // computer side.
    const bool positiveHalf = spot.row > 2;
    const bool negativeHalf = spot.row < 2;
    const bool attacksPositive = Coach::AttackDirection(c) != 0;
    const bool attackingHalf = attacksPositive ? positiveHalf : negativeHalf;
    const bool defendingHalf = attacksPositive ? negativeHalf : positiveHalf;
    if (defendingHalf) {
        PutBack(c);
        return;
    }
    if (attackingHalf && COACH_ShouldPullGoalie(c)) {
        if (c->goalieInNet)
            LINECHG_ToggleGoaliePulled(c->team, 0);
        g_GameData.sideSettings[c->team] |= kGoaliePulledBit;
    }
}

void COACH_PullGoalieInPlay(Coach* c) {
    if (!c || !IsTeam(c->team) || !GAME_IsPlayLive())
        return;
    // Tested before the controller check, so it holds for person-run sides too. A loose puck
    // counts as lost.
    if (!c->goalieInNet) {
        const Skater* carrier = AI_GetPuckCarrier();
        if (!carrier || carrier->team != c->team)
            PutBack(c); // the team lost the puck
        return;
    }
    if (CTRL_SideHasController(c->team) || ZoneByte() != (c->team == 0 ? 3 : 2))
        return;
    if (COACH_ShouldPullGoalie(c) && COACH_CanPullNow(c)) {
        LINECHG_ToggleGoaliePulled(c->team, 0);
        ZRVBC_BroadcastEvent(EV_GOALIE_PULLED, c->team);
        g_GameData.sideSettings[c->team] |= kGoaliePulledBit;
    }
}

// Index 0 is the only block; any other index gives an empty one.
StateBlock OFFCOACH_ShootoutState(int index) {
    return index == 0 ? StateBlock{&s_shootout, sizeof s_shootout} : StateBlock{};
}
