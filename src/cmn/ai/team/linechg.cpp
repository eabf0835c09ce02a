#include "cmn/ai/team/linechg.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"

#include <algorithm>
#include <cstring>

// Reads the coach's copy and not s_lines, so a rebuild made while choosing a line does not show
// until LINECHG_SetLine has copied it.
void LINECHG_GetLines(int team, std::int32_t* out28) {
    std::fill(out28, out28 + 28, -1);
    const Coach* coach = team == 0 || team == 1 ? COACH_Get(team) : nullptr;
    if (!coach)
        return;
    // The first four lines of seven as the last line set built them.
    for (int line = 0; line < 4; ++line)
        std::copy(coach->lineTable[line], coach->lineTable[line] + 7, out28 + 7 * line);
}

bool LINECHG_IsChanging() {
    // Under way while the on-ice slots differ from where they are going.
    return !AI_OnIceTablesEqual();
}

namespace {
constexpr std::int32_t kFullEnergy = 4096;

bool AtRest(std::int32_t handle) {
    const CTactician* t = AI_GetTactician(handle);
    return !t || t->speedClass == 0;
}
} // namespace

namespace {
// By team, line and entry: 0 the goalie, 1 and 2 the defence, 3 to 5 the forwards, 6 the extra
// skater, -1 for no one. Before the first build it holds zeros, which read as handle 0.
std::int32_t s_lines[2][5][7];

bool IsTeam(int team) {
    return team == 0 || team == 1;
}

// Line-group offsets by slot (rows) and group (columns); -1 none.
constexpr std::int16_t kGroups[6][13] = {{52, 53, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                         {12, 14, 16, -1, 21, 26, 30, 34, 40, 44, 47, 50, 62},
                                         {13, 15, 17, -1, 22, 27, 31, 35, 41, 45, 48, 51, 63},
                                         {0, 3, 6, 9, 18, 23, 28, 32, 38, 42, -1, -1, 59},
                                         {1, 4, 7, 10, 19, 24, 29, 33, 39, 43, 46, 49, 60},
                                         {2, 5, 8, 11, 20, 25, -1, -1, -1, -1, -1, -1, 61}};

// The handle a line-up byte names, -1 when the byte cannot name a player for
// that place (then he counts as unavailable).
std::int32_t HandleOf(int team, int offset) {
    const std::int32_t b = LINECHG_LineupByte(team, offset);
    // A goalie place falls back to 18, so it yields a handle whatever the byte: for team 1, byte
    // 19 gives 39 and byte 7 gives 38.
    if (offset == 52 || offset == 53)
        return team * 20 + (b == 18 || b == 19 ? b : 18);
    if (offset >= 54 && offset <= 58)
        return b <= 17 ? team * 20 + b : -1;
    return b <= 19 ? team * 20 + b : -1;
}

// before holds entries already in the line; without that test one player could fill two places.
bool Usable(std::int32_t handle, const std::int32_t* before, int count) {
    if (handle < 0 || !LINECHG_IsAvailable(SKATER_Get(handle)))
        return false;
    for (int i = 0; i < count; ++i)
        if (before[i] == handle)
            return false;
    return true;
}

std::int32_t Allowed(int team) {
    const Coach* c = COACH_Get(team);
    return c ? c->skatersAllowed : 5;
}

// Stable: equal values keep their order.
void SortDescending(std::int32_t (&line)[4], const std::int32_t (&value)[4]) {
    // line holds indexes into value, and value itself stays unsorted: {0, 1, 2, 3} with values {5,
    // 9, 9, 1} becomes {1, 2, 0, 3}.
    for (int i = 1; i < 4; ++i)
        for (int j = i; j > 0 && value[line[j]] > value[line[j - 1]]; --j)
            std::swap(line[j], line[j - 1]);
}
} // namespace

namespace {
constexpr int kFirstShooterByte = 54;
constexpr int kShooters = 5;

bool MayShoot(std::int32_t handle) {
    const Skater* s = handle >= 0 ? SKATER_Get(handle) : nullptr;
    return s && s->outOfGame == 0 && s->servesPenalty == 0 && s->place != 4;
}
} // namespace

void LINECHG_GetOffIceLists(int team, std::int32_t* out22) {
    std::fill(out22, out22 + 22, -1);
    if (!IsTeam(team))
        return;
    // The team's players by position: goalies, defence pairs, forward lines,
    // then anyone the line-up names nowhere.
    std::int32_t order[20];
    int n = 0;
    // Drops -1 and repeats, so order cannot outgrow its 20 entries even when the line-up names a
    // player in several places.
    const auto add = [&](std::int32_t h) {
        if (h >= team * 20 && h < team * 20 + 20 && std::find(order, order + n, h) == order + n)
            order[n++] = h;
    };
    for (int offset : {52, 53})
        add(HandleOf(team, offset));
    for (int offset = 12; offset <= 17; ++offset)
        add(HandleOf(team, offset));
    for (int offset = 0; offset <= 11; ++offset)
        add(HandleOf(team, offset));
    for (int i = 0; i < 20; ++i)
        add(team * 20 + i);
    struct List {
        int first, size;
        bool (*holds)(std::int32_t place);
    };
    static constexpr List kLists[3] = {
        {0, 14, [](std::int32_t place) { return place == 1 || place == 2; }}, // the bench
        {14, 4, [](std::int32_t place) { return place == 3; }},               // the penalty box
        {18, 4, [](std::int32_t place) { return place == 4; }},               // out of the game
    };
    for (const List& list : kLists) {
        int k = 0;
        for (int i = 0; i < n && k < list.size; ++i)
            if (const Skater* s = SKATER_Get(order[i]); s && list.holds(s->place))
                out22[list.first + k++] = order[i];
    }
}

std::int32_t LINECHG_GetAvailableSkater(int team, int slot) {
    if (!IsTeam(team) || slot < 0 || slot >= kShooters)
        return -1;
    const std::int32_t named = HandleOf(team, kFirstShooterByte + slot);
    if (MayShoot(named))
        return named;
    // A substitute must not be one of the named shooters, or he would come up twice. With 0 to 4
    // named and 2 unfit, slot 2 gets 5 if he may shoot.
    for (int i = 0; i < 18; ++i) {
        const std::int32_t h = team * 20 + i;
        bool listed = false;
        for (int k = 0; k < kShooters && !listed; ++k)
            listed = HandleOf(team, kFirstShooterByte + k) == h;
        if (!listed && MayShoot(h))
            return h;
    }
    return -1;
}

std::int32_t LINECHG_LineupByte(int team, int offset) {
    if (!IsTeam(team) || offset < 0 || offset > 63)
        return 255;
    // The line-up is read as one run of 64 bytes from forwardLines on, so the fields behind it
    // must keep their order and size; the offsets in kGroups count from there.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&g_GameData.team[team].forwardLines);
    return bytes[offset];
}

bool LINECHG_IsAvailable(const Skater* s) {
    return s && s->servesPenalty == 0 && s->outOfGame == 0 && s->leaveState != 2 && s->place != 3 &&
           s->place != 4;
}

std::int32_t LINECHG_PickFromLineup(int team, int line, int slot) {
    if (!IsTeam(team) || line < 0 || line > 4 || slot < 0 || slot > 5)
        return -1;
    const std::int32_t own = Allowed(team), opp = Allowed(1 - team);
    int column = -1;
    if (slot == 0)
        column = 0;
    else if (line == 4)
        column = 12;
    else if (own == opp)
        column = line;
    else if (own == 5 && opp < own)
        column = line + 4;
    else if (own == 4 && opp < own)
        column = line + 6;
    else if (own == 4 && opp > own)
        column = line + 8;
    else if (own == 3 && opp > own)
        column = line + 10;
    if (column < 0 || column > 12 || kGroups[slot][column] < 0)
        return -1;
    // Entries 1 to slot - 1 of the same line are compared, so a line has to be filled from the
    // lowest slot up.
    const std::int32_t* before = s_lines[team][line] + 1;
    const int count = slot > 1 ? slot - 1 : 0;
    for (int tries = 0; tries < 13; ++tries) {
        const std::int32_t h = HandleOf(team, kGroups[slot][column]);
        if (Usable(h, before, count))
            return h;
        // Moves on to the next group that has this slot, wrapping after column 12, so players of
        // other groups stand in for a missing one.
        do
            column = column == 12 ? 0 : column + 1;
        while (kGroups[slot][column] < 0);
    }
    // The last resort is any usable skater, and that holds for slot 0 as well when neither named
    // goalie is available.
    for (int i = 0; i < 18; ++i)
        if (Usable(team * 20 + i, before, count))
            return team * 20 + i;
    return -1;
}

std::int32_t LINECHG_PickExtraSkater(int line, int team) {
    if (!IsTeam(team) || line < 0 || line > 4)
        return -1;
    // Compared with entries 0 to 5, so those must be in place first.
    const std::int32_t* entries = s_lines[team][line];
    for (int offset : {36, 37})
        if (Usable(HandleOf(team, offset), entries, 6))
            return HandleOf(team, offset);
    for (int i = 0; i < 18; ++i)
        if (Usable(team * 20 + i, entries, 6))
            return team * 20 + i;
    return -1;
}

int LINECHG_ChooseFourthPair(int team) {
    int best = 0;
    // Wide sums: a restored snapshot can hold any energy.
    std::int64_t bestSum = 0;
    for (int pair = 0; pair < 3; ++pair) {
        std::int64_t sum = 0;
        for (int k = 0; k < 2; ++k) {
            const Skater* s = SKATER_Get(HandleOf(team, 12 + 2 * pair + k));
            sum += s ? s->energy : 0;
        }
        if (pair == 0)
            bestSum = sum < 0 ? 0 : sum;
        else if (sum > bestSum) {
            best = pair;
            bestSum = sum;
        }
    }
    return best;
}

std::int32_t LINECHG_AverageRating(const Skater* s, int set) {
    if (!s)
        return 0;
    std::int32_t sum = 0;
    for (int index : {0, 4, 5, 6, 8})
        sum += Skater::GetRating(s, index, set);
    return sum / 5;
}

void LINECHG_BuildLineTable(int team) {
    if (!IsTeam(team))
        return;
    std::fill(&s_lines[team][0][0], &s_lines[team][0][0] + 35, -1);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 7; ++j) {
            std::int32_t& e = s_lines[team][i][j];
            if (j == 0)
                e = LINECHG_PickFromLineup(team, 0, 0);
            else if (i == 3 && (j == 1 || j == 2))
                e = LINECHG_PickFromLineup(team, LINECHG_ChooseFourthPair(team), j);
            else if (j == 6)
                e = LINECHG_PickExtraSkater(i, team);
            else
                e = LINECHG_PickFromLineup(team, i, j);
        }
    const std::int32_t own = Allowed(team);
    if (own != Allowed(1 - team) || own >= 5)
        return;
    // At equal strength below five there are too many forwards: 4 on 4 keeps the best two, 3 on 3
    // the best one. Ratings of 70, 80 and 75 at 4 on 4 put the 80 in entry 4 and the 75 in entry
    // 3.
    for (auto& line : s_lines[team]) {
        std::int32_t best = -1, second = -1, bestR = -1, secondR = -1;
        for (int j = 3; j <= 5; ++j) {
            if (line[j] < 0)
                continue;
            const std::int32_t r = LINECHG_AverageRating(SKATER_Get(line[j]), 1);
            if (r > bestR) {
                second = best;
                secondR = bestR;
                best = line[j];
                bestR = r;
            } else if (r > secondR) {
                second = line[j];
                secondR = r;
            }
        }
        line[3] = own == 4 ? second : -1;
        line[4] = best;
        line[5] = -1;
    }
}

