/*
 * Hands each tick's cues to the camera state, the director and the automatic replays, and holds
 * the small camera state that the other functions set or read. Cues are taken kind by kind, camera
 * first and snapshot last, so the order between kinds is fixed here.
 */
#include "cmn/replay/camera.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/director.h"
#include "cmn/shell/settings.h"

namespace {
CameraState gCamera;
} // namespace

void CM_TakeCues(const TickCues& cues) {
    // With several camera cues in one tick, the last one decides the coverage.
    for (const CueCamera& c : cues.Of<CueCamera>()) {
        if (c.call == CameraCall::GameplayCoverage)
            CM_GameplayCoverage(0);
        else
            gCamera.coverage = 1;
    }
    for (const CueDirector& c : cues.Of<CueDirector>()) {
        if (c.call == DirectorCall::ClearGameplay)
            DIR_ClearGameplayCalled();
        else if (c.call == DirectorCall::StopScript)
            DIR_StopScript();
        else
            DIR_PlayHooks(static_cast<std::int32_t>(c.call));
    }
    CAutoReplayManager& replays = CAutoReplayManager::Get();
    for (const CueReplay& c : cues.Of<CueReplay>()) {
        switch (c.call) {
        case ReplayCall::DirectorReset:
            CAutoReplayDirector::Get().Reset();
            break;
        case ReplayCall::Stoppage:
            replays.Stoppage();
            break;
        case ReplayCall::EndReplay:
            replays.EndReplay();
            break;
        case ReplayCall::Restart:
            // Both calls are needed: one drops a request still waiting, the other ends a replay
            // already playing.
            replays.Cancel();
            replays.EndReplay();
            break;
        }
    }
    for (const CueSnapshot& c : cues.Of<CueSnapshot>()) {
        // A rewind clears replays just as a restart does; snapshot cues other than these two are
        // ignored here.
        if (c.call == MSC_REPLAY_REWIND) {
            replays.Cancel();
            replays.EndReplay();
        } else if (c.call == MSC_RESET_DIRECTOR) {
            CAutoReplayDirector::Get().Reset();
        }
    }
}

void CM_GameplayCoverage(std::int32_t) {
    gCamera.coverage = 0;
}

void CM_SetCamSettings() {
    const ShellSettings* s = SHELL_Settings();
    // These are copies, so a later preference change shows only after another call.
    gCamera.camera = s->camera;
    gCamera.reverse = s->reverseCam;
    gCamera.breakaway = s->breakAwayCam;
    gCamera.onplay = s->onPlayCams;
}

// No camera moves yet: an update has nothing to follow and nothing cuts.
void CM_Update() {
    gCamera.cutdone = 0;
}
void CM_SecondStep() {}

bool CM_CutDone() {
    return gCamera.cutdone != 0;
}

void TasmorCameraSystem() {
    gCamera.systemstarted = 1;
}

const CameraState& CM_State() {
    return gCamera;
}

void CM_Reset() {
    // Clears the copied settings as well, so CM_SetCamSettings has to run again afterwards.
    gCamera = CameraState();
}
