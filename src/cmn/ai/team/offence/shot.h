// Shot decision and execution: what kind of shot a position calls for, its
// aim, speed and lift, the launch of the puck and the shot events.
#pragma once

#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "lib/platform/math/angle.h"

#include <cstdint>

class CAIObject;

// The kind a position calls for, from the player's attack-frame z.
std::int32_t SHOT_ClassifyPosition(const CAIObject* actor);
// A direction octant relative to the actor's facing; draws once.
std::int32_t SHOT_ChooseDumpTarget(const CAIObject* actor);
std::int32_t SHOT_ChooseZoneTarget(const CAIObject* actor);
// A computer skater's shot at the end of a deke (zone: the goal-mouth zone of
// a shot on net, -1 none).
void SHOT_TakeFromDeke(CAIObject* skater, std::int32_t zone);
void SHOT_Start(CAIObject* shooter, std::int32_t kind, std::int32_t powerclass, float charge);
void SHOT_Release(std::int32_t kind, CAIObject* shooter, std::int32_t powerclass, float charge);
// The lift (quarter inches per tick) of a dump or clear by the current shot's shooter.
std::int16_t SHOT_ComputeLift(std::int32_t powerclass, std::int32_t kind);
CAngle SHOT_AdjustDumpAngle(const CAIObject* shooter, CAngle theta);
void SHOT_DispatchShotEvent(std::int32_t kind);

// The absolute octant of a direction: floor((a + pi/8) * 4/pi) mod 8.
std::int32_t SHOT_AbsoluteOctant(CAngle a);
