/*
 * Turns a spectator file into a quadtree of boxes with one pool instance per person record, and
 * sorts the leaves in view into one group per detail level. Build first scans the bytes to size
 * the arrays and the pool, then reads the nodes recursively; members and seats come last because
 * they index the matrices and states that the read filled. The pool index is the link between the
 * parts: member i points at matrix i and state i. Update unlinks every leaf and walks the tree
 * from the root again, so nothing carries over from the previous view. The clip table and the seat
 * deck stand apart from the tree; the deck is used only while seats are assigned.
 */
#include "cmn/render_zqgl/crowdtree.h"

#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/math/random.h"
#include "lib/zqgl/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Built byte by byte, so the offset need not be aligned. The top byte is widened before its shift
// because 128 or more shifted by 24 would not fit an int.
std::uint32_t Word(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
float Float(const std::uint8_t* p) {
    const std::uint32_t v = Word(p);
    float f;
    std::memcpy(&f, &v, 4);
    // A NaN or infinity in the file becomes 0, so it cannot spread into the boxes, the radius or
    // the placements.
    return std::isfinite(f) ? f : 0.0f;
}

// A node's box from its two corners, corner B's y raised by 48.
CrowdBox ReadBox(const std::uint8_t* p) {
    CrowdBox b;
    const float a[3] = {Float(p), Float(p + 4), Float(p + 8)};
    const float c[3] = {Float(p + 12), Float(p + 16) + 48, Float(p + 20)};
    for (int k = 0; k < 3; ++k) {
        // Sorted per axis because the corners may come in either order. With A's y at 100 and B's
        // at 60, B is raised to 108 and the box spans 100 to 108.
        b.min[k] = std::min(a[k], c[k]);
        b.max[k] = std::max(a[k], c[k]);
    }
    return b;
}

// A "Crowd" switch value; the table's default before the switches exist.
float Switch(const char* name, float fallback) {
    const CTuningItem* item = TUNING_FindItem("Crowd");
    for (int e = 0; item && e < item->GetEntryCount(); ++e) {
        const TuningEntry& entry = item->GetEntries()[e];
        if (std::strcmp(entry.name, name) == 0)
            return entry.isFloat ? entry.floatValue : float(entry.intValue);
    }
    return fallback;
}

// A box outside the view: every corner behind the eye, or every corner to
// one side of the screen.
bool Outside(const CrowdBox& b, const CFMatrix4& toScreen, const CRenderViewPort& vp) {
    // The bits of c pick the corner: c = 5 takes max x, min y and max z. A corner at or behind the
    // eye is only counted, since dividing by its w would give a meaningless screen position.
    int behind = 0, left = 0, right = 0, above = 0, below = 0;
    for (int c = 0; c < 8; ++c) {
        const CFVector4 p(c & 1 ? b.max[0] : b.min[0], c & 2 ? b.max[1] : b.min[1],
                          c & 4 ? b.max[2] : b.min[2], 1);
        const CFVector4 s = toScreen.TransformVector4(p);
        if (s.w <= 0.001f) {
            ++behind;
            continue;
        }
        const float x = s.x / s.w, y = s.y / s.w;
        left += x < vp.GetX();
        right += x > vp.GetX() + vp.GetWidth();
        above += y < vp.GetY();
        below += y > vp.GetY() + vp.GetHeight();
    }
    // A box with 1 to 7 corners behind the eye is kept, as its projected corners alone cannot
    // prove it unseen. The test errs towards drawing.
    return behind == 8 || (behind == 0 && (left == 8 || right == 8 || above == 8 || below == 8));
}

} // namespace

// The position in this list is the state number: Read stores the clip named kNames[s] in
// clips_[s].
const char* const CrowdClipTable::kNames[kStates] = {
    "CDM04_SITIDL", "CDM04_WAVE1",  "CDM04_CLAP1",  "CDM04_STCLP2", "CDM04_STCHR1", "CDM04_CLPSIT",
    "CDM04_CLPSI2", "CDM04_SITST3", "CDM04_STSIT1", "CDM04_STCLP1", "CDM04_STCLP3"};

