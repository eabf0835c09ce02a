/*
 * Builds, dresses and collects the drawable parts of each player. Create makes the player objects,
 * Build then fills their full tables with models and skins, and the uniform, number and letter
 * calls bind textures to those parts. At draw time CollectDrawn places the rigid parts on their
 * bones, lets the current equipment decide what goes into the drawn table and appends the player's
 * group, the bench figure or the headgear to the given list. Several slots may hold the same part,
 * so freeing and binding work per distinct part. Reset frees the parts except the face, which
 * belongs to its manager.
 */
#include "cmn/render_zqgl/playerobj.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/actorsfile.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrhelmet.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/lightmanager.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/matrix_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Slots each pass draws, in this order and ended by -1. Skaters and goalies share the lists
// because empty slots are skipped: Build fills 9 for a skater and 10 for a goalie.
constexpr int kPass0[] = {0, 15, 3, -1};
constexpr int kPass1[] = {1, 9, 14, 4, 6, -1};
constexpr int kPass2[] = {11, 12, 13, 2, 7, 8, 9, 10, 30, 31, 32, 5, 6, -1};
constexpr int kPass3[] = {36, -1};

int modelIndex(const char* name) {
    for (int i = 0; i < kPlayerModels; ++i)
        if (std::strcmp(kPlayerModelTable[i].name, name) == 0)
            return i;
    return -1;
}

CRenderObjFastModel* asModel(CRenderObj* object) {
    return object != nullptr && object->IsModel() ? static_cast<CRenderObjFastModel*>(object)
                                                  : nullptr;
}

// The bones the rigid parts ride on.
enum Bone : int { kNone, kHead, kLeftHand, kRightHand, kStick, kBones };
// Names the bone for the slots where Build creates rigid parts. Slots that repeat such a part,
// like 7 to 10, give kNone, since the part is placed through its own slot. For a goalie the sticks
// at 18 and 23 lie inside the hand ranges and so are tested first.
Bone slotBone(int slot, bool goalie) {
    if (slot >= 3 && slot <= 6)
        return kHead;
    if (!goalie)
        return slot == 26 || slot == 27 ? kStick
               : slot == 28             ? kLeftHand
               : slot == 29             ? kRightHand
                                        : kNone;
    if (slot == 18 || slot == 23)
        return kStick;
    if (slot >= 16 && slot <= 20)
        return kRightHand;
    if (slot >= 21 && slot <= 25)
        return kLeftHand;
    return kNone;
}

int boneIndex(CSkeleton* skeleton, Bone bone) {
    static const char* const kNames[kBones] = {"", "head", "lHand", "rHand", "stick_rot"};
    return bone == kNone ? -1 : skeleton->FindBone(kNames[bone]);
}

// Binds the file's texture XXX<digit> to the skin under the name XXX<n>,
// then gives it its own name back.
void bindDigit(CRenderObjFastModel* skin, CTextureFile* file, const char* as, int digit) {
    char own[8];
    std::snprintf(own, sizeof own, "%.3s%c", as, char('0' + digit));
    CTexture* texture = file->FindTexture(own);
    if (texture == nullptr)
        return; // the model keeps its own
    // The rename lets the digit bind to the place named by the fourth character: for NMA1 and
    // digit 7 the file's NMA7 is called NMA1 for a moment. Without restoring it the next search
    // for NMA7 would fail, as for jersey 77, where both places use it.
    texture->SetName(as);
    skin->ApplyTexture(texture);
    texture->SetName(own);
}

void bindLetter(CRenderObj* const* table, CTextureFile* file, const char* letter) {
    if (table == nullptr || file == nullptr)
        return;
    CTexture* texture = file->FindTexture(letter);
    if (texture == nullptr)
        return;
    // The letter binds under the name NONE and gets its own name back below, so that the next
    // player's lookup finds it again.
    texture->SetName("NONE");
    for (int slot : {2, 1, 0})
        if (CRenderObjFastModel* skin = asModel(table[slot]))
            skin->ApplyTexture(texture);
    texture->SetName(letter);
}

