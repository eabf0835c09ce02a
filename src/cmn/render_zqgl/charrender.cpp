/*
 * Builds the characters' models and decides each frame which of them are drawn, shadowed and
 * mirrored. Init registers the records with the managers, loads the files, builds the models and
 * only then binds textures to them. Update empties the four render groups, moves the records to
 * the current poses, has them classified and refills the groups from the resulting states. The
 * groups only borrow the objects, which must therefore leave the groups before they are deleted.
 */
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/spray.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/actorsfile.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/faceman.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/render_zqgl/uniforms.h"
#include "cmn/shell/mainwindow.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/zqgl/device.h"

#include <cstring>

namespace {

// The actor handles of the seven slots: both coaches, the referee, the crowd
// actor, both nets' actors and the puck's actor.
constexpr int kSlotHandles[CharacterRenderSystem::kActorSlots] = {42, 43, 40, 41, 44, 45, 46};

bool hasStencil() {
    ZQGL::Device* context = CRender::GetContext();
    return context != nullptr && context->GetStencilBits() != 0;
}

void pushNoCull(CRenderObj*) {
    RENDERSTATE_Push(5, 0);
}
void popNoCull(CRenderObj*) {
    RENDERSTATE_Pop(5);
}
// Each shadow pixel is darkened once: the stencil marks what a shadow drew.
void shadowsBegin(CRenderObj*) {
    RENDERSTATE_Push(5, 0);
    SHADOW_ResetDrawCount();
    CRender::BeginStencilMarkIfAvailable();
}
// Undoes shadowsBegin in reverse order; the pushed state would otherwise stay in force for
// whatever is drawn next.
void shadowsEnd(CRenderObj*) {
    CRender::EndStencilMarkIfAvailable();
    RENDERSTATE_Pop(5);
}

// Takes the objects out without deleting them, since Update appends the same ones again in the
// next frame.
void empty(CRenderObjGroup& group) {
    while (group.first != nullptr)
        group.Remove(group.first);
}

int tuning(const char* name) {
    const TuningEntry* e = TUNING_FindEntry(TUNING_PLAYER, name);
    // A missing entry counts as 1, so a drawing switch that is not in the tuning data is on.
    return e != nullptr ? e->intValue : 1;
}

// Prefers the interface's own list and falls back to the renderer's. A handle out of range gives
// null, which the records accept as having no actor.
CRenderActor* actorOf(int handle) {
    CHRInterface* ui = CHRInterface::Get();
    CRenderActorList* list =
        ui != nullptr && ui->actorList != nullptr ? ui->actorList : RENDER_GetActorList();
    return list != nullptr && handle >= 0 && handle < list->count ? list->Get(handle) : nullptr;
}

// Row 3 of the transform holds the position, and the centre is set 144 units above it. Without a
// transform the record keeps its last centre.
void centreOn(LODRecord& record, int handle) {
    if (const CFMatrix4* m = CHRInterface::GetActorTransform(handle))
        record.centre = {m->m[3][0], m->m[3][1] + 144.0f, m->m[3][2], 1};
}

// Before each figure is drawn: its cell of the crowd sheet.
void figureCell(CRenderObj* object) {
    auto* skin = static_cast<RenderSkin*>(object);
    float u = 0, v = 0;
    CROWD_FigureCell(skin->instance, &u, &v);
    if (auto* offset = static_cast<float*>(skin->FindPartSymbol("Coordinate4::UVOffset"))) {
        const float cell[4] = {u, v, 0, 0};
        std::memcpy(offset, cell, sizeof cell);
    }
    if (auto* matrix = static_cast<CFMatrix4*>(skin->FindPartSymbol("Matrix::UVMatrix"))) {
        matrix->Identity();
        matrix->m[3][0] = u;
        matrix->m[3][1] = v;
    }
}

} // namespace

// The sheet has six columns and three rows, and figures count from 47. Figure 55 is cell 8, column
// 2 of row 1, so u = 2/6 and v = 1/3. Figures below 47 take the first cell.
void CROWD_FigureCell(int figure, float* u, float* v) {
    const int i = figure >= 47 ? figure - 47 : 0;
    if (u != nullptr)
        *u = float(i % 6) * (1.0f / 6.0f);
    if (v != nullptr)
        *v = float(i / 6) * (1.0f / 3.0f);
}

