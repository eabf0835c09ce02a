// The team AI's answers to the floors below it (core/teamcalls.h).
#pragma once

// Installs the team AI's own; the program's start, the match flow's connect
// and every fixture that builds the actors call it before they do.
void AI_ConnectTeamAI();
// Back to the default, which changes nothing.
void AI_DisconnectTeamAI();
