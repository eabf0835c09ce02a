// The face-off record's reads: the spot, the phase and the drop, which every
// floor of the AI may ask; the face-off itself is the match flow's
// (cmn/ai/match/faceoff.h).
#pragma once

#include <cstdint>

constexpr std::uint8_t FACEOFF_BUSY = 0x40; // Skater::faceoffflags: face-off animation running

// Spot coordinates by column and row.
constexpr float FACEOFF_SPOT_X[3] = {-1056.0f, 0.0f, 1056.0f};
constexpr float FACEOFF_SPOT_Z[5] = {-3220.0f, -1056.0f, 0.0f, 1056.0f, 3220.0f};

// Phases 1..4: lined up or lining up, the puck not yet dropped.
bool FACEOFF_IsWaitingForDrop();
std::int32_t FACEOFF_GetTicksSinceDrop();
std::int32_t FACEOFF_GetSpotKind(); // the phase
float FACEOFF_GetSpotX();
float FACEOFF_GetSpotZ();

// A face-off spot: column 0..2 (0 for x < 0, 1 centre, 2 for x >= 0), row
// 0..4 (0 the end zone at negative z ... 2 centre ice ... 4 the end zone at
// positive z).
struct FaceoffSpot {
    std::int32_t column;
    std::int32_t row;
};
// The spot kept in the face-off record of the match state.
FaceoffSpot RULES_GetFaceoffSpot();

// The player's target position (x, z) in his team's formation round the
// spot; false for a player without a team. A read every floor may ask.
struct Skater;
bool FACEOFF_CalcTakerPosition(const Skater* s, float* x, float* z);
