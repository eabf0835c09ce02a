/*
 * Tracks a cue script through its life: loading remembers the cue, starting makes it the running
 * one, steps are then set one at a time, and releasing clears the whole state. One shared record
 * holds it all, so a single script can run at a time. Step names are looked up in the animation
 * bank when asked for, not stored.
 */
#include "cmn/replay/cuescript.h"

#include "cmn/replay/director.h"
#include "lib/animscript/bank_data.h"
#include "lib/animscript/dir_script.h"

#include <cstring>

namespace {

struct CueScript {
    std::int32_t cue = -1; // loaded
    std::int32_t running = -1;
    std::int32_t step = -1;
    std::int32_t words[5] = {};
    std::int32_t side = -1;
};
CueScript gCue;

// The name of step n of the cue's script (null past its steps).
const char* StepName(std::int32_t cue, std::int32_t step) {
    CAnimBankData* bank = DIR_GetBank();
    const std::uint8_t* category =
        bank && step >= 0 && DIR_CategoryArgCount(cue) > 0 ? bank->DirCategory(cue) : nullptr;
    const std::uint8_t* cs =
        category ? animscript::CategorySequence(category, unsigned(step)) : nullptr;
    return cs ? reinterpret_cast<const char*>(cs + animscript::kCatSeqName) : nullptr;
}

} // namespace

std::int32_t DIR_GetCueSteps(std::int32_t cue) {
    return DIR_CategoryArgCount(cue);
}

std::int32_t DIR_LoadCue(std::int32_t cue, const std::int32_t* words, std::int32_t side) {
    if (DIR_GetCueSteps(cue) <= 0)
        return -1;
    gCue.cue = cue;
    // Without words, the five from the previous load stay.
    if (words)
        std::memcpy(gCue.words, words, sizeof gCue.words);
    gCue.side = side;
    return cue;
}

void DIR_StartCue(std::int32_t handle) {
    // The handle must be the one last loaded.
    if (handle < 0 || handle != gCue.cue)
        return;
    gCue.running = handle;
    gCue.step = -1;
}

void DIR_RunStep(std::int32_t step) {
    if (gCue.running >= 0)
        gCue.step = step;
}

bool DIR_IsStepDone() {
    return true;
}

bool DIR_IsReplayStep() {
    const char* name = StepName(gCue.running, gCue.step);
    // The compare stops at kNameSize characters, so a name without a terminator is read no
    // further.
    return name && std::strncmp(name, "REPLAY", animscript::kNameSize) == 0;
}

void DIR_ReleaseCue(std::int32_t handle) {
    // Releasing a cue that was loaded but not started does nothing.
    if (handle >= 0 && handle == gCue.running)
        gCue = CueScript();
}

std::int32_t DIR_CurrentCue() {
    return gCue.running;
}

std::int32_t DIR_CurrentStep() {
    return gCue.step;
}
