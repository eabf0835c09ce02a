// Connects the match flow to the shell: what the controller commands do to
// the match, and the game-state machine's calls into the shell. Installed by
// the program at start-up.
#pragma once

void GAMEFLOW_InstallShellHooks();
void GAMEFLOW_RemoveShellHooks();
