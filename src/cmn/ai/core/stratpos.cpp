/*
 * Gives a team's skaters their strategy positions by keeping two records in step, the line-up's
 * strategyPositions table and the number in each skater's role. The two ordering routines first
 * choose a leader and list the others from the furthest up the ice backwards, then empty the table
 * and fill it again through STRAT_MoveInto. The single-skater calls go through Take, which swaps
 * or displaces the occupant. The table decides: a role's number counts only while the table entry
 * points back at that skater, so entries can be emptied without touching the roles.
 */
#include "cmn/ai/core/stratpos.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"

#include <cmath>
#include <utility>

namespace {
// Rows by n - 3: the positions of the leader, then of the others in order.
constexpr int kPositions[4][6] = {
    {1, 4, 5, -1, -1, -1},
    {1, 2, 4, 5, -1, -1},
    {1, 2, 3, 4, 5, -1},
    {1, 2, 3, 4, 5, 6},
};

struct Candidates {
    Skater* at[7] = {};
    int n = 1;           // the leader and the others found
    int leaderPlace = 0; // the leader's place in the depth list, 0 the deepest
};

// The position the skater really holds, -1 none.
int HeldBy(const TeamLineup* l, const Skater* s) {
    // The role's number may be stale after the table was cleared, or 255 for none, so it is
    // checked against the table before it is believed.
    if (!s || !s->role)
        return -1;
    const int p = s->role->strategyPosition;
    return p < 7 && l->strategyPositions[p] == s ? p : -1;
}

void Put(TeamLineup* l, Skater* s, int p) {
    l->strategyPositions[p] = s;
    if (s && s->role)
        s->role->strategyPosition = static_cast<std::uint8_t>(p);
}

bool IsGoalieActor(const Skater* s) {
    return AI_IsGoalie(s);
}

// The puck's owner leads unless he is a goalie; otherwise it is the first non-goalie in list 1,
// the nearest to the puck. List 0 runs from the deepest player upwards, so reading it backwards
// fills at[1] with the furthest forward. The leader's place counts in n even when no leader was
// found, so at[0] can be null.
Candidates Choose(Coach* coach) {
    Candidates c;
    TeamLineup* l = coach->lineup;
    const tPuck* puck = PUCK_Get();
    Skater* leader = puck ? SKATER_Get(puck->owner) : nullptr;
    if (!leader || IsGoalieActor(leader)) {
        leader = nullptr;
        for (Skater* s = SKATER_Get(l->lists[1].first); s; s = SKATER_Get(s->nodes[1].next))
            if (!IsGoalieActor(s)) {
                leader = s;
                break;
            }
    }
    STRAT_SetRushLeader(leader);
    c.at[0] = leader;
    Skater* depth[8] = {};
    int count = 0;
    for (Skater* s = SKATER_Get(l->lists[0].first); s && count < 8;
         s = SKATER_Get(s->nodes[0].next))
        depth[count++] = s;
    for (int i = 0; i < count; ++i)
        if (depth[i] == leader)
            c.leaderPlace = i;
    // The limit of six counts the entries looked at, including a goalie or the leader who is then
    // passed over.
    for (int i = count - 1, seen = 0; i >= 0 && seen < 6; --i, ++seen)
        if (!IsGoalieActor(depth[i]) && depth[i] != leader && c.n < 7)
            c.at[c.n++] = depth[i];
    return c;
}

float PuckDistance(const Skater* s) {
    const tCanSkate* a = s ? AI_GetSkating(s->handle) : nullptr;
    return a ? a->GetPuckDistance() : 0.0f;
}

int Occupied(const TeamLineup* l) {
    int n = 0;
    for (int i = 1; i < 7; ++i)
        n += l->slot[i] != nullptr;
    return n;
}

// Clamped to the four rows: 4 candidates use row 1, so the leader gets 1 and the others 2, 4 and 5
// in order.
int Row(int n) {
    return n < 3 ? 0 : n > 6 ? 3 : n - 3;
}
// S takes position p; an occupant moves to the position S held, or holds
// none when S held none.
void Take(TeamLineup* l, Skater* s, int p) {
    Skater* occupant = l->strategyPositions[p];
    if (occupant != s) {
        const int held = HeldBy(l, s);
        // The old entry is emptied before the occupant is put there, so no skater stays in two
        // entries. With s in 4 and another in 2, Take(l, s, 2) leaves s in 2 and the other in 4.
        if (held >= 0)
            l->strategyPositions[held] = nullptr;
        if (occupant) {
            if (held >= 0)
                Put(l, occupant, held);
            else if (occupant->role)
                occupant->role->strategyPosition = 255;
        }
    }
    Put(l, s, p);
}
} // namespace

void STRAT_SetPosition(Skater* s, Coach* coach, int position) {
    if (!s || !coach || !coach->lineup || position < 0 || position >= 7)
        return;
    TeamLineup* l = coach->lineup;
    if (s->role && s->role->position == 0) {
        Take(l, s, 0);
        // The skater removed here keeps his old number in his role, but HeldBy reads it as none
        // because the table no longer names him.
        if (position != 0 && l->strategyPositions[position] != s)
            l->strategyPositions[position] = nullptr;
        return;
    }
    Take(l, s, position);
}