CrowdClipTable::~CrowdClipTable() {
    delete[] records_;
}

// The old table is dropped before the checks, so a failed read leaves an empty one. The clips_
// pointers lead into records_ and must be cleared along with it.
bool CrowdClipTable::Read(const std::uint8_t* bytes, std::uint32_t size) {
    delete[] records_;
    records_ = nullptr;
    count_ = 0;
    for (const CrowdClip*& c : clips_)
        c = nullptr;
    if (!bytes || size < 8)
        return false;
    const std::uint32_t n = Word(bytes + 4);
    // Dividing the room avoids the overflow that multiplying a huge count could cause. A 56-byte
    // image has room for (56 - 8) / 24 = 2 records.
    if (n > (size - 8) / sizeof(CrowdClip))
        return false;
    records_ = new CrowdClip[n];
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* r = bytes + 8 + i * sizeof(CrowdClip);
        std::memcpy(records_[i].name, r, 16);
        records_[i].first = std::int32_t(Word(r + 16));
        records_[i].last = std::int32_t(Word(r + 20));
    }
    count_ = int(n);
    for (int s = 0; s < kStates; ++s)
        for (int i = 0; i < count_ && !clips_[s]; ++i)
            if (strncasecmp(records_[i].name, kNames[s], 16) == 0) {
                // The first record of a matching name wins, whatever its case. The names differ,
                // so a record is shifted at most once: frames 10 to 40 become 11 to 41.
                ++records_[i].first;
                ++records_[i].last;
                clips_[s] = &records_[i];
            }
    return true;
}

// With attendance 0.8 and share 0.25, 409.6 rounds to 410 occupied seats and 102.5 to 103
// distinguished ones. The weights then deal looks 0 to 4 to 41, 36, 15, 5 and 6 of those seats.
void CrowdSeatDeck::Build(float attendance, float share) {
    const float a = std::clamp(attendance, 0.5f, 1.0f);
    const int occupied = std::min(kSeats, int(std::lround(a * kSeats)));
    const int distinguished = std::min(kSeats, int(std::lround(float(occupied) * share)));
    static const float kWeights[5] = {0.4f, 0.35f, 0.15f, 0.05f, 0.05f};
    for (int j = 0; j < kSeats; ++j) {
        if (j < distinguished) {
            const float at = distinguished <= 1 ? 0 : float(j) / float(distinguished - 1);
            float sum = 0;
            // The last distinguished seat has at = 1, which the summed weights may not exceed; it
            // then keeps look 4.
            int look = 4;
            for (int b = 0; b < 5; ++b) {
                sum += kWeights[b];
                if (sum > at) {
                    look = b;
                    break;
                }
            }
            seat[j] = look;
        } else if (j < occupied) {
            seat[j] = (j - distinguished) % 13 + 5;
        } else {
            seat[j] = -1;
        }
    }
    Shuffle();
}

// Swaps only reorder the seats, so the number of empty ones and of each look stays as Build dealt
// it, however often the deck is shuffled.
void CrowdSeatDeck::Shuffle() {
    for (int j = 0; j < kSeats; ++j)
        std::swap(seat[j], seat[RAND_NextPresentation() % kSeats]);
}

int CrowdTreeContainer::Quality(int detail) {
    return detail > 204 ? 3 : detail > 153 ? 2 : detail > 102 ? 1 : 0;
}

int CROWD_Quality() {
    const CHRInterface* hr = CHRInterface::Get();
    const ArenaViewOptions& v = ARENA_ViewOptions();
    return CrowdTreeContainer::Quality(hr && hr->livePlay ? v.detailLive : v.detailOther);
}

// The leaves are unlinked first because the level groups still point at them.
CrowdTreeContainer::~CrowdTreeContainer() {
    Unlink();
    for (int i = 0; i < leafCount_; ++i)
        delete leaves_[i];
    delete[] leaves_;
    delete[] trees_;
    delete[] members_;
}

void CrowdTreeContainer::Unlink() {
    for (CRenderObjGroup& g : groups_)
        while (g.first)
            g.Remove(g.first);
}