LineMenuView LINECHG_PeekLines(int team) {
    LineMenuView view;
    if (!IsTeam(team))
        return view;
    // Saved before LINECHG_ChooseNextLine, which may rebuild the table itself, and put back at the
    // end, so a peek leaves the lines as they were. The second build is needed because that
    // function can return early without one.
    std::int32_t kept[5][7];
    std::memcpy(kept, s_lines[team], sizeof kept);
    view.next = LINECHG_ChooseNextLine(team);
    LINECHG_BuildLineTable(team);
    for (int line = 0; line < 5; ++line)
        view.energy[line] = LINECHG_GetLineEnergy(team, line);
    std::memcpy(s_lines[team], kept, sizeof kept);
    return view;
}

// A reference to the live table: the next build changes what it shows. A bad team gets team 0's.
const LineTable& LINECHG_GetLineTable(int team) {
    return s_lines[IsTeam(team) ? team : 0];
}

std::int32_t LINECHG_GetLineEnergy(int team, int line) {
    if (!IsTeam(team) || line < 0 || line > 5)
        return 0;
    std::int64_t sum = 0, n = 0;
    if (line == 5) {
        for (int p = 0; p < 6; ++p) {
            const Skater* s = AI_GetCurrentEntry(team * 6 + p);
            if (!s || (s->role && (s->role->position == 0 || s->role->position == 6)))
                continue;
            sum += s->energy;
            ++n;
        }
    } else {
        for (int j = 1; j <= 5; ++j)
            if (const Skater* s = SKATER_Get(s_lines[team][line][j])) {
                sum += s->energy;
                ++n;
            }
    }
    return n ? static_cast<std::int32_t>(sum / n) : 0;
}

