// Bench and penalty-box seats: every player off the ice sits on his team's
// bench or in its penalty box; only the first seats are drawn.
#pragma once

#include <cstdint>

struct Skater;

constexpr int BENCH_SEATS = 20; // per team; 0..8 visible
constexpr int BENCH_VISIBLE = 9;
constexpr int BOX_SEATS = 14; // per team; 0..2 visible
constexpr int BOX_VISIBLE = 3;
constexpr std::uint8_t SEAT_EMPTY = 0;

// The seat tables (kept in the match state, so snapshots carry them). A seat
// holds the player's handle + 1, 0 when empty (a cleared match state has
// every seat empty).
struct SeatTables {
    std::uint8_t bench[2][BENCH_SEATS];
    std::uint8_t box[2][BOX_SEATS];
};

SeatTables& BENCH_Seats();
// All seats empty.
void BENCH_InitSeats();
// Seat positions along z (0 for a hidden seat).
float BENCH_SeatZ(int team, int seat);
float BENCH_BoxSeatZ(int team, int seat);

void BENCH_SeatOnBench(int seat, Skater* s, int team, bool place);
void BENCH_SeatInBox(int team, int seat, Skater* s, bool place);
void BENCH_MarkOutOfGame(Skater* s);
void AIOBJ_SendOffIce(Skater* s, int place);
void AIOBJ_SendToPenaltyBox(Skater* s);
void BENCH_LeaveBenchSeat(Skater* s, bool animate);
void BENCH_LeaveBoxSeat(Skater* s, bool animate);
void BENCH_MoveToVisibleSeat(Skater* s);
void BENCH_MoveToBoxDoorSeat(Skater* s);
void BENCH_ShiftBoxSeats(int team);
void BENCH_CompactSeats();
// The seat holding the handle, -1 none.
int BENCH_FindBenchSeat(int team, int handle);
int BENCH_FindBoxSeat(int team, int handle);