// Works once per container: an existing root or a pool already in use is refused. The file bytes
// are needed only during the call.
bool CrowdTreeContainer::Build(const std::uint8_t* bytes, std::uint32_t size,
                               ZQGL::Model* const models[kLevels], float attendance) {
    if (!bytes || size < 4 || root_ || ZQGL::InstancePool::users > 0)
        return false;
    // Counting pass: whatever is not a tag is stepped over a word at a time.
    int trees = 0, leaves = 0, persons = 0;
    // Sizes include the tag: 28 bytes for a tree, 32 for a leaf with its person count, 28 for a
    // person. The totals are upper limits that ReadNode and ReadPersons check against.
    for (std::uint32_t at = 0; at + 4 <= size;) {
        const std::uint32_t tag = Word(bytes + at);
        at += 4;
        if (tag == kCrowdTagTree)
            ++trees, at += 24;
        else if (tag == kCrowdTagLeaf)
            ++leaves, at += 28;
        else if (tag == kCrowdTagPerson)
            ++persons, at += 24;
    }
    if (trees + leaves == 0 || !ZQGL::InstancePool::Init(std::max(persons, 1)))
        return false;
    trees_ = new CrowdTree[std::size_t(std::max(trees, 1))];
    treeCapacity_ = trees;
    leaves_ = new CrowdLeaf*[std::size_t(std::max(leaves, 1))]();
    leafCapacity_ = leaves;
    bytes_ = bytes;
    size_ = size;
    std::uint32_t at = 0;
    root_ = ReadNode(at, 0, &rootIsLeaf_);
    bytes_ = nullptr;
    // Each level's method reads the figures' look, colour and texture
    // matrix from the pool where it names them (a method without them draws
    // every figure in the sheet's first cell).
    for (int level = 0; level < kLevels; ++level)
        if (models[level])
            if (ZQGL::InstanceGroup* group =
                    ZQGL::InstancePool::CreateGroup(level, models[level], 0)) {
                group->SetVariable("Coordinate4::UVOffset", ZQGL::InstancePool::uv, 0,
                                   sizeof(CFVector4));
                group->SetVariable("Coordinate4::ColourScale", ZQGL::InstancePool::colours, 0,
                                   sizeof(CFVector4));
                group->SetVariable("Matrix::UVMatrix", ZQGL::InstancePool::textureMatrices, 0,
                                   sizeof(CFMatrix4));
            }
    // The excitement model's view of each spectator.
    members_ = new CrowdMember[std::size_t(std::max(total_, 1))];
    // Relies on the leaves' ranges together filling pool slots 0 to total_ - 1.
    for (int i = 0; i < total_; ++i) {
        CrowdMember& m = members_[i];
        m.matrix = &ZQGL::InstancePool::matrices[i];
        m.state = &ZQGL::InstancePool::states[i];
        // Folds the full circle into half a turn, so seats opposite each other across the centre
        // share a bearing: x = -10, z = 10 and x = 10, z = -10 both give 7853.
        float angle = std::atan2(m.matrix->m[3][2], -m.matrix->m[3][0]);
        if (angle < 0)
            angle += 3.14159265f;
        // atan2 can return pi itself, and a tiny negative angle plus pi can round to it; both wrap
        // to 0.
        if (angle >= 3.14159265f)
            angle -= 3.14159265f;
        m.bearing = std::int16_t(std::min(31415, int(angle * 10000)));
    }
    AssignSeats(attendance);
    return root_ != nullptr;
}

