// The story hooks' draw at a save: every save event (88) takes one value
// from the gameplay generator where the storyteller's save sequence takes
// it, whether or not the storyteller is active, so that match traces do not
// shift when it arrives. The value is kept for it to read.
#pragma once

#include <cstdint>

struct MatchEvent;

void STORYDRAW_OnSave(const MatchEvent* event);
// The last save's draw (0..99), -1 before any since the reset.
std::int32_t STORYDRAW_LastSaveDraw();
void STORYDRAW_Reset();

// The file's state carried from tick to tick (the last draw), one block for the
// whole-state walk.
struct StateBlock;
StateBlock STORYDRAW_State(int index);
