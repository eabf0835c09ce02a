/*
 * Keeps the match's penalty records and runs the timed penalties that decide how many skaters a
 * team may have on the ice. A penalty enters a player's row of four slots, where slot 0 is the one
 * that can run. It then either lowers the coach's skatersAllowed or, at three skaters, joins the
 * team's waiting stack. The tick and the power-play goal end penalties by the same order of
 * choice: the player's own next penalty, then the team's stack, and last a skater back. That order
 * keeps the slots, the stack and skatersAllowed in step.
 */
#include "cmn/ai/core/penalty.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aibook.h"
#include "cmn/ai/core/matchsw.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/bench.h"

#include <cstring>

namespace {
PenaltyList s_penalties;
} // namespace

void PenaltyList::Add(std::int32_t team, std::int32_t player, std::int32_t reason,
                      std::int32_t flags) {
    if (count >= kCapacity)
        return;
    // The search runs before the append, or the new record would match itself and no player would
    // be counted. A team other than 0 or 1 is still recorded but not counted.
    bool earlier = false;
    for (int i = 0; i < count; ++i)
        earlier = earlier || (records[i].team == team && records[i].player == player);
    records[count++] = {team, player, reason, flags};
    if (!earlier && (team == 0 || team == 1))
        ++teampenalties[team];
}

PenaltyList& PENALTY_GetList() {
    return s_penalties;
}

PenaltyBook& PENALTY_Book() {
    return AIBOOK_At<PenaltyBook, AIBOOK_PENALTY, AIBOOK_DEKE - AIBOOK_PENALTY>();
}

void PENALTY_ClearBook() {
    // All zero means no active slot and empty stacks. The coach's skatersAllowed lives elsewhere
    // and is not reset here.
    std::memset(&PENALTY_Book(), 0, sizeof(PenaltyBook));
}

namespace {
bool IsTeam(int team) {
    return team == 0 || team == 1;
}
std::int32_t Allowed(int team) {
    // A team without a coach counts as full strength, five.
    const Coach* c = COACH_Get(team);
    return c ? c->skatersAllowed : 5;
}
// The waiting slots move down one place; the last is cleared.
void ShiftDown(PenaltySlot (&slots)[4]) {
    for (int i = 0; i < 3; ++i)
        slots[i] = slots[i + 1];
    // Without this clear a full row A, B, C, D would become B, C, D, D and the last penalty would
    // be served twice.
    slots[3] = PenaltySlot{};
}
// The team's waiting penalties move one place up; the first starts.
void AdvanceStack(int team) {
    // Queue places 1 and 2 with a stack of 2 become 0 and 1 with a stack of 1, and the penalty now
    // at 0 runs. skatersAllowed stays as it is, because the new penalty takes over the missing
    // skater.
    PenaltyBook& b = PENALTY_Book();
    for (auto& player : b.slot[team])
        if (player[0].active && player[0].queue > 0)
            --player[0].queue;
    if (b.stack[team] > 0)
        --b.stack[team];
}
} // namespace

void PENALTY_Add(bool isMinor, std::int32_t seconds, int team, int index, bool counts,
                 std::int32_t) {
    if (!IsTeam(team) || index < 0 || index >= 20 || SKATER_IsGoalie(team * 20 + index))
        return;
    PenaltyBook& b = PENALTY_Book();
    PenaltySlot(&slots)[4] = b.slot[team][index];
    // Slots fill without gaps, so the first inactive one is the end of the player's row.
    int k = 0;
    while (k < 4 && slots[k].active)
        ++k;
    if (k == 4)
        return; // four penalties already wait
    slots[k] = PenaltySlot{static_cast<std::uint8_t>(isMinor ? 1 : 0),
                           static_cast<std::uint8_t>(counts ? 1 : 0), 1, 0, seconds};
    // A penalty behind another of the same player, or one that does not count, leaves the team's
    // strength alone.
    if (k != 0 || !counts)
        return;
    // At three skaters no more can be taken off, so the penalty gets the next place in the stack:
    // with one already waiting, the stack and its queue both become 2.
    if (Allowed(team) <= 3)
        slots[0].queue = ++b.stack[team];
    else
        PENALTY_DecSkatersAllowed(team);
}

