// The camera's smaller companions until they are built: no highlights are
// made, the actor emphasis list stays empty and the render detail is not
// ranked by camera. The rows call these at their fixed points.
#pragma once

#include <cstdint>

struct CameraDetail {
    std::uint32_t word[2] = {0, 0}; // the detail word of each row
    std::int32_t emphasised = 0;    // actors on the emphasis list
    std::int32_t rankings = 0;      // re-rankings asked for
};

void CM_ClearEmphasis();
void CM_Emphasise(std::int32_t actor, float value);
// Re-ranks the render detail features (none yet).
void CM_RankDetail();
void CM_SetDetailWord(int row, std::uint32_t word);
const CameraDetail& CM_Detail();
void CM_ResetDetail();
