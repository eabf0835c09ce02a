// Tactical movements: the pending actions of the action step. They come
// with the roles; until then coming on and leaving the ice do nothing and a
// check pursuit gives up at once.
#pragma once

class CAIObject;

void TACASS_ComeOnIce(CAIObject* actor);
void TACASS_LeaveIce(CAIObject* actor);
void TACASS_PursueCheckTarget(CAIObject* actor);
