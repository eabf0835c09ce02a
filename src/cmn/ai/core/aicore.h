// The gameplay AI's operations that the match flow calls. The gameplay AI is
// not built yet: each operation does the least its callers need and grows
// here when the AI is built.
#pragma once

// Moves the team's penalty queue on by one instead of taking a fourth skater
// off the ice. Nothing is queued until the AI keeps its penalty queue.
void AI_AdvancePenaltyQueue(int team);
