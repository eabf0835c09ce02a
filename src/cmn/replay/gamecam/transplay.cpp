#include "cmn/replay/gamecam/transplay.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/modelman.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/transition.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/threads/msgchannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr const char* kArchive = "ugi/trans.viv";
constexpr int kSnapshotSize = 256;
// Camera-clock units (10000 a second) per capture-clock tick (30 a second).
constexpr std::int32_t kClockPerTick = 10000 / 30;
constexpr std::int32_t kRecaptureTicks = 30;
// The wipe models are drawn on a screen of this size, y up about its centre.
constexpr float kModelWidth = 800.0f, kModelHeight = 600.0f;

struct Entry {
    const char* model; // the member "<model>.viv" of the archive; null: none
    const char* logo;  // a texture file "<logo>.fsh" in the member; null: none
    std::uint32_t flags;
};

constexpr Entry kTable[TRANS_NUMBERS] = {
    {nullptr, nullptr, 0},     {nullptr, nullptr, 0},     {"wiped", nullptr, 0x802},
    {"wipeu", nullptr, 0x802}, {"wipel", nullptr, 0x802}, {"wiper", nullptr, 0x802},
    {"star", nullptr, 0x806},  {"zip", nullptr, 0x802},   {"w_dul", nullptr, 0x802},
    {"w_dur", nullptr, 0x802}, {"w_ddl", nullptr, 0x802}, {"w_ddr", nullptr, 0x802},
    {"circl", nullptr, 0x806}, {"fly_l", nullptr, 0x802}, {"fly_r", nullptr, 0x802},
    {"lslir", "plgot", 0x802}, {"lflyr", "plgot", 0x802}, {"lflyl", "plgot", 0x802},
    {"slhor", nullptr, 0x802}, {"slver", nullptr, 0x802}, {"puck", "plgot", 0x802},
    {nullptr, nullptr, 0},     {nullptr, nullptr, 0},     {nullptr, nullptr, 0},
    {"clash", "plgot", 0x802}, {"pasby", "plgot", 0x802}, {"glass", nullptr, 0x802},
    {nullptr, nullptr, 0},
};

// The sound cue posted on channel 10 when a transition starts (-1 none).
std::int32_t SoundCue(std::int32_t n) {
    switch (n) {
    case 15:
    case 16:
    case 17:
    case 20:
    case 27:
        return 0;
    case 23:
        return 1;
    default:
        return -1;
    }
}

CRenderViewPortTexture* gTarget = nullptr;
bool gArchiveOpen = false;
void* gData = nullptr;       // the loaded transition's member
void* gToFree = nullptr;     // freed on the next frame, after its model was drawn
std::int32_t gLastClock = 0; // the camera clock at the last frame
// The sides' logos (their first textures named "HOME" and "AWAY"), and the
// loaded logo wipe's plate over its own copy of the member's bytes.
CTextureFile* gLogos[2] = {nullptr, nullptr};
CTextureFile* gPlate = nullptr;
void* gPlateBytes = nullptr;

void FreePlate() {
    delete gPlate;
    gPlate = nullptr;
    if (gPlateBytes)
        HEAP_free(gPlateBytes);
    gPlateBytes = nullptr;
}

// Row 0's model goes, and the plate its parts were bound to with it.
void UnloadModel() {
    MODELMAN_Unload(0);
    FreePlate();
}

// The clubs' logo files, the lower club number first; a club without one
// (or a side without a club) shows no logo.
void LoadLogos() {
    if (!CRender::IsOpen())
        return; // textures come from the render layer
    const int club[2] = {g_GameData.teamIndex[0], g_GameData.teamIndex[1]};
    const int first = club[1] < club[0] ? 1 : 0;
    for (int side : {first, 1 - first}) {
        if (club[side] == 255)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "trspot_%.3d%s", club[side], ".fsh");
        CTextureFile* file = new CTextureFile(name, 0);
        if (!file)
            continue;
        if (file->CreateTextures(false) <= 0) {
            delete file;
            continue;
        }
        file->GetTexture(0)->SetName(side == 0 ? "HOME" : "AWAY");
        gLogos[side] = file;
    }
}

// The entry's logo texture file "<logo>.fsh" from the member, copied out of
// it (the member's bytes sit at any offset); null without one.
CTextureFile* LoadPlate(const char* logo, void* data, std::uint32_t size) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%s", logo, ".fsh");
    std::uint32_t offset = 0, length = 0;
    const void* bytes = VIV_find(data, size, name, 0, &offset, &length)
                            ? VIV_memberdata(data, size, name)
                            : nullptr;
    if (!bytes || length == 0)
        return nullptr;
    gPlateBytes = HEAP_alloc("TRANS plate", std::int32_t(length), 0);
    if (!gPlateBytes)
        return nullptr;
    std::memcpy(gPlateBytes, bytes, length);
    CTextureFile* file = new CTextureFile(gPlateBytes, length, false);
    if (file && file->CreateTextures(false) > 0)
        return file;
    delete file;
    FreePlate();
    return nullptr;
}

