// The crowd's mood and animation. One excitement level between 0 and 1 that
// match events raise and time lowers; every spectator reads it through its
// own sensitivity and moves through a small machine of clips (sitting,
// clapping, standing, cheering) as each clip ends; on request a stadium
// wave runs instead. The cameras' messages (channel 16: types 2, 3 and 11)
// set the excitement, the wave and the pause. It only chooses clips and
// frames of the crowd tree's spectators; it reads match events and writes
// no simulation state, and its only random numbers are presentation draws.
#pragma once

#include <cstdint>

struct CrowdMember;
class CrowdClipTable;
struct MatchEvent;

// What the camera messages last asked for.
struct CrowdMood {
    std::int32_t excitement = 0;
    std::int32_t wave = 0;
    std::int32_t pause = 0;
};

// The "Crowd" replay record: int32 phase, float excitement, little-endian.
struct CrowdReplayRecord {
    std::uint8_t bytes[8];
    static CrowdReplayRecord Make(std::int32_t phase, float excitement);
    std::int32_t Phase() const;
    float Excitement() const;
};
static_assert(sizeof(CrowdReplayRecord) == 8);

class CrowdControl {
public:
    static constexpr int kStates = 11;
    static constexpr float kFloor = 0.3f;

    // The init step: builds the controller from the arena's crowd tree and
    // subscribes to events 22, 25, 36 and 57; without a crowd (a headless
    // match) there is none and every entry point does nothing.
    static void Init();
    static CrowdControl* Get();

    // False when a clip of the eleven states is missing from the table.
    bool Build(CrowdMember* members, int count, const CrowdClipTable* clips);
    // Once per simulation tick at the end of the match tick.
    void Tick();
    void UpdateMembers(int step);
    void AdvanceMember(CrowdMember& m);
    void SetMemberClip(CrowdMember& m, int state);
    // After a replay jump: each spectator straight into its level's clip.
    void ReassignMembers();
    void SetWave(bool on);
    void UpdateWave();
    float Value(const CrowdMember& m) const; // its sensitivity times the excitement

    float excitement = 0.9f; // 0..1
    std::int32_t phase = 0;  // simulation ticks
    std::int32_t pause = 0;  // ticks left frozen
    std::uint8_t offset = 0; // added to each sensitivity to index the table
    float table[256] = {};
    std::int32_t clipStarts[kStates] = {}; // clips of each state started this update
    std::uint8_t waveActive = 0;
    float waveAngle = 0; // radians
    std::int32_t waveSweeps = 0;
    std::int16_t previousBearing = 0, currentBearing = 0;
    CrowdMember* members = nullptr;
    std::int32_t count = 0;

private:
    void StartClip(CrowdMember& m, int state);
    const CrowdClipTable* clips_ = nullptr;
    std::uint8_t half_ = 0, waveHalf_ = 0;
};

// Registers the "Crowd" replay provider (after the render pre-initialisation).
void CROWD_RegisterReplay();
// Frees the controller and drops its subscriptions.
void CROWD_Shutdown();
void CROWD_OnEvent22(const MatchEvent* event);
void CROWD_OnEvent25(const MatchEvent* event);
void CROWD_OnEvent36(const MatchEvent* event);
void CROWD_OnEvent57(const MatchEvent* event);

// Percent 0..100.
void CROWD_SetExcitement(std::int32_t value);
void CROWD_SetWave(std::int32_t value);
// Negative counts are ignored; more than 60 ticks count as 60.
void CROWD_SetPause(std::int32_t value);
const CrowdMood& CROWD_Mood();
void CROWD_ResetMood();