std::int32_t LINECHG_GetLineRating(int team, int line, int set) {
    if (!IsTeam(team) || line < 0 || line > 5)
        return 0;
    // A sum and not an average: an empty place adds nothing and so pulls the line down in the
    // ranking.
    std::int32_t sum = 0;
    if (line == 5) {
        const TeamLineup* lu = TEAMLINEUP_Get(team);
        for (const Skater* s = lu ? lu->onIceChain : nullptr; s; s = s->next)
            if (!s->role || s->role->position != 0)
                sum += LINECHG_AverageRating(s, set);
        return sum;
    }
    for (int j = 1; j <= 5; ++j)
        if (const Skater* s = SKATER_Get(s_lines[team][line][j]))
            sum += LINECHG_AverageRating(s, set);
    return sum;
}

std::int32_t LINECHG_GetUserLine(int team) {
    if (!IsTeam(team))
        return 0;
    const std::int32_t line = static_cast<std::int32_t>((g_GameData.sideSettings[team] >> 17) & 7);
    return line > 4 ? 4 : line;
}

// Gives the user's line when cpulinechanges is off, or with five skaters when the mode is 0 or the
// clock is full. Otherwise the lines are rated and one is drawn by weight.
std::int32_t LINECHG_ChooseNextLine(int team) {
    if (!IsTeam(team))
        return 0;
    const std::int32_t user = LINECHG_GetUserLine(team);
    if (!AI_GetTuning().cpulinechanges)
        return user;
    const MatchState& m = MATCH();
    const std::uint32_t mode = (g_GameData.sideSettings[team] >> 8) & 3;
    const int overtime = GAMEOPT_GetOvertimeMode();
    const bool fullClock = m.secondsleft == GAMEOPT_GetPeriodSeconds() ||
                           (m.period == 3 && overtime >= 2 && overtime <= 4 &&
                            m.secondsleft == GAMEOPT_GetShortOvertimeSeconds());
    if ((mode == 0 || fullClock) && Allowed(team) == 5)
        return user;
    LINECHG_BuildLineTable(team);
    std::int32_t e[4], r[4], ranked[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        e[i] = LINECHG_GetLineEnergy(team, i);
        r[i] = LINECHG_GetLineRating(team, i, 0);
    }
    SortDescending(ranked, r);
    // Rating set 0 ranks the lines, but set 1 decides between the last two.
    if (LINECHG_GetLineRating(team, ranked[3], 1) > LINECHG_GetLineRating(team, ranked[2], 1))
        std::swap(ranked[2], ranked[3]);
    if (Allowed(team) != Allowed(1 - team))
        return e[0] < e[1] ? 1 : 0;
    if (GAMEFLOW_IsPullGoalieTime(team) && LINECHG_GetLineEnergy(team, 4) > 3300)
        return 4;
    const Coach* own = COACH_Get(team);
    const Coach* other = COACH_Get(1 - team);
    static constexpr std::int32_t kLeading[4] = {40, 30, 20, 10}, kTied[4] = {40, 35, 15, 10},
                                  kTrailing[4] = {50, 40, 5, 5};
    const std::int32_t* weights = own->score > other->score    ? kLeading
                                  : own->score == other->score ? kTied
                                                               : kTrailing;
    std::int32_t w[4] = {0, 0, 0, 0}, sum = 0;
    for (int k = 0; k < 4; ++k) {
        const std::int32_t energy = e[ranked[k]];
        std::int32_t penalty = 50;
        // Weariness costs up to 50, the largest weight, so a line below 3000 drops out. Energy
        // 3548 gives f = 0.5 and a penalty of 12.5, cut to 12; a weight of 40 becomes 28.
        if (energy >= 3000) {
            const float f = static_cast<float>(kFullEnergy - energy) / 1096.0f;
            penalty = static_cast<std::int32_t>(50.0f * f * f + 0.000001f);
        }
        const std::int32_t v = weights[k] - penalty;
        w[ranked[k]] = v < 0 ? 0 : v;
        sum += w[ranked[k]];
    }
    std::int32_t order[4] = {0, 1, 2, 3};
    // With no weight left the most rested line goes on; this also keeps the remainder below from
    // dividing by 0.
    if (sum == 0) {
        SortDescending(order, e);
        return order[0];
    }
    SortDescending(order, w);
    // The clock takes the place of a random number, so the same state gives the same line. Weights
    // 28, 20 and 8 sum to 56; 600 seconds leave 40, 28 is taken off, and 12 falls within the
    // second line's 20.
    std::int32_t left = (m.secondsleft < 0 ? 0 : m.secondsleft) % sum;
    for (int line : order) {
        if (left < w[line])
            return line;
        left -= w[line];
    }
    return order[0];
}

