// The two camera rows that film the match. Row 0 is the camera every frame
// is drawn from; row 1 the second camera the animation scripts claim. Each
// row has a kind that decides who moves it each frame and a rig (camrig.h).
// The module also reads the cameras', the director's and the replays' cues
// at each tick's end, answers where the camera is for the scene, and moves
// the free camera. Display time only: the camera clock (10000 per second)
// comes from the time source the set-up is given, and nothing here writes
// match state.
#pragma once

#include "cmn/replay/gamecam/camrig.h"
#include "lib/platform/math/matrix.h"

#include <cstdint>

class TickCues;
class CTimeSource;
class CTrajectory;

constexpr int CM_ROWS = 2;
constexpr int CM_VIEWS = 27;
constexpr int CM_MAX_KIND_CALLBACKS = 5;

enum CameraKind : std::int32_t {
    kCamOff = 0,
    kCamGameplay = 1,
    kCamReplay = 2,
    kCamShot = 3,   // two-actor shot
    kCamObject = 4, // the row's camera object drives the view
    kCamPlain = 5,
};

struct CameraRow {
    std::int32_t clock = 0; // camera clock at the last kind change / update
    std::int32_t kind = kCamOff;
    std::uint8_t actors[2] = {0, 0}; // of a two-actor shot
    CTrajectory* object = nullptr;   // the scripts' camera object at set-up, not owned
    std::int32_t highlight = 0;      // none
    std::uint32_t flags = 0;         // bit 0 settle and return to coverage, bit 1 row
    CamRig rig;
};

struct CameraView {
    CFMatrix4 transform = g_IdentityMatrix; // translation in the fourth row
    float position[3] = {0, 0, 0};
    float target[3] = {0, 0, 0};
    float fov = 0; // radians
    std::uint8_t farFocusValid = 0, nearFocusValid = 0;
    float focus = 0, farFocus = 0, nearFocus = 0, roll = 0;
};

struct CameraState {
    std::int32_t coverage = 0;     // 0 gameplay coverage, 1 the stoppage's
    std::int32_t cutdone = 0;      // a cut finished this frame: nothing cuts yet
    std::int32_t pendingView = -1; // a view request for the next update
    std::int32_t menuFrozen = 0;   // 1 while the pause menu holds the gameplay camera still
    std::int32_t activeRow = 0;    // the row the view selector chose last
    std::int32_t hold = 0;         // 1 instant replay, 2 free camera of the pause menu
    std::uint8_t effectPending = 0, effectOn = 0;
    std::int32_t effectMode = 0;
    std::uint32_t effectColour = 0; // four bytes, lowest first
    std::uint8_t pickEnabled = 1, pickHeld = 0;
    std::int32_t kindChanges = 0;
    // The replay panel's orbit: the point its free camera turns around.
    std::uint8_t orbitReference = 0;
    float orbitPoint[3] = {0, 0, 0};
};

// The camera set-up: both rows off, the preference cells forgotten, channel
// 16 subscribed; `clock` gives the camera time (null keeps the display clock).
void CM_Setup(CTimeSource* clock);
// "CM_SetCamSettings": remembers the four preference cells, read whenever
// needed; a view request writes the user's choice back into its cell.
void CM_SetCamSettings(std::uint32_t* viewChoice, const std::uint32_t* highlight,
                       const std::uint32_t* forcedCoverage, const std::uint32_t* mirror);
// The init step: the camera set-up with the game's display clock and the
// shell settings' camera cells.
void CM_SetCamSettings();

// The cameras' reader of each tick's cues (cameras, focus, director,
// automatic replays, a restore's rewind).
void CM_TakeCues(const TickCues& cues);
// Row `row` to the gameplay camera unless it already shows the chosen view.
void CM_GameplayCoverage(std::int32_t row);
void CM_RequestView(std::int32_t view);
// Once per render frame: the pending view, each row's handler, the screen
// effect, and the hand-over of row 0's view to the scene.
void CM_Update();
void CM_SecondStep();
bool CM_CutDone();
// The pause menu holds the rows where they stand (a second freeze is a no-op)
// and lets them go again; the view stays handed to the scene meanwhile.
void CM_FreezeForMenu();
void CM_ReleaseMenuFreeze();

void CM_SetKind(std::int32_t kind, std::int32_t row);
// Up to five callbacks, run in registration order after every kind change;
// false when the list is full.
bool CM_RegisterKindCallback(void (*callback)());
void CM_TwoActorShot(std::int32_t row, std::int32_t a, std::int32_t b);
void CM_SwitchToReplay(std::int32_t row);
void CM_SwitchOff(std::int32_t row);
// The address of the row rig's target point (the listener reads it).
const float* CM_GetCamSettings(std::int32_t row);
void CM_GetCameraView(std::int32_t row, CameraView* view);
void CM_ViewSelector(std::int32_t row, std::int32_t viewType, bool mirror);
std::int32_t CM_NextView(std::int32_t view);
std::int32_t CM_PreviousView(std::int32_t view);

// Setters of the active row's rig.
void CM_SetActiveCamMode(std::int32_t mode);
void CM_SetActiveTarget(std::int32_t type);
void CM_MarkShot();
void CM_SetRigBit(int bit, bool on); // bits 25, 26 and 27 of word A

void CM_RequestScreenEffect(bool enable, std::int32_t mode, std::uint32_t colour);
// +1, -1 or 0 from the director.
void CM_SetCarrierSide(std::int32_t side);
// Channel 16's camera messages: first the type, second the value.
void CM_MessageHandler(std::int32_t id, void* context, std::int32_t type, std::int32_t value);
// The replay panel's camera operations. A view 0..26 on a row (flag
// non-zero: the rig settles on it at once); a target type 0..55 for the
// row's rig; the active row settles on its next update; the orbit point taken
// from row 0's target point, and let go.
void CM_SetView(std::int32_t row, std::int32_t view, std::int32_t flag);
void CM_SetTarget(std::int32_t row, std::int32_t type);
void CM_RequestRefresh();
void CM_SetOrbitReference();
void CM_ClearOrbitReference();

// The free camera: operation 0..7, amount in hundredths, step = amount x 10.
void CM_MoveFreeCamera(std::int32_t operation, std::int32_t amount, std::int32_t step);

// The highlight preference cell's bit 0 (off without the cell).
bool CM_HighlightPreference();

const CameraRow& CM_Row(std::int32_t row);
CamRig& CM_Rig(std::int32_t row);
const CameraState& CM_State();
// Flag bit 0 of the row: its next update settles the rig first.
void CM_SettleRow(std::int32_t row);
// The pause menu's hold mode (camhold.h keeps it): 0 none, 1, 2.
void CM_SetHoldMode(std::int32_t mode);
std::int32_t CM_CameraClock();
void CM_Reset();
