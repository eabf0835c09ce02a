/*
 * Runs the control strip shown under an instant replay: transport buttons, a clickable timeline,
 * and buttons that steer the camera, target, view and speed while held. GMENU_OpenReplayPanel
 * winds the replay back, builds the controls and starts the sprite that draws them; from then on
 * the handlers act on the state in gPanel. A held button installs a step function, fed by pointer
 * motion or by repeatTask, and an end function for its release. Leaving closes the slot, and
 * GMENU_ReplaySpriteDone then frees the controls, resets the camera target and queues the pause
 * menu.
 */
#include "cmn/ingame_ui/replaypanel.h"

#include "cmn/ai/match/clock.h"
#include "cmn/audio/soundevent.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/screenshot.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/gamecam/camhold.h"
#include "cmn/replay/gamecam/camrig.h"
#include "cmn/replay/replay.h"
#include "cmn/replay/replayplayer.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/timer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::int32_t kPanelX = 0, kPanelY = 395, kPanelW = 640, kPanelH = 85;
constexpr std::int32_t kTimelineX = 223, kTimelineY = 58, kTimelineW = 169;
constexpr std::int32_t kWind = 120;

// Indices into the control array. The button with id 3, for example, is control kFirstButton + 3 =
// 10, and the id also picks its row in kButtons.
enum { kBackground, kClock, kTarget, kSpeed, kTimeline, kBarsBack, kBarsFront, kFirstButton };

struct Box {
    std::int16_t x, y, w, h;
};
constexpr Box kClockBox{35, 10, 87, 26}, kTargetBox{431, 10, 140, 26}, kSpeedBox{163, 58, 59, 26},
    kTimelineBox{kTimelineX, kTimelineY, kTimelineW, 26};

struct ButtonDef {
    std::int16_t x, y, art, images;
};
// Indexed by button id. Each art number starts a run: the normal image, then focused, then
// pressed, and with four images the one for a button out of use.
constexpr ButtonDef kButtons[GMRP_BUTTONS] = {
    {575, 5, 64, 3},   {594, 42, 67, 3}, {532, 42, 73, 3},  {484, 42, 76, 4},
    {436, 42, 80, 4},  {394, 28, 84, 4}, {357, 14, 88, 3},  {319, 14, 91, 3},
    {276, 14, 94, 3},  {238, 14, 97, 3}, {200, 14, 100, 3}, {162, 14, 103, 3},
    {125, 28, 106, 3}, {88, 42, 109, 3}, {50, 42, 112, 3},  {12, 42, 115, 3},
};

// A held camera mode: what a motion does and what its release does.
using ModeStep = void (*)(std::int32_t dx, std::int32_t dy);
using ModeEnd = void (*)();
// Limit and step matter only to modes that are not discrete, where repeatTask builds up a speed
// from held keys. Discrete modes get an amount based on elapsed time instead, so theirs are 0.
struct ModeDef {
    std::int8_t id;
    bool discrete;
    std::int16_t limit, step;
};
constexpr ModeDef kModes[] = {
    {2, false, 8, 2}, {3, false, 20, 4}, {4, false, 40, 8}, {5, false, 30, 5},
    {6, true, 0, 0},  {7, true, 0, 0},   {11, false, 5, 5},
};

struct Panel {
    GmenuControl* controls = nullptr;
    std::uint8_t active = 0, hidden = 0;
    std::int32_t busy = 0;
    char clock[16] = {};
    // Starting at -1 makes the first clock update differ from any real time, so the text is always
    // written once after opening.
    std::int32_t clockValues[3] = {-1, -1, -1};
    char speedText[8] = {};
    std::int32_t speed = 100;
    std::int32_t targetIndex = 0, targetType = 0;
    char target[40] = {};
    std::int32_t view = 20;
    std::int32_t length = 0;
    std::int32_t sprite = -1;
    std::int32_t bars = 0;
    // The held camera mode.
    ModeStep step = nullptr;
    // Called once on release by endMode; null when the mode has nothing to finish, as with the
    // speed mode.
    ModeEnd end = nullptr;
    std::int32_t id = 0;
    std::int32_t horizontal = 0, vertical = 0;
    std::int32_t accX = 0, accY = 0;
    std::int32_t limit = 0, stepSize = 0;
    std::int32_t lastStep = 0;
    // Set once a held target or view mode has moved at least one place. If it is still false at
    // release, the press counts as a single click.
    bool stepped = false;
    std::int32_t shotFrames = 0;
};
Panel gPanel;

CTexture* art(std::int32_t n) {
    return OVERLAYART_Get(n);
}

// Looks at bits 2 to 5 of the active row's rig word: the camera is fixed when that field is
// exactly 8, whatever the other bits hold.
bool fixedCamera() {
    return (CM_Rig(CM_State().activeRow).wordA & 0x3C) == 8;
}

GmenuControl* button(std::int32_t id) {
    return gPanel.controls && id >= 0 && id < GMRP_BUTTONS ? &gPanel.controls[kFirstButton + id]
                                                           : nullptr;
}