void PENALTY_Tick() {
    const MatchState& m = MATCH();
    // ticksleft reaches zero once per clock second, which makes each pass here worth one second.
    if (!GAME_IsPlayLive() || m.ticksleft != 0 || GAME_IsShootout())
        return;
    PenaltyBook& b = PENALTY_Book();
    b.firstReleased = 0;
    for (int team = 0; team < 2; ++team) {
        for (int i = 0; i < 20; ++i) {
            PenaltySlot(&slots)[4] = b.slot[team][i];
            PenaltySlot& p = slots[0];
            if (!p.active || p.queue != 0 || p.secondsLeft <= 0)
                continue;
            Skater* s = SKATER_Get(team * 20 + i);
            --p.secondsLeft;
            if ((p.minor && p.secondsLeft < 60) || (p.counts && !p.minor))
                ZRVBC_BroadcastEvent(51, team * 20 + i, p.secondsLeft);
            // The door opens three seconds early, and only when this player's release will really
            // bring a skater back: nothing of his own follows and nobody on the team waits.
            if (p.secondsLeft == 3 && p.counts && !slots[1].active && b.stack[team] == 0) {
                DOOR_OpenForActor(s, 1);
                ZRVBC_BroadcastEvent(60, team);
            }
            if (p.secondsLeft != 0)
                continue;
            if (Allowed(1 - team) > Allowed(team))
                ZRVBC_BroadcastEvent(77, 1 - team);
            // A penalty that does not count never lowered skatersAllowed, so its end must not
            // raise it.
            if (!p.counts) {
                if (slots[1].active)
                    ShiftDown(slots);
                else {
                    p = PenaltySlot{};
                    AI_ReturnFromBox(s);
                }
            } else if (slots[1].active) {
                ShiftDown(slots);
            } else if (b.stack[team] > 0) {
                p = PenaltySlot{};
                PENALTY_MarkServerReleased(s);
                AdvanceStack(team);
            } else {
                p = PenaltySlot{};
                PENALTY_IncSkatersAllowed(team);
                AI_ReturnFromBox(s);
                // Stored as handle + 1 so that 0 can mean nobody: team 1, index 4 gives 25. Later
                // releases in the same tick do not replace it.
                if (!b.firstReleased)
                    b.firstReleased = static_cast<std::uint8_t>(team * 20 + i + 1);
            }
        }
    }
}

void PENALTY_MarkServerReleased(Skater* s) {
    if (s)
        s->servesPenalty = 255;
}

void PENALTY_PowerPlayGoal(int scoringTeam) {
    if (!IsTeam(scoringTeam) || GAME_IsShootout())
        return;
    const int shortTeam = 1 - scoringTeam;
    // Field 22 of the game options, when set, lets the penalty run on after the goal.
    if (Allowed(scoringTeam) <= Allowed(shortTeam) || GAMEOPT_Field(GAMEOPT_GetWord(), 22, 1))
        return;
    PenaltyBook& b = PENALTY_Book();
    int minor = -1, major = -1;
    for (int i = 0; i < 20; ++i) {
        const PenaltySlot& p = b.slot[shortTeam][i][0];
        if (!p.active || p.queue != 0 || !p.counts)
            continue;
        // The test for minor < 0 comes first and keeps -1 from being used as an index. On equal
        // seconds the lower index stays chosen.
        if (p.minor && (minor < 0 || p.secondsLeft < b.slot[shortTeam][minor][0].secondsLeft))
            minor = i;
        if (!p.minor && major < 0)
            major = i;
    }
    // With no running minor nothing is shortened; a running major only leads to the events.
    if (minor < 0) {
        if (major >= 0) {
            ZRVBC_BroadcastEvent(73, shortTeam * 20 + major);
            if (Allowed(shortTeam) < Allowed(scoringTeam))
                ZRVBC_BroadcastEvent(77, scoringTeam);
        }
        return;
    }
    PenaltySlot(&slots)[4] = b.slot[shortTeam][minor];
    Skater* s = SKATER_Get(shortTeam * 20 + minor);
    // His next penalty starts at once, so he stays in the box and the team stays short.
    if (slots[1].active) {
        ShiftDown(slots);
        ZRVBC_BroadcastEvent(74, shortTeam * 20 + minor);
        if (Allowed(scoringTeam) > Allowed(shortTeam))
            ZRVBC_BroadcastEvent(77, scoringTeam);
        return;
    }
    ZRVBC_BroadcastEvent(77, scoringTeam);
    slots[0] = PenaltySlot{};
    if (b.stack[shortTeam] > 0) {
        PENALTY_MarkServerReleased(s);
        AdvanceStack(shortTeam);
        return;
    }
    PENALTY_IncSkatersAllowed(shortTeam);
    AI_ReturnFromBox(s);
    ZRVBC_BroadcastEvent(75, shortTeam * 20 + minor);
}

