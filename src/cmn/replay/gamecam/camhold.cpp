/*
 * Takes a snapshot of what the cameras show and puts it back when a hold ends. The usual path is
 * hold, optionally free camera, then leave or release; gSaved carries the state from one step to
 * the next. Only CM_SaveCameraState fills the snapshot, and CM_ReleaseCamera replays it without
 * checking that a save took place, so a save has to come first.
 */
#include "cmn/replay/gamecam/camhold.h"

#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/lighttraj.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/presentcam.h"
#include "cmn/replay/transition.h"

namespace {

struct SavedRow {
    std::int32_t kind = kCamOff;
    std::uint8_t actors[2] = {0, 0};
    std::uint32_t word = 0;
};

struct SavedState {
    SavedRow rows[CM_ROWS];
    float bars = 0; // the letterbox bars' target height
    std::uint8_t effectOn = 0;
    std::uint32_t effectColour = 0;
    CLightTrajectory lights[RENDER_LIGHTS]; // their values
    // Kept for comparison only. The release does not dereference them, since a script's controller
    // may be gone by then.
    CTrajectoryController* controllers[RENDER_LIGHTS] = {};
    std::int32_t emphasised = 0;
    std::int32_t actor[CM_MAX_EMPHASIS] = {};
    float value[CM_MAX_EMPHASIS] = {};
    std::int32_t holdBeforeFree = 0;
};
SavedState gSaved;

} // namespace

void CM_SaveCameraState() {
    for (int i = 0; i < CM_ROWS; ++i) {
        const CameraRow& row = CM_Row(i);
        SavedRow& s = gSaved.rows[i];
        s.kind = row.kind;
        s.actors[0] = row.actors[0];
        s.actors[1] = row.actors[1];
        s.word = CM_Detail().word[i];
    }
    gSaved.bars = RENDER_GetWideScreenTarget();
    gSaved.effectOn = CM_State().effectOn;
    gSaved.effectColour = CM_State().effectColour;
    for (int i = 0; i < RENDER_LIGHTS; ++i) {
        CLightTrajectory* light = RENDER_GetLightTraj(i);
        // A missing light is stored as null, which makes the release pass over it.
        gSaved.controllers[i] = light ? light->controller : nullptr;
        if (light)
            gSaved.lights[i].Copy(*light);
    }
    const CameraDetail& detail = CM_Detail();
    gSaved.emphasised = detail.emphasised;
    // The count must stay within CM_MAX_EMPHASIS, the size of the saved arrays.
    for (int i = 0; i < detail.emphasised; ++i) {
        gSaved.actor[i] = detail.emphasisActor[i];
        gSaved.value[i] = detail.emphasisValue[i];
    }
}

void CM_HoldCamera() {
    if (CM_State().hold != 0)
        return;
    // Row 1 goes off before the save, so the snapshot describes the rows after that switch.
    CM_SwitchOff(1);
    CM_SaveCameraState();
    CM_SetHoldMode(1);
    TRANS_SetPreloadHint(0);
}

void CM_FreeCamera() {
    CM_SwitchOff(1);
    CM_SwitchOff(0);
    CM_DetailForFreeCamera(0);
    RENDER_SetWideScreen(0, 0);
    RENDER_SetCrowdFlashRate(0);
    RENDER_ClearIndicators();
    for (int i = 0; i < RENDER_LIGHTS; ++i)
        if (CLightMountController* mount = RENDER_GetLightMount(i))
            mount->HandBack(RENDER_GetLightTraj(i));
    // No new snapshot is taken here: the later release restores the one from the hold. Only the
    // hold mode is remembered separately.
    gSaved.holdBeforeFree = CM_State().hold;
    CM_SetHoldMode(2);
    RIG_SetFreeCameraLimits(true);
    RENDER_Mode(2);
}

void CM_LeaveFreeCamera() {
    CM_SetHoldMode(gSaved.holdBeforeFree);
    CM_ReleaseCamera();
    RIG_SetFreeCameraLimits(false);
}

void CM_ReleaseCamera() {
    for (int i = 0; i < RENDER_LIGHTS; ++i) {
        CLightTrajectory* light = RENDER_GetLightTraj(i);
        CTrajectoryController* saved = gSaved.controllers[i];
        // A light whose controller is unchanged keeps its present trajectory; the saved values are
        // copied back only where another controller took over.
        if (!light || !saved || light->controller == saved)
            continue;
        light->Copy(gSaved.lights[i]);
        // Only the mount outlives a script: a light a script held goes back
        // to its mount, which takes it once the script lets go.
        CLightMountController* mount = RENDER_GetLightMount(i);
        // The saved controller is not null here, so a match also proves that the mount exists.
        if (saved == mount)
            mount->SetTrajectory(light);
        else if (mount)
            mount->HandBack(light);
    }
    CM_SetHoldMode(0);
    for (int i = 0; i < CM_ROWS; ++i) {
        const SavedRow& s = gSaved.rows[i];
        // Each kind is rebuilt by its own set-up calls after a switch-off. A row saved as off, or
        // in a kind not listed, is left as it stands.
        switch (s.kind) {
        case kCamGameplay:
            CM_SwitchOff(i);
            CM_SetKind(kCamGameplay, i);
            TASMOR_Update(0);
            CM_SettleRow(i);
            break;
        case kCamShot:
            CM_SwitchOff(i);
            CM_TwoActorShot(i, s.actors[0], s.actors[1]);
            CM_SettleRow(i);
            break;
        case kCamObject:
            CM_SwitchOff(i);
            CM_SetKind(kCamObject, i);
            break;
        default:
            break;
        }
    }
    RENDER_SetWideScreen(gSaved.bars, 100 * gSaved.bars);
    CM_RequestScreenEffect(gSaved.effectOn != 0, 0, gSaved.effectColour);
    for (int i = 0; i < CM_ROWS; ++i)
        CM_SetDetailWord(i, gSaved.rows[i].word);
    // Emptied first so that the list ends up holding the saved actors and no later ones; the
    // ranking then runs once over the complete list.
    CM_ClearEmphasis();
    for (int i = 0; i < gSaved.emphasised; ++i)
        CM_Emphasise(gSaved.actor[i], gSaved.value[i]);
    CM_RankDetail();
}
