// Connects the match flow to the shell: what the controller commands do to
// the match, the game-state machine's calls into the shell, and the match's
// part of the engine's services (the tick, gameplay start and stop, and the
// questions the frame loop asks of the match). Installed by the program at
// start-up.
#pragma once

#include "cmn/shell/engine_services.h"

class MatchEngineServices : public ShellEngineServices {
public:
    void Call(EngineOp op) override;
    std::int32_t Ask(EngineAsk question) override;
    void ClearClockHold() override { clockhold_ = 0; }
    void InitStep(int step) override;

private:
    // Set by gameplay start so that the first tick after it skips the clock.
    std::uint8_t clockhold_ = 0;
};

void GAMEFLOW_InstallShellHooks();
void GAMEFLOW_RemoveShellHooks();
