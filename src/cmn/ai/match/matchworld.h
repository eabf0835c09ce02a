// The match world as a whole: every record of every floor back to its start,
// and the start of a period.
#pragma once

// Every record of the AI back to its initial value: the base records, the
// shot and pass records, the penalty list, the stream hold, the defence, the
// AI objects and the players' roles, with the nets on their goal lines; the
// team AI answers the floors below it from here on (AI_ConnectTeamAI).
void AI_ResetWorld();

// The AI's period start: next period (capped at 3), periods played + 1, the
// clock reloaded, the ends switched where the overtime mode says, event 14.
void AI_StartPeriod();