// Meant for the boxes made by initTextBox, whose item 0 is the black rectangle and item 1 the
// text. Before the controls exist it does nothing.
void setText(std::int32_t control, const char* text) {
    if (!gPanel.controls)
        return;
    GmenuControl& c = gPanel.controls[control];
    if (c.itemCount > 1)
        GMENU_SetText(&c.items[1], text);
    GMENU_MarkChanged(&c);
}

// ---- targets ----

void targetName(std::int32_t type, char* out, std::size_t size) {
    // A type that matches neither the list nor a player leaves the name empty.
    out[0] = '\0';
    const struct {
        std::int32_t type, text;
    } named[] = {{0, 433}, {1, 541}, {2, 542}, {3, 543}, {49, 544}, {51, 971}, {52, 972}};
    for (const auto& n : named)
        if (n.type == type) {
            std::snprintf(out, size, "%s", OVERLAY_String(n.text));
            return;
        }
    // Handles count 20 players to a team, so handle 23 is player 3 of team 1.
    const std::int32_t handle = type - kTargetActorBase;
    if (handle >= 0 && handle < 40)
        GMSTAT_PlayerName(g_GameData.team[handle / 20].players[handle % 20], out, size);
}

void showTarget() {
    targetName(gPanel.targetType, gPanel.target, sizeof gPanel.target);
    setText(kTarget, gPanel.target);
}

// Index and type must change together: the index is the place in the stepping order, the type is
// what the camera calls take.
void selectTarget(std::int32_t index) {
    gPanel.targetIndex = index;
    gPanel.targetType = GMRP_TargetType(index);
}

void applyTarget() {
    CM_SetTarget(0, gPanel.targetType);
    CM_SetActiveTarget(gPanel.targetType);
    if (gPanel.targetType != 3)
        CM_ClearOrbitReference();
}

// The reverse of GMRP_TargetType by search; -1 means the type is not among those the panel steps
// through.
std::int32_t indexOfType(std::int32_t type) {
    for (std::int32_t i = 0; i < GMRP_TARGETS; ++i)
        if (GMRP_TargetType(i) == type)
            return i;
    return -1;
}

// ---- camera modes ----

// Buttons 3 and 4 work the free camera, which the fixed camera does not have.
void evaluateFixed() {
    const bool fixed = fixedCamera();
    for (std::int32_t id : {3, 4}) {
        GmenuControl* b = button(id);
        if (!b)
            continue;
        // The enabled flag and the fourth image switch in opposite directions, so the image for a
        // button out of use shows only while the button cannot be used.
        b->flags = fixed ? b->flags & ~GMFLAG_ENABLED : b->flags | GMFLAG_ENABLED;
        if (b->itemCount > 4) {
            DrawItem& fourth = b->items[4];
            fourth.Flags = fixed ? fourth.Flags | DITEM_VISIBLE : fourth.Flags & ~DITEM_VISIBLE;
        }
        GMENU_MarkChanged(b);
    }
}

void orbitStep(std::int32_t dx, std::int32_t dy) {
    CM_MoveFreeCamera(6, -dx, dy);
    const std::int32_t primary = CM_Rig(0).primary;
    // Orbiting can leave rig 0 with another primary target. The name follows at once, while the
    // index waits for orbitEnd.
    if (primary != gPanel.targetType) {
        gPanel.targetType = primary;
        showTarget();
    }
}
void orbitEnd() {
    applyTarget();
    // A target outside the stepping order keeps the old index, so the next target step goes on
    // from there.
    const std::int32_t index = indexOfType(gPanel.targetType);
    if (index >= 0)
        gPanel.targetIndex = index;
}
void heightStep(std::int32_t, std::int32_t dy) {
    if (!fixedCamera())
        CM_MoveFreeCamera(3, 0, -dy);
}
void panStep(std::int32_t dx, std::int32_t dy) {
    if (!fixedCamera())
        CM_MoveFreeCamera(1, -dx, -dy);
}
void freeEnd() {
    if (!fixedCamera())
        CM_SetActiveCamMode(0);
}
void zoomStep(std::int32_t, std::int32_t dy) {
    CM_MoveFreeCamera(fixedCamera() ? 5 : 7, -dy, 0);
}
void zoomEnd() {
    CM_SetActiveCamMode(0);
}
void targetStep(std::int32_t, std::int32_t dy) {
    // Every 10 units of motion make one step and the rest is carried over: 25 units give two steps
    // and leave 5 for the next call. Only the name changes while the button is held; targetEnd
    // moves the camera.
    gPanel.accY += dy;
    for (; gPanel.accY >= 10; gPanel.accY -= 10, gPanel.stepped = true)
        selectTarget(GMRP_StepTarget(gPanel.targetIndex, 1));
    for (; gPanel.accY <= -10; gPanel.accY += 10, gPanel.stepped = true)
        selectTarget(GMRP_StepTarget(gPanel.targetIndex, -1));
    showTarget();
}
void targetEnd() {
    // A press without enough motion steps one target back, so a plain click is useful too.
    if (!gPanel.stepped)
        selectTarget(GMRP_StepTarget(gPanel.targetIndex, -1));
    applyTarget();
    showTarget();
}
void viewStep(std::int32_t, std::int32_t dy) {
    // Unlike the target mode, exactly 10 is not yet a step: 20 units give one step and leave 10,
    // while 25 give two and leave 5.
    gPanel.accY += dy;
    for (; gPanel.accY > 10; gPanel.accY -= 10, gPanel.stepped = true)
        gPanel.view = GMRP_StepView(gPanel.view, 1);
    for (; gPanel.accY < -10; gPanel.accY += 10, gPanel.stepped = true)
        gPanel.view = GMRP_StepView(gPanel.view, -1);
}
void viewEnd() {
    if (!gPanel.stepped)
        gPanel.view = GMRP_StepView(gPanel.view, 1);
    // The view is applied only on release, however many were passed while holding. evaluateFixed
    // comes last because the new view may have turned the camera fixed or free.
    CM_SetView(0, gPanel.view, 1);
    CM_SetActiveTarget(gPanel.targetType);
    CM_RequestRefresh();
    evaluateFixed();
}
void showSpeed() {
    std::snprintf(gPanel.speedText, sizeof gPanel.speedText, "%d%%", int(gPanel.speed));
    setText(kSpeed, gPanel.speedText);
}
void speedStep(std::int32_t, std::int32_t dy) {
    // Upward motion is negative and raises the speed. With the up key held, accY settles at -5 in
    // the first frame, so 100 becomes 105, then 110. Each change takes effect at once, which is
    // why no end function is needed.
    gPanel.speed = GMRP_ClampSpeed(gPanel.speed - dy);
    REPLAY_SetSpeed(gPanel.speed);
    showSpeed();
}

