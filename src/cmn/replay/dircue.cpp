/*
 * Runs one cue at a time through a script buffer slot: Update claims and activates a slot when
 * none is held or the script is over, and otherwise moves on a step whenever the player falls
 * idle. Enter must come first and Exit gives the slot back.
 */
#include "cmn/replay/dircue.h"

#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/replay/dirbuffers.h"
#include "cmn/replay/director.h"

#include <algorithm>

namespace {

DirectorCueState gCue;

void ReleaseRequest() {
    if (gCue.slot < 0)
        return;
    // Stopped before the release, because Release clears the request the script was started from.
    DIR_StopScript();
    if (DirScriptBufferManager* buffers = DirScriptBufferManager::Get())
        buffers->Release(gCue.slot);
    gCue.slot = -1;
}

} // namespace

void DIRCUE_Enter() {
    DIR_StopScript();
    gCue.cue = 0;
    gCue.param = 0;
    gCue.slot = -1;
    if (CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get())
        for (int i = 0; i < 2; ++i)
            if (db->AnimPlayer(i))
                db->AnimPlayer(i)->Stop();
    gCue.play = 1;
    gCue.enable = 1;
}

bool DIRCUE_Update() {
    const bool idle = DIR_IsIdleOrStopped();
    const std::int32_t last = DIR_CategoryArgCount(gCue.cue) - 1;
    const bool ended = idle && gCue.step >= last;
    if (ended || gCue.slot < 0) {
        // Wraps to the other end: 97 becomes 0 and -1 becomes 96.
        if (gCue.cue > 96)
            gCue.cue = 0;
        else if (gCue.cue < 0)
            gCue.cue = 96;
        gCue.param = std::max(gCue.param, 0);
        ReleaseRequest();
        ScriptDescriptor d;
        d.category = gCue.cue;
        d.index = 0;
        std::fill(std::begin(d.roles), std::end(d.roles), gCue.param);
        DirScriptBufferManager* buffers = DirScriptBufferManager::Get();
        gCue.slot = buffers ? buffers->Claim(d) : -1;
        if (buffers && gCue.slot >= 0)
            buffers->Activate(gCue.slot);
        DIR_PlayNext(gCue.step);
    }
    // Asked again, since the block above may just have started a script.
    if (!ended && DIR_IsIdleOrStopped()) {
        ++gCue.step;
        DIR_PlayNext(gCue.step);
    }
    return true;
}

void DIRCUE_Exit() {
    ReleaseRequest();
    gCue.play = 0;
    gCue.enable = 0;
}

// Takes effect at the next claim; the request already held plays on.
void DIRCUE_Select(std::int32_t cue, std::int32_t param) {
    gCue.cue = cue;
    gCue.param = param;
}

const DirectorCueState& DIRCUE_State() {
    return gCue;
}

void DIRCUE_Reset() {
    gCue = DirectorCueState();
}
