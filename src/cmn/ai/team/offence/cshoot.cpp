/*
 * Turns a shot's power in miles per hour into the current shot record's speed and a short
 * read-out, mirrors shot zones and owns a table of fixed rink points. SHOT_FormatSpeed takes the
 * shooter from the current shot record, so the record's actor must be set first, and it ends by
 * refreshing the text that SHOT_GetSpeedText hands out. That text sits in one shared buffer, so
 * each new read-out overwrites the last. Creating or freeing the points also creates or destroys
 * the goalie save model.
 */
#include "cmn/ai/team/offence/cshoot.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/goalie/goalieshot.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>
#include <new>

namespace {
char s_speedText[12] = {};
CFVector3* s_refPoints[SHOT_REF_POINTS] = {};

float puckSpeed() {
    const tPuckActor* p = AI_GetPuck();
    return p && p->trajectory ? p->trajectory->speed : 0.0f;
}

} // namespace

std::int32_t SHOT_PuckSpeedMph() {
    return static_cast<std::int32_t>(puckSpeed() * SHOT_MPH_PER_UNIT);
}

void SHOT_WriteSpeedText(float mph, int language) {
    // Out-of-range powers are held to what an int carries.
    const float limit = 2000000000.0f;
    // mph != mph is true only for NaN, which reads as 0 since casting it to int is undefined.
    const float m = mph != mph ? 0.0f : (mph > limit ? limit : (mph < -limit ? -limit : mph));
    // The cast drops the fraction, so the half is added away from zero: 87.5 gives 88 and -87.5
    // gives -88.
    const int rounded = static_cast<int>(m < 0 ? m - 0.5f : m + 0.5f);
    char text[32];
    // Kilometres come from the rounded miles, so 95 MPH shows as 152 KMH; the long long product
    // cannot overflow.
    if (language == 0)
        std::snprintf(text, sizeof text, "%d MPH", rounded);
    else
        std::snprintf(text, sizeof text, "%d KMH", static_cast<int>(rounded * 160LL / 100));
    std::size_t i = 0;
    for (; i + 1 < sizeof s_speedText && text[i]; ++i)
        s_speedText[i] = text[i];
    s_speedText[i] = 0;
}

const char* SHOT_GetSpeedText() {
    return s_speedText;
}

void SHOT_FormatSpeed(std::int32_t kind, float charge, std::int32_t powerclass) {
    ShotRecord& shot = SHOT_GetCurrent();
    const CAIObject* shooter = AI_GetObject(shot.actor);
    const CPlayerRole* role = shooter ? ROLE_Get(shooter->handle) : nullptr;
    if (!role)
        return;
    float mph = role->EvalShotLine(charge, powerclass);
    const AITuning& t = AI_GetTuning();
    if (kind == 2)
        mph *= t.dumpspeed;
    else if (kind == 3)
        mph *= t.softdumpspeed;
    // A one-timer is struck at full power, whatever the meter.
    const tPuckActor* puck = AI_GetPuck();
    const bool owns = (puck ? puck->ownerHandle : -1) == shooter->handle;
    const bool oneTimer =
        AIOBJ_IsReceivingPuck(shooter) && (!owns || g_PuckPossession.frameswithpuck <= 5);
    if (!oneTimer)
        mph *= 0.8f + 0.2f * g_PuckPossession.GetControl();
    // Held to what the speed word carries.
    const float speed = mph != mph ? 0.0f : mph / SHOT_MPH_PER_UNIT;
    shot.speed = static_cast<std::int16_t>(speed > 32767.0f    ? 32767.0f
                                           : speed < -32768.0f ? -32768.0f
                                                               : speed);
    SHOT_WriteSpeedText(mph, WORDAPI_getlanguage());
}

std::int32_t SHOT_MirrorZone(const CAIObject* shooter, std::int32_t zone) {
    // Zone 8 is kept as it is; the formula below would turn it into 0.
    if (zone == -1 || zone == 8 || zone < 0 || zone > 8)
        return zone;
    const auto* biped = CLASS_cast<const tThinkingBiped*>(shooter);
    // Reflects the ring of eight zones: 1 becomes 7 and 3 becomes 5, while 0 and 4 stay.
    if (biped && biped->attacksPositive)
        return (8 - zone) % 8;
    return zone;
}

void SHOT_CreateReferencePoints() {
    // Freeing first lets a second call replace the points without leaking the old ones.
    SHOT_FreeReferencePoints();
    const RinkDimensions& r = AIARENA_Get();
    const float W = r.halfwidth, G = r.goalline, B = r.blueline;
    const float xz[SHOT_REF_POINTS][2] = {{W - 1200, G},      {W, G},
                                          {1104 - W, G},      {-W, G},
                                          {W - 240, B + 240}, {W - 240, B + 1248},
                                          {240 - W, B + 240}, {240 - W, B + 1344}};
    for (int i = 0; i < SHOT_REF_POINTS; ++i)
        s_refPoints[i] = new (std::nothrow) CFVector3(xz[i][0], 0, xz[i][1]);
    GoalieSaveModel::Create();
}

void SHOT_FreeReferencePoints() {
    for (auto*& p : s_refPoints) {
        delete p;
        p = nullptr;
    }
    GoalieSaveModel::Destroy();
}

const CFVector3* SHOT_GetReferencePoint(int index) {
    return index >= 0 && index < SHOT_REF_POINTS ? s_refPoints[index] : nullptr;
}
