// The match's animated figures: parts with two pose corrections (skates kept
// above the ice, the stick re-seated between the hands) and a small cache of
// skinning matrices shared by the whole array.
#pragma once

#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CPlayerAnimPart;
class CTrajectory;

// The scene's per-figure pose hook (skate tracking in mode 2); the installed
// default leaves the pose alone.
class IPlayerPoseHook {
public:
    virtual ~IPlayerPoseHook() = default;
    virtual void OnPlayerPose(CPlayerAnimPart& part) = 0;
};
// Null installs the default again.
void PLAYERANIM_SetPoseHook(IPlayerPoseHook* hook);
IPlayerPoseHook* PLAYERANIM_GetPoseHook();

// The two foot probe points (foot-bone space), owned by the scene's body
// points; without them the foot correction does nothing.
void PLAYERANIM_SetFootProbes(const CFVector4* first, const CFVector4* second);

struct PlayerCacheEntry {
    CFMatrix4* matrices = nullptr; // "SkinCash", bone count x 64 bytes
    CPlayerAnimPart* owner = nullptr;
    float stamp = -3.0f; // -3: empty
    std::int32_t lastUse = 0;
};

struct PlayerFootRecord {
    float point[3] = {1000000.0f, 1000000.0f, 1000000.0f}; // no point yet
    float other[3] = {0, 0, 0};
};

class CPlayerAnimPart : public CAnimPart {
public:
    friend struct PlayerAnimState;
    static constexpr std::uint8_t kClass = kPlayer;
    CPlayerAnimPart() { classes = kClass; }
    static CPlayerAnimPart* Create();

    CFMatrix4* GetMatrices(int type, int argument) override;
    // Built along the bone's chain alone while the matrices are stale.
    const CFMatrix4* GetBoneMatrix(int bone) override;
    int GetProperty(int property) override;
    void SetProperty(int property, int value) override;

    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }
    void SetFlags2(int enable, int latch) {
        gripEnable_ = std::uint8_t(enable != 0);
        gripLatch_ = std::uint8_t(latch != 0);
    }
    bool IsGripLatched() const { return gripEnable_ && gripLatch_; }
    bool IsSkinCacheValid() const;

    PlayerCacheEntry* GetCacheSlot() const { return cacheSlot_; }
    void SetCacheSlot(PlayerCacheEntry* entry) { cacheSlot_ = entry; }
    // True when the present matrices carry the display corrections.
    bool MatricesCorrected() const { return corrected_ != 0; }

    PlayerFootRecord feet[2];
    std::uint8_t footBytes[2] = {0, 0};

    // The corrections, each on the present global matrices.
    void ApplyFootCorrection();
    void ApplyGripAlignment();

    // Where the display draws the figure between ticks: the root its display
    // matrices are built with. The pose the ticks read keeps its own root;
    // reads for the simulation never see this one.
    void SetDisplayRoot(const CFQuaternion& rotation, const CFVector3& translation);
    void ClearDisplayRoot();

private:
    void Rebuild(int argument, bool corrections);
    void Correct();
    // Whether the present matrices were built for what the caller asks: the
    // display root with corrections, the pose's own root without.
    bool PlacedAsAsked(bool corrections) const { return placed_ == (corrections && displayRoot_); }
    // The display root changed: matrices and cached skinning built with the
    // old one are stale.
    void DisplayRootChanged();

    std::int32_t mode_ = 0;
    PlayerCacheEntry* cacheSlot_ = nullptr;
    std::uint8_t gripEnable_ = 0;
    std::uint8_t gripLatch_ = 0;
    std::uint8_t corrected_ = 0;
    std::uint8_t displayRoot_ = 0; // a display root is set
    std::uint8_t placed_ = 0;      // the present matrices were built with it
    CFQuaternion displayRotation_{0, 0, 0, 1};
    CFVector3 displayTranslation_{0, 0, 0};
};

class CPlayerAnimPartArray : public CAnimPartArray {
public:
    CPlayerAnimPartArray() = default;
    ~CPlayerAnimPartArray() override;

    CAnimPart* CreateItem() override;
    CPlayerAnimPart* GetPlayer(int index) const {
        return static_cast<CPlayerAnimPart*>(GetItem(index));
    }

    // Frees the present entries; false when the n new blocks cannot be had
    // (the cache is then empty).
    bool SetCacheSize(int n);
    int GetCacheSize() const { return cacheSize_; }
    bool AcquireCacheEntry(CPlayerAnimPart* part);
    const PlayerCacheEntry* GetCacheEntry(int i) const {
        return i >= 0 && i < cacheSize_ ? &entries_[i] : nullptr;
    }

private:
    void FreeCache();

    std::int32_t cacheSize_ = 0;
    std::int32_t useCounter_ = 0;
    PlayerCacheEntry* entries_ = nullptr;
};

// The scene's own figures (cut scenes and previews): the pose hook on every
// model-space request, skinning always in mode 2 and never from the cache,
// and neither foot nor stick correction.
class CScenePlayerAnimPart : public CPlayerAnimPart {
public:
    CFMatrix4* GetMatrices(int type, int argument) override;
};

class CScenePlayerAnimPartArray : public CPlayerAnimPartArray {
public:
    CAnimPart* CreateItem() override { return new CScenePlayerAnimPart; }
};

constexpr int kPlayerPartCount = 65;
constexpr int kPlayerCacheSize = 13;

// Once per frame: figures in a non-zero mode skin again.
void PLAYERANIM_InvalidateSkinCache();
// Every figure of the global array is drawn at its pose's own root again
// (a tick begins, a replay plays).
void PLAYERANIM_ClearDisplayRoots();
// The animation start-up's global array over the main player skeleton; false
// (nothing created) when the skeleton is missing or a part cannot be bound.
bool PLAYERANIM_CreateParts(CSkeleton* skeleton, int count);
void PLAYERANIM_ReleaseParts();
CPlayerAnimPartArray* PLAYERANIM_GetParts();
// The gameplay trajectory of part i (null outside the created count).
CTrajectory* PLAYERANIM_GetTrajectory(int index);