bool CrowdFigureRecord::IsVisible() const {
    // Unused records have figure -1, and the first test stops them before a negative index could
    // be asked for.
    return figure >= 47 && CHRInterface::GetPropVisibility(figure - 47) > 0;
}

CharacterRenderSystem::CharacterRenderSystem() {
    // Each hook that pushes a state needs its partner that pops it on the same group. The glass
    // reflections get no pair here.
    iceReflections.preRender = pushNoCull;
    iceReflections.postRender = popNoCull;
    characters.preRender = pushNoCull;
    characters.postRender = popNoCull;
    shadows.preRender = shadowsBegin;
    shadows.postRender = shadowsEnd;
}

CharacterRenderSystem::~CharacterRenderSystem() {
    empty(iceReflections);
    empty(shadows);
    empty(characters);
    empty(glassReflections);
    HockeyRenderScene* scene = RENDER_GetScene();
    // The groups are members of this object, so the scene must drop its links to them before they
    // are gone. The cast gives the list a single pointer type.
    for (CRenderObjGroup* g :
         {&iceReflections, &shadows, &characters, static_cast<CRenderObjGroup*>(&glassReflections)})
        if (scene != nullptr && scene->root != nullptr)
            scene->root->Unlink(g);
    // The objects go before the models and textures they point into.
    players.Release();
    ReleaseActorSlots();
    ReleaseCrowdFigures();
    CHRFileManager* managers[5] = {uniforms, playerFiles, faces, crowd, actors};
    for (CHRFileManager* m : managers)
        if (m != nullptr) {
            m->ReleaseModels();
            m->ReleaseTextures();
            delete m;
        }
}

int CharacterRenderSystem::PlayerDetailLevel(int detail) {
    // The limits are exclusive: 205 gives level 4, 204 gives 2, 102 gives 1 and 61 gives 0. Level
    // 3 is never returned.
    return detail > 204 ? 4 : detail > 102 ? 2 : detail > 61 ? 1 : 0;
}

bool CharacterRenderSystem::Init() {
    players.Create(kPlayers, 0);
    // Must run before BuildCrowdFigures, which creates skins only for the records filled here.
    FindCrowdFigures();
    for (int i = 0; i < kPlayers; ++i) {
        playerRecords[i].actor = actorOf(i);
        // Both managers share the one record, but Update runs only one of them per frame, so the
        // state is that manager's. They sort their own pointers, so playerRecords[i] remains
        // player i.
        onPlayPlayers.Add(&playerRecords[i]);
        offPlayPlayers.Add(&playerRecords[i]);
    }
    for (int s = 0; s < kActorSlots; ++s) {
        actorSlots[s].handle = kSlotHandles[s];
        actorSlots[s].record.slotHandle = kSlotHandles[s];
        actorSlots[s].record.actor = actorOf(kSlotHandles[s]);
        // Slot order matters here: ActorOnPlayLODManager treats its first two records differently,
        // and these are handles 42 and 43.
        onPlayActors.Add(&actorSlots[s].record);
        offPlayActors.Add(&actorSlots[s].record);
    }
    for (CrowdFigureRecord& figure : crowdFigures)
        crowdVisibility.Add(&figure);
    RenderPlayer_ApplySwitches();

    uniforms = new PlayerUniformManager;
    playerFiles = new PlayerFileManager;
    faces = new FaceManager;
    crowd = new NISCrowdFileManager;
    actors = new ActorsFileManager;
    ACTORS_SetFileManager(actors);
    CHRFileManager* managers[5] = {uniforms, playerFiles, faces, crowd, actors};
    // All five managers add their files before the first of them loads.
    for (CHRFileManager* m : managers) {
        WaitForMainWindow();
        m->AddFiles();
    }
    for (CHRFileManager* m : managers) {
        WaitForMainWindow();
        m->Load();
    }
    // The figures are closed meshes, so their faces turned away are hidden:
    // culled, the software rasteriser never sets them up. Each model's
    // content says which winding is away (a mirrored reflection's is the
    // other); the glass visors, seen through, are drawn whole.
    RENDERSTATE_Push(8, 1);
    players.Build(playerFiles, actors);
    BuildCrowdFigures();
    BuildActorSlots();
    // Needs the player objects made by Build above and the files loaded before it.
    BindTextures();
    RENDERSTATE_Pop(8);
    // Set last, because Update draws nothing until it is set.
    initialised = 1;
    return true;
}

