/*
 * Keeps the table of render slots and the fixed offsets that place an object on a bone. Attaching
 * records the actor, the bone index and an offset chosen by slot and bone name. The link has two
 * sides, the slot's actor and the actor's held entries, and detaching clears both.
 * RENDER_InitPlayerSlots creates the trajectories, and they last until RENDER_ReleasePlayerSlots.
 */
#include "cmn/render_zqgl/actors/playerslots.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"

#include <cstring>
#include <new>

namespace {

RenderPlayerSlot s_slots[RENDER_PLAYER_SLOTS];

// Tuning data: the grip frames 1-25 are identity rotations with small
// offsets (quarter inches) that seat a prop in a hand; 0, 26 and 27 are
// the fixed turns of the stick and the head attachment.
constexpr float kGrip[26][3] = {
    {0, 0, 0},  {0, 0, 8},  {0, 2, 6},  {2, 0, 6},  {0, 0, 4},  {1, 1, 5},  {0, 2, 4},
    {2, 2, 4},  {0, -2, 6}, {1, 0, 3},  {0, 0, 6},  {0, 1, 2},  {0, 0, 5},  {0, 0, -8},
    {0, 2, -6}, {-2, 0, 6}, {0, 0, -4}, {1, 1, -5}, {0, 2, -4}, {-2, 2, 4}, {0, -2, -6},
    {1, 0, -3}, {0, 0, -6}, {0, 1, -2}, {0, 0, -5}, {0, 0, 0}};

struct AttachTable {
    CFMatrix4 m[RENDER_ATTACH_MATRICES];
    // Row 3 of a matrix holds the translation, so a grip frame is the identity with that row
    // replaced: frame 3 moves by (2, 0, 6).
    AttachTable() {
        for (int i = 1; i <= 25; ++i) {
            m[i] = g_IdentityMatrix;
            m[i].m[3][0] = kGrip[i][0];
            m[i].m[3][1] = kGrip[i][1];
            m[i].m[3][2] = kGrip[i][2];
        }
        // -90 degrees about y, 10 along z.
        m[0] = CFMatrix4{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 10, 1};
        // 90 degrees about x, 12 along x and 5 either way along z.
        m[26] = CFMatrix4{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 12, 0, -5, 1};
        m[27] = CFMatrix4{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 12, 0, 5, 1};
    }
};
const AttachTable s_attach;

// Offset index per slot and bone kind ("lHand", "rHand", other); -1 none.
constexpr std::int8_t kOffsetIndex[RENDER_PLAYER_SLOTS][3] = {
    {1, 14, -1},  {-1, -1, 0},  {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {4, 18, -1},
    {-1, -1, -1}, {6, 20, -1},  {5, 19, -1},  {9, 23, -1},  {7, 21, -1},  {8, 22, -1},
    {10, 24, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {11, 15, -1}, {26, 27, -1},
    {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13},
    {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13},
    {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13}, {12, 25, 13},
    {12, 25, 13}, {12, 25, 13}};

} // namespace

void RENDER_InitPlayerSlots() {
    for (RenderPlayerSlot& s : s_slots) {
        // An existing trajectory is kept, so calling this again resets the attachments without
        // allocating. If the allocation fails the pointer stays null and a later call tries again.
        if (!s.trajectory) {
            void* block = CTrajectory::operator new(sizeof(CTrajectory));
            s.trajectory = block ? ::new (block) CTrajectory() : nullptr;
        }
        s.actor = -1;
        s.bone = 0;
        s.offset = nullptr;
    }
}

void RENDER_ReleasePlayerSlots() {
    for (RenderPlayerSlot& s : s_slots) {
        delete s.trajectory;
        // Resetting to the defaults also nulls the deleted pointer, so a second release does no
        // harm and a later init allocates anew.
        s = RenderPlayerSlot();
    }
}

RenderPlayerSlot* RENDER_GetPlayerSlot(int slot) {
    return slot >= 0 && slot < RENDER_PLAYER_SLOTS ? &s_slots[slot] : nullptr;
}

CTrajectory* RENDER_GetPlayerTraj(int slot) {
    const RenderPlayerSlot* s = RENDER_GetPlayerSlot(slot);
    return s ? s->trajectory : nullptr;
}

const CFMatrix4* RENDER_GetAttachMatrix(int index) {
    return index >= 0 && index < RENDER_ATTACH_MATRICES ? &s_attach.m[index] : nullptr;
}

void RENDER_AttachToActor(int slot, int actor, const char* bone) {
    RenderPlayerSlot* s = RENDER_GetPlayerSlot(slot);
    if (!s || !bone)
        return;
    const CSkeleton* skeleton = SKELETON_Get();
    // Without the skeleton no bone is found: the slot hangs on nothing.
    s->bone = skeleton ? skeleton->FindBone(bone) : -1;
    // The actor is recorded even when the bone was not found, so the slot counts as taken until it
    // is detached.
    s->actor = actor;
    // The comparison is exact, including case; any other spelling falls into the third column.
    const int column = std::strcmp(bone, "lHand") == 0   ? 0
                       : std::strcmp(bone, "rHand") == 0 ? 1
                                                         : 2;
    // A table entry of -1 is outside the matrix range, so the lookup returns null, meaning no
    // offset.
    s->offset = RENDER_GetAttachMatrix(kOffsetIndex[slot][column]);
}

int RENDER_DetachSlot(int slot) {
    if (slot < 0) {
        int result = slot;
        // The result is that of the last slot: the actor slot 37 was attached to, or 37 if it was
        // free.
        for (int i = 0; i < RENDER_PLAYER_SLOTS; ++i)
            result = RENDER_DetachSlot(i);
        return result;
    }
    RenderPlayerSlot* s = RENDER_GetPlayerSlot(slot);
    if (!s || s->actor < 0)
        return slot;
    const int actor = s->actor;
    // An actor of -1 is what marks a slot free; the bone and offset keep their old values until
    // the next attach. The handle is saved first because the held entries below are looked up with
    // it.
    s->actor = -1;
    CRenderActorList* list = RENDER_GetActorList();
    // Without a list or a matching actor, the slot is still freed and there is no held entry to
    // clear.
    if (CRenderActor* a = list ? list->Get(actor) : nullptr)
        for (std::int32_t& held : a->held)
            if (held == slot)
                held = -1;
    return actor;
}
