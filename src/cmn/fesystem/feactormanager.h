// The front-end actors: figures that animate on their own, outside the
// match's animation arrays. An actor owns its body skeleton, one figure on
// it with two controllers and one request, the animation bank (or a share of
// the one bank every front-end actor uses) and its name map; its part tables
// hold the models drawn on it, posed through its own figure.
#pragma once

#include "cmn/render_zqgl/playerobj.h"
#include "lib/platform/threads/timesource.h"

#include <cstdint>

class CAnimBankSet;
class CAnimCtrlArray;
class CAnimNameMap;
class CAnimPartArray;
class CAnimRequestManager;
class CSkeleton;

constexpr int kFEActorParts = 15;

class FEActor {
public:
    FEActor() = default;
    ~FEActor();
    FEActor(const FEActor&) = delete;
    FEActor& operator=(const FEActor&) = delete;

    // What it was last told to play.
    int entry = -1; // the bank entry, -1 none
    float speed = 1.0f;
    float start = 0;
    bool playing = false; // told to play and not seen done (actors without a bank)

    // The drawn parts: the front-end table (models by front-end slot) and the
    // table of the player slots chosen from it, and the group they draw in.
    PlayerPartGroup group;
    CRenderObj* parts[kFEActorParts] = {};
    CRenderObj* drawn[kPlayerSlots] = {};

    CSkeleton* body = nullptr;
    CSkeleton* face = nullptr; // kept for the face skin (not posed yet)
    CAnimPartArray* bodyParts = nullptr;
    CAnimCtrlArray* bodyControllers = nullptr;
    CAnimRequestManager* bodyRequests = nullptr;
    CAnimBankSet* bank = nullptr;
    CAnimNameMap* map = nullptr;
    // The loaded blocks: body skeleton, face skeleton, bank, map (heap blocks).
    void* blocks[4] = {};
    const void* animation = nullptr; // what request 0 plays (it keeps a pointer)
    bool loop = false;
    // Render-clock units (9900 a second, 330 an animation frame), moved by the
    // owner's update.
    CTimeSource clock;
};

// Turns sharing of the front-end bank on or off (a front-end option): with it,
// "fe/play_an.o" is loaded once for every actor.
void FEACTOR_SetBankSharing(bool on);
// How many actors use the shared bank (0: none loaded).
int FEACTOR_SharedBankUsers();

// Loads "%s.o" of the skeletons and the bank and "%s.map" of the map, then
// builds the actor. A null face name loads no face skeleton. False, with the
// actor empty, when the body skeleton or the bank cannot be had.
bool FEACTOR_Load(FEActor* actor, const char* body, const char* face, const char* bank,
                  const char* map);
// Builds from loaded heap blocks, which the actor keeps (and frees): null
// bank data takes the shared bank.
bool FEACTOR_Build(FEActor* actor, void* bodyData, void* faceData, void* bankData, void* mapData,
                   std::uint32_t mapSize, bool share);
// Starts the bank's entry on the actor's request; false without an actor.
bool FEACTOR_PlayAnimation(FEActor* actor, int entry, float speed, float start, int flags);
bool FEACTOR_IsPlaying(const FEActor* actor);
float FEACTOR_GetFrame(const FEActor* actor);
float FEACTOR_GetLength(const FEActor* actor);
// Moves the actor's clock on by `seconds` and steps its request.
void FEACTOR_Advance(FEActor* actor, float seconds);
// Evaluates request 0 and asks the body skeleton for pose 0.
void FEACTOR_ApplyPose(FEActor* actor);
// Frees everything the actor built and loaded (its parts are the owner's).
void FEACTOR_Release(FEActor* actor);
