/*
 * Looks up a goal record's players by handle at each call, so the record itself holds no pointers.
 */
#include "cmn/ai/events/eventrecords.h"

#include "cmn/ai/airecords.h"

Skater* GoalRecord::Scorer() const {
    return SKATER_Get(scorer);
}
Skater* GoalRecord::FirstAssist() const {
    return SKATER_Get(assist1);
}
Skater* GoalRecord::SecondAssist() const {
    return SKATER_Get(assist2);
}
Skater* GoalRecord::Goalie() const {
    return SKATER_Get(goalie);
}
