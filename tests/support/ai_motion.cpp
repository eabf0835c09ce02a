/*
 * Builds a bare world of actors for each test and lets the test pose them by hand. Start clears
 * what an earlier test left in the global records before it creates the actors, and Stop puts the
 * defaults back. Actors and match records hold positions separately: Put writes the actor and
 * copies to the record, while PutPuck writes the record and has the puck object take it over.
 */
#include "support/ai_motion.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/match/flowcalls.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/render_zqgl/actors/renderactor.h"

namespace {
// A render record with its defaults: the motion step asks whether one exists,
// the skating states read its body scale.
CRenderActor s_render;
} // namespace

// The tuning goes back to its defaults before single values are set, so nothing carries over from
// an earlier test. A failed ASSERT_TRUE returns from this function alone, so a caller other than
// SetUp goes on with actors that are not prepared.
void AIMotionFixture::Start() {
    AI_DestroyStateMachines();
    AI_DestroyObjects();
    AI_ResetWorld();
    AI_ConnectMatchFlow();
    MATCHSTATE_Reset();
    g_PuckPossession.Reset();
    AI_ClearAllControl();
    AI_GetTuning() = AITuning();
    AI_GetTuning().steerDegrees = 4.5f;
    AI_GetTuning().teamSpeed[0] = AI_GetTuning().teamSpeed[1] = 1.0f;
    AI_GetTuning().minEnergyFraction = 0.7f;
    AI_GetTuning().actionEndTime = 3.0f;
    ASSERT_TRUE(AI_InitObjects());
    ASSERT_TRUE(CHOREO_initialize());
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIObject* a = AI_GetObject(h);
        a->Reset();
        a->Init();
        a->renderActor = &s_render;
        a->shown = 1;
        a->skater = SKATER_Get(h);
    }
}

void AIMotionFixture::Stop() {
    AI_DisconnectMatchFlow();
    AI_SetMotionHost(nullptr);
    AI_DestroyStateMachines();
    AI_DestroyObjects();
    g_PuckPossession.Reset();
    AI_ClearAllControl();
    AI_GetTuning() = AITuning();
}

void AIMotionFixture::Put(int handle, float x, float z, float heading, float facing, float speed) {
    AITrajView t = AI_Traj(AI_GetObject(handle));
    t.position[0] = x;
    t.position[1] = 0;
    t.position[2] = z;
    *t.heading = heading;
    *t.facing = facing;
    *t.speed = speed;
    AI_MirrorToRecord(AI_GetObject(handle)); // the match flow's record sees it too
}

void AIMotionFixture::PutPuck(float x, float z) {
    tPuck* p = PUCK_Get();
    p->position[0] = x;
    p->position[1] = 0;
    p->position[2] = z;
    AI_TakeRecordPlacement(AI_GetPuck()); // as the match flow's placement
}

void AIMotionFixture::GiveCarrier(int handle) {
    g_PuckPossession.carrier = handle;
    Skater* s = SKATER_Get(handle);
    // Handle 19 gives team 0 and handle 20 team 1; without a skater the team is -1.
    g_PuckPossession.team = s ? (handle < 20 ? 0 : 1) : -1;
    if (s)
        AI_SetPuckCarrier(s);
    else
        AI_ClearPuckCarrier();
    // The position is the record's, so Put the skater first; a loose puck stays where it lies.
    if (s)
        PutPuck(s->position[0], s->position[2]);
}

CAIObject* AIMotionFixture::Actor(int handle) {
    return AI_GetObject(handle);
}

CAIStateMachine& AIMotionFixture::Machine(int handle) {
    return *AI_GetStateMachine(handle);
}

CTactician& AIMotionFixture::Order(int handle) {
    return *AI_GetTactician(handle);
}
