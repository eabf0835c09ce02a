// Animation choice for puck reception: the library of pickup and one-timer
// animations read from the reception data files, their grids by the
// direction of the puck, and the queries that start a reception.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CAIObject;

// One library animation. The first five fields are what the carrier's
// dispatch reads of a one-timer.
struct tISolverAnimData {
    std::int32_t kind = 0;      // 0 one-timer data, 1 pickup data
    std::int32_t animation = 0; // animation id
    float endframe = 0;         // one-timers: the frame on which the shot starts
    float lastframe = 0;        // one-timers: the shot's charge
    std::int32_t filterid = 0;  // one-timers: the shot's power class
    std::int32_t contactBone = 4;
    float contactFrame = 0;
    float startOffset = 0; // one-timers: start frame - (slack - 1); pickups 0
    CFVector3 contactOffset{0, 0, 0};
    std::int32_t condition = 0;   // 0..3
    std::uint8_t secondFlags = 0; // pickups: set the animation part's second flags
};

// A grid cell: its entries in insertion order and the reach bound, the
// largest (r + L)^2 of its entries.
struct SolverCell {
    std::vector<const tISolverAnimData*> entries;
    float reachBound = 0;
};

// What a query knows of the skater and the puck.
struct SolverQuery {
    CAIObject* skater = nullptr;
    CFVector3 puck{0, 0, 0};   // predicted
    CFVector3 player{0, 0, 0}; // predicted
    std::int32_t octantNow = 0;
    std::int32_t octantPredicted = 0;
};

// Which animation ids the player bank holds and where each one's contact
// lies. The default asks the loaded player bank and poses handle 0's figure
// (leaving him as found); tests may install their own.
class ISolverBank {
public:
    virtual ~ISolverBank() = default;
    virtual bool Has(std::int32_t animation) const = 0;
    // The offset from the root of the contact bone (a bone probe, read on
    // its first side) with the animation posed at frame, facing along +z
    // (x across, y up, z forward); false leaves it at the origin.
    virtual bool SampleContact(std::int32_t animation, std::int32_t bone, float frame,
                               CFVector3* out) = 0;
};
void AISOLVER_SetBank(ISolverBank* bank); // null restores the default
ISolverBank* AISOLVER_GetBank();

// The file table's ids of the four files.
constexpr int AISOLVER_FILE_ONETIMERS = 305;
constexpr int AISOLVER_FILE_PICKUPS = 306;
constexpr int AISOLVER_FILE_PICKUPGRID = 307;
constexpr int AISOLVER_FILE_ONETIMERGRID = 308;

// Readers of the four files' bytes. Each reads only the records the bytes
// hold and skips those whose values are out of range, whose animation the
// bank lacks or (assignments) whose animation has no data; an id already
// held is ignored. They return the records kept.
std::int32_t AISOLVER_ReadOneTimers(const std::uint8_t* data, std::size_t size);
std::int32_t AISOLVER_ReadPickups(const std::uint8_t* data, std::size_t size);
std::int32_t AISOLVER_ReadPickupGrid(const std::uint8_t* data, std::size_t size);
std::int32_t AISOLVER_ReadOneTimerGrid(const std::uint8_t* data, std::size_t size);

// At every new game: loads 305 and 306, samples the contact offsets, builds
// the grids from 307 and 308. A file that does not load leaves its part empty.
void AISOLVER_Init();
// Empties the lists and the grids.
void AISOLVER_Clear();

const std::vector<tISolverAnimData*>& AISOLVER_OneTimers();
const std::vector<tISolverAnimData*>& AISOLVER_Pickups();
// Cells; null outside the grids.
const SolverCell* AISOLVER_StandingCell(std::int32_t now, std::int32_t predicted);
const SolverCell* AISOLVER_MovingCell(std::int32_t now, std::int32_t predicted);
const SolverCell* AISOLVER_OneTimerCell(std::int32_t now, std::int32_t predicted,
                                        std::int32_t target);
// Squared base reach of a record (StickReach for bones 0, 1, 5, 6, HandReach
// for 4, else 0) x scale x 0.75.
float AISOLVER_BaseReachSq(const tISolverAnimData* data, float scale);

// True while a one-timer reception runs or (kind 1) one starts.
bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter);
bool AISOLVER_StartPickup(CAIObject* actor);
// A one-timer that reaches its end frame within frames.
bool AISOLVER_IsReceptionEnding(const CAIObject* actor, float frames);
CFVector3 AISOLVER_PredictPuck(float t);
const tISolverAnimData* AISOLVER_FindBest(const SolverCell* cell, const SolverQuery& query,
                                          std::int32_t filter);
// The reception animations' step: ends the reception on its contact frame
// and moves the skater by the animation's drive.
void AISOLVER_ReceptionStep(CAIObject* actor);
// The animation frame on which the actor's running reception plans to touch
// the puck; -1 without one.
float AISOLVER_GetContactFrame(const CAIObject* actor);

// The file's state carried from tick to tick (the contact frames), one block for the
// whole-state walk.
struct StateBlock;
StateBlock AISOLVER_ContactState(int index);
// Every actor's reception contact frame back to none, as the actors go.
void AISOLVER_ClearContacts();