// Calls f once per distinct part, at the lowest slot holding it. A skater's slot 7 repeats 28, so
// f sees 7 alone; without this, Reset would delete that part twice.
template <class F> void forEachUnique(const PlayerObject& o, F f) {
    for (int s = 0; s < kPlayerSlots; ++s) {
        CRenderObj* part = o.full[s];
        if (part != nullptr && std::find(o.full, o.full + s, part) == o.full + s)
            f(part, s);
    }
}

} // namespace

const int* PLAYEROBJ_PassSlots(int pass) {
    static const int* const kPasses[4] = {kPass0, kPass1, kPass2, kPass3};
    return pass >= 0 && pass < 4 ? kPasses[pass] : nullptr;
}

PlayerEquipment PLAYEROBJ_GetEquipment(int handle) {
    PlayerEquipment e;
    const RenderMatchView& view = RENDER_MatchView();
    if (handle < 0 || handle >= int(sizeof view.helmetoff))
        return e;
    if (view.helmetoff[handle] != 0)
        e.helmet = 0;
    // A fighter drops his stick and gloves.
    if (view.fightappearance[handle] != 0) {
        e.stick = 0;
        e.hands = 0xF;
    }
    return e;
}

void PLAYEROBJ_SetJerseyNumber(CRenderObj* const* table, CTextureFile* file, int number) {
    if (table == nullptr || file == nullptr || number < 0)
        return;
    const int units = number % 10;
    // A tens digit of 0 is replaced by the units digit, so 7 binds 7 in both places, while 20
    // binds 2 and 0.
    const int tens = (number / 10) % 10 != 0 ? (number / 10) % 10 : units;
    for (int slot : {2, 1, 0}) {
        CRenderObjFastModel* skin = asModel(table[slot]);
        if (skin == nullptr)
            continue;
        bindDigit(skin, file, "NMA0", tens);
        bindDigit(skin, file, "NMA1", units);
        bindDigit(skin, file, "ARM0", tens);
        bindDigit(skin, file, "ARM1", units);
        if (number > 9) {
            skin->HideParts("DGT1");
            skin->ShowParts("DGT2");
        } else {
            skin->HideParts("DGT2");
            skin->ShowParts("DGT1");
            skin->SetPartSamplers("NMA0");
            skin->SetPartSamplers("ARM0");
        }
    }
}

void PLAYEROBJ_BindCaptainLetter(CRenderObj* const* table, CTextureFile* file) {
    bindLetter(table, file, "CAPN");
}

void PLAYEROBJ_BindAssistantLetter(CRenderObj* const* table, CTextureFile* file) {
    bindLetter(table, file, "ASSN");
}

// Draws the inner skin mirrored in y, so a point 50 up comes out 50 down. The skin is left with
// the identity, not with the transform it had before.
void ReflectionObject::Render() {
    if (inner == nullptr)
        return;
    CFMatrix4 mirror;
    mirror.Identity();
    mirror.m[1][1] = -1;
    inner->transform = mirror;
    inner->Render();
    inner->transform.Identity();
}

// Mode 1 lights the parts from the light manager at the player's position, mode 2 copies the
// group's own rig into each model; PlayerObjects::Create picks the mode. In mode 1 without a light
// manager the irradiance already current stays in force.
void PlayerPartGroup::Render() {
    // Its lighting and its parts only feed the device.
    if (!visible || !CRender::ShowsOutput())
        return;
    HockeyRenderScene* scene = RENDER_GetScene();
    const CHRLightManager* lights = scene != nullptr ? scene->lights : nullptr;
    bool pushed = false;
    if (lightingMode == 1 && lights != nullptr) {
        CFVector3 at(0, 0, 0);
        if (hook != nullptr)
            if (const CFMatrix4* t = CHRInterface::GetActorTransform(hook->handle))
                at = CFVector3(t->m[3][0], t->m[3][1], t->m[3][2]);
        CHRIrradianceAccumulator body, face;
        lights->GetPlayerIrradiance(at, &body, &face);
        CRender::PushIrradiance(kIrradianceBodies, &body.set.c[0][0]);
        CRender::PushIrradiance(kIrradianceFaces, &face.set.c[0][0]);
        pushed = true;
    } else if (lightingMode == 2) {
        for (CRenderObj* c = first; c != nullptr; c = c->next)
            if (auto* model = dynamic_cast<CRenderObjFastModel*>(c))
                rig.ApplyToModel(model);
    }
    CRenderObjGroup::Render();
    // Pops happen only if the pushes did, in reverse order, or the next player would be drawn with
    // this one's light.
    if (pushed) {
        CRender::PopIrradiance(kIrradianceFaces);
        CRender::PopIrradiance(kIrradianceBodies);
    }
}

