/*
 * Turns sounds in the simulation into CueSound records. SOUNDCUE_At asks the match's audio for pan
 * and volume, puts them ahead of the extra arguments and hands the list to SOUNDCUE_Post, which
 * adds it to the tick's cues.
 */
#include "cmn/ai/events/soundcue.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"

#include <algorithm>
#include <vector>

void SOUNDCUE_Post(std::int32_t id, const std::int32_t* args, std::size_t count) {
    std::int32_t a[4] = {-1, -1, -1, -1};
    for (std::size_t i = 0; i < count && i < 4; ++i)
        a[i] = args[i];
    CUE_Post(CueSound{id, static_cast<std::int32_t>(count), {a[0], a[1], a[2], a[3]}});
}

void SOUNDCUE_Pan(const float position[3], std::int32_t* pan, std::int32_t* volume) {
    *pan = 0;
    *volume = 0;
    MATCH_Audio().CalcPan(position, pan, volume);
}

void SOUNDCUE_At(std::int32_t id, const float position[3],
                 std::initializer_list<std::int32_t> extra, std::int32_t pancap) {
    std::int32_t pan, volume;
    SOUNDCUE_Pan(position, &pan, &volume);
    // Only the upper side is capped, and a negative cap leaves the pan as it came.
    if (pancap >= 0)
        pan = std::min(pan, pancap);
    std::vector<std::int32_t> args{pan, volume};
    args.insert(args.end(), extra.begin(), extra.end());
    SOUNDCUE_Post(id, args.data(), args.size());
}

std::int32_t SOUNDCUE_Impact(std::int32_t value, std::int32_t letter) {
    return MATCH_Audio().ImpactVolume(value, letter);
}

const float* SOUNDCUE_PuckPosition() {
    static const float origin[3] = {0, 0, 0};
    const tPuck* puck = PUCK_Get();
    return puck ? puck->position : origin;
}

std::int32_t EVREACT_PuckMph() {
    const tPuck* puck = PUCK_Get();
    if (!puck)
        return 0;
    // Quarter inches per tick times 108000 ticks an hour times miles per quarter inch: a speed of
    // 100 gives 42.6, returned as 42.
    const float mph = puck->speed * 108000.0f * 3.9457072e-6f;
    return static_cast<std::int32_t>(mph);
}

void EVREACT_PlayPuckSound77() {
    SOUNDCUE_At(SOUNDCUE_PUCK77, SOUNDCUE_PuckPosition(),
                {SOUNDCUE_Impact(EVREACT_PuckMph(), 'M')});
}
