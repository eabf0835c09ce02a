// Crowd ambience: one long-running event, "C_CrowdsEvents", whose three
// levels (excitement, tension, reaction, 0..1000) follow timed crowd states
// set by the match, the period and a close score late in the game, decaying
// between updates; the reaction set by the match (held for 10 s on request);
// and chants ("C_ChantEvent") on top. The reaction to the puck carrier's play
// is not built yet: it adds nothing.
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
void CROWD_ResetTotals();
bool CROWD_IsReady();
// Sends the three levels (each clamped to 0..1000) unless they are the last sent.
void CROWD_SetAmbience(std::int32_t excitement, std::int32_t tension, std::int32_t reaction);
// The last levels sent: excitement, tension, reaction.
void CROWD_GetAmbience(std::int32_t levels[3]);
// The reaction level, held for 10 s (then 0) when hold is set.
void CROWD_SetReaction(std::int32_t reaction, bool hold);
// Chants: kind 0..102; 'L' and a second chant while one runs do nothing.
void CROWD_StartChantAudio(std::int32_t kind);
void CROWD_StopChantAudio();
bool CROWD_IsChanting();