int STRAT_PlaceInFreePosition(Skater* s, Coach* coach, int code) {
    if (!s || !coach || !coach->lineup)
        return -1;
    TeamLineup* l = coach->lineup;
    int p = -1;
    // Codes 0 and 6 displace whoever is there; the search takes only an empty entry, and with 1..5
    // full it returns -1 and changes nothing.
    if (code == 0 || code == 6)
        p = code;
    else
        for (int i = 1; i <= 5 && p < 0; ++i)
            if (!l->strategyPositions[i])
                p = i;
    if (p >= 0)
        Take(l, s, p);
    return p;
}

void STRAT_MoveInto(Coach* coach, Skater* s, int p) {
    if (!coach || !coach->lineup || !s || p < 0 || p >= 7)
        return;
    TeamLineup* l = coach->lineup;
    Skater* occupant = l->strategyPositions[p];
    if (occupant == s)
        return;
    const int held = HeldBy(l, s);
    if (occupant) {
        // Unlike Take, this refuses to push an occupant out when there is no position to give him
        // in exchange.
        if (held < 0)
            return;
        Put(l, occupant, held);
    } else if (held >= 0) {
        l->strategyPositions[held] = nullptr;
    }
    Put(l, s, p);
}

void STRAT_ClearPositions(Coach* coach) {
    if (!coach || !coach->lineup)
        return;
    TeamLineup* l = coach->lineup;
    for (int p = 1; p <= 5; ++p)
        l->strategyPositions[p] = nullptr;
    // A goalie kept in 6 also blocks it for the reordering, since a skater without a position
    // cannot move into an occupied one.
    const Skater* six = l->strategyPositions[6];
    if (!(six && six->role && six->role->position == 0))
        l->strategyPositions[6] = nullptr;
}

void STRAT_OrderPositionsA(Coach* coach) {
    if (!coach || !coach->lineup)
        return;
    Candidates c = Choose(coach);
    // Must come after Choose and before the moves: with the entries empty, each skater goes
    // straight to his place instead of swapping with last time's holder.
    STRAT_ClearPositions(coach);
    if (!CLOCK_IsStopped()) {
        for (int k = 0; k < 6; ++k)
            if (kPositions[Row(c.n)][k] != -1 && c.at[k])
                STRAT_MoveInto(coach, c.at[k], kPositions[Row(c.n)][k]);
    } else if (c.at[0]) {
        STRAT_MoveInto(coach, c.at[0], 1);
    }
    // The skater nearer the puck should have the earlier place. With five candidates at[1] gets 2
    // and at[2] gets 3; if at[2] is nearer, moving at[1] into 3 sends at[2] to 2. HeldBy can give
    // -1 when at[2] was not placed, and then nothing moves.
    if (c.at[2] && c.at[1] && PuckDistance(c.at[2]) < PuckDistance(c.at[1])) {
        const int p2 = HeldBy(coach->lineup, c.at[2]);
        if (p2 >= 0)
            STRAT_MoveInto(coach, c.at[1], p2);
    }
}

void STRAT_OrderPositionsB(Coach* coach) {
    if (!coach || !coach->lineup)
        return;
    TeamLineup* l = coach->lineup;
    Candidates c = Choose(coach);
    // The sideways comparison is made only when the leader has at least two players deeper than
    // him or there are five or more candidates. It puts the one nearer the leader in posX first,
    // before any position is given out.
    const bool compare = c.leaderPlace >= 2 || c.at[4];
    if (compare && c.at[0] && c.at[1] && c.at[2] && c.at[0]->role && c.at[1]->role &&
        c.at[2]->role) {
        const float xL = c.at[0]->role->posX;
        if (std::fabs(c.at[2]->role->posX - xL) < std::fabs(c.at[1]->role->posX - xL))
            std::swap(c.at[1], c.at[2]);
    }
    STRAT_ClearPositions(coach);
    if (!CLOCK_IsStopped()) {
        const TeamLineup* other = coach->opponent ? coach->opponent->lineup : nullptr;
        const int own = Occupied(l);
        const int theirs = other ? Occupied(other) : own;
        for (int k = 0; k < 6; ++k) {
            int p = kPositions[Row(c.n)][k];
            if (p == -1 || !c.at[k])
                continue;
            // When short of five skaters but not outnumbered, position 3 replaces 5: at four
            // against four the row 1, 2, 4, 5 becomes 1, 2, 4, 3. At four against five it stays as
            // it is. Without an opposing line-up the sides count as equal.
            if (p == 5 && theirs <= own && own < 5)
                p = 3;
            STRAT_MoveInto(coach, c.at[k], p);
        }
    } else if (c.at[0]) {
        STRAT_MoveInto(coach, c.at[0], 1);
    }
    Skater* three = l->strategyPositions[3];
    Skater* five = l->strategyPositions[5];
    if (three && five && three->role && five->role) {
        const int a = three->role->position, b = five->role->position;
        // Exchanges positions 3 and 5 when their holders' role positions are 1 or 2 and 3..6,
        // unless the one in 3 is at least 1440 further up in posZ. With the other at 1000, he
        // moves to 5 at 2000 but stays at 2440.
        if ((a == 1 || a == 2) && b >= 3 && b <= 6 &&
            three->role->posZ < five->role->posZ + 1440.0f)
            STRAT_MoveInto(coach, three, 5);
    }
}
