/*
 * Runs the create-player figure as a small state machine on the cooperative task list. A start
 * keeps the page's picture object and queues the task; the first run opens the render layer on a
 * hidden window and makes the model, and later runs draw a frame, read it back and send it as a
 * PNG data URL when it has changed. Stopping a running preview only changes the state: the next
 * run closes the layer, and the run after that removes the task and releases the picture. The
 * steps share one global record, so there is one preview per process.
 */
#include "cmn/automation/playerpreview.h"

#include "cmn/automation/createplayer.h"
#include "cmn/fesystem/feplayermanager.h"
#include "cmn/render_zqgl/readback.h"
#include "cmn/shell/fehost.h"
#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/print.h"
#include "lib/platform/images/pngwrite.h"
#include "lib/platform/math/euler.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"
#include "sys/msgbox.h"
#include "sys/winmsg.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kReady = "RenderedPlayerReady";
// The aspect is the picture's own, 222 / 300 = 0.74; a new picture size needs a new value here or
// the figure is stretched.
constexpr float kFov = 45.0f, kAspect = 0.74f, kNear = 25.0f, kFar = 24000.0f;
constexpr float kPi = 3.14159265358979f;

// The picture is a counted reference, held from PREVIEW_Start until ReleasePicture. Camera, view
// port and background belong to this record and are deleted by CloseLayer.
struct Preview {
    PreviewState state = PREVIEW_STOPPED;
    sys::IDispatch* picture = nullptr;
    std::int32_t show = -1; // the picture's "Show" member
    sys::WindowId window = 0;
    CRenderCamera* camera = nullptr;
    CRenderViewPort* viewPort = nullptr;
    CTextureFile* background = nullptr; // "fe/CP_Back.fsh"; none: the clear colour shows
    // Set by a start and cleared by a failed start-up; Stopping destroys the model only while it
    // is set.
    bool ownsModel = false;
    bool skip = false;
    // True only after CRender::Init succeeded here, which keeps CloseLayer from shutting down a
    // layer that a match has open.
    bool layerOpen = false;
    std::uint32_t frames = 0;
    // The URL of the last picture the page accepted; an identical frame is not sent again.
    std::string lastSent;
};
Preview g_preview;

std::int32_t PreviewTask(std::int32_t argument, std::int32_t lateness);

// The render layer's hook, installed by StartUp. It only raises the flag that PreviewTask tests
// before drawing; CloseLayer clears it again.
void ResetFailed() {
    g_preview.skip = true;
}

void Fire() {
    FEHOST_FireEvent(kReady);
}

// The failure text in the program's language.
std::string FailureText() {
    char text[96];
    switch (WORDAPI_getlanguage()) {
    case 1:
        // The accented letter is passed as its byte number, 246 here and 232 in the French text,
        // so the result is Windows-1252 whatever the encoding of this source.
        std::snprintf(text, sizeof text, "Initieringsproblem f%cr grafikkort.\n", 246);
        break;
    case 2:
        std::snprintf(text, sizeof text, "Probleme beim Initialisieren der Grafik-Hardware.\n");
        break;
    case 3:
        std::snprintf(text, sizeof text, "Grafiikkalaitteen alustusongelma.\n");
        break;
    case 4:
        std::snprintf(text, sizeof text, "Probl%cme d'initialisation de la carte graphique.\n",
                      232);
        break;
    default:
        std::snprintf(text, sizeof text, "Graphics Hardware initialization problem.\n");
        break;
    }
    return text;
}

// Clearing lastSent makes the first frame of the next picture object go out even if it equals the
// last one sent. A second call does nothing, as the pointer is null by then.
void ReleasePicture() {
    if (g_preview.picture)
        g_preview.picture->Release();
    g_preview.picture = nullptr;
    g_preview.show = -1;
    g_preview.lastSent.clear();
}

// Works from any stage of a start-up, and more than once, because each member is tested or may be
// null and is reset after use. The view port goes before the camera it was built with, and the
// window goes last because the layer draws on it.
void CloseLayer() {
    delete g_preview.background; // its textures go while the layer is open
    g_preview.background = nullptr;
    delete g_preview.viewPort;
    g_preview.viewPort = nullptr;
    delete g_preview.camera;
    g_preview.camera = nullptr;
    if (g_preview.layerOpen) {
        CSkeleton::ReleaseBuffers();
        ANIM_Shutdown();
        CRender::SetResetFailedHook(nullptr);
        CRender::Shutdown();
        g_preview.layerOpen = false;
    }
    if (g_preview.window != 0)
        sys::window_destroy(g_preview.window);
    g_preview.window = 0;
    g_preview.skip = false;
}

// Ends a start-up that failed at any step. The stopped state makes the task's next run remove
// itself and release the picture, so neither is done here. The ready event is fired for a failure
// too; titleEnd tells the capability failure apart in the box's title.
void Fail(const char* titleEnd) {
    std::string title = "Hockey";
    title += titleEnd;
    sys::message_box(title.c_str(), FailureText().c_str(), sys::MessageBoxButtons::Ok);
    CloseLayer();
    g_preview.ownsModel = false;
    g_preview.state = PREVIEW_STOPPED;
    Fire();
}