const ModeDef* modeOf(std::int32_t id) {
    for (const ModeDef& m : kModes)
        if (m.id == id)
            return &m;
    return nullptr;
}

void repeatTask(std::int32_t* request);

void installMode(std::int32_t id) {
    // Leftovers from the previous mode must go first: an old accY would add to the first step, and
    // an old stepped flag would swallow the click.
    gPanel.horizontal = gPanel.vertical = gPanel.accX = gPanel.accY = 0;
    gPanel.stepped = false;
    gPanel.id = id;
    const ModeDef* m = modeOf(id);
    gPanel.limit = m ? m->limit : 0;
    gPanel.stepSize = m ? m->step : 0;
    switch (id) {
    case 2:
        gPanel.step = orbitStep, gPanel.end = orbitEnd;
        CM_SetOrbitReference();
        break;
    case 3:
        gPanel.step = heightStep, gPanel.end = freeEnd;
        break;
    case 4:
        gPanel.step = panStep, gPanel.end = freeEnd;
        break;
    case 5:
        gPanel.step = zoomStep, gPanel.end = zoomEnd;
        // With the fixed camera the zoom runs at a finer rate, 1 a frame up to 4, in place of 5 up
        // to 30. Pointer motion is not limited by either.
        if (fixedCamera())
            gPanel.limit = 4, gPanel.stepSize = 1;
        break;
    case 6:
        gPanel.step = targetStep, gPanel.end = targetEnd;
        break;
    case 7:
        gPanel.step = viewStep, gPanel.end = viewEnd;
        break;
    case 11:
        gPanel.step = speedStep, gPanel.end = nullptr;
        break;
    default:
        gPanel.step = nullptr, gPanel.end = nullptr;
        break;
    }
    // Height, pan and zoom run in camera mode 4; freeEnd and zoomEnd put it back to 0.
    if (id >= 3 && id <= 5)
        CM_SetActiveCamMode(4);
}

void endMode() {
    GMENU_EndRelative();
    // The end function is saved and the fields cleared before it runs, so no step can follow the
    // release. A second call finds null and ends nothing twice.
    ModeEnd end = gPanel.end;
    gPanel.step = nullptr;
    gPanel.end = nullptr;
    GMENU_RemoveFrameTask(0, repeatTask);
    if (end)
        end();
}

std::int32_t towards(std::int32_t value, std::int32_t input, std::int32_t step,
                     std::int32_t limit) {
    // Speeds up by step while a direction is held and slows by step after release, stopping at 0
    // without crossing it. With step 8 and limit 40, a held key gives 8, 16, 24, 32, 40, and
    // letting go gives 32, 24 and so on down to 0.
    if (input != 0)
        value += input * step;
    else if (value > 0)
        value = std::max(0, value - step);
    else
        value = std::min(0, value + step);
    return std::clamp(value, -limit, limit);
}

// While a mode is held by key: the held directions act each frame.
void repeatTask(std::int32_t* request) {
    if (!gPanel.step)
        return;
    // The time is taken on every pass, even with no direction held; otherwise the first step after
    // a pause would cover the whole pause.
    const std::int32_t now = TIMER_getcount();
    const std::int32_t elapsed = now - gPanel.lastStep;
    gPanel.lastStep = now;
    // Discrete modes: 22 timer counts make 10 units, which is one target step. The integer
    // division drops fractions, so fewer than 3 counts give 0.
    if (request[0]) {
        if (gPanel.horizontal || gPanel.vertical)
            gPanel.step(elapsed * gPanel.horizontal * 10 / 22, elapsed * gPanel.vertical * 10 / 22);
        return;
    }
    // The other modes are stepped every frame, also with no key down, so that the motion can run
    // out smoothly.
    gPanel.accX = towards(gPanel.accX, gPanel.horizontal, gPanel.stepSize, gPanel.limit);
    gPanel.accY = towards(gPanel.accY, gPanel.vertical, gPanel.stepSize, gPanel.limit);
    gPanel.step(gPanel.accX, gPanel.accY);
}

