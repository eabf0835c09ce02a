/*
 * Lays typed views over raw bytes of the match state, so the on-ice tables and flags are saved
 * with it. The per-tick actor list is a separate static, emptied alone or together with the
 * tables.
 */
#include "cmn/ai/onicetables.h"

#include "cmn/ai/matchstate.h"

#include <cstring>

namespace {
AIActorList s_list;
} // namespace

OnIceTables& AI_OnIce() {
    static_assert(sizeof(OnIceTables) == sizeof(MatchState::actorglob));
    return *reinterpret_cast<OnIceTables*>(MATCH().actorglob);
}

OnIceFlags& AI_OnIceFlags() {
    return *reinterpret_cast<OnIceFlags*>(MATCH().aibook);
}

void AI_ClearOnIceTables() {
    OnIceTables& t = AI_OnIce();
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        t.pending[i] = t.current[i] = -1;
    // memset fits because a code is one byte, so 255 fills each entry exactly.
    std::memset(t.pendingCode, ONICE_NO_CODE, sizeof t.pendingCode);
    std::memset(t.currentCode, ONICE_NO_CODE, sizeof t.currentCode);
    t.pad[0] = t.pad[1] = 0;
    AI_OnIceFlags() = OnIceFlags();
    s_list = AIActorList();
}

void AI_ClearActorList() {
    s_list = AIActorList();
}

const AIActorList& AI_GetActorList() {
    return s_list;
}

AIActorList* AI_ActorListState() {
    return &s_list;
}
