/*
 * Culls, measures, classifies and orders the character records that the managers point to. A
 * player manager's Classify first projects each record to fill its state, metric and depth key,
 * then lets a rule turn state 0 into a drawing state, and sorts last because the rule may still
 * change a key. The switch thresholds and the actor query are shared by the whole program, while
 * the detail factor is read afresh on each player pass. Sorting moves only the manager's pointers,
 * so the records stay where their owner keeps them.
 */
#include "cmn/render_zqgl/charlod.h"

#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/hooks.h"

#include <algorithm>
#include <cmath>

namespace {

// Stands in while no query is set. Installed() answers false, and the callers here test that
// before they trust Query.
class NoActorQuery final : public ILODActorQuery {
public:
    bool Installed() const override { return false; }
    int Query(int, int) override { return 0; }
};
NoActorQuery sNoQuery;
ILODActorQuery* sQuery = &sNoQuery;
LODThresholds sThresholds;

struct Projected {
    float x, y, z;
    bool inside;
};

// The centre in clip space by the view and projection, tested as a sphere
// against the six planes; screen pixels and depth after the divide.
Projected project(const CRenderViewPort* view, const CFVector4& p, float radius) {
    const CFVector4 eye = p.Transform(view->GetViewMatrix());
    const CFMatrix4& proj = view->GetProjectionMatrix();
    const CFVector4 clip = eye.Transform(proj);
    // The radius in clip units, by the larger of the two axis scales so that neither side is cut
    // short. A radius of 288 with scales 1.0 and 1.5 reaches 432 on both axes, and the depth test
    // uses the same reach.
    const float reach = radius * std::max(std::fabs(proj.m[0][0]), std::fabs(proj.m[1][1]));
    Projected out{0, 0, 0, false};
    out.inside = clip.w > 0 && clip.x >= -clip.w - reach && clip.x <= clip.w + reach &&
                 clip.y >= -clip.w - reach && clip.y <= clip.w + reach && clip.z >= -reach &&
                 clip.z <= clip.w + reach;
    // A centre with w at or below zero is not inside whatever its radius, and the divide is
    // skipped, so x, y and z stay 0.
    if (clip.w > 0) {
        out.x = (clip.x / clip.w * 0.5f + 0.5f) * view->GetWidth();
        // Rows count downward, so clip y is flipped: +w lands on row 0 and -w on the full height.
        out.y = (0.5f - clip.y / clip.w * 0.5f) * view->GetHeight();
        out.z = clip.z / clip.w;
    }
    return out;
}

// The key is above the outside key, so an ascending depth sort puts hidden records behind the
// outside ones.
void markNotVisible(LODRecord* r) {
    r->state = kLODNotVisible;
    r->metric = -1.0f;
    r->key = kLODKeyNotVisible;
}

void markOutside(LODRecord* r) {
    r->state = kLODOutside;
    r->metric = 0;
    r->key = kLODKeyOutside;
}

} // namespace

int LOD_PlayerDetail() {
    const CTuningRegistry* r = TUNING_Get();
    if (r == nullptr)
        return 255;
    const bool live = !CHRInterface::IsOutsidePlay();
    const std::uint32_t d =
        r->detail[live ? RENDER_DETAIL_ONPLAYPLAYER : RENDER_DETAIL_OFFPLAYPLAYER];
    // The cap is applied while the value is still unsigned, so a huge setting becomes 255 and not
    // a negative int.
    return int(std::min<std::uint32_t>(d, 255));
}

namespace {

// The near test of the keys: the "upback" bone while figures exist and
// play is not live; -1 when the test does not apply this frame.
int nearTestBone(const CRenderViewPort* view) {
    const CHRInterface* ui = CHRInterface::Get();
    // A bone index is returned only when the view and its camera exist; tooNear relies on this and
    // uses both without a test of its own.
    if ((ui != nullptr && ui->livePlay == 1) || PLAYERANIM_GetParts() == nullptr ||
        view == nullptr || view->GetCamera() == nullptr)
        return -1;
    const CSkeleton* skeleton = SKELETON_Get();
    const int bone = skeleton != nullptr ? skeleton->FindBone("upback") : -1;
    return bone >= 0 ? bone : -1;
}

bool tooNear(const LODRecord* r, const CRenderViewPort* view, int bone) {
    CFVector4 at;
    if (bone < 0 || r->Handle() < 0 || r->actor == nullptr || !r->actor->GetBonePosition(&at, bone))
        return false;
    const CFVector4 eye = view->GetCamera()->GetPosition();
    const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    // Both sides stay squared, which saves the root. With radius 288 and a near plane of 4 the
    // limit is 96 + 4 = 100, so a bone 99 units from the eye is too near: 10000 > 9801.
    const float c = r->Radius() / 3.0f + view->GetNear();
    return c * c > dx * dx + dy * dy + dz * dz;
}

} // namespace

// sQuery is never null, so LOD_GetActorQuery can dereference it freely. Only the pointer is kept:
// the caller owns the query and must reset it here before destroying it.
void LOD_SetActorQuery(ILODActorQuery* query) {
    sQuery = query != nullptr ? query : &sNoQuery;
}