// The render layer on a hidden window of the picture's size, the view port,
// and the model.
void StartUp() {
    // The render layer is one per process: a layer opened by someone else
    // (a match) is not ours to take over.
    if (CRender::IsOpen() || !CRender::Init(false)) {
        Fail("");
        return;
    }
    // Set directly after Init, since the failures below rely on CloseLayer, which shuts the layer
    // down only when this is set.
    g_preview.layerOpen = true;
    g_preview.window =
        sys::window_create("player preview", PREVIEW_WIDTH, PREVIEW_HEIGHT, false, true);
    if (g_preview.window == 0 ||
        !CRender::InitMode(PREVIEW_WIDTH, PREVIEW_HEIGHT, g_preview.window, false, 0)) {
        Fail("");
        return;
    }
    // The front end's 800 x 600: a listed mode, or a desktop that holds it
    // (nothing here changes the display's mode; SDL's offscreen video lists
    // only its own).
    int desktopWidth = 0, desktopHeight = 0;
    sys::desktop_size(&desktopWidth, &desktopHeight);
    const bool fits =
        CRender::IsDisplayModeSupported(800, 600) || (desktopWidth >= 800 && desktopHeight >= 600);
    if (!CRender::QueryCapability(0) || !CRender::QueryCapability(4) || !fits) {
        Fail(" (DEVCAPS)");
        return;
    }
    g_preview.skip = false;
    CRender::SetResetFailedHook(ResetFailed);
    g_preview.camera = new CRenderCamera;
    g_preview.viewPort = new CRenderViewPort(0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT, kNear, kFar,
                                             g_preview.camera, nullptr, 0.10f, 0.14f, 0.22f);
    CRender::CreateFastModelPool();
    CSkeleton::InitMaxBones(50);
    ANIM_Init();
    CRender::BeginFrame(true);
    // A model that cannot be made does not fail the start: Draw asks for it again on each frame
    // and shows the background alone while there is none.
    FEPlayerManager* model = FEPlayerManager::Create(3);
    if (model) {
        model->Update(0);
        model->SetJerseyNumber(1);
    }
    CRender::EndFrame(true);
    if (model)
        model->SetScale(1.0f);
    g_preview.background = new CTextureFile("fe/CP_Back.fsh", 1);
    if (g_preview.background)
        g_preview.background->CreateTextures(true);
    // Drawing begins with the task's next run; this one only prepares.
    g_preview.state = PREVIEW_RUNNING;
}

// One frame: the figure framed as the last edit asked, read back and handed
// to the page when it differs from the picture the page has.
void Draw(std::int32_t lateness) {
    FEPlayerManager* model = FEPlayerManager::Get();
    CRenderViewPort* vp = g_preview.viewPort;
    CRender::BeginFrame(true);
    RENDERSTATE_Push(5, 0);
    vp->SetProjection(kFov, kAspect, kNear, kFar);
    vp->Apply();
    vp->Begin();
    vp->Clear();
    // The backdrop over the whole picture, neither tested against nor
    // written to depth, so the figure stands in front of it.
    if (CTexture* back = g_preview.background ? g_preview.background->GetTexture(0) : nullptr) {
        // The three states are popped in reverse order below, before the model is drawn, so the
        // backdrop's settings do not reach the figure.
        RENDERSTATE_Push(1, 3);
        RENDERSTATE_Push(0, 0);
        RENDERSTATE_Push(4, 2);
        const CFVector3 topLeft{0, 0, 0};
        const float bottomRight[2] = {CRender::GetScreenWidth(), CRender::GetScreenHeight()};
        CRender::DrawTexturedRect(&topLeft, bottomRight, back, 0xFFFFFFFF);
        RENDERSTATE_Pop(4);
        RENDERSTATE_Pop(0);
        RENDERSTATE_Pop(1);
    }
    if (model) {
        // Read anew for each frame, so an edit of the view shows in the next picture without a
        // call to the preview.
        const CreatePlayerView& view = CZRVCreatePlayerObject::CurrentView();
        CFMatrix4 placement;
        // A view yaw of 0 gives an angle of pi, and a growing yaw turns the figure the other way:
        // pi/2 gives pi/2, pi gives 0.
        CEulerAngles{0, 0, kPi - view.yaw, 16}.ToMatrix(placement);
        placement.m[3][0] = view.x + 40;
        // The lift moves the figure only; the spray floor below is set from view.y without it.
        placement.m[3][1] = view.y + view.lift - 30;
        placement.m[3][2] = view.z;
        placement.m[3][3] = 1;
        model->SetPlacement(placement);
        model->SetSprayFloor(view.y);
        // Update gets a thousandth of the lateness: 20 becomes 0.02.
        model->Update(float(lateness) * 0.001f);
        model->Render();
    }
    vp->End();
    RENDERSTATE_Pop(5);
    CRender::EndFrame(true);
    ++g_preview.frames;

    std::vector<std::uint8_t> rgb, png;
    std::uint32_t width = 0, height = 0;
    // Without a picture object the test ends before the costly read-back. The last argument is the
    // length of a row, three bytes a pixel: 222 * 3 = 666.
    if (!g_preview.picture || !RENDER_ReadBackFrame(&rgb, &width, &height) ||
        !PNG_encodergb(&png, rgb.data(), int(width), int(height), int(width) * 3))
        return;
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:image/png;base64,";
    // Each started group of three bytes becomes four characters: 10 bytes make (10 + 2) / 3 = 4
    // groups, so 16 characters.
    url.reserve(url.size() + (png.size() + 2) / 3 * 4);
    // Base64: three bytes form a 24-bit number that is cut into four 6-bit digits. Missing bytes
    // at the end count as zero and their digits become "=": the two bytes 0x4D 0x61 give 0x4D6100,
    // digits 19, 22 and 4, so "TWE=".
    for (std::size_t i = 0; i < png.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(png[i]) << 16 |
                                (i + 1 < png.size() ? std::uint32_t(png[i + 1]) << 8 : 0) |
                                (i + 2 < png.size() ? png[i + 2] : 0);
        url += kDigits[n >> 18 & 63];
        url += kDigits[n >> 12 & 63];
        url += i + 1 < png.size() ? kDigits[n >> 6 & 63] : '=';
        url += i + 2 < png.size() ? kDigits[n & 63] : '=';
    }
    if (url == g_preview.lastSent)
        return;
    const std::u16string wide(url.begin(), url.end()); // all ASCII
    sys::Variant arg = sys::Variant::Text(sys::bstr_alloc(wide.data(), std::uint32_t(wide.size())));
    if (arg.text == nullptr)
        return;
    // lastSent changes only when the call succeeded, so a picture the page refused is tried again
    // with the next frame.
    if (sys::succeeded(
            g_preview.picture->Invoke(g_preview.show, sys::InvokeKind::Method, &arg, 1, nullptr)))
        g_preview.lastSent = std::move(url);
    // The string was allocated for this call and is freed here, whether the call succeeded or not.
    sys::variant_clear(&arg);
}

