// The 38 player render slots: script-animated objects (sticks, props, the
// head attachment) that cut-scenes move or hang on a player's bone. The
// attachments live beside the render actors because the actors' events
// change them inside a tick, in every run.
#pragma once

#include "lib/platform/math/matrix.h"

#include <cstdint>

class CTrajectory;

constexpr int RENDER_PLAYER_SLOTS = 38;
constexpr int RENDER_ATTACH_MATRICES = 28;

struct RenderPlayerSlot {
    CTrajectory* trajectory = nullptr; // owned; null when its allocation failed
    std::int32_t actor = -1;           // attached render actor, -1 free
    std::int32_t bone = 0;             // bone index in the player skeleton, negative: none found
    const CFMatrix4* offset = nullptr; // attach offset, null none
};

// Makes the 38 slot trajectories (a failed one stays null); kept when made.
void RENDER_InitPlayerSlots();
// Frees the trajectories and frees every slot.
void RENDER_ReleasePlayerSlots();

// Slot i (0..37); null outside.
RenderPlayerSlot* RENDER_GetPlayerSlot(int slot);
// The slot's trajectory; null outside or when it was not made.
CTrajectory* RENDER_GetPlayerTraj(int slot);
// Attach offset matrix i (0..27); null outside.
const CFMatrix4* RENDER_GetAttachMatrix(int index);

// Hangs the slot on the actor's bone: "lHand" takes the slot's first offset
// column, "rHand" the second, any other name the third. An unknown bone
// keeps the skeleton's not-found index, so nothing is drawn there. A slot
// outside 0..37 changes nothing.
void RENDER_AttachToActor(int slot, int actor, const char* bone);
// A negative slot frees all 38. An attached slot is freed, and a render
// actor's held slot that pointed at it is cleared. Returns the actor that
// held it, or the slot when it was free.
int RENDER_DetachSlot(int slot);
