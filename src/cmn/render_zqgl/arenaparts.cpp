/*
 * Describes the arena's components as tables and finishes each one once its objects exist. The
 * tables name the models, textures, data and render objects, and the rows carry the render
 * callbacks; the loader reads them through ArenaTableComponent and then calls the hooks defined
 * here. Hooks and tables are tied by position, since hooks fetch instances, textures and data by
 * row number, so a moved row breaks them. Callbacks read the shared view options and ice surface
 * each time they run. Components that add their own objects to the scene unlink them before
 * deleting them.
 */
#include "cmn/render_zqgl/arenaparts.h"

#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "cmn/render_zqgl/crowdtree.h"
#include "cmn/render_zqgl/glass.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/jumbo.h"
#include "cmn/render_zqgl/matchobjects.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/spray.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

// Render-state numbers of the push/pop stacks.
constexpr int kZWrite = 0, kDepth = 1, kBlend = 2, kAlphaTest = 6, kAlphaRef = 7;

// Shared by the callbacks below and changed from outside through ARENA_ViewOptions, so a new value
// takes effect at the next callback.
ArenaViewOptions s_view;
// The ice callbacks take layer alphas and the roof light's grey from here, through
// ARENA_IceSurface for writers.
ArenaIceSurface s_ice;

// --- transforms: translation in the fourth row ---------------------------
constexpr CFMatrix4 kR(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
// Negates x alone, a mirror image, while kR negates x and z, a half turn about y. Rows that use
// one model with both matrices get two halves mirrored in z.
constexpr CFMatrix4 kM(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
// A half turn and then a shift along z: the model point (5, 0, 10) lands at (-5, 0, 4254).
constexpr CFMatrix4 kNF(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 4264, 1);
// No turn, just the shift to the other end: the same point (5, 0, 10) lands at (5, 0, -4254).
constexpr CFMatrix4 kNN(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4264, 1);

// --- render-state set-ups --------------------------------------------------
class StateSetup final : public ArenaRenderSetup {
public:
    // A negative argument means that state is left as the reset leaves it.
    constexpr StateSetup(int depth, int blend, int alphaRef)
        : depth_(depth), blend_(blend), alphaRef_(alphaRef) {}
    void Apply(CRenderObjFastModel* o) const override {
        // Starts from a clean slate, so the object ends up with just the states this set-up names,
        // whatever it had before.
        o->ResetRenderStates();
        if (depth_ >= 0)
            o->SetRenderState(kDepth, depth_);
        if (blend_ >= 0)
            o->SetRenderState(kBlend, blend_);
        // The reference and the test go together: a reference without the test switched on would
        // have no effect.
        if (alphaRef_ >= 0) {
            o->SetRenderState(kAlphaRef, alphaRef_);
            o->SetRenderState(kAlphaTest, 1);
        }
    }

private:
    int depth_, blend_, alphaRef_;
};
const StateSetup kSetupA(0, 1, 1);
const StateSetup kSetupB(0, -1, -1);
const StateSetup kSetupC(-1, 1, 1);
// Differs from kSetupC only in its alpha reference, 64 instead of 1. Neither touches the depth
// state.
const StateSetup kSetupD(-1, 1, 64);

// --- callbacks ---------------------------------------------------------------
std::uint32_t Colour(int r, int g, int b, int a) {
    // Packs ARGB with alpha in the top byte: 238, 238, 238 with alpha 0 gives 0x00EEEEEE. Nothing
    // is masked, so each value must be within 0..255 or it spills into its neighbour.
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 |
           std::uint32_t(b);
}
// Without an interface object this counts as not live, so detail and visibility fall back to the
// values used outside play.
bool LivePlay() {
    const CHRInterface* hr = CHRInterface::Get();
    return hr && hr->livePlay;
}
// The detail level has one setting for live play and another for the rest, so objects that depend
// on it can appear or vanish when play starts or stops.
int Detail() {
    return LivePlay() ? s_view.detailLive : s_view.detailOther;
}

// Each Pre callback that pushes has a Post that pops the same stack. A table row must name both,
// or the state leaks into whatever is drawn next.
void NoZPre(CRenderObj*) {
    RENDERSTATE_Push(kZWrite, 0);
}
void NoZPost(CRenderObj*) {
    RENDERSTATE_Pop(kZWrite);
}
void NetGreyPre(CRenderObj*) {
    CRender::PushColour(1, Colour(63, 63, 63, 63));
}
void NetGreyPost(CRenderObj*) {
    CRender::PopColour(1);
}
// The tint is read at each draw, so the value last left by the light manager is the one used.
void GlassPre(CRenderObj*) {
    CRender::PushColour(1, RenderLight::Get().glassTint);
    RENDERSTATE_Push(kZWrite, 0);
}
void GlassPost(CRenderObj*) {
    RENDERSTATE_Pop(kZWrite);
    CRender::PopColour(1);
}
// The ice layers take their colour from "Render/Light" (the sheet the low
// colour, the scratch layer the high one), their alpha from the surface.
void IceTint(const std::uint8_t rgb[4], int alpha) {
    // The fourth byte of the array is ignored. The ice colours have alpha 0 by default, which
    // would otherwise make the layers transparent.
    CRender::PushColour(3, Colour(rgb[0], rgb[1], rgb[2], alpha));
    RENDERSTATE_Push(kZWrite, 0);
}
// Closes all three ice tints, since each of them goes through IceTint and pushes the same two
// stacks.
void IcePost(CRenderObj*) {
    RENDERSTATE_Pop(kZWrite);
    CRender::PopColour(3);
}
void IceTint2(CRenderObj*) {
    IceTint(RenderLight::Get().lowIce, s_ice.bytes[2]);
}
void IceTint4(CRenderObj*) {
    IceTint(RenderLight::Get().highIce, s_ice.bytes[4]);
}
// Snow has no colour of its own in the light values: it is plain white, and the surface's snow
// value sets how strongly it shows.
void SnowTint(CRenderObj*) {
    static const std::uint8_t kWhite[4] = {255, 255, 255, 255};
    IceTint(kWhite, s_ice.snow);
}
// The cast is guarded because callbacks receive the base type. The grey level comes from the ice
// surface and the alpha stays at 255, so brightness alone controls the reflection.
void RoofLightPre(CRenderObj* o) {
    if (o->IsModel())
        static_cast<CRenderObjFastModel*>(o)->SetRenderState(kBlend, 2);
    const int b = s_ice.bytes[3];
    CRender::PushColour(3, Colour(b, b, b, 255));
}
void RoofLightPost(CRenderObj*) {
    CRender::PopColour(3);
}
// Pushes nothing, so it needs no Post. It rewrites light set 6, the one named in the back boards'
// model row, just before they are drawn: full white if either camera word is 1, a quarter
// otherwise. The value stays until the next write.
void BackLightPre(CRenderObj*) {
    const bool bright = s_view.cameraWord[10] == 1 || s_view.cameraWord[8] == 1;
    const float v = bright ? 1.0f : 0.25f;
    const float white[4] = {v, v, v, v};
    ArenaLightSets::Set(6, white, true);
}
// Strictly above 61: a detail level of exactly 61 hides the object.
void Detail61(CRenderObj* o) {
    o->visible = Detail() > 61;
}
// Works as a pair with TunnelHigh: word 12 at 0 shows the low tunnel, at 1 the high one, and any
// other value hides both.
void TunnelLow(CRenderObj* o) {
    o->visible = s_view.cameraWord[12] == 0;
}
void TunnelHigh(CRenderObj* o) {
    o->visible = s_view.cameraWord[12] == 1;
}
void Roof(CRenderObj* o) {
    o->visible = s_view.cameraWord[5] == 1;
}
// Leaves the high ground pieces out during live play.
void NotLive(CRenderObj* o) {
    o->visible = !LivePlay();
}
// Looks the entry up by name on each call, so a change in the tuning values takes effect at once.
// The first entry with that name decides; a missing item or entry means off.
bool ScratchSwitch() {
    const CTuningItem* item = TUNING_FindItem("Render/Ice");
    for (int e = 0; item && e < item->GetEntryCount(); ++e)
        if (std::strcmp(item->GetEntries()[e].name, "Draw_Scratch_Layer") == 0)
            return item->GetEntries()[e].intValue == 1;
    return false;
}
void ScratchLayer(CRenderObj* o) {
    // Needs both the switch and a detail level above 153. The result is stored on the object
    // first, because the update below depends on it.
    o->visible = ScratchSwitch() && Detail() > 153;
    // The marks are kept only while they are seen.
    if (o->visible && CRender::ShowsOutput())
        SCRATCH_Update();
}
void BackBoards(CRenderObj* o) {
    ArenaComponents* set = ArenaComponents::Get();
    // The slot is cast with a check, so a different component there, or none, makes this callback
    // do nothing.
    auto* boards = set ? dynamic_cast<BoardComponent*>(set->component[1]) : nullptr;
    if (!boards || boards->GetInstance(1) != o)
        return;
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    if (!vp || !vp->GetCamera())
        return;
    const CFVector4 eye = vp->GetCamera()->GetPosition();
    // The eye's height plays no part: which back boards show depends on where the camera stands in
    // plan.
    boards->UpdateBackBoards(eye.x, eye.z, RENDER_RinkGeometry().boardHalfWidth);
}

// Searches the parts of each model instance behind the object by exact name. A null object, one
// without arrays, or one without such a part gives false, and unnamed parts are skipped.
bool HasPart(CRenderObjFastModel* o, const char* wanted) {
    for (int p = 0; o && o->arrays && p < o->partCount; ++p) {
        ZQGL::Model* part = o->arrays->instances[p];
        for (int i = 0; part && i < part->GetPartCount(); ++i) {
            const char* name = nullptr;
            std::uint8_t* record = nullptr;
            if (part->GetPart(i, &name, &record) && name && std::strcmp(name, wanted) == 0)
                return true;
        }
    }
    return false;
}

// A component's own render objects out of the scene and gone.
template <class T, std::size_t N> void DropObjects(T* (&objects)[N], CHRScene* scene) {
    // Loops by reference so the component's own pointers are cleared. Unlinking comes before the
    // delete, or the scene would keep a pointer to freed memory.
    for (T*& o : objects) {
        if (o && scene)
            scene->Unlink(o);
        delete o;
        o = nullptr;
    }
}

// Keeps the rotation of the base matrix and replaces its translation row; the w of the position is
// not used. With kR and a door at (2070.5, 0, 120.376) the model is turned half round and moved
// there.
CFMatrix4 Placed(const CFMatrix4& base, const CFVector4& at) {
    CFMatrix4 m = base;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return m;
}

// --- ice ---------------------------------------------------------------------
const ArenaModelEntry kIceModels[] = {
    {"snow", -1, 0, -1}, {"icex", -1, 0, -1}, {"ices", -1, 0, -1}, {"rooflight_ref", -1, 0, -1}};
// The three AD rows must stay at positions 1 to 3, because both ice hooks reach them by those
// numbers.
const ArenaTextureEntry kIceTextures[] = {{"icecomn", -1, 0, 0},   {"AD%02d", 8, 0, 0},
                                          {"AD%02d", 9, 0, 0},     {"AD%02d", 10, 0, 0},
                                          {"ilogo_%03d", 6, 0, 0}, {"crease_%02d", 11, 0, 0},
                                          {"REDL_%02d", 5, 0, 0},  {"spot_%03d", 6, 0, 0}};
// Instance numbers are not model numbers here: instance 0 is "icex", 1 the roof light, 2 "ices"
// and 3 "snow". All four are appended to the same group in this order, and the hooks use the
// instance numbers.
const ArenaInstanceEntry kIceInstances[] = {
    {1, nullptr, 2, kArenaAppendToGroup, &kSetupA, IceTint2, IcePost, nullptr},
    {3, nullptr, 2, kArenaAppendToGroup, nullptr, RoofLightPre, RoofLightPost, Detail61},
    {2, nullptr, 2, kArenaAppendToGroup, &kSetupA, IceTint4, IcePost, ScratchLayer},
    {0, nullptr, 2, kArenaAppendToGroup, &kSetupA, SnowTint, IcePost, nullptr}};
// The ice model finds its three advertising panels under fixed names.
constexpr const char* kAdNames[3] = {"AD01", "AD00", "AD02"};

// --- boards --------------------------------------------------------------------
const ArenaModelEntry kBoardModels[] = {
    {"mbrds_boards_front", -1, 0, 3}, {"mbrds_boards_back", -1, 0, 6}, {"mbrds_door2h", -1, 0, 3},
    {"mbrds_door3h", -1, 0, 3},       {"mbrds_door4h", -1, 0, 3},      {"mbrds_door5h", -1, 0, 3},
    {"mbrds_door6h", -1, 0, 3},       {"mbrds_door7h", -1, 0, 3},      {"mbrds_ref", -1, 0, 3},
    {"mbrds_shadow", -1, 0, -1}};
const ArenaTextureEntry kBoardTextures[] = {
    {"TRIM_%1d", 3, 0, 0}, {"brdsbase", -1, 0, 0}, {"boardcmn", -1, 0, 0}, {"ads_%02d", 4, 0, 0}};
// Rows 2 to 7 are the doors. They are not placed by the loader because the boards hook passes each
// one to a door object, which goes into the scene instead.
const ArenaInstanceEntry kBoardInstances[] = {
    {0, &kR, 3, kArenaAfterGroup, nullptr, nullptr, nullptr, nullptr},
    {1, &kR, 3, kArenaAfterGroup, &kSetupC, BackLightPre, nullptr, BackBoards},
    {2, nullptr, 0, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {3, nullptr, 0, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {4, nullptr, 0, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {5, nullptr, 0, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {6, nullptr, 0, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {7, nullptr, 0, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {8, &kR, 1, kArenaAppendToGroup, &kSetupC, nullptr, nullptr, Detail61},
    {9, &kR, 3, kArenaBeforeGroup, &kSetupA, NoZPre, NoZPost, nullptr}};
// Listed in door order, which must match the part names in the boards hook. Two doors are on the
// negative x side and four on the positive side.
const CFVector4 kDoorsStandard[BoardComponent::kDoors] = {
    {-2070.5f, 0, 577.808f, 1}, {-2070.5f, 0, -553.808f, 1}, {2070.5f, 0, -1276.0f, 1},
    {2070.5f, 0, -120.376f, 1}, {2070.5f, 0, 120.376f, 1},   {2070.5f, 0, 1276.008f, 1}};
// The same z positions as the standard set, with x moved out by 360 on both sides (2430.5 -
// 2070.5).
const CFVector4 kDoorsWide[BoardComponent::kDoors] = {
    {-2430.5f, 0, 577.808f, 1}, {-2430.5f, 0, -553.808f, 1}, {2430.5f, 0, -1276.0f, 1},
    {2430.5f, 0, -120.376f, 1}, {2430.5f, 0, 120.376f, 1},   {2430.5f, 0, 1276.008f, 1}};
// The order must match the four conditions in UpdateBackBoards, which pairs them by index.
constexpr const char* kBackParts[4] = {"backPenLeftShape", "backPenRightShape",
                                       "backBenchLeftShape", "backBenchRightShape"};

// --- nets --------------------------------------------------------------------
const ArenaModelEntry kNetModels[] = {
    {"hinet_post", -1, 0, 0}, {"hinet_mesh", -1, 0, 0}, {"netrefl", -1, 0, 0}};
const ArenaTextureEntry kNetTextures[] = {{"nets", -1, 0, 0}};
const ArenaDataEntry kNetData[] = {{"hinet_mesh.do", -1, 0}};
// Rows come in pairs per model: posts at 0 and 1, meshes at 2 and 3, reflections at 4 and 5. The
// even row is the kNF end and the odd row the kNN end, so net i uses instances i, 2 + i and 4 + i.
const ArenaInstanceEntry kNetInstances[] = {
    {0, &kNF, 3, kArenaAppendToGroup, nullptr, NetGreyPre, NetGreyPost, nullptr},
    {0, &kNN, 3, kArenaAppendToGroup, nullptr, NetGreyPre, NetGreyPost, nullptr},
    {1, &kNF, 6, kArenaBeforeGroup, &kSetupD, nullptr, nullptr, nullptr},
    {1, &kNN, 6, kArenaBeforeGroup, &kSetupD, nullptr, nullptr, nullptr},
    {2, &kNF, 1, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr},
    {2, &kNN, 1, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr}};

// --- glass -------------------------------------------------------------------
const ArenaModelEntry kGlassModels[] = {{"mbrds_anim_glass", -1, 0, -1},
                                        {"mbrds_glass_door2h", -1, 0, -1},
                                        {"mbrds_glass_door3h", -1, 0, -1},
                                        {"glass_bench_L", -1, 0, -1},
                                        {"glass_bench_R", -1, 0, -1},
                                        {"glass_penalty_L", -1, 0, -1},
                                        {"glass_penalty_R", -1, 0, -1},
                                        {"pane_upperleft", -1, 0, -1},
                                        {"pane_upperright", -1, 0, -1},
                                        {"pane_lowerleft", -1, 0, -1},
                                        {"pane_lowerright", -1, 0, -1},
                                        {"glass_stencil_north", -1, 0, -1},
                                        {"glass_stencil_northwest", -1, 0, -1},
                                        {"glass_stencil_west", -1, 0, -1},
                                        {"glass_stencil_southwest", -1, 0, -1},
                                        {"glass_stencil_south", -1, 0, -1},
                                        {"glass_stencil_southeast", -1, 0, -1},
                                        {"glass_stencil_east", -1, 0, -1},
                                        {"glass_stencil_northeast", -1, 0, -1},
                                        {"glass_stencil_bench", -1, 0, -1},
                                        {"pcglass", -1, 0, -1}};
const ArenaTextureEntry kGlassTextures[] = {{"glass", -1, 0, 0}};
// Hooks read these by number: 0 to 3 are the pane skeletons, 4 to 7 the breakable sections, 8 to
// 16 the stencil outlines and 18 the break data. Inserting a row shifts everything after it.
const ArenaDataEntry kGlassData[] = {{"pane_upperleft_sk.o", -1, 0},
                                     {"pane_upperright_sk.o", -1, 0},
                                     {"pane_lowerleft_sk.o", -1, 0},
                                     {"pane_lowerright_sk.o", -1, 0},
                                     {"glass_bench_L.pbb", -1, 1},
                                     {"glass_bench_R.pbb", -1, 1},
                                     {"glass_penalty_L.pbb", -1, 1},
                                     {"glass_penalty_R.pbb", -1, 1},
                                     {"glass_stencil_north.pbb", -1, 1},
                                     {"glass_stencil_northwest.pbb", -1, 1},
                                     {"glass_stencil_west.pbb", -1, 1},
                                     {"glass_stencil_southwest.pbb", -1, 1},
                                     {"glass_stencil_south.pbb", -1, 1},
                                     {"glass_stencil_southeast.pbb", -1, 1},
                                     {"glass_stencil_east.pbb", -1, 1},
                                     {"glass_stencil_northeast.pbb", -1, 1},
                                     {"glass_stencil_bench.pbb", -1, 1},
                                     {"glaskel.o", -1, 0},
                                     {"zrv.gls", -1, 1}};
// A row whose model and instance numbers are the same and which stays out of the scene, because
// the glass component hands these objects to the glass itself.
#define HOCKEY_PANE(i)                                                                             \
    { i, nullptr, 6, kArenaNotPlaced, &kSetupC, nullptr, nullptr, nullptr }
// Instance i uses model i throughout. Rows 3 to 6 are the breakable sections, 7 to 10 the shatter
// quarters, 11 to 19 the stencil panes and 20 the one-piece glass.
const ArenaInstanceEntry kGlassInstances[] = {
    HOCKEY_PANE(0),
    {1, nullptr, 6, kArenaAppendToGroup, &kSetupC, GlassPre, GlassPost, nullptr},
    {2, nullptr, 6, kArenaAppendToGroup, &kSetupC, GlassPre, GlassPost, nullptr},
    HOCKEY_PANE(3),
    HOCKEY_PANE(4),
    HOCKEY_PANE(5),
    HOCKEY_PANE(6),
    HOCKEY_PANE(7),
    HOCKEY_PANE(8),
    HOCKEY_PANE(9),
    HOCKEY_PANE(10),
    HOCKEY_PANE(11),
    HOCKEY_PANE(12),
    HOCKEY_PANE(13),
    HOCKEY_PANE(14),
    HOCKEY_PANE(15),
    HOCKEY_PANE(16),
    HOCKEY_PANE(17),
    HOCKEY_PANE(18),
    HOCKEY_PANE(19),
    {20, &kR, 6, kArenaNotPlaced, &kSetupC, GlassPre, GlassPost, nullptr}};
#undef HOCKEY_PANE

// --- stadium -------------------------------------------------------------------
const ArenaModelEntry kStadiumModels[] = {{"tunnel", -1, 0, 0},
                                          {"high_tunnel", -1, 0, 0},
                                          {"low_ground_low", -1, 0, 0},
                                          {"low_ground_high", -1, 0, 0},
                                          {"luxury_boxes", -1, 0, 0},
                                          {"up_seats", -1, 0, 4},
                                          {"low_seats_endtop", -1, 0, 4},
                                          {"low_seats_end1", -1, 0, 4},
                                          {"low_seats_end2", -1, 0, 4},
                                          {"low_seats_pblhigh", -1, 0, 4},
                                          {"low_seats_pblow", -1, 0, 4},
                                          {"low_seats_benhigh", -1, 0, 4},
                                          {"low_seats_benlow", -1, 0, 4},
                                          {"up_exits_centre", -1, 0, 0},
                                          {"up_exits", -1, 0, 0},
                                          {"low_stairs", -1, 0, 0},
                                          {"low_stairs_center", -1, 0, 0},
                                          {"railing", -1, 0, 0},
                                          {"ads", -1, 0, 1},
                                          {"roof_%02d", 16, 0, 0},
                                          {"mbrds_goallight", -1, 0, 0}};
// Positions 5, 6 and 7 are the seat files, numbered by shorts 12, 13 and 14; the stadium hook
// binds them by position.
const ArenaTextureEntry kStadiumTextures[] = {
    {"arena_cmn", -1, 0, 0}, {"ads", -1, 0, 0},       {"tunnel", -1, 0, 0},
    {"logo_%03d", 7, 0, 0},  {"plaq_%03d", 7, 0, 0},  {"SEAT_%02d", 12, 0, 0},
    {"SEAT_%02d", 13, 0, 0}, {"SEAT_%02d", 14, 0, 0}, {"STEP_%02d", 15, 0, 0},
    {"roof_%03d", 16, 0, 0}, {"BARS_%02d", 17, 0, 0}, {"WAL1_%02d", 18, 0, 0},
    {"FANS", -1, 0, 0}};
#define HOCKEY_ST(model, t, group, place, setup, pre, post, update)                                \
    { model, t, group, place, setup, pre, post, update }
// Most models appear once or as a kR and kM pair, so instance numbers run ahead of model numbers.
// The high tunnel is instances 2 and 3, the luxury boxes 7, and the seats 8 to 21, all of which
// the stadium hook relies on.
const ArenaInstanceEntry kStadiumInstances[] = {
    HOCKEY_ST(0, &kM, 3, kArenaAppendToGroup, nullptr, nullptr, nullptr, TunnelLow),
    HOCKEY_ST(0, &kR, 3, kArenaAppendToGroup, nullptr, nullptr, nullptr, TunnelLow),
    HOCKEY_ST(1, &kM, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, TunnelHigh),
    HOCKEY_ST(1, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, TunnelHigh),
    HOCKEY_ST(2, &kR, 3, kArenaBeforeGroup, &kSetupB, NoZPre, NoZPost, nullptr),
    HOCKEY_ST(3, &kR, 3, kArenaBeforeGroup, &kSetupB, NoZPre, NoZPost, NotLive),
    HOCKEY_ST(3, &kM, 3, kArenaBeforeGroup, &kSetupB, NoZPre, NoZPost, NotLive),
    HOCKEY_ST(4, &kR, 4, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(5, &kR, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(5, &kM, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(6, &kR, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(6, &kM, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(7, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(8, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(9, &kR, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(9, &kM, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(10, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(10, &kM, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(11, &kR, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(11, &kM, 4, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(12, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(12, &kM, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(13, &kR, 4, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(14, &kR, 4, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(14, &kM, 4, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(15, &kR, 3, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(15, &kM, 3, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(16, &kR, 3, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(17, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr),
    HOCKEY_ST(18, &kR, 4, kArenaAppendToGroup, nullptr, nullptr, nullptr, nullptr),
    HOCKEY_ST(19, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, Roof),
    HOCKEY_ST(20, &kR, 3, kArenaAppendToGroup, &kSetupD, nullptr, nullptr, nullptr)};
#undef HOCKEY_ST

// --- puck, crowd, lights, scoreboard -----------------------------------------------
const ArenaModelEntry kPuckModels[] = {
    {"puck0", -1, 0, -1}, {"puck1", -1, 0, -1}, {"puck2", -1, 0, -1}};
const ArenaTextureEntry kPuckTextures[] = {{"PUCK_%03d", 2, 0, 0}};
const ArenaInstanceEntry kPuckInstances[] = {
    {0, nullptr, 3, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {1, nullptr, 3, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
    {2, nullptr, 3, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr}};

// The row order sets the crowd levels: level 0 takes "crowdlod3" and level 2 "crowdlod1".
const ArenaModelEntry kCrowdModels[] = {
    {"crowdlod3", -1, 0, -1}, {"crowdlod2", -1, 0, -1}, {"crowdlod1", -1, 0, -1}};
const ArenaTextureEntry kCrowdTextures[] = {{"crowd%03d", 0, 0, 0}};
// The crowd hook reads row 0 as the spectators and row 1 as the animation clips.
const ArenaDataEntry kCrowdData[] = {{"crwdn_low.cwd", -1, 1}, {"anims.cam", -1, 0}};

const ArenaTextureEntry kLightTextures[] = {{"billboards", -1, 0, 0}};
const ArenaDataEntry kLightData[] = {{"blb_%03d.pbb", 16, 1}};

const ArenaModelEntry kScoreModels[] = {{"score_%02d", 19, 0, 0}};
// The fourth file is marked temporary: the scoreboard hook deletes it once the board has been
// created.
const ArenaTextureEntry kScoreTextures[] = {{"score_%02da", 19, 0, 0},
                                            {"score_%02db", 19, 0, 0},
                                            {"score_%02dc", 19, 0, 0},
                                            {"score_%02dd", 19, 1, 0}};
const ArenaDataEntry kScoreData[] = {{"logo_%02d.bit", 19, 0}};
void ScoreBoardUpdate(CRenderObj* o) {
    JUMBO_ModelUpdate(o);
}
const ArenaInstanceEntry kScoreInstances[] = {
    {0, nullptr, 4, kArenaAppendToGroup, nullptr, nullptr, nullptr, ScoreBoardUpdate}};

// Takes the length from the array type, so the counts in the tables below follow whenever a row is
// added or removed. A null table is paired with a count of 0 by hand.
template <class T, std::size_t N> constexpr int Count(const T (&)[N]) {
    return int(N);
}

const ArenaTables kIceTables = {
    kIceModels,   Count(kIceModels),   kIceInstances, Count(kIceInstances),
    kIceTextures, Count(kIceTextures), nullptr,       0};
const ArenaTables kBoardTables = {
    kBoardModels,   Count(kBoardModels),   kBoardInstances, Count(kBoardInstances),
    kBoardTextures, Count(kBoardTextures), nullptr,         0};
const ArenaTables kNetTables = {
    kNetModels,   Count(kNetModels),   kNetInstances, Count(kNetInstances),
    kNetTextures, Count(kNetTextures), kNetData,      Count(kNetData)};
const ArenaTables kGlassTables = {
    kGlassModels,   Count(kGlassModels),   kGlassInstances, Count(kGlassInstances),
    kGlassTextures, Count(kGlassTextures), kGlassData,      Count(kGlassData)};
const ArenaTables kStadiumTables = {
    kStadiumModels,   Count(kStadiumModels),   kStadiumInstances, Count(kStadiumInstances),
    kStadiumTextures, Count(kStadiumTextures), nullptr,           0};
const ArenaTables kPuckTables = {
    kPuckModels,   Count(kPuckModels),   kPuckInstances, Count(kPuckInstances),
    kPuckTextures, Count(kPuckTextures), nullptr,        0};
// Has models but no instances, so the loader makes no render objects for the crowd. The hook
// builds the crowd tree from the bare models instead.
const ArenaTables kCrowdTables = {
    kCrowdModels,   Count(kCrowdModels),   nullptr,    0,
    kCrowdTextures, Count(kCrowdTextures), kCrowdData, Count(kCrowdData)};
const ArenaTables kLightTables = {
    nullptr, 0, nullptr, 0, kLightTextures, Count(kLightTextures), kLightData, Count(kLightData)};
const ArenaTables kScoreBoardTables = {
    kScoreModels,   Count(kScoreModels),   kScoreInstances, Count(kScoreInstances),
    kScoreTextures, Count(kScoreTextures), kScoreData,      Count(kScoreData)};

} // namespace

// The base receives the same counts that bound the getters below, so the loader's loops and the
// range checks agree.
ArenaTableComponent::ArenaTableComponent(const ArenaTables& t)
    : ArenaComponent(t.modelCount, t.instanceCount, t.textureCount, t.dataCount), tables_(t) {}
// Null outside the table, as in the three getters that follow. The loader treats a null entry as a
// row to skip.
const ArenaModelEntry* ArenaTableComponent::GetModelEntry(int i) const {
    return i >= 0 && i < tables_.modelCount ? &tables_.models[i] : nullptr;
}
const ArenaTextureEntry* ArenaTableComponent::GetTextureEntry(int i) const {
    return i >= 0 && i < tables_.textureCount ? &tables_.textures[i] : nullptr;
}
const ArenaInstanceEntry* ArenaTableComponent::GetInstanceEntry(int i) const {
    return i >= 0 && i < tables_.instanceCount ? &tables_.instances[i] : nullptr;
}
const ArenaDataEntry* ArenaTableComponent::GetDataEntry(int i) const {
    return i >= 0 && i < tables_.dataCount ? &tables_.data[i] : nullptr;
}

ArenaViewOptions& ARENA_ViewOptions() {
    return s_view;
}

ArenaIceSurface& ARENA_IceSurface() {
    return s_ice;
}

// --- ice ---------------------------------------------------------------------
IceComponent::IceComponent() : ArenaTableComponent(kIceTables) {}
// The spray is only taken out of its group, not deleted, because it is a shared object obtained
// from SPRAY_Get. The pointers are set only if this component attached it, so a spray linked
// elsewhere is left alone.
IceComponent::~IceComponent() {
    SCRATCH_Release();
    if (spray_ && scene_)
        if (CRenderObjGroup* g = scene_->GetGroup(CHRScene::kTransparent))
            g->Remove(spray_);
}
// Gives the three panels the fixed names the ice model looks for, whichever numbers were loaded:
// file 1 becomes AD01, file 2 AD00 and file 3 AD02. This has to happen before the models are
// built, and the textures are created here because there must be one to rename.
void IceComponent::OnTexturesLoaded(const ArenaSettings&) {
    for (int f = 1; f <= 3; ++f) {
        CTextureFile* file = GetTextureFile(f);
        if (file && file->CreateTextures(false) > 0 && file->GetTexture(0))
            file->GetTexture(0)->SetName(kAdNames[f - 1]);
    }
}
void IceComponent::OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) {
    // Applies the three panel textures to the main ice object, skipping any file or texture that
    // did not load.
    if (CRenderObjFastModel* ice = GetInstance(0))
        for (int f = 1; f <= 3; ++f)
            if (CTextureFile* file = GetTextureFile(f))
                if (CTexture* t = file->GetTexture(0))
                    ice->ApplyTexture(t);
    if (CRenderObjFastModel* roof = GetInstance(1))
        roof->SetRenderState(kBlend, 2);
    // The scratch marks must be set up before their texture is asked for below. The rink's half
    // width is passed in, so the geometry has to be settled by now.
    SCRATCH_Init(RENDER_RinkGeometry().boardHalfWidth);
    if (CRenderObjFastModel* marks = GetInstance(2))
        if (CTexture* t = SCRATCH_GetTexture())
            marks->ApplyTAR(t->GetName(), t->GetTAR()); // shared: each upload reaches it
    // The spray is shared, so it is attached only if it is not already linked. Both members are
    // set on success alone, which is what the destructor relies on.
    CHRSpray* spray = SPRAY_Get();
    if (scene && spray && !spray->next && !spray->previous &&
        scene->AppendTo(CHRScene::kTransparent, spray)) {
        spray_ = spray;
        scene_ = scene;
    }
}

// --- boards ------------------------------------------------------------------
BoardComponent::BoardComponent() : ArenaTableComponent(kBoardTables) {
    // Starts with the standard doors so that NearestDoor has usable positions before any arena is
    // loaded.
    for (int d = 0; d < kDoors; ++d)
        doors_[d] = kDoorsStandard[d];
}
// Also used by the glass hook, so that the panes above the doors and the doors in the boards come
// from one set of positions.
const CFVector4* BoardComponent::DoorSet(int rinkKind) {
    return ARENA_IsWideRinkKind(rinkKind) ? kDoorsWide : kDoorsStandard;
}
BoardComponent::~BoardComponent() {
    DropObjects(doorObjects_, scene_);
}
// Places the six door models for the rink kind and wraps each in a door object for the scene.
// Without a scene just the positions and transforms are updated, and door objects that already
// exist are kept.
void BoardComponent::OnInstancesBuilt(const ArenaSettings& settings, CHRScene* scene) {
    static const char* const kDoorParts[kDoors] = {"doorShape2", "doorShape3", "doorShape4",
                                                   "doorShape5", "doorShape6", "doorShape7"};
    const CFVector4* set = DoorSet(settings.s[1]);
    for (int d = 0; d < kDoors; ++d) {
        doors_[d] = set[d];
        // Doors start at instance 2, after the front and back boards.
        CRenderObjFastModel* door = GetInstance(2 + d);
        if (door)
            door->transform = Placed(kR, set[d]);
        if (!scene || doorObjects_[d])
            continue;
        // Each door object also gets the front boards and the name of its door part in them. The
        // object is made even if the door's own model is missing, so that argument may be null.
        auto* object = new CHRBoardsDoor(d, door, GetInstance(0), kDoorParts[d]);
        // A refused object is deleted at once and its slot stays null, so a later call can try
        // again and DoorObject callers must check for null.
        if (!scene->AppendTo(CHRScene::kIceAbove, object)) {
            delete object;
            continue;
        }
        doorObjects_[d] = object;
        scene_ = scene;
    }
}
// Straight-line distance to each door, with the lowest number winning a tie. On the standard rink
// the point (2000, 0, 100) is about 73 from door 4 and about 231 from door 3, so it returns 4. If
// no door is closer than 200000 the result is -1.
int BoardComponent::NearestDoor(const CFVector3& p) const {
    int best = -1;
    float bestDistance = 200000;
    for (int d = 0; d < kDoors; ++d) {
        const float dx = doors_[d].x - p.x, dy = doors_[d].y - p.y, dz = doors_[d].z - p.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = d;
        }
    }
    return best;
}
void BoardComponent::UpdateBackBoards(float x, float z, float w) {
    CRenderObjFastModel* back = GetInstance(1);
    if (!back)
        return;
    // Hidden while the eye is over the rink, with x inside the half width w and z inside 4800,
    // since the backs can't be seen from there.
    back->visible = !(std::fabs(x) < w && std::fabs(z) < 4800);
    if (!back->visible)
        return;
    // Each part shows from its own long side or from the nearer end. An eye at x below -w and z 0
    // shows the two pen parts; an eye at x 0 and z 5000 shows the right pen and the left bench.
    const bool on[4] = {x < -w || z<-4800, x<-w || z> 4800, x> w || z > 4800, x > w || z < -4800};
    for (int p = 0; p < 4; ++p) {
        if (on[p])
            back->ShowParts(kBackParts[p]);
        else
            back->HideParts(kBackParts[p]);
    }
}

// --- nets ----------------------------------------------------------------------
NetComponent::NetComponent() : ArenaTableComponent(kNetTables) {}
// The net objects were made here, so they are unlinked and deleted here; the models they refer to
// are instances of the component.
NetComponent::~NetComponent() {
    DropObjects(nets_, scene_);
}
void NetComponent::OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) {
    CHRInterface* hr = CHRInterface::Get();
    for (int i = 0; i < 2; ++i) {
        if (!scene || nets_[i])
            continue;
        // Joins the reflection, mesh and post of one end into a net object. Without an interface
        // the trajectory is null.
        auto* net = new CHRNet(GetInstance(4 + i), GetInstance(2 + i), GetInstance(i),
                               hr ? hr->GetNetTrajectory(i) : nullptr);
        // Goes in front of the glass group, not inside it. If the scene refuses, the object is
        // deleted and the slot stays empty.
        if (!scene->InsertBefore(CHRScene::kGroupNames[CHRScene::kGlass], net)) {
            delete net;
            continue;
        }
        nets_[i] = net;
        scene_ = scene;
    }
}

// --- glass ---------------------------------------------------------------------
GlassComponent::GlassComponent() : ArenaTableComponent(kGlassTables) {}
void GlassComponent::OnTexturesLoaded(const ArenaSettings&) {
    if (CTextureFile* file = GetTextureFile(0))
        file->CreateTextures(false);
}
GlassComponent::~GlassComponent() {
    if (glass_ && scene_)
        scene_->Unlink(glass_);
    delete glass_;
}
// Fits the two door panes, reads the pane outlines, builds the breakable glass and then frees the
// data that served just for that. The order matters: outlines are read before the glass uses them
// and freed after it has been set up.
void GlassComponent::OnInstancesBuilt(const ArenaSettings& settings, CHRScene* scene) {
    const CFVector4* doors = BoardComponent::DoorSet(settings.s[1]);
    ArenaComponents* set = ArenaComponents::Get();
    auto* boards = set ? dynamic_cast<BoardComponent*>(set->component[1]) : nullptr;
    // Pane instances 1 and 2 belong to doors 0 and 1, hence the minus one.
    for (int pane = 1; pane <= 2; ++pane)
        if (CRenderObjFastModel* o = GetInstance(pane)) {
            o->transform = Placed(kR, doors[pane - 1]);
            // The pane is handed to the door as its second model. If the boards are missing, or
            // their hook has not run, the pane is still placed but has no door attached to it.
            if (CHRBoardsDoor* door = boards ? boards->DoorObject(pane - 1) : nullptr)
                door->SetSecondModel(o);
        }
    // Must come before SetUpBreak and SetStencilModels, which use the sections and stencils it
    // fills.
    ReadSections();
    if (scene && !glass_) {
        // The glass's bones (the bone file goes with the temporary data);
        // their names are not bound to a skeleton yet, so none moves a bone
        // of the pose.
        auto* glass = new CHRGlass;
        // A missing bone file is passed on as null with size 0 instead of stopping the set-up.
        const ArenaData* bones = GetData(18);
        glass->SetGlassModel(GetInstance(0), nullptr, 0,
                             bones ? static_cast<const std::uint8_t*>(bones->bytes) : nullptr,
                             bones ? bones->size : 0);
        // The one-piece glass tints the stands seen through it, which the
        // scene does not draw yet: it only shapes the reflections' mask.
        glass->SetMaskModel(GetInstance(20));
        SetUpBreak(glass);
        glass->SetStencilModels(stencils_);
        // The glass is completely set up before it enters the scene, and kept only if the scene
        // takes it.
        if (scene->AppendTo(CHRScene::kGlass, glass)) {
            glass_ = glass;
            scene_ = scene;
        } else {
            delete glass;
        }
    }
    // The break data, the temporary pane outlines and the settings file are
    // only read while the breakable glass is built.
    FreeData(18);
    // Rows 4 to 7 are the section outlines and 8 to 16 the stencil outlines. The pane skeletons in
    // rows 0 to 3 are not freed, since the animation managers were given their bytes.
    for (int d = 4; d <= 16; ++d)
        FreeData(d);
}

void GlassComponent::SetUpBreak(CHRGlass* glass) {
    // The shatter pieces are made for a pane 240 wide and 384 high (the
    // models carry only bounding spheres, too coarse to measure them by).
    const CFVector3 pieces(240, 384, 0);
    // The main glass, the four sections and the four shatter quarters, by instance number. Door
    // panes, stencils and the one-piece glass are left out.
    for (int i : {0, 3, 4, 5, 6, 7, 8, 9, 10})
        GLASS_ShareStates(GetInstance(i));
    // Needs the outlines from ReadSections. A section whose data was missing is initialised from
    // its empty default.
    for (int i = 0; i < kSections; ++i)
        sections_[i].Init(GetInstance(3 + i), pieces);
    // The order must match data rows 0 to 3 and instances 7 to 10, because one index q picks the
    // clip, the skeleton and the model together.
    static const char* const kShatters[4] = {"pane_upperleft_an.o", "pane_upperright_an.o",
                                             "pane_lowerleft_an.o", "pane_lowerright_an.o"};
    char archive[64];
    std::snprintf(archive, sizeof archive, "%s|common.viv", ArenaFileLoader::kArenaFile);
    // The four clips from one read of their archive.
    std::uint32_t imageSize = 0;
    // Loads the nested archive once instead of once per clip. This runs after the loader's own
    // pass, and the clips are not listed in the glass data table.
    void* image = FILELOC_loadpacknoprompt(archive, 0x500, &imageSize);
    std::unique_ptr<Glass::SAnimMgr> quarters[CHRGlass::kQuarters];
    for (int q = 0; q < CHRGlass::kQuarters; ++q) {
        const ArenaData* skeleton = GetData(q);
        std::uint32_t size = 0;
        auto* animation = static_cast<std::uint8_t*>(
            FILELOC_copymember(image, imageSize, kShatters[q], 0, &size));
        auto manager = std::make_unique<Glass::SAnimMgr>();
        if (!manager->Init(GetInstance(7 + q),
                           skeleton ? static_cast<std::uint8_t*>(skeleton->bytes) : nullptr,
                           skeleton ? skeleton->size : 0, animation, size))
            manager.reset(); // a missing quarter leaves the break undrawn
        // A quarter that failed is stored as null, so the array keeps its positions.
        quarters[q] = std::move(manager);
    }
    if (image)
        MEM_freebuffer(image);
    glass->SetBreakModels(sections_, quarters);
}

// Fills the sections from data rows 4 onwards and the stencils from 8 onwards. If a row is missing
// or can't be read, the entry is reset to its default so that no half-read or earlier data stays
// behind.
void GlassComponent::ReadSections() {
    for (int i = 0; i < kSections; ++i) {
        const ArenaData* d = GetData(4 + i);
        if (!d || !sections_[i].Read(d->bytes, d->size))
            sections_[i] = CGlassBreakModel();
    }
    for (int i = 0; i < kStencils; ++i) {
        CGlassStencilModel& s = stencils_[i];
        const ArenaData* d = GetData(8 + i);
        if (!d || !s.Read(d->bytes, d->size))
            s = CGlassStencilModel();
        // A stencil without panes gets no model, which also keeps one left from an earlier load
        // from being used.
        s.model = s.panes > 0 ? GetInstance(11 + i) : nullptr;
        // Drawn only into the stencil: every pixel of a pane counts, however
        // clear the glass texture is there.
        if (s.model)
            s.model->SetRenderState(kAlphaTest, 0);
    }
}

// Searches the sections filled by ReadSections, so the answer is meaningful after the glass hook
// has run.
int GlassComponent::FindSection(const CFVector3& p) const {
    return GLASS_FindSection(sections_, kSections, p);
}

bool GlassComponent::CanBreakAt(const CFVector3& p) const {
    return GLASS_CanBreakAt(sections_, kSections, p);
}

// --- stadium ---------------------------------------------------------------------
StadiumComponent::StadiumComponent() : ArenaTableComponent(kStadiumTables) {}
// Sorts out textures that several files define under the same name, and hides the logo parts of
// the high tunnel. The binding order is the point here: the common file goes on everything first
// and the particular files go over it.
void StadiumComponent::OnInstancesBuilt(const ArenaSettings&, CHRScene*) {
    // Binds one texture file to a list of instances. A missing file or object is passed over,
    // which leaves the earlier binding in place.
    auto bind = [&](int file, std::initializer_list<int> instances) {
        CTextureFile* f = GetTextureFile(file);
        for (int i : instances)
            if (CRenderObjFastModel* o = GetInstance(i); o && f)
                o->ApplyTextureFile(f);
    };
    for (int i = 0; i < InstanceCount(); ++i)
        bind(0, {i});
    // Instances 2 and 3 are the two copies of the high tunnel, and one logo is hidden in each. The
    // name ending in _LOGO is preferred, with the shorter name for models that lack it.
    const struct {
        int instance;
        const char *part, *fallback;
    } logos[] = {{2, "logo_hShape_LOGO", "logo_hShape"}, {3, "logo_aShape_LOGO", "logo_aShape"}};
    for (const auto& l : logos)
        if (CRenderObjFastModel* o = GetInstance(l.instance))
            o->HideParts(HasPart(o, l.part) ? l.part : l.fallback);
    // The seat files share texture names: the later binding picks the colour.
    bind(6, {10, 11, 14, 15, 18, 19});
    // File 5 carries the seats numbered by short 12 for both end sections and the low side seats.
    // The line above covers the end tops and high side seats with short 13, and the line below the
    // upper seats with short 14.
    bind(5, {12, 13, 16, 17, 20, 21});
    bind(7, {8, 9});
    bind(0, {7});
}

// --- puck, crowd, lights, scoreboard -------------------------------------------
PuckComponent::PuckComponent() : ArenaTableComponent(kPuckTables) {}
PuckComponent::~PuckComponent() {
    if (!puck_)
        return;
    // The models are the component's: out of the puck before it goes.
    for (int i = 0; i < InstanceCount(); ++i)
        if (CRenderObjFastModel* o = GetInstance(i)) {
            // The link is cut on both sides: the puck forgets the model, and the instance forgets
            // its parent, which is about to be deleted.
            puck_->Remove(o);
            SetInstanceParent(i, nullptr);
        }
    if (scene_)
        scene_->Unlink(puck_);
    delete puck_;
}
// Builds the puck object and moves the three puck models under it. It does nothing without a scene
// or when a puck already exists, so a repeated call makes no second puck.
void PuckComponent::OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) {
    if (!scene || puck_)
        return;
    auto* puck = new CHRPuck(RENDER_GetPuckTraj());
    // Placed right after the kIceAbove group. If the scene refuses it, the models stay unattached
    // and the component has no puck.
    if (!scene->InsertAfter(CHRScene::kGroupNames[CHRScene::kIceAbove], puck)) {
        delete puck;
        return;
    }
    puck_ = puck;
    scene_ = scene;
    // The parent is recorded only for models the puck accepted, so the records match the real
    // tree.
    for (int i = 0; i < InstanceCount(); ++i)
        if (CRenderObjFastModel* o = GetInstance(i))
            if (puck->Append(o))
                SetInstanceParent(i, puck);
}
// Works through the renderer's own puck functions and not through puck_, so it can be called when
// this component has no puck.
void PuckComponent::Show() {
    RENDER_ShowPuck();
}
void PuckComponent::Hide() {
    RENDER_HidePuck();
}

CrowdComponent::CrowdComponent() : ArenaTableComponent(kCrowdTables) {}
// The tree and its level groups were appended to the scene separately, so each has to be unlinked.
// This comes before the delete because the groups belong to the tree.
CrowdComponent::~CrowdComponent() {
    if (tree_ && scene_) {
        scene_->Unlink(tree_);
        for (int level = 0; level < CrowdTreeContainer::kLevels; ++level)
            scene_->Unlink(&tree_->LevelGroup(level));
    }
    delete tree_;
    delete clips_;
}
void CrowdComponent::OnInstancesBuilt(const ArenaSettings&, CHRScene* scene) {
    // An existing tree means the crowd is already built, and nothing is rebuilt.
    if (tree_)
        return;
    const ArenaData* people = GetData(0);
    // Levels without a model stay null in this list and are passed on that way.
    ZQGL::Model* models[CrowdTreeContainer::kLevels] = {};
    for (int level = 0; level < CrowdTreeContainer::kLevels; ++level)
        if (CRenderFastModel* m = GetModel(level))
            models[level] = m->GetFirstModel();
    // Made even when the spectator file is missing, so Show and Hide still have level groups to
    // act on; it is then just not filled.
    tree_ = new CrowdTreeContainer;
    // No attendance reaches the scene from the set-up: a full house.
    if (people)
        tree_->Build(static_cast<const std::uint8_t*>(people->bytes), people->size, models, 1.0f);
    if (scene) {
        // With the lower stands, which are drawn in play too: the gameplay
        // camera looks at them, and empty stands would show.
        scene_ = scene;
        scene->AppendTo(CHRScene::kIceAbove, tree_);
        for (int level = 0; level < CrowdTreeContainer::kLevels; ++level)
            scene->AppendTo(CHRScene::kIceAbove, &tree_->LevelGroup(level));
    }
    // Also made without its file, in which case nothing is read into it.
    clips_ = new CrowdClipTable;
    if (const ArenaData* clips = GetData(1))
        clips_->Read(static_cast<const std::uint8_t*>(clips->bytes), clips->size);
    // The spectators live in the instance arrays now.
    FreeData(0);
}
// Switches the level groups and not the tree object. The loop condition covers the time before the
// tree exists, when this does nothing.
void CrowdComponent::Show() {
    for (int level = 0; tree_ && level < CrowdTreeContainer::kLevels; ++level)
        tree_->LevelGroup(level).visible = true;
}
void CrowdComponent::Hide() {
    for (int level = 0; tree_ && level < CrowdTreeContainer::kLevels; ++level)
        tree_->LevelGroup(level).visible = false;
}

LightComponent::LightComponent() : ArenaTableComponent(kLightTables) {}
// Passes on the unscaled colour of set 0, the house light. The order of the hooks matters, because
// the glass has to exist by then.
void LightComponent::OnInstancesBuilt(const ArenaSettings&, CHRScene*) {
    if (CTextureFile* file = GetTextureFile(0))
        file->CreateTextures(false);
    // The arena's lighting reaches the glass built before it (whose own
    // start put its lights back to white).
    GLASS_SetLightingColour(ArenaLightSets::Get(0).colour);
}

// Reads the light component's billboard file in slot 7. The texture named "FLSH" is preferred,
// with the file's first texture as a stand-by; without the component or its file the result is
// null, so callers must check.
CTexture* ARENA_FlashTexture() {
    ArenaComponents* set = ArenaComponents::Get();
    ArenaComponent* lights = set ? set->component[7] : nullptr;
    CTextureFile* file = lights ? lights->GetTextureFile(0) : nullptr;
    if (!file)
        return nullptr;
    CTexture* flash = file->FindTexture("FLSH");
    return flash ? flash : file->GetTexture(0);
}

ScoreBoardComponent::ScoreBoardComponent() : ArenaTableComponent(kScoreBoardTables) {}
ScoreBoardComponent::~ScoreBoardComponent() {
    CHRJumbo_Destroy();
}
// The board is created in the texture stage, while the logo file is still there to be read. Init
// follows in the later hook, once the render objects exist.
void ScoreBoardComponent::OnTexturesLoaded(const ArenaSettings& settings) {
    CHRJumbo_Create(this, settings.s[19]);
    // The logos are on the board now.
    delete GetTextureFile(3);
    // Cleared because the loader walks the slots right after this hook. It skips null ones, so the
    // deleted file is neither added to the library nor asked to create textures.
    SetTextureFile(3, nullptr);
}
// Completes the board created in the texture hook. If no board exists there is nothing to
// initialise.
void ScoreBoardComponent::OnInstancesBuilt(const ArenaSettings&, CHRScene*) {
    if (CHRJumbo* jumbo = JUMBO_Get())
        jumbo->Init(this);
}
