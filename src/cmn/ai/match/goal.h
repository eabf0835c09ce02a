// Goals: whether the puck in a net counts, who scored against whom, and the
// goal record that event 22 carries.
#pragma once

#include "cmn/ai/events/eventrecords.h"

#include <cstddef>
#include <cstdint>

struct Skater;

enum GoalKind : std::int32_t {
    GOAL_KIND_NORMAL = 0,
    GOAL_KIND_EMPTY_NET = 1,
    GOAL_KIND_OWN = 2,
    GOAL_KIND_OWN_EMPTY_NET = 3,
};

// The net is the actor handle 44 or 45.
void GOAL_OnPuckInNet(std::int32_t net);
void GOAL_Broadcast(Skater* scorer, Skater* goalie, std::int32_t kind);
void GOAL_FillRecord(GoalRecord* record, Skater* scorer, Skater* goalie, int announce,
                     std::int32_t kind);