void LINECHG_SetLine(int team, std::int32_t line, int announce) {
    if (!IsTeam(team))
        return;
    line = line < 0 ? 0 : line > 4 ? 4 : line;
    TeamLineup* lineup = TEAMLINEUP_Get(team);
    if (announce && lineup)
        lineup->shiftTicks = 0;
    LINECHG_BuildLineTable(team);
    // Lines beyond 1 have no group of their own at unequal strength; their column would run into
    // those of another strength or line.
    if (Allowed(team) != Allowed(1 - team) && Allowed(team) < 6 && line > 1)
        line = 0;
    Coach* coach = COACH_Get(team);
    coach->lineOnIce = static_cast<std::uint8_t>(line);
    std::memcpy(coach->lineTable, s_lines[team], sizeof coach->lineTable);
    // With the clock stopped or in a shootout the coach's record changes, but the on-ice slots
    // stay as they are.
    if (!CLOCK_IsStopped() && !GAME_IsShootout()) {
        const std::int32_t* entries = s_lines[team][line];
        for (int p = 0; p < 6; ++p) {
            const int slot = team * 6 + p;
            // With the goalie pulled, slot 0 takes the extra skater. The last argument is the
            // entry used, 255 when it is empty.
            if (p == 0 && !coach->goalieInNet)
                AI_SetOnIcePlayer(slot, SKATER_Get(entries[6]), entries[6] < 0 ? 255 : 6);
            else
                AI_SetOnIcePlayer(slot, SKATER_Get(entries[p]), entries[p] < 0 ? 255 : p);
        }
    }
    if (announce) {
        const MatchState& m = MATCH();
        ZRVBC_BroadcastEvent(EV_LINE_CHANGE, team, line, m.period, m.secondsleft);
        ZRVBC_BroadcastEvent(EV_LINE_SET, team, line, GAME_IsShootout() ? 1 : 0,
                             GAME_IsPlayLive() ? 1 : 0);
    }
}

