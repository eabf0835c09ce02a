#include "cmn/ai/tutorial/streamhold.h"

namespace {
CStreamHold s_streamhold;
bool s_streamholdexists = false;
} // namespace

bool CStreamHold::IsBusy() {
    const CStreamHold* hold = STREAMHOLD_Get();
    return hold && hold->state >= 1 && hold->state <= 3;
}

bool CStreamHold::Update() {
    return IsBusy();
}

bool STREAMHOLD_Create() {
    if (s_streamholdexists)
        return false;
    s_streamhold = CStreamHold();
    s_streamholdexists = true;
    return true;
}

bool STREAMHOLD_Destroy() {
    if (!s_streamholdexists)
        return false;
    s_streamholdexists = false;
    return true;
}

CStreamHold* STREAMHOLD_Get() {
    return s_streamholdexists ? &s_streamhold : nullptr;
}