void CharacterRenderSystem::BuildActorSlots() {
    CSkeleton* skeleton = SKELETON_Get();
    auto skin = [&](int model, int handle) -> CRenderObjFastModel* {
        return actors != nullptr ? actors->CreateSkin(model, skeleton, handle) : nullptr;
    };
    // Coaches, the referee with his reflection and shadow, then one model
    // for each further slot that has one.
    static const int kModels[kActorSlots] = {0, 1, 2, 3, 6, 7, -1};
    // The model table runs in the order of kSlotHandles. The -1 at its end means that handle 46
    // gets no model here.
    for (int s = 0; s < kActorSlots; ++s) {
        ActorRenderSlot& slot = actorSlots[s];
        if (kModels[s] >= 0)
            slot.models[0] = skin(kModels[s], slot.handle);
    }
    // Slot 2 is handle 40. His mirrored skin is kept in models[1] and also wrapped in the
    // reflection object, so Update leaves it out of the ordinary characters.
    ActorRenderSlot& referee = actorSlots[2];
    if (CRenderObjFastModel* r = skin(ActorsFileManager::kModelReflection, referee.handle)) {
        referee.models[1] = r;
        referee.reflection = CHR_New<ReflectionObject>("ReflectionObject", r);
    }
    referee.shadow = skin(ActorsFileManager::kModelShadow, referee.handle);
}

// Takes actors from index 47 on whose low four kind bits are 6 or 7, until the records are full;
// later matches are ignored. Records left over are reset to -1 and null, so a repeated search
// leaves no old figure behind.
void CharacterRenderSystem::FindCrowdFigures() {
    CRenderActorList* list = RENDER_GetActorList();
    int found = 0;
    for (int a = 47; list != nullptr && a < list->count && found < kCrowdFigures; ++a) {
        CRenderActor* actor = list->Get(a);
        const std::uint32_t kind = actor != nullptr ? actor->kindWord & 0xF : 0;
        if (kind != 6 && kind != 7)
            continue;
        crowdFigures[found].figure = a;
        crowdFigures[found].actor = actor;
        ++found;
    }
    for (int i = found; i < kCrowdFigures; ++i) {
        crowdFigures[i].figure = -1;
        crowdFigures[i].actor = nullptr;
    }
}

void CharacterRenderSystem::BuildCrowdFigures() {
    // Releasing first lets this be called again without leaking the earlier skins.
    ReleaseCrowdFigures();
    for (int i = 0; i < kCrowdFigures && crowd != nullptr; ++i) {
        if (crowdFigures[i].figure < 0)
            continue;
        // The skin poses the figure's own animated figure.
        crowdSkins[i] = crowd->CreateObject(crowdFigures[i].figure);
        if (crowdSkins[i] == nullptr)
            continue;
        crowdSkins[i]->preRender = figureCell;
        // A sheet set before the skins existed, or before a rebuild, is applied now.
        if (crowdTextures[i] != nullptr)
            crowdSkins[i]->ApplyTextureFile(crowdTextures[i]);
    }
}

void CharacterRenderSystem::ReleaseCrowdFigures() {
    // Taken by reference so that the array entry itself becomes null; Update and a rebuild test
    // the entries for null.
    for (CRenderObjFastModel*& skin : crowdSkins) {
        CHR_Delete(skin);
        skin = nullptr;
    }
}

void CharacterRenderSystem::ReleaseActorSlots() {
    for (ActorRenderSlot& slot : actorSlots) {
        // The reflection was made around models[1], so it is deleted before that skin.
        CHR_Delete(slot.reflection);
        CHR_Delete(slot.shadow);
        for (CRenderObjFastModel*& m : slot.models) {
            CHR_Delete(m);
            m = nullptr;
        }
        slot.reflection = slot.shadow = nullptr;
    }
}