ILODActorQuery& LOD_GetActorQuery() {
    return *sQuery;
}

bool LODRecord::IsVisible() const {
    return true;
}

// A record without a handle counts as forced, and the query is not asked. For the others the
// answer to code 4 must be exactly 1.
bool LODRecord::IsForced() const {
    const std::int32_t h = Handle();
    if (h < 0)
        return true;
    ILODActorQuery& q = LOD_GetActorQuery();
    return q.Installed() && q.Query(h, 4) == 1;
}

// A record is special only when all four conditions hold; failing one makes it plain, and
// OnPlayRule then gives it state 1 at any size. A missing actor is neither forced to state 1 nor
// plain.
bool LODRecord::IsPlain() const {
    if (actor == nullptr)
        return false;
    const bool special = (actor->drawFlags & 0xF) == 0 && actor->attachMode != 0 &&
                         (actor->flags & 2) != 0 && actor->effectSlotRequest != 0;
    return !special;
}

bool ActorLODRecord::IsVisible() const {
    // The visibility index starts at handle 40, so handle 42 asks for entry 2.
    return CHRInterface::GetActorVisibility(slotHandle - 40) > 0;
}

bool PlayerLODRecord::IsVisible() const {
    const std::int32_t h = Handle();
    ILODActorQuery& q = LOD_GetActorQuery();
    // The answer to code 4 has three meanings across the class: 0 hides the player, 1 also forces
    // him in IsForced, and other values just leave him visible.
    return h < 0 || !q.Installed() || q.Query(h, 4) != 0;
}

LODThresholds& LOD_Thresholds() {
    return sThresholds;
}

void RenderPlayer_ApplySwitches() {
    auto square = [](const char* name, float fallback) {
        const TuningEntry* e = TUNING_FindEntry(TUNING_PLAYER, name);
        const float v = e != nullptr ? e->floatValue : fallback;
        // Squared because the metric is a sum of squared pixel distances: 158 becomes 24964 and
        // 317 becomes 100489. The entries are read only here, so a changed setting takes effect at
        // the next call.
        return v * v;
    };
    sThresholds.on = square("OnPlay_0to1", 158);
    sThresholds.off1 = square("OffPlay_0to1", 158);
    sThresholds.off2 = square("OffPlay_1to2", 317);
}

// Runs from 1 at detail 255 to 2 at detail 0, so lower detail raises the thresholds. Detail 102
// gives 153 / 255 + 1 = 1.6, which moves 24964 to about 39942.
float LOD_DetailFactor(int detail) {
    return float(255 - std::clamp(detail, 0, 255)) / 255.0f + 1.0f;
}

// The record is not owned and must outlive the manager's use of it. The index returned holds only
// until Sort or FrustumPartition reorders the array.
int LODManager::Add(LODRecord* record) {
    if (record == nullptr)
        return -1;
    if (count_ >= capacity_) {
        ZQGL::Printf(0, "LODManager::Add - %s holds %d records; one more is refused\n", GetName(),
                     capacity_);
        return -1;
    }
    records_[count_] = record;
    return count_++;
}

void LODManager::ComputeKeys(const CRenderViewPort* view) {
    const int upback = nearTestBone(view);
    for (int i = 0; i < count_; ++i) {
        LODRecord* r = records_[i];
        if (!r->IsVisible()) {
            markNotVisible(r);
            continue;
        }
        const float radius = r->Radius();
        // Without a view the empty result is not inside, so the record is marked outside and the
        // measuring below never meets a null view.
        const Projected c = view != nullptr ? project(view, r->centre, radius) : Projected{};
        if (!c.inside || tooNear(r, view, upback)) {
            markOutside(r);
            continue;
        }
        float dx = 0, dy = 0;
        // The centre is moved by the radius along each world axis, and the largest squared shift
        // across and the largest down are added. Shifts of 120 and 100 pixels give 14400 + 10000 =
        // 24400, just under the default 24964.
        for (int axis = 0; axis < 3; ++axis) {
            CFVector4 p = r->centre;
            (axis == 0 ? p.x : axis == 1 ? p.y : p.z) += radius;
            const Projected q = project(view, p, 0);
            dx = std::max(dx, (q.x - c.x) * (q.x - c.x));
            dy = std::max(dy, (q.y - c.y) * (q.y - c.y));
        }
        r->metric = dx + dy;
        r->key = c.z;
        r->state = 0;
    }
}

// Brings the records in view to the front in their old order, without measuring them. If B and D
// of A, B, C, D are culled, the array becomes A, C, D, B.
void LODManager::FrustumPartition(const CRenderViewPort* view) {
    LODRecord* front[64];
    LODRecord* back[64];
    int nf = 0, nb = 0;
    for (int i = 0; i < count_ && i < 64; ++i) {
        LODRecord* r = records_[i];
        if (!r->IsVisible()) {
            markNotVisible(r);
            back[nb++] = r;
        } else if (view == nullptr || !project(view, r->centre, r->Radius()).inside) {
            markOutside(r);
            back[nb++] = r;
        } else {
            r->metric = 1.0f;
            r->key = 1.0f;
            r->state = 0;
            front[nf++] = r;
        }
    }
    // Culled records fill the array from its end: the first met ends last.
    for (int i = 0; i < nf; ++i)
        records_[i] = front[i];
    for (int k = 0; k < nb; ++k)
        records_[count_ - 1 - k] = back[k];
}