void PlayerPartGroup::Clear() {
    // Remove unlinks the first part and moves first on, which ends the loop; the parts themselves
    // stay alive in the player's tables.
    while (first != nullptr)
        Remove(first);
}

PlayerObject::~PlayerObject() {
    Reset();
}

void PlayerObject::CollectPass(int pass, CRenderObj* const* table) {
    group.Clear();
    const int* slots = PLAYEROBJ_PassSlots(pass);
    for (; slots != nullptr && *slots >= 0; ++slots)
        if (table[*slots] != nullptr)
            group.Append(table[*slots]);
}

// The passes share one group, so the node holds whatever the last CollectPass put there and must
// be used before the next.
CRenderObj* PlayerObject::GetPassNode(int pass) {
    return pass >= 0 && pass < 4 ? &group : nullptr;
}

void PlayerObject::Reset() {
    // The group goes first so that it holds no link to a deleted part.
    group.Clear();
    // The face is its manager's.
    CRenderObj* face = full[kSlotFace];
    forEachUnique(*this, [&](CRenderObj* part, int) {
        if (part != face)
            CHR_Delete(part);
    });
    std::fill(full, full + kPlayerSlots, nullptr);
    std::fill(drawn, drawn + kPlayerSlots, nullptr);
    CHR_Delete(bench);
    bench = nullptr;
}

bool PlayerObject::IsGoalie() const {
    // A player without an actor counts as a skater, which also decides the models Build makes for
    // him.
    return actor != nullptr && (actor->kindWord & 0xF) == 1;
}

// Works on the drawn table alone, so full keeps what equipment hides and it can come back. Each
// hand shows either the bare skin or the glove: a fighter's 0xF sets both two-bit pairs, giving
// two bare hands and no gloves, and his stick is left out.
void PlayerObject::ChooseParts() {
    const PlayerEquipment e = PLAYEROBJ_GetEquipment(handle);
    for (int s : {kSlotHelmet, kSlotHelmetDetail, kSlotVisor})
        drawn[s] = (e.helmet & 3) != 0 ? full[s] : nullptr;
    drawn[kSlotStick] = (e.stick & 2) != 0 ? full[kSlotStick] : nullptr;
    const bool bareLeft = (e.hands & 3) != 0, bareRight = (e.hands & 0xC) != 0;
    drawn[kSlotHandLeft] = bareLeft ? full[kSlotHandLeft] : nullptr;
    drawn[kSlotGloveLeft] = bareLeft ? nullptr : full[kSlotGloveLeft];
    drawn[kSlotHandRight] = bareRight ? full[kSlotHandRight] : nullptr;
    drawn[kSlotGloveRight] = bareRight ? nullptr : full[kSlotGloveRight];
}

void PlayerObject::PlaceParts() {
    CSkeleton* skeleton = SKELETON_Get();
    // Nothing but the draw reads the parts' places.
    if (skeleton == nullptr || handle < 0 || !CRender::ShowsOutput())
        return;
    // The display pose (no pose cache, nothing a tick reads): each bone's
    // skin matrix carries a part modelled in the bind pose onto the bone.
    const CFMatrix4* pose = skeleton->GetPose(handle, 0, 1);
    if (pose == nullptr)
        return;
    const int available = pose == CSkeleton::GetSkinBuffer() ? CSkeleton::GetAllocatedBones()
                                                             : skeleton->GetBoneCount();
    CFMatrix4 at[kBones];
    bool have[kBones] = {};
    for (int b = 1; b < kBones; ++b) {
        const int index = boneIndex(skeleton, Bone(b));
        if (index >= 0 && index < available) {
            // Skin matrices come transposed, as the skinning constants
            // take them; a rigid part's transform is the matrix itself.
            at[b] = pose[index];
            ZQGL::TransposeMatrix(&at[b]);
            have[b] = true;
        }
    }
    // By the slot that names the part (a chosen slot repeats one of them).
    const bool goalie = IsGoalie();
    for (int slot = 0; slot < kPlayerSlots; ++slot) {
        const Bone b = slotBone(slot, goalie);
        CRenderObjFastModel* model = asModel(full[slot]);
        // Skins are left out because their bones already move them; a part whose bone is missing
        // keeps its old transform.
        if (model != nullptr && b != kNone && have[b] &&
            dynamic_cast<RenderSkin*>(model) == nullptr)
            model->transform = at[b];
    }
}