std::int32_t AI_GetPowerPlayTimeLeft() {
    const std::int32_t a0 = Allowed(0), a1 = Allowed(1);
    if (a0 == a1)
        return 0;
    const int shortTeam = a0 < a1 ? 0 : 1;
    if (MATCHSW_IsShortHanded(shortTeam))
        return 0;
    const PenaltyBook& b = PENALTY_Book();
    std::int32_t shortest = -1, longest = -1, waitingSum = 0, lastQueue = 0, lastQueued = 0;
    int waiting = 0;
    for (const auto& slots : b.slot[shortTeam]) {
        if (!slots[0].active || !slots[0].counts)
            continue;
        // A player's time is his whole run of counting penalties: 40 seconds left with 120 behind
        // it makes 160.
        std::int32_t total = slots[0].secondsLeft;
        for (int k = 1; k < 4 && slots[k].active && slots[k].counts; ++k)
            total += slots[k].secondsLeft;
        if (slots[0].queue == 0) {
            shortest = shortest < 0 || total < shortest ? total : shortest;
            longest = total > longest ? total : longest;
        } else {
            ++waiting;
            waitingSum += total;
            if (slots[0].queue > lastQueue) {
                lastQueue = slots[0].queue;
                lastQueued = total;
            }
        }
    }
    if (shortest < 0)
        return 0;
    // Example with 30 and 70 running. One man short with 120 waiting gives 30 + 120 = 150. Two
    // short gives 30 with nobody waiting and 70 with one waiting. With 120 and then 90 waiting it
    // gives 30 + 210 - 90 = 150, as the last in the queue is left out.
    const std::int32_t menShort = (a0 > a1 ? a0 - a1 : a1 - a0);
    if (menShort == 1)
        return shortest + waitingSum;
    if (waiting == 0)
        return shortest;
    if (waiting == 1)
        return longest;
    return shortest + waitingSum - lastQueued;
}

std::int32_t AI_CountInPenaltyBox(int team) {
    std::int32_t n = 0;
    // Any team but 0 or 1 ends the loop at once and gives 0.
    for (int i = 0; IsTeam(team) && i < 20; ++i)
        if (const Skater* s = SKATER_Get(team * 20 + i); s && s->place == 3)
            ++n;
    return n;
}

bool PENALTY_HasEnoughPlayers(int team) {
    std::int32_t n = 0;
    for (int i = 0; IsTeam(team) && i < 20; ++i)
        if (const Skater* s = SKATER_Get(team * 20 + i); s && s->place < 3)
            ++n;
    // At least 14 players with a place below 3 are needed.
    return n > 13;
}

void PENALTY_DecSkatersAllowed(int team) {
    Coach* c = COACH_Get(team);
    if (!c)
        return;
    if (c->skatersAllowed > 3) {
        --c->skatersAllowed;
        return;
    }
    // At three the first running penalty waits instead.
    PenaltyBook& b = PENALTY_Book();
    // The new queue number is the raised stack height, which puts this penalty behind those
    // already waiting.
    for (auto& player : b.slot[team])
        if (player[0].active && player[0].queue == 0) {
            player[0].queue = ++b.stack[team];
            return;
        }
}
void PENALTY_DecBothSkatersAllowed() {
    PENALTY_DecSkatersAllowed(0);
    PENALTY_DecSkatersAllowed(1);
}
void PENALTY_IncSkatersAllowed(int team) {
    Coach* c = COACH_Get(team);
    // The cap keeps an extra call from giving a team more than five skaters.
    if (c && c->skatersAllowed < 5)
        ++c->skatersAllowed;
}