// Reads depth first, a node's children following it in order. On null the cursor stays put, so the
// next child is tried at the same offset.
void* CrowdTreeContainer::ReadNode(std::uint32_t& at, int depth, bool* isLeaf) {
    if (depth > kMaxDepth || at + 4 > size_)
        return nullptr;
    const std::uint32_t tag = Word(bytes_ + at);
    if (tag == kCrowdTagTree && at + 28 <= size_ && treeCount_ < treeCapacity_) {
        CrowdTree* tree = &trees_[treeCount_++];
        tree->box = ReadBox(bytes_ + at + 4);
        at += 28;
        for (int c = 0; c < 4; ++c)
            tree->child[c] = ReadNode(at, depth + 1, &tree->childIsLeaf[c]);
        *isLeaf = false;
        return tree;
    }
    // Asks for 32 bytes but advances 28: the last word is the person count, which ReadPersons
    // reads without a check of its own.
    if (tag == kCrowdTagLeaf && at + 32 <= size_ && leafCount_ < leafCapacity_) {
        auto* leaf = new CrowdLeaf;
        leaf->box = ReadBox(bytes_ + at + 4);
        const float dx = leaf->box.max[0] - leaf->box.min[0],
                    dy = leaf->box.max[1] - leaf->box.min[1],
                    dz = leaf->box.max[2] - leaf->box.min[2];
        leaf->radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
        at += 28;
        // Listed before its persons are read, so the destructor frees the leaf even if reserving
        // instances fails.
        leaves_[leafCount_++] = leaf;
        ReadPersons(leaf, at);
        *isLeaf = true;
        return leaf;
    }
    return nullptr;
}

bool CrowdTreeContainer::ReadPersons(CrowdLeaf* leaf, std::uint32_t& at) {
    const std::uint32_t n = Word(bytes_ + at);
    at += 4;
    // Only whole records inside the file and inside the pool's counted room.
    std::uint32_t fit = 0;
    // If a leaf announces 10 persons but only 8 whole records remain, those 8 are placed and the
    // result is false; ReadNode keeps the leaf either way.
    while (fit < n && at + (fit + 1) * 28 <= size_ &&
           Word(bytes_ + at + fit * 28) == kCrowdTagPerson &&
           nextInstance_ + int(fit) < ZQGL::InstancePool::capacity)
        ++fit;
    if (!leaf->Reserve(std::int32_t(fit)))
        return false;
    for (std::uint32_t i = 0; i < fit; ++i, at += 28) {
        const std::uint8_t* p = bytes_ + at + 4;
        // Varies the figures' scale from 0.9 to just under 1.1.
        const float s = 0.9f + float(RAND_NextPresentation() % 1000) * 0.0002f;
        leaf->SetTransform(std::int32_t(i), Float(p), Float(p + 4), Float(p + 8), Float(p + 12), s,
                           288);
        leaf->ResetColour(std::int32_t(i));
        leaf->SetTextureOffset(std::int32_t(i), 0, 0);
    }
    nextInstance_ += int(fit);
    total_ += int(fit);
    return fit == n;
}

void CrowdTreeContainer::AssignSeats(float attendance) {
    CrowdSeatDeck deck;
    deck.Build(attendance, 0.25f);
    int next = 0;
    for (int l = 0; l < leafCount_; ++l) {
        CrowdLeaf* leaf = leaves_[l];
        for (int i = 0; i < leaf->count; ++i) {
            // A crowd of 1300 uses the deck twice in full and 276 seats of a third round;
            // shuffling between rounds keeps the pattern from repeating.
            if (next == CrowdSeatDeck::kSeats) {
                deck.Shuffle();
                next = 0;
            }
            const int look = deck.seat[next++];
            // An empty seat keeps its instance and its member and is only hidden, so the indices
            // stay aligned.
            ZQGL::InstancePool::states[leaf->first + i].visible = look >= 0;
            if (look < 0)
                continue;
            // Six looks share one u and differ in v: look 8 gives u = 2/3, v = 2/6. Looks 12 to 17
            // reach u = 1, which wraps to 0.
            float u = (float((look % 18) / 6) + 1) / 3;
            if (u >= 1)
                u -= 1;
            leaf->SetTextureOffset(i, u, float((look % 18) % 6) / 6);
        }
    }
}