// A camera-clock step (10000 a second) in render-clock units (9900 a
// second), rounded to the nearest: a frame's 333 or 334 make 330 or 331, so
// that a wipe's frames are the display's.
std::int32_t RenderUnits(std::int32_t cameraUnits) {
    return std::int32_t((std::int64_t(cameraUnits) * 9900 + 5000) / 10000);
}

std::int32_t CaptureClock() {
    return CM_CameraClock() / kClockPerTick;
}

// The next frame draws the scene into the snapshot target once.
void Capture() {
    TransitionState& s = TRANS_Edit();
    s.captureTime = CaptureClock();
    HockeyRenderScene* scene = RENDER_GetScene();
    if (!gTarget || !scene)
        return;
    gTarget->SetFramesLeft(1);
    scene->reflection = gTarget;
    scene->reflectionEnable = 1;
    ++s.captures;
}

void ClearCapture() {
    if (HockeyRenderScene* scene = RENDER_GetScene())
        if (scene->reflection == gTarget)
            scene->reflectionEnable = 0;
}

void Finish() {
    TransitionState& s = TRANS_Edit();
    if (s.wipe)
        MODELMAN_ResetPartAnim(0, 0);
    s.current = 0;
    s.fade = 0;
    s.wipe = 0;
    s.frames = 0;
    ClearCapture();
}

// Builds model row 0 from a transition member: its model, animation and
// skeleton objects. False, with row 0 left empty, when one is missing.
bool BuildModel(std::int32_t n, void* data, std::uint32_t size) {
    const Entry& e = kTable[n];
    char name[3][32];
    std::snprintf(name[0], sizeof name[0], "%s.o", e.model);
    std::snprintf(name[1], sizeof name[1], "%s_an.o", e.model);
    std::snprintf(name[2], sizeof name[2], "%s_sk.o", e.model);
    std::uint8_t* member[3] = {};
    std::uint32_t length[3] = {};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t offset = 0;
        if (!VIV_find(data, size, name[i], 0, &offset, &length[i]))
            return false;
        member[i] =
            static_cast<std::uint8_t*>(const_cast<void*>(VIV_memberdata(data, size, name[i])));
        if (!member[i] || length[i] == 0)
            return false;
    }
    // Members sit at any offset of the archive; the model is linked in place,
    // so it gets an aligned block of its own (the row frees it).
    auto* model = static_cast<std::uint8_t*>(HEAP_alloc("TRANS model", std::int32_t(length[0]), 0));
    if (!model)
        return false;
    std::memcpy(model, member[0], length[0]);
    // A refused build still leaves the block with row 0, whose unload frees it.
    if (!MODELMAN_BuildRow(0, model, length[0], nullptr, 0, member[1], length[1], member[2],
                           length[2], nullptr, 0, 1, e.flags, true))
        return false;
    CRenderObjFastModel* part = MODELMAN_GetPart(0, 0);
    if (!part)
        return false;
    part->SetRenderState(2, 1);
    // The sides' logos, and the entry's plate when it has one.
    for (CTextureFile* logo : gLogos)
        if (logo)
            part->ApplyTextureFile(logo);
    if (e.logo && (gPlate = LoadPlate(e.logo, data, size)) != nullptr)
        part->ApplyTextureFile(gPlate);
    if (n <= 15 || (n >= 18 && n <= 20) || (n >= 24 && n <= 26)) {
        // The lights at the original's directions, but only the one facing
        // the wipe lit, white: the snapshot shows at its own brightness.
        part->SetColour(0, 0xFFFFFFFFu);
        part->SetLight(0, CFVector3{1, 0, 0}, 0xFF000000u);
        part->SetLight(1, CFVector3{0, -1, 1}, 0xFF000000u);
        part->SetLight(2, CFVector3{0, 0, 1}, 0xFFFFFFFFu);
    }
    return true;
}