// ---- building ----

void initTextBox(GmenuControl* c, const Box& b, const char* text) {
    GMENU_InitControl(c, b.x, b.y, 2, nullptr);
    c->flags &= ~GMFLAG_ENABLED;
    if (c->itemCount < 2)
        return;
    GMENU_InitRect(&c->items[0], 0, 0, 0, 0x100, 1, b.w, b.h, 0xFF000000);
    GMENU_InitText(&c->items[1], b.w / 2, b.h / 2, 0x11, 0x100, 1, text, GMENU_MenuFont(),
                   GMCOLOUR_WHITE, 0, 1.0f);
    GMENU_SetTextWidth(&c->items[1], b.w - 23);
}

void initBackground(GmenuControl* c) {
    constexpr int kItems = 4 + 4 * 3;
    GMENU_InitControl(c, 0, 0, kItems, nullptr);
    c->flags &= ~GMFLAG_ENABLED;
    if (c->itemCount < kItems)
        return;
    DrawItem* it = c->items;
    CTexture* cap = art(130);
    // Missing art counts as size 0, and the middle strip then stretches over the whole width. With
    // a cap 20 wide it would run from x 20 for 600 pixels.
    const std::int32_t capW = cap ? cap->GetWidth() : 0;
    const std::int32_t strip = cap ? cap->GetHeight() : 0;
    GMENU_InitRect(&it[0], 0, strip, 0, 0x100, 1, kPanelW, kPanelH - strip, 0xFF5A6AAC);
    GMENU_InitShape(&it[1], 0, 0, 0, 0x100, 1, cap, 0);
    GMENU_InitSizedShape(&it[2], capW, 0, 0, 0x100, 1, art(131), kPanelW - 2 * capW, strip, 0);
    GMENU_InitShape(&it[3], kPanelW, 0, 2, 0x100, 1, cap, 4);
    const Box boxes[4] = {kClockBox, kTargetBox, kSpeedBox, kTimelineBox};
    for (int k = 0; k < 4; ++k) {
        const Box& b = boxes[k];
        CTexture* end = art(118);
        const std::int32_t endW = end ? end->GetWidth() : 0;
        // Items 4 to 15 are the box frames, three to a box: left end, top edge and right end. The
        // ends lie outside the box's own rectangle.
        DrawItem* f = &it[4 + 3 * k];
        GMENU_InitSizedShape(&f[0], b.x - endW, b.y, 0, 0x100, 1, end, endW, b.h, 0);
        GMENU_InitSizedShape(&f[1], b.x, b.y - 2, 0, 0x100, 1, art(119), b.w, 2, 0);
        GMENU_InitSizedShape(&f[2], b.x + b.w, b.y, 0, 0x100, 1, art(120), endW, b.h, 4);
    }
}

void initBars(GmenuControl* c, std::uint32_t colour) {
    GMENU_InitControl(c, kTimelineX, kTimelineY, GMRP_BARS, nullptr);
    c->flags &= ~GMFLAG_ENABLED;
    if (c->itemCount < GMRP_BARS)
        return;
    for (int i = 0; i < GMRP_BARS; ++i) {
        // The last three bars start 2, 4 and 6 pixels lower and are 11, 9 and 7 high, so all bars
        // end on the same line at 13 and the row tapers to the right.
        const int shorter = i >= GMRP_BARS - 3 ? 2 * (i - (GMRP_BARS - 4)) : 0;
        GMENU_InitRect(&c->items[i], 3 * i, shorter, 0, 0x100, 1, 2, 13 - shorter, colour);
    }
}

int leaveButton(GmenuControl* control, std::int32_t event);
int screenshotButton(GmenuControl* control, std::int32_t event);

void initButton(GmenuControl* c, std::int32_t id) {
    const ButtonDef& d = kButtons[id];
    // Ids 2 to 7 and 11 are exactly those listed in kModes and act while held; the others act
    // once, on activation.
    GmenuHandler handler = id == 0                            ? leaveButton
                           : id == 1                          ? screenshotButton
                           : (id >= 2 && id <= 7) || id == 11 ? GMENU_ControlModeHandler
                                                              : GMENU_ReplayButtonHandler;
    // The arrow button's items, and a fifth: the fourth image, shown in
    // every state while the button is out of use.
    const int items = d.images == 4 ? 5 : 4;
    if (!GMENU_InitKindControl(c, d.x, d.y, items, handler, GMKIND_ARROW, 27))
        return;
    c->flags = (c->flags & ~GMFLAG_ID) | std::uint32_t(id);
    CTexture* normal = art(d.art);
    GMENU_InitShape(&c->items[0], 0, 0, 0, GMSTATE_NORMAL, 1, normal, 0);
    GMENU_InitShape(&c->items[1], 0, 0, 0, GMSTATE_FOCUSED, 1, art(d.art + 1), 0);
    GMENU_InitShape(&c->items[2], 1, 1, 0, GMSTATE_PRESSED, 1, art(d.art + 2), 0);
    const std::int32_t w = normal ? normal->GetWidth() : 0, h = normal ? normal->GetHeight() : 0;
    // A rectangle of colour 0 around the image, 5 pixels wider on each side and 2 higher above and
    // below.
    GMENU_InitRect(&c->items[3], -5, -2, 0, 0x100, 1, w + 10, h + 4, 0);
    if (items == 5)
        GMENU_InitShape(&c->items[4], 0, 0, 0, 0x100, 0, art(d.art + 3), 0);
}