void CrowdTreeContainer::Update() {
    // The culling and the levels only choose what the device draws.
    if (!CRender::ShowsOutput())
        return;
    const int quality = CROWD_Quality();
    if (rememberedQuality_ < 0)
        rememberedQuality_ = quality;
    // When quality drops to 0, one more pass runs and unlinks all leaves, as SelectLod then
    // returns -1. Later frames at 0 skip the walk.
    if (quality != 0 || rememberedQuality_ != 0) {
        rememberedQuality_ = quality;
        CollectLeaves(quality);
    }
}

// Measures how far one radius along each axis moves the projected centre, and adds the largest
// squared x and y shifts. Shifts of 60 and 40 pixels give 5200, above 50 squared but below 100
// squared: level 1 if quality is at least 2, otherwise level 0 at quality 1.
int CrowdTreeContainer::SelectLod(const CrowdLeaf& leaf, const CFMatrix4& toScreen, float threshold,
                                  float high, int quality) const {
    const CFVector4 c((leaf.box.min[0] + leaf.box.max[0]) / 2,
                      (leaf.box.min[1] + leaf.box.max[1]) / 2,
                      (leaf.box.min[2] + leaf.box.max[2]) / 2, 1);
    const float r = leaf.radius;
    const CFVector4 points[4] = {
        c, {c.x + r, c.y, c.z, 1}, {c.x, c.y + r, c.z, 1}, {c.x, c.y, c.z + r, 1}};
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) {
        const CFVector4 s = toScreen.TransformVector4(points[i]);
        // A leaf around the eye passes the view test, so w can be near zero here.
        const float w = std::fabs(s.w) > 1e-6f ? s.w : 1e-6f;
        sx[i] = s.x / w, sy[i] = s.y / w;
    }
    float dx = 0, dy = 0;
    for (int i = 1; i < 4; ++i) {
        dx = std::max(dx, (sx[i] - sx[0]) * (sx[i] - sx[0]));
        dy = std::max(dy, (sy[i] - sy[0]) * (sy[i] - sy[0]));
    }
    const float size = dx + dy;
    if (size > high && quality > 2)
        return 2;
    if (size > threshold && quality > 1)
        return 1;
    return quality >= 1 ? 0 : -1;
}

void CrowdTreeContainer::CollectLeaves(int quality) {
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    if (!vp || !root_)
        return;
    const bool everyoneHigh = Switch("Force Everyone High", 0) != 0;
    const float t0 = Switch("LOD 0 To 1(Pixels)", 50);
    const float t2 = Switch("LOD 1 To 2(Pixels)", 100);
    // Squared to match SelectLod's squared size. Zero thresholds let any leaf of nonzero size take
    // the highest level the quality allows.
    const float threshold = everyoneHigh ? 0 : t0 * t0;
    const float high = everyoneHigh ? 0 : t2 * t2;
    Unlink();
    // Reset up front because the walk never reaches leaves under a culled tree.
    for (int l = 0; l < leafCount_; ++l)
        leaves_[l]->level = -1;
    const CFMatrix4& toScreen = vp->GetVPHelper()->GetWorldToScreen();
    struct Entry {
        void* node;
        bool leaf;
    } stack[20];
    // Each tree popped adds at most three entries net, so the six levels of trees that can have
    // children need at most 4 + 5 x 3 = 19 of the 20 places.
    int depth = 0;
    stack[depth++] = {root_, rootIsLeaf_};
    while (depth > 0) {
        const Entry e = stack[--depth];
        if (e.leaf) {
            auto* leaf = static_cast<CrowdLeaf*>(e.node);
            if (Outside(leaf->box, toScreen, *vp))
                continue;
            leaf->level = SelectLod(*leaf, toScreen, threshold, high, quality);
            if (leaf->level >= 0) {
                leaf->groupIndex = leaf->level;
                groups_[leaf->level].Prepend(leaf);
            }
            continue;
        }
        auto* tree = static_cast<CrowdTree*>(e.node);
        // Drops the whole subtree untested, so a tree's box must enclose those of its children.
        if (Outside(tree->box, toScreen, *vp))
            continue;
        for (int c = 0; c < 4; ++c)
            if (tree->child[c] && depth < 20)
                stack[depth++] = {tree->child[c], tree->childIsLeaf[c]};
    }
}