bool PlayerObjects::Create(int n, int v) {
    Release();
    objects = new PlayerObject[std::size_t(std::max(n, 0))];
    if (objects == nullptr)
        return false;
    count = n;
    value = v;
    // Irradiance lighting needs vertex shaders.
    const int mode = CRender::QueryCapability(9) ? 1 : 2;
    CHRInterface* ui = CHRInterface::Get();
    CRenderActorList* list =
        ui != nullptr && ui->actorList != nullptr ? ui->actorList : RENDER_GetActorList();
    for (int i = 0; i < n; ++i) {
        PlayerObject& o = objects[i];
        o.handle = i;
        o.hook.handle = i;
        o.actor = list != nullptr && i < list->count ? list->Get(i) : nullptr;
        o.renderState = 0;
        o.group.lightingMode = mode;
        o.group.hook = &o.hook;
    }
    return true;
}

void PlayerObjects::Build(PlayerFileManager* players, ActorsFileManager* actors) {
    players_ = players;
    if (players == nullptr)
        return;
    CSkeleton* skeleton = SKELETON_Get();
    auto object = [&](const char* name) -> CRenderObj* {
        const int index = modelIndex(name);
        return index >= 0 ? players->CreateObject(index) : nullptr;
    };
    for (int i = 0; i < count; ++i) {
        PlayerObject& o = objects[i];
        o.Reset();
        CRenderObj** t = o.full;
        // Bit 0 picks the hand side, bit 1 adds a visor, bit 4 chooses the goalie's helmet model;
        // with no actor all are off.
        const std::uint32_t flags = o.actor != nullptr ? o.actor->secondWord : 0;
        const bool left = (flags & 1) != 0, visor = (flags & 2) != 0, mask = (flags & 0x10) != 0;
        const bool style = o.actor != nullptr && (o.actor->appearance & 2) != 0;
        auto skin = [&](const char* name, bool post) -> RenderSkin* {
            const int index = modelIndex(name);
            RenderSkin* s = index >= 0 ? players->CreateSkin(index, i, skeleton) : nullptr;
            if (s != nullptr)
                s->poseMode4 = post;
            return s;
        };
        if (!o.IsGoalie()) {
            t[0] = skin("player0", false);
            t[1] = skin("player1", false);
            t[2] = skin("player2", false);
            t[4] = players->CreateHelmet(modelIndex("phelm_1"), i);
            t[5] = players->CreateHelmet(modelIndex(style ? "phelm1_2" : "phelm0_2"), i);
            if (visor)
                t[6] = object("visor0_2");
            t[26] = object("stickl0_2");
            t[27] = object("stickr0_2");
            t[28] = object("pglovel");
            t[29] = object("pglover");
            // These slots repeat parts made above instead of creating new ones: the pass lists
            // name 7, 8 and 9, while 26 to 29 keep the originals, from which ApplyHandedness can
            // pick the other stick.
            t[7] = t[28];
            t[8] = t[29];
            t[9] = left ? t[27] : t[26];
            t[33] = skin("playerS", true);
            t[36] = skin("playerR", true);
        } else {
            t[0] = skin("goalie0", false);
            t[1] = skin("goalie1", false);
            t[2] = skin("goalie2", false);
            t[4] = object(mask ? "ghelm1_1" : "ghelm0_1");
            // Repeated so that pass 0, which lists slot 3 and not 4, draws the goalie's helmet
            // too.
            t[3] = t[4];
            t[5] = object(mask ? "ghelm1_2" : "ghelm0_2");
            if (visor)
                t[6] = object("gvisor0_2");
            // The order fixes slots 16 to 25: the first five are the r models and the last five
            // the l models, and both slotBone and the picks below rely on it.
            static const char* const kPads[10] = {"gblockr",  "gtrapr",  "gstickr", "gtrapr_0",
                                                  "gtrapr_1", "gblockl", "gtrapl",  "gstickl",
                                                  "gtrapl_0", "gtrapl_1"};
            for (int k = 0; k < 10; ++k)
                t[16 + k] = object(kPads[k]);
            // With the flag set a goalie gets the r blocker and stick and the l trapper; otherwise
            // the other way round.
            t[7] = left ? t[16] : t[21];
            t[8] = left ? t[22] : t[17];
            t[10] = left ? t[18] : t[23];
            t[14] = left ? t[25] : t[20];
            t[15] = left ? t[24] : t[19];
            t[33] = skin("goalieS", true);
            if (RenderSkin* r = skin("goalieR", true)) {
                r->HideParts(mask ? "MASK" : "HELM");
                t[36] = r;
            }
        }
        if (actors != nullptr)
            if (RenderSkin* s = actors->CreateSkin(ActorsFileManager::kModelShadow, skeleton, i)) {
                s->poseMode4 = true;
                t[34] = s;
            }
        // The bare hands: skins over the hand skeletons, posed by the hand
        // figures riding on this player's hands (their grips asked first).
        for (int k = 0; k < 2; ++k) {
            CSkeleton* hand =
                k == 0 ? BODYPART_GetLeftHandSkeleton() : BODYPART_GetRightHandSkeleton();
            if (hand == nullptr || BODYPART_GetParts(1 + k) == nullptr)
                continue;
            const int index = modelIndex(k == 0 ? "lefthand" : "righthand");
            if (RenderSkin* s = index >= 0 ? players->CreateSkin(index, i, hand) : nullptr) {
                s->poseMode3 = true;
                t[kSlotHandLeft + k] = s;
            }
        }
        if (auto* r = asModel(t[36]))
            t[35] = CHR_New<ReflectionObject>("ReflectionObject", r);
        if (t[6] != nullptr) {
            asModel(t[6])->SetRenderState(2, 2);
            asModel(t[6])->SetRenderState(8, 0);
        }
        std::copy(t, t + kPlayerSlots, o.drawn);
        // Gloves show at first; ChooseParts puts a bare hand in only when it takes the glove out.
        o.drawn[kSlotHandLeft] = o.drawn[kSlotHandRight] = nullptr;
    }
    for (int i = 0; i < count; ++i)
        objects[i].bench = players->CreateObject(10 + i % 6);
}

