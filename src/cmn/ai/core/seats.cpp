/*
 * Keeps who sits where on the benches and in the penalty boxes, and moves players between seats
 * and the ice. Each seat is one byte holding the player's handle + 1 or SEAT_EMPTY, and the tables
 * live inside the match state, so they travel with it. Seating a player writes the table, his
 * place code and his visibility together, but leaves his old seat alone; whoever moves him must
 * empty or refill that one. Low seat numbers are the visible ones, which is why free seats are
 * searched from 0 upward.
 */
#include "cmn/ai/core/seats.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/actorsetup.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/teamcalls.h"
#include "cmn/ai/matchstate.h"

#include <cstring>

namespace {
constexpr std::int32_t kSeatedAnim = 226;
constexpr std::int32_t kGlideAnim = 380;
constexpr std::uint32_t kOnBenchPath = 0x100; // control flag: on a bench or scripted path

int TeamOf(const Skater* s) {
    // Everything but 1 counts as team 0, so the result is always a valid index into the seat
    // tables.
    return s->team == 1 ? 1 : 0;
}

void PlayAnim(CAIObject* a, std::int32_t anim) {
    a->PlayAnim(anim, 0x10, 1.0f, 0.0f, -1.0f, nullptr, nullptr);
}

// Puts the player at (x, z), still and heading along the seat angle; his
// facing is left as it was.
void PlaceAt(Skater* s, float x, float z, CAngle angle) {
    CAIObject* a = AIOBJ_Get(s->handle);
    AI_PlaceActor(s->handle, x, z, angle.value, 0);
    // Seated: no motion carried over from before the placement.
    if (CAITrajectory* t = a ? a->trajectory : nullptr) {
        t->SetPosition(x, z);
        t->previousFacing = angle;
    }
}

// A visible seat's figure sits (mode 1); any other seat's is hidden.
void Show(Skater* s, bool visible, bool seatedAnim) {
    AI_SetAnimMode(s->handle, visible ? 1 : 0);
    CAIObject* a = AIOBJ_Get(s->handle);
    if (!a)
        return;
    a->shown = visible ? 1 : 0;
    if (seatedAnim) {
        PlayAnim(a, kSeatedAnim);
        if (a->control)
            a->control->flags |= kOnBenchPath;
    }
}

void SetOffIce(Skater* s, std::uint8_t v) {
    if (CAIObject* a = AIOBJ_Get(s->handle))
        a->offIce = a->offIce2 = v;
}
} // namespace

SeatTables& BENCH_Seats() {
    // The tables follow the on-ice flags in the same block. Growing either type must still fit, or
    // the build stops here.
    static_assert(sizeof(SeatTables) + sizeof(OnIceFlags) <= sizeof(MatchState::aibook));
    return *reinterpret_cast<SeatTables*>(MATCH().aibook + sizeof(OnIceFlags));
}

namespace {
int FreeSeat(const std::uint8_t* seats, int n) {
    for (int i = 0; i < n; ++i)
        if (seats[i] == SEAT_EMPTY)
            return i;
    return -1;
}
} // namespace

void BENCH_InitSeats() {
    std::memset(&BENCH_Seats(), SEAT_EMPTY, sizeof(SeatTables));
}

float BENCH_SeatZ(int team, int seat) {
    if (seat < 0 || seat >= BENCH_VISIBLE)
        return 0.0f;
    // Seat 0 is at 324 and seat 1 at 452.016; team 1's bench mirrors this to negative z. Hidden
    // seats all get 0.
    const float z = 324.0f + 128.016f * static_cast<float>(seat);
    return team == 0 ? z : -z;
}

float BENCH_BoxSeatZ(int team, int seat) {
    if (seat < 0 || seat >= BOX_VISIBLE)
        return 0.0f;
    // The box seats run toward the centre line: 490.08, then 355.08.
    const float z = 490.08f - 135.0f * static_cast<float>(seat);
    return team == 0 ? z : -z;
}

int BENCH_FindBenchSeat(int team, int handle) {
    // A negative handle skips the search, since handle + 1 could otherwise match a byte that is no
    // player's.
    for (int i = 0; handle >= 0 && i < BENCH_SEATS; ++i)
        if (BENCH_Seats().bench[team][i] == handle + 1)
            return i;
    return -1;
}

int BENCH_FindBoxSeat(int team, int handle) {
    for (int i = 0; handle >= 0 && i < BOX_SEATS; ++i)
        if (BENCH_Seats().box[team][i] == handle + 1)
            return i;
    return -1;
}

