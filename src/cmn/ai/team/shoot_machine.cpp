#include "cmn/ai/team/shoot_machine.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/gamestate.h"

void CShootMachine::Step() {
    // An Enter may ask for a further change; it is taken before the update.
    while (next) {
        if (current)
            current->Exit(*this);
        current = next;
        next = nullptr;
        current->Enter(*this);
    }
    if (current)
        current->Update(*this);
}

void CShootMachine::OnPuckReleased() {
    AI_Trace("CShootMachine::OnPuckReleased", owner ? owner->handle : -1);
}

void SHOOTMACHINE_InitTables() {
    AI_Trace("SHOOTMACHINE_InitTables");
}
