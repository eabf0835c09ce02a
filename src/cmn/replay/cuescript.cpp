#include "cmn/replay/cuescript.h"

#include "cmn/replay/director.h"
#include "lib/animscript/bank_data.h"
#include "lib/animscript/script_format.h"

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

// The category's sequence count, and the name of sequence n (null past it);
// the bank checked every category's sizes when it loaded.
const std::uint8_t* Category(std::int32_t cue) {
    CAnimBankData* bank = DIR_GetBank();
    if (!bank || cue < 0 || cue > 96 || cue >= bank->DirCategoryCount())
        return nullptr;
    return bank->DirCategory(cue);
}

std::int32_t Steps(const std::uint8_t* category) {
    return category ? animscript::Read16(category + animscript::kCategorySequences,
                                         animscript::Reversed(category + 2))
                    : 0;
}

const char* StepName(const std::uint8_t* category, std::int32_t step) {
    if (step < 0 || step >= Steps(category))
        return nullptr;
    const std::uint8_t* cs = category + animscript::kCategoryHead;
    for (std::int32_t i = 0; i < step; ++i)
        cs += animscript::Read16(cs, animscript::Reversed(cs + 2));
    return reinterpret_cast<const char*>(cs + animscript::kCatSeqName);
}

} // namespace

std::int32_t DIR_GetCueSteps(std::int32_t cue) {
    return Steps(Category(cue));
}

std::int32_t DIR_LoadCue(std::int32_t cue, const std::int32_t* words, std::int32_t side) {
    if (DIR_GetCueSteps(cue) <= 0)
        return -1;
    gCue.cue = cue;
    if (words)
        std::memcpy(gCue.words, words, sizeof gCue.words);
    gCue.side = side;
    return cue;
}

void DIR_StartCue(std::int32_t handle) {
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
    const char* name = StepName(Category(gCue.running), gCue.step);
    return name && std::strncmp(name, "REPLAY", animscript::kNameSize) == 0;
}

void DIR_ReleaseCue(std::int32_t handle) {
    if (handle >= 0 && handle == gCue.running)
        gCue = CueScript();
}

std::int32_t DIR_CurrentCue() {
    return gCue.running;
}

std::int32_t DIR_CurrentStep() {
    return gCue.step;
}