void PlayerObjects::Release() {
    for (int i = 0; i < count; ++i)
        objects[i].Reset();
    delete[] objects;
    objects = nullptr;
    count = 0;
}

void PlayerObjects::ApplyUniform(int i, CTextureLibrary* library) {
    PlayerObject* o = Get(i);
    if (o == nullptr || library == nullptr)
        return;
    auto bind = [&](CRenderObj* part) {
        if (CRenderObjFastModel* m = asModel(part))
            library->ForEach(m, CTextureLibrary::ApplyTextureToModel,
                             CTextureLibrary::ApplyFileToModel);
    };
    forEachUnique(*o, [&](CRenderObj* part, int) { bind(part); });
    // The bench figure is outside the slot table and has to be bound on its own.
    bind(o->bench);
}

void PlayerObjects::AddTextureFile(int i, CTextureFile* file) {
    PlayerObject* o = Get(i);
    if (o == nullptr || file == nullptr)
        return;
    forEachUnique(*o, [&](CRenderObj* part, int) {
        if (CRenderObjFastModel* m = asModel(part))
            m->ApplyTextureFile(file);
    });
    if (o->bench != nullptr)
        o->bench->ApplyTextureFile(file);
}

void PlayerObjects::SetFace(int i, CRenderObj* face) {
    // Written to both tables because CollectPass reads drawn and Reset looks in full for the part
    // it must not delete. The previous face is not freed here, and Build's Reset clears the slot,
    // so the face has to be set again after a rebuild.
    if (PlayerObject* o = Get(i))
        o->full[kSlotFace] = o->drawn[kSlotFace] = face;
}

void PlayerObjects::SetNumbers(int side, CTextureFile* file) {
    for (int i = 0; i < count; ++i)
        if (objects[i].actor != nullptr && objects[i].actor->group == side)
            PLAYEROBJ_SetJerseyNumber(objects[i].full, file, objects[i].actor->values[0]);
}