void LINECHG_ToggleGoaliePulled(int team, int announce) {
    if (!IsTeam(team))
        return;
    Coach* coach = COACH_Get(team);
    if (announce)
        CUE_Post(CueOverlay{team ? 19 : 18, 0, 0});
    if (GAME_IsPlayLive()) {
        const Skater* g = coach->goalieInNet;
        // In live play a goalie whose posZ is not below this mark stays in net, and the request
        // waits.
        if (g && g->role && !(g->role->posZ < -(RINK_BLUELINE + 960.0f))) {
            coach->pullRequestPending = 1;
            return;
        }
        // Asked again with the net empty and a request waiting, it just takes the request back.
        if (!g && coach->pullRequestPending) {
            coach->pullRequestPending = 0;
            return;
        }
    }
    coach->pullRequestPending = 0;
    // Noted before LINECHG_SetLine refills slot 0, where the goalie could no longer be found
    // afterwards.
    std::int32_t leaving = -1;
    if (coach->goalieInNet) {
        const TeamLineup* lineup = TEAMLINEUP_Get(team);
        if (announce && lineup && lineup->slot[0] && AI_IsGoalie(lineup->slot[0]))
            leaving = lineup->slot[0]->handle;
        coach->goalieInNet = nullptr;
    } else {
        coach->goalieInNet = SKATER_Get(HandleOf(team, 52));
    }
    LINECHG_SetLine(team, Allowed(0) == Allowed(1) ? coach->lineOnIce : 0, 0);
    if (leaving < 0) {
        GAMEFLOW_ClearGoalieMenuRecord();
    } else {
        // The pause menu opens only by the pause command, which raises the
        // queue's pause level on every peer at the same tick; whether this
        // machine still shows a menu is its own business.
        if (CTRL_GetPauseLevel() != 0)
            GAMEFLOW_GoalieMenuRecord() = {leaving, team};
        else
            ZRVBC_BroadcastEvent(EV_GOALIE_ANNOUNCE, leaving);
        AI_MatchFlow().GoalieLeaves(leaving);
    }
}