// Each player gets his face texture, face object and uniform, then each of the two sides its
// numbers and captain's letters. A missing manager or uniform skips only its own part.
void CharacterRenderSystem::BindTextures() {
    for (int i = 0; i < kPlayers; ++i) {
        if (faces != nullptr) {
            players.AddTextureFile(i, faces->GetTextureFile(i));
            players.SetFace(i, faces->CreateObject(i));
        }
        if (CPlayerUniform* u = uniforms != nullptr ? uniforms->GetUniform(i) : nullptr)
            players.ApplyUniform(i, u->library);
    }
    for (int side = 0; side < 2 && uniforms != nullptr; ++side) {
        players.SetNumbers(side, uniforms->GetTeam(side).uniform);
        players.SetCaptainLetters(side, uniforms->GetTeam(side).uniform);
    }
}

// Update changes only the contents and visibility of these groups, never their place in the scene.
void CharacterRenderSystem::PlaceInScene(CHRScene* scene) {
    if (scene == nullptr)
        return;
    // Both after group 3: the glass reflections render right after it,
    // then the characters.
    scene->InsertAfter(CHRScene::kGroupNames[CHRScene::kIceAbove], &characters);
    // The glass reflections lie behind the glass, where the stands drawn
    // after the characters would cover them: they draw first in the glass's
    // own group, over whatever stands behind it.
    if (CRenderObjNamedGroup* glass = scene->GetGroup(CHRScene::kGlass))
        glass->Prepend(&glassReflections);
    scene->AppendTo(CHRScene::kIceBelow, &iceReflections);
    scene->InsertAfter(CHRScene::kGroupNames[CHRScene::kIceMiddle], &shadows);
}