// Loads transition n's member and, with activate, builds its model in row 0.
void Load(std::int32_t n, bool activate) {
    TransitionState& s = TRANS_Edit();
    if (n <= 0 || n >= TRANS_NUMBERS || !kTable[n].model || s.loaded == n)
        return;
    if (gData) {
        if (gToFree) {
            s.pendingLoad = n;
            return;
        }
        UnloadModel();
        gToFree = gData;
        gData = nullptr;
        s.loaded = 0;
    }
    if (!gArchiveOpen || !activate)
        return;
    char path[32];
    std::snprintf(path, sizeof path, "%s.viv", kTable[n].model);
    std::uint32_t size = 0;
    void* data = FILELOC_loadmember(path, kArchive, 1284, &size);
    ++s.loads;
    if (!data)
        return;
    if (!BuildModel(n, data, size)) {
        PRINT(PRINT_ALERT, "TRANS_Load - transition %d: %s is not a model\n", int(n), path);
        UnloadModel();
        HEAP_free(data);
        return;
    }
    gData = data;
    s.loaded = n;
}

void WipeEnded(void* data) {
    const auto n = std::int32_t(reinterpret_cast<std::intptr_t>(data));
    if (TRANS_State().current != n)
        return;
    Finish();
    if (n == 16 || n == 17)
        TRANS_Start(27); // the new picture fades in
}

// A quad over the view port centred, `scale` of its size, with the snapshot
// at alpha = the fade level.
void FadeQuad(CRenderViewPort* vp, float scale) {
    ZQGL::TAR* tar = gTarget ? gTarget->GetColourTarget() : nullptr;
    if (!tar)
        return;
    const float w = vp->GetWidth() * scale, h = vp->GetHeight() * scale;
    const float x = (vp->GetWidth() - w) / 2, y = (vp->GetHeight() - h) / 2;
    const CFVector4 corners[4] = {
        {x, y, 0, 1}, {x + w, y, 0, 1}, {x + w, y + h, 0, 1}, {x, y + h, 0, 1}};
    const CFVector4 uvs[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    const std::uint32_t alpha = std::uint32_t(TRANS_State().fade) & 0xFF;
    RENDERSTATE_Push(2, 1);
    RENDERSTATE_Push(4, 3);
    RENDERSTATE_Push(5, 0);
    CRender::DrawTARQuad(corners, uvs, tar, (alpha << 24) | 0x00FFFFFFu);
    RENDERSTATE_Pop(5);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(2);
}

} // namespace

void TRANS_Setup() {
    TRANS_Teardown();
    TRANS_ResetState();
    if (CRender::IsOpen() && CRender::QueryCapability(1)) {
        IRenderAllocator* allocator = CRender::GetAllocator();
        void* block = allocator->Alloc("CRenderViewPortTexture", sizeof(CRenderViewPortTexture), 0);
        if (block) {
            gTarget = ::new (block) CRenderViewPortTexture(
                0, 0, kSnapshotSize, kSnapshotSize, 25.0f, 24000.0f, RENDER_GetCamera(),
                reinterpret_cast<CRenderScene*>(RENDER_GetRootScene()), 0, 0, 0);
            gTarget->SetFramesLeft(0);
            if (HockeyRenderScene* scene = RENDER_GetScene()) {
                scene->reflection = gTarget;
                scene->reflectionEnable = 0;
            }
        }
    }
    std::int32_t handle = 0;
    gArchiveOpen = FILELOC_openbigfile(kArchive, 1280, 100, &handle);
    gLastClock = CM_CameraClock();
    EVAddChannelHandler(14, TRANS_OnMessage);
    LoadLogos();
    Load(25, true);
}

void TRANS_Teardown() {
    if (gData || gToFree)
        UnloadModel();
    FreePlate();
    for (CTextureFile*& logo : gLogos) {
        delete logo;
        logo = nullptr;
    }
    for (void** block : {&gData, &gToFree})
        if (*block) {
            HEAP_free(*block);
            *block = nullptr;
        }
    if (gTarget) {
        if (HockeyRenderScene* scene = RENDER_GetScene())
            if (scene->reflection == gTarget) {
                scene->reflection = nullptr;
                scene->reflectionEnable = 0;
            }
        gTarget->~CRenderViewPortTexture();
        CRender::GetAllocator()->Free(gTarget);
        gTarget = nullptr;
    }
    gArchiveOpen = false;
    TRANS_ResetState();
}

