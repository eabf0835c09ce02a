// The computer puck carrier's decisions: keep (with a possible deke), pass,
// shoot or get rid of the puck, each scored from zone tables, ratings, the
// opponents around the carrier, the clock and the score; and the opponent
// octant masks of every player on the ice, rewritten every tick.
#pragma once

#include <cstdint>

class CAIObject;
class CPlayerRole;
struct Skater;

// Decision codes.
enum : std::int32_t {
    PCAI_KEEP = 0,
    PCAI_PASS = 1,
    PCAI_SHOOT = 2,
    PCAI_DUMP = 3,
};

// Octant groups of the masks.
constexpr std::uint8_t PCAI_FRONT = 0x83; // octants 7, 0, 1
constexpr std::uint8_t PCAI_SIDES = 0x44; // octants 2 and 6
constexpr std::uint8_t PCAI_REAR = 0x38;  // octants 3, 4, 5

// Per tick from the attacking strategy roles with their play index (0..7):
// nothing (0) unless the actor is a computer-controlled carrier with no
// running reception and no deke; otherwise the evaluation's code, acted on.
std::int32_t PCAI_Decide(std::int32_t play, CPlayerRole* role, Skater* skater, CAIObject* actor);
// The code 0..3 without acting; receiver gets the best pass receiver or null.
std::int32_t PCAI_Evaluate(std::int32_t play, Skater* skater, CAIObject* actor, Skater** receiver);
// The choice between the weighted scores: a pass needs a receiver and a
// score above the shot's; ties go to the pass or the shot.
std::int32_t PCAI_Choose(bool hasReceiver, float pass, float keep, float shot, float dump);
// Decides and starts a deke; true when one was wanted.
bool PCAI_TryDeke(CAIObject* actor);
// Both masks of every player on the ice, team 0 first.
void PCAI_UpdateOpponentMasks();

std::uint8_t PCAI_OctantBit(std::int32_t o);        // 0 outside 0..7
std::uint8_t PCAI_OctantNeighbours(std::int32_t o); // octants o-1 and o+1; 0 outside 0..7
bool PCAI_FarOpponentInOctant(const CPlayerRole* role, std::int32_t o);
bool PCAI_NearOpponentInOctant(const CPlayerRole* role, std::int32_t o);

// The score parts, for the goalie's pass choice and for tests.
float PCAI_Pressure(const CPlayerRole* role);
float PCAI_PassLaneBlock(const CAIObject* carrier, const CAIObject* receiver);
float PCAI_ReceiverOpenness(const CAIObject* carrier, const CAIObject* receiver);
float PCAI_PassDistanceCost(const CAIObject* carrier, const CAIObject* receiver);
float PCAI_ShotValue(std::int32_t play, Skater* s, CAIObject* actor);
float PCAI_DumpValue(std::int32_t play, Skater* s, CAIObject* actor);
float PCAI_KeepValue(std::int32_t play, Skater* s, CAIObject* actor);
// The best receiver's score (0 and null without a candidate).
float PCAI_BestPassValue(std::int32_t play, Skater* carrier, CAIObject* actor, Skater** receiver);

// The zone tables: the row of the first zone flag set, the play's column.
enum PcaiTable : std::int32_t {
    PCAI_TABLE_KEEP,
    PCAI_TABLE_PASS,
    PCAI_TABLE_RECEIVER,
    PCAI_TABLE_SHOT,
    PCAI_TABLE_DUMP,
};
float PCAI_ZoneValue(PcaiTable table, std::uint32_t zoneFlags, std::int32_t play);
