// The render actors: what the renderers need of each match actor beyond its
// gameplay state. The simulation reads their sizes and flags directly.
#pragma once

#include <cstdint>

class CRenderActorList;
struct CFVector4;

// What the game tells a render actor about its figure at match start.
struct CRenderActorDesc {
    std::uint32_t kindWord = 0;   // low four bits the actor kind, bits 4-7 the group
    std::uint32_t secondWord = 0; // flag bits (bit 0 a left-handed stick)
    std::int32_t descValue = 0;   // name identifier of an official or extra, else 0
    std::int32_t values[3] = {};  // jersey number, appearance word, appearance bits
    char name[20] = {};
    float sizeA = 1.0f; // height scale
    float sizeB = 1.0f; // weight scale
};

class CRenderActor {
public:
    std::int32_t handle = 0;
    CRenderActorList* list = nullptr;
    std::uint32_t kindWord = 0;   // low four bits the actor kind, bits 4-7 the group
    std::uint32_t secondWord = 0; // bit 1 set for every handle but 0 at set-up
    std::int32_t group = 0;
    std::int32_t descValue = 0;
    char name[20] = {};
    std::int32_t order = -1; // within the group
    std::int32_t values[3] = {};
    std::uint32_t drawFlags = 0; // bits 0-1 pair A, 2-3 pair B, 4-7 indicator light
    std::uint8_t flags = 0;      // bit 0 indicator, bit 1 shown
    std::uint8_t attachMode : 2 = 0;
    std::uint8_t appearance : 3 = 0;
    float sizeA = 0; // the body scale of the actor
    float sizeB = 0;
    float fade = 0;
    std::int32_t held[2] = {-1, -1};
    std::uint8_t flag0 = 0;
    std::uint8_t effectSlotRequest = 1; // the actor asks for an effect slot
    float emphasis = 0;                 // raised by the cameras' emphasis list; 0 none
    // Kept out of the picture by the director (it would block the camera
    // in a scripted scene): only the drawing reads it, never the match.
    std::uint8_t drawHidden = 0;

    // Takes the description: words, values, the name folded to plain upper
    // case (at most 19 characters), the appearance bits when the appearance
    // word is 2, the sizes (B doubled on a double-size list) and, for the 40
    // players, the order within the group.
    void Setup(const CRenderActorDesc& desc);
    // pair 0 sets draw pair A to (on != 0), pair 1 draw pair B.
    void SetDrawFlags(int pair, int on);
    void SetSizeA(float value);
    // Mode 0..3 (others change nothing); leaving mode 2 frees the head slot
    // (handle mod 20) + 18, entering it hangs that slot on the "head" bone.
    void SetAttachMode(int mode);
    // Hand 0 left, 1 right; slot 0..37 but 2, which is never held. Slot 1
    // hangs at "stick_rot", the others at the hand's bone.
    void SetHeldProp(int hand, int slot);
    void DropHeldProp(int hand);
    // The bone's translation (w 1) in the actor's present pose on the
    // player skeleton; false, out untouched, without the skeleton, a pose
    // or such a bone.
    bool GetBonePosition(CFVector4* out, int bone) const;

    CRenderActor() = default;
    // Two lamp notices for the handle: flag 1, then flag 0.
    ~CRenderActor();
    CRenderActor(const CRenderActor&) = delete;
    CRenderActor& operator=(const CRenderActor&) = delete;
};

class CRenderActorList {
public:
    CRenderActor* actors = nullptr;
    std::int32_t count = 0;
    std::int32_t groupCounter[2] = {0, 0};
    std::uint8_t constructed = 1;
    std::uint8_t flag = 0;
    std::uint8_t doubleSize = 0; // size value B is doubled at set-up
    float lodFactor = 1.0f;
    float lodStep = 0;
    std::int32_t prefs[2] = {0, 0};

    CRenderActorList() = default;
    ~CRenderActorList();
    CRenderActorList(const CRenderActorList&) = delete;
    CRenderActorList& operator=(const CRenderActorList&) = delete;

    // Makes count actors; false (and no array) when they cannot be allocated.
    bool Init(int count, int value);
    // Numbers the actors and subscribes the actor events (channel 1) and
    // the lamp notices (channel 15, key 1002).
    void Setup(int count, std::int32_t prefs1, std::int32_t prefs2, int doublesize);
    // The actor of a handle; null outside the list.
    CRenderActor* Get(int handle);
    void Release();
};

constexpr int RENDER_ACTORS = 65;

// The match's list and the player render slots, made by the render
// pre-initialisation in every run.
bool RENDER_PreInit();
CRenderActorList* RENDER_GetActorList(); // null before RENDER_PreInit
void RENDER_ReleaseActorList();
