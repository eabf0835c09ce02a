// The nine arena components: their tables (which models, texture files,
// data files and render objects the arena loader builds for each) and the
// hooks that finish them once built.
#pragma once

#include "cmn/render_zqgl/arenacomponent.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

// The view switches the arena's update callbacks read: the camera's option
// words (5 roof, 8 and 10 bright back boards, 12 high tunnel) and the arena
// detail 0..255, one value while live play runs and one otherwise. The
// camera code and the detail settings write them.
struct ArenaViewOptions {
    std::int32_t cameraWord[13] = {};
    std::uint8_t detailLive = 255;
    std::uint8_t detailOther = 255;
};
ArenaViewOptions& ARENA_ViewOptions();

// The ice-surface bytes the ice's tint callbacks read (the ice replay
// provider keeps them); 255 is a clear surface.
struct ArenaIceSurface {
    std::uint8_t bytes[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    std::uint8_t snow = 255;
};
ArenaIceSurface& ARENA_IceSurface();

class IceComponent final : public ArenaComponent {
public:
    IceComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
    void OnTexturesLoaded(const ArenaSettings&) override;
    void OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) override;
    ~IceComponent() override;

private:
    CRenderObj* spray_ = nullptr; // appended to the transparent group
    CHRScene* scene_ = nullptr;
};

class BoardComponent final : public ArenaComponent {
public:
    static constexpr int kDoors = 6;
    BoardComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
    void OnInstancesBuilt(const ArenaSettings& settings, CHRScene* scene) override;

    // Door 0..5 nearest the point among those nearer than 200000; -1 none.
    int NearestDoor(const CFVector3& point) const;
    // The door positions the load chose (standard or wide rink).
    const CFVector4& DoorPosition(int door) const {
        return doors_[door < 0 || door >= kDoors ? 0 : door];
    }
    static const CFVector4* DoorSet(int rinkKind);
    // The back boards for a camera at (x, z) with the rink half-width w.
    void UpdateBackBoards(float x, float z, float w);

private:
    CFVector4 doors_[kDoors] = {};
};

class NetComponent final : public ArenaComponent {
public:
    NetComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
    const ArenaDataEntry* GetDataEntry(int i) const override;
};

class GlassComponent final : public ArenaComponent {
public:
    GlassComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
    const ArenaDataEntry* GetDataEntry(int i) const override;
    void OnTexturesLoaded(const ArenaSettings&) override;
    void OnInstancesBuilt(const ArenaSettings& settings, CHRScene* scene) override;
};

class StadiumComponent final : public ArenaComponent {
public:
    StadiumComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
    void OnInstancesBuilt(const ArenaSettings&, CHRScene*) override;
};

class PuckComponent final : public ArenaComponent {
public:
    PuckComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
};

class CrowdComponent final : public ArenaComponent {
public:
    CrowdComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaDataEntry* GetDataEntry(int i) const override;
};

class LightComponent final : public ArenaComponent {
public:
    LightComponent();
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaDataEntry* GetDataEntry(int i) const override;
    void OnInstancesBuilt(const ArenaSettings&, CHRScene*) override;
};

class ScoreBoardComponent final : public ArenaComponent {
public:
    ScoreBoardComponent();
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
    const ArenaDataEntry* GetDataEntry(int i) const override;
};

// The camera-flash texture the billboard file gave ("FLSH", else its first).
class CTexture;
CTexture* ARENA_FlashTexture();
