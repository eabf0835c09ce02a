// Fights: the fight meters, the start test with its prompt, the fight itself as
// a per-tick state machine of moves traded from a move table, and the
// penalties that follow. Chances come from the match's own generator.
#pragma once

#include "cmn/ai/fightrecord.h"

#include <cstdint>

class CAIObject;

struct FightRecord;
struct FighterRecord;

constexpr std::int32_t FIGHT_INPUT_ANIMEND = 4096;
constexpr std::int32_t FIGHT_TIMELIMIT = 900; // ticks
constexpr std::int32_t FIGHT_MAXPERGAME = 3;

// Event 69's record.
struct FightResultRecord {
    std::uint8_t human[2];
    std::uint8_t result;
    std::uint8_t instigator[2];
    std::uint8_t pad[3];
    std::int32_t handle[2];
    std::int32_t healthdiff; // absolute
    std::int32_t fightcount[2];
};
static_assert(sizeof(FightResultRecord) == 28);

void FIGHT_Create();
void FIGHT_Destroy();
FightRecord& FIGHT_Record();
void FIGHT_Update();
void FIGHT_CheckStart();
void FIGHT_Start();
void FIGHT_SetUp();
void FIGHT_SetState(std::int32_t state);
std::int32_t FIGHT_GetState();
std::int32_t FIGHT_ResultCode();
FighterRecord* FIGHT_GetFighterRecord(std::int32_t team);
FighterRecord* FIGHT_GetFighterRecordOf(std::int32_t actor);
// The team's fighter while a fight record exists, else -1.
std::int32_t FIGHT_GetFighter(std::int32_t team);
// The instigator and his opponent; false when neither fighter instigated.
bool FIGHT_GetInstigation(std::int32_t* instigator, std::int32_t* opponent);
void FIGHT_Accept(std::int32_t team);
void FIGHT_SetInput(std::int32_t actor, std::int32_t input);
std::int32_t FIGHT_AIChooseInput(std::int32_t fighter);
void FIGHT_StartMove(std::int32_t mover, std::int32_t move);
// Team 1's fighter's move callback: his current animation's motion taken
// into his trajectory, and the step.
void FIGHT_RealignCallback(CAIObject* actor);
// Damage of a hit by an attacker of the given skill; draws from the match
// generator.
std::int32_t FIGHT_CalcDamage(std::int32_t skill, std::int32_t strength, std::int32_t spread,
                              bool critical);
void FIGHT_AssessPenalties();
void FIGHT_RestoreFighter(std::int32_t handle);
// The fighter's threshold of the Fighting setting: both meters must reach it.
std::int32_t FIGHT_Threshold();

bool ANIMTIME_IsNearEnd(float frame, float length, float time);

// Geometry helpers.
struct FightPoint {
    float x, z;
};
// mode 1: the point at percent from a to b; mode 2: at distance from b toward
// a; mode 3: at distance from a toward b.
FightPoint FIGHT_PointOnSegment(FightPoint a, FightPoint b, float value, int mode);
// Negates the second coordinate when (side == 1) equals (flag == 1), else the
// first.
void RINK_FlipForSide(float& first, float& second, int side, int flag);
void RINK_FlipForTeam(std::int32_t player, float& first, float& second, int side);
void RINK_MirrorForSide(float& value);
