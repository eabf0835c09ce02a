// The crowd render tree: the crowd component's spectator file read into a
// quadtree of boxes whose leaves hold blocks of instanced figures, the seats
// filled and each figure given a look, and every frame each leaf in view
// given one of three levels of detail by its size on screen. The crowd clip
// table (the clips the crowd's excitement model plays) is read beside it.
#pragma once

#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/zqgl/instance_array.h"

#include <cstdint>

namespace ZQGL {
struct Model;
}

// File tags (little-endian words).
constexpr std::uint32_t kCrowdTagTree = 0x54524545;   // "TREE"
constexpr std::uint32_t kCrowdTagLeaf = 0x4C454146;   // "LEAF"
constexpr std::uint32_t kCrowdTagPerson = 0x50455253; // "PERS"

struct CrowdBox {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};

// A block of spectators drawn at its chosen level (-1: not drawn). Its
// instance range is reserved in the library's instance pool.
class CrowdLeaf final : public ZQGL::InstanceArrayObject {
public:
    CrowdBox box;
    float radius = 0; // half the box diagonal
    int level = -1;
};

struct CrowdTree {
    CrowdBox box;
    // Each a CrowdTree or a CrowdLeaf; null when the file held none.
    void* child[4] = {};
    bool childIsLeaf[4] = {};
};

// One spectator for the excitement model: its placement and its state.
struct CrowdMember {
    std::int16_t endFrame = 0;
    std::int16_t bearing = 0; // angle from the rink centre x 10000, 0..31415
    CFMatrix4* matrix = nullptr;
    ZQGL::InstanceState* state = nullptr;
    std::uint8_t clipState = 0;
    std::uint8_t sensitivity = 0;
    std::uint8_t spare = 0;
    std::int8_t waveCounter = 0;
};

struct CrowdClip {
    char name[16];
    std::int32_t first;
    std::int32_t last;
};
static_assert(sizeof(CrowdClip) == 24);

// The clip file: u32 (unused), u32 record count, 24-byte records. The eleven
// clips of the excitement model's states are found by name (first and last
// frame then one later); a missing one stays null.
class CrowdClipTable {
public:
    static constexpr int kStates = 11;
    static const char* const kNames[kStates];
    // False (no records) when the image is short or its count overruns it.
    bool Read(const std::uint8_t* bytes, std::uint32_t size);
    ~CrowdClipTable();
    int RecordCount() const { return count_; }
    const CrowdClip* Clip(int state) const {
        return state >= 0 && state < kStates ? clips_[state] : nullptr;
    }

private:
    CrowdClip* records_ = nullptr;
    int count_ = 0;
    const CrowdClip* clips_[kStates] = {};
};

// The seats of a match in random order: -1 empty, 0..17 a look.
struct CrowdSeatDeck {
    static constexpr int kSeats = 512;
    std::int32_t seat[kSeats];
    // Attendance a clamped to 0.5..1 fills round(a x 512) seats, a share q
    // of them with the distinguished looks 0..4, the rest 5..17.
    void Build(float attendance, float share);
    void Shuffle();
};

class CrowdTreeContainer final : public CRenderObjGroup {
public:
    static constexpr int kLevels = 3;
    static constexpr int kMaxDepth = 6; // below the root: the walk's stack holds 20

    CrowdTreeContainer() = default;
    ~CrowdTreeContainer() override;
    // Reads the file into the tree and the instance pool; models[level] draws
    // that level. False (an empty tree) when the file holds no root or the
    // pool is taken.
    bool Build(const std::uint8_t* bytes, std::uint32_t size, ZQGL::Model* const models[kLevels],
               float attendance);
    // Links the leaves in view into the level groups (every frame).
    void Update() override;
    // The container draws nothing itself: its groups draw the leaves.
    void Render() override {}
    bool IsGroup() override { return false; }

    CRenderObjGroup& LevelGroup(int level) { return groups_[level < 0 ? 0 : level % kLevels]; }
    int LeafCount() const { return leafCount_; }
    CrowdLeaf* Leaf(int i) const { return i >= 0 && i < leafCount_ ? leaves_[i] : nullptr; }
    int TreeCount() const { return treeCount_; }
    int SpectatorCount() const { return total_; }
    CrowdMember* Members() const { return members_; }
    // Detail 0..255 to quality 0..3: above 204, 153 and 102.
    static int Quality(int detail);

private:
    void* ReadNode(std::uint32_t& at, int depth, bool* isLeaf);
    bool ReadPersons(CrowdLeaf* leaf, std::uint32_t& at);
    void AssignSeats(float attendance);
    void CollectLeaves(int quality);
    int SelectLod(const CrowdLeaf& leaf, const CFMatrix4& toScreen, float threshold, float high,
                  int quality) const;
    void Unlink();

    const std::uint8_t* bytes_ = nullptr;
    std::uint32_t size_ = 0;
    CrowdTree* trees_ = nullptr;
    int treeCount_ = 0, treeCapacity_ = 0;
    CrowdLeaf** leaves_ = nullptr;
    int leafCount_ = 0, leafCapacity_ = 0;
    int total_ = 0, nextInstance_ = 0;
    CrowdMember* members_ = nullptr;
    void* root_ = nullptr;
    bool rootIsLeaf_ = false;
    int rememberedQuality_ = -1;
    CRenderObjGroup groups_[kLevels];
};

// Scene detail in use now (the live or other arena detail) as crowd quality.
int CROWD_Quality();
