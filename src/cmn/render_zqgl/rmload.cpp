/*
 * Loads what a match's scene needs and hangs it into the render tree. RMLoad prepares the render
 * interface, runs LoadModels and places the cone lights only once that has succeeded. LoadModels
 * queues all its files, reads them in one go, builds textures before models, and then the arena
 * and the managers that use both. A damaged file is reported and mostly skipped, while an object
 * that cannot be made ends the load with false. The competition code must be set before RMLoad,
 * because it picks the trophy's file names.
 */
#include "cmn/render_zqgl/rmload.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/crowdbulbs.h"
#include "cmn/render_zqgl/delayedprim.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/lightmanager.h"
#include "cmn/render_zqgl/props.h"
#include "cmn/render_zqgl/rendernew.h"
#include "cmn/render_zqgl/screenfx.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/texture_manager.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/multiload.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>

namespace {

constexpr const char* kArchive = "gamedata/characs.viv";
constexpr int kMarkerSlot = 10;
// Components in the order the arena loader takes them: glass, net, puck,
// board, stadium, ice, crowd, light, scoreboard (slots of the arena set).
constexpr int kArenaOrder[ArenaComponents::kCount] = {3, 2, 5, 1, 4, 0, 6, 7, 8};
constexpr int kCrowdComponent = 6;

int s_competitionCode = 0;
std::uint8_t s_arenaFlag = 0;
// A flag of its own is needed because the slot may have been empty before: a null s_previousMarker
// does not tell whether the slot was taken.
bool s_markerTaken = false;
CRenderObjFastModel* s_previousMarker = nullptr;

// The constant false lets a caller report and give up in one expression, as in "ok = pointer ||
// failed(name)".
bool failed(const char* object) {
    PRINT(PRINT_ALERT, "HockeyRenderScene::LoadModels - unable to create %s\n", object);
    return false;
}

// Every file the scene's archive is asked for is in the generated content:
// one it does not give whole is damage to it.
void reportDamaged(const char* member, const char* what) {
    FILELOC_damagedmember(kArchive, member, what);
}

} // namespace

void RENDER_SetCompetitionCode(int code) {
    s_competitionCode = code;
}

int RENDER_GetCompetitionCode() {
    return s_competitionCode;
}

TrophyChoice RENDER_ChooseTrophy(int code) {
    switch (code) {
    case 3:
        return {"ELIT", "ELIT"};
    case 4:
        return {"SMLG", "SMLG"};
    case 5:
        return {"DEL0", "DELL"};
    default:
        return {"VCUP", "VCUP"};
    }
}

// LoadModels calls this once to queue the files and again to fetch them, so both passes must use
// the same code. With code 5, slot 1 asks for DELL.ord and DELL.orl while the trophy's texture
// comes from DEL0.fsh.
const char* RENDER_SceneModelName(int slot, int code) {
    switch (slot) {
    case 1:
        return RENDER_ChooseTrophy(code).model;
    case 6:
        return "medal";
    case 10:
        return "towel";
    case 11:
        return "waterbottle";
    case 12:
        return "hat";
    case 13:
        return "table";
    case 14:
        return "clipboard";
    case 15:
        return "rep_ind";
    default:
        return nullptr;
    }
}

std::uint8_t RENDER_GetArenaFlag() {
    return s_arenaFlag;
}

// Clearing the flag makes a second call do nothing and lets the next load save the slot's occupant
// afresh.
void RENDER_RestoreMarkerSlot() {
    if (!s_markerTaken)
        return;
    CRender::SetModelSlot(kMarkerSlot, s_previousMarker);
    s_previousMarker = nullptr;
    s_markerTaken = false;
}