int panelSprite(int op, int sprite, std::intptr_t) {
    // Input goes to the menu dispatcher only when the sprite is claimed, after which waiting
    // events are dropped so that older ones do not work the panel.
    if (op == R2D_OP_CLAIM) {
        GMENU_SetDispatcher(GMENU_Dispatch);
        GMENU_ClearUiEvents();
        return 0;
    }
    if (op == R2D_OP_STOP) {
        // A stop can mean leaving or merely hiding. GMENU_ReplaySpriteDone tells them apart by
        // gPanel.hidden, so code that only hides the panel must set that flag before it stops the
        // sprite.
        gPanel.sprite = -1;
        GMENU_ReplaySpriteDone(1);
        return 0;
    }
    return GMENU_DrawSlot(op, sprite, 0);
}

void addSprite() {
    gPanel.sprite =
        R2D_AddSprite(kPanelX, kPanelY, kPanelW, kPanelH, nullptr, panelSprite, -1, 0, 2, 0);
    GMENU_SetSlotSprite(0, gPanel.sprite);
    if (gPanel.sprite < 0) {
        // Nothing draws the panel: it takes the keys all the same.
        GMENU_SetDispatcher(GMENU_Dispatch);
        GMENU_ClearUiEvents();
    }
}

void onSlotClosed(std::int32_t*) {
    // Read before the slot is hidden, because a stop sets gPanel.sprite to -1. With a sprite the
    // clean-up is left to its stop call; without one no such call can come, so it is made here.
    const std::int32_t sprite = gPanel.sprite;
    GMENU_HideSlot(0);
    if (sprite < 0)
        GMENU_ReplaySpriteDone(1);
}

void leave() {
    // The held mode is dropped without running its end function. gPanel.controls stays set here,
    // since the controls are released only in GMENU_ReplaySpriteDone.
    GMENU_RemoveFrameTask(0, repeatTask);
    gPanel.step = nullptr;
    gPanel.end = nullptr;
    gPanel.active = 0;
    GMENU_CloseSlot(0);
    REPLAY_SetMode(1);
}

int leaveButton(GmenuControl* control, std::int32_t event) {
    if (event == GMEV_PRESS || event == GMEV_POINTERPRESS) {
        GMENU_MarkChanged(control);
        return 0;
    }
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    // Returns to the newest frame before the replay is ended, unless it is in mode 1 already.
    if (CReplay::GetMode() != 1) {
        REPLAY_Seek(-1);
        REPLAY_SetMode(1);
    }
    leave();
    AUDIO_PlaySoundEvent(71);
    return 1;
}

void shotTask(std::int32_t* request) {
    // request[0] counts the passes: the first ten do nothing, leaving time for frames without the
    // panel, and the eleventh takes the picture.
    if (++request[0] <= 10)
        return;
    std::int32_t once[4] = {0, 0, 0, 0};
    if (!GMENU_TakeScreenshot(once)) {
        char text[80];
        std::snprintf(text, sizeof text, "%s", OVERLAY_String(1079));
        // Proper case: capitals start the words, the rest small.
        bool start = true;
        for (char* p = text; *p; ++p) {
            // The character is kept before it is overwritten, since the test for a word break
            // needs the original.
            const unsigned char ch = static_cast<unsigned char>(*p);
            *p = char(start ? std::toupper(ch) : std::tolower(ch));
            start = std::isspace(ch) != 0;
        }
        const std::size_t size = std::strlen(text) + 1;
        // The message stays up for two seconds while text ends with this call, so it needs a heap
        // copy. If the allocation fails, the message is skipped and the panel still comes back.
        if (auto* owned = static_cast<char*>(MEM_alloc("GMRP", size, 0))) {
            std::memcpy(owned, text, size);
            GMENU_ShowMessage(240, 0, 400, 85, owned, 1, 2 * TIMER_getfrequency());
        }
    }
    GMENU_ShowReplayPanel(1);
    GMENU_RemoveFrameTask(0, shotTask);
}

int screenshotButton(GmenuControl* control, std::int32_t event) {
    if (event == GMEV_BACK) {
        leave();
        return 1;
    }
    if (event != GMEV_ACTIVATE)
        return 0;
    GMENU_MarkChanged(control);
    // Must come before the sprite is stopped, or the stop would be taken for leaving and the
    // controls would be freed. The panel gets no input until shotTask shows it again.
    gPanel.hidden = 1;
    GMENU_ClearDispatcher(GMENU_Dispatch);
    GMENU_ClearUiEvents();
    if (gPanel.sprite >= 0)
        R2D_StopSprite(gPanel.sprite);
    gPanel.sprite = -1;
    GMENU_SetSlotSprite(0, -1);
    GMENU_HideScreenshotNotice();
    GMENU_AddFrameTask(shotTask, 0, 0, 0, 0);
    AUDIO_PlaySoundEvent(71);
    return 1;
}

} // namespace