void BENCH_SeatOnBench(int seat, Skater* s, int team, bool place) {
    // A seat of -1, as FreeSeat returns for a full bench, ends here with nothing changed.
    if (!s || seat < 0 || seat >= BENCH_SEATS || team < 0 || team > 1)
        return;
    BENCH_Seats().bench[team][seat] = static_cast<std::uint8_t>(s->handle + 1);
    // Without place he keeps his position, and only the table, place code and display change.
    if (place)
        PlaceAt(s, AIARENA_GetBenchOffset(), BENCH_SeatZ(team, seat), AIARENA_GetBenchAngle());
    const bool visible = seat < BENCH_VISIBLE;
    s->place = visible ? 1 : 2;
    Show(s, visible, visible);
}

void BENCH_SeatInBox(int team, int seat, Skater* s, bool place) {
    if (!s || seat < 0 || seat >= BOX_SEATS || team < 0 || team > 1)
        return;
    BENCH_Seats().box[team][seat] = static_cast<std::uint8_t>(s->handle + 1);
    if (place)
        PlaceAt(s, -AIARENA_GetBenchOffset(), BENCH_BoxSeatZ(team, seat),
                AIARENA_GetPenaltyBoxAngle());
    const bool visible = seat < BOX_VISIBLE;
    s->place = 3;
    Show(s, visible, visible);
}

void BENCH_MarkOutOfGame(Skater* s) {
    PlaceAt(s, AIARENA_GetBenchOffset(), 0.0f, AIARENA_GetBenchAngle());
    s->place = 4;
    Show(s, false, false);
}

void AIOBJ_SendOffIce(Skater* s, int place) {
    if (!s)
        return;
    if (s->leaveState == 3) {
        BENCH_MarkOutOfGame(s);
    } else {
        const int team = TeamOf(s);
        int seat = BENCH_FindBenchSeat(team, s->handle);
        // A player who already has a seat keeps it, so a repeated call does not seat him twice.
        if (seat < 0)
            seat = FreeSeat(BENCH_Seats().bench[team], BENCH_SEATS);
        BENCH_SeatOnBench(seat, s, team, place != 0);
    }
    // Set on both paths, and also when the bench was full and no seat was given.
    SetOffIce(s, 1);
}

void AIOBJ_SendToPenaltyBox(Skater* s) {
    if (!s)
        return;
    const int team = TeamOf(s);
    // Set here as well as in BENCH_SeatInBox, because a full box never gets that far.
    s->place = 3;
    int seat = BENCH_FindBoxSeat(team, s->handle);
    if (seat < 0)
        seat = FreeSeat(BENCH_Seats().box[team], BOX_SEATS);
    if (seat < 0) {
        // A full box: he sits nowhere, hidden, never past the table.
        Show(s, false, false);
    } else {
        BENCH_SeatInBox(team, seat, s, true);
    }
    SetOffIce(s, 1);
}

namespace {
void LeaveSeat(Skater* s, bool animate) {
    AI_SetAnimMode(s->handle, 2);
    CAIObject* a = AIOBJ_Get(s->handle);
    // During a stoppage outside a shootout the off-ice marks stay set even though he has left his
    // seat.
    if (!GAME_IsPlayStopped() || GAME_IsShootout())
        SetOffIce(s, 0);
    if (a && animate)
        PlayAnim(a, kGlideAnim);
}
} // namespace

void BENCH_LeaveBenchSeat(Skater* s, bool animate) {
    if (!s)
        return;
    const int seat = BENCH_FindBenchSeat(TeamOf(s), s->handle);
    if (seat >= 0)
        BENCH_Seats().bench[TeamOf(s)][seat] = SEAT_EMPTY;
    // Runs even when he had no bench seat, unlike the box version, which then does nothing.
    LeaveSeat(s, animate);
    // Without the animation the team AI is told at once, after the seat has been freed.
    if (!animate)
        AI_TeamAI().EnterFromBench(s);
}

void BENCH_LeaveBoxSeat(Skater* s, bool animate) {
    if (!s)
        return;
    const int seat = BENCH_FindBoxSeat(TeamOf(s), s->handle);
    if (seat < 0)
        return;
    BENCH_Seats().box[TeamOf(s)][seat] = SEAT_EMPTY;
    LeaveSeat(s, animate);
    if (!animate)
        AI_TeamAI().LeavePenaltyBox(s);
}

