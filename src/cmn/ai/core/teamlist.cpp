#include "cmn/ai/core/teamlist.h"

namespace {
TeamOrderList s_pucklists[2];
} // namespace

TeamOrderList& TEAMLIST_PuckList(int team) {
    return s_pucklists[team == 1 ? 1 : 0];
}

void TEAMLIST_Clear() {
    s_pucklists[0] = TeamOrderList();
    s_pucklists[1] = TeamOrderList();
}