// ---- rules ----

std::int32_t GMRP_ClampSpeed(std::int32_t percent) {
    return std::clamp(percent, 1, 200);
}

std::int32_t GMRP_TargetType(std::int32_t index) {
    if (index < 0 || index >= GMRP_TARGETS)
        return -1;
    // The first three indices are their own types; from 3 on they count actors, so index 10 is
    // kTargetActorBase + 7.
    return index < 3 ? index : index - 3 + kTargetActorBase;
}

std::int32_t GMRP_StepTarget(std::int32_t index, std::int32_t direction) {
    const std::int32_t d = direction < 0 ? -1 : 1;
    std::int32_t i = std::clamp(index, 0, GMRP_TARGETS - 1);
    for (int n = 0; n < GMRP_TARGETS; ++n) {
        // Adding GMRP_TARGETS keeps the sum from going negative: stepping back from 0 gives the
        // last index. The loop tries each target once, the starting one last, so it ends even when
        // nobody qualifies and then returns the index it was given.
        i = (i + d + GMRP_TARGETS) % GMRP_TARGETS;
        const std::int32_t handle = GMRP_TargetType(i) - kTargetActorBase;
        // Players, goalies and the referee who are not in the match are passed.
        if (handle < 0 || handle > 40 || RIG_World().ActorOnIce(handle))
            return i;
    }
    return index;
}

std::int32_t GMRP_StepView(std::int32_t view, std::int32_t direction) {
    // A view outside the range starts again at the first one, whichever the direction.
    if (view < GMRP_FIRSTVIEW || view > GMRP_LASTVIEW)
        return GMRP_FIRSTVIEW;
    if (direction >= 0)
        return view >= GMRP_LASTVIEW ? GMRP_FIRSTVIEW : view + 1;
    return view <= GMRP_FIRSTVIEW ? GMRP_LASTVIEW : view - 1;
}

std::int32_t GMRP_TimelineFrame(std::int32_t x, std::int32_t boxX, std::int32_t boxWidth,
                                std::int32_t length) {
    // Skips a margin of 7 pixels, then counts bars of 3 pixels, each worth a fiftieth of the
    // replay. With the box at 223, 169 wide and 600 frames, x 280 gives 50, bar 16 and frame 192.
    // The far right gives bar 51 and 612, which the last clamp brings down to 599.
    const std::int32_t at = std::clamp(x - boxX - 7, 0, std::max(0, boxWidth - 14));
    const std::int32_t frame = std::int32_t(float(length) * 0.02f * float(at / 3));
    return std::clamp(frame, 0, std::max(0, length - 1));
}

std::int32_t GMRP_PlayedBars(std::int32_t played, std::int32_t length) {
    // An empty replay would divide by zero. Otherwise the share is rounded down: 300 frames of 600
    // light half the bars.
    if (length <= 0)
        return 0;
    return std::clamp(std::int32_t(float(played) * (float(GMRP_BARS) / float(length))), 0,
                      GMRP_BARS);
}

// ---- the panel ----

