// The nine arena components: their tables (which models, texture files,
// data files and render objects the arena loader builds for each) and the
// hooks that finish them once built.
#pragma once

#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/glass.h"
#include "cmn/render_zqgl/glassreflect.h"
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

// A component's four static tables.
struct ArenaTables {
    const ArenaModelEntry* models;
    int modelCount;
    const ArenaInstanceEntry* instances;
    int instanceCount;
    const ArenaTextureEntry* textures;
    int textureCount;
    const ArenaDataEntry* data;
    int dataCount;
};

// A component answered from its tables (null outside them).
class ArenaTableComponent : public ArenaComponent {
public:
    explicit ArenaTableComponent(const ArenaTables& tables);
    const ArenaModelEntry* GetModelEntry(int i) const override;
    const ArenaTextureEntry* GetTextureEntry(int i) const override;
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override;
    const ArenaDataEntry* GetDataEntry(int i) const override;

private:
    const ArenaTables& tables_;
};

class IceComponent final : public ArenaTableComponent {
public:
    IceComponent();
    void OnTexturesLoaded(const ArenaSettings&) override;
    void OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) override;
    ~IceComponent() override;

private:
    CRenderObj* spray_ = nullptr; // appended to the transparent group
    CHRScene* scene_ = nullptr;
};

class CHRBoardsDoor;
class CHRNet;

class BoardComponent final : public ArenaTableComponent {
public:
    static constexpr int kDoors = 6;
    BoardComponent();
    ~BoardComponent() override;
    void OnInstancesBuilt(const ArenaSettings& settings, CHRScene* scene) override;
    // Door i's render object (null before the load or outside 0..5).
    CHRBoardsDoor* DoorObject(int door) const {
        return door >= 0 && door < kDoors ? doorObjects_[door] : nullptr;
    }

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
    CHRBoardsDoor* doorObjects_[kDoors] = {};
    CHRScene* scene_ = nullptr;
};

class NetComponent final : public ArenaTableComponent {
public:
    NetComponent();
    ~NetComponent() override;
    void OnInstancesBuilt(const ArenaSettings& settings, CHRScene* scene) override;
    CHRNet* Net(int i) const { return i == 0 || i == 1 ? nets_[i] : nullptr; }

private:
    CHRNet* nets_[2] = {};
    CHRScene* scene_ = nullptr;
};

class CHRGlass;
class GlassComponent final : public ArenaTableComponent {
public:
    static constexpr int kSections = 4;
    static constexpr int kStencils = 9;
    GlassComponent();
    ~GlassComponent() override;
    void OnTexturesLoaded(const ArenaSettings&) override;
    void OnInstancesBuilt(const ArenaSettings& settings, CHRScene* scene) override;

    // The first section whose box holds the point (bounds included); -1.
    int FindSection(const CFVector3& p) const;
    // A pane that may break there: never a section's first or last pane.
    bool CanBreakAt(const CFVector3& p) const;
    // The break sections from data 4..7 (kept when the temporary data goes).
    void ReadSections();
    const CGlassBreakModel& Section(int i) const { return sections_[i]; }
    // The glass as one static model (the glass reflections' shared mask).
    CRenderObjFastModel* StaticGlass() { return GetInstance(20); }
    // The glass render object in the scene's glass group (null before the load).
    CHRGlass* Glass() const { return glass_; }

private:
    // The sections' models and pane placements and the four shatters.
    void SetUpBreak(CHRGlass* glass);
    CGlassBreakModel sections_[kSections];
    CHRGlass* glass_ = nullptr;
    CHRScene* scene_ = nullptr;
    // The nine stencil models of the glass reflections (the glass keeps
    // them), models 11..19 with the panes of data 8..16; one without model
    // or panes stays unused.
    CGlassStencilModel stencils_[kStencils];
};

class StadiumComponent final : public ArenaTableComponent {
public:
    StadiumComponent();
    void OnInstancesBuilt(const ArenaSettings&, CHRScene*) override;
};

class CHRPuck;
class PuckComponent final : public ArenaTableComponent {
public:
    PuckComponent();
    ~PuckComponent() override;
    void OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) override;
    void Show() override;
    void Hide() override;
    CHRPuck* Puck() const { return puck_; }

private:
    CHRPuck* puck_ = nullptr;
    CHRScene* scene_ = nullptr;
};

class CrowdTreeContainer;
class CrowdClipTable;
class CrowdComponent final : public ArenaTableComponent {
public:
    CrowdComponent();
    ~CrowdComponent() override;
    // Builds the crowd tree from the spectator file and the clip table from
    // the clip file; the three level groups and the tree join the stands'
    // group.
    void OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) override;
    void Show() override;
    void Hide() override;
    CrowdTreeContainer* Tree() const { return tree_; }
    const CrowdClipTable* Clips() const { return clips_; }

private:
    CrowdTreeContainer* tree_ = nullptr;
    CrowdClipTable* clips_ = nullptr;
    CHRScene* scene_ = nullptr;
};

class LightComponent final : public ArenaTableComponent {
public:
    LightComponent();
    void OnInstancesBuilt(const ArenaSettings&, CHRScene*) override;
};

// The scoreboard: its CHRJumbo draws the board and plays the video board.
class ScoreBoardComponent final : public ArenaTableComponent {
public:
    ScoreBoardComponent();
    ~ScoreBoardComponent() override;
    void OnTexturesLoaded(const ArenaSettings& settings) override;
    void OnInstancesBuilt(const ArenaSettings&, CHRScene*) override;
};

// The camera-flash texture the billboard file gave ("FLSH", else its first).
class CTexture;
CTexture* ARENA_FlashTexture();