void TRANS_Start(std::int32_t n) {
    if (n < 0 || n >= TRANS_NUMBERS)
        return;
    TransitionState& s = TRANS_Edit();
    if (s.current != 0)
        Finish();
    s.current = n;
    s.frames = 0;
    ++s.started;
    if (n == 1) {
        Capture();
        s.current = 0;
    } else if (n == 27) {
        Capture();
        s.fade = 255;
    } else if (n == 21 || n == 22 || n == 23) {
        s.fade = 255;
    }
    if (s.captureTime < 0 || CaptureClock() - s.captureTime >= kRecaptureTicks)
        Capture();
    if (s.current != 0 && kTable[n].model) {
        Load(n, true);
        CRenderObjFastModel* part = s.loaded == n ? MODELMAN_GetPart(0, 0) : nullptr;
        if (part && gTarget)
            if (ZQGL::TAR* tar = gTarget->GetColourTarget())
                part->ApplyTAR("TRAN", tar);
        s.wipe =
            part && MODELMAN_PlayPartAnim(0, 0, 0, 0, WipeEnded,
                                          reinterpret_cast<void*>(std::intptr_t(n)), 1.0f, 12.0f);
        // A transition whose model did not load or cannot animate fades.
        if (!s.wipe)
            s.fade = 255;
    }
    if (const std::int32_t cue = SoundCue(n); cue >= 0)
        EVPost(-1, nullptr, 10, cue, 0);
}

void TRANS_End() {
    if (TRANS_IsRunning())
        Finish();
}

void TRANS_Frame() {
    // The wipe models' clock follows the camera clock. A frame moves it on by
    // at most the game timer's catch-up, four ticks: the camera clock jumps
    // at a cut into or out of a replay, and a jump must not end a wipe
    // unseen. A wipe that ends calls back from here.
    const std::int32_t now = CM_CameraClock();
    const std::int32_t elapsed = std::clamp(now - gLastClock, 0, 4 * 10000 / 30 + 1);
    gLastClock = now;
    MODELMAN_Advance(RenderUnits(elapsed));
    TransitionState& s = TRANS_Edit();
    if (gToFree) {
        HEAP_free(gToFree);
        gToFree = nullptr;
        if (s.pendingLoad) {
            const std::int32_t n = s.pendingLoad;
            s.pendingLoad = 0;
            Load(n, false);
        }
    }
    if (s.current == 0) {
        if (s.preloadHint != s.loaded && s.preloadHint != s.pendingLoad)
            Load(s.preloadHint, true);
        return;
    }
    // The first frame shows the whole level; each later one fades it.
    if (!s.wipe && s.frames > 0) {
        s.fade -= s.current == 22 ? 4 : 24;
        if (s.fade <= 15) {
            Finish();
            return;
        }
    }
    ++s.frames;
}

void TRANS_Draw(CRenderViewPort* vp) {
    const TransitionState& s = TRANS_State();
    if (!vp || s.current == 0 || CM_State().hold != 0 || !gTarget)
        return;
    if ((s.current == 16 || s.current == 17) && s.wipe) {
        // The logo fly-bys are drawn in the scene: the model's screen stands
        // in front of the view port's camera, filling its view, and flies
        // off in perspective over the scene (no depth test).
        const CRenderCamera* camera = vp->GetCamera();
        if (!camera)
            return;
        const float half = vp->GetFov() * 0.5f * 0.017453292f;
        const float distance = kModelHeight / 2 / std::max(std::tan(half), 0.01f);
        const float aspect = vp->GetHeight() > 0 ? vp->GetWidth() / vp->GetHeight() : 1.0f;
        const float sx = aspect * kModelHeight / kModelWidth;
        const CFMatrix4 place(sx, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -distance, 1);
        const CFMatrix4 m = place.Multiply(camera->GetTransform());
        RENDERSTATE_Push(1, 0);
        RENDERSTATE_Push(4, 0);
        RENDERSTATE_Push(5, 0);
        MODELMAN_DrawPart(0, 0, &m);
        RENDERSTATE_Pop(5);
        RENDERSTATE_Pop(4);
        RENDERSTATE_Pop(1);
        return;
    }
    if (s.wipe) {
        // The model's screen (y up about its centre) over the view port's,
        // in screen space with no depth test.
        const float sx = vp->GetWidth() / kModelWidth, sy = vp->GetHeight() / kModelHeight;
        const CFMatrix4 m(sx, 0, 0, 0, 0, -sy, 0, 0, 0, 0, 1, 0, vp->GetWidth() / 2,
                          vp->GetHeight() / 2, 0, 1);
        RENDERSTATE_Push(1, 0);
        RENDERSTATE_Push(4, 2);
        RENDERSTATE_Push(5, 0);
        MODELMAN_DrawPart(0, 0, &m);
        RENDERSTATE_Pop(5);
        RENDERSTATE_Pop(4);
        RENDERSTATE_Pop(1);
        return;
    }
    const float scale = s.current == 23 && s.fade > 0 ? 255.0f / float(s.fade) : 1.0f;
    FadeQuad(vp, scale);
}

void TRANS_OnMessage(std::int32_t, void*, std::int32_t first, std::int32_t) {
    TRANS_Start(first);
}