void GMENU_OpenReplayPanel(std::int32_t*) {
    // Takes itself off the task list first, so that it runs once for each request.
    GMENU_RemoveFrameTask(0, GMENU_OpenReplayPanel);
    gPanel = Panel{};
    gPanel.active = 1;
    GMENU_EnterMenuInput();
    GMENU_EnablePointer();
    RENDER_ResetNets();
    CM_FreeCamera();
    // The pause menu's hold is on the match's camera: the replay's cameras
    // move (the pause menu holds them again when it comes back).
    CM_ReleaseMenuFreeze();
    // The replay from its newest frame, paused, 120 frames back.
    REPLAY_SetMode(3);
    REPLAY_SetMode(4);
    REPLAY_Seek(-1);
    REPLAY_SetMode(2);
    REPLAY_SetSpeed(100);
    // The timeline and the bars scale by this length for as long as the panel is open.
    gPanel.length = REPLAY_GetLength();
    REPLAY_StepBack(kWind);

    GmenuControl* c = GMENU_AllocControls(GMRP_CONTROLS, 0, 0);
    if (!c) {
        // Without controls the replay and the free camera are undone and the pause menu is shown
        // directly, with the same request that GMENU_ReplaySpriteDone queues.
        REPLAY_SetMode(1);
        CM_LeaveFreeCamera();
        gPanel = Panel{};
        std::int32_t request[4] = {2, GMENU_PauseRequestKind(), 0, 0};
        GMENU_ShowPauseMenu(request);
        return;
    }
    // Set before showSpeed and the first clock update, which do nothing to the display while it is
    // null.
    gPanel.controls = c;
    initBackground(&c[kBackground]);
    initTextBox(&c[kClock], kClockBox, gPanel.clock);
    initTextBox(&c[kTarget], kTargetBox, gPanel.target);
    initTextBox(&c[kSpeed], kSpeedBox, gPanel.speedText);
    GMENU_InitControl(&c[kTimeline], kTimelineX, kTimelineY, 1, GMENU_TimelineHandler);
    if (c[kTimeline].itemCount > 0)
        GMENU_InitRect(&c[kTimeline].items[0], 0, 0, 0, 0x100, 1, kTimelineW, 26, 0);
    initBars(&c[kBarsBack], 0xFFBBBBBB);
    initBars(&c[kBarsFront], 0xFF000000);
    for (std::int32_t id = 0; id < GMRP_BUTTONS; ++id)
        initButton(&c[kFirstButton + id], id);
    for (std::int32_t id = 0; id < GMRP_BUTTONS; ++id) {
        GmenuControl& b = c[kFirstButton + id];
        // Ids grow from right to left, except that 1 sits just right of 0, so moving right lowers
        // the id. Both ends wrap: right from 0 leads to 15, left from 15 to 0.
        b.neighbour[GMEV_RIGHT] = &c[kFirstButton + (id + GMRP_BUTTONS - 1) % GMRP_BUTTONS];
        b.neighbour[GMEV_LEFT] = &c[kFirstButton + (id + 1) % GMRP_BUTTONS];
        b.neighbour[GMEV_UP] = &c[kBackground];
    }
    showSpeed();
    GMENU_UpdateReplayClock(nullptr);
    const std::int32_t close[4] = {0, 0, 0, 0};
    // Registered before the slot opens, so that closing it leads through onSlotClosed and on to
    // the clean-up.
    GMENU_SetCloseFunction(onSlotClosed, close);
    GMENU_OpenSlot(c, GMRP_CONTROLS, 0);
    GMENU_SetParents(c, GMRP_CONTROLS, nullptr);
    GMENU_SetFocus(button(0), 0);
    // Input stays off until addSprite, where either the sprite's claim call or the fallback for a
    // missing sprite turns it on.
    GMENU_ClearDispatcher(GMENU_Dispatch);
    GMENU_ClearUiEvents();
    addSprite();
    GMENU_AddFrameTask(GMENU_UpdateReplayClock, 0, 0, 0, 0);
    gPanel.lastStep = TIMER_getcount();
    GMENU_SetPointerCallback(GMENU_ShowReplayPanel);
    GMENU_SetPointerHideDelay(1000);
    selectTarget(0);
    showTarget();
    evaluateFixed();
    CM_SetView(0, gPanel.view, 1);
    CM_SetActiveTarget(gPanel.targetType);
    CM_RequestRefresh();
    RIG_SetZoom(CM_Rig(0), 50);
    CM_SetTarget(0, gPanel.targetType);
}

int GMENU_ReplayButtonHandler(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    GMENU_MarkChanged(control);
    // A press only makes the sound; the action waits for GMEV_ACTIVATE.
    if (event == GMEV_PRESS || event == GMEV_POINTERPRESS) {
        AUDIO_PlaySoundEvent(71);
        return 0;
    }
    if (event == GMEV_BACK) {
        leave();
        return 1;
    }
    if (event != GMEV_ACTIVATE)
        return 0;
    // Every case that moves the position ends in mode 2, paused, so a jump or single step during
    // play also stops it. Play does nothing when mode 4 is already running.
    switch (control->flags & GMFLAG_ID) {
    case 8:
        REPLAY_Seek(-1);
        REPLAY_SetMode(2);
        REPLAY_Show();
        break;
    case 9:
        REPLAY_StepForward(kWind);
        REPLAY_SetMode(2);
        REPLAY_Show();
        break;
    case 10:
        if (CReplay::GetMode() != 4)
            REPLAY_Play();
        break;
    case 12:
        REPLAY_StepForward(1);
        REPLAY_SetMode(2);
        break;
    case 13:
        REPLAY_StepBack(1);
        REPLAY_SetMode(2);
        break;
    case 14:
        REPLAY_StepBack(kWind);
        REPLAY_SetMode(2);
        REPLAY_Show();
        break;
    case 15:
        REPLAY_Seek(0);
        REPLAY_SetMode(2);
        REPLAY_Show();
        break;
    default:
        break;
    }
    return 1;
}

int GMENU_ControlModeHandler(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    GMENU_MarkChanged(control);
    switch (event) {
    case GMEV_PRESS:
    case GMEV_POINTERPRESS:
        // The pointer sends relative motion, which reaches the step function through
        // GMEV_RELATIVEMOVE. A key sends no motion, so only then is repeatTask added; lastStep
        // starts now so that the first pass does not count earlier time.
        if (event == GMEV_POINTERPRESS)
            GMENU_BeginRelative();
        AUDIO_PlaySoundEvent(71);
        installMode(std::int32_t(control->flags & GMFLAG_ID));
        if (event == GMEV_PRESS) {
            const ModeDef* m = modeOf(gPanel.id);
            GMENU_AddFrameTask(repeatTask, m && m->discrete ? 1 : 0, 0, 0, 0);
            gPanel.lastStep = TIMER_getcount();
        }
        return 0;
    case 4:
        gPanel.vertical = -1;
        return 1;
    case 5:
        gPanel.horizontal = 1;
        return 1;
    case 6:
        gPanel.vertical = 1;
        return 1;
    case 7:
        gPanel.horizontal = -1;
        return 1;
    // A release clears its axis only if that direction is still the current one. Pressing up, then
    // down, then letting go of up leaves vertical at 1, so down goes on.
    case 8:
        gPanel.vertical = gPanel.vertical == -1 ? 0 : gPanel.vertical;
        return 1;
    case 9:
        gPanel.horizontal = gPanel.horizontal == 1 ? 0 : gPanel.horizontal;
        return 1;
    case 10:
        gPanel.vertical = gPanel.vertical == 1 ? 0 : gPanel.vertical;
        return 1;
    case 11:
        gPanel.horizontal = gPanel.horizontal == -1 ? 0 : gPanel.horizontal;
        return 1;
    case GMEV_ACTIVATE:
    case GMEV_RELATIVEBROKEN:
        endMode();
        return 1;
    case GMEV_BACK:
        leave();
        return 1;
    case GMEV_RELATIVEMOVE: {
        std::int32_t dx = 0, dy = 0;
        GMENU_TakeRelativeMotion(&dx, &dy);
        // Motion may still arrive after endMode has cleared the step. It is taken all the same and
        // then dropped.
        if (gPanel.step)
            gPanel.step(dx, dy);
        return 1;
    }
    default:
        // While a mode is held the arrows work it, not the focus.
        return event >= GMEV_UP && event <= GMEV_LEFT && gPanel.step ? 1 : 0;
    }
}

