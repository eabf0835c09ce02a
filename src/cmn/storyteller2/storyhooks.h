// The story event hooks: subscribed to the match's events, they turn each
// into story events for the game, a team, a skater or a goalie, with a copy
// of the event's payload as the story record. They only read the match; the
// save event's gameplay draw is the simulation's own (storydraw.h), taken
// whether or not a story runs.
#pragma once

#include <cstdint>

struct Skater;

void STORYHOOKS_Subscribe();
void STORYHOOKS_Unsubscribe();

// Event 103's hook with the four arguments {subject, story event, -1, -1}.
void STORYHOOK_OnStoryCue(const std::int32_t* args);

// A side's best skater: among its 18 skaters, those whose second-set rating
// 13 is 53, whose rating 11 is above 80 and who are not both in the box and
// out of play; the highest rating 5 + 4 + 0 wins, the first on ties.
const Skater* STORY_FindBestSkater(int side);

// A milestone result: the skater's handle, the statistic (0 goals, 1
// assists, 2 points), the milestone table's entry and the distance.
struct StoryMilestone {
    std::int32_t handle = -1;
    std::int32_t statistic = 0;
    std::int32_t entry = -1;
    std::int32_t distance = -1;
};
constexpr int STORY_MILESTONES = 20;
StoryMilestone STORY_MilestoneDistance(std::int32_t handle, std::int32_t statistic);
void STORY_CheckMilestones(std::int32_t handle);
// A league game: milestones are told only there.
bool STORY_IsMilestoneGame();