void CharacterRenderSystem::Update() {
    empty(iceReflections);
    empty(shadows);
    empty(characters);
    empty(glassReflections);
    // The sorting and the picking only choose what the device draws: a
    // device nobody sees leaves the four groups empty, and with them every
    // figure's shadow, reflection and part updates.
    if (!initialised || !CRender::ShowsOutput())
        return;
    const CRenderViewPort* view = CRender::GetCurrentViewPort();
    // If the scene has no view either, the managers get null and count the records as outside the
    // view.
    if (view == nullptr)
        if (HockeyRenderScene* scene = RENDER_GetScene())
            view = scene->viewPort;
    // Centres must be current before Classify, which tests and measures the sphere around them.
    for (int i = 0; i < kPlayers; ++i)
        centreOn(playerRecords[i], i);
    for (ActorRenderSlot& slot : actorSlots)
        centreOn(slot.record, slot.handle);
    for (CrowdFigureRecord& figure : crowdFigures) {
        CFVector4 at;
        // Crowd figures are centred from bone 0 and not from an actor transform. If the bone
        // cannot be read, the last centre stays.
        if (figure.actor != nullptr && figure.actor->GetBonePosition(&at, 0))
            figure.centre = {at.x, at.y + 144.0f, at.z, 1};
    }
    // A replay uses the off-play managers even when the game itself is in play.
    const bool offPlay = CHRInterface::IsOutsidePlay() || CHRInterface::IsReplayActive();
    LODManager& actorManager = offPlay ? static_cast<LODManager&>(offPlayActors) : onPlayActors;
    LODManager& playerManager = offPlay ? static_cast<LODManager&>(offPlayPlayers) : onPlayPlayers;
    actorManager.Classify(view);
    playerManager.Classify(view);
    if (offPlay) {
        crowdVisibility.Classify(view);
        for (int i = 0; i < kCrowdFigures; ++i)
            if (crowdSkins[i] != nullptr && crowdFigures[i].state == 0)
                characters.Append(crowdSkins[i]);
    }
    // Read after Classify, which fetches the current detail. The other manager still holds the
    // value from its own last run.
    playerDetail = playerManager.detail;

    // An actor the director hides is neither drawn nor shadowed nor mirrored.
    CRenderActorList* list = RENDER_GetActorList();
    auto hidden = [list](int handle) {
        const CRenderActor* a = list != nullptr ? list->Get(handle) : nullptr;
        return a != nullptr && a->drawHidden != 0;
    };
    for (ActorRenderSlot& slot : actorSlots) {
        if (slot.record.state < 0 || hidden(slot.handle))
            continue;
        // The referee's mirrored skin is passed over because it is drawn through his reflection
        // object in the ice group.
        for (CRenderObjFastModel* m : slot.models)
            if (m != nullptr && m != actorSlots[2].models[1])
                characters.Append(m);
        if (slot.shadow != nullptr)
            shadows.Append(slot.shadow);
        if (slot.reflection != nullptr)
            iceReflections.Append(slot.reflection);
    }
    for (int i = 0; i < kPlayers; ++i) {
        PlayerObject* o = players.Get(i);
        if (o == nullptr)
            continue;
        const std::int32_t state = playerRecords[i].state;
        // Both culled states and a hidden actor become -1. Other states pass unchanged, including
        // 7, which the player rules give to culled records that still show a helmet.
        o->renderState = state == kLODOutside || state == kLODNotVisible || hidden(i) ? -1 : state;
        players.CollectDrawn(i, &characters);
        // The spray follows the figures drawn, from the pose they are drawn in.
        if (CRender::ShowsOutput())
            SPRAY_UpdatePlayer(i, o->renderState >= 0 && o->renderState <= 2);
        players.CollectShadow(i, &shadows, &iceReflections);
    }

    // The glass mirrors the players drawn this frame, through their
    // reflection skins.
    GlassReflectionHook hooks[kPlayers];
    int hooked = 0;
    // Each player adds at most one hook, so the array cannot overflow. Undrawn players, those in
    // state 6 and those with a hidden hook are left out, as are slots without a skin of the
    // expected type.
    for (int i = 0; i < kPlayers; ++i) {
        const PlayerObject* o = players.Get(i);
        if (o == nullptr || o->renderState < 0 || o->renderState == 6 || o->hook.hidden)
            continue;
        auto* skin = dynamic_cast<CRenderObjFastModel*>(o->full[kSlotReflectionSkin]);
        if (skin != nullptr)
            hooks[hooked++] = GlassReflectionHook{o->hook.handle, skin};
    }
    reflectionZones.BuildFrame(&glassReflections, hooks, hooked, view);

    const int level = PlayerDetailLevel(playerDetail);
    glassReflections.visible = tuning("Draw_Player_Glass_Reflections") == 1;
    iceReflections.visible = playerDetail > 102 && tuning("Draw_Player_Ice_Reflections") == 1;
    shadows.visible = level > 0 && tuning("Draw_Player_Shadows") == 1;
    characters.visible = tuning("Draw_Players") == 1;
    // This overrides the switches above, so shadows and glass reflections need a stencil and a
    // detail of at least 154. At detail 120 the ice reflections may still show while these two are
    // off.
    if (!hasStencil() || playerDetail <= 153)
        shadows.visible = glassReflections.visible = false;
}

// A null file clears the remembered texture, but the models keep the one they have.
void CharacterRenderSystem::ApplyMiscTextures(CTextureFile* misc) {
    for (int slot = 0; slot < kActorSlots; ++slot) {
        if (slot == 2) // the referee keeps his own
            continue;
        actorTextures[slot] = misc;
        for (CRenderObjFastModel* m : actorSlots[slot].models)
            if (m != nullptr && misc != nullptr)
                m->ApplyTextureFile(misc);
    }
}

// The file is remembered for each figure even when its skin does not exist yet, so that
// BuildCrowdFigures can apply it later.
void CharacterRenderSystem::SetCrowdTexture(CTextureFile* file) {
    for (int i = 0; i < kCrowdFigures; ++i) {
        crowdTextures[i] = file;
        if (crowdSkins[i] != nullptr && file != nullptr)
            crowdSkins[i]->ApplyTextureFile(file);
    }
}

// Applies the handedness first and then the player's uniform again. Without the uniform manager
// neither step is done.
void CharacterRenderSystem::RefreshPlayerModel(int player) {
    if (uniforms == nullptr)
        return;
    players.ApplyHandedness(player);
    if (CPlayerUniform* u = uniforms->GetUniform(player))
        players.ApplyUniform(player, u->library);
}