// A missing render interface is no failure: the reset and the cone lights are both left out and
// the models still load. A missing scene is one.
bool RMLoad(const GamePrefs& prefs) {
    s_arenaFlag = prefs.words[8] != 0 ? 1 : 0;
    CHRInterface* hr = CHRInterface::Get();
    if (hr) {
        hr->actorList = RENDER_GetActorList();
        hr->selectedA = hr->selectedB = -1;
    }
    HockeyRenderScene* scene = RENDER_GetScene();
    if (!scene || !scene->LoadModels())
        return false;
    for (int i = 0; hr && i < SWEEP_LIGHTS; ++i) {
        const SweepLightRow& row = g_SweepLights[i];
        const CFVector4 p{row.x, row.y, row.z, 1};
        // The bytes go in the order blue, green, red, alpha. The cast truncates, so a component of
        // 0.5 becomes 127; rows have to stay within 0 to 1 to fit a byte.
        const std::uint8_t colour[4] = {std::uint8_t(row.blue * 255), std::uint8_t(row.green * 255),
                                        std::uint8_t(row.red * 255), std::uint8_t(row.alpha * 255)};
        hr->PlaceConeLight(i, p, p, colour, row.cone, row.range, row.intensity);
    }
    return true;
}

// The .orl buffers belong to this method from the moment they are fetched until the tint is in the
// tree, so each return in between has to call freeOrl first.
bool HockeyRenderScene::LoadModels() {
    CHRScene* scene = root;
    if (!scene)
        return failed("CHRScene");
    characters = renderNew<CharacterRenderSystem>("CharacterRenderSystem");
    if (!characters)
        return failed("CharacterRenderSystem");
    characters->Init();
    characters->PlaceInScene(scene);

    char name[64];
    CMultipleFileLoader files(36, 1, 0);
    files.AddArchive(kArchive, true);
    files.AddFile("plyrind.ffn", true);
    const TrophyChoice trophy = RENDER_ChooseTrophy(s_competitionCode);
    const char* const textureNames[kTextureFiles] = {"plyrind", "misc", trophy.textureFile};
    for (const char* t : textureNames) {
        std::snprintf(name, sizeof name, "%s%s", t, ".fsh");
        files.AddFile(name, true);
    }
    for (int slot = 0; slot < kModelSlots; ++slot)
        if (const char* model = RENDER_SceneModelName(slot, s_competitionCode)) {
            std::snprintf(name, sizeof name, "%s.ord", model);
            files.AddFile(name, true);
            std::snprintf(name, sizeof name, "%s.orl", model);
            files.AddFile(name, false); // from the top of the heap: no hole once freed
        }
    // Everything has to be queued before this call; the GetFile calls below ask for the same names
    // again.
    files.Load();

    // The library is registered with the texture manager only while the models are built. The
    // texture files are still used after it is deleted, so they have to outlive it, and
    // textureFiles keeps them.
    CTextureLibrary* library = new CTextureLibrary(kTextureFiles, 0);
    if (!library)
        return failed("CTextureLibrary");
    for (int i = 0; i < kTextureFiles; ++i) {
        std::snprintf(name, sizeof name, "%s%s", textureNames[i], ".fsh");
        std::uint32_t size = 0;
        void* fsh = files.GetFile(name, &size);
        if (!fsh) {
            reportDamaged(name, "HockeyRenderScene::LoadModels - missing, or it does not unpack");
            // If the report returns, the load goes on without this texture file; ok is not
            // touched.
            continue;
        }
        CTextureFile* file = new CTextureFile(fsh, size, true);
        if (!file) {
            MEM_freebuffer(fsh);
            delete library;
            return failed("CTextureFile");
        }
        if (!file->GetArchive()) { // refused; the file freed its image
            delete file;
            reportDamaged(name, "HockeyRenderScene::LoadModels - not an image archive");
            continue;
        }
        textureFiles[i] = file;
        library->SetTextureFile(i, file, false);
        file->CreateTextures(false);
    }
    CTextureManager* manager = CTextureManager::GetInstance();
    if (manager)
        manager->AddLibrary(library);

    std::uint8_t* orl[kModelSlots] = {};
    bool ok = true;
    // An object that cannot be made stops the loop through ok, while a missing file only skips its
    // slot.
    for (int slot = 0; ok && slot < kModelSlots; ++slot) {
        const char* model = RENDER_SceneModelName(slot, s_competitionCode);
        if (!model)
            continue;
        std::uint32_t ordSize = 0, orlSize = 0;
        std::snprintf(name, sizeof name, "%s.ord", model);
        auto* ord = static_cast<std::uint8_t*>(files.GetFile(name, &ordSize));
        std::snprintf(name, sizeof name, "%s.orl", model);
        // Fetched before the .ord is checked, so that the buffer is recorded and freed later even
        // when the model itself is missing.
        orl[slot] = static_cast<std::uint8_t*>(files.GetFile(name, &orlSize));
        if (!ord) {
            reportDamaged(model, "HockeyRenderScene::LoadModels - a model is missing, or it does "
                                 "not unpack");
            continue;
        }
        models[slot] = renderNew<CRenderFastModel>("CRenderFastModel", model, ord, ordSize,
                                                   orl[slot], orlSize, true);
        if (!models[slot]) {
            // No model took the .ord data over, so it is released here; the .orl buffer waits for
            // freeOrl.
            MEM_freebuffer(ord);
            reportDamaged(model, "HockeyRenderScene::LoadModels - not a model the render layer "
                                 "takes");
            ok = failed("CRenderFastModel");
        } else if (models[slot]->GetPartCount() == 0) { // its object did not link
            // A model without parts is reported but stays in its slot, and the load carries on.
            reportDamaged(model, "HockeyRenderScene::LoadModels - not a model the render layer "
                                 "takes");
        }
    }
    if (ok) {
        replayIndicator =
            renderNew<CRenderObjFastModel>("CRenderObjFastModel", models[kReplayIndicatorSlot]);
        ok = replayIndicator || failed("CRenderObjFastModel");
    }
    // The manager has to let go of the library before the delete, or it would keep a pointer to
    // freed memory. This runs after a failed model too.
    if (manager)
        manager->RemoveLibrary(library);
    delete library;

    // A missing font file is only reported, whereas a font object that cannot be made fails the
    // load and gives its buffer back.
    if (ok) {
        std::uint32_t size = 0;
        void* ffn = files.GetFile("plyrind.ffn", &size);
        if (!ffn)
            reportDamaged("plyrind.ffn", "HockeyRenderScene::LoadModels - missing, or it does not "
                                         "unpack");
        if (ffn) {
            indicatorFont = new CRenderFont(ffn, size, true);
            if (!indicatorFont) {
                MEM_freebuffer(ffn);
                ok = failed("CRenderFont");
            }
        }
        RENDER_SetIndicatorFont(indicatorFont);
    }
    // Comes after the last GetFile. The .orl buffers already taken are released separately below.
    files.Unload();
    auto freeOrl = [&] {
        // Each pointer is cleared after its free, so a repeated call finds nothing left to
        // release.
        for (std::uint8_t*& buffer : orl)
            if (buffer) {
                MEM_freebuffer(buffer);
                buffer = nullptr;
            }
    };
    if (!ok) {
        freeOrl();
        return false;
    }

    characters->ApplyMiscTextures(textureFiles[1]);
    ArenaComponents* arena = ArenaComponents::Create(0xFFF);
    arenaLoader = renderNew<ArenaFileLoader>("ArenaFileLoader");
    if (!arena || !arenaLoader) {
        freeOrl();
        // If the component set exists, the loader must be the one that failed; when both are null
        // the set is named.
        return failed(arena ? "ArenaFileLoader" : "ArenaComponents");
    }
    for (int slot : kArenaOrder)
        arenaLoader->AddComponent(arena->component[slot]);
    const std::uint8_t arenaBytes[18] = {};
    arenaLoader->Load(ARENA_MakeSettings(0, g_GameData.optionWord, arenaBytes), scene);

    lights = renderNew<CHRLightManager>("CHRLightManager");
    effects = renderNew<CHREffectsManager>("CHREffectsManager");
    props =
        renderNew<CHRPropManager>("CHRPropManager", static_cast<CRenderFastModel* const*>(models));
    crowdBulbs = renderNew<CHRCrowdBulbs>("CHRCrowdBulbs");
    // All four are created before the check, and the chain names the first one that is null: with
    // effects and props both missing, the report says "CHREffectsManager".
    const char* missing = !lights       ? "CHRLightManager"
                          : !effects    ? "CHREffectsManager"
                          : !props      ? "CHRPropManager"
                          : !crowdBulbs ? "CHRCrowdBulbs"
                                        : nullptr;
    if (missing) {
        freeOrl();
        return failed(missing);
    }
    scene->InsertAfter("Glass Group", crowdBulbs);

    ArenaComponent* crowd = arena->component[kCrowdComponent];
    // Without a crowd component the characters are told so with a null texture.
    characters->SetCrowdTexture(crowd ? crowd->GetTextureFile(0) : nullptr);
    // The glass reflections' sections stand on the glass's stencil models.
    auto* glass = dynamic_cast<GlassComponent*>(arena->component[3]);
    characters->reflectionZones.Create(glass ? glass->Glass() : nullptr);

    // Appending keeps the call order: lights, characters, effects, then the hook. Moving one of
    // these lines changes its place in the tree.
    scene->AppendTo(CHRScene::kInitial, lights);
    scene->AppendTo(CHRScene::kInitial, characters);
    scene->AppendTo(CHRScene::kInitial, effects);
    scene->AppendTo(CHRScene::kInitial, &hook);

    if (!lights->SetupOmniLights(scene)) {
        freeOrl();
        return false;
    }
    lightEffects = CHRLightEffectsGroup::Create();
    if (!lightEffects) {
        freeOrl();
        return failed("CHRLightEffectsGroup");
    }
    scene->AppendTo(CHRScene::kIceAbove, lightEffects);

    indicators = &CHRIndicators::Get();
    indicators->Setup(textureFiles[0]);
    scene->InsertBefore("Ice Above Group", indicators);
    scene->AppendTo(CHRScene::kOffPlay, props);

    replayIndicator->SetRenderState(7, 1);
    replayIndicator->SetRenderState(6, 1);
    replayIndicator->SetRenderState(2, 1);
    // If an earlier load's marker was never restored, the slot still holds that load's indicator.
    // The guard keeps the occupant saved first from being replaced by it.
    if (!s_markerTaken) {
        s_previousMarker = CRender::GetModelSlot(kMarkerSlot);
        s_markerTaken = true;
    }
    CRender::SetModelSlot(kMarkerSlot, replayIndicator);

    // The delayed primitives are optional and simply left out when there are none; the tint below
    // is required, though it is created with a null texture if its file is missing.
    if (CHRDelayedPrim* prim = CHRDelayedPrim::Get())
        scene->AppendTo(CHRScene::kTransparent, prim);
    tint = renderNew<HRTint>("HRTint",
                             textureFiles[0] ? textureFiles[0]->FindTexture("TINT") : nullptr);
    if (!tint) {
        freeOrl();
        return failed("HRTint");
    }
    scene->AppendTo(CHRScene::kTransparent, tint);
    // From here on no .orl buffer is held, which is why the depth-of-field failure below can
    // return directly.
    freeOrl();

    DepthOfFieldRenderObj* dof =
        renderNew<DepthOfFieldRenderObj>("DepthOfFieldRenderObj", viewPort);
    if (!dof)
        return failed("DepthOfFieldRenderObj");
    DepthOfFieldRenderObj::Set(dof);
    // Placed behind the whole transparent group, and so after the delayed primitives and the tint
    // added above.
    scene->InsertAfter("Transparent Group", dof);
    return true;
}
