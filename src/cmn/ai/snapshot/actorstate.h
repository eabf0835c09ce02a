// The actors' own play state as one block of the whole-state walk.
#pragma once

#include <cstdint>

class CStateVisitor;

// Saves or loads (as the visitor's mode says) the play state of the 47
// actors under the given visitor mask; nothing before the actors exist.
void ACTORSTATE_Describe(CStateVisitor* visitor, std::uint32_t mask);
