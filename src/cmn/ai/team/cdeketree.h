// The deke tree: a puck carrier's chained deke moves. Only the starts that
// the carrier's decisions call exist so far.
#pragma once

#include <cstdint>

class CAIObject;

// Begins a computer carrier's deke to a side (0 or 1). Refused without the
// puck, with the order lock set or while busy; no deke move plays yet, so
// an accepted start is reported to the AI trace sink and answers false.
bool DEKE_StartComputer(CAIObject* actor, std::int32_t side);
// Notes a deke input; nothing (false) unless a deke runs (control flag 0x400).
bool DEKE_NoteInput(CAIObject* actor, std::int32_t id);
