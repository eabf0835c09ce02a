// The story cues: a transition's cue number becomes a story mark that the
// play-by-play speaks with the event it describes, a line the commentary
// speaks itself, or the stored arguments of line 207. The replay director
// calls the period introduction, the replay-start hook, the shoot-out
// attempt line and the goal-replay line. Nothing here reports failure: a
// record of the wrong length, a subject without a player or a missing
// milestone end a routine silently.
#pragma once

#include <cstdint>

struct StoryCue;
struct StoryEventRecord;

struct StoryCueContext {
    std::int32_t subject = -1, storyid = -1, state = -1;
};

// The engine's cue callback.
void STORY_CueCallback(std::int32_t storyid, std::int32_t state, std::int32_t subject,
                       std::int32_t cue, const StoryEventRecord* record);
void STORY_DispatchCue(const StoryCueContext& context, std::int32_t cue,
                       const StoryEventRecord* record);

void STORY_SayPeriodIntro();
void STORY_OnReplayStart(const StoryCue& cue);
void STORY_OnGoalReplay(std::int32_t type, const std::uint8_t* record, std::int32_t length);
void STORY_SayGoalReplay(const std::uint8_t* record, std::int32_t length);
void STORY_SayShootoutAttempt();

std::int32_t STORY_StateCode(std::int32_t state);
std::int32_t STORY_KindBit(std::int32_t code);
// The goal, assist and point bits of a milestone entry (0 outside league games).
void STORY_MilestoneBit(std::int32_t statistic, std::int32_t entry, std::int32_t* goal,
                        std::int32_t* assist, std::int32_t* point);
