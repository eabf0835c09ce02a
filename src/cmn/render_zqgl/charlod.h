// Level of detail of the characters: each frame the managers cull, measure
// (the squared screen extent of a 288-unit sphere) and sort the players,
// the non-player actors and the crowd figures, and give each record a state
// the character render system draws by. The only thing written outside the
// records is the render actor's drawn byte, which no tick reads.
#pragma once

#include "cmn/render_zqgl/actors/renderactor.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CRenderActor;
class CRenderViewPort;

// The front-end actor manager's query (handle, code): a typed interface of
// the scene; the default is "not installed".
class ILODActorQuery {
public:
    virtual ~ILODActorQuery() = default;
    virtual bool Installed() const = 0;
    virtual int Query(int handle, int code) = 0;
};
// nullptr restores the default.
void LOD_SetActorQuery(ILODActorQuery* query);
ILODActorQuery& LOD_GetActorQuery();

// State values and depth keys.
constexpr std::int32_t kLODNotVisible = -2, kLODOutside = -1;
constexpr float kLODKeyNotVisible = 999999.0f, kLODKeyOutside = 999998.0f, kLODKeyHelmet = 24000.0f;

class LODRecord {
public:
    virtual ~LODRecord() = default;
    virtual float Radius() const { return 288.0f; }
    virtual std::int32_t Kind() const { return 2; }
    virtual bool IsVisible() const;
    virtual std::int32_t Handle() const { return actor != nullptr ? actor->handle : -1; }
    virtual bool IsForced() const;
    virtual bool IsPlain() const;

    CFVector4 centre{0, 0, 0, 1}; // world bounding centre, set by the owner
    float metric = 0;
    float key = 0;
    std::int32_t state = 0;
    CRenderActor* actor = nullptr;
};

// A player: visible unless the installed actor query answers 0.
class PlayerLODRecord : public LODRecord {
public:
    bool IsVisible() const override;
};

// A non-player actor's slot: visible while the figure of its handle is.
class ActorLODRecord : public LODRecord {
public:
    bool IsVisible() const override;
    std::int32_t slotHandle = -1;
};

// Applies the switch item "Render/Player": the thresholds are the squares of
// "OnPlay_0to1", "OffPlay_0to1" and "OffPlay_1to2".
void RenderPlayer_ApplySwitches();
struct LODThresholds {
    float on = 158.0f * 158.0f, off1 = 158.0f * 158.0f, off2 = 317.0f * 317.0f;
};
LODThresholds& LOD_Thresholds();
// (255 - d) / 255 + 1 of the player detail d.
float LOD_DetailFactor(int detail);
// The player detail of the moment (0..255): the live value during play.
int LOD_PlayerDetail();

class LODManager {
public:
    explicit LODManager(int capacity) : capacity_(capacity), records_(new LODRecord*[capacity]) {}
    virtual ~LODManager() { delete[] records_; }
    LODManager(const LODManager&) = delete;
    LODManager& operator=(const LODManager&) = delete;

    // The record's index; -1 (with a report) beyond the capacity.
    virtual int Add(LODRecord* record);
    virtual LODRecord* Get(int i) const { return i >= 0 && i < count_ ? records_[i] : nullptr; }
    virtual void Classify(const CRenderViewPort* view) = 0;
    // Outside live play a character whose "upback" bone lies within a third
    // of its radius beyond the near plane of the camera counts as outside:
    // the camera would stand inside it.
    virtual void ComputeKeys(const CRenderViewPort* view);
    virtual void Sort(int kind);
    virtual void FrustumPartition(const CRenderViewPort* view);
    virtual const char* GetName() const = 0;

    int GetCount() const { return count_; }
    int GetCapacity() const { return capacity_; }
    // The player detail the rules scale by (set by the character system).
    int detail = 255;

protected:
    void OnPlayRule();
    void OffPlayRule();

    int capacity_;
    int count_ = 0;
    LODRecord** records_;
};

class OnPlayPlayerLODManager : public LODManager {
public:
    OnPlayPlayerLODManager() : LODManager(43) {}
    void Classify(const CRenderViewPort* view) override;
    const char* GetName() const override { return "OnPlayPlayerLODManager"; }
};
class OffPlayerPlayerLODManager : public LODManager {
public:
    OffPlayerPlayerLODManager() : LODManager(45) {}
    void Classify(const CRenderViewPort* view) override;
    const char* GetName() const override { return "OffPlayerPlayerLODManager"; }
};
class VisibilityManager : public LODManager {
public:
    VisibilityManager() : LODManager(18) {}
    void Classify(const CRenderViewPort* view) override;
    const char* GetName() const override { return "VisibilityManager"; }
};
class ActorOnPlayLODManager : public LODManager {
public:
    ActorOnPlayLODManager() : LODManager(7) {}
    void Classify(const CRenderViewPort* view) override;
    const char* GetName() const override { return "ActorOnPlayLODManager"; }
};
class ActorOffPlayLODManager : public LODManager {
public:
    ActorOffPlayLODManager() : LODManager(7) {}
    void Classify(const CRenderViewPort* view) override;
    const char* GetName() const override { return "ActorOffPlayLODManager"; }
};