const Skater* LINECHG_GetOpposingGoalie(int side) {
    if (!IsTeam(side))
        return nullptr;
    return SKATER_Get(HandleOf(1 - side, 52));
}

bool LINECHG_IsManualSide(int side) {
    if (!IsTeam(side) || !CTRL_SideHasController(side))
        return false;
    // Mode 2 counts as not manual even when the side has a controller.
    return ((g_GameData.sideSettings[side] >> 8) & 3) != 2;
}

void LINECHG_AdvanceTickPhase(Skater* player) {
    if (!player)
        return;
    player->drainPhase = player->drainPhase >= 3 ? 0 : player->drainPhase + 1;
    ++player->shiftTicks;
}

void LINECHG_DrainEnergy(CAIObject* actor) {
    const AITuning& tuning = AI_GetTuning();
    if (!actor || !tuning.fatigue || GAME_IsPlayStopped() || CLOCK_IsStopped())
        return;
    const std::int32_t handle = actor->handle;
    if (handle < 0 || handle >= 40 || SKATER_IsGoalie(handle))
        return;
    Skater* s = SKATER_Get(handle);
    const CTactician* t = AI_GetTactician(handle);
    if (!s || !t || t->speedClass == 0 || LINECHG_IsManualSide(handle / 20))
        return;
    // Phase 0 skips the roll, so one tick in four drains for certain however low fatiguerate is.
    if (s->drainPhase != 0 && AIUTIL_Random(100) >= tuning.fatiguerate)
        return;
    std::int32_t amount = t->speedClass == 3                           ? 6
                          : (t->speedClass == 1 || t->speedClass == 2) ? 3
                                                                       : 0;
    const std::uint32_t level = GAMEOPT_GetWord() & 3;
    amount += level == 2 ? 1 : level == 3 ? 2 : 0;
    if (CLOCK_GetTicksPerSecond() >= 21)
        amount /= 2;
    s->AddEnergy(-amount);
}

std::int32_t LINECHG_GetFatigueChance(const Skater* player) {
    const std::int32_t period = MATCH().period;
    if (!player || period <= 0)
        return 0;
    const int minutes = GAMEOPT_GetClockSpeed() + 5;
    const float factor = minutes == 5    ? 4.0f
                         : minutes == 10 ? 2.0f
                         : minutes == 15 ? 1.3333334f
                                         : 1.0f;
    // In a 5-minute period 3, 7200 ticks give 6 * 4 / 3 = 8, which is the 10 percent step.
    const float t = static_cast<float>(player->shiftTicks) * (1.0f / 1200.0f) * factor /
                    static_cast<float>(period);
    return t < 5 ? 0 : t < 10 ? 10 : t < 15 ? 20 : 30;
}

void LINECHG_RecoverEnergy() {
    if (GAME_IsPlayStopped())
        return;
    const AITuning& tuning = AI_GetTuning();
    for (int team = 0; team < 2; ++team) {
        const bool manual = LINECHG_IsManualSide(team);
        for (int i = 0; i < 20; ++i) {
            Skater* s = SKATER_Get(team * 20 + i);
            if (!s)
                continue;
            // Manual sides are kept full, and since LINECHG_DrainEnergy skips them too, their
            // players do not tire.
            if (manual) {
                if (s->energy < kFullEnergy)
                    s->SetEnergy(kFullEnergy);
                continue;
            }
            if (s->place != 0) {
                if (AIUTIL_Random(100) < tuning.recoveryrate)
                    s->AddEnergy(2);
                // Here and at the fatigue roll the player's turn ends at once, without the resting
                // point at the bottom; a failed rating roll still lets him reach it.
                if (AIUTIL_Random(100) < 33)
                    continue;
                if (AIUTIL_Random(100) < LINECHG_GetFatigueChance(s))
                    continue;
                if (AIUTIL_Random(100) <= Skater::GetRating(s, 12, 0)) {
                    s->AddEnergy(2);
                    continue;
                }
            }
            if (s->drainPhase == 0 && AtRest(s->handle))
                s->AddEnergy(1);
        }
    }
}

void LINECHG_RestoreAllEnergy() {
    for (int h = 0; h < 40; ++h)
        if (Skater* s = SKATER_Get(h))
            s->SetEnergy(kFullEnergy);
}

StateBlock LINECHG_State(int index) {
    // s_lines is handed out whole as a state block, so a change of its shape changes the block's
    // size. Other indexes give an empty block.
    return index == 0 ? StateBlock{&s_lines, sizeof s_lines} : StateBlock{};
}
