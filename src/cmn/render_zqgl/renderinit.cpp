/*
 * Brings up and tears down what a match needs for drawing, and routes a few event messages into
 * the scene. Start-up goes in steps: RENDER_PreInitState makes the system state, RENDER_InitViews
 * the root scene, camera and view port, and RENDER_InitScene builds the hockey scene on those,
 * then adds the handlers and render actors. The objects sit in file-level pointers that the
 * getters hand out, null before start-up and after RENDER_Shutdown. Shutdown takes things apart in
 * an order set by what still refers to what.
 */
#include "cmn/render_zqgl/renderinit.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/actorevents.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/crowdmood.h"
#include "cmn/render_zqgl/delayedprim.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/rendernew.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/spray.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/replay/camdetail.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture_manager.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/synctask.h"

#include <new>

namespace {

RenderRinkGeometry s_rink;
CHRScene* s_root = nullptr;
CRenderCamera* s_camera = nullptr;
CRenderViewPort* s_viewPort = nullptr;
HockeyRenderScene* s_scene = nullptr;
const GamePrefs* s_prefs = nullptr;
// Borrowed from the caller of ICInit; it is forgotten at shutdown, not freed.
const void* s_font = nullptr;
std::int32_t s_reflectionDetail[3] = {};
// The optional features the cameras rank by detail, on while ranked within
// the setting that applies.
std::int32_t s_detailFeatures[4] = {1, 1, 1, 1};

void RegisterDetailFeatures() {
    static constexpr struct {
        const char* name;
        float base;
    } kFeatures[] = {
        {"Scratch Texture", 0.2f},
        {"Crowd LOD", 0.2f},
        {"Arena Reflections", 0.1f},
        {"Glass Texture", 0.1f},
    };
    // The registration hands over the address of each word, so the table's order must match both
    // s_detailFeatures and the feature numbers in the header. Swapping two rows would make
    // RENDER_DetailFeatureOn answer for the wrong feature.
    for (int i = 0; i < 4; ++i)
        CM_RegisterDetailFeature(kFeatures[i].name, &s_detailFeatures[i], kFeatures[i].base,
                                 nullptr, 0);
}

} // namespace

bool RENDER_DetailFeatureOn(int feature) {
    return feature >= 0 && feature < 4 && s_detailFeatures[feature] == 1;
}

namespace {
// What the render actors' events ask of the scene.
class SceneActorEvents final : public IRenderActorScene {
public:
    int NotifyLamp(int id, int flag, int value) override {
        CHRInterface* hr = CHRInterface::Get();
        return hr ? hr->NotifyLamp(id, flag, value) : 0;
    }
    // The event's context is the point (x, y, z floats) at the door.
    void SetDoorAt(const void* context, int open, int value) override {
        if (!context)
            return;
        const auto* p = static_cast<const float*>(context);
        RENDER_SetDoor(RENDER_FindDoorAt(CFVector3(p[0], p[1], p[2])), open, value);
    }
    void GlassHitNotice(const void* context, float value) override {
        RENDER_GlassHitNotice(context, value);
    }
    void SetLensFocusActor(int actor) override { RENDER_LensSettings().focusActor = actor; }
};
SceneActorEvents s_actorEvents;

// Flash records live until the ring delivers them: one per ring entry.
RenderFlash s_flashes[EV_RING];
// Wraps at EV_RING, so a record is overwritten only after EV_RING - 1 further flashes have taken
// the other entries.
int s_nextFlash = 0;

} // namespace

const RenderRinkGeometry& RENDER_RinkGeometry() {
    return s_rink;
}

bool RENDER_PreInitState() {
    return CHRSystemState::Create() != nullptr;
}

void RENDER_InitViews(const GamePrefs& prefs) {
    ArenaLightSets::Init(); // the scene's tuning reapply then takes the switches
    const bool wide = prefs.words[8] != 0;
    s_rink = RenderRinkGeometry();
    // A wide rink moves every value but the AI's outward by 360: the third extent goes from -2200
    // to -2560, the fifth from 2269 to 2629.
    const float more = wide ? 360.0f : 0.0f;
    s_rink.boardHalfWidth = 2064 + more;
    s_rink.aiExtent = AIARENA_Get().extent;
    s_rink.extents[0] = -(2064 + more);
    s_rink.extents[1] = 2064 + more;
    s_rink.extents[2] = -(2200 + more);
    s_rink.extents[3] = -(2300 + more);
    s_rink.extents[4] = 2269 + more;

    // Each object is made only while its pointer is null, so a repeated call refreshes the rink
    // values but keeps the objects, and one whose allocation failed is tried again.
    if (!s_root)
        s_root = renderNew<CHRScene>("CHRScene");
    if (!s_camera)
        s_camera = renderNew<CRenderCamera>("CRenderCamera");
    // Comes after the camera and root scene because it is constructed with both pointers. The
    // screen size is read here once; a later call with the view port in place does not pass a new
    // one.
    if (!s_viewPort)
        s_viewPort = renderNew<CRenderViewPort>(
            "CRenderViewPort", 0.0f, 0.0f, CRender::GetScreenWidth(), CRender::GetScreenHeight(),
            25.0f, 24000.0f, s_camera, static_cast<CRenderScene*>(s_root));
    CTextureManager::Create(25, 5);
}

