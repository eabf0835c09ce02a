// Crowd ambience: one long-running event, "C_CrowdsEvents", whose three
// levels (excitement, tension, reaction, 0..1000) follow timed crowd states
// set by the match, the period and a close score late in the game, decaying
// between updates; the reaction set by the match (held for 10 s on request);
// the reaction to the puck carrier's play; and chants ("C_ChantEvent") on top.
#pragma once

#include <cstdint>

constexpr int CROWD_STATES = 33;

class CCrowdAudioState {
public:
    // Starts crowd state i (0..32; others are ignored): its duration and
    // its three increments, timed from now.
    static void SetState(int state);
    // The last state set, -1 none.
    static int GetState();
    // The levels for this update: the state's increments while it lasts,
    // else 0 (an elapsed state is forgotten).
    static void Tick(std::int32_t* excitement, std::int32_t* tension, std::int32_t* reaction);
};

// The "KORT_CrowdInit" step's ambience: the kept pause released, the crowd
// event started at 0, 0, 0, no chant. Nothing starts while audio is off.
void CROWD_InitAmbience();
// The slow audio service's crowd step (every 50 platform ticks): the
// delayed "oh", the reaction hold, then the levels.
void CROWD_Update();
// Releases the crowd and chant events (audio shutdown); not ready after.
void CROWD_ShutdownAmbience();
// The previous update's three levels, from which the next decays, cleared.
void CROWD_ResetTotals();
bool CROWD_IsReady();
// Sends the three levels (each clamped to 0..1000) unless they are the last sent.
void CROWD_SetAmbience(std::int32_t excitement, std::int32_t tension, std::int32_t reaction);
// The last levels sent: excitement, tension, reaction.
void CROWD_GetAmbience(std::int32_t levels[3]);
// The reaction level, held for 10 s (then 0) when hold is set.
void CROWD_SetReaction(std::int32_t reaction, bool hold);
// The last excitement and tension sent (the match's question of the crowd).
std::int32_t CROWD_GetExcitement();
std::int32_t CROWD_GetTension();

// What the crowd sees of the puck carrier, read from the match.
struct CrowdCarrier {
    std::uint32_t actionflags = 0; // the carrier's control flags
    std::uint8_t side = 0;         // 1: he attacks the positive end
    float z = 0;                   // rink units
    float attackdistance = 0;      // to the net he attacks
};
// False when the handle is no skater on the ice.
bool CROWD_ReadCarrier(std::int32_t handle, CrowdCarrier* carrier);
// The class of the carrier's play from his action flags: 2, 1, 3, 256 or 0.
int CROWD_ClassifyPlay(std::uint32_t actionflags);
// The carrier's tension and excitement (0..1000). Every 25 ms at most it may
// also cheer (sounds 165, 166) or react (37) through the dispatcher.
void CROWD_ComputeReaction(const CrowdCarrier& carrier, std::int32_t* tension,
                           std::int32_t* excitement);
void CROWD_ComputeReaction(std::int32_t handle, std::int32_t* tension, std::int32_t* excitement);

// Chants: kind 0..102; 'L' and a second chant while one runs do nothing.
void CROWD_StartChantAudio(std::int32_t kind);
void CROWD_StopChantAudio();
bool CROWD_IsChanting();
// The running chant's level from the streamed level table and the last
// tension sent; nothing until the table has arrived.
void CROWD_UpdateChant();
// The chant's last level sent, -1 without a chant.
std::int32_t CROWD_GetChantLevel();
// The sound library's service event: a stream header of kind 3 whose block
// begins "RMSc" and holds the 512 bytes of the level table (128 little-endian
// words) is copied once; anything else is ignored.
struct SndEvent;
void CROWD_OnServiceTick(const SndEvent* event);
