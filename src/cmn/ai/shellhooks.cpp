#include "cmn/ai/shellhooks.h"

#include "cmn/ai/gameflow.h"
#include "cmn/ai/gameopt.h"
#include "cmn/game/quit.h"
#include "cmn/shell/ctrlqueue.h"

namespace {

const CtrlGameHooks kCtrlHooks = [] {
    CtrlGameHooks h{};
    h.optionword = GAMEOPT_SetWord;
    return h;
}();

const GameFlowHooks kFlowHooks = [] {
    GameFlowHooks h{};
    h.setquit = [](std::int32_t value) { GAMEFLOW_SetQuit(static_cast<std::uint16_t>(value)); };
    return h;
}();

} // namespace

void GAMEFLOW_InstallShellHooks() {
    CTRL_SetGameHooks(&kCtrlHooks);
    GAMEFLOW_SetHooks(&kFlowHooks);
}

void GAMEFLOW_RemoveShellHooks() {
    CTRL_SetGameHooks(nullptr);
    GAMEFLOW_SetHooks(nullptr);
}