// Used by the task and by PREVIEW_Shutdown. The task entry and the picture stay for the caller:
// the task drops them on its next run, PREVIEW_Shutdown at once.
void Stopping() {
    // The model first: its textures and actors go while the layer is open.
    if (g_preview.ownsModel)
        FEPlayerManager::Destroy();
    CloseLayer();
    g_preview.state = PREVIEW_STOPPED;
}

std::int32_t PreviewTask(std::int32_t, std::int32_t lateness) {
    switch (g_preview.state) {
    case PREVIEW_STARTING:
        StartUp();
        break;
    case PREVIEW_RUNNING:
        if (!g_preview.skip)
            Draw(lateness);
        // Fired on each running pass, also when skip kept the frame from being drawn or the
        // picture was unchanged.
        Fire();
        break;
    case PREVIEW_STOPPING:
        Stopping();
        break;
    case PREVIEW_STOPPED:
        SYNCTASK_remove(PreviewTask);
        ReleasePicture();
        break;
    }
    return 0;
}

} // namespace

// The "Show" member is looked up before the old preview is torn down, so a refused object leaves a
// running preview untouched. S_OK means only that the start is queued: the layer opens on the
// task's first run, and a failure there is reported by Fail.
sys::HRESULT PREVIEW_Start(sys::IDispatch* picture) {
    std::int32_t show = -1;
    if (picture == nullptr || picture->GetIDsOfNames("Show", &show) != sys::S_OK)
        return sys::S_FALSE;
    // A second start over a running preview would open the layer twice.
    PREVIEW_Shutdown();
    picture->AddRef();
    g_preview.picture = picture;
    g_preview.show = show;
    g_preview.ownsModel = true;
    g_preview.state = PREVIEW_STARTING;
    SYNCTASK_add(PreviewTask, 5, 5);
    return sys::S_OK;
}

// In the stopping and stopped states there is nothing to do; the task finishes by itself.
void PREVIEW_Stop() {
    if (g_preview.state == PREVIEW_RUNNING) {
        g_preview.state = PREVIEW_STOPPING;
    } else if (g_preview.state == PREVIEW_STARTING) {
        // Nothing is open yet: a stop before the first run would otherwise
        // leave the preview starting and drawing for nobody.
        SYNCTASK_remove(PreviewTask);
        g_preview.state = PREVIEW_STOPPED;
        ReleasePicture();
    }
}

// Does not wait for a task run. A preview in the stopping state still has its layer open and is
// closed here; one that is starting has only its task entry and picture to give up.
void PREVIEW_Shutdown() {
    SYNCTASK_remove(PreviewTask);
    if (g_preview.state == PREVIEW_RUNNING || g_preview.state == PREVIEW_STOPPING)
        Stopping();
    g_preview.state = PREVIEW_STOPPED;
    ReleasePicture();
}

PreviewState PREVIEW_GetState() {
    return g_preview.state;
}

bool PREVIEW_OwnsModel() {
    return g_preview.ownsModel;
}

FEPlayerManager* PREVIEW_Model() {
    return FEPlayerManager::Get();
}

std::uint32_t PREVIEW_Frames() {
    return g_preview.frames;
}
