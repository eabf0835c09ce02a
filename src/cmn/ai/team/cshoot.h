// Shot decision and execution.
#pragma once

#include <cstdint>

class CAIObject;

// The actor's shot order; kept on the actor and reported to the AI trace
// sink until the shot code is built.
void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge);