void LODManager::Sort(int kind) {
    auto before = [kind](const LODRecord* a, const LODRecord* b) {
        switch (kind) {
        case 0:
            // Depths within 0.001 count as equal and the higher handle goes first, so figures at
            // nearly the same depth do not swap places over tiny changes.
            if (std::fabs(a->key - b->key) <= 0.001f)
                return a->Handle() > b->Handle();
            return a->key < b->key;
        case 1:
            return a->key > b->key;
        case 2:
            return a->metric < b->metric;
        default:
            return a->metric > b->metric;
        }
    };
    // An insertion sort: the tolerance is no strict order, which a library
    // sort may not be handed; at most 45 records.
    for (int i = 1; i < count_; ++i) {
        LODRecord* r = records_[i];
        int j = i;
        // Moves a record forward only while it belongs before its neighbour. j falls at each step,
        // so the loop ends even where the tolerance makes the comparison inconsistent.
        for (; j > 0 && before(r, records_[j - 1]); --j)
            records_[j] = records_[j - 1];
        records_[j] = r;
    }
}

namespace {

// Step 1 of both rules: records out of the view show a helmet or nothing.
bool culledStep(LODRecord* r) {
    CRenderActor* a = r->actor;
    if (r->state == 0)
        return false;
    if (a != nullptr && a->effectSlotRequest == 0) {
        r->state = 7;
        r->key = kLODKeyHelmet;
        a->flag0 = 1;
    } else if (a != nullptr) {
        a->flag0 = 0;
    }
    return true;
}

} // namespace

void LODManager::OnPlayRule() {
    const float f = LOD_DetailFactor(detail);
    for (int i = 0; i < count_; ++i) {
        LODRecord* r = records_[i];
        CRenderActor* a = r->actor;
        if (a == nullptr || culledStep(r))
            continue;
        // Forcing is tested before size, so a forced record never gets state 1. A record that
        // meets neither test keeps state 0 from ComputeKeys.
        if (r->IsForced())
            r->state = a->effectSlotRequest == 0 ? 8 : 6;
        else if (r->metric > f * sThresholds.on || r->IsPlain())
            r->state = 1;
        a->flag0 = 1;
    }
}

void LODManager::OffPlayRule() {
    const float f = LOD_DetailFactor(detail);
    for (int i = 0; i < count_; ++i) {
        LODRecord* r = records_[i];
        CRenderActor* a = r->actor;
        if (a == nullptr || culledStep(r))
            continue;
        if ((a->drawFlags & 0xF) != 0 || (a->flags & 2) == 0)
            r->state = 2;
        else if (r->metric > f * sThresholds.off2)
            r->state = 2;
        else if (a->attachMode == 0 || a->effectSlotRequest == 0 ||
                 r->metric > f * sThresholds.off1)
            r->state = 1;
        a->flag0 = 1;
    }
}

void OnPlayPlayerLODManager::Classify(const CRenderViewPort* view) {
    detail = LOD_PlayerDetail();
    ComputeKeys(view);
    OnPlayRule();
    Sort(0);
}

void OffPlayerPlayerLODManager::Classify(const CRenderViewPort* view) {
    detail = LOD_PlayerDetail();
    ComputeKeys(view);
    OffPlayRule();
    Sort(0);
}

namespace {

// Visibility only: not visible -2; else 0 inside the frustum, -1 outside.
void visibilityRule(LODRecord* const* records, int count, const CRenderViewPort* view) {
    for (int i = 0; i < count; ++i) {
        LODRecord* r = records[i];
        if (!r->IsVisible())
            markNotVisible(r);
        else if (view != nullptr && project(view, r->centre, r->Radius()).inside)
            r->state = 0;
        else
            r->state = kLODOutside;
    }
}

} // namespace

void VisibilityManager::Classify(const CRenderViewPort* view) {
    visibilityRule(records_, count_, view);
}

void ActorOnPlayLODManager::Classify(const CRenderViewPort* view) {
    visibilityRule(records_, count_, view);
    // This manager's Classify does not sort, so the first two records are the first two added. The
    // order of the Add calls therefore decides who can get state 6.
    for (int i = 0; i < 2 && i < count_; ++i)
        if (records_[i]->state == 0)
            records_[i]->state = 6;
}

void ActorOffPlayLODManager::Classify(const CRenderViewPort* view) {
    ComputeKeys(view);
    // This limit is fixed and does not scale with the detail as the player rules do.
    for (int i = 0; i < count_; ++i)
        if (records_[i]->state == 0 && records_[i]->metric > 25000.0f)
            records_[i]->state = 1;
}