int GMENU_TimelineHandler(GmenuControl*, std::int32_t event) {
    if (event == GMEV_BACK) {
        leave();
        return 1;
    }
    // Only a pointer press seeks; the cursor is first made relative to the panel, since the
    // timeline's x is.
    if (event != GMEV_POINTERPRESS)
        return 0;
    REPLAY_SeekFrames(
        GMRP_TimelineFrame(GMENU_Cursor().x - kPanelX, kTimelineX, kTimelineW, gPanel.length));
    REPLAY_Show();
    return 1;
}

void GMENU_UpdateReplayClock(std::int32_t*) {
    if (gPanel.busy || !gPanel.controls)
        return;
    const std::int32_t values[3] = {CLOCK_GetMinutes(), CLOCK_GetSeconds(), CLOCK_GetHundredths()};
    // The text is rewritten only when the time has changed. The remainders bound it at 999:99.99,
    // which fits the 16 bytes.
    if (std::memcmp(values, gPanel.clockValues, sizeof values) != 0) {
        std::memcpy(gPanel.clockValues, values, sizeof values);
        std::snprintf(gPanel.clock, sizeof gPanel.clock, "%d:%02d.%02d", int(values[0] % 1000),
                      int(values[1] % 100), int(values[2] % 100));
        setText(kClock, gPanel.clock);
    }
    gPanel.bars = GMRP_PlayedBars(REPLAY_CountPlayed(), gPanel.length);
    GmenuControl& front = gPanel.controls[kBarsFront];
    // The dark front bars lie over the grey ones and are shown from the left up to the played
    // count; hiding the rest lets the grey show.
    for (int i = 0; i < front.itemCount; ++i) {
        DrawItem& bar = front.items[i];
        bar.Flags = i < gPanel.bars ? bar.Flags | DITEM_VISIBLE : bar.Flags & ~DITEM_VISIBLE;
    }
    GMENU_MarkChanged(&front);
}

void GMENU_CloseReplayPanel() {
    leave();
}

void GMENU_ReplaySpriteDone(std::int32_t phase) {
    // A stop that only hides the panel ends here, with the controls and tasks kept for its return.
    if (phase != 1 || gPanel.hidden)
        return;
    GMENU_SetPointerHideDelay(0);
    GMENU_SetPointerCallback(nullptr);
    // Both tasks use the controls, so they are removed before the slot is freed.
    GMENU_RemoveFrameTask(0, GMENU_UpdateReplayClock);
    GMENU_RemoveFrameTask(0, repeatTask);
    GMENU_FreeSlot(0);
    gPanel.controls = nullptr;
    // Back to the pause menu (the pause flow sees a lost connection itself).
    GMENU_AddFrameTask(GMENU_ShowPauseMenu, 2, GMENU_PauseRequestKind(), 0, 0);
    CM_SetTarget(0, kTargetPuck);
    CM_SetActiveTarget(kTargetPuck);
    CM_RequestRefresh();
    CM_LeaveFreeCamera();
    gPanel.active = 0;
    GMENU_HideScreenshotNotice();
    GMENU_RemoveFrameTask(0, GMENU_NoticeTimer);
}

void GMENU_ShowReplayPanel(std::int32_t on) {
    if (!gPanel.controls)
        return;
    if (!on) {
        if (gPanel.sprite < 0)
            return;
        // Set before the stop for the same reason as in screenshotButton: panelSprite's stop call
        // must find it set.
        gPanel.hidden = 1;
        R2D_StopSprite(gPanel.sprite);
        gPanel.sprite = -1;
        GMENU_SetSlotSprite(0, -1);
        return;
    }
    gPanel.hidden = 0;
    // Called again while visible, this adds no second sprite and only redraws the controls.
    if (gPanel.sprite < 0)
        addSprite();
    GMENU_MarkTreeChanged(gPanel.controls, GMRP_CONTROLS);
}

GmrpView GMRP_View() {
    return {gPanel.active != 0, gPanel.hidden != 0, gPanel.speed,  gPanel.targetIndex, gPanel.view,
            gPanel.bars,        gPanel.clock,       gPanel.target, gPanel.speedText};
}
