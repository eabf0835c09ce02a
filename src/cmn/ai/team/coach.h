// The team brain's calls that the puck play makes.
#pragma once

#include <cstdint>

class CAIObject;

// The coach's reception for the actor: the actor's own until the team brain
// decides it.
std::int32_t COACH_GetReceptionKind(const CAIObject* actor);