void RENDER_InitScene(const GamePrefs& prefs, CTimeSource* simClock, CTextureLibrary* overlayArt) {
    CHRInterface::Create();
    RegisterDetailFeatures();
    CHRDelayedPrim::Create();
    TUNING_Reapply();
    SPRAY_Create();
    // Needs the view port and root scene, so RENDER_InitViews must have run.
    if (!s_scene)
        s_scene = renderNew<HockeyRenderScene>("HockeyRenderScene", s_viewPort, s_root);
    // The state comes from RENDER_PreInitState. Without it the clock is not stored, and cut-scene
    // mode has no start time to take.
    if (CHRSystemState* state = CHRSystemState::Get())
        state->clock = simClock;
    R2D_Init(overlayArt);
    SYNCTASK_service(0);

    EVAddHandler(3270, 10, RENDER_FlashHandler);
    RENDER_InstallMessageHandler();
    RENDER_InitArenaEffects(prefs.words[3], prefs.words[4], prefs.words[5]);
    RENDER_CreateActorTrajs();
    SYNCTASK_service(0);

    RENDER_SetActorScene(&s_actorEvents);
    if (CRenderActorList* list = RENDER_GetActorList())
        list->Setup(RENDER_ACTORS, 900, 910, 0);
    SYNCTASK_service(0);
    SYNCTASK_service(0);
    s_prefs = &prefs;
    FILELOC_openviv(nullptr);
}

void ICInit(const void* font) {
    s_font = font;
}

void ICShutdown() {
    s_font = nullptr;
}

const void* RENDER_GetInterfaceFont() {
    return s_font;
}

// Any non-zero flag gives 0 and zero gives 1. The detail word becomes 1 either way, even when
// there is no interface to take the mode.
int RENDER_Mode(int flag) {
    s_reflectionDetail[2] = 1;
    const int inverse = !flag;
    if (CHRInterface* hr = CHRInterface::Get())
        hr->renderMode = static_cast<std::uint8_t>(inverse);
    return inverse;
}

// Zero until the first RENDER_Mode call; RENDER_Shutdown does not reset it.
std::int32_t RENDER_GetReflectionDetail() {
    return s_reflectionDetail[2];
}

void RENDER_Shutdown() {
    RENDER_ReleaseActorTrajs();
    RENDER_ShutdownArenaEffects();
    CROWD_Shutdown(); // it animates the arena's spectators
    // The arena's objects unlink from the scene and the spray before those go.
    ArenaComponents::Destroy();
    // The actors' lamp notices on release still reach the interface.
    RENDER_ReleaseActorList();
    RENDER_SetActorScene(nullptr);
    CHRSystemState::Destroy();
    R2D_Shutdown();
    SPRAY_Destroy();
    renderDelete(s_scene); // the scene teardown takes the interface with it
    // The next match's first frame starts its own clock and shows no marker.
    RENDER_ResetFrameTime();
    RENDER_ClearCameraMarker();
    CHRDelayedPrim::Destroy();
    CHRInterface::Destroy();
    // The view port was built with pointers to the camera and root scene, so it goes before them.
    renderDelete(s_viewPort);
    renderDelete(s_camera);
    renderDelete(s_root);
    CTextureManager::Destroy();
    s_prefs = nullptr;
    ICShutdown();
}

CHRScene* RENDER_GetRootScene() {
    return s_root;
}

CRenderCamera* RENDER_GetCamera() {
    return s_camera;
}

CRenderViewPort* RENDER_GetViewPort() {
    return s_viewPort;
}

// Only a request with a valid actor handle, a first argument of 2 and an existing transform makes
// a flash; anything else returns before a record is used up.
void RENDER_FlashHandler(std::int32_t id, void*, std::int32_t first, std::int32_t) {
    if (id < 0 || first != 2)
        return;
    const CFMatrix4* m = CHRInterface::GetActorTransform(id);
    if (!m)
        return;
    const float r = static_cast<float>(RAND_NextPresentation()) * (1.0f / 32768.0f);
    // A point in the actor's own space with w = 1, so the matrix's last row adds the actor's
    // position. A random value of 16384 gives r = 0.5 and a y of 325.
    const float p[4] = {0, 320 + 10 * r, 50, 1};
    RenderFlash& flash = s_flashes[s_nextFlash];
    s_nextFlash = (s_nextFlash + 1) % EV_RING;
    // The point is a row vector multiplied from the left: component c sums column c over the four
    // rows.
    for (int c = 0; c < 4; ++c)
        flash.point[c] =
            p[0] * m->m[0][c] + p[1] * m->m[1][c] + p[2] * m->m[2][c] + p[3] * m->m[3][c];
    // Flattened row by row: index 13 takes m[3][1], in the row that holds the translation.
    for (int i = 0; i < 16; ++i)
        flash.transform[i] = m->m[i / 4][i % 4];
    EVPost(-1, &flash, 10, 2, 0);
}

void RENDER_OnRenderMessage(std::int32_t, void*, std::int32_t type, std::int32_t value) {
    CHRInterface* hr = CHRInterface::Get();
    switch (type) {
    case 4:
        // Reduced to 0 or 1 before the call, since the parameter is a single byte: 256 passed
        // straight on would arrive as 0 and read as off.
        RENDER_SetCutsceneMode(value != 0);
        break;
    case 5:
        // Types 5 and 6 write the interface directly and so need the null check; the functions
        // behind types 4 and 7 look up what they need themselves.
        if (hr)
            hr->selectedA = value;
        break;
    case 6:
        if (hr)
            hr->selectedB = value;
        break;
    case 7:
        if (value != 0)
            RENDER_ShowPuck();
        else
            RENDER_HidePuck();
        break;
    default:
        break;
    }
}

void RENDER_InstallMessageHandler() {
    EVAddChannelHandler(5, RENDER_OnRenderMessage);
}