// Brings a player from a hidden bench seat to a visible one, by swapping with the first visible
// player who is not pending. Does nothing during a stoppage or when he is already visible.
void BENCH_MoveToVisibleSeat(Skater* s) {
    if (!s || MATCH().stoppage)
        return;
    const int team = TeamOf(s);
    const int own = BENCH_FindBenchSeat(team, s->handle);
    if (own < 0 || own < BENCH_VISIBLE)
        return;
    std::uint8_t* bench = BENCH_Seats().bench[team];
    for (int j = 0; j < BENCH_VISIBLE; ++j) {
        Skater* other = bench[j] == SEAT_EMPTY ? nullptr : SKATER_Get(bench[j] - 1);
        if (other && !AI_IsPending(other)) {
            // Each of the two writes overwrites the other player's old seat, so the swap needs no
            // clearing.
            BENCH_SeatOnBench(own, other, team, true);
            BENCH_SeatOnBench(j, s, team, true);
            return;
        }
    }
    // No one to swap with. Emptying his own seat first guarantees that FreeSeat finds one, at
    // worst the same seat again.
    bench[own] = SEAT_EMPTY;
    BENCH_SeatOnBench(FreeSeat(BENCH_Seats().bench[team], BENCH_SEATS), s, team, true);
}

void BENCH_MoveToBoxDoorSeat(Skater* s) {
    if (!s)
        return;
    const int team = TeamOf(s);
    const int own = BENCH_FindBoxSeat(team, s->handle);
    // Covers both a player who is not in the box and one already in seat 0.
    if (own <= 0)
        return;
    std::uint8_t* box = BENCH_Seats().box[team];
    if (Skater* first = box[0] == SEAT_EMPTY ? nullptr : SKATER_Get(box[0] - 1))
        BENCH_SeatInBox(team, own, first, true);
    else
        box[own] = SEAT_EMPTY;
    BENCH_SeatInBox(team, 0, s, true);
}

// Moves everyone in the box up one seat, which frees seat 0. The last seat must be empty
// beforehand, since its entry is overwritten.
void BENCH_ShiftBoxSeats(int team) {
    if (team != 0 && team != 1)
        return;
    std::uint8_t* box = BENCH_Seats().box[team];
    // From the top down, so each target has already been vacated: with seats 0 and 1 taken, 1 goes
    // to 2 and then 0 to 1.
    for (int i = BOX_SEATS - 2; i >= 0; --i) {
        if (box[i] == SEAT_EMPTY)
            continue;
        BENCH_SeatInBox(team, i + 1, SKATER_Get(box[i] - 1), true);
        box[i] = SEAT_EMPTY;
    }
}

// Closes gaps in the visible seats by pulling in the nearest occupied seat after each gap, which
// keeps the players' order.
void BENCH_CompactSeats() {
    bool anyToBox = false;
    // A single player of either team in leave state 2 keeps both boxes as they are.
    for (int h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h)
        if (const Skater* s = SKATER_Get(h); s && s->leaveState == 2)
            anyToBox = true;
    for (int team = 0; team < 2; ++team) {
        int limit = BENCH_SEATS;
        for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i) {
            const Skater* s = SKATER_Get(team * AI_SKATERS_PER_TEAM + i);
            // While such a player is not yet on the bench, only visible players move up and the
            // hidden ones stay where they are.
            if (s->leaveState == 1 && s->place != 1 && s->place != 2)
                limit = BENCH_VISIBLE;
        }
        std::uint8_t* bench = BENCH_Seats().bench[team];
        for (int i = 0; i < BENCH_VISIBLE; ++i) {
            if (bench[i] != SEAT_EMPTY)
                continue;
            for (int j = i + 1; j < limit; ++j) {
                if (bench[j] == SEAT_EMPTY)
                    continue;
                Skater* s = SKATER_Get(bench[j] - 1);
                // Emptied before he is seated again, so his handle is never in two seats at once.
                bench[j] = SEAT_EMPTY;
                // Only a player from a hidden seat is put at the new position; one who was already
                // visible changes his table entry and stays where he sits.
                BENCH_SeatOnBench(i, s, team, j >= BENCH_VISIBLE);
                break;
            }
        }
        if (anyToBox)
            continue;
        std::uint8_t* box = BENCH_Seats().box[team];
        for (int i = 0; i < BOX_VISIBLE; ++i) {
            if (box[i] != SEAT_EMPTY)
                continue;
            for (int j = i + 1; j < BOX_SEATS; ++j) {
                if (box[j] == SEAT_EMPTY)
                    continue;
                Skater* s = SKATER_Get(box[j] - 1);
                box[j] = SEAT_EMPTY;
                BENCH_SeatInBox(team, i, s, j >= BOX_VISIBLE);
                break;
            }
        }
    }
}
