#include "cmn/ai/team/pcld.h"

void PCLD_Step() {}

bool PCLD_BodiesTouch(CAIObject*, CAIObject*) {
    return false;
}
