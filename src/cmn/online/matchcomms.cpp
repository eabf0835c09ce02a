#include "cmn/online/matchcomms.h"

#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"

void ONLINE_InitLoopComms() {
    if (!CZRVComm::IsSessionActive())
        return;
    // The remote input source comes with the lockstep queues, not built yet.
    ZRVGameReporter* reporter = ZRVGameReporter::Get();
    if (reporter && reporter->IsGameHost() && !reporter->IsRegistered())
        reporter->Register();
}
