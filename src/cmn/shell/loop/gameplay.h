// Connects the match flow to the shell's services: what the controller
// commands do to the match, the game-state machine's quit word and the
// controller slots' profile records, and the scene's passes of the modules
// above it. Done by the main routine at start-up.
#pragma once

void SHELL_ConnectMatch();
void SHELL_DisconnectMatch();
