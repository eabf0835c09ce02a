// Shot decision and execution; the current shot and pass records and the
// small helpers of the shooting code.
#pragma once

#include "cmn/ai/core/shotrecord.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/vector.h"

#include <cstddef>
#include <cstdint>

class CAIObject;
class tPlayer;

// Takes the skater's prepared shot (cmn/ai/team/shot.h).
void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge);

// Quarter inches per tick at 30 ticks per second to miles per hour.
constexpr float SHOT_MPH_PER_UNIT = 0.42613637f;
std::int32_t SHOT_PuckSpeedMph();
// The speed read-out of a shot of power mph: "%d MPH" in language 0, else
// "%d KMH"; bounded to the read-out's 12 characters.
void SHOT_WriteSpeedText(float mph, int language);
const char* SHOT_GetSpeedText();
// The current shot's speed from its shooter's power line of the class at the
// charge, for kind 1 (on net), 2 (dump) or 3 (clear), and the read-out in
// the current language. Nothing without a shooter.
void SHOT_FormatSpeed(std::int32_t kind, float charge, std::int32_t powerclass);
// Zones are mirrored for a shooter attacking the positive end.
std::int32_t SHOT_MirrorZone(const CAIObject* shooter, std::int32_t zone);

// The eight reference points: four on the goal line, four in the zone, at
// the positive end.
enum { SHOT_REF_POINTS = 8 };
void SHOT_CreateReferencePoints();
void SHOT_FreeReferencePoints();
const CFVector3* SHOT_GetReferencePoint(int index); // null outside 0..7 or before creation
