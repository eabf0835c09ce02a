// The match flow's answers to the floors below it (core/flowcalls.h).
#pragma once

// Installs the match flow's own, and the team AI's (team/teamcalls.h); the
// program's start and every match fixture call it before the first tick.
void AI_ConnectMatchFlow();
// Back to the default, which changes nothing.
void AI_DisconnectMatchFlow();