void PlayerObjects::SetCaptainLetters(int side, CTextureFile* file) {
    for (int i = 0; i < count; ++i) {
        const CRenderActor* a = objects[i].actor;
        if (a == nullptr || a->group != side)
            continue;
        // Captain wins when both bits are set, so a player wears one letter.
        if (a->secondWord & 4)
            PLAYEROBJ_BindCaptainLetter(objects[i].full, file);
        else if (a->secondWord & 8)
            PLAYEROBJ_BindAssistantLetter(objects[i].full, file);
    }
}

// Only swaps pointers: Build made both hand sets, so no model is created or freed when the flag
// changes.
void PlayerObjects::ApplyHandedness(int i) {
    PlayerObject* o = Get(i);
    if (o == nullptr || o->actor == nullptr)
        return;
    CRenderObj** t = o->full;
    const bool left = (o->actor->secondWord & 1) != 0;
    if (!o->IsGoalie()) {
        t[9] = left ? t[27] : t[26];
    } else {
        t[7] = left ? t[16] : t[21];
        t[8] = left ? t[22] : t[17];
        t[10] = left ? t[18] : t[23];
        t[14] = left ? t[25] : t[20];
        t[15] = left ? t[24] : t[19];
    }
    for (int s : {7, 8, 9, 10, 14, 15})
        o->drawn[s] = t[s];
}

PlayerReflectionHook* PlayerObjects::GetReflectionHook(int i) {
    PlayerObject* o = Get(i);
    return o != nullptr ? &o->hook : nullptr;
}

// No shadow or reflection for a negative state, state 6 or a hidden player; a player without his
// stick, as in a fight, gets the stickless shadow. Either list may be null to skip it.
void PlayerObjects::CollectShadow(int i, CRenderObjGroup* shadows, CRenderObjGroup* reflections) {
    PlayerObject* o = Get(i);
    if (o == nullptr || o->renderState < 0 || o->renderState == 6 || o->hook.hidden)
        return;
    const bool stick = (PLAYEROBJ_GetEquipment(i).stick & 2) != 0;
    CRenderObj* shadow = o->full[stick ? kSlotShadow : kSlotShadowNoStick];
    if (shadows != nullptr && shadow != nullptr)
        shadows->Append(shadow);
    if (reflections != nullptr && o->full[kSlotReflection] != nullptr)
        reflections->Append(o->full[kSlotReflection]);
}

// The state picks what is appended: 7 and 8 give helmet and visor, 3 and 6 the bench figure, 0 to
// 2 the group filled with that pass. State 8 goes on to the pass code, but there is no pass 8, so
// nothing more is added; a negative state adds nothing.
void PlayerObjects::CollectDrawn(int i, CRenderObjGroup* list) {
    PlayerObject* o = Get(i);
    if (o == nullptr || list == nullptr)
        return;
    const int s = o->renderState;
    if (s < 0)
        return;
    o->group.Clear();
    o->PlaceParts();
    if (s == 7 || s == 8) {
        if (o->full[kSlotHelmet] != nullptr)
            list->Append(o->full[kSlotHelmet]);
        if (o->full[kSlotVisor] != nullptr)
            list->Append(o->full[kSlotVisor]);
        if (s == 7)
            return;
    }
    o->ChooseParts();
    if (s == 3 || s == 6) {
        if (o->bench == nullptr)
            return;
        const CFMatrix4* m = CHRInterface::GetActorTransform(i);
        const float x = m != nullptr ? m->m[3][0] : 0;
        const float scale = o->actor != nullptr && o->actor->sizeA > 0 ? o->actor->sizeA : 1;
        // A quarter turn about the vertical, facing the ice from either bench.
        const float sine = x > 0 ? -1.0f : 1.0f;
        CFMatrix4& b = o->bench->transform;
        b.Identity();
        b.m[0][0] = 0;
        b.m[0][2] = -sine * scale;
        b.m[1][1] = scale;
        b.m[2][0] = sine * scale;
        b.m[2][2] = 0;
        if (m != nullptr)
            for (int k = 0; k < 3; ++k)
                b.m[3][k] = m->m[3][k];
        list->Append(o->bench);
        return;
    }
    o->CollectPass(s, o->drawn);
    if (CRenderObj* node = o->GetPassNode(s))
        list->Append(node);
}
