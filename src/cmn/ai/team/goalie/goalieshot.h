// What a released shot does against the goalie of the attacked net: outcome,
// zone, whether he stops it, and the shot-quality model.
#pragma once

#include <cstdint>

#include "lib/platform/math/vector.h"

class CAIObject;
class CLinearTable;
class tGoalie;

// Outcomes of the accuracy draw.
enum { GSHOT_ON_TARGET = 0, GSHOT_NEIGHBOUR = 1, GSHOT_MISS = 2, GSHOT_IRON = 3 };

// The shot-quality model: the scores of the last evaluation and the tables.
struct GoalieSaveModel {
    float speedScore = 0, distanceScore = 0, shooterScore = 0, angleScore = 0, controlScore = 0,
          quality = 0;
    CLinearTable* lowShotTable = nullptr;
    CLinearTable* speedTable = nullptr;
    CLinearTable* distanceTable = nullptr;
    CLinearTable* angleTable = nullptr;
    CLinearTable* reboundSpeedTable = nullptr;
    CLinearTable* reboundRatingTable = nullptr;
    CLinearTable* pickupTable = nullptr;

    // Builds the model behind the global pointer; false when it exists or
    // cannot be allocated (then nothing is left behind).
    static bool Create();
    static void Destroy();
};
GoalieSaveModel* GOALIESHOT_GetModel(); // null outside gameplay

// The zone as seen across the mouth, mirrored for a goalie of handedness 1.
std::int32_t GOALIESHOT_MirrorZone(std::int32_t zone);
// The shot class of an outcome aimed at a zone.
std::int32_t GOALIESHOT_ClassOf(std::int32_t outcome, std::int32_t zone);
// The neighbour of a zone for draw 0..2.
std::int32_t GOALIESHOT_Neighbour(std::int32_t zone, std::int32_t draw);
// The zone a shot at zone goes to when it stays low (outcome as drawn); draws
// once for zones 0 and 8 of a miss or iron.
std::int32_t GOALIESHOT_LowZone(std::int32_t zone, std::int32_t outcome);
// The zone a shot at zone crosses the goalie's front plane in (0 on a miss).
std::int32_t GOALIESHOT_ZoneAtGoalie(const tGoalie* goalie, std::int32_t zone);
// Whether the goalie stops a shot at the table zone, against the model's quality.
bool GOALIESHOT_SaveSucceeds(std::int32_t tableZone, const tGoalie* goalie);
// Chooses the zone a shot with no chosen zone goes to; writes it into the shot record.
void GOALIESHOT_PickOpenZone(const tGoalie* goalie);
// The aim point of a zone and class for the shooter.
CFVector3 GOALIESHOT_AimPoint(const CAIObject* shooter, std::int32_t zone, std::int32_t cls);
void GOALIESHOT_ForceSave(tGoalie* goalie);

// The quality figure 0..100 of a shot by the shooter (the model's scores are
// kept); 100 without a model or while the other side has no goalie in net.
float SHOTQUALITY_Evaluate(const CAIObject* shooter);
// The outcome of the accuracy draw for a quality and bias (range 100,
// thresholds 55 and 95).
std::int32_t GOALIESHOT_DecideAccuracy(float quality, std::int32_t bias);

struct GoalieSaveRequest;

// Asks the save code for a save of the request's goalie (pass 1 when the
// save succeeds, a second pass 1 after a failed pass 0 of an on-target shot
// from outside the crease); sets the scheduled flag on success.
bool GOALIE_TryScheduleSave(bool save, const GoalieSaveRequest& request, CFVector3* aim);
// The zone, the zone as the goalie's table sees it and the shot class of an
// outcome; the neighbour of a chosen zone is written back to the shot record.
void GOALIESHOT_ChooseZone(std::int32_t outcome, bool openZone, const tGoalie* goalie,
                           const CAIObject* shooter, float shotSpeed, std::int32_t* zone,
                           std::int32_t* tableZone, std::int32_t* cls);
// At the release: outcome, zone, save and the aim point of the shot.
void GOALIESHOT_Decide(tGoalie* goalie, CFVector3* aim, float shotSpeed, const CAIObject* shooter,
                       bool openZone);
